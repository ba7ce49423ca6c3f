#include "platform/db/dataset.h"

#include "platform/codepage.h"
#include "platform/db/datasource.h"
#include "platform/db/statement.h"
#include "platform/db/savepoint.h"
#include "platform/db/transaction.h"

#include <QMetaMethod>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include <sys/mman.h>

using namespace Firebird;

namespace db {

namespace {

// One buffered row. A fetched row is kept packed as the server sent it and decoded value by
// value when asked for; it gets values of its own (fields() many, in a block of the dataset's
// row store) only when it is written, re-read or a blob of it is read. A row started here has
// only values.
struct RowRec
{
    quint64 id = 0;
    const unsigned char *packed = nullptr;
    QVariant *values = nullptr;
};

// The values of a row as the write statements see them: a buffered row or a copy of one.
struct RowRef
{
    QVariant *data;
    size_t count;

    RowRef(QVariant *values, size_t size)
        : data(values)
        , count(size)
    { }
    // Copies (the values before an edit) are only read through it.
    RowRef(const detail::Row &row)
        : data(const_cast<QVariant *>(row.data()))
        , count(row.size())
    { }
    QVariant &operator[](size_t i) const { return data[i]; }
    size_t size() const { return count; }
};

// Row values in blocks of many rows. A fetch of a hundred thousand rows would otherwise make
// as many separate allocations of a kilobyte or two, which the allocator serves slowly once
// the engine has churned the heap. Blocks start small and double up to a limit: a detail that
// opens again on every move of its master mostly holds a row or two, and a first block sized
// for a long list would be made and cleared on every move. A row let go of is cleared and
// serves the next one.
class RowStore
{
public:
    void reset(size_t width)
    {
        clear();
        m_width = qMax<size_t>(width, 1);
    }
    void clear()
    {
        m_blocks.clear();
        m_free.clear();
        m_used = m_capacity = 0;
    }
    QVariant *take()
    {
        if (!m_free.empty()) {
            QVariant *row = m_free.back();
            m_free.pop_back();
            return row;
        }
        if (m_used == m_capacity) {
            m_capacity = m_capacity == 0 ? kFirstBlockRows : qMin(m_capacity * 2, kMaxBlockRows);
            m_blocks.push_back(std::make_unique<QVariant[]>(m_capacity * m_width));
            m_used = 0;
        }
        return m_blocks.back().get() + m_width * m_used++;
    }
    void give(QVariant *row)
    {
        for (size_t i = 0; i < m_width; ++i)
            row[i] = QVariant();
        m_free.push_back(row);
    }

private:
    static constexpr size_t kFirstBlockRows = 4;
    static constexpr size_t kMaxBlockRows = 256;
    size_t m_width = 1;
    size_t m_used = 0; // rows handed out of the last block
    size_t m_capacity = 0; // rows of the last block
    std::vector<std::unique_ptr<QVariant[]>> m_blocks;
    std::vector<QVariant *> m_free;
};

constexpr size_t kHugePage = size_t(2) << 20;

// Memory for a large row buffer: from a size of one huge page on it is laid on huge pages where
// the system offers them. A list of a hundred thousand rows fills some 50 MB, and page by page
// the first touch of fresh memory cost more than reading the rows (on a virtual machine, tens
// of microseconds a page). size is rounded up to what was taken.
void *allocateRowMemory(size_t &size)
{
    void *p = nullptr;
    if (size >= kHugePage) {
        size = (size + kHugePage - 1) / kHugePage * kHugePage;
        p = std::aligned_alloc(kHugePage, size);
#ifdef MADV_HUGEPAGE
        if (p)
            madvise(p, size, MADV_HUGEPAGE);
#endif
    } else {
        p = std::malloc(size);
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}

// The allocator of the row index: it grows to megabytes with long lists.
template<class T>
struct RowAllocator
{
    using value_type = T;
    RowAllocator() = default;
    template<class U>
    RowAllocator(const RowAllocator<U> &)
    { }
    T *allocate(size_t n)
    {
        size_t size = n * sizeof(T);
        return static_cast<T *>(allocateRowMemory(size));
    }
    void deallocate(T *p, size_t) { std::free(p); }
    template<class U>
    bool operator==(const RowAllocator<U> &) const
    {
        return true;
    }
};

// The packed rows of a dataset, back to back in chunks that start small (a detail mostly holds
// a row or two) and double up to a huge page.
class PackedRows
{
public:
    // Room for a row of at most bytes; commit() says how much of it the row took.
    unsigned char *reserve(size_t bytes)
    {
        if (m_chunks.empty() || m_size - m_used < bytes) {
            m_size = qMax(bytes, m_chunks.empty() ? kFirstChunk : qMin(m_size * 2, kMaxChunk));
            m_chunks.push_back(allocate(m_size));
            m_used = 0;
        }
        return m_chunks.back().get() + m_used;
    }
    void commit(size_t bytes) { m_used += bytes; }
    void clear()
    {
        m_chunks.clear();
        m_used = m_size = 0;
    }

private:
    struct Free
    {
        void operator()(unsigned char *p) const { std::free(p); }
    };
    using Chunk = std::unique_ptr<unsigned char[], Free>;

    static Chunk allocate(size_t &size)
    {
        return Chunk(static_cast<unsigned char *>(allocateRowMemory(size)));
    }

    static constexpr size_t kFirstChunk = 4096;
    static constexpr size_t kMaxChunk = kHugePage;
    std::vector<Chunk> m_chunks;
    size_t m_used = 0;
    size_t m_size = 0;
};

struct PendingUpdate
{
    enum Kind { Insert, Modify, Delete } kind;
    quint64 rowId;
    detail::Row oldValues;
};

// A statement of the dataset other than its select, prepared when first needed.
struct RowStatement
{
    QString text;
    ParsedSql parsed;
    detail::Statement statement;
    IAttachment *preparedOn = nullptr;

    void reset()
    {
        statement.free();
        text.clear();
        preparedOn = nullptr;
    }
};

bool isBlobId(const QVariant &v)
{
    return v.userType() == qMetaTypeId<fb::BlobId>();
}

DatabaseError layerError(const QString &text)
{
    return DatabaseError(0, text);
}

bool isTextField(FieldType type)
{
    return type == FieldType::String || type == FieldType::TextBlob
        || type == FieldType::BinaryBlob;
}

// Each byte of the catalogue's code page to the smallest byte whose character folds to the
// same case-folded character: two texts compare equal without regard to case exactly when
// their bytes do after this table.
const std::array<unsigned char, 256> &foldTable()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t {};
        std::array<char16_t, 256> folded {};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            folded[size_t(b)] = codepage::fromAnsi(&byte, 1).at(0).toCaseFolded().unicode();
        }
        for (int b = 0; b < 256; ++b) {
            int first = b;
            for (int o = 0; o < b; ++o) {
                if (folded[size_t(o)] == folded[size_t(b)]) {
                    first = o;
                    break;
                }
            }
            t[size_t(b)] = static_cast<unsigned char>(first);
        }
        return t;
    }();
    return table;
}

bool equalFolded(const char *text, const char *key, qsizetype size)
{
    const auto &table = foldTable();
    for (qsizetype i = 0; i < size; ++i) {
        if (table[static_cast<unsigned char>(text[i])] != table[static_cast<unsigned char>(key[i])])
            return false;
    }
    return true;
}

} // namespace

RowConflictError::RowConflictError(Kind kind, const QList<Entry> &entered,
    const QStringList &changedElsewhere, const QString &message)
    : DatabaseError(0, message)
    , m_kind(kind)
    , m_entered(entered)
    , m_changedElsewhere(changedElsewhere)
{ }

struct Dataset::Private
{
    Dataset *q;
    QPointer<Connection> connection;
    QPointer<Transaction> transaction;
    QPointer<Transaction> registeredWith;

    QStringList selectSql, insertSql, modifySql, deleteSql, refreshSql;
    QString parsedText;
    bool parsed = false;
    ParsedSql parsedSql;
    Params params;

    detail::Statement select;
    QString preparedText;
    IAttachment *preparedOn = nullptr;
    RowStatement insert, modify, remove, refresh, generator;

