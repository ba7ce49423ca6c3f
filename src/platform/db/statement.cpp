/*
 * Runs one prepared Firebird statement. prepare asks the server for the input and output
 * descriptions and turns each output column into a Column whose offsets point into one reused
 * output buffer. Each run through openCursor or execute first reports the statement to the trace
 * observer. bind then builds the input message from the Row, describing each parameter by the
 * value's own type and keeping that description while the values keep the same shape. Fetched rows
 * land in the output buffer, where decode turns them into QVariants or packed::pack copies the raw
 * value bytes into a compact record to decode later.
 */
#include "platform/db/statement.h"

#include "platform/codepage.h"
#include "platform/db/sqltext.h"
#include "platform/db/statementtrace.h"

#include <cstring>

using namespace Firebird;

namespace db::detail {

namespace {

constexpr int kJulianOffset = 2400001; // ISC_DATE 0 is 17.11.1858

QDate decodeDate(ISC_DATE d)
{
    return QDate::fromJulianDay(qint64(d) + kJulianOffset);
}

QTime decodeTime(ISC_TIME t)
{
    // ISC_TIME counts tenths of a millisecond, so integer division by 10 gives milliseconds and
    // drops the last digit: 123456789 becomes 12345678 ms, which is 03:25:45.678.
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

ISC_DATE encodeDate(QDate d)
{
    return ISC_DATE(d.toJulianDay() - kJulianOffset);
}

ISC_TIME encodeTime(QTime t)
{
    // Milliseconds go back to tenths by multiplying, so a time that comes from QTime never has a
    // sub-millisecond part.
    return ISC_TIME(t.msecsSinceStartOfDay()) * 10;
}

double power10(int n)
{
    double p = 1.0;
    // Multiplies n times, so an n of zero or below gives 1; decodeValue passes the absolute value
    // of a column's scale.
    for (int i = 0; i < n; ++i)
        p *= 10.0;
    return p;
}

FieldType fieldType(unsigned sqlType, int scale, int subType)
{
    switch (sqlType) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // An integer type with a negative scale counts as Float, matching decodeValue, which
        // divides such values into a double.
        return scale < 0 ? FieldType::Float : FieldType::Integer;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FieldType::Float;
    case SQL_TEXT:
    case SQL_VARYING:
        return FieldType::String;
    case SQL_TYPE_DATE:
        return FieldType::Date;
    case SQL_TYPE_TIME:
        return FieldType::Time;
    case SQL_TIMESTAMP:
        return FieldType::DateTime;
    case SQL_BLOB:
        // Sub-type 1 is reported as a text blob and every other sub-type as binary.
        return subType == 1 ? FieldType::TextBlob : FieldType::BinaryBlob;
    case SQL_BOOLEAN:
        return FieldType::Boolean;
    default:
        return FieldType::Unknown;
    }
}

} // namespace

Statement::~Statement()
{
    free();
}

void Statement::free()
{
    // The message descriptions are dropped before the statement they came from. After that,
    // isPrepared and inputCount read as unprepared, and a second call finds m_stmt empty and only
    // clears again.
    m_bindMeta.reset();
    m_bindShape.clear();
    m_inMeta.reset();
    m_outMeta.reset();
    if (m_stmt) {
        // free() releases the interface on success; otherwise release it here.
        fb::Status st;
        try {
            m_stmt->free(st.get());
            m_stmt.release();
        } catch (const FbException &) {
            // On a failed free the reference is dropped anyway and the error goes no further.
            m_stmt.reset();
        }
    }
    m_columns.clear();
    m_inputCount = 0;
    m_hasCursor = false;
    m_attachment = nullptr;
}

void Statement::prepare(IAttachment *attachment, ITransaction *transaction, const QString &sql)
{
    // Any earlier statement on this object is freed before the new one is prepared.
    free();
    m_text = sql;
    const QByteArray text = db::sqltext::serverBytes(sql);
    // The length goes with the text, so a NUL inside it cannot end the statement early.
    // A statement whose description failed half-way is not left looking prepared.
    try {
        fb::call([&](ThrowStatusWrapper *st) {
            m_stmt.reset(attachment->prepare(
                st, transaction, unsigned(text.size()), text.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA));
            m_attachment = attachment;
            // hasCursor tells callers whether the statement is run through openCursor or through
            // execute.
            m_hasCursor = (m_stmt->getFlags(st) & IStatement::FLAG_HAS_CURSOR) != 0;
            m_inMeta.reset(m_stmt->getInputMetadata(st));
            m_inputCount = m_inMeta->getCount(st);
            m_inTypes.resize(m_inputCount);
            // The & ~1u strips the nullable bit, so bind can compare these types directly with
            // SQL_BLOB.
            for (unsigned i = 0; i < m_inputCount; ++i)
                m_inTypes[i] = m_inMeta->getType(st, i) & ~1u;
            m_outMeta.reset(m_stmt->getOutputMetadata(st));
            const unsigned n = m_outMeta->getCount(st);
            // A single buffer the size of the whole output message, reused by execute, fetch and
            // fetchMessage; every Column offset below indexes into it.
            m_outBuffer = QByteArray(int(m_outMeta->getMessageLength(st)), '\0');
            m_columns.resize(n);
            for (unsigned i = 0; i < n; ++i) {
                Column &c = m_columns[i];
                c.sqlType = m_outMeta->getType(st, i) & ~1u;
                c.offset = m_outMeta->getOffset(st, i);
                c.nullOffset = m_outMeta->getNullOffset(st, i);
                c.length = m_outMeta->getLength(st, i);
                c.scale = m_outMeta->getScale(st, i);
                c.charSet = m_outMeta->getCharSet(st, i);
                c.def.name = codepage::fromAnsi(QByteArray(m_outMeta->getAlias(st, i)));
                c.def.column = codepage::fromAnsi(QByteArray(m_outMeta->getField(st, i)));
                c.def.relation = codepage::fromAnsi(QByteArray(m_outMeta->getRelation(st, i)));
                // A column without an alias takes its field name.
                if (c.def.name.isEmpty())
                    c.def.name = c.def.column;
                c.def.type = fieldType(c.sqlType, c.scale, m_outMeta->getSubType(st, i));
                // Only CHAR and VARCHAR get a size: their byte length in the message, not a count
                // of characters.
                c.def.size
                    = (c.sqlType == SQL_TEXT || c.sqlType == SQL_VARYING) ? int(c.length) : 0;
                c.def.scale = c.scale;
                c.def.nullable = m_outMeta->isNullable(st, i);
            }
        });
    } catch (...) {
        free();
        throw;
    }
}

namespace {

bool isTimestampValue(const QVariant &v)
{
    return v.userType() == qMetaTypeId<Timestamp>();
}

// Text parameters are described a little longer than they are, so that the next run with a
// text of about the same length can keep the description.
unsigned varyingLength(qsizetype size)
{
    // Rounds up through powers of two from 16, stopping at 32768, then caps the result at 32765
    // unless the text itself is longer. So 0 bytes gives 16, 100 gives 128, 20000 gives 32765, and
    // 40000 gives 40000, because the length is never below the text's size.
    unsigned length = 16;
    while (length < unsigned(size) && length < 32768)
        length *= 2;
    return qMin<unsigned>(qMax<unsigned>(length, unsigned(size)), qMax<unsigned>(32765, unsigned(size)));
}

// The message type and length of a parameter value that is not text: type 0 for text, bytes and
// whatever else goes out as text.
struct FixedSlot
{
    unsigned type;
    unsigned length;
};

FixedSlot fixedSlot(const QVariant &v)
{
    // Every integer type goes out as BIGINT and every floating type as DOUBLE.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return { SQL_INT64, sizeof(ISC_INT64) };
    case QMetaType::Double:
    case QMetaType::Float:
        return { SQL_DOUBLE, sizeof(double) };
    case QMetaType::Bool:
        return { SQL_BOOLEAN, 1 };
    case QMetaType::QDate:
        return { SQL_TYPE_DATE, sizeof(ISC_DATE) };
    case QMetaType::QTime:
        return { SQL_TYPE_TIME, sizeof(ISC_TIME) };
    case QMetaType::QDateTime:
        return { SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP) };
    default:
        return { 0, 0 };
    }
}

} // namespace

