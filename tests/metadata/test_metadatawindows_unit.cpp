// What the EXIF and IPTC windows make of a file's data: number masks, the rows of both windows.
#include "metadata/floatmask.h"
#include "metadata/tf_exifinfo.h"
#include "metadata/tf_iptcinfo.h"
#include "platform/codepage.h"

#include <QLocale>

#include <gtest/gtest.h>

// In a mask # is an optional digit and 0 a forced one: zero under an all-# mask prints nothing,
// 0.5 under #.#### has no leading zero, fractions are rounded (7.9999999 to 8, 0.000004 to 0 with
// no separator), and a negative that rounds to zero loses its sign.
TEST(FloatMask, MasksOfTheExifWindow)
{
    const struct
    {
        double value;
        const char *mask;
        const char *text;
    } cases[] = {
        { 72, "####.###", "72" },
        { 300.5, "####.###", "300,5" },
        { 0, "####.###", "" },
        { 0.5, "#.####", ",5" },
        { 0.31271, "#0.####", "0,3127" },
        { 0.004, "#0.#####", "0,004" },
        { 1.0 / 3.0, "#0.#####", "0,33333" },
        { 0.000004, "#0.#####", "0" },
        { 2.8, "#0.#####", "2,8" },
        { 7.9999999, "###0.#####", "8" },
        { 5, "00", "05" },
        { 11, "000", "011" },
        { -3.25, "#0.##", "-3,25" },
        { -0.001, "#0.##", "0" },
        { 1234.56789, "####.####", "1234,5679" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(FormatFloatMask(c.value, QString::fromLatin1(c.mask), QLatin1Char(',')),
            QString::fromUtf8(c.text));
    }
    // The decimal separator is a parameter and is not taken from the locale.
    EXPECT_EQ(FormatFloatMask(2.5, QStringLiteral("#0.#"), QLatin1Char('.')), QStringLiteral("2.5"));
}

TEST(IptcWindow, KeywordsInARowAreJoinedAndTheFirstItemCounts)
{
    // Each item is a 2:N record whose text goes through the ANSI code page conversion.
    const auto item = [](int dataset, const QString &text) {
        return imaging::IptcEntry { 2, dataset, codepage::toAnsi(text) };
    };
    const QList<imaging::IptcEntry> items = { item(5, "Hafen"), item(25, "Kiel"),
        item(25, "Förde"), item(25, "Schiff"), item(90, "Kiel"), item(25, "später"),
        item(5, "zweiter Name") };
    const auto rows = IptcRows(items);
    // These seven items give 26 rows, so datasets the list lacks still get a row, empty like row
    // 1.
    ASSERT_EQ(rows.size(), 26);
    EXPECT_EQ(rows[0], qMakePair(QStringLiteral("Objekt Name"), QStringLiteral("Hafen")));
    // Only the run of consecutive keywords is joined with semicolons; "später", coming after the
    // city record, is left out, and the second object name loses to the first.
    EXPECT_EQ(rows[5], qMakePair(QStringLiteral("Stichworte"), QStringLiteral("Kiel;Förde;Schiff")));
    EXPECT_EQ(rows[16], qMakePair(QStringLiteral("Stadt"), QStringLiteral("Kiel")));
    EXPECT_EQ(rows[1].second, QString());
}

TEST(ExifWindow, RowsOfAFileWithoutGpsOrFlash)
{
    imaging::ExifFields f;
    f.Make = QStringLiteral("Kamerawerk");
    f.Orientation = 6;
    f.XResolution = 72;
    f.ResolutionUnit = 2;
    f.Flash = 16;
    f.ExposureTime = 1.0 / 250.0;
    const auto rows = ExifRows(f);
    // After the "GPS-Infos" heading at row 29, rows 30 to 32 hold latitude, longitude and
    // altitude.
    ASSERT_EQ(rows.size(), 28 + 2 + 3);
    EXPECT_EQ(rows[1].second, QStringLiteral("Kamerawerk"));
    EXPECT_EQ(rows[5].second, QStringLiteral("(6) Rechte Seite oben"));
    EXPECT_TRUE(rows[6].second.endsWith(QStringLiteral(" dpi")));
    EXPECT_EQ(rows[24], qMakePair(QStringLiteral("Blitz"), QString()));
    EXPECT_EQ(rows[29].first, QStringLiteral("GPS-Infos"));
    // With no GPS data the angles show as zero, latitude with two degree digits and longitude with
    // three.
    EXPECT_EQ(rows[30].second, QStringLiteral(" 00° 00' 00\""));
    EXPECT_EQ(rows[31].second, QStringLiteral(" 000° 00' 00\""));
    // The altitude uses the current locale's decimal point.
    const QString point = QLocale().decimalPoint();
    EXPECT_EQ(rows[32].second, QStringLiteral("0") + point + QStringLiteral("00 m über NN"));

    f.metadata.gps.altitude = 12.345;
    f.metadata.gps.altitudeRef = 1;
    // A reference of 1 turns the text to below sea level, and the value shows two decimals.
    EXPECT_EQ(ExifRows(f)[32].second, QStringLiteral("12") + point + QStringLiteral("35 m unter NN"));
}