    std::vector<FieldDef> fields;
    size_t selectedFields = 0; // fields read from the server; calculated ones follow
    struct Calculated
    {
        FieldDef def;
        Calculator calculate;
    };
    std::vector<Calculated> calculated;
    QStringList hiddenFields;
    fb::Ref<IResultSet> cursor;
    bool allFetched = true;
    std::vector<RowRec, RowAllocator<RowRec>> rows;
    RowStore store;
    PackedRows packedRows;
    std::vector<detail::Column> packedColumns; // how the select's rows are packed
    quint64 nextId = 1;
    int cur = -1;
    bool eof = true;
    bool bof = true;
    State state = Inactive;
    detail::Row editOld;
    bool modified = false;
    bool writeOnly = false;
    quint64 postedInsert = 0; // the row the last post inserted
    bool onDemand = false;
    bool fieldsStale = true; // the fields are to be described again from the select
    // Opened on demand and not read yet: the cursor opens with these inputs on first need.
    bool readPending = false;
    detail::Row pendingInputs;

    QString genField, genName;
    int genIncrement = 1;

    QPointer<DataSource> master;
    QList<QMetaObject::Connection> masterLinks;

    bool cached = false;
    std::vector<PendingUpdate> pending;

    // Edits written column by column (setModifyChangedOnly).
    QString checkedTable, checkedKey;
    QStringList checkedColumns;
    RowStatement changedModify;
    detail::Statement checkRow;
    QString checkRowText;
    IAttachment *checkRowOn = nullptr;
    ConflictHandler conflictHandler;
    // Keys (field, stored value) of rows deleted through another dataset since the open: the
    // cursor may still bring them.
    std::vector<std::pair<int, QVariant>> forgotten;

    int disableCount = 0;
    quint64 openSerial = 0;
    std::array<int, EventCount> blocked {};
    bool destroying = false;

    void fire(Event e)
    {
        if (destroying || blocked[size_t(e)] > 0)
            return;
        switch (e) {
        case BeforeOpen:
            Q_EMIT q->beforeOpen(q);
            break;
        case AfterOpen:
            Q_EMIT q->afterOpen(q);
            break;
        case BeforeClose:
            Q_EMIT q->beforeClose(q);
            break;
        case AfterClose:
            Q_EMIT q->afterClose(q);
            break;
        case BeforeScroll:
            Q_EMIT q->beforeScroll(q);
            break;
        case AfterScroll:
            Q_EMIT q->afterScroll(q);
            break;
        case BeforeInsert:
            Q_EMIT q->beforeInsert(q);
            break;
        case AfterInsert:
            Q_EMIT q->afterInsert(q);
            break;
        case BeforeEdit:
            Q_EMIT q->beforeEdit(q);
            break;
        case AfterEdit:
            Q_EMIT q->afterEdit(q);
            break;
        case BeforePost:
            Q_EMIT q->beforePost(q);
            break;
        case AfterPost:
            Q_EMIT q->afterPost(q);
            break;
        case BeforeCancel:
            Q_EMIT q->beforeCancel(q);
            break;
        case AfterCancel:
            Q_EMIT q->afterCancel(q);
            break;
        case BeforeDelete:
            Q_EMIT q->beforeDelete(q);
            break;
        case AfterDelete:
            Q_EMIT q->afterDelete(q);
            break;
        case NewRecord:
            Q_EMIT q->newRecord(q);
            break;
        case FieldChange:
        case EventCount:
            break;
        }
    }

    void notifyRecord()
    {
        if (!destroying)
            Q_EMIT q->recordChanged(q);
    }
    void notifyLayout()
    {
        if (!destroying)
            Q_EMIT q->layoutChanged(q);
    }
    void notifyState()
    {
        if (!destroying)
            Q_EMIT q->stateChanged(q);
    }
    void setState(State s)
    {
        if (state == s)
            return;
        state = s;
        notifyState();
    }

    Transaction *tra() const
    {
        if (transaction)
            return transaction;
        return connection ? connection->defaultTransaction() : nullptr;
    }

    // Connection attached and transaction running, or an error.
    Transaction *ready()
    {
        if (!connection || !connection->connected())
            throw layerError(QStringLiteral("Keine Verbindung zur Datenbank"));
        Transaction *t = tra();
        if (!t)
            throw layerError(QStringLiteral("Keine Transaktion zugeordnet"));
        if (t->connection() != connection)
            throw layerError(QStringLiteral("Die Transaktion gehört zu einer anderen Verbindung"));
        t->ensureStarted();
        return t;
    }

    void checkActive() const
    {
        if (state == Inactive)
            throw layerError(QStringLiteral("Die Datenmenge ist nicht geöffnet"));
    }

    void ensureParsed()
    {
        const QString text = selectSql.join(u'\n');
        if (parsed && text == parsedText)
            return;
        ParsedSql next = parseParams(text);
        // Values of parameters whose names stay are kept.
        Params fresh(next.names);
        for (int i = 0; i < fresh.count(); ++i) {
            if (const Param *old = params.find(fresh[i].name()))
                fresh[i].setValue(old->value());
        }
        params = fresh;
        parsedSql = next;
        parsedText = text;
        parsed = true;
    }

    void freeStatements()
    {
        select.free();
        preparedText.clear();
        preparedOn = nullptr;
        for (RowStatement *s : { &insert, &modify, &remove, &refresh, &generator, &changedModify })
            s->reset();
        checkRow.free();
        checkRowText.clear();
        checkRowOn = nullptr;
    }

    int fieldIndex(const QString &name) const
    {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    }

    // ---- fetching ----

    bool fetchOne()
    {
        if (allFetched || !cursor)
            return false;
        if (fetchInto()) {
            const int n = int(rows.size()) - 1;
            if (!destroying)
                Q_EMIT q->rowsFetched(q, n, n);
            return true;
        }
        endCursor();
        return false;
    }

    void fetchBatch(int count)
    {
        if (allFetched || !cursor)
            return;
        const int first = int(rows.size());
        for (int i = 0; count < 0 || i < count; ++i) {
            if (!fetchInto()) {
                endCursor();
                break;
            }
        }
        const int last = int(rows.size()) - 1;
        if (last >= first && !destroying)
            Q_EMIT q->rowsFetched(q, first, last);
    }

    // The next row of the cursor into the buffer; false at its end. Rows let go of by
    // forgetRows() are passed over.
    bool fetchInto()
    {
        for (;;) {
            const unsigned char *message = select.fetchMessage(cursor.get());
            if (!message)
                return false;
            unsigned char *row = packedRows.reserve(
                detail::packed::capacity(packedColumns, select.messageLength()));
            const size_t length = detail::packed::pack(packedColumns, message, row);
            if (isForgotten(RowRec { 0, row, nullptr }))
                continue; // the room reserved is taken by the next row
            packedRows.commit(length);
            rows.push_back({ nextId++, row, nullptr });
            return true;
        }
    }

    bool isForgotten(const RowRec &row) const
    {
        for (const auto &[field, key] : forgotten) {
            if (!cellIsNull(row, size_t(field)) && cell(row, size_t(field)) == key)
                return true;
        }
        return false;
    }

    // The row's own values, decoded from its packed form on first need.
    QVariant *materialize(RowRec &row)
    {
        if (!row.values) {
            QVariant *values = store.take();
            for (size_t i = 0; i < packedColumns.size() && i < selectedFields; ++i)
                values[i] = detail::packed::value(packedColumns[i], row.packed, i);
            row.values = values;
        }
        return row.values;
    }
    // A selected field's stored value in a row (a blob as its id until it is read).
    QVariant cell(const RowRec &row, size_t field) const
    {
        if (row.values)
            return row.values[field];
        if (!row.packed || field >= packedColumns.size())
            return QVariant();
        return detail::packed::value(packedColumns[field], row.packed, field);
    }
    // The same with a blob read (and kept with the row).
    QVariant loadedCell(RowRec &row, size_t field)
    {
        if (row.values || isBlobId(cell(row, field)))
            return loaded(materialize(row)[field]);
        return cell(row, field);
    }

