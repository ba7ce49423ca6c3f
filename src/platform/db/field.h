#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

namespace db {

enum class FieldType {
    Unknown,
    Integer, // SMALLINT, INTEGER, BIGINT
    Float, // FLOAT, DOUBLE PRECISION, NUMERIC/DECIMAL with a scale
    String, // CHAR, VARCHAR (CHAR values come without trailing blanks)
    Date,
    Time,
    DateTime, // TIMESTAMP, as local time
    TextBlob, // BLOB SUB_TYPE 1
    BinaryBlob, // every other blob sub-type (the catalogue stores text in sub-type 0 too)
    Boolean,
};

// A TIMESTAMP as the server keeps it: a day number (0 is 17.11.1858) and the time of day in
// units of 1/10000 s. It is a plain clock reading without a zone, and the stored form of
// DateTime fields: rows are decoded by arithmetic, and a local QDateTime is made only when a
// caller asks for one.
struct Timestamp
{
    qint32 date = 0;
    quint32 time = 0;

    static Timestamp fromDateTime(const QDateTime &value); // the date and time it shows
    static Timestamp fromDate(QDate date, QTime time = QTime(0, 0));
    QDate toDate() const;
    QTime toTime() const; // to the millisecond
    QDateTime toDateTime() const; // local time, as the platform's fields read it
    // Days since 30.12.1899 with the time of day as fraction (milliseconds).
    double toDays() const;

    friend bool operator==(const Timestamp &a, const Timestamp &b)
    {
        return a.date == b.date && a.time == b.time;
    }
    friend bool operator!=(const Timestamp &a, const Timestamp &b) { return !(a == b); }
};

struct FieldDef
{
    QString name; // alias as the server reports it (upper case unless quoted)
    QString relation; // table of the column; empty for an expression
    QString column; // column name inside that table
    FieldType type = FieldType::Unknown;
    int size = 0; // bytes of CHAR/VARCHAR
    int scale = 0;
    bool nullable = true;
    bool hidden = false; // kept for the layer's own use (a table's database key), not shown
};

namespace detail {
// What a Field reads and writes: the current row of a dataset or query.
class RecordSource
{
public:
    virtual ~RecordSource() = default;
    virtual const FieldDef &fieldDef(int index) const = 0;
    // Stored form: invalid QVariant for NULL, qint64, double, bool, QDate, QTime, Timestamp,
    // QByteArray (8-bit text or blob content; a blob is read on first access).
    virtual QVariant storedValue(int index) const = 0;
    virtual QVariant storedOldValue(int index) const = 0;
    virtual void setStoredValue(int index, const QVariant &value) = 0;
    // Whether the stored value is NULL, without reading a blob or making a value object; a
    // source that keeps rows in a packed form answers from there.
    virtual bool storedIsNull(int index) const { return !storedValue(index).isValid(); }
    // The value as Field::asString gives it. A source that keeps rows in a packed form makes
    // the text of plain columns straight from the bytes it holds.
    virtual QString storedString(int index) const;
};
} // namespace detail

// A handle to one field of the current row of a dataset or query. It stays valid while its
// owner keeps the same columns (until it closes). Getters convert like the platform's fields
// did: asString of NULL is "", asInteger of NULL is 0; a conversion that cannot succeed raises
// DatabaseError. Setters need the dataset in edit or insert state; an empty text set into a
// CHAR or VARCHAR field stores NULL, as the platform's string fields did. Dates and times as
// text are German ("31.12.2024 13:45:00"; a timestamp at midnight shows its date only);
// floating-point numbers as text follow the default locale.
class Field
{
public:
    Field() = default;
    Field(detail::RecordSource *source, int index)
        : m_source(source)
        , m_index(index)
    { }

    bool isValid() const { return m_source != nullptr; }
    int index() const { return m_index; }
    const FieldDef &def() const { return m_source->fieldDef(m_index); }
    QString name() const { return def().name; }
    FieldType type() const { return def().type; }
    bool isBlob() const { return type() == FieldType::TextBlob || type() == FieldType::BinaryBlob; }

    bool isNull() const;
    QString asString() const;
    int asInteger() const;
    qint64 asInt64() const;
    double asDouble() const;
    bool asBoolean() const;
    QDateTime asDateTime() const;
    QDate asDate() const;
    QTime asTime() const;
    // The raw bytes of a blob or of 8-bit text.
    QByteArray asBytes() const;
    // The value in the types of Param::setValue: QString for text and text-like blobs of
    // sub-type 1, QByteArray for binary blobs, invalid for NULL.
    QVariant value() const;
    // The value before the current edit began (invalid for NULL or a new row).
    QVariant oldValue() const;

    void setString(const QString &value);
    void setInteger(int value);
    void setInt64(qint64 value);
    void setDouble(double value);
    void setBoolean(bool value);
    void setDateTime(const QDateTime &value);
    void setDate(QDate value);
    void setTime(QTime value);
    void setBytes(const QByteArray &value);
    void setNull();
    void setValue(const QVariant &value);

    bool operator==(const Field &other) const
    {
        return m_source == other.m_source && m_index == other.m_index;
    }

    // Converts a value of Param::setValue's types into the stored form of this field's type.
    static QVariant toStored(const FieldDef &def, const QVariant &value);
    // Converts a stored value to what value() returns.
    static QVariant fromStored(const FieldDef &def, const QVariant &stored);
    // The text of a stored value, as asString gives it.
    static QString storedText(const FieldDef &def, const QVariant &stored);

private:
    QVariant stored() const { return m_source->storedValue(m_index); }

    detail::RecordSource *m_source = nullptr;
    int m_index = -1;
};

} // namespace db

Q_DECLARE_METATYPE(db::Timestamp)
