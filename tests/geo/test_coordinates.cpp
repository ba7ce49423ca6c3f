/*
 * Checks the coordinate text functions in three directions: value to text in every format, text
 * back to value, and the small helpers for hemisphere letters and degree, minute and second parts.
 * The formatting cases pin the exact strings, including padding, rounding and the locale-dependent
 * altitude text. The parser cases show that an unreadable or off-globe text yields 0. The
 * round-trip test walks both hemispheres and bounds the error of each format by half a unit of its
 * last shown digit. The fixture holds the Qt default locale at German for the tests that use it
 * and restores the previous default afterwards.
 */
#include "geo/coordinates.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

// The altitude text follows the user's locale; these tests pin it to German.
class Coordinates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The current default is saved before it is replaced, so TearDown can restore it and later
        // tests see the locale they started with.
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// One value with its expected text in the decimal, degree-minute and degree-minute-second forms
// and as an altitude.
struct FormatCase
{
    double value;
    TCoorOrientation orientation;
    const char *dec;
    const char *deg;
    const char *dms;
    const char *alt;
};

TEST_F(Coordinates, FormatsEveryValueInEveryForm)
{
    // Worked row: 48.137154 has 0.137154° = 8.22924', shown as 08.229', and 0.22924' = 13.75",
    // shown as 14". The dms degree field is padded to two places ("N  0°", "E  8°") and widens for
    // three digits ("W 122°"). For 10.99999, 59.9994' rounds to 60" without carrying, and the
    // altitude rounds to 11,00.
    const FormatCase cases[] = {
        { 48.137154, co_lat, "48.137154°", "N 048° 08.229'", "N 48° 8' 14\"", "48,14 über NN" },
        { -33.856784, co_lat, "-33.856784°", "S 033° 51.407'", "S 33° 51' 24\"",
            "-33,86 unter NN" },
        { 0, co_lat, "0.000000°", "N 000° 00.000'", "N  0° 0' 0\"", "0,00 über NN" },
        { 10.99999, co_lat, "10.999990°", "N 010° 59.999'", "N 10° 59' 60\"", "11,00 über NN" },
        { -122.4194, co_lon, "-122.419400°", "W 122° 25.164'", "W 122° 25' 10\"",
            "-122,42 unter NN" },
        { 8.5, co_lon, "8.500000°", "E 008° 30.000'", "E  8° 30' 0\"", "8,50 über NN" },
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CoordinateToText(c.value, cf_dec, c.orientation), QString::fromUtf8(c.dec));
        EXPECT_EQ(CoordinateToText(c.value, cf_deg, c.orientation), QString::fromUtf8(c.deg));
        EXPECT_EQ(CoordinateToText(c.value, cf_dms, c.orientation), QString::fromUtf8(c.dms));
        EXPECT_EQ(CoordinateToText(c.value, cf_alt, co_alt), QString::fromUtf8(c.alt));
    }
    // Whole and negative altitudes still get two decimals, and a negative value takes the "unter
    // NN" word.
    EXPECT_EQ(CoorAltToText(350.5), QStringLiteral("350,50 über NN"));
    EXPECT_EQ(CoorAltToText(-4), QStringLiteral("-4,00 unter NN"));
}

TEST_F(Coordinates, AltitudeUsesTheLocaleSeparator)
{
    // With an English default only the separator changes; the words stay German, and the text
    // still reads back.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(CoorAltToText(350.5), QStringLiteral("350.50 über NN"));
    EXPECT_DOUBLE_EQ(CoorAltFromText(CoorAltToText(350.5)), 350.5);
}