    // Whether a selected field of a row is NULL; a blob is not read for it.
    bool cellIsNull(const RowRec &row, size_t field) const
    {
        if (row.values)
            return !row.values[field].isValid();
        if (!row.packed || field >= packedColumns.size())
            return true;
        return detail::packed::isNull(row.packed, field);
    }
    // The text of a field of a row, as Field::asString gives it. Text and whole numbers of a
    // row still packed are made straight from its bytes: writing a long list as text would
    // otherwise make a value object, and for text a byte copy, per cell.
    QString cellText(int row, size_t field)
    {
        const FieldDef &def = fields[field];
        if (field >= selectedFields)
            return Field::storedText(def, calculatedValue(field, row));
        RowRec &rec = rows[size_t(row)];
        if (!rec.values && rec.packed && field < packedColumns.size()) {
            const detail::Column &c = packedColumns[field];
            qsizetype length = 0;
            const unsigned char *p = detail::packed::bytes(rec.packed, field, &length);
            if (!p)
                return QString();
            if (def.type == FieldType::String)
                return codepage::fromAnsi(reinterpret_cast<const char *>(p), length);
            if (def.type == FieldType::Integer && detail::packed::isWholeNumber(c))
                return QString::number(detail::packed::wholeNumber(c, p));
        }
        return Field::storedText(def, loadedCell(rec, field));
    }

    RowRef ref(RowRec &row) { return RowRef(materialize(row), fields.size()); }
    detail::Row copyOf(const RowRec &row) const
    {
        if (row.values)
            return detail::Row(row.values, row.values + fields.size());
        detail::Row copy(fields.size());
        for (size_t i = 0; i < selectedFields; ++i)
            copy[i] = cell(row, i);
        return copy;
    }
    void eraseRow(int index)
    {
        if (QVariant *values = rows[size_t(index)].values)
            store.give(values);
        rows.erase(rows.begin() + index);
    }

    void endCursor()
    {
        allFetched = true;
        detail::closeCursor(cursor);
    }

    // Prepares the select where it is not prepared on this attachment and describes the fields
    // anew where the statement or the field settings changed.
    void prepareSelect(Transaction *t)
    {
        IAttachment *att = connection->attachment();
        if (!select.isPrepared() || preparedText != parsedSql.sql || preparedOn != att) {
            select.free();
            select.prepare(att, t->handle(), parsedSql.sql);
            preparedText = parsedSql.sql;
            preparedOn = att;
            fieldsStale = true;
        }
        if (fieldsStale) {
            fields.clear();
            for (const auto &c : select.columns()) {
                FieldDef def = c.def;
                for (const QString &h : std::as_const(hiddenFields))
                    def.hidden = def.hidden || def.name.compare(h, Qt::CaseInsensitive) == 0;
                fields.push_back(def);
            }
            selectedFields = fields.size();
            for (const auto &c : calculated)
                fields.push_back(c.def);
            packedColumns = select.columns();
            fieldsStale = false;
        }
        store.reset(fields.size());
    }

    // Opens the select's cursor and reads the first row.
    void startCursor(Transaction *t, const detail::Row &inputs)
    {
        cursor.reset(select.openCursor(t->handle(), inputs));
        allFetched = false;
        try {
            fetchOne();
        } catch (...) {
            closeQuietly();
            throw;
        }
        cur = rows.empty() ? -1 : 0;
        bof = true;
        eof = rows.empty();
    }

    // Whether open() may leave the reading to the first request: nothing would see the rows or
    // the scroll to the first one at once.
    bool mayDeferRead() const
    {
        return onDemand && !rowsShown()
            && !q->isSignalConnected(QMetaMethod::fromSignal(&Dataset::afterOpen))
            && !q->isSignalConnected(QMetaMethod::fromSignal(&Dataset::afterScroll))
            && !q->isSignalConnected(QMetaMethod::fromSignal(&Dataset::stateChanged))
            && !q->isSignalConnected(QMetaMethod::fromSignal(&Dataset::controlsEnabledChanged));
    }

    // Reads what an on-demand open left for later. A failing read closes the dataset, as a
    // failing open leaves it closed.
    void readNow()
    {
        if (!readPending)
            return;
        readPending = false;
        const detail::Row inputs = std::move(pendingInputs);
        pendingInputs.clear();
        try {
            Transaction *t = ready();
            prepareSelect(t);
            startCursor(t, inputs);
        } catch (...) {
            closeQuietly();
            setState(Inactive);
            throw;
        }
    }

    // ---- values ----

    // The stored form of a calculated field in a row.
    QVariant calculatedValue(size_t field, int row)
    {
        const Calculated &c = calculated[field - selectedFields];
        return Field::toStored(c.def, c.calculate(*q, row));
    }

    QVariant &loaded(QVariant &v)
    {
        if (isBlobId(v)) {
            Transaction *t = tra();
            if (!t || !t->inTransaction() || !connection || !connection->connected())
                throw layerError(QStringLiteral("Blob kann ohne Transaktion nicht gelesen werden"));
            v = fb::readBlob(connection->attachment(), t->handle(), v.value<fb::BlobId>().quad);
        }
        return v;
    }

    // Values for a statement's "?" positions: ":X" is the field's value, ":OLD_X" its value
    // before the edit.
    detail::Row inputsFor(
        const ParsedSql &parsed, RowRef now, RowRef old, const Params *extra = nullptr)
    {
        detail::Row inputs;
        inputs.reserve(size_t(parsed.positions.size()));
        for (const QString &name : parsed.positions) {
            int i = fieldIndex(name);
            if (i >= 0) {
                inputs.push_back(size_t(i) < now.size() ? now[size_t(i)] : QVariant());
                continue;
            }
            if (name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
                i = fieldIndex(name.mid(4));
                if (i >= 0) {
                    inputs.push_back(size_t(i) < old.size() ? old[size_t(i)] : QVariant());
                    continue;
                }
            }
            if (extra) {
                if (const Param *p = extra->find(name)) {
                    inputs.push_back(p->value());
                    continue;
                }
            }
            throw layerError(
                QStringLiteral("Parameter \"%1\" entspricht keinem Feld der Datenmenge").arg(name));
        }
        return inputs;
    }

    // Runs a write or refresh statement for one row; a row it returns (select, RETURNING)
    // is written into the row's fields of the same names.
    void runRowStatement(
        RowStatement &s, const QStringList &lines, RowRef row, RowRef old, const char *what)
    {
        const QString text = lines.join(u'\n');
        if (text.trimmed().isEmpty())
            throw layerError(QStringLiteral("Die Datenmenge hat keine Anweisung zum %1")
                                 .arg(QLatin1String(what)));
        Transaction *t = ready();
        IAttachment *att = connection->attachment();
        if (s.text != text || !s.statement.isPrepared() || s.preparedOn != att) {
            s.parsed = parseParams(text);
            s.statement.prepare(att, t->handle(), s.parsed.sql);
            s.text = text;
            s.preparedOn = att;
        }
        const detail::Row inputs = inputsFor(s.parsed, row, old, &params);
        detail::Row result;
        bool got = false;
        if (s.statement.hasCursor()) {
            fb::Ref<IResultSet> c(s.statement.openCursor(t->handle(), inputs));
            got = s.statement.fetch(c.get(), result);
            detail::closeCursor(c);
        } else {
            got = s.statement.execute(t->handle(), inputs, &result);
        }
        if (!got)
            return;
        const auto &cols = s.statement.columns();
        for (size_t c = 0; c < cols.size() && c < result.size(); ++c) {
            const int i = fieldIndex(cols[c].def.name);
            if (i >= 0 && size_t(i) < row.size())
                row[size_t(i)] = result[c];
        }
    }

    // ---- edits written column by column ----

    static bool sameBlob(const QVariant &a, const QVariant &b)
    {
        const ISC_QUAD x = a.value<fb::BlobId>().quad;
        const ISC_QUAD y = b.value<fb::BlobId>().quad;
        return x.gds_quad_high == y.gds_quad_high && x.gds_quad_low == y.gds_quad_low;
    }

    // Whether two stored values of a field hold the same; blobs are read where their ids differ.
    bool sameValue(QVariant a, QVariant b)
    {
        if (isBlobId(a) && isBlobId(b) && sameBlob(a, b))
            return true;
        return loaded(a) == loaded(b);
    }

