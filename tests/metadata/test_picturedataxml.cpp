/*
 * Tests reading a picture's XML side file into a defaults section and a picture section, date
 * conversion by regional layout, and the checks that refuse a file before its document is built.
 * The fixture writes bytes to one file in a temporary folder and loads it with the German locale.
 * Loading throws PictureDataXmlError for text that is not XML, for a missing file, and for
 * nesting, size, attributes, encodings and document types beyond the limits. Single values convert
 * only when read, so a bad date or counter throws alone while its neighbours still read. Setters
 * write text back into the document, and the boolean and date parsers are checked on their own.
 */
#include "metadata/localedatetime.h"
#include "metadata/picturedataxml.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The German layout is day.month.year with a 24-hour time.
const QLocale german(QLocale::German, QLocale::Germany);

class PictureDataXml : public ::testing::Test
{
protected:
    // EXPECT is used rather than ASSERT, since gtest's ASSERT macros only work in functions
    // returning void; each call truncates and rewrites the same file, whose name holds a space.
    std::unique_ptr<IXMLXmlType> load(const QByteArray &content)
    {
        const QString path = dir.filePath(QStringLiteral("Bild 1.xml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        return LoadPictureDataXml(path, german);
    }

    // QTemporaryDir removes the folder and its file when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(PictureDataXml, FullDocumentReadsEveryValue)
{
    auto xml = load("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<xml>\n"
                    "  <defaults>\n"
                    "    <date>28.12.2017 14:05:09</date>\n"
                    "    <picturename>Weihnachten</picturename>\n"
                    "    <counter> 12 </counter>\n"
                    "    <new>true</new>\n"
                    "    <keywords>Familie, Schnee</keywords>\n"
                    "  </defaults>\n"
                    "  <picture>\n"
                    "    <picturename>Bescherung unterm Baum</picturename>\n"
                    "    <date>24.12.2017 18:30:00</date>\n"
                    "    <keywords>Geschenke; Kerzen, Großeltern</keywords>\n"
                    "    <new>0</new>\n"
                    "  </picture>\n"
                    "</xml>\n");
    // The counter text " 12 " is trimmed to 12, "true" and "0" give the two booleans, and keyword
    // text comes back unsplit.
    IXMLDefaultsType &d = xml->defaults();
    EXPECT_EQ(d.date(), QDateTime(QDate(2017, 12, 28), QTime(14, 5, 9)));
    EXPECT_EQ(d.picturename(), "Weihnachten");
    EXPECT_EQ(d.counter(), 12);
    EXPECT_TRUE(d.isNew());
    EXPECT_EQ(d.keywords(), "Familie, Schnee");
    IXMLPictureType &p = xml->picture();
    EXPECT_EQ(p.picturename(), "Bescherung unterm Baum");
    EXPECT_EQ(p.date(), QDateTime(QDate(2017, 12, 24), QTime(18, 30)));
    EXPECT_EQ(p.keywords(), QString::fromUtf8("Geschenke; Kerzen, Großeltern"));
    EXPECT_FALSE(p.isNew());
}

TEST_F(PictureDataXml, OnlyKeywordsLeavesEverythingElseBlankOrUnconvertible)
{
    auto xml = load("<xml><defaults><keywords>Urlaub</keywords></defaults></xml>");
    IXMLDefaultsType &d = xml->defaults();
    EXPECT_EQ(d.keywords(), "Urlaub");
    // The name is only checked as blank after trimming; date, counter and new have no text to
    // convert, so each of them throws.
    EXPECT_TRUE(d.picturename().trimmed().isEmpty());
    EXPECT_THROW(d.date(), PictureDataXmlError);
    EXPECT_THROW(d.counter(), PictureDataXmlError);
    EXPECT_THROW(d.isNew(), PictureDataXmlError);
}

TEST_F(PictureDataXml, MissingPictureElementReadsAsBlankAndIsCreated)
{
    auto xml = load("<xml><defaults><counter>3</counter></defaults></xml>");
    IXMLPictureType &p = xml->picture();
    EXPECT_TRUE(p.picturename().isEmpty());
    EXPECT_TRUE(p.keywords().isEmpty());
    EXPECT_THROW(p.date(), PictureDataXmlError);
    // Reading picture() added the missing element to the document.
    EXPECT_FALSE(xml->document().documentElement().firstChildElement("picture").isNull());
    EXPECT_EQ(xml->defaults().counter(), 3);
}

TEST_F(PictureDataXml, MalformedDateFailsAloneWhileOtherValuesStillRead)
{
    auto xml = load("<xml><picture><date>31.02.2017 10:00:00</date>"
                    "<picturename>Fasching</picturename><keywords>Kostüm</keywords>"
                    "</picture></xml>");
    // 31 February is not a date, so only this read throws.
    EXPECT_THROW(xml->picture().date(), PictureDataXmlError);
    EXPECT_EQ(xml->picture().picturename(), "Fasching");
    EXPECT_EQ(xml->picture().keywords(), QString::fromUtf8("Kostüm"));
}

TEST_F(PictureDataXml, FileThatIsNoXmlOrCannotBeReadThrows)
{
    EXPECT_THROW(load("Stichworte: Urlaub, Meer\n"), PictureDataXmlError);
    // An unclosed defaults element is not well-formed.
    EXPECT_THROW(load("<xml><defaults></xml>"), PictureDataXmlError);
    EXPECT_THROW(LoadPictureDataXml(dir.filePath("fehlt.xml"), german), PictureDataXmlError);
    // Nested entities that would expand to a million characters are refused, not expanded.
    QByteArray bomb = "<!DOCTYPE xml [<!ENTITY a \"aaaaaaaaaa\">";
    // Each entity b to f names the one before it ten times: a has 10 characters, so b has 100 and
    // f has a million.
    for (char name = 'b', inner = 'a'; name <= 'f'; inner = name++)
        bomb += QByteArray("<!ENTITY ") + name + " \""
            + QByteArray("&").append(inner).append(';').repeated(10) + "\">";
    bomb += "]><xml><defaults><keywords>&f;</keywords></defaults></xml>";
    EXPECT_THROW(load(bomb), PictureDataXmlError);
}

// Builds count attributes a0="1" a1="1" and so on, each after a blank; a count of 0 gives empty
// text.
static QByteArray manyAttributes(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += " a" + QByteArray::number(i) + "=\"1\"";
    return text;
}

TEST_F(PictureDataXml, DeepOrHugeFilesAreRefusedBeforeTheirDocumentIsBuilt)
{
    // 100,000 levels took 23 s inside the DOM, a million (7 MB) minutes; the streaming check
    // refuses them before.
    const struct
    {
        QByteArray content;
        const char *messagePart;
    } cases[] = {
        { "<xml>" + QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000)
                + "</xml>",
            "zu tief verschachtelt (mehr als 64 Ebenen, Zeile 1)" },
        { "<xml><defaults><keywords>" + QByteArray(kMaxPictureDataXmlSize, 'a')
                + "</keywords></defaults></xml>",
            "zu groß" },
        { "<xml>" + QByteArray("<a>").repeated(1000000) + QByteArray("</a>").repeated(1000000)
                + "</xml>",
            "zu groß" },
        // One element of 100,000 attributes kept Qt's reader busy for most of a minute.
        { "<xml>\n<defaults" + manyAttributes(100000) + "/></xml>",
            "zu viele Attribute in einem Element (mehr als 256, Zeile 2)" },
        { "<xml>\n<defaults" + manyAttributes(kMaxXmlAttributes + 1) + "/></xml>",
            "zu viele Attribute in einem Element (mehr als 256, Zeile 2)" },
    };
    for (const auto &c : cases) {
        try {
            load(c.content);
            // This line is reached only when load returned, which counts as a failure naming the
            // expected message.
            ADD_FAILURE() << c.messagePart;
        } catch (const PictureDataXmlError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.messagePart)))
                << e.what();
        }
    }
    // Nesting as deep as the limit, and as many attributes, is still a document.
    EXPECT_EQ(load("<xml><defaults" + manyAttributes(kMaxXmlAttributes)
                  + "><keywords>Sand</keywords></defaults></xml>")
                  ->defaults()
                  .keywords(),
        "Sand");
    // A chain of 61 nested x elements inside xml still loads and reads.
    const auto ok = load("<xml><defaults><keywords>Meer</keywords></defaults>"
        + QByteArray("<x>").repeated(61) + QByteArray("</x>").repeated(61) + "</xml>");
    EXPECT_EQ(ok->defaults().keywords(), "Meer");
}

