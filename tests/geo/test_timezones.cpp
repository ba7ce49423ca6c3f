/*
 * Checks the date and time-zone helpers: TDateTime as days counted from 1899-12-30, zone rules
 * held in SYSTEMTIME and TIME_ZONE_INFORMATION records, conversions by such records and by
 * QTimeZone history, records derived from a QTimeZone for one year, the loaded zone list, and ISO
 * timestamp parsing. The small `rule` and `zone` builders fill only the fields the rule code
 * reads. All time comparisons go through `show`, so they compare millisecond ISO text and print
 * readable times on failure.
 */
#include "geo/timezones.h"
#include "geo/tregistrytimezonelist.h"
#include "platform/datetime.h"

#include <gtest/gtest.h>

namespace {

// Defaults to midnight, so most dates need only three arguments.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return EncodeDateTime(y, mo, d, h, mi, s);
}

// Formats through fromTDateTime with milliseconds, so two values count as equal when they agree to
// the millisecond.
std::string show(TDateTime value)
{
    return fromTDateTime(value).toString(Qt::ISODateWithMs).toStdString();
}

#define EXPECT_TIME(actual, expected) EXPECT_EQ(show(actual), show(expected))

// As the tests use it, wDay 5 means the last such weekday of the month, and wDayOfWeek 0 is
// Sunday. A year of 0 makes the rule recur every year; any other year makes it apply only in that
// year.
SYSTEMTIME rule(int month, int dayOfWeek, int day, int hour, int year = 0)
{
    SYSTEMTIME r;
    r.wYear = std::uint16_t(year);
    r.wMonth = std::uint16_t(month);
    r.wDayOfWeek = std::uint16_t(dayOfWeek);
    r.wDay = std::uint16_t(day);
    r.wHour = std::uint16_t(hour);
    return r;
}

// Bias is in minutes to add to local time to get UTC, so -60 is UTC+01:00. During daylight time,
// DaylightBias is added on top.
TIME_ZONE_INFORMATION zone(int bias, int daylightBias, SYSTEMTIME daylight, SYSTEMTIME standard)
{
    TIME_ZONE_INFORMATION z;
    z.Bias = bias;
    z.DaylightBias = daylightBias;
    z.DaylightDate = daylight;
    z.StandardDate = standard;
    return z;
}

// Central European rules: daylight from the last Sunday of March 02:00, standard time from the
// last Sunday of October 03:00.
const TIME_ZONE_INFORMATION Cet = zone(-60, -60, rule(3, 0, 5, 2), rule(10, 0, 5, 3));
// Eastern Australian rules: daylight from the first Sunday of October 02:00 to the first Sunday
// of April 03:00, across the turn of the year.
const TIME_ZONE_INFORMATION Aest = zone(-600, -60, rule(10, 0, 1, 2), rule(4, 0, 1, 3));

TEST(DateTimeHelper, DayCountRoundTrips)
{
    EXPECT_EQ(toTDateTime(QDate(1899, 12, 30)), 0.0);
    // 2017-07-01 is day 42917 after 1899-12-30, and noon adds 0.5.
    EXPECT_EQ(toTDateTime(QDateTime(QDate(2017, 7, 1), QTime(12, 0), Qt::UTC)), 42917.5);
    // Before day 0 the time still runs forward from the date.
    EXPECT_EQ(toTDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25);
    EXPECT_EQ(fromTDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC));
    // Just short of midnight rounds to the next day, not to 24:00.
    EXPECT_EQ(fromTDateTime(42917.9999999999), QDateTime(QDate(2017, 7, 2), QTime(0, 0), Qt::UTC));
    const QDateTime withMs(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC);
    EXPECT_EQ(fromTDateTime(toTDateTime(withMs)), withMs);
    // 1e12 days lies beyond QDateTime's range, so an invalid value comes back rather than a
    // wrapped date.
    EXPECT_FALSE(fromTDateTime(1e12).isValid());
    EXPECT_THROW(EncodeDateTime(2017, 2, 29), std::invalid_argument);
}

