// Keyword texts without catalogue or window: which texts count as XML documents, the plain
// keywords of either form and the toggle of one word in a list or a document.
#include "metadata/keywordtext.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString document = QStringLiteral(
    "<Bild><Ueberschrift>Alpen</Ueberschrift><Bildtext/><Fotograf>Sommer</Fotograf></Bild>");

TEST(KeywordText, TellsDocumentsFromPlainLists)
{
    const struct
    {
        const char *text;
        bool xml;
    } cases[] = {
        { "<Bild><Ueberschrift>Alpen</Ueberschrift></Bild>", true },
        { "   <Bild><Ueberschrift>Alpen</Ueberschrift></Bild>", true },
        { "\r\n\t<Bild/>", true },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Bild><a>x</a></Bild>", true },
        { "          <Bild><Ueberschrift>Alpen</Ueberschrift></Bild>", false }, // ten blanks
        { "<Rom, Pisa", false },
        { "<Bild><a>x</Bild>", false },
        { "<a>x</a><b>y</b>", false }, // two roots
        { "Rom, Pisa, <b>", false },
        { "", false },
        { "          ", false },
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(IsXmlKeywordText(text), c.xml) << c.text;
    }
}

TEST(KeywordText, PlainKeywordsOfEitherForm)
{
    // A plain list comes back as it is, whatever the schema says.
    EXPECT_EQ(PlainKeywordsOf(QStringLiteral("Rom, Pisa"), QStringLiteral("Ueberschrift")),
        QStringLiteral("Rom, Pisa"));
    EXPECT_EQ(PlainKeywordsOf(QStringLiteral("<Rom"), QString()), QStringLiteral("<Rom"));
    // The keyword element named by the schema; empty when the document lacks it.
    EXPECT_EQ(PlainKeywordsOf(document, QStringLiteral("Fotograf")), QStringLiteral("Sommer"));
    EXPECT_EQ(PlainKeywordsOf(document, QStringLiteral("Stichworte")), QString());
    // Without a keyword element name: every non-empty child text, " ," between them.
    EXPECT_EQ(PlainKeywordsOf(document, QString()), QStringLiteral("Alpen ,Sommer"));
    EXPECT_EQ(PlainKeywordsOf(QStringLiteral("<Bild><a><![CDATA[Rom & Pisa]]></a></Bild>"),
                  QStringLiteral("a")),
        QStringLiteral("Rom & Pisa"));
}

TEST(KeywordText, KeywordElementSearchOrder)
{
    const auto find = [](const char *xml, const QString &tag) {
        QDomDocument doc;
        EXPECT_TRUE(doc.setContent(QString::fromUtf8(xml)));
        return ElementText(FindKeywordElement(doc.documentElement(), tag));
    };
    const QString k = QStringLiteral("K");
    // The root's own children first, then child by child, each by the same rule.
    EXPECT_EQ(find("<R><A><K>tief</K></A><K>direkt</K></R>", k), QStringLiteral("direkt"));
    EXPECT_EQ(find("<R><A><B><K>a</K></B></A><C><K>c</K></C></R>", k), QStringLiteral("a"));
    EXPECT_EQ(find("<R><A><K>a</K><B><K>b</K></B></A></R>", k), QStringLiteral("a"));
    // The root itself is no candidate; names compare exactly.
    EXPECT_EQ(find("<K><k>klein</k></K>", k), QString());
    // No name: the root's first child element.
    EXPECT_EQ(find("<R>Text<A>erstes</A><B>zweites</B></R>", QString()), QStringLiteral("erstes"));
    EXPECT_EQ(find("<R>nur Text</R>", QString()), QString());
}

