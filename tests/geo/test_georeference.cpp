// Placing pictures on a track by time: local readings to UTC through the zone's change table,
// the choice of a position among the points of a window, and the degree splits for EXIF.
#include "geo/georeference.h"
#include "geo/tf_georeferencesingle.h"
#include "geo/timezones.h"
#include "platform/datetime.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Builds the calendar reading first and then turns it into milliseconds, so the helpers below
// compare whole-second instants as integers.
std::int64_t ms(int y, int mo, int d, int h, int mi, int s)
{
    return ReadingToMSecs(EncodeDateTime(y, mo, d, h, mi, s));
}

// Walks every local hour from 1995 through 2030 in two zones and checks that the prepared table
// matches LocalToUtc. Where LocalToUtc returns 0 for a reading that never occurs, the table must
// instead apply the offset in force just before the change.
TEST(LocalToUtcTable, EqualsLocalToUtcEveryHourAndTakesTheEarlierOffsetInSkippedHours)
{
    for (const char *name : { "Europe/Berlin", "America/New_York" }) {
        const QTimeZone zone(name);
        ASSERT_TRUE(zone.isValid()) << name;
        const TDateTime from = EncodeDateTime(1995, 1, 1);
        const TDateTime to = EncodeDateTime(2030, 12, 31, 23);
        const LocalToUtcTable table(zone, from, to);
        int skipped = 0;
        const std::int64_t first = ReadingToMSecs(from);
        // Steps in exact milliseconds from the first reading rather than adding 1/24 days, so the
        // sum drifts by no rounding error over 36 years.
        for (std::int64_t hour = 0;; ++hour) {
            const TDateTime local = MSecsToReading(first + hour * 3600000);
            if (local > to)
                break;
            const TDateTime reference = LocalToUtc(false, local, zone);
            const TDateTime ours = table.toUtc(local);
            // Unlike LocalToUtc, the table must give an instant for every reading, including
            // skipped ones.
            ASSERT_NE(ours, 0.0);
            if (reference == 0) {
                // Skipped hour: the offset in force before the change.
                ++skipped;
                // Three hours back lands before the change. That reading is taken as UTC only to
                // ask the offset there. Example: Berlin 2017-03-26 02:30 gives 23:30 the day
                // before, offset 3600 s, so the expected result is 01:30 UTC.
                const QDateTime before = fromTDateTime(local).addSecs(-3 * 3600);
                const int offset = zone.offsetFromUtc(
                    QDateTime(before.date(), before.time(), Qt::UTC).addSecs(0));
                // The offset is in seconds and TDateTime counts days, hence the division by 86400.
                const TDateTime expected = local - offset / 86400.0;
                ASSERT_TRUE(SameDateTime(ours, expected))
                    << name << " " << fromTDateTime(local).toString(Qt::ISODate).toStdString()
                    << " ours " << fromTDateTime(ours).toString(Qt::ISODate).toStdString()
                    << " expected " << fromTDateTime(expected).toString(Qt::ISODate).toStdString();
                continue;
            }
            ASSERT_TRUE(SameDateTime(ours, reference))
                << name << " " << fromTDateTime(local).toString(Qt::ISODate).toStdString();
        }
        // Both zones have a spring change in each of the 36 years, so well over 30 skipped hours
        // proves the skipped branch really ran.
        EXPECT_GT(skipped, 30) << name;
    }
}

TEST(LocalToUtcTable, RepeatedHourIsStandardTimeAndReadingsOutsideTheRangeStillConvert)
{
    const QTimeZone berlin("Europe/Berlin");
    // The table is prepared only for October. The December reading checks the fallback outside
    // that range.
    const LocalToUtcTable table(berlin, EncodeDateTime(2017, 10, 1), EncodeDateTime(2017, 10, 31));
    // 2017-10-29 02:30 occurs twice; standard time (+01:00) gives 01:30 UTC.
    EXPECT_EQ(table.toUtcMSecs(ms(2017, 10, 29, 2, 30, 0)), ms(2017, 10, 29, 1, 30, 0));
    // Far outside the prepared range: the nearest known offset (winter).
    EXPECT_EQ(table.toUtcMSecs(ms(2017, 12, 24, 12, 0, 0)), ms(2017, 12, 24, 11, 0, 0));
}