    // The fields of the columns (all selected ones when none are named) whose values the
    // current edit changed.
    std::vector<int> changedFields(RowRec &rec, const QStringList &columns)
    {
        std::vector<int> changed;
        const QVariant *now = materialize(rec);
        if (columns.isEmpty()) {
            for (size_t i = 0; i < selectedFields && i < editOld.size(); ++i) {
                if (!sameValue(now[i], editOld[i]))
                    changed.push_back(int(i));
            }
            return changed;
        }
        for (const QString &column : columns) {
            const int i = fieldIndex(column);
            if (i < 0 || size_t(i) >= editOld.size() || size_t(i) >= selectedFields)
                continue;
            if (!sameValue(now[i], editOld[size_t(i)]))
                changed.push_back(i);
        }
        return changed;
    }

    // Reads the changed columns of the row as stored now, locking it until the transaction
    // ends; returns false when the row is gone.
    bool readStored(const std::vector<int> &changed, detail::Row &stored)
    {
        QStringList names;
        for (const int i : changed)
            names << fields[size_t(i)].name;
        const QString text = QStringLiteral("select %1 from %2 where %3 = ? with lock")
                                 .arg(names.join(QStringLiteral(", ")), checkedTable, checkedKey);
        Transaction *t = ready();
        IAttachment *att = connection->attachment();
        if (checkRowText != text || !checkRow.isPrepared() || checkRowOn != att) {
            checkRow.free();
            checkRow.prepare(att, t->handle(), text);
            checkRowText = text;
            checkRowOn = att;
        }
        const int key = fieldIndex(checkedKey);
        if (key < 0)
            throw layerError(
                QStringLiteral("Schlüsselfeld \"%1\" fehlt in der Datenmenge").arg(checkedKey));
        fb::Ref<IResultSet> c(checkRow.openCursor(t->handle(), { editOld[size_t(key)] }));
        const bool found = checkRow.fetch(c.get(), stored);
        detail::closeCursor(c);
        return found;
    }

    // Writes an edit column by column (see setModifyChangedOnly).
    void writeChangedColumns(RowRec &rec)
    {
        const std::vector<int> changed = changedFields(rec, checkedColumns);
        if (changed.empty())
            return;
        // The check locks the row until the transaction ends, and the catalogue's transaction
        // ends only with the next change that is committed: a refused or failed write would
        // keep every other workstation out of the row until then. The savepoint takes the lock
        // back with the write.
        Savepoint checked(*connection, *ready(), QStringLiteral("PH_CHECKED_POST"));
        detail::Row stored;
        const bool found = readStored(changed, stored);
        QStringList elsewhere;
        for (size_t c = 0; found && c < changed.size(); ++c) {
            if (c >= stored.size() || !sameValue(stored[c], editOld[size_t(changed[c])]))
                elsewhere << fields[size_t(changed[c])].name;
        }
        if (!found || !elsewhere.isEmpty())
            throw conflict(found ? RowConflictError::Changed : RowConflictError::Deleted,
                changed, elsewhere);
        QStringList sets;
        for (const int i : changed)
            sets << fields[size_t(i)].name + QStringLiteral(" = :") + fields[size_t(i)].name;
        runRowStatement(changedModify,
            { QStringLiteral("update ") + checkedTable + QStringLiteral(" set ")
                    + sets.join(QStringLiteral(", ")),
                QStringLiteral("where ") + checkedKey + QStringLiteral(" = :OLD_") + checkedKey },
            ref(rec), editOld, "Ändern");
        checked.release();
    }

    // What the current edit entered in the fields, as the user typed it.
    QList<RowConflictError::Entry> enteredIn(const std::vector<int> &changed)
    {
        QList<RowConflictError::Entry> entered;
        for (const int i : changed) {
            const Field f = q->field(i);
            entered.append({ f.name(),
                fields[size_t(i)].type == FieldType::BinaryBlob ? QString() : f.asString() });
        }
        return entered;
    }

    RowConflictError conflict(
        RowConflictError::Kind kind, const std::vector<int> &changed, const QStringList &elsewhere)
    {
        const QList<RowConflictError::Entry> entered = enteredIn(changed);
        const int key = fieldIndex(checkedKey);
        const QString id = key >= 0 ? editOld[size_t(key)].toString() : QString();
        const QString message = kind == RowConflictError::Deleted
            ? QStringLiteral("row %1 = %2 of %3 was deleted by another transaction")
                  .arg(checkedKey, id, checkedTable)
            : QStringLiteral("row %1 = %2 of %3 was changed by another transaction: %4")
                  .arg(checkedKey, id, checkedTable, elsewhere.join(QStringLiteral(", ")));
        return RowConflictError(kind, entered, elsewhere, message);
    }

    // After a conflict: the edit is given up and the row shown as stored, or let go of when it
    // is gone (the next row becomes current, as after a delete).
    void recoverFrom(const RowConflictError &error)
    {
        if (error.kind() == RowConflictError::Changed) {
            q->cancel();
            refreshRow(cur);
            notifyRecord();
            return;
        }
        eraseRow(cur);
        if (rows.empty()) {
            cur = -1;
            bof = eof = true;
        } else {
            cur = qMin(cur, int(rows.size()) - 1);
            bof = eof = false;
        }
        editOld.clear();
        modified = false;
        setState(Browse);
        notifyLayout();
        notifyRecord();
        fire(AfterScroll);
    }

    void refreshRow(int index)
    {
        if (index < 0 || refreshSql.join(QString()).trimmed().isEmpty())
            return;
        const detail::Row old = copyOf(rows[size_t(index)]);
        runRowStatement(refresh, refreshSql, ref(rows[size_t(index)]), old, "Auffrischen");
    }

    qint64 nextGeneratorValue()
    {
        Transaction *t = ready();
        IAttachment *att = connection->attachment();
        const QString text = QStringLiteral("select gen_id(%1, %2) from rdb$database")
                                 .arg(genName)
                                 .arg(genIncrement);
        if (generator.text != text || !generator.statement.isPrepared()
            || generator.preparedOn != att) {
            generator.statement.prepare(att, t->handle(), text);
            generator.text = text;
            generator.preparedOn = att;
        }
        fb::Ref<IResultSet> c(generator.statement.openCursor(t->handle(), {}));
        detail::Row result;
        generator.statement.fetch(c.get(), result);
        detail::closeCursor(c);
        return result.empty() ? 0 : result[0].toLongLong();
    }

    // ---- navigation ----

    void checkBrowseMode()
    {
        checkActive();
        if (state == Edit || state == Insert) {
            if (modified)
                q->post();
            else
                q->cancel();
        }
    }

    void moveTo(int index)
    {
        cur = index;
        bof = false;
        eof = false;
        notifyRecord();
    }