// The application object sets the C library's locale from the environment; on a German system
// its number formatting writes "," and a text that does not read back lost its minus sign.
TEST_F(Coordinates, TextFormsIgnoreTheProcessLocale)
{
    // The current name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char *german = nullptr;
    // Locale names differ between systems, so the usual spellings are tried in turn and the first
    // one the C library accepts is used.
    for (const char *name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE" }) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            german = name;
            break;
        }
    }
    if (german == nullptr)
        GTEST_SKIP() << "no German locale installed";
    EXPECT_EQ(CoorDecToText(-33.856784), QString::fromUtf8("-33.856784°"));
    EXPECT_EQ(CoorDegToText(-33.856784, co_lat), QString::fromUtf8("S 033° 51.407'"));
    EXPECT_EQ(CoorAltToText(-4), QStringLiteral("-4,00 unter NN"));
    EXPECT_DOUBLE_EQ(CoorDecFromText(CoorDecToText(-33.856784), co_lat), -33.856784);
    // The EXPECT checks above do not return early, so this restore is reached whether they pass or
    // fail.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(CoordinateFunctions, HemisphereSignAndLetter)
{
    // Only a capital S on a latitude or a capital W on a longitude gives -1. Lowercase letters,
    // 'O', 'X' and a letter on the wrong axis all give 1.
    EXPECT_EQ(HemisphereSign(u'S', co_lat), -1);
    EXPECT_EQ(HemisphereSign(u'W', co_lon), -1);
    for (const QChar letter : { u'N', u'E', u'O', u's', u'w', u'X' }) {
        EXPECT_EQ(HemisphereSign(letter, co_lat), 1) << letter.toLatin1();
        EXPECT_EQ(HemisphereSign(letter, co_lon), 1) << letter.toLatin1();
    }
    EXPECT_EQ(HemisphereSign(u'S', co_lon), 1);
    EXPECT_EQ(HemisphereSign(u'W', co_lat), 1);

    // Zero counts as the northern and eastern side; only a value below zero takes S or W.
    EXPECT_EQ(HemisphereLetter(co_lat, -0.1), u'S');
    EXPECT_EQ(HemisphereLetter(co_lat, 0), u'N');
    EXPECT_EQ(HemisphereLetter(co_lon, -0.1), u'W');
    EXPECT_EQ(HemisphereLetter(co_lon, 0), u'E');
}

TEST(CoordinateFunctions, DmsConversions)
{
    EXPECT_DOUBLE_EQ(DmsToDecimal(co_lat, u'S', 33, 51, 24), -(33 + 51 / 60.0 + 24 / 3600.0));
    // 'O' is read as east, so it keeps the value positive.
    EXPECT_DOUBLE_EQ(DmsToDecimal(co_lon, u'O', 8, 30, 0), 8.5);
    EXPECT_DOUBLE_EQ(DmsToDecimal(co_lon, u'W', 8, 30, 0), -8.5);

    QString letter;
    double d = -1, m = -1, s = -1;
    EXPECT_TRUE(DecimalToDms(co_lat, -33.856784, letter, d, m, s));
    EXPECT_EQ(letter, QStringLiteral("S"));
    EXPECT_EQ(d, 33);
    EXPECT_EQ(m, 51);
    EXPECT_EQ(s, 24);
    // Seconds are not carried into the minutes.
    DecimalToDms(co_lat, 10.99999, letter, d, m, s);
    EXPECT_EQ(d, 10);
    EXPECT_EQ(m, 59);
    EXPECT_EQ(s, 60);
    // A half second goes to the even neighbour: 1/32° is 1' 52.5", 3/32° is 5' 37.5".
    DecimalToDms(co_lon, -(1 + 1 / 32.0), letter, d, m, s);
    EXPECT_EQ(letter, QStringLiteral("W"));
    EXPECT_EQ(m, 1);
    EXPECT_EQ(s, 52);
    DecimalToDms(co_lon, 1 + 3 / 32.0, letter, d, m, s);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(s, 38);
}

struct ParseCase
{
    const char *text;
    TCoorFormat format;
    TCoorOrientation orientation;
    double expected;
};