void Statement::bind(ITransaction *transaction, const Row &inputs)
{
    // With no parameters the message is dropped, and openCursor and execute then pass a null
    // buffer.
    if (m_inputCount == 0) {
        m_bindMeta.reset();
        m_inBuffer.clear();
        return;
    }
    // The server converts what we send to each parameter's own type, so a value goes out in
    // the type it has here (text as Windows-1252 bytes); only blobs are written first. The
    // description of the message is kept while the values keep their types, as they do when
    // one prepared statement writes many rows.
    std::vector<QByteArray> texts(m_inputCount);
    std::vector<ISC_QUAD> blobs(m_inputCount);
    std::vector<BindSlot> shape(m_inputCount);
    for (unsigned i = 0; i < m_inputCount; ++i) {
        // Inputs past the end of the row count as NULL.
        const QVariant v = i < inputs.size() ? inputs[i] : QVariant();
        BindSlot &slot = shape[i];
        // Each slot starts from the type the server described, so a NULL slot is described
        // independently of the null value's QVariant type.
        slot.type = m_inTypes[i];
        if (!v.isValid() || v.isNull()) {
            slot.null = true;
            continue;
        }
        // Whether a parameter is a blob is decided by the server's type, not by the value. A
        // BlobId is passed on as it is; anything else is written into a new blob in this
        // transaction before the message is built.
        if (slot.type == SQL_BLOB) {
            if (v.userType() == qMetaTypeId<fb::BlobId>()) {
                blobs[i] = v.value<fb::BlobId>().quad;
            } else {
                const QByteArray bytes = v.typeId() == QMetaType::QByteArray
                    ? v.toByteArray()
                    : codepage::toAnsi(v.toString());
                blobs[i] = fb::writeBlob(m_attachment, transaction, bytes);
            }
            slot.length = sizeof(ISC_QUAD);
            continue;
        }
        // Timestamp is a user type that fixedSlot would send as text, so it is checked first.
        const FixedSlot fixed = isTimestampValue(v)
            ? FixedSlot { SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP) }
            : fixedSlot(v);
        if (fixed.type != 0) {
            slot.type = fixed.type;
            slot.length = fixed.length;
            continue;
        }
        // Everything else, QString included, goes out as VARCHAR; a QByteArray is sent
        // unconverted.
        texts[i] = v.typeId() == QMetaType::QByteArray ? v.toByteArray()
                                                       : codepage::toAnsi(v.toString());
        slot.type = SQL_VARYING;
        // Rounding the length up lets texts of similar size share a description: both 90 and 100
        // bytes give 128.
        slot.length = varyingLength(texts[i].size());
    }
    fb::call([&](ThrowStatusWrapper *st) {
        // The description is rebuilt only when none exists or some slot differs in type, length or
        // nullness; otherwise the cached metadata, offsets and buffer are reused.
        if (!m_bindMeta || shape != m_bindShape) {
            m_bindMeta.reset();
            fb::Ref<IMetadataBuilder> builder(m_inMeta->getBuilder(st));
            for (unsigned i = 0; i < m_inputCount; ++i) {
                const BindSlot &slot = shape[i];
                if (slot.null) {
                    // Setting | 1 makes every parameter nullable so each gets a null indicator. A
                    // NULL slot needs no length, because only its indicator is written.
                    builder->setType(st, i, slot.type | 1);
                    continue;
                }
                builder->setType(st, i, slot.type | 1);
                builder->setLength(st, i, slot.length);
                if (slot.type == SQL_INT64 || slot.type == SQL_DOUBLE || slot.type == SQL_VARYING)
                    builder->setScale(st, i, 0);
                if (slot.type == SQL_VARYING) {
                    // Character set and sub-type are set to 0 explicitly rather than kept from the
                    // server's description of the parameter.
                    builder->setCharSet(st, i, 0);
                    builder->setSubType(st, i, 0);
                }
            }
            m_bindMeta.reset(builder->getMetadata(st));
            m_bindShape = shape;
            // Offsets are cached here so the fill loop does not ask the metadata for each value.
            m_bindOffsets.resize(m_inputCount);
            m_bindNullOffsets.resize(m_inputCount);
            for (unsigned i = 0; i < m_inputCount; ++i) {
                m_bindOffsets[i] = m_bindMeta->getOffset(st, i);
                m_bindNullOffsets[i] = m_bindMeta->getNullOffset(st, i);
            }
            // A new zeroed buffer is made only when the description changes; when it is reused,
            // the loop below overwrites every slot.
            m_inBuffer = QByteArray(int(m_bindMeta->getMessageLength(st)), '\0');
        }
    });
    unsigned char *buf = reinterpret_cast<unsigned char *>(m_inBuffer.data());
    for (unsigned i = 0; i < m_inputCount; ++i) {
        const QVariant v = i < inputs.size() ? inputs[i] : QVariant();
        // Null indicators are 16-bit: -1 marks NULL and 0 marks a value.
        short *nullFlag = reinterpret_cast<short *>(buf + m_bindNullOffsets[i]);
        unsigned char *p = buf + m_bindOffsets[i];
        const BindSlot &slot = shape[i];
        if (slot.null) {
            *nullFlag = -1;
            continue;
        }
        *nullFlag = 0;
        switch (slot.type) {
        case SQL_BLOB:
            std::memcpy(p, &blobs[i], sizeof(ISC_QUAD));
            break;
        case SQL_INT64: {
            const ISC_INT64 x = v.toLongLong();
            std::memcpy(p, &x, sizeof(x));
            break;
        }
        case SQL_DOUBLE: {
            const double x = v.toDouble();
            std::memcpy(p, &x, sizeof(x));
            break;
        }
        case SQL_BOOLEAN:
            *p = v.toBool() ? 1 : 0;
            break;
        case SQL_TYPE_DATE: {
            // Dates go back to the server's day count through the same Julian offset that
            // decodeDate uses.
            const ISC_DATE x = encodeDate(v.toDate());
            std::memcpy(p, &x, sizeof(x));
            break;
        }
        case SQL_TYPE_TIME: {
            const ISC_TIME x = encodeTime(v.toTime());
            std::memcpy(p, &x, sizeof(x));
            break;
        }
        case SQL_TIMESTAMP: {
            // A Timestamp is copied as stored; a QDateTime is converted through
            // Timestamp::fromDateTime.
            const Timestamp t = isTimestampValue(v) ? v.value<Timestamp>()
                                                    : Timestamp::fromDateTime(v.toDateTime());
            ISC_TIMESTAMP x;
            x.timestamp_date = t.date;
            x.timestamp_time = t.time;
            std::memcpy(p, &x, sizeof(x));
            break;
        }
        case SQL_VARYING: {
            // A two-byte length followed by the bytes, the VARCHAR layout that valueSpan reads
            // back.
            const unsigned short len = static_cast<unsigned short>(texts[i].size());
            std::memcpy(p, &len, sizeof(len));
            std::memcpy(p + sizeof(len), texts[i].constData(), len);
            break;
        }
        default:
            *nullFlag = -1;
        }
    }
}