    // Fetched rows get rising ids in buffer order, so a bookmark is found by halving (a
    // browse that returns to its row after a look at the neighbour does so on every move);
    // a row inserted between others breaks the order, and only then are all rows looked at.
    int findRow(quint64 id) const
    {
        const auto at = std::lower_bound(rows.begin(), rows.end(), id,
            [](const RowRec &row, quint64 wanted) { return row.id < wanted; });
        if (at != rows.end() && at->id == id)
            return int(at - rows.begin());
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].id == id)
                return int(i);
        }
        return -1;
    }

    // Whether a data source or a view listens to the rows.
    bool rowsShown() const
    {
        return q->isSignalConnected(QMetaMethod::fromSignal(&Dataset::recordChanged))
            || q->isSignalConnected(QMetaMethod::fromSignal(&Dataset::layoutChanged))
            || q->isSignalConnected(QMetaMethod::fromSignal(&Dataset::rowsFetched));
    }

    // A dataset used only to insert lets go of the row it posted last when the next one is
    // started: nothing shows it, and a link table written a million times would otherwise keep
    // every row it ever wrote.
    void dropPostedInsert()
    {
        if (!writeOnly || cached || postedInsert == 0 || cur < 0
            || size_t(cur) >= rows.size() || rows[size_t(cur)].id != postedInsert || rowsShown())
            return;
        eraseRow(cur);
        postedInsert = 0;
        if (size_t(cur) >= rows.size())
            cur = int(rows.size()) - 1;
    }

    void closeQuietly()
    {
        detail::closeCursor(cursor);
        if (registeredWith)
            registeredWith->unregisterClient(q);
        registeredWith = nullptr;
        rows.clear();
        store.clear();
        packedRows.clear();
        cur = -1;
        eof = bof = true;
        allFetched = true;
        editOld.clear();
        modified = false;
        pending.clear();
        forgotten.clear();
        postedInsert = 0;
        readPending = false;
        pendingInputs.clear();
    }

    // A new row before the current one, or after the last: the generator field takes its
    // value and the new-record handler runs; when either fails the row is gone again.
    void startRow(bool atEnd)
    {
        fire(BeforeInsert);
        fire(BeforeScroll);
        dropPostedInsert();
        const int index = atEnd ? int(rows.size()) : qMax(cur, 0);
        rows.insert(rows.begin() + index, RowRec { nextId++, nullptr, store.take() });
        cur = index;
        bof = false;
        eof = atEnd;
        editOld = detail::Row(fields.size());
        setState(Insert);
        notifyLayout();
        try {
            if (!genField.isEmpty()) {
                const Field f = q->fieldByName(genField);
                const qint64 key = nextGeneratorValue();
                q->setStoredValue(f.index(), Field::toStored(f.def(), key));
            }
            fire(NewRecord);
        } catch (...) {
            eraseRow(index);
            cur = rows.empty() ? -1 : qMin(index, int(rows.size()) - 1);
            bof = eof = rows.empty();
            setState(Browse);
            notifyLayout();
            notifyRecord();
            throw;
        }
        modified = false;
        notifyRecord();
        fire(AfterInsert);
        fire(AfterScroll);
    }

    void onMasterChanged()
    {
        if (state == Inactive || !master)
            return;
        if (state == Browse && readForMasterValues())
            return;
        Dataset *m = master->dataset();
        q->disableControls();
        try {
            q->close();
            if (m && m->active())
                q->open();
        } catch (...) {
            q->enableControls();
            throw;
        }
        q->enableControls();
    }

    // The master's value for a parameter, as the parameter takes it.
    static QVariant masterValue(const Field &f)
    {
        if (f.isNull())
            return QVariant();
        if (f.type() == FieldType::String)
            return f.asBytes();
        return f.value();
    }

    void takeMasterValues()
    {
        if (!master || !master->dataset() || !master->dataset()->active())
            return;
        Dataset *m = master->dataset();
        for (int i = 0; i < params.count(); ++i) {
            const Field f = m->findField(params[i].name());
            if (f.isValid())
                params[i].setValue(masterValue(f));
        }
    }

    // Whether the detail's rows were read for the master's current values (a change report
    // for the same master row, or for an edit of a field the detail does not depend on).
    bool readForMasterValues()
    {
        Dataset *m = master ? master->dataset() : nullptr;
        if (!m || !m->active() || m->isEmpty())
            return false;
        bool linked = false;
        for (int i = 0; i < params.count(); ++i) {
            const Field f = m->findField(params[i].name());
            if (!f.isValid())
                continue;
            linked = true;
            const QVariant now = masterValue(f);
            const QVariant had = params[i].value();
            if (now.isNull() != had.isNull() || (!now.isNull() && now != had))
                return false;
        }
        return linked;
    }
};

Dataset::Dataset(Connection *connection, Transaction *transaction, QObject *parent)
    : QObject(parent)
    , d(new Private)
{
    d->q = this;
    setConnection(connection);
    setTransaction(transaction);
}

Dataset::~Dataset()
{
    d->destroying = true;
    for (const auto &c : std::as_const(d->masterLinks))
        disconnect(c);
    d->closeQuietly();
    d->freeStatements();
    if (d->connection)
        d->connection->unregisterClient(this);
}

void Dataset::setConnection(Connection *connection)
{
    if (d->connection == connection)
        return;
    if (active())
        throw layerError(QStringLiteral("Eine geöffnete Datenmenge kann nicht umgebunden werden"));
    d->freeStatements();
    if (d->connection)
        d->connection->unregisterClient(this);
    d->connection = connection;
    if (connection)
        connection->registerClient(this);
}

Connection *Dataset::connection() const
{
    return d->connection;
}

void Dataset::setTransaction(Transaction *transaction)
{
    if (d->transaction == transaction)
        return;
    if (active())
        throw layerError(QStringLiteral("Eine geöffnete Datenmenge kann nicht umgebunden werden"));
    d->transaction = transaction;
}

Transaction *Dataset::transaction() const
{
    return d->tra();
}

QStringList &Dataset::selectSql()
{
    return d->selectSql;
}
QStringList &Dataset::insertSql()
{
    return d->insertSql;
}
QStringList &Dataset::modifySql()
{
    return d->modifySql;
}
QStringList &Dataset::deleteSql()
{
    return d->deleteSql;
}
QStringList &Dataset::refreshSql()
{
    return d->refreshSql;
}
void Dataset::setSelectSql(const QStringList &lines)
{
    d->selectSql = lines;
}
void Dataset::setInsertSql(const QStringList &lines)
{
    d->insertSql = lines;
}
void Dataset::setModifySql(const QStringList &lines)
{
    d->modifySql = lines;
}
void Dataset::setDeleteSql(const QStringList &lines)
{
    d->deleteSql = lines;
}
void Dataset::setRefreshSql(const QStringList &lines)
{
    d->refreshSql = lines;
}

Params &Dataset::params()
{
    d->ensureParsed();
    return d->params;
}

Param &Dataset::paramByName(const QString &name)
{
    return params().byName(name);
}

void Dataset::setGeneratorField(const QString &field, const QString &generator, int increment)
{
    d->genField = field;
    d->genName = generator;
    d->genIncrement = increment;
    d->generator.reset();
}

QString Dataset::generatorField() const
{
    return d->genField;
}

QString Dataset::generatorName() const
{
    return d->genName;
}

void Dataset::setDataSource(DataSource *master)
{
    for (const auto &c : std::as_const(d->masterLinks))
        disconnect(c);
    d->masterLinks.clear();
    d->master = master;
    if (!master)
        return;
    // A new master row reopens the detail; a master that closes or goes away closes it.
    d->masterLinks << connect(
        master, &DataSource::dataChanged, this, [this] { d->onMasterChanged(); });
    auto closeWithoutMaster = [this] {
        Dataset *m = d->master ? d->master->dataset() : nullptr;
        if (active() && (!m || !m->active()))
            close();
    };
    d->masterLinks << connect(master, &DataSource::stateChanged, this, closeWithoutMaster);
    d->masterLinks << connect(master, &DataSource::datasetChanged, this, closeWithoutMaster);
}

DataSource *Dataset::dataSource() const
{
    return d->master;
}

void Dataset::setCachedUpdates(bool cached)
{
    if (!cached)
        d->pending.clear();
    d->cached = cached;
}

void Dataset::setModifyChangedOnly(
    const QString &table, const QString &keyField, const QStringList &columns)
{
    d->checkedTable = table;
    d->checkedKey = keyField;
    d->checkedColumns = columns;
}

void Dataset::setConflictHandler(ConflictHandler handler)
{
    d->conflictHandler = std::move(handler);
}

void Dataset::setReadOnDemand(bool onDemand)
{
    d->onDemand = onDemand;
}

bool Dataset::readOnDemand() const
{
    return d->onDemand;
}

void Dataset::setWriteOnly(bool writeOnly)
{
    d->writeOnly = writeOnly;
}

bool Dataset::writeOnly() const
{
    return d->writeOnly;
}

bool Dataset::cachedUpdates() const
{
    return d->cached;
}

bool Dataset::updatesPending() const
{
    return !d->pending.empty();
}

void Dataset::applyUpdates()
{
    d->readNow();
    d->checkActive();
    d->checkBrowseMode();
    while (!d->pending.empty()) {
        PendingUpdate &u = d->pending.front();
        const int index = d->findRow(u.rowId);
        switch (u.kind) {
        case PendingUpdate::Insert:
            if (index >= 0)
                d->runRowStatement(
                    d->insert, d->insertSql, d->ref(d->rows[size_t(index)]), u.oldValues, "Einfügen");
            break;
        case PendingUpdate::Modify:
            if (index >= 0)
                d->runRowStatement(
                    d->modify, d->modifySql, d->ref(d->rows[size_t(index)]), u.oldValues, "Ändern");
            break;
        case PendingUpdate::Delete: {
            detail::Row row = u.oldValues;
            d->runRowStatement(d->remove, d->deleteSql, row, u.oldValues, "Löschen");
            break;
        }
        }
        d->pending.erase(d->pending.begin());
    }
    d->notifyRecord();
}

void Dataset::commitUpdates()
{
    d->pending.clear();
}