// The check reads what the reader will read: a declared encoding it cannot scan is refused, a
// document type is read as the reader applies it (default attributes refused, entities bounded).
TEST_F(PictureDataXml, EncodingsAndDocumentTypesTheCheckCannotPassAreRefused)
{
    // The body carries 1000 attributes, which is beyond the limit, so an encoding that hides its
    // markup from the byte scan must be refused by its declared name or the document would pass.
    const QByteArray body = "<xml><defaults" + manyAttributes(1000) + "/></xml>";
    QStringEncoder ebcdic("IBM037");
    // Without an IBM037 converter the test stops here.
    ASSERT_TRUE(ebcdic.isValid());
    const QByteArray ebcdicBody = ebcdic(QString::fromLatin1(body));
    // These are 1000 empty elements; ten references to the entity holding them add 10,000.
    const QByteArray elements = QByteArray("<a/>").repeated(1000);
    const struct
    {
        const char *name;
        QByteArray content;
        const char *refusal; // nullptr: read, keywords "Sand"
    } cases[] = {
        // "+ADw-" is "<" in UTF-7: no markup shows in the bytes.
        { "UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + QByteArray(body).replace("<", "+ADw-"),
            "Zeichenkodierung \u201EUTF-7\u201C wird nicht unterstützt" },
        { "IBM037", "<?xml version=\"1.0\" encoding=\"IBM037\"?>" + ebcdicBody,
            "Zeichenkodierung \u201EIBM037\u201C wird nicht unterstützt" },
        { "IBM037 throughout, its declaration too",
            QByteArray(ebcdic(QStringLiteral("<?xml version=\"1.0\" encoding=\"IBM037\"?>"))) + ebcdicBody,
            "Zeichenkodierung \u201EIBM037\u201C wird nicht unterstützt" },
        { "IBM037 behind a byte order mark",
            "\xEF\xBB\xBF<?xml version='1.0' encoding='ibm037'?>" + ebcdicBody,
            "Zeichenkodierung \u201Eibm037\u201C wird nicht unterstützt" },
        { "default attribute",
            "<!DOCTYPE xml [<!ATTLIST defaults x CDATA \"1\">]>\n"
            "<xml><defaults><keywords>Sand</keywords></defaults></xml>",
            "Vorgabewerte (wird nicht unterstützt, Zeile 2)" },
        { "default attributes on many elements",
            "<!DOCTYPE xml [<!ATTLIST a" + manyAttributes(200).replace("=\"1\"", " CDATA \"1\"")
                + ">]><xml>" + QByteArray("<a/>").repeated(20000) + "</xml>",
            "Vorgabewerte" },
        { "entity of elements", "<!DOCTYPE xml [<!ENTITY e \"" + elements + "\">]><xml>"
                + QByteArray("&e;").repeated(10) + "</xml>",
            "vergrößern das Dokument zu stark" },
        { "ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                "<xml><defaults><keywords>Sand</keywords></defaults></xml>",
            nullptr },
        { "windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
                "<xml><defaults><keywords>Sand</keywords></defaults></xml>",
            nullptr },
        { "UTF-16", QByteArray("\xFF\xFE")
                + QByteArray(QStringEncoder(QStringEncoder::Utf16LE)(QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
                    "<xml><defaults><keywords>Sand</keywords></defaults></xml>"))),
            nullptr },
        { "attributes without defaults, a small entity",
            "<!DOCTYPE xml [<!ATTLIST defaults x CDATA #IMPLIED><!ENTITY s \"Sand\">]>"
            "<xml><defaults><keywords>&s;</keywords></defaults></xml>",
            nullptr },
    };
    // Messages quote the encoding as declared, so ibm037 keeps its lower case; ISO-8859-1,
    // windows-1252, BOM-marked UTF-16, an #IMPLIED attribute and a four-letter entity all load.
    for (const auto &c : cases) {
        try {
            const auto xml = load(c.content);
            // A load that returns must belong to a case with no refusal.
            EXPECT_EQ(c.refusal, nullptr) << c.name;
            EXPECT_EQ(xml->defaults().keywords(), "Sand") << c.name;
        } catch (const PictureDataXmlError &e) {
            // ASSERT here ends the test at the first unexpected refusal, naming its case.
            ASSERT_NE(c.refusal, nullptr) << c.name << ": " << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.refusal)))
                << c.name << ": " << e.what();
        }
    }
}

