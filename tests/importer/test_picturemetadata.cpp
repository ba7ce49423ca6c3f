/*
 * These tests check the import's conversion rules, each separately and without a catalogue: Exif
 * date text, IPTC keyword text, GPS positions, keyword assembly, alternative places, picture
 * naming, catalogue-safe names, text decoding, the IPTC field table and XML schema skeletons. Most
 * tests use a local table of cases, run in a loop, and stream each case's label into the failure
 * message so a failing row can be found. The only state carried from one call to the next is the
 * picture counter, which NameAndSeries takes by reference.
 */
#include "importer/pictureimport.h"
#include "importer/picturemetadata.h"
#include "metadata/iptcfields.h"
#include "metadata/xmlschema.h"
#include "platform/codepage.h"
#include "support/picturefixtures.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <map>
#include <optional>

TEST(ImportRules, ExifDateText)
{
    const struct
    {
        const char *text;
        std::optional<TDateTime> result; // nullopt: conversion error
    } cases[] = {
        { "2017:12:28 14:05:09", EncodeDateTime(2017, 12, 28, 14, 5, 9) },
        { "2017-12-28T14:05:09", EncodeDateTime(2017, 12, 28, 14, 5, 9) }, // separators free
        { "2017:12:28 14:05:09 and more", EncodeDateTime(2017, 12, 28, 14, 5, 9) },
        { "2017:12:28 14:05:0", 0.0 }, // 18 characters: no date
        { "", 0.0 },
        { "2017:13:45 10:00:00", std::nullopt }, // month 13
        { "2017:02:30 10:00:00", std::nullopt },
        { "20x7:12:28 14:05:09", std::nullopt },
        { "2017:12:28 24:05:09", std::nullopt },
        { "    :  :     :  :  ", std::nullopt }, // what cameras write without a clock
    };
    for (const auto &c : cases) {
        // Two failure modes are kept apart. A text shorter than the 19 characters of a full stamp,
        // including the empty one, converts to 0.0 without throwing. A full-length text whose
        // digits or values are invalid throws EConvertError.
        if (c.result) {
            EXPECT_DOUBLE_EQ(ExifDateToDateTime(QString::fromLatin1(c.text)), *c.result) << c.text;
        } else {
            EXPECT_THROW(ExifDateToDateTime(QString::fromLatin1(c.text)), EConvertError) << c.text;
        }
    }
}

TEST(ImportRules, IptcKeywordTextFollowsTheFieldTable)
{
    using fixtures::iptc;
    const struct
    {
        const char *what;
        QList<imaging::IptcEntry> entries;
        bool utf8;
        QString text;
    } cases[] = {
        { "two keywords in a row", { iptc(25, "Berg"), iptc(25, "See") }, false,
            "Keywords: Berg,See\r\n" },
        { "table order, not file order",
            { iptc(25, "Berg"), iptc(120, "Am See"), iptc(5, "Titel") }, false,
            "Object name: Titel\r\nKeywords: Berg\r\nCaption: Am See\r\n" },
        { "every entry of a field, also apart", { iptc(25, "Berg"), iptc(5, "X"), iptc(25, "Wald"),
            iptc(90, "Rom"), iptc(25, "See") },
            false, "Object name: X\r\nKeywords: Berg,Wald,See\r\nCity: Rom\r\n" },
        { "an empty first text gives the line end alone", { iptc(25, ""), iptc(90, "Rom") }, false,
            "\r\nCity: Rom\r\n" },
        { "Windows-1252", { iptc(25, QStringLiteral("Bäume")) }, false,
            QStringLiteral("Keywords: Bäume\r\n") },
        { "UTF-8 when declared",
            { fixtures::iptcUtf8Marker(), iptc(25, QStringLiteral("Bäume"), true) }, true,
            QStringLiteral("Keywords: Bäume\r\n") },
        { "unknown datasets and other records", { iptc(200, "x"), { 1, 25, "y" } }, false, "" },
    };
    for (const auto &c : cases) {
        imaging::Metadata md;
        md.iptc = c.entries;
        md.iptcUtf8 = c.utf8;
        // The expected texts show three rules. Lines follow the field table's order, not the
        // file's. Every entry of one dataset is joined with commas, even when other entries lie
        // between them. Datasets outside the table and records other than 2 give nothing.
        EXPECT_EQ(IptcKeywordText(md), c.text) << c.what;
    }
}