IResultSet *Statement::openCursor(ITransaction *transaction, const Row &inputs)
{
    // The observer sees the statement before binding, so a run whose binding fails is still
    // reported.
    if (statementObserved())
        observeStatement(m_text, inputs);
    bind(transaction, inputs);
    // Output is described with the server's own metadata, so fetched rows match the Column offsets
    // set in prepare.
    return fb::call([&](ThrowStatusWrapper *st) {
        return m_stmt->openCursor(st, transaction, m_bindMeta.get(),
            m_inBuffer.isEmpty() ? nullptr : m_inBuffer.data(), m_outMeta.get(), 0);
    });
}

bool Statement::execute(ITransaction *transaction, const Row &inputs, Row *output)
{
    if (statementObserved())
        observeStatement(m_text, inputs);
    bind(transaction, inputs);
    // Only statements with output columns, such as INSERT ... RETURNING, get an output buffer.
    const bool hasOutput = !m_columns.empty();
    fb::call([&](ThrowStatusWrapper *st) {
        m_stmt->execute(st, transaction, m_bindMeta.get(),
            m_inBuffer.isEmpty() ? nullptr : m_inBuffer.data(),
            hasOutput ? m_outMeta.get() : nullptr, hasOutput ? m_outBuffer.data() : nullptr);
    });
    // With a null output pointer the returned values stay undecoded in m_outBuffer and false is
    // returned.
    if (hasOutput && output) {
        decode(*output);
        return true;
    }
    return false;
}