TEST(ZoneRules, DaylightRuleDates)
{
    // Unlike `rule`, DaylightRuleDate numbers weekdays from 1 for Sunday: 3 is Tuesday and 7 is
    // Saturday. Week 5 is the last one in the month, and weeks 0 and 6 give 0.
    EXPECT_TIME(DaylightRuleDate(2017, 3, 5, 1), at(2017, 3, 26));
    EXPECT_TIME(DaylightRuleDate(2017, 10, 5, 1), at(2017, 10, 29));
    EXPECT_TIME(DaylightRuleDate(2017, 3, 2, 1), at(2017, 3, 12));
    EXPECT_TIME(DaylightRuleDate(2017, 2, 5, 3), at(2017, 2, 28)); // a last Tuesday on the 28th
    EXPECT_TIME(DaylightRuleDate(2017, 10, 1, 1), at(2017, 10, 1)); // month starts on Sunday
    EXPECT_TIME(DaylightRuleDate(2017, 10, 4, 7), at(2017, 10, 28));
    EXPECT_EQ(DaylightRuleDate(2017, 3, 6, 1), 0);
    EXPECT_EQ(DaylightRuleDate(2017, 3, 0, 1), 0);

    // TransitionDate adds wHour to the day. Month 0 means no rule, and an absolute rule for
    // another year gives 0.
    EXPECT_TIME(TransitionDate(rule(3, 0, 5, 2), 2017), at(2017, 3, 26, 2));
    EXPECT_EQ(TransitionDate(rule(0, 0, 5, 2), 2017), 0);
    EXPECT_TIME(TransitionDate(rule(4, 0, 9, 2, 2017), 2017), at(2017, 4, 9, 2));
    EXPECT_EQ(TransitionDate(rule(4, 0, 9, 2, 2016), 2017), 0);

    TDateTime s = 0, e = 0;
    int bs = 0, bd = 0;
    // bd is Bias plus DaylightBias, so -60 - 60 = -120, which is UTC+02:00.
    ASSERT_TRUE(ZoneTransitions(Cet, 2017, s, bs, bd, e));
    EXPECT_TIME(s, at(2017, 3, 26, 2));
    EXPECT_TIME(e, at(2017, 10, 29, 3));
    EXPECT_EQ(bs, -60);
    EXPECT_EQ(bd, -120);
}

TEST(ZoneRules, CentralEuropeanWorkedExample)
{
    EXPECT_TIME(ZoneUtcToLocal(Cet, at(2017, 7, 1, 12)), at(2017, 7, 1, 14));
    EXPECT_TIME(ZoneUtcToLocal(Cet, at(2017, 1, 15, 12)), at(2017, 1, 15, 13));
    // 02:30 on the spring change day never occurs in Berlin, so 0 is returned. In the repeated
    // autumn hour, the false flag takes standard time: 02:30 - 1 h = 01:30 UTC.
    EXPECT_EQ(ZoneLocalToUtc(Cet, false, at(2017, 3, 26, 2, 30)), 0); // skipped hour
    EXPECT_TIME(ZoneLocalToUtc(Cet, false, at(2017, 10, 29, 2, 30)), at(2017, 10, 29, 1, 30));
    EXPECT_TIME(ZoneLocalToUtc(Cet, false, at(2017, 7, 1, 14)), at(2017, 7, 1, 12));
    // The flag picks the daylight reading of the repeated hour.
    EXPECT_TIME(ZoneLocalToUtc(Cet, true, at(2017, 10, 29, 2, 30)), at(2017, 10, 29, 0, 30));
    // The instants of the change itself.
    EXPECT_TIME(ZoneUtcToLocal(Cet, at(2017, 3, 26, 1)), at(2017, 3, 26, 3));
    EXPECT_TIME(ZoneUtcToLocal(Cet, at(2017, 10, 29, 1)), at(2017, 10, 29, 2));
    EXPECT_TIME(ZoneLocalToUtc(Cet, false, at(2017, 3, 26, 3)), at(2017, 3, 26, 1));
}

