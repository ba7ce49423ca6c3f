// Field conversions between stored values and what the program reads and writes.
#include "platform/db/databaseerror.h"
#include "platform/db/field.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// One editable value seen as a field.
class OneValue : public db::detail::RecordSource
{
public:
    // With no stored value the slot holds an invalid QVariant, which the field reports as NULL, as
    // the last row of the case table checks.
    explicit OneValue(db::FieldType type, QVariant stored = QVariant())
        : m_stored(std::move(stored))
    {
        m_def.name = QStringLiteral("F");
        m_def.type = type;
    }
    // Every index maps to the same single definition and slot, so field() can pass index 0 and
    // still see this value.
    const db::FieldDef &fieldDef(int) const override { return m_def; }
    QVariant storedValue(int) const override { return m_stored; }
    // The old value is the same slot as the current one.
    QVariant storedOldValue(int) const override { return m_stored; }
    // Setters called through any Field write here, so the next field() call reads what the
    // previous setter stored.
    void setStoredValue(int, const QVariant &v) override { m_stored = v; }
    // The tests build a new Field for every read and write and rely on this object's slot, not on
    // a kept Field, to carry the value between calls.
    db::Field field() { return db::Field(this, 0); }

private:
    db::FieldDef m_def;
    QVariant m_stored;
};

} // namespace

TEST(Field, ReadsAsThePlatformDid)
{
    using T = db::FieldType;
    // Numbers show with the regional decimal separator; pin it so the table holds anywhere.
    const QLocale savedLocale;
    // The default locale is process-wide; savedLocale, copied just above, is put back at the end
    // of the test.
    QLocale::setDefault(QLocale::c());
    const QDateTime afternoon(QDate(2024, 12, 31), QTime(13, 45));
    struct Case
    {
        T type;
        QVariant stored;
        QString text;
        qint64 integer;
    };
    // The Float case 2.5 reads as integer 3, so conversion to an integer rounds rather than
    // truncates. The String " 17" reads as 17 despite its leading space.
    const Case cases[] = {
        { T::Integer, qint64(42), "42", 42 },
        { T::Float, 2.5, "2.5", 3 },
        { T::String, QByteArray("\xE4\xF6\xFC\xDF\x80"), QStringLiteral("äöüß€"), 0 },
        { T::String, QByteArray(" 17"), " 17", 17 },
        { T::DateTime, afternoon, "31.12.2024 13:45:00", 0 },
        { T::DateTime, QDate(2024, 12, 31).startOfDay(), "31.12.2024", 0 },
        { T::Date, QDate(2024, 1, 2), "02.01.2024", 0 },
        { T::Time, QTime(7, 5, 3), "07:05:03", 0 },
        { T::TextBlob, QByteArray("Zeile 1\nZeile 2"), "Zeile 1\nZeile 2", 0 },
        { T::Boolean, true, "True", 1 },
        { T::String, QVariant(), "", 0 },
    };
    for (const Case &c : cases) {
        OneValue v(c.type, c.stored);
        const db::Field f = v.field();
        EXPECT_EQ(f.asString(), c.text) << c.text.toStdString();
        EXPECT_EQ(f.isNull(), !c.stored.isValid());
        // An integer of 0 in the table means "no integer check", except for Integer fields, where
        // 0 would be a real expectation.
        if (c.integer != 0 || c.type == T::Integer) {
            EXPECT_EQ(f.asInt64(), c.integer) << c.text.toStdString();
        }
    }
    OneValue date(T::Date, QDate(2024, 1, 2));
    // A Date field read as a date-time gives midnight at the start of that day.
    EXPECT_EQ(date.field().asDateTime(), QDate(2024, 1, 2).startOfDay());
    OneValue word(T::String, QByteArray("abc"));
    // Text that is not a number raises DatabaseError instead of reading as 0.
    EXPECT_THROW(word.field().asInteger(), db::DatabaseError);
    QLocale::setDefault(savedLocale);
}

TEST(Field, WritesInTheFieldsOwnForm)
{
    using T = db::FieldType;
    OneValue text(T::String, QByteArray("alt"));
    text.field().setString(QString());
    EXPECT_TRUE(text.field().isNull()); // empty text is NULL
    text.field().setString(QStringLiteral("€"));
    // Text written to a String field is stored as bytes, so asBytes shows the stored form rather
    // than the QString.
    EXPECT_EQ(text.field().asBytes(), QByteArray("\x80"));
    // An integer written to a String field is stored as its decimal text.
    text.field().setInteger(5);
    EXPECT_EQ(text.field().asString(), "5");

    OneValue blob(T::TextBlob);
    blob.field().setString(QString());
    EXPECT_FALSE(blob.field().isNull()); // a blob keeps an empty text

    OneValue number(T::Integer);
    // Spaces around the digits are accepted when text goes into an Integer field; text that is not
    // a number throws at write time.
    number.field().setString(" 12 ");
    EXPECT_EQ(number.field().asInteger(), 12);
    EXPECT_THROW(number.field().setString("zwölf"), db::DatabaseError);
    // 2.6 is rounded to 3 on its way into the Integer field.
    number.field().setDouble(2.6);
    EXPECT_EQ(number.field().asInteger(), 3);

    OneValue stamp(T::DateTime);
    stamp.field().setString("31.12.2024 13:45:00");
    EXPECT_EQ(stamp.field().asDateTime(), QDateTime(QDate(2024, 12, 31), QTime(13, 45)));
    // A bare date set on a DateTime field becomes midnight, which shows without a time part, like
    // the midnight row in the read table.
    stamp.field().setDate(QDate(2025, 1, 1));
    EXPECT_EQ(stamp.field().asString(), "01.01.2025");

    OneValue flag(T::Boolean);
    // The text "Y" counts as true for a Boolean field.
    flag.field().setString("Y");
    EXPECT_TRUE(flag.field().asBoolean());
}

TEST(Field, TimesTheLocalZoneSkipsKeepTheirValue)
{
    // 31.03.2024 02:30 does not exist in Central European time; a picture taken then still has
    // that stored time, which shows and copies unchanged.
    const QByteArray oldTz = qgetenv("TZ");
    // TZ is set and tzset() called so the C runtime's local time uses this zone. Every result is
    // captured into locals before TZ is restored, so the expectations run with the process zone
    // back in its earlier state.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QDateTime skipped(QDate(2024, 3, 31), QTime(2, 30));
    OneValue source(db::FieldType::DateTime, skipped);
    OneValue target(db::FieldType::DateTime);
    target.field().setDateTime(source.field().asDateTime());
    const QString shown = source.field().asString();
    OneValue typed(db::FieldType::DateTime);
    typed.field().setString("31.03.2024 02:30:00");
    const QString typedBack = typed.field().asString();
    const bool copied = !target.field().isNull();
    const QTime copiedTime = target.field().asDateTime().time();
    // A null QByteArray means TZ was unset before the test, so it is removed rather than set to an
    // empty value.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    EXPECT_EQ(shown, "31.03.2024 02:30:00");
    EXPECT_TRUE(copied);
    EXPECT_EQ(copiedTime, QTime(2, 30));
    EXPECT_EQ(typedBack, "31.03.2024 02:30:00");
}