TEST(ReadingMSecs, RoundTripsBeforeAndAfter1899)
{
    // The first two values lie before day 0, where TDateTime is negative. The others check the
    // Unix epoch and a millisecond just before midnight.
    for (const TDateTime v : { EncodeDateTime(1850, 3, 1, 6, 30), EncodeDateTime(1899, 12, 29, 6),
             EncodeDateTime(1970, 1, 1), EncodeDateTime(2024, 2, 29, 23, 59, 59, 999) })
        EXPECT_TRUE(SameDateTime(MSecsToReading(ReadingToMSecs(v)), v));
    // One second after the Unix epoch gives 1000, so ReadingToMSecs counts milliseconds from
    // 1970-01-01.
    EXPECT_EQ(ReadingToMSecs(EncodeDateTime(1970, 1, 1, 0, 0, 1)), 1000);
}

// One row of the LocateInTrack table: the point offsets, the search half-window, the options and
// the expected outcome.
struct LocateCase
{
    const char *name;
    std::vector<std::int64_t> seconds; // point times relative to the instant
    // Half-width of the window in seconds. Points exactly at ±deviation still count, and a
    // negative value finds nothing.
    int deviation;
    int options;
    bool found;
    double lat, lon, elev;
};

TEST(LocateInTrack, Table)
{
    const std::int64_t at = ms(2017, 6, 1, 12, 0, 0);
    // Point i gets lat 1+i, lon 11+i and elev 101+i, so a result reads directly as a weight. In "a
    // quarter", the points lie at -10 and +30 s; the instant is 10 of 40 s along, giving lat 1.25.
    // In "nearest of two", -10 is closer than +30, so the first point wins.
    const LocateCase cases[] = {
        { "no point", {}, 45, loInterpolate, false, 0, 0, 0 },
        { "one point, altitude too", { 10 }, 45, loInterpolate, true, 1, 11, 101 },
        { "outside the window", { -46, 46 }, 45, loInterpolate, false, 0, 0, 0 },
        { "on the bounds", { -45, 45 }, 45, loInterpolate, true, 1.5, 11.5, 101.5 },
        { "halfway", { -10, 10 }, 45, loInterpolate, true, 1.5, 11.5, 101.5 },
        { "a quarter", { -10, 30 }, 45, loInterpolate, true, 1.25, 11.25, 101.25 },
        { "one side only: nearest before", { -30, -5 }, 45, loInterpolate, true, 2, 12, 102 },
        { "one side only: nearest after", { 5, 30 }, 45, loInterpolate, true, 1, 11, 101 },
        { "exactly on a point", { -10, 0, 10 }, 45, loInterpolate, true, 2, 12, 102 },
        { "nearest of two", { -10, 30 }, 45, loNearest, true, 1, 11, 101 },
        { "negative deviation", { 0 }, -5, loInterpolate, false, 0, 0, 0 },
    };
    for (const LocateCase &c : cases) {
        TrackPoints points;
        for (std::size_t i = 0; i < c.seconds.size(); ++i)
            points.append(at + c.seconds[i] * 1000, 1.0 + double(i), 11.0 + double(i),
                101.0 + double(i));
        LocatedPosition pos;
        const bool found = LocateInTrack(points, at, c.deviation, c.options, pos);
        ASSERT_EQ(found, c.found) << c.name;
        if (!found)
            continue;
        EXPECT_DOUBLE_EQ(pos.lat, c.lat) << c.name;
        EXPECT_DOUBLE_EQ(pos.lon, c.lon) << c.name;
        EXPECT_DOUBLE_EQ(pos.elev, c.elev) << c.name;
    }
}