void Dataset::cancelUpdates()
{
    d->pending.clear();
    if (active())
        reopen();
}

void Dataset::open()
{
    if (active())
        return;
    ++d->openSerial;
    d->fire(BeforeOpen);
    prepareStatements();
    d->ensureParsed();
    Transaction *t = d->ready();
    d->takeMasterValues();
    detail::Row inputs;
    inputs.reserve(d->parsedSql.nameAt.size());
    for (const int param : d->parsedSql.nameAt)
        inputs.push_back(d->params[param].value());
    d->rows.clear();
    d->packedRows.clear();
    d->pending.clear();
    d->forgotten.clear();
    if (d->mayDeferRead()) {
        d->pendingInputs = std::move(inputs);
        d->readPending = true;
        d->cur = -1;
        d->bof = d->eof = true;
        d->allFetched = true;
    } else {
        d->prepareSelect(t);
        d->startCursor(t, inputs);
    }
    t->registerClient(this);
    d->registeredWith = t;
    // Bound controls and details hear of the new rows before the after-open handler runs, so
    // a detail the handler opens is not opened a second time by the notification.
    d->setState(Browse);
    d->notifyLayout();
    d->notifyRecord();
    d->fire(AfterOpen);
    if (!d->rows.empty())
        d->fire(AfterScroll);
}

void Dataset::close()
{
    if (!active())
        return;
    d->fire(BeforeClose);
    d->closeQuietly();
    d->setState(Inactive);
    d->fire(AfterClose);
    d->notifyLayout();
    d->notifyRecord();
}

void Dataset::setActive(bool on)
{
    if (on)
        open();
    else
        close();
}

bool Dataset::active() const
{
    return d->state != Inactive;
}

quint64 Dataset::openSerial() const
{
    return d->openSerial;
}

void Dataset::reopen()
{
    close();
    open();
}

Dataset::State Dataset::state() const
{
    return d->state;
}

bool Dataset::isEmpty() const
{
    d->readNow();
    if (d->state == Inactive)
        return true;
    if (d->rows.empty())
        d->fetchOne();
    return d->rows.empty();
}

void Dataset::first()
{
    d->readNow();
    d->checkBrowseMode();
    d->fire(BeforeScroll);
    if (d->rows.empty())
        d->fetchOne();
    if (d->rows.empty()) {
        d->cur = -1;
        d->bof = d->eof = true;
    } else {
        d->moveTo(0);
        d->bof = true;
    }
    d->fire(AfterScroll);
}

void Dataset::last()
{
    d->readNow();
    d->checkBrowseMode();
    d->fire(BeforeScroll);
    d->fetchBatch(-1);
    if (d->rows.empty()) {
        d->cur = -1;
        d->bof = d->eof = true;
    } else {
        d->moveTo(int(d->rows.size()) - 1);
        d->eof = true;
    }
    d->fire(AfterScroll);
}

void Dataset::next()
{
    moveBy(1);
}

void Dataset::prior()
{
    moveBy(-1);
}

int Dataset::moveBy(int distance)
{
    d->readNow();
    d->checkBrowseMode();
    d->fire(BeforeScroll);
    int moved = 0;
    if (distance > 0 && !d->eof) {
        while (moved < distance) {
            if (size_t(d->cur + 1) < d->rows.size() || d->fetchOne()) {
                ++d->cur;
                ++moved;
            } else {
                d->eof = true;
                break;
            }
        }
        if (moved > 0)
            d->bof = false;
    } else if (distance < 0 && !d->bof) {
        while (moved > distance) {
            if (d->cur > 0) {
                --d->cur;
                --moved;
            } else {
                d->bof = true;
                break;
            }
        }
        if (moved < 0)
            d->eof = false;
    }
    if (moved != 0)
        d->notifyRecord();
    d->fire(AfterScroll);
    return moved;
}

bool Dataset::eof() const
{
    d->readNow();
    return d->eof;
}

bool Dataset::bof() const
{
    d->readNow();
    return d->bof;
}

int Dataset::recNo() const
{
    d->readNow();
    return d->state == Inactive ? 0 : d->cur + 1;
}

void Dataset::setRecNo(int recNo)
{
    d->readNow();
    d->checkActive();
    if (recNo == this->recNo())
        return;
    moveBy(recNo - this->recNo());
}

int Dataset::recordCount() const
{
    d->readNow();
    return int(d->rows.size());
}

void Dataset::fetchAll()
{
    d->readNow();
    d->fetchBatch(-1);
}

void Dataset::fetchRows(int count)
{
    d->readNow();
    if (count > 0)
        d->fetchBatch(count);
}

bool Dataset::allFetched() const
{
    d->readNow();
    return d->allFetched;
}

Dataset::Bookmark Dataset::bookmark() const
{
    d->readNow();
    if (d->cur < 0 || size_t(d->cur) >= d->rows.size())
        return 0;
    return d->rows[size_t(d->cur)].id;
}

bool Dataset::bookmarkValid(Bookmark bookmark) const
{
    d->readNow();
    return bookmark != 0 && d->findRow(bookmark) >= 0;
}

void Dataset::gotoBookmark(Bookmark bookmark)
{
    d->readNow();
    d->checkBrowseMode();
    const int index = d->findRow(bookmark);
    if (index < 0)
        throw layerError(QStringLiteral("Datensatz nicht gefunden"));
    d->fire(BeforeScroll);
    d->moveTo(index);
    d->fire(AfterScroll);
}

bool Dataset::locate(const QString &fieldNames, const QVariant &values, int options)
{
    d->readNow();
    d->checkBrowseMode();
    const QStringList names = fieldNames.split(u';', Qt::SkipEmptyParts);
    QVariantList keys;
    if (names.size() == 1)
        keys << (values.typeId() == QMetaType::QVariantList && values.toList().size() == 1
                ? values.toList().first()
                : values);
    else
        keys = values.toList();
    if (keys.size() != names.size())
        throw layerError(
            QStringLiteral("Locate: %1 Felder, aber %2 Werte").arg(names.size()).arg(keys.size()));
    // Each key is brought into the stored form of its field once; rows are compared in that
    // form, text byte by byte in the catalogue's code page (which maps every byte to one
    // character, so this is the comparison of the texts).
    const bool fold = (options & CaseInsensitive) != 0;
    const bool partial = (options & PartialKey) != 0;
    struct Key
    {
        int field;
        bool calculated;
        bool isText;
        QVariant stored;
        QByteArray bytes;
        bool wholeNumber = false; // an integer column, compared on the server's bytes
        qint64 number = 0;
    };
    std::vector<Key> wanted;
    for (int k = 0; k < names.size(); ++k) {
        const int i = d->fieldIndex(names[k].trimmed());
        if (i < 0)
            throw layerError(QStringLiteral("Feld \"%1\" nicht gefunden").arg(names[k].trimmed()));
        const FieldDef &def = d->fields[size_t(i)];
        Key key { i, size_t(i) >= d->selectedFields, isTextField(def.type), QVariant(), {} };
        if (keys[k].isValid() && !keys[k].isNull())
            key.stored = Field::toStored(def, keys[k]); // an empty text is stored as NULL
        if (key.isText && key.stored.isValid())
            key.bytes = key.stored.toByteArray();
        if (!key.calculated && size_t(i) < d->packedColumns.size()
            && detail::packed::isWholeNumber(d->packedColumns[size_t(i)])
            && (!key.stored.isValid() || key.stored.typeId() == QMetaType::LongLong)) {
            key.wholeNumber = true;
            key.number = key.stored.toLongLong();
        }
        wanted.push_back(std::move(key));
    }
    auto sameBytes = [&](const char *text, qsizetype size, const QByteArray &key) {
        if (partial ? size < key.size() : size != key.size())
            return false;
        return fold ? equalFolded(text, key.constData(), key.size())
                    : std::memcmp(text, key.constData(), size_t(key.size())) == 0;
    };
    auto sameText = [&](const QVariant &v, const QByteArray &key) {
        if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray &text = *static_cast<const QByteArray *>(v.constData());
            return sameBytes(text.constData(), text.size(), key);
        }
        const QByteArray text = v.toByteArray();
        return sameBytes(text.constData(), text.size(), key);
    };
    auto matches = [&](size_t row) {
        RowRec &rec = d->rows[row];
        for (const Key &k : wanted) {
            // Whole numbers and text of a packed row are compared where they lie.
            if (k.wholeNumber && !rec.values && rec.packed) {
                qsizetype size = 0;
                const unsigned char *p = detail::packed::bytes(rec.packed, size_t(k.field), &size);
                if (!p || !k.stored.isValid()) {
                    if (bool(p) != k.stored.isValid())
                        return false;
                    continue;
                }
                if (detail::packed::wholeNumber(d->packedColumns[size_t(k.field)], p) != k.number)
                    return false;
                continue;
            }
            if (!k.calculated && !rec.values && rec.packed
                && d->fields[size_t(k.field)].type == FieldType::String) {
                qsizetype size = 0;
                const unsigned char *text
                    = detail::packed::bytes(rec.packed, size_t(k.field), &size);
                if (!text || !k.stored.isValid()) {
                    if (bool(text) != k.stored.isValid())
                        return false;
                    continue;
                }
                if (!sameBytes(reinterpret_cast<const char *>(text), size, k.bytes))
                    return false;
                continue;
            }
            const QVariant v = k.calculated ? d->calculatedValue(size_t(k.field), int(row))
                                            : d->loadedCell(rec, size_t(k.field));
            if (!k.stored.isValid()) {
                if (v.isValid())
                    return false;
                continue;
            }
            if (!v.isValid())
                return false;
            if (k.isText ? !sameText(v, k.bytes) : v != k.stored)
                return false;
        }
        return true;
    };
    for (size_t row = 0;; ++row) {
        if (row >= d->rows.size() && !d->fetchOne())
            return false;
        if (matches(row)) {
            d->fire(BeforeScroll);
            d->moveTo(int(row));
            d->fire(AfterScroll);
            return true;
        }
    }
}