TEST_F(PictureDataXml, WriteAccessorsReadBack)
{
    // Both sections start absent in this document, yet the setters still write their values.
    auto xml = load("<xml/>");
    IXMLDefaultsType &d = xml->defaults();
    d.setDate(QDateTime(QDate(2017, 12, 28), QTime(14, 5, 9)));
    d.setPicturename("Silvester");
    d.setCounter(-4);
    d.setNew(true);
    d.setKeywords("Feuerwerk");
    // The later keywords text is the one the document holds.
    d.setKeywords("Raketen");
    IXMLPictureType &p = xml->picture();
    p.setPicturename("Sekt");
    p.setDate(QDateTime(QDate(2018, 1, 1), QTime(0, 0)));
    p.setKeywords("Mitternacht");
    p.setNew(false);

    // toString(-1) writes without any added whitespace, so the element texts compare exactly.
    const QString written = xml->document().toString(-1);
    EXPECT_TRUE(written.contains("<date>28.12.2017 14:05:09</date>")) << written.toStdString();
    EXPECT_TRUE(written.contains("<keywords>Raketen</keywords>")) << written.toStdString();
    EXPECT_EQ(d.date(), QDateTime(QDate(2017, 12, 28), QTime(14, 5, 9)));
    EXPECT_EQ(d.counter(), -4);
    EXPECT_TRUE(d.isNew());
    EXPECT_EQ(p.date(), QDateTime(QDate(2018, 1, 1), QTime(0, 0)));
    EXPECT_FALSE(p.isNew());
}