TEST(ImportRules, GpsPositionKeepsFractionsAndSigns)
{
    const struct
    {
        imaging::GpsData gps;
        double lat, lon;
    } cases[] = {
        { fixtures::gps(48, 8, 30.5, "N", 11, 34, 0, "E"), 48.14181, 11.56667 },
        { fixtures::gps(48, 8, 0, "N", 11, 34, 0, "W"), 48.13333, -11.56667 },
        { fixtures::gps(33, 52, 4, "S", 151, 12, 36, "E"), -33.86778, 151.21 },
        { fixtures::gps(48, 8.5, 0, " n ", 11, 34, 0, "w"), 48.14167, -11.56667 },
    };
    for (const auto &c : cases) {
        // The seconds are kept as fractions. For example, 48°8'30.5" is 48 + 8/60 + 30.5/3600 =
        // 48.14181. An S or W reference negates the value, and the letter is matched after
        // trimming and in either case.
        const ExifPosition p = ExifPositionOf(c.gps);
        EXPECT_NEAR(p.Latitude, c.lat, 0.00001);
        EXPECT_NEAR(p.Longitude, c.lon, 0.00001);
    }
    imaging::GpsData below = fixtures::gps(0, 0, 0, "N", 0, 0, 0, "E");
    below.hasAltitude = true;
    below.altitude = 12.5;
    // An altitude reference of 1 negates the altitude (below sea level), and 0 keeps it positive.
    below.altitudeRef = 1;
    EXPECT_DOUBLE_EQ(ExifPositionOf(below).Altitude, -12.5);
    below.altitudeRef = 0;
    EXPECT_DOUBLE_EQ(ExifPositionOf(below).Altitude, 12.5);

    imaging::GpsData noRef = fixtures::gps(48, 8, 0, "", 11, 34, 0, "E");
    // An empty reference letter on either axis makes the whole position zero, as does
    // default-constructed GPS data.
    EXPECT_TRUE(ExifPositionOf(noRef).isZero());
    EXPECT_TRUE(ExifPositionOf(imaging::GpsData()).isZero());
}

TEST(ImportRules, KeywordAssembly)
{
    QDomDocument defaults;
    ASSERT_TRUE(defaults.setContent(QStringLiteral(
        "<Pixelhorst><Ueberschrift>Alt</Ueberschrift><Ort>Rom</Ort></Pixelhorst>")));
    const struct
    {
        const char *what;
        QString org, cd, panel;
        bool structured;
        QString tag;
        QString text;
        bool panelUsed;
    } cases[] = {
        { "CD and panel words", "", "Reise,Italien", "Sommer", false, "", "Reise,Italien,Sommer",
            true },
        { "file words first", "Keywords: Berg\r\n", "", "Sommer", false, "",
            "Keywords: Berg\r\n,Sommer", true },
        { "nothing", "", "", "", false, "", "", false },
        { "CD words alone", "", "Reise", "", false, "", "Reise", false },
    };
    for (const auto &c : cases) {
        bool used = false;
        // In plain mode the non-empty parts are joined with commas in the order file text, CD
        // words, panel words. The flag reports true only when the panel text was non-empty and was
        // added.
        EXPECT_EQ(MakeKeyWordsText(c.org, c.cd, c.panel, c.structured, c.tag, defaults, &used),
            c.text)
            << c.what;
        EXPECT_EQ(used, c.panelUsed) << c.what;
    }

    // Structured: the words go below the default text of the keyword element.
    QDomDocument result;
    // In structured mode the result is XML text. The keyword element keeps its default text,
    // followed by CRLF and then the joined words, and the other elements are unchanged.
    ASSERT_TRUE(result.setContent(MakeKeyWordsText(
        "Berg", "Reise", "Sommer", true, "Ueberschrift", defaults)));
    EXPECT_EQ(result.documentElement().firstChildElement("Ueberschrift").text(),
        "Alt\r\nBerg,Reise,Sommer");
    EXPECT_EQ(result.documentElement().firstChildElement("Ort").text(), "Rom");
    // The document is written with two-space indentation, so the sibling element appears on its
    // own indented line.
    EXPECT_NE(MakeKeyWordsText("", "", "", true, "Ueberschrift", defaults).indexOf("\n  <Ort>"), -1);
    // Without a keyword element name the document is the defaults exactly, the words dropped.
    EXPECT_EQ(MakeKeyWordsText("Berg", "", "Sommer", true, "", defaults), defaults.toString(2));
    // The defaults themselves stay as they were.
    EXPECT_EQ(defaults.documentElement().firstChildElement("Ueberschrift").text(), "Alt");
}

