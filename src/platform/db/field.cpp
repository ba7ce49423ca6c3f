/*
 * Converts between the values callers pass or read (text, numbers, dates, QDateTime) and each
 * field type's stored form. toStored normalises a setter's value; fromStored and storedText turn a
 * stored value back into a value or into display text. Text fields are stored as the codepage's
 * ANSI bytes, and timestamps as a Timestamp day count plus a time in tenths of milliseconds. Text
 * to be parsed is tried in the German format first, then ISO or locale fallbacks. Field reads its
 * stored value from its RecordSource and writes through setStoredValue; a failed parse throws
 * DatabaseError with code 0.
 */
#include "platform/db/field.h"

#include "platform/codepage.h"
#include "platform/db/databaseerror.h"

#include <QLocale>

#include <cmath>

namespace db {

namespace {

// Every parse failure ends here, with code 0 and the offending text quoted untrimmed.
[[noreturn]] void conversionError(const QString &text, const char *what)
{
    throw DatabaseError(
        0, QStringLiteral("'%1' ist kein gültiger %2").arg(text, QLatin1String(what)));
}

qint64 parseInteger(const QString &text)
{
    bool ok = false;
    // Blanks around the number are accepted, but a fraction such as "1.5" fails.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        conversionError(text, "Integerwert");
    return v;
}

double parseDouble(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Text the C locale rejects is tried with German rules, then with the user's locale; it is an
    // error only if all three fail.
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = QLocale(QLocale::German).toDouble(t, &ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    if (!ok)
        conversionError(text, "Gleitkommawert");
    return v;
}

// Dates and times as text follow the German forms the program shows everywhere; a timestamp
// at midnight shows its date only, as the platform's conversion did.
const QString kDate = QStringLiteral("dd.MM.yyyy");
const QString kTime = QStringLiteral("hh:mm:ss");

QString dateTimeText(QDate date, QTime time)
{
    // An invalid date gives empty text, so a null stored timestamp shows nothing.
    if (!date.isValid())
        return QString();
    // A value at exactly 00:00:00.000 shows only dd.MM.yyyy; one millisecond later it shows the
    // date and the time.
    if (time == QTime(0, 0))
        return date.toString(kDate);
    return date.toString(kDate) + u' ' + time.toString(kTime);
}

// A stored time that the local zone skips (the hour lost to summer time) gives an invalid
// QDateTime that still holds the date and time the catalogue stored; those are what count.
QString dateTimeText(const QDateTime &dt)
{
    return dateTimeText(dt.date(), dt.time());
}

bool isTimestamp(const QVariant &v)
{
    return v.userType() == qMetaTypeId<Timestamp>();
}

// Values set before timestamps had a stored form of their own are QDateTime.
QDateTime storedDateTime(const QVariant &s)
{
    return isTimestamp(s) ? s.value<Timestamp>().toDateTime() : s.toDateTime();
}

QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // Date and time are read apart, so that a time the local zone skips is read as written.
    const qsizetype blank = t.indexOf(u' ');
    // Text up to the first blank must be a German date, and the rest hh:mm:ss or hh:mm. If the
    // time part fails, the whole text falls through to the ISO forms.
    const QDate date = QDate::fromString(blank < 0 ? t : t.left(blank), kDate);
    if (date.isValid()) {
        if (blank < 0)
            return date.startOfDay();
        const QString rest = t.mid(blank + 1).trimmed();
        for (const QString &format : { kTime, QStringLiteral("hh:mm") }) {
            const QTime time = QTime::fromString(rest, format);
            if (time.isValid())
                return QDateTime(date, time);
        }
    }
    // Tries ISO with milliseconds, then plain ISO, then an ISO date alone at the start of its day;
    // it throws only when all fail.
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            dt = d.startOfDay();
    }
    if (!dt.isValid())
        conversionError(text, "Datums-/Zeitwert");
    return dt;
}

QTime parseTime(const QString &text)
{
    const QString t = text.trimmed();
    for (const QString &format :
        { kTime, QStringLiteral("hh:mm"), QStringLiteral("hh:mm:ss.zzz") }) {
        const QTime time = QTime::fromString(t, format);
        if (time.isValid())
            return time;
    }
    // conversionError never returns, so the function can end here without a return value.
    conversionError(text, "Zeitwert");
}

QString doubleText(double v)
{
    // Uses 15 significant digits in the user's locale, so 0.1 + 0.2 shows as 0.3 with the locale's
    // decimal sign.
    return QLocale().toString(v, 'g', 15);
}

// Text of a value given to a setter, for fields that store text.
QString valueText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return dateTimeText(v.toDateTime());
    case QMetaType::QDate:
        return v.toDate().toString(kDate);
    case QMetaType::QTime:
        return v.toTime().toString(kTime);
    case QMetaType::Double:
    case QMetaType::Float:
        return doubleText(v.toDouble());
    case QMetaType::Bool:
        // toStored's Boolean branch reads "True" back as true (via TRUE) and "False" as false.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

QString textOf(const QVariant &v)
{
    // Raw bytes are decoded as codepage ANSI text.
    return v.typeId() == QMetaType::QByteArray ? codepage::fromAnsi(v.toByteArray()) : v.toString();
}

constexpr qint64 kJulianOffset = 2400001; // day 0 of a Timestamp is 17.11.1858
constexpr qint32 kDelphiEpoch = 15018; // 30.12.1899 as a Timestamp day

} // namespace