TEST(ZoneRules, SouthernHemisphereHasDaylightInJanuary)
{
    // Bias -600 is UTC+10:00. In January, daylight time adds an hour, so 12:00 UTC is 23:00 local,
    // while July stays at 22:00.
    EXPECT_TIME(ZoneUtcToLocal(Aest, at(2017, 1, 15, 12)), at(2017, 1, 15, 23));
    EXPECT_TIME(ZoneUtcToLocal(Aest, at(2017, 7, 1, 12)), at(2017, 7, 1, 22));
    EXPECT_TIME(ZoneUtcToLocal(Aest, at(2017, 12, 20, 12)), at(2017, 12, 20, 23));
    EXPECT_TIME(ZoneLocalToUtc(Aest, false, at(2017, 1, 15, 12)), at(2017, 1, 15, 1));
    EXPECT_TIME(ZoneLocalToUtc(Aest, false, at(2017, 7, 1, 22)), at(2017, 7, 1, 12));
    // 2017-10-01 is the first Sunday of October, so 02:30 is skipped. On 2017-04-02, 02:30 is
    // repeated and standard time takes 10 h off, giving 16:30 the day before.
    EXPECT_EQ(ZoneLocalToUtc(Aest, false, at(2017, 10, 1, 2, 30)), 0);
    EXPECT_TIME(ZoneLocalToUtc(Aest, false, at(2017, 4, 2, 2, 30)), at(2017, 4, 1, 16, 30));
}

TEST(ZoneRules, ZonesWithoutDaylightInTheYear)
{
    // Zeroed rule dates have month 0, so only Bias applies: +05:30 all year, and early morning
    // maps into the previous day.
    const TIME_ZONE_INFORMATION india = zone(-330, 0, SYSTEMTIME {}, SYSTEMTIME {});
    EXPECT_TIME(ZoneUtcToLocal(india, at(2017, 7, 1, 12)), at(2017, 7, 1, 17, 30));
    EXPECT_TIME(ZoneLocalToUtc(india, false, at(2017, 1, 1, 3)), at(2016, 12, 31, 21, 30));

    // Absolute rules of 2016 give no daylight time in 2017.
    const TIME_ZONE_INFORMATION once
        = zone(-60, -60, rule(3, 0, 27, 2, 2016), rule(10, 0, 30, 3, 2016));
    // The 2016 rules apply in 2016 only, so July 2017 keeps the plain +01:00.
    EXPECT_TIME(ZoneUtcToLocal(once, at(2017, 7, 1, 12)), at(2017, 7, 1, 13));
    EXPECT_TIME(ZoneUtcToLocal(once, at(2016, 7, 1, 12)), at(2016, 7, 1, 14));
}

TEST(ZoneRules, SameAndNormalized)
{
    const TDateTime t = at(2017, 7, 1, 12);
    // The tolerance of SameDateTime lies between 0.09 and 0.2 milliseconds.
    EXPECT_TRUE(SameDateTime(t, t + 0.00009 / 86400));
    EXPECT_FALSE(SameDateTime(t, t + 0.0002 / 86400));
    // NormalizeDateTime drops a 0.4 ms excess back to the whole millisecond. A value far out of
    // range comes back unchanged.
    EXPECT_EQ(NormalizeDateTime(t + 0.0004 / 86400), t);
    EXPECT_EQ(NormalizeDateTime(1e300), 1e300);
}

TEST(SystemZoneHistory, LocalToUtcUsesTheRulesOfTheDate)
{
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(berlin.isValid());
    ASSERT_TRUE(newYork.isValid());
    // In 1995 summer time ended in September; in 2006 it began in April.
    EXPECT_TIME(LocalToUtc(false, at(1995, 10, 1, 12), berlin), at(1995, 10, 1, 11));
    EXPECT_TIME(LocalToUtc(false, at(2006, 4, 1, 12), newYork), at(2006, 4, 1, 17));
    EXPECT_TIME(UtcToLocal(at(1995, 10, 1, 11), berlin), at(1995, 10, 1, 12));
    EXPECT_TIME(UtcToLocal(at(2006, 4, 1, 17), newYork), at(2006, 4, 1, 12));

    EXPECT_TIME(UtcToLocal(at(2017, 7, 1, 12), berlin), at(2017, 7, 1, 14));
    EXPECT_TIME(UtcToLocal(at(2017, 1, 15, 12), berlin), at(2017, 1, 15, 13));
    EXPECT_EQ(LocalToUtc(false, at(2017, 3, 26, 2, 30), berlin), 0);
    EXPECT_TIME(LocalToUtc(false, at(2017, 10, 29, 2, 30), berlin), at(2017, 10, 29, 1, 30));
    EXPECT_TIME(LocalToUtc(true, at(2017, 10, 29, 2, 30), berlin), at(2017, 10, 29, 0, 30));
    EXPECT_TIME(LocalToUtc(false, at(2017, 7, 1, 14), berlin), at(2017, 7, 1, 12));
}