QByteArray Dataset::locateKey(const QString &text, int options)
{
    QByteArray key = codepage::toAnsi(text);
    if (options & CaseInsensitive) {
        const auto &table = foldTable();
        for (char &c : key)
            c = char(table[static_cast<unsigned char>(c)]);
    }
    return key;
}

void Dataset::insert()
{
    d->readNow();
    d->checkBrowseMode();
    d->startRow(false);
}

void Dataset::append()
{
    d->readNow();
    d->checkBrowseMode();
    d->fetchBatch(-1);
    d->startRow(true);
}

void Dataset::edit()
{
    d->readNow();
    d->checkActive();
    if (d->state == Edit || d->state == Insert)
        return;
    if (isEmpty()) {
        insert();
        return;
    }
    d->fire(BeforeEdit);
    d->editOld = d->copyOf(d->rows[size_t(d->cur)]);
    d->modified = false;
    d->setState(Edit);
    d->fire(AfterEdit);
}

void Dataset::post()
{
    d->checkActive();
    if (d->state != Edit && d->state != Insert)
        return;
    d->fire(BeforePost);
    auto toBrowse = [this] {
        d->editOld.clear();
        d->modified = false;
        d->setState(Browse);
        d->notifyRecord();
    };
    RowRec &rec = d->rows[size_t(d->cur)];
    if (d->cached) {
        if (d->state == Insert) {
            d->pending.push_back({ PendingUpdate::Insert, rec.id, detail::Row(d->fields.size()) });
        } else {
            bool known = false;
            for (const PendingUpdate &u : d->pending)
                known = known || (u.rowId == rec.id && u.kind != PendingUpdate::Delete);
            if (!known)
                d->pending.push_back({ PendingUpdate::Modify, rec.id, d->editOld });
        }
    } else {
        if (d->state == Insert) {
            d->runRowStatement(d->insert, d->insertSql, d->ref(rec), d->editOld, "Einfügen");
            d->postedInsert = rec.id;
        } else if (!d->checkedTable.isEmpty()) {
            try {
                d->writeChangedColumns(rec);
            } catch (const RowConflictError &error) {
                d->recoverFrom(error);
                if (!d->conflictHandler)
                    throw;
                d->conflictHandler(*this, error);
                throw Abort();
            }
        } else
            d->runRowStatement(d->modify, d->modifySql, d->ref(rec), d->editOld, "Ändern");
        try {
            d->refreshRow(d->cur);
        } catch (...) {
            // The row is written: leaving the dataset in insert state would let a second post
            // write it twice. Browse with what was posted and report the failed read.
            toBrowse();
            throw;
        }
    }
    toBrowse();
    d->fire(AfterPost);
}

void Dataset::cancel()
{
    d->checkActive();
    if (d->state != Edit && d->state != Insert)
        return;
    d->fire(BeforeCancel);
    const bool wasInsert = d->state == Insert;
    if (wasInsert) {
        d->eraseRow(d->cur);
        if (d->rows.empty()) {
            d->cur = -1;
            d->bof = d->eof = true;
        } else {
            d->cur = qMin(d->cur, int(d->rows.size()) - 1);
            d->bof = d->eof = false;
        }
    } else {
        std::copy(d->editOld.begin(), d->editOld.end(), d->materialize(d->rows[size_t(d->cur)]));
    }
    d->editOld.clear();
    d->modified = false;
    d->setState(Browse);
    if (wasInsert)
        d->notifyLayout();
    d->notifyRecord();
    d->fire(AfterCancel);
}

void Dataset::deleteRecord()
{
    d->readNow();
    d->checkActive();
    if (d->state == Insert) {
        cancel();
        return;
    }
    if (isEmpty())
        throw layerError(QStringLiteral("Die Datenmenge ist leer"));
    d->checkBrowseMode();
    d->fire(BeforeDelete);
    d->fire(BeforeScroll);
    RowRec &rec = d->rows[size_t(d->cur)];
    if (d->cached) {
        bool wasInserted = false;
        detail::Row old = d->copyOf(rec);
        for (auto it = d->pending.begin(); it != d->pending.end();) {
            if (it->rowId == rec.id) {
                wasInserted = wasInserted || it->kind == PendingUpdate::Insert;
                if (it->kind == PendingUpdate::Modify)
                    old = it->oldValues;
                it = d->pending.erase(it);
            } else {
                ++it;
            }
        }
        if (!wasInserted)
            d->pending.push_back({ PendingUpdate::Delete, rec.id, old });
    } else {
        const detail::Row old = d->copyOf(rec);
        d->runRowStatement(d->remove, d->deleteSql, d->ref(rec), old, "Löschen");
    }
    d->eraseRow(d->cur);
    if (size_t(d->cur) >= d->rows.size())
        d->fetchOne();
    if (d->rows.empty()) {
        d->cur = -1;
        d->bof = d->eof = true;
    } else {
        d->cur = qMin(d->cur, int(d->rows.size()) - 1);
        d->bof = d->eof = false;
    }
    d->notifyLayout();
    d->notifyRecord();
    d->fire(AfterDelete);
    d->fire(AfterScroll);
}