TEST(KeywordText, ToggleInList)
{
    const struct
    {
        const char *before;
        const char *word;
        const char *after;
        KeywordToggle what;
    } cases[] = {
        // The settled cases.
        { "a, w, b", "w", "a, b", KeywordToggle::Removed },
        { "w, a", "w", "a", KeywordToggle::Removed },
        { "a, w", "w", "a", KeywordToggle::Removed },
        { "w", "w", "", KeywordToggle::Removed },
        { "a", "w", "a, w", KeywordToggle::Appended },
        { "", "w", "w", KeywordToggle::FirstWord },
        { "a, b", "w", "a, b, w", KeywordToggle::Appended },
        // Presence is case-sensitive.
        { "a, W", "w", "a, W, w", KeywordToggle::Appended },
        // A word that is only part of another keyword is absent; nothing is cut out of it.
        { "Alpenblick, Rom", "Alpen", "Alpenblick, Rom, Alpen", KeywordToggle::Appended },
        { "Rom, Alpenblick", "blick", "Rom, Alpenblick, blick", KeywordToggle::Appended },
        { "New York, Rom", "York", "New York, Rom, York", KeywordToggle::Appended },
        { "Alpenblick, Alpen", "Alpen", "Alpenblick", KeywordToggle::Removed },
        // Twice present: the occurrence after a separator goes, one per toggle.
        { "w, a, w", "w", "w, a", KeywordToggle::Removed },
        // Lists typed with other separators.
        { "a,w,b", "w", "a,b", KeywordToggle::Removed },
        { "w;a", "w", "a", KeywordToggle::Removed },
        { "a\nw", "w", "a", KeywordToggle::Removed },
        // Keywords of several words.
        { "New York, Rom", "New York", "Rom", KeywordToggle::Removed },
        // A list of white space only holds no keyword.
        { "  \r\n", "w", "w", KeywordToggle::FirstWord },
        // A blank word changes nothing (it would match every separator).
        { "a, b", "", "a, b", KeywordToggle::None },
        { "a, b", " ", "a, b", KeywordToggle::None },
        { "", "", "", KeywordToggle::None },
        // A word with a separator or a control character is refused: it could not be toggled
        // out again, or would break an XML keyword text.
        { "a, b", ",", "a, b", KeywordToggle::None },
        { "a, b", "x;y", "a, b", KeywordToggle::None },
        { "a", "x\ny", "a", KeywordToggle::None },
        { "a", "x\x01", "a", KeywordToggle::None },
        { "", "\x1f", "", KeywordToggle::None },
        { "a", "x\ty", "a, x\ty", KeywordToggle::Appended },
    };
    for (const auto &c : cases) {
        KeywordToggle what = KeywordToggle::None;
        EXPECT_EQ(
            ToggleKeywordInList(QString::fromUtf8(c.before), QString::fromUtf8(c.word), &what),
            QString::fromUtf8(c.after))
            << c.before << " / " << c.word;
        EXPECT_EQ(what, c.what) << c.before << " / " << c.word;
    }
}

TEST(KeywordText, ToggleTwiceRestoresAtTheEnd)
{
    const QString once = ToggleKeywordInList(QStringLiteral("Rom, Pisa, Siena"), "Pisa");
    EXPECT_EQ(once, QStringLiteral("Rom, Siena"));
    EXPECT_EQ(ToggleKeywordInList(once, "Pisa"), QStringLiteral("Rom, Siena, Pisa"));
}