TEST(SystemZoneList, RecordsMatchTheZoneHistoryOfTheirYear)
{
    for (const char *id :
        { "Europe/Berlin", "Australia/Sydney", "America/New_York", "Asia/Kolkata" }) {
        SCOPED_TRACE(id);
        const QTimeZone qzone(id);
        ASSERT_TRUE(qzone.isValid());
        const TIME_ZONE_INFORMATION record = ZoneRecordFor(qzone, 2017);
        // Stepping seven hours from 00:17 visits every hour of the day across the year, because 7
        // and 24 share no factor. Each record must therefore agree with QTimeZone around both
        // changes.
        for (TDateTime t = at(2017, 1, 1, 0, 17); t < at(2017, 12, 31); t += 7.0 / 24)
            ASSERT_EQ(show(ZoneUtcToLocal(record, t)), show(UtcToLocal(t, qzone))) << show(t);
    }
    const TIME_ZONE_INFORMATION berlin = ZoneRecordFor(QTimeZone("Europe/Berlin"), 2017);
    EXPECT_EQ(berlin.Bias, -60);
    EXPECT_EQ(berlin.DaylightBias, -60);
    EXPECT_EQ(berlin.DaylightDate.wMonth, 3);
    EXPECT_EQ(berlin.DaylightDate.wDay, 5);
    EXPECT_EQ(berlin.DaylightDate.wHour, 2);
    EXPECT_EQ(berlin.StandardDate.wMonth, 10);
    EXPECT_EQ(berlin.StandardDate.wHour, 3);
    // Asia/Kolkata has no daylight time in 2017, so its record carries month 0.
    EXPECT_EQ(ZoneRecordFor(QTimeZone("Asia/Kolkata"), 2017).DaylightDate.wMonth, 0);

    TRegistryTimeZoneList list;
    list.Load();
    // The loaded list names each zone as "(UTC±hh:mm) id", and each entry points back to the list
    // that owns it.
    EXPECT_GT(list.Count(), 100);
    const TRegistryTimeZone *entry = list.Find(QStringLiteral("Europe/Berlin"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->DisplayName, QStringLiteral("(UTC+01:00) Europe/Berlin"));
    EXPECT_EQ(entry->Owner, &list);
    EXPECT_EQ(entry->TimeZone.Bias, -60);
}

TEST(IsoTimestamps, ReadToUtc)
{
    struct Case
    {
        const char *text;
        TDateTime expected;
    };
    // Offsets are subtracted to reach UTC, a missing suffix is read as UTC, and fractions of a
    // second are dropped. Example: 01:20:30-05:00 becomes 06:20:30. Malformed or impossible fields
    // give 0, for example a one-digit month, missing seconds, month 13, 29 February 2017 or hour
    // 24.
    const Case cases[] = {
        { "2017-06-01T10:20:30Z", at(2017, 6, 1, 10, 20, 30) },
        { "2017-06-01T10:20:30", at(2017, 6, 1, 10, 20, 30) },
        { "2017-06-01T10:20:30.250Z", at(2017, 6, 1, 10, 20, 30) },
        { "2017-06-01T10:20:30.250+02:00", at(2017, 6, 1, 8, 20, 30) },
        { "2017-06-01T10:20:30+0200", at(2017, 6, 1, 8, 20, 30) },
        { "2017-06-01T01:20:30-05:00", at(2017, 6, 1, 6, 20, 30) },
        { "2017-01-01T00:30:00+01:00", at(2016, 12, 31, 23, 30) },
        { "2017-06-01 10:20:30", at(2017, 6, 1, 10, 20, 30) },
        { "2017-6-1T10:20:30Z", 0 },
        { "", 0 },
        { "2017-06-01T10:20", 0 },
        { "2017-13-01T10:20:30Z", 0 },
        { "2017-02-29T10:20:30Z", 0 },
        { "2017-06-01T24:00:00Z", 0 },
        { "2017-06-01T10:2x:30Z", 0 },
    };
    for (const Case &c : cases)
        EXPECT_TIME(ParseIsoTimestamp(QString::fromUtf8(c.text)), c.expected) << c.text;
}

} // namespace