// The two points straddle the antimeridian. Five seconds after the middle is 3/4 of the way, so
// the short way gives 179 + 1.5 = 180.5, which is -179.5. Exactly at the middle, either +180 or
// -180 is accepted.
TEST(LocateInTrack, InterpolatesLongitudeTheShortWayAcross180)
{
    const std::int64_t at = ms(2017, 6, 1, 12, 0, 0);
    TrackPoints points;
    points.append(at - 10000, -17.0, 179.0, 0);
    points.append(at + 10000, -17.0, -179.0, 0);
    LocatedPosition pos;
    ASSERT_TRUE(LocateInTrack(points, at + 5000, 45, loInterpolate, pos));
    EXPECT_NEAR(pos.lon, -179.5, 1e-9);
    ASSERT_TRUE(LocateInTrack(points, at, 45, loInterpolate, pos));
    EXPECT_NEAR(std::fabs(pos.lon), 180.0, 1e-9);
}

TEST(WindowBounds, CameraOffsetAndDeviationGiveTheLocalWindowInUtc)
{
    // 14:00:30 on the camera, the camera 30 s ahead: 14:00:00; ±45 s is 13:59:15 to 14:00:45
    // local time, in UTC (+02:00 in June).
    const QTimeZone berlin("Europe/Berlin");
    const TDateTime picture = EncodeDateTime(2017, 6, 1, 14, 0, 30);
    const double offset = 30.0 / 86400.0;
    // A table prepared for a single instant is enough, because WindowBounds and toUtcMSecs only
    // convert that reading.
    const LocalToUtcTable table(berlin, picture - offset, picture - offset);
    std::int64_t lo = 0, hi = 0;
    // The window is built in local time around the corrected reading and then converted. 14:00:00
    // ±45 s at +02:00 gives 11:59:15 to 12:00:45 UTC.
    WindowBounds(table, picture - offset, 45, lo, hi);
    EXPECT_EQ(lo, ms(2017, 6, 1, 11, 59, 15));
    EXPECT_EQ(hi, ms(2017, 6, 1, 12, 0, 45));
    const std::int64_t at = table.toUtcMSecs(ReadingToMSecs(picture - offset));
    const struct
    {
        int h, m, s;
        bool inside;
    } points[] = { { 13, 59, 15, true }, { 14, 0, 45, true }, { 13, 59, 14, false },
        { 14, 0, 46, false } };
    for (const auto &p : points) {
        TrackPoints track;
        // The listed times are local, so two hours are subtracted to give UTC for Berlin in June.
        track.append(ms(2017, 6, 1, p.h - 2, p.m, p.s), 1, 2, 3);
        LocatedPosition pos;
        EXPECT_EQ(LocateInTrack(track, at, 45, loInterpolate, pos), p.inside)
            << p.h << ":" << p.m << ":" << p.s;
    }
}

TEST(DegreeSplits, WholeSecondsHalfToEvenAndHundredthsCarried)
{
    int d = 0, m = 0, s = 0;
    // 1/32° is 1' 52.5", 3/32° is 5' 37.5": the even neighbours 52 and 38.
    TF_GeoreferenceSingle::CoorDecToDMS(10.0 + 1.0 / 32.0, d, m, s);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(s, 52);
    // The degrees come back positive, so the sign is not carried in d.
    TF_GeoreferenceSingle::CoorDecToDMS(-(10.0 + 3.0 / 32.0), d, m, s);
    EXPECT_EQ(d, 10);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(s, 38);

    int h = 0;
    // 0.8568° is 51.408′. The remaining 0.408′ is 24.48″, stored as 2448 hundredths.
    DecimalToDmsHundredths(-33.8568, d, m, h);
    EXPECT_EQ(d, 33);
    EXPECT_EQ(m, 51);
    EXPECT_EQ(h, 2448);
    // 59.996″ rounds to the next minute rather than to "60.00".
    DecimalToDmsHundredths(12.0 + 34.0 / 60.0 + 59.996 / 3600.0, d, m, h);
    EXPECT_EQ(d, 12);
    EXPECT_EQ(m, 35);
    EXPECT_EQ(h, 0);
}

} // namespace