TEST(KeywordText, ToggleInDocument)
{
    KeywordToggle what = KeywordToggle::None;
    // The named keyword element, also one without text yet; the rest stays as it was.
    std::optional<QString> changed
        = ToggleKeywordInXml(document, QStringLiteral("Bildtext"), QStringLiteral("Rom"), &what);
    ASSERT_TRUE(changed);
    EXPECT_EQ(what, KeywordToggle::FirstWord);
    EXPECT_EQ(PlainKeywordsOf(*changed, QStringLiteral("Bildtext")), QStringLiteral("Rom"));
    EXPECT_EQ(PlainKeywordsOf(*changed, QString()), QStringLiteral("Alpen ,Rom ,Sommer"));
    EXPECT_TRUE(changed->contains(QStringLiteral("\n  <Ueberschrift>"))) << "two-blank indent";

    // No name: the root's first child; present words go.
    changed = ToggleKeywordInXml(*changed, QString(), QStringLiteral("Alpen"), &what);
    ASSERT_TRUE(changed);
    EXPECT_EQ(what, KeywordToggle::Removed);
    EXPECT_EQ(PlainKeywordsOf(*changed, QStringLiteral("Ueberschrift")), QString());

    // CDATA stays the element's text.
    changed = ToggleKeywordInXml(QStringLiteral("<Bild><a><![CDATA[Rom]]></a></Bild>"), QString(),
        QStringLiteral("Pisa"), &what);
    ASSERT_TRUE(changed);
    EXPECT_EQ(PlainKeywordsOf(*changed, QString()), QStringLiteral("Rom, Pisa"));

    // Nothing to change: no keyword element, no child, no document, a blank word.
    EXPECT_FALSE(ToggleKeywordInXml(document, QStringLiteral("Stichworte"), "w", &what));
    EXPECT_EQ(what, KeywordToggle::None);
    EXPECT_FALSE(ToggleKeywordInXml(QStringLiteral("<Bild>Text</Bild>"), QString(), "w"));
    EXPECT_FALSE(ToggleKeywordInXml(QStringLiteral("Rom, Pisa"), QString(), "w"));
    EXPECT_FALSE(ToggleKeywordInXml(document, QString(), QStringLiteral(" ")));
}

TEST(KeywordText, WordProblemsAreNamed)
{
    EXPECT_EQ(KeywordWordProblem(QStringLiteral("Rom")), QString());
    EXPECT_TRUE(KeywordWordProblem(QStringLiteral(",")).contains("Trennzeichen"));
    EXPECT_TRUE(KeywordWordProblem(QString(QChar(1))).contains("Steuerzeichen"));
    EXPECT_TRUE(KeywordWordProblem(QString(QChar(0))).contains("Steuerzeichen"));
    // A refused word leaves a document unchanged, and the document stays a document.
    EXPECT_FALSE(ToggleKeywordInXml(document, QString(), QString(QChar(0x1f))));
}

TEST(KeywordText, DeepDocumentsAreReadAndToggledAsPlainText)
{
    // 60,000 levels: far deeper than any schema, and deep enough to overflow a recursive walk.
    const int levels = 60000;
    const QString deep = QStringLiteral("<a>").repeated(levels) + QStringLiteral("Rom")
        + QStringLiteral("</a>").repeated(levels);
    EXPECT_FALSE(IsXmlKeywordText(deep));
    EXPECT_EQ(PlainKeywordsOf(deep, QStringLiteral("K")), deep);
    EXPECT_FALSE(ToggleKeywordInXml(deep, QStringLiteral("K"), QStringLiteral("Pisa")));
    EXPECT_EQ(ToggleKeywordInList(deep, QStringLiteral("Pisa")), deep + QStringLiteral(", Pisa"));

    // Up to the limit it is a document, and the keyword element is found at its bottom.
    const int limit = kMaxKeywordXmlDepth;
    const QString ok = QStringLiteral("<a>").repeated(limit - 1) + QStringLiteral("<K>Rom</K>")
        + QStringLiteral("</a>").repeated(limit - 1);
    ASSERT_TRUE(IsXmlKeywordText(ok));
    EXPECT_EQ(PlainKeywordsOf(ok, QStringLiteral("K")), QStringLiteral("Rom"));
    const auto toggled = ToggleKeywordInXml(ok, QStringLiteral("K"), QStringLiteral("Pisa"));
    ASSERT_TRUE(toggled);
    EXPECT_EQ(PlainKeywordsOf(*toggled, QStringLiteral("K")), QStringLiteral("Rom, Pisa"));
    EXPECT_FALSE(IsXmlKeywordText(QStringLiteral("<a>") + ok + QStringLiteral("</a>")));
}

} // namespace