bool Statement::fetch(IResultSet *cursor, Row &row)
{
    const int rc = fb::call(
        [&](ThrowStatusWrapper *st) { return cursor->fetchNext(st, m_outBuffer.data()); });
    // Any result other than RESULT_OK, such as the end of the cursor, returns false and leaves row
    // untouched.
    if (rc != IStatus::RESULT_OK)
        return false;
    decode(row);
    return true;
}

qint64 Statement::affectedRows()
{
    // An unprepared statement reports 0.
    if (!m_stmt)
        return 0;
    return fb::call([&](ThrowStatusWrapper *st) { return qint64(m_stmt->getAffectedRecords(st)); });
}

namespace {

// Where the value of a column stands in a message: for text the text itself (CHAR values
// without their padding, octets such as database keys whole), else the column's bytes.
const unsigned char *valueSpan(const Column &c, const unsigned char *message, qsizetype *length)
{
    const unsigned char *p = message + c.offset;
    // A VARCHAR starts with its two-byte length.
    if (c.sqlType == SQL_VARYING) {
        unsigned short len;
        std::memcpy(&len, p, sizeof(len));
        *length = len;
        return p + sizeof(len);
    }
    qsizetype len = c.length;
    // Trailing spaces are cut from CHAR values: 'AB   ' in a CHAR(5) gives length 2, and a value
    // of only spaces gives length 0.
    if (c.sqlType == SQL_TEXT && c.charSet != 1) {
        while (len > 0 && p[len - 1] == ' ')
            --len;
    }
    *length = len;
    return p;
}

// The integer of a SMALLINT, INTEGER or BIGINT column from its bytes, before any scale.
qint64 integerAt(const Column &c, const unsigned char *p)
{
    // memcpy avoids unaligned reads; any type other than SHORT or LONG is read as 8 bytes.
    if (c.sqlType == SQL_SHORT) {
        short s;
        std::memcpy(&s, p, sizeof(s));
        return s;
    }
    if (c.sqlType == SQL_LONG) {
        ISC_LONG l;
        std::memcpy(&l, p, sizeof(l));
        return l;
    }
    qint64 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// One value from its bytes (as valueSpan gives them) into the stored form of Field.
QVariant decodeValue(const Column &c, const unsigned char *p, qsizetype length)
{
    switch (c.sqlType) {
    case SQL_TEXT:
    case SQL_VARYING:
        // Text stays raw bytes here, with no code page conversion.
        return QByteArray(reinterpret_cast<const char *>(p), length);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 v = integerAt(c, p);
        // A stored 12345 with scale -2 gives 123.45; a positive scale multiplies, so 5 with scale
        // 2 gives 500.0.
        if (c.scale < 0)
            return double(v) / power10(-c.scale);
        if (c.scale > 0)
            return double(v) * power10(c.scale);
        return v;
    }
    case SQL_FLOAT: {
        float f;
        std::memcpy(&f, p, sizeof(f));
        return double(f);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double d;
        std::memcpy(&d, p, sizeof(d));
        return d;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, p, sizeof(d));
        return decodeDate(d);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, p, sizeof(t));
        return decodeTime(t);
    }
    case SQL_TIMESTAMP: {
        // Kept as the server's day number and fraction: making a local QDateTime here
        // would ask the zone rules once per value of every fetched row.
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof(ts));
        return QVariant::fromValue(Timestamp { ts.timestamp_date, ts.timestamp_time });
    }
    case SQL_BLOB: {
        fb::BlobId id;
        std::memcpy(&id.quad, p, sizeof(ISC_QUAD));
        return QVariant::fromValue(id);
    }
    case SQL_BOOLEAN:
        // Any nonzero byte is true.
        return bool(*p);
    default:
        return QVariant();
    }
}