TEST(PictureDataXmlBoolean, WordsAndNumbersConvertOtherTextThrows)
{
    // Words compare case-insensitively after trimming, and a number is true unless it is 0, as -2
    // shows; other words and empty text throw.
    const std::pair<const char *, std::optional<bool>> cases[] = {
        { "true", true },
        { " FALSE ", false },
        { "1", true },
        { "0", false },
        { "-2", true },
        { "ja", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto &[text, expected] : cases) {
        QDomDocument document;
        document.setContent(QStringLiteral("<xml><picture><new>%1</new></picture></xml>")
                                .arg(QString::fromUtf8(text)));
        // The object is built straight from a DOM, so the file checks of LoadPictureDataXml play
        // no part.
        IXMLXmlType xml(document, german);
        if (expected)
            EXPECT_EQ(xml.picture().isNew(), *expected) << text;
        else
            EXPECT_THROW(xml.picture().isNew(), PictureDataXmlError) << text;
    }
}

struct DateCase
{
    QLocale locale;
    const char *text;
    QDateTime expected; // invalid: the text does not convert
};

// Surrounding blanks are trimmed, seconds and the whole time are optional, single digits and
// two-digit years (17 gives 2017) are read, and leap days follow the calendar; ISO or US layout,
// hour 24, a trailing word or an hour without minutes fail.
TEST(LocaleDateTime, ReadsTheRegionalLayoutAndRejectsEverythingElse)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QDateTime none;
    const DateCase cases[] = {
        { german, "28.12.2017 14:05:09", QDateTime(QDate(2017, 12, 28), QTime(14, 5, 9)) },
        { german, "  28.12.2017  ", QDateTime(QDate(2017, 12, 28), QTime(0, 0)) },
        { german, "1.2.2017 8:05", QDateTime(QDate(2017, 2, 1), QTime(8, 5)) },
        { german, "28.12.17 14:05", QDateTime(QDate(2017, 12, 28), QTime(14, 5)) },
        { german, "29.02.2016 23:59:59", QDateTime(QDate(2016, 2, 29), QTime(23, 59, 59)) },
        { german, "2017-12-28 14:05:09", none },
        { german, "12/28/2017", none },
        { german, "29.02.2017", none },
        { german, "28.13.2017", none },
        { german, "28.12.2017 24:00", none },
        { german, "28.12.2017 14:05:09 Uhr", none },
        { german, "28.12.2017 14", none },
        { german, "", none },
        { german, "Weihnachten", none },
        { us, "12/28/2017 2:05:09 PM", QDateTime(QDate(2017, 12, 28), QTime(14, 5, 9)) },
        { us, "12/28/2017 12:00 am", QDateTime(QDate(2017, 12, 28), QTime(0, 0)) },
        { us, "28.12.2017", none },
    };
    // For US English the time is 12-hour with AM or PM in either case, and 12:00 am is midnight.
    for (const DateCase &c : cases) {
        const auto parsed = LocaleStringToDateTime(QString::fromUtf8(c.text), c.locale);
        if (c.expected.isValid()) {
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(*parsed, c.expected) << c.text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        }
    }
}

TEST(LocaleDateTime, WrittenTextReadsBack)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QDateTime value(QDate(2009, 3, 7), QTime(21, 4, 5));
    EXPECT_EQ(LocaleDateTimeToString(value, german), "07.03.2009 21:04:05");
    // Midnight is written as the date alone.
    EXPECT_EQ(
        LocaleDateTimeToString(QDateTime(QDate(2009, 3, 7), QTime(0, 0)), german), "07.03.2009");
    // Writing and then reading with the same locale gives the value back for the German, US and
    // Japanese layouts.
    for (const QLocale &locale : { german, us, QLocale(QLocale::Japanese, QLocale::Japan) })
        EXPECT_EQ(LocaleStringToDateTime(LocaleDateTimeToString(value, locale), locale), value)
            << locale.name().toStdString();
}

} // namespace