TEST(ImportRules, AlternativePlaces)
{
    const struct
    {
        const char *path, *root, *places;
    } cases[] = {
        { "D:\\Fotos\\2017\\a.jpg", "D:\\Fotos", "D:\\Fotos\\2017\\;\\2017;\\Fotos\\2017\\" },
        { "D:\\Fotos\\2017\\a.jpg", "\\Fotos", "D:\\Fotos\\2017\\;\\2017;\\Fotos\\2017\\" },
        { "D:\\Fotos\\2017\\a.jpg", "", "D:\\Fotos\\2017\\;\\Fotos\\2017\\" },
        { "D:\\Fotos\\2017\\a.jpg", "d:\\fotos", "D:\\Fotos\\2017\\;\\Fotos\\2017\\" },
        { "D:\\a.jpg", "", "D:\\;\\" },
        { "/data/Fotos/2017/a.jpg", "/data/Fotos", "/data/Fotos/2017/;/2017" },
    };
    // The places are joined with ';'. For "D:\Fotos\2017\a.jpg" under root "D:\Fotos" the list is:
    // the full folder with a trailing separator, then the part below the root ("\2017"), then the
    // folder without its drive. The root is matched case-sensitively, either with or without the
    // drive. With an empty or unmatched root the middle entry is left out, and a path without a
    // drive gives no third entry.
    for (const auto &c : cases)
        EXPECT_EQ(AlternativePlaces(QString::fromLatin1(c.path), QString::fromLatin1(c.root)),
            QString::fromLatin1(c.places))
            << c.path << " " << c.root;
}

TEST(ImportRules, PictureNameAndSeries)
{
    const struct
    {
        QString cd, name;
        int counter;
        QString file;
        QString wantName, wantSeries;
        int wantCounter;
    } cases[] = {
        { "", "Urlaub", 7, "a.jpg", "Urlaub_0007", "Urlaub", 8 },
        { "", "Urlaub", 12345, "a.jpg", "Urlaub_12345", "Urlaub", 12346 },
        { "", "Urlaub", 0, "a.jpg", "Urlaub_0000", "Urlaub", 1 },
        { "", "", 7, "a1.jpg", "a1.jpg", "a1.jpg", 7 },
        { "CD Italien", "Urlaub", 7, "b.jpg", "b.jpg", "CD Italien", 7 },
        { "", QString(150, 'x'), 1, "a.jpg", QString(100, 'x'), QString(100, 'x'), 2 },
        { "", "", 1, QString(120, 'y') + ".jpg", QString(100, 'y'), QString(100, 'y'), 1 },
    };
    for (const auto &c : cases) {
        int counter = c.counter;
        // With no CD name but a picture name, the name is the picture name plus "_" and the
        // counter padded to four digits (7 gives "Urlaub_0007", while 12345 stays whole). The
        // counter then advances by one. A CD name, or an empty picture name, leaves the counter
        // alone and names the picture after its file. Names and series are cut to 100 characters.
        const PictureNaming n = NameAndSeries(c.cd, c.name, counter, c.file);
        EXPECT_EQ(n.Name, c.wantName);
        EXPECT_EQ(n.Series, c.wantSeries);
        EXPECT_EQ(counter, c.wantCounter);
    }
    int counter = 7;
    QStringList names;
    // Repeated calls share one counter, so each call numbers the next picture.
    for (int i = 0; i < 3; ++i)
        names << NameAndSeries("", "Urlaub", counter, "x.jpg").Name;
    EXPECT_EQ(names, QStringList({ "Urlaub_0007", "Urlaub_0008", "Urlaub_0009" }));
    EXPECT_EQ(counter, 10);
}