// The top bit of a header word; the lower 31 bits still hold an offset.
constexpr quint32 kNullBit = 0x80000000u;

quint32 headerWord(const unsigned char *record, size_t i)
{
    quint32 w;
    std::memcpy(&w, record + i * sizeof(w), sizeof(w));
    return w;
}

} // namespace

void Statement::decode(Row &row) const
{
    // The row is resized to the column count, so a reused Row loses any extra entries.
    row.resize(m_columns.size());
    const unsigned char *buf = reinterpret_cast<const unsigned char *>(m_outBuffer.constData());
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const Column &c = m_columns[i];
        // A nonzero indicator means NULL, which is stored as an invalid QVariant.
        if (*reinterpret_cast<const short *>(buf + c.nullOffset)) {
            row[i] = QVariant();
            continue;
        }
        qsizetype length = 0;
        const unsigned char *p = valueSpan(c, buf, &length);
        row[i] = decodeValue(c, p, length);
    }
}

const unsigned char *Statement::fetchMessage(IResultSet *cursor)
{
    // The same fetch as fetch(), but the raw message is returned for packed::pack instead of being
    // decoded.
    const int rc = fb::call(
        [&](ThrowStatusWrapper *st) { return cursor->fetchNext(st, m_outBuffer.data()); });
    if (rc != IStatus::RESULT_OK)
        return nullptr;
    return reinterpret_cast<const unsigned char *>(m_outBuffer.constData());
}