Timestamp Timestamp::fromDateTime(const QDateTime &value)
{
    return fromDate(value.date(), value.time());
}

Timestamp Timestamp::fromDate(QDate date, QTime time)
{
    Timestamp t;
    // The day is the Julian day minus kJulianOffset. The time is milliseconds times ten: 12:00:00
    // is 43200000 ms and is stored as 432000000. An invalid time stores 0.
    t.date = qint32(date.toJulianDay() - kJulianOffset);
    t.time = time.isValid() ? quint32(time.msecsSinceStartOfDay()) * 10u : 0u;
    return t;
}

QDate Timestamp::toDate() const
{
    return QDate::fromJulianDay(qint64(date) + kJulianOffset);
}

QTime Timestamp::toTime() const
{
    // Dividing by ten drops the sub-millisecond part.
    return QTime::fromMSecsSinceStartOfDay(int(time / 10));
}

QDateTime Timestamp::toDateTime() const
{
    return QDateTime(toDate(), toTime());
}

double Timestamp::toDays() const
{
    // Subtracting kDelphiEpoch makes that day zero; a time of 432000000 adds 43200000 / 86400000 =
    // 0.5 day.
    return double(date - kDelphiEpoch) + int(time / 10) / 86400000.0;
}

QVariant Field::toStored(const FieldDef &def, const QVariant &v)
{
    // Invalid and null inputs both store NULL for every field type.
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (def.type) {
    case FieldType::Integer:
        if (isText(v))
            return parseInteger(textOf(v));
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return qint64(std::llround(v.toDouble()));
        return v.toLongLong();
    case FieldType::Float:
        if (isText(v))
            return parseDouble(textOf(v));
        return v.toDouble();
    case FieldType::String: {
        // An empty text is stored as NULL, as the platform's string fields did; queries of
        // the catalogue test "is null" where the program never wrote a value.
        const QByteArray bytes = v.typeId() == QMetaType::QByteArray
            ? v.toByteArray()
            : codepage::toAnsi(valueText(v));
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    case FieldType::TextBlob:
    case FieldType::BinaryBlob:
    case FieldType::Unknown:
        // Bytes are kept as given; any other value is formatted by valueText and then encoded.
        if (v.typeId() == QMetaType::QByteArray)
            return v.toByteArray();
        return codepage::toAnsi(valueText(v));
    case FieldType::Date:
        if (v.typeId() == QMetaType::QDate)
            return v.toDate();
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().date();
        // Any other value is parsed as a date-time, and its time part is dropped.
        return parseDateTime(textOf(v)).date();
    case FieldType::Time:
        if (v.typeId() == QMetaType::QTime)
            return v.toTime();
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().time();
        return parseTime(textOf(v));
    case FieldType::DateTime:
        if (isTimestamp(v))
            return v;
        if (v.typeId() == QMetaType::QDateTime)
            return QVariant::fromValue(Timestamp::fromDateTime(v.toDateTime()));
        if (v.typeId() == QMetaType::QDate)
            return QVariant::fromValue(Timestamp::fromDate(v.toDate()));
        return QVariant::fromValue(Timestamp::fromDateTime(parseDateTime(textOf(v))));
    case FieldType::Boolean:
        if (isText(v)) {
            const QString t = textOf(v).trimmed().toUpper();
            // After trimming and upper-casing, only Y, T, TRUE, 1 and J mean true; any other text
            // is false, never an error.
            return t == u"Y" || t == u"T" || t == u"TRUE" || t == u"1" || t == u"J";
        }
        return v.toBool();
    }
    return v;
}

QVariant Field::fromStored(const FieldDef &def, const QVariant &s)
{
    if (!s.isValid())
        return QVariant();
    switch (def.type) {
    case FieldType::String:
    case FieldType::TextBlob:
        return codepage::fromAnsi(s.toByteArray());
    case FieldType::DateTime:
        // A Timestamp comes back as QDateTime; an older stored QDateTime passes through unchanged.
        return isTimestamp(s) ? QVariant(s.value<Timestamp>().toDateTime()) : s;
    default:
        return s;
    }
}

QString Field::storedText(const FieldDef &def, const QVariant &s)
{
    if (!s.isValid())
        return QString();
    switch (def.type) {
    case FieldType::String:
    case FieldType::TextBlob:
    case FieldType::BinaryBlob:
    case FieldType::Unknown:
        if (s.typeId() == QMetaType::QByteArray)
            return codepage::fromAnsi(s.toByteArray());
        return s.toString();
    case FieldType::Integer:
        return QString::number(s.toLongLong());
    case FieldType::Float:
        return doubleText(s.toDouble());
    case FieldType::Date:
        return s.toDate().toString(kDate);
    case FieldType::Time:
        return s.toTime().toString(kTime);
    case FieldType::DateTime:
        if (isTimestamp(s)) {
            const Timestamp t = s.value<Timestamp>();
            return dateTimeText(t.toDate(), t.toTime());
        }
        return dateTimeText(s.toDateTime());
    case FieldType::Boolean:
        return s.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    return s.toString();
}

QString detail::RecordSource::storedString(int index) const
{
    // Shared by every record source, so its text always matches Field::asString.
    return Field::storedText(fieldDef(index), storedValue(index));
}

bool Field::isNull() const
{
    return m_source->storedIsNull(m_index);
}

QString Field::asString() const
{
    return m_source->storedString(m_index);
}

int Field::asInteger() const
{
    return int(asInt64());
}

qint64 Field::asInt64() const
{
    const QVariant s = stored();
    if (!s.isValid())
        return 0;
    switch (type()) {
    case FieldType::Integer:
        return s.toLongLong();
    case FieldType::Float:
        // Float fields round to the nearest integer: 2.5 gives 3.
        return qint64(std::llround(s.toDouble()));
    case FieldType::Boolean:
        return s.toBool() ? 1 : 0;
    default:
        // Other types go through their display text, so only whole-number text converts, and
        // anything else throws.
        return parseInteger(asString());
    }
}

double Field::asDouble() const
{
    const QVariant s = stored();
    if (!s.isValid())
        return 0.0;
    switch (type()) {
    case FieldType::Integer:
    case FieldType::Float:
        return s.toDouble();
    case FieldType::DateTime: {
        // Days since 30.12.1899, as the platform counted date values.
        if (isTimestamp(s))
            return s.value<Timestamp>().toDays();
        const QDateTime dt = s.toDateTime();
        // An older stored QDateTime counts days from the same epoch day by date difference, plus
        // the fraction of the day.
        const double days = QDate(1899, 12, 30).daysTo(dt.date());
        return days + dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    default:
        return parseDouble(asString());
    }
}

bool Field::asBoolean() const
{
    const QVariant s = stored();
    if (!s.isValid())
        return false;
    // Goes through the value and toStored's Boolean rules, so text "J" or "Y" and any non-zero
    // number read as true.
    return toStored(
        FieldDef { QString(), QString(), QString(), FieldType::Boolean }, fromStored(def(), s))
        .toBool();
}

QDateTime Field::asDateTime() const
{
    const QVariant s = stored();
    if (!s.isValid())
        return QDateTime();
    switch (type()) {
    case FieldType::DateTime:
        return storedDateTime(s);
    case FieldType::Date:
        return s.toDate().startOfDay();
    case FieldType::Time:
        // A time alone is placed on the epoch day, which asDouble counts as day zero.
        return QDateTime(QDate(1899, 12, 30), s.toTime());
    default:
        return parseDateTime(asString());
    }
}

QDate Field::asDate() const
{
    // A Timestamp's date is read directly, without building a local QDateTime that a skipped hour
    // could disturb.
    if (type() == FieldType::DateTime) {
        const QVariant s = stored();
        if (isTimestamp(s))
            return s.value<Timestamp>().toDate();
    }
    return asDateTime().date();
}

QTime Field::asTime() const
{
    if (type() == FieldType::Time) {
        const QVariant s = stored();
        return s.isValid() ? s.toTime() : QTime();
    }
    if (type() == FieldType::DateTime) {
        const QVariant s = stored();
        if (isTimestamp(s))
            return s.value<Timestamp>().toTime();
    }
    return asDateTime().time();
}

QByteArray Field::asBytes() const
{
    const QVariant s = stored();
    if (!s.isValid())
        return QByteArray();
    if (s.typeId() == QMetaType::QByteArray)
        return s.toByteArray();
    // Values that are not bytes return their display text encoded as ANSI bytes.
    return codepage::toAnsi(asString());
}

QVariant Field::value() const
{
    return fromStored(def(), stored());
}

QVariant Field::oldValue() const
{
    return fromStored(def(), m_source->storedOldValue(m_index));
}

void Field::setValue(const QVariant &value)
{
    m_source->setStoredValue(m_index, toStored(def(), value));
}

void Field::setString(const QString &value)
{
    setValue(value);
}

void Field::setInteger(int value)
{
    setValue(qint64(value));
}

void Field::setInt64(qint64 value)
{
    setValue(value);
}

void Field::setDouble(double value)
{
    setValue(value);
}

void Field::setBoolean(bool value)
{
    setValue(value);
}

void Field::setDateTime(const QDateTime &value)
{
    // A datetime without a valid date stores NULL.
    setValue(value.date().isValid() ? QVariant(value) : QVariant());
}

void Field::setDate(QDate value)
{
    setValue(value.isValid() ? QVariant(value) : QVariant());
}

void Field::setTime(QTime value)
{
    setValue(value.isValid() ? QVariant(value) : QVariant());
}

void Field::setBytes(const QByteArray &value)
{
    // A null byte array stores NULL. An empty, non-null one is passed on, though toStored still
    // turns it into NULL for String fields.
    setValue(value.isNull() ? QVariant() : QVariant(value));
}

void Field::setNull()
{
    setValue(QVariant());
}

} // namespace db