int Dataset::forgetRows(const QString &keyField, const QVariantList &keys)
{
    d->readNow();
    if (d->state == Inactive || keys.isEmpty())
        return 0;
    const int field = d->fieldIndex(keyField);
    if (field < 0 || size_t(field) >= d->selectedFields)
        throw layerError(QStringLiteral("Feld \"%1\" nicht gefunden").arg(keyField));
    for (const QVariant &key : keys) {
        if (key.isValid() && !key.isNull())
            d->forgotten.emplace_back(field, Field::toStored(d->fields[size_t(field)], key));
    }
    // A row being inserted is not stored yet: no delete elsewhere can have meant it.
    const int inserting = d->state == Insert ? d->cur : -1;
    std::vector<bool> goes(d->rows.size());
    int gone = 0;
    for (size_t i = 0; i < d->rows.size(); ++i) {
        goes[i] = int(i) != inserting && d->isForgotten(d->rows[i]);
        gone += goes[i] ? 1 : 0;
    }
    if (gone == 0)
        return 0;
    const bool currentGoes = d->cur >= 0 && goes[size_t(d->cur)];
    // An edit of a row that went cannot be written; what was typed goes to the handler.
    std::optional<RowConflictError> givenUp;
    if (currentGoes && d->state == Edit) {
        const std::vector<int> changed = d->changedFields(d->rows[size_t(d->cur)], {});
        if (!changed.empty()) {
            const QVariant key = d->cell(d->rows[size_t(d->cur)], size_t(field));
            givenUp.emplace(RowConflictError::Forgotten, d->enteredIn(changed), QStringList(),
                QStringLiteral("row %1 = %2 was deleted through another list")
                    .arg(d->fields[size_t(field)].name, key.toString()));
        }
        d->editOld.clear();
        d->modified = false;
    }
    std::vector<quint64> goneIds;
    int before = 0; // rows before the current one that stay
    size_t kept = 0;
    for (size_t i = 0; i < d->rows.size(); ++i) {
        if (!goes[i]) {
            d->rows[kept++] = d->rows[i];
            continue;
        }
        goneIds.push_back(d->rows[i].id);
        if (QVariant *values = d->rows[i].values)
            d->store.give(values);
    }
    for (size_t i = 0; d->cur >= 0 && i < size_t(d->cur); ++i)
        before += goes[i] ? 0 : 1;
    d->rows.erase(d->rows.begin() + std::ptrdiff_t(kept), d->rows.end());
    std::erase_if(d->pending, [&](const PendingUpdate &u) {
        return std::find(goneIds.begin(), goneIds.end(), u.rowId) != goneIds.end();
    });
    if (d->cur >= 0) {
        d->cur = before;
        if (currentGoes && size_t(d->cur) >= d->rows.size())
            d->fetchOne();
        if (d->rows.empty()) {
            d->cur = -1;
            d->bof = d->eof = true;
        } else if (currentGoes) {
            d->cur = qMin(d->cur, int(d->rows.size()) - 1);
            d->bof = d->eof = false;
        }
    }
    if (currentGoes && d->state == Edit)
        d->setState(Browse);
    d->notifyLayout();
    d->notifyRecord();
    if (currentGoes)
        d->fire(AfterScroll);
    if (givenUp && d->conflictHandler)
        d->conflictHandler(*this, *givenUp);
    return gone;
}

void Dataset::refresh()
{
    d->readNow();
    d->checkBrowseMode();
    if (d->cur < 0)
        return;
    d->refreshRow(d->cur);
    d->notifyRecord();
}

bool Dataset::modified() const
{
    return d->modified;
}

void Dataset::addCalculatedField(const QString &name, FieldType type, Calculator calculate)
{
    if (active())
        throw layerError(QStringLiteral("Felder können nur einer geschlossenen Datenmenge "
                                        "hinzugefügt werden"));
    FieldDef def;
    def.name = name;
    def.type = type;
    d->calculated.push_back({ def, std::move(calculate) });
    d->fieldsStale = true;
}

int Dataset::fieldCount() const
{
    d->readNow();
    return int(d->fields.size());
}

QList<FieldDef> Dataset::fieldDefs() const
{
    d->readNow();
    return QList<FieldDef>(d->fields.begin(), d->fields.end());
}

Field Dataset::field(int index)
{
    d->readNow();
    if (index < 0 || index >= fieldCount())
        throw layerError(QStringLiteral("Feldnummer %1 außerhalb des Bereichs").arg(index));
    return Field(this, index);
}

Field Dataset::findField(const QString &name)
{
    d->readNow();
    const int i = d->fieldIndex(name);
    return i < 0 ? Field() : Field(this, i);
}

Field Dataset::fieldByName(const QString &name)
{
    d->readNow();
    const int i = d->fieldIndex(name);
    if (i < 0)
        throw layerError(QStringLiteral("Feld \"%1\" nicht gefunden").arg(name));
    return Field(this, i);
}

int Dataset::fieldIndex(const QString &name) const
{
    d->readNow();
    return d->fieldIndex(name);
}

QVariant Dataset::valueAt(int row, int fieldIndex)
{
    d->readNow();
    if (row < 0 || size_t(row) >= d->rows.size() || fieldIndex < 0
        || size_t(fieldIndex) >= d->fields.size())
        return QVariant();
    if (size_t(fieldIndex) >= d->selectedFields)
        return Field::fromStored(
            d->fields[size_t(fieldIndex)], d->calculatedValue(size_t(fieldIndex), row));
    return Field::fromStored(
        d->fields[size_t(fieldIndex)], d->loadedCell(d->rows[size_t(row)], size_t(fieldIndex)));
}

QString Dataset::stringAt(int row, int fieldIndex)
{
    d->readNow();
    if (row < 0 || size_t(row) >= d->rows.size() || fieldIndex < 0
        || size_t(fieldIndex) >= d->fields.size())
        return QString();
    return d->cellText(row, size_t(fieldIndex));
}

int Dataset::currentRow() const
{
    d->readNow();
    return d->cur;
}

void Dataset::disableControls()
{
    if (d->disableCount++ == 0 && !d->destroying)
        Q_EMIT controlsEnabledChanged(this, false);
}

void Dataset::enableControls()
{
    if (d->disableCount == 0)
        return;
    if (--d->disableCount == 0 && !d->destroying)
        Q_EMIT controlsEnabledChanged(this, true);
}

bool Dataset::controlsDisabled() const
{
    return d->disableCount > 0;
}

Dataset::EventBlocker::EventBlocker(Dataset *dataset, std::initializer_list<Event> events)
    : m_dataset(dataset)
    , m_events(events)
{
    for (Event e : m_events)
        ++m_dataset->d->blocked[size_t(e)];
}

Dataset::EventBlocker::~EventBlocker()
{
    for (Event e : m_events)
        --m_dataset->d->blocked[size_t(e)];
}

bool Dataset::eventBlocked(Event event) const
{
    return d->blocked[size_t(event)] > 0;
}

void Dataset::connectionClosing()
{
    if (active()) {
        try {
            close();
        } catch (...) {
            // A handler refused; the connection goes away regardless.
            d->closeQuietly();
            d->setState(Inactive);
            d->notifyLayout();
            d->notifyRecord();
        }
    }
    // A plain commit ends the transaction, the statements stay usable; a disconnect ends them.
    if (!d->connection || !d->connection->connected()
        || d->preparedOn != d->connection->attachment())
        d->freeStatements();
}

void Dataset::setHiddenFields(const QStringList &names)
{
    d->hiddenFields = names;
    d->fieldsStale = true;
}

const FieldDef &Dataset::fieldDef(int index) const
{
    return d->fields.at(size_t(index));
}

QVariant Dataset::storedValue(int index) const
{
    d->readNow();
    if (d->cur < 0 || size_t(d->cur) >= d->rows.size())
        return QVariant();
    if (index < 0 || size_t(index) >= d->fields.size())
        return QVariant();
    if (size_t(index) >= d->selectedFields)
        return d->calculatedValue(size_t(index), d->cur);
    return d->loadedCell(d->rows[size_t(d->cur)], size_t(index));
}

bool Dataset::storedIsNull(int index) const
{
    d->readNow();
    if (d->cur < 0 || size_t(d->cur) >= d->rows.size())
        return true;
    if (index < 0 || size_t(index) >= d->fields.size())
        return true;
    if (size_t(index) >= d->selectedFields)
        return !d->calculatedValue(size_t(index), d->cur).isValid();
    return d->cellIsNull(d->rows[size_t(d->cur)], size_t(index));
}

QString Dataset::storedString(int index) const
{
    d->readNow();
    if (d->cur < 0 || size_t(d->cur) >= d->rows.size() || index < 0
        || size_t(index) >= d->fields.size())
        return QString();
    return d->cellText(d->cur, size_t(index));
}

QVariant Dataset::storedOldValue(int index) const
{
    d->readNow();
    if (d->state == Insert)
        return QVariant();
    if (d->state == Edit && size_t(index) < d->editOld.size())
        return d->loaded(d->editOld[size_t(index)]);
    return storedValue(index);
}

void Dataset::setStoredValue(int index, const QVariant &value)
{
    if (d->state != Edit && d->state != Insert)
        throw layerError(
            QStringLiteral("Die Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus"));
    if (size_t(index) >= d->selectedFields)
        throw layerError(QStringLiteral("Das berechnete Feld \"%1\" kann nicht geschrieben werden")
                             .arg(d->fields[size_t(index)].name));
    d->materialize(d->rows[size_t(d->cur)])[size_t(index)] = value;
    d->modified = true;
    if (!d->destroying && d->blocked[FieldChange] == 0)
        Q_EMIT fieldChanged(Field(this, index));
}

} // namespace db
