#pragma once

// Internal to the data layer: one prepared statement with its input and output messages.

#include "platform/db/fbapi.h"
#include "platform/db/field.h"

#include <QVariant>

#include <vector>

namespace db::detail {

struct Column
{
    FieldDef def;
    unsigned sqlType = 0; // without the nullable bit
    unsigned offset = 0;
    unsigned nullOffset = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charSet = 0;
};

using Row = std::vector<QVariant>;

// A fetched row kept as the bytes the server sent, decoded only when a value is asked for:
// a header of one 32-bit word per column (where its bytes start; the top bit marks NULL) plus
// one closing word, then the values back to back (text without its length word or CHAR
// padding). Holding a hundred thousand rows this way costs one copy of each row's bytes
// instead of a value object, and often an allocation, per column.
namespace packed {
// Bytes a row of these columns needs at most, for a message of messageLength bytes.
size_t capacity(const std::vector<Column> &columns, unsigned messageLength);
// Packs the message into dest (capacity() bytes); returns the bytes used.
size_t pack(const std::vector<Column> &columns, const unsigned char *message, unsigned char *dest);
bool isNull(const unsigned char *record, size_t column);
// The bytes of one value (for text: the text itself); null for NULL.
const unsigned char *bytes(const unsigned char *record, size_t column, qsizetype *length);
// One value in the stored form of Field.
QVariant value(const Column &c, const unsigned char *record, size_t column);
// Whether a column holds whole numbers (an integer type without scale), and the number its
// bytes (as bytes() gives them) hold.
bool isWholeNumber(const Column &c);
qint64 wholeNumber(const Column &c, const unsigned char *bytes);
} // namespace packed

class Statement
{
public:
    Statement() = default;
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // sql has "?" for its parameters.
    void prepare(
        Firebird::IAttachment *attachment, Firebird::ITransaction *transaction, const QString &sql);
    bool isPrepared() const { return bool(m_stmt); }
    void free();

    const std::vector<Column> &columns() const { return m_columns; }
    unsigned inputCount() const { return m_inputCount; }
    bool hasCursor() const { return m_hasCursor; }

    // Values per "?" position in the stored forms and the types of Param::setValue; a blob
    // parameter takes bytes (written into a new blob) or an unread BlobId.
    Firebird::IResultSet *openCursor(Firebird::ITransaction *transaction, const Row &inputs);
    // Runs a statement without cursor; returns true and fills output when it returned a row.
    bool execute(Firebird::ITransaction *transaction, const Row &inputs, Row *output);
    // Fetches the next row of a cursor into row; false at the end.
    bool fetch(Firebird::IResultSet *cursor, Row &row);
    // The next row as the message the server sent, valid until the next fetch or run.
    const unsigned char *fetchMessage(Firebird::IResultSet *cursor);
    unsigned messageLength() const { return unsigned(m_outBuffer.size()); }
    qint64 affectedRows();

private:
    // How one input goes out: the type and length it is described with.
    struct BindSlot
    {
        unsigned type = 0;
        unsigned length = 0;
        bool null = false;
        bool operator==(const BindSlot &o) const
        {
            return type == o.type && length == o.length && null == o.null;
        }
    };
    void bind(Firebird::ITransaction *transaction, const Row &inputs);
    void decode(Row &row) const;

    QString m_text; // as prepared, for the statement observer
    Firebird::IAttachment *m_attachment = nullptr;
    fb::Ref<Firebird::IStatement> m_stmt;
    fb::Ref<Firebird::IMessageMetadata> m_inMeta; // as described by the server
    fb::Ref<Firebird::IMessageMetadata> m_bindMeta; // as bound for the current run
    std::vector<BindSlot> m_bindShape; // what m_bindMeta describes
    std::vector<unsigned> m_bindOffsets, m_bindNullOffsets;
    std::vector<unsigned> m_inTypes; // the inputs' types as the server described them
    fb::Ref<Firebird::IMessageMetadata> m_outMeta;
    QByteArray m_inBuffer;
    QByteArray m_outBuffer;
    std::vector<Column> m_columns;
    unsigned m_inputCount = 0;
    bool m_hasCursor = false;
};

// Closes a cursor quietly (errors of a closing cursor are of no use to anyone).
void closeCursor(fb::Ref<Firebird::IResultSet> &cursor);

} // namespace db::detail