TEST(CoordinateParsers, ReadTheTextForms)
{
    // An unreadable text gives 0. S only counts on a latitude, so "S 12.5" as a longitude stays
    // 12.5. An explicit minus is not flipped again by W or by a below word ("W -12.5", "-4,00 über
    // NN"), while "+3.0 under" becomes -3. The degree forms need a hemisphere letter and the
    // decimal form does not. Seconds are optional, and 60" is accepted. Limits are inclusive: ±90
    // for latitude and ±180 for longitude.
    const ParseCase cases[] = {
        // decimal degrees
        { "48,5", cf_dec, co_lat, 48.5 },
        { "-12.5°", cf_dec, co_lat, -12.5 },
        { "S 12.5", cf_dec, co_lat, -12.5 },
        { "S 12.5", cf_dec, co_lon, 12.5 },
        { "W -12.5", cf_dec, co_lon, -12.5 },
        { "s 12.5", cf_dec, co_lat, 0 },
        { "48", cf_dec, co_lat, 48 },
        { "abc", cf_dec, co_lat, 0 },
        { "", cf_dec, co_lat, 0 },
        // degrees and decimal minutes
        { "N 12° 30,5'", cf_deg, co_lat, 12 + 30.5 / 60 },
        { "S 033° 51.407'", cf_deg, co_lat, -(33 + 51.407 / 60) },
        { "O 008° 30.000'", cf_deg, co_lon, 8.5 },
        { "N 12° 30'", cf_deg, co_lat, 12.5 },
        // A capital letter in front of the position is no hemisphere when nothing follows it
        { "GPS: N 48° 08.229'", cf_deg, co_lat, 48 + 8.229 / 60 },
        { "Ost: O 008° 30'", cf_deg, co_lon, 8.5 },
        { "12° 30.5'", cf_deg, co_lat, 0 },
        { "N ° 30.5'", cf_deg, co_lat, 0 },
        { "N 12° .'", cf_deg, co_lat, 0 },
        // degrees, minutes, seconds
        { "N 48° 8' 14\"", cf_dms, co_lat, 48 + 8 / 60.0 + 14 / 3600.0 },
        { "W 122° 25` 10\"", cf_dms, co_lon, -(122 + 25 / 60.0 + 10 / 3600.0) },
        { "N 10° 59' 60\"", cf_dms, co_lat, 11.0 },
        { "N 12° 30'", cf_dms, co_lat, 12.5 },
        { "N  0° 0' 0\"", cf_dms, co_lat, 0 },
        { "48° 8' 14\"", cf_dms, co_lat, 0 },
        // altitude
        { "350,50 über NN", cf_alt, co_alt, 350.5 },
        { "350 über NN", cf_alt, co_alt, 350 },
        { "12,5 unter NN", cf_alt, co_alt, -12.5 },
        { "+3.0 under", cf_alt, co_alt, -3 },
        { "-4,00 unter NN", cf_alt, co_alt, -4 },
        { "-4,00 über NN", cf_alt, co_alt, -4 },
        { "über NN", cf_alt, co_alt, 0 },
        // Off the globe or not finite: unreadable
        { "1234.5", cf_dec, co_lat, 0 },
        { "90.0001", cf_dec, co_lat, 0 },
        { "-90", cf_dec, co_lat, -90 },
        { "180", cf_dec, co_lon, 180 },
        { "-181", cf_dec, co_lon, 0 },
        { "nan", cf_dec, co_lat, 0 },
        { "inf", cf_dec, co_lon, 0 },
        { "N 91° 00.000'", cf_deg, co_lat, 0 },
        { "W 180° 0.5'", cf_deg, co_lon, 0 },
        { "N 90° 0' 1\"", cf_dms, co_lat, 0 },
        { "O 179° 59' 59\"", cf_dms, co_lon, 179 + 59 / 60.0 + 59 / 3600.0 },
        { "2000 über NN", cf_alt, co_alt, 2000 },
    };
    // The tolerance of 1e-12 only absorbs floating-point differences between the parser's
    // arithmetic and the expression in the table.
    for (const ParseCase &c : cases) {
        EXPECT_NEAR(CoordinateFromText(QString::fromUtf8(c.text), c.format, c.orientation),
            c.expected, 1e-12)
            << c.text;
    }
}

TEST_F(Coordinates, EveryTextReadsBackToItsValue)
{
    // Step through both hemispheres with a step that hits no round numbers.
    for (double v = -180.0; v <= 180.0; v += 0.0137911) {
        for (const TCoorOrientation o : { co_lat, co_lon }) {
            if (o == co_lat && (v < -90.0 || v > 90.0))
                continue; // no latitude: reads as unreadable (see ReadTheTextForms)
            // Decimal degrees and altitudes are rounded to significant digits before the
            // decimals, so they may be off by a little more than half a unit of the last decimal.
            EXPECT_NEAR(CoordinateFromText(CoordinateToText(v, cf_dec, o), cf_dec, o), v, 1e-6)
                << v;
            // The degree form shows three decimals of a minute, so the error is at most half of
            // 0.001', which is 0.0005/60 of a degree.
            EXPECT_NEAR(CoordinateFromText(CoordinateToText(v, cf_deg, o), cf_deg, o), v,
                0.0005 / 60 + 1e-12)
                << v;
            // Whole seconds are shown, so the error is at most half a second, 0.5/3600 of a
            // degree.
            EXPECT_NEAR(CoordinateFromText(CoordinateToText(v, cf_dms, o), cf_dms, o), v,
                0.5 / 3600 + 1e-12)
                << v;
        }
    }
    // Altitudes keep two decimals, so the rounding error is at most 0.005; the bound of 0.01
    // leaves room for that.
    for (double v = -500.0; v <= 9000.0; v += 0.7731) {
        EXPECT_NEAR(
            CoordinateFromText(CoordinateToText(v, cf_alt, co_alt), cf_alt, co_alt), v, 0.01)
            << v;
    }
}

} // namespace