namespace packed {

size_t capacity(const std::vector<Column> &columns, unsigned messageLength)
{
    // No packed value is longer than its slot in the message, so a header of n+1 words plus the
    // whole message length bounds any record.
    return (columns.size() + 1) * sizeof(quint32) + messageLength;
}

size_t pack(const std::vector<Column> &columns, const unsigned char *message, unsigned char *dest)
{
    const size_t n = columns.size();
    // Each header word holds where its value starts and the closing word holds where the last
    // value ends, so a value's length is the next word minus its own. With a VARCHAR 'abc' and
    // then a NULL, word 0 is 12, word 1 is 15 with the null bit, the closing word is 15, and 15 is
    // returned.
    quint32 at = quint32((n + 1) * sizeof(quint32));
    for (size_t i = 0; i < n; ++i) {
        const Column &c = columns[i];
        quint32 word = at;
        short null;
        std::memcpy(&null, message + c.nullOffset, sizeof(null));
        if (null) {
            // A NULL still records the current offset, so the value before it can find its end by
            // masking off the bit.
            word |= kNullBit;
        } else {
            qsizetype length = 0;
            const unsigned char *p = valueSpan(c, message, &length);
            std::memcpy(dest + at, p, size_t(length));
            at += quint32(length);
        }
        std::memcpy(dest + i * sizeof(word), &word, sizeof(word));
    }
    // The closing word marks the end of the last value, so bytes() can measure every column, the
    // last one included.
    std::memcpy(dest + n * sizeof(at), &at, sizeof(at));
    return at;
}

bool isNull(const unsigned char *record, size_t column)
{
    return (headerWord(record, column) & kNullBit) != 0;
}

const unsigned char *bytes(const unsigned char *record, size_t column, qsizetype *length)
{
    // The null bit is masked off the next word because a NULL column after this one still keeps
    // its offset in the lower bits.
    const quint32 word = headerWord(record, column);
    if (word & kNullBit) {
        *length = 0;
        return nullptr;
    }
    *length = qsizetype((headerWord(record, column + 1) & ~kNullBit) - word);
    return record + word;
}

QVariant value(const Column &c, const unsigned char *record, size_t column)
{
    qsizetype length = 0;
    const unsigned char *p = bytes(record, column, &length);
    // NULL gives an invalid QVariant. An empty text gives an empty QByteArray, because bytes()
    // returns a non-null pointer for it.
    return p ? decodeValue(c, p, length) : QVariant();
}

bool isWholeNumber(const Column &c)
{
    // Only unscaled integers count; scaled ones decode to doubles.
    return (c.sqlType == SQL_SHORT || c.sqlType == SQL_LONG || c.sqlType == SQL_INT64)
        && c.scale == 0;
}

qint64 wholeNumber(const Column &c, const unsigned char *bytes)
{
    return integerAt(c, bytes);
}

} // namespace packed

void closeCursor(fb::Ref<IResultSet> &cursor)
{
    if (!cursor)
        return;
    fb::Status st;
    // As in Statement::free, a successful close releases the interface itself, so the reference is
    // only detached; after a failing close the reference is dropped and the error goes no further.
    try {
        cursor->close(st.get());
        cursor.release();
    } catch (const FbException &) {
        cursor.reset();
    }
}

} // namespace db::detail