TEST(ImportRules, NamesTheCatalogueCanHold)
{
    EXPECT_EQ(CatalogueSafeFileName(QStringLiteral("Bäume €.jpg")), QStringLiteral("Bäume €.jpg"));
    // Each character the catalogue's code page cannot hold becomes one underscore. A character
    // outside the basic plane, stored as a surrogate pair, also gives only one underscore.
    EXPECT_EQ(CatalogueSafeFileName(QStringLiteral("Ольга.jpg")), QStringLiteral("_____.jpg"));
    EXPECT_EQ(CatalogueSafeFileName(QStringLiteral("a\U0001F600b.jpg")), QStringLiteral("a_b.jpg"));
    EXPECT_TRUE(FitsCatalogue(QStringLiteral("Straße")));
    EXPECT_FALSE(FitsCatalogue(QStringLiteral("Ольга")));
}

TEST(ImportRules, TextCompanionsAreReadByContent)
{
    // The encoding is chosen from the bytes themselves: UTF-8 with or without the EF BB BF byte
    // order mark, or bytes in the platform's ANSI code page.
    EXPECT_EQ(DecodeTextFile(QStringLiteral("Bäume").toUtf8()), QStringLiteral("Bäume"));
    EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBF" + QStringLiteral("Bäume").toUtf8()),
        QStringLiteral("Bäume"));
    EXPECT_EQ(DecodeTextFile(codepage::toAnsi(QStringLiteral("Bäume"))), QStringLiteral("Bäume"));
}

TEST(IptcFieldTable, LookupsByExactName)
{
    EXPECT_EQ(IPTCDataSetOfName("Keywords"), 25);
    // Lookup by name is case-sensitive, and an unknown or empty name gives -1.
    EXPECT_EQ(IPTCDataSetOfName("keywords"), -1);
    EXPECT_EQ(IPTCDataSetOfName(""), -1);
    EXPECT_EQ(IPTCDataSetOfName("Caption Writer"), 122);
    const QStringList names = IPTCFieldNameList();
    ASSERT_EQ(names.size(), 31);
    EXPECT_EQ(names.first(), "Object name");
    EXPECT_EQ(names.last(), "Caption Writer");
}

TEST(XmlSchema, InstanceSkeletonAndStoredDefaults)
{
    const QString xsd = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
        "<xs:element name=\"Pixelhorst\"><xs:complexType><xs:sequence>"
        "<xs:element name=\"Ueberschrift\" type=\"xs:string\"/>"
        "<xs:element name=\"Ort\"><xs:complexType><xs:sequence>"
        "<xs:element name=\"Stadt\" type=\"xs:string\"/><xs:element name=\"Land\" type=\"xs:string\"/>"
        "</xs:sequence></xs:complexType></xs:element>"
        "</xs:sequence></xs:complexType></xs:element></xs:schema>");
    // The skeleton has one empty element for each named xs:element, nested as the complex types'
    // sequences nest.
    QDomDocument skeleton = SchemaInstanceSkeleton(xsd);
    EXPECT_EQ(skeleton.toString(-1),
        "<Pixelhorst><Ueberschrift/><Ort><Stadt/><Land/></Ort></Pixelhorst>");

    const std::map<QString, QString> stored { { "Stadt", "Rom" }, { "Ueberschrift", "Urlaub" } };
    // The callback is asked once per element name. An empty answer leaves the element without text
    // and adds no child, which the checks on "Land" confirm.
    LoadXMLDefaultsFromSetup(skeleton, [&](const QString &name) {
        const auto it = stored.find(name);
        return it == stored.end() ? QString() : it->second;
    });
    const QDomElement root = skeleton.documentElement();
    EXPECT_EQ(root.firstChildElement("Ueberschrift").text(), "Urlaub");
    EXPECT_EQ(root.firstChildElement("Ort").firstChildElement("Stadt").text(), "Rom");
    EXPECT_EQ(root.firstChildElement("Ort").firstChildElement("Land").text(), "");
    EXPECT_TRUE(root.firstChildElement("Ort").firstChildElement("Land").firstChildElement().isNull());

    // An unnamed top-level element becomes the root "XML".
    EXPECT_EQ(SchemaInstanceSkeleton(QStringLiteral(
                  "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element>"
                  "<xs:complexType><xs:sequence><xs:element name=\"A\"/></xs:sequence>"
                  "</xs:complexType></xs:element></xs:schema>"))
                  .toString(-1),
        "<XML><A/></XML>");
    // Text that does not parse gives a null document rather than an empty skeleton.
    EXPECT_TRUE(SchemaInstanceSkeleton("kein XML").isNull());
}
