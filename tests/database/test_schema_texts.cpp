// Texts the catalogue and its users depend on, checked without a database.
#include "database/createscripts.h"
#include "database/defaultxsd.h"
#include "database/seriesname.h"
#include "keywords/keywordindex.h"
#include "users/tf_usersetup.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

// Only a trailing run of digits after underscores is cut off, together with every underscore
// before it: "Urlaub_2019_0012" keeps "_2019", "Urlaub__12" loses both underscores, and "Rom_12a"
// stays whole because its suffix is not all digits.
TEST(SeriesName, FollowsTheNamingRule)
{
    const struct
    {
        const char *name;
        const char *series;
    } cases[] = {
        { "Urlaub_0012", "Urlaub" },
        { "Urlaub_2019_0012", "Urlaub_2019" },
        { "Urlaub__12", "Urlaub" },
        { "Urlaub", "Urlaub" },
        { "Urlaub2019", "Urlaub2019" },
        { "_0012", "" },
        { "____", "" },
        { "Rom_12a", "Rom_12a" },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SeriesNameFromPictureName(QString::fromUtf8(c.name)), QString::fromUtf8(c.series))
            << c.name;
}

// Each single quote in the path and the password is doubled so it stays inside the quoted literal:
// "O'Neil" becomes "O''Neil" and "pa'ss" becomes "pa''ss".
TEST(CreationScripts, CreateStatementDoublesQuotesInsideValues)
{
    EXPECT_EQ(createscripts::CreateDatabaseStatement(QStringLiteral("srv:/data/O'Neil.fdb"),
                  QStringLiteral("SYSDBA"), QStringLiteral("pa'ss")),
        QStringLiteral("CREATE DATABASE 'srv:/data/O''Neil.fdb' user 'SYSDBA' password "
                       "'pa''ss';"));
}

TEST(CreationScripts, ContentScriptKeepsItsOrder)
{
    const QString text = createscripts::ContentScript().join(QLatin1Char('\n'));
    QStringList tables;
    const QRegularExpression table(
        QStringLiteral("^CREATE TABLE (\\w+)"), QRegularExpression::MultilineOption);
    // MultilineOption lets ^ match at every line start, so each table's name is captured once, in
    // the order the script creates them.
    for (auto it = table.globalMatch(text); it.hasNext();)
        tables << it.next().captured(1);
    // The expected names are in byte order (BILDER before BILD_2_SWI, USERTABLE before
    // USER_2_GROUPS), so a table added out of that order or renamed fails here.
    EXPECT_EQ(tables,
        QStringList({ "ADDITIONALWORDS", "ARCHIVMEDIEN", "BILDER", "BILD_2_SWI", "DIRECTORIES",
            "FOLDERS", "PICTURE_IN_FOLDER", "SETUP", "SETUPFIELDS", "STICHWORTINDEX", "USERGROUPS",
            "USERTABLE", "USER_2_GROUPS", "VERSIONEN", "XML_SCHEMA" }));
    // Generators first, the role last; the role follows a commit of everything else.
    EXPECT_TRUE(text.startsWith(QStringLiteral("CREATE GENERATOR AM_CD_NUMMER_GEN;")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("CREATE ROLE RDB$ADMIN;\n\nCOMMIT WORK;")));
    // Fifteen, the same as the number of tables captured above.
    EXPECT_EQ(text.count(QStringLiteral("TO SYSDBA WITH GRANT OPTION;")), 15);
}

TEST(CreationScripts, TriggerScriptEndsWithVersionTwelve)
{
    const QString text = createscripts::TriggerScript().join(QLatin1Char('\n'));
    // The trigger script ends its statements with ^, not with the semicolons the content script
    // uses, as its last two statements show.
    EXPECT_EQ(text.count(QStringLiteral("CREATE TRIGGER")), 23);
    EXPECT_TRUE(text.contains(QStringLiteral("new.AM_IntegerShit = gen_id(AM_CD_NUMMER_GEN,1);")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("INSERT INTO VERSIONEN (VE_ID, VE_VERSIONNUMMER)\n"
                                             "VALUES (1, 12)^\n\nCOMMIT WORK^")));
}

TEST(DefaultXsd, IsWellFormedWithTwentyElements)
{
    const QString text = DefaultXsdLines().join(QLatin1Char('\n'));
    QXmlStreamReader reader(text);
    int elements = 0;
    // On a parse error atEnd() turns true as well, so the loop stops there and the hasError check
    // below reports it.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement
            && reader.qualifiedName() == QLatin1String("xs:element"))
            ++elements;
    }
    EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString());
    EXPECT_EQ(elements, 21); // "Bild" and its twenty fields
    // The three lines before the element belong to the schema header; Bild sits at index 3 with
    // one tab of indent.
    EXPECT_EQ(DefaultXsdLines().at(3), QStringLiteral("\t<xs:element name=\"Bild\">"));
}

TEST(Grants, UserNamesMustBePlainIdentifiers)
{
    // The longest name accepted has 31 characters; one more is refused, as are a leading digit,
    // spaces, quotes, non-ASCII letters and a line end anywhere in the name.
    for (const char *good : { "HANS", "hans_2", "A$B", "X234567890123456789012345678901" })
        EXPECT_TRUE(TF_UserSetup::IsValidUserIdentifier(QString::fromUtf8(good))) << good;
    for (const char *bad : { "", "2HANS", "HANS;DROP", "HANS MEIER", "\"HANS\"", "HÄNS",
             "X2345678901234567890123456789012", "ANNA\n", "ANNA\r\n", "\nANNA" })
        EXPECT_FALSE(TF_UserSetup::IsValidUserIdentifier(QString::fromUtf8(bad))) << bad;
    // Names the server gives a meaning of its own: PUBLIC would hand every account the rights.
    for (const char *reserved : { "PUBLIC", "public", "RDB$X", "rdb$admin", "MON$USER", "SEC$X",
             "SELECT", "User", "GRANT", "ROLE" }) {
        // Reserved words are refused in any letter case, and names beginning with RDB$, MON$ or
        // SEC$ are refused too.
        EXPECT_FALSE(TF_UserSetup::IsValidUserIdentifier(QString::fromUtf8(reserved))) << reserved;
        EXPECT_TRUE(TF_UserSetup::UserNameProblem(QString::fromUtf8(reserved)).contains("reserviert"))
            << reserved;
    }
    // Only a whole reserved word is refused, so a name that merely starts with PUBLIC passes, and
    // SYSDBA is not on the reserved list.
    EXPECT_TRUE(TF_UserSetup::IsValidUserIdentifier("PUBLICUS"));
    EXPECT_TRUE(TF_UserSetup::IsValidUserIdentifier("SYSDBA"));
}

TEST(Grants, CoverOnlyExistingObjectsWithOptionAndGrantor)
{
    const QStringList statements = TF_UserSetup::GrantStatements(QStringLiteral("HANS"), true,
        QStringLiteral(" granted by SYSDBA"),
        { "BILDER", "KEYWORDTREES", "GPSTRACKS", "RDB$PAGES" }, { "GET_KEY", "GETCOUNTTABLE" },
        { "B_ID_GEN", "KWT_ID_GEN" });
    // Statements follow the function's own list of objects, in its order and spelling (GPSTracks,
    // get_key), and cover only those found among the given names, so RDB$PAGES gets none; the
    // grantor text starts with a space, hence the double space after "option".
    EXPECT_EQ(statements,
        QStringList({ "GRANT ALL on BILDER to HANS with grant option  granted by SYSDBA;",
            "GRANT ALL on GPSTracks to HANS with grant option  granted by SYSDBA;",
            "GRANT ALL on KEYWORDTREES to HANS with grant option  granted by "
            "SYSDBA;",
            "GRANT EXECUTE on PROCEDURE get_key to HANS with grant option  "
            "granted by SYSDBA;",
            "GRANT EXECUTE on PROCEDURE GetCountTable to HANS with grant option  "
            "granted by SYSDBA;",
            "GRANT USAGE on GENERATOR B_ID_GEN to HANS with grant option  granted "
            "by SYSDBA;",
            "GRANT USAGE on GENERATOR KWT_ID_GEN to HANS with grant option  "
            "granted by SYSDBA;" }));
    // Without the grant option and grantor the statement ends right after the user name.
    EXPECT_EQ(
        TF_UserSetup::GrantStatements(QStringLiteral("HANS"), false, QString(), { "SETUP" }, {}, {})
            .value(0),
        QStringLiteral("GRANT ALL on SETUP to HANS;"));
}

TEST(KeywordIndexPieces, SplitAtEverySingleSeparator)
{
    const struct
    {
        const char *text;
        QStringList pieces;
    } cases[] = {
        { "Rom,Pisa", { "Rom", "Pisa" } },
        { "Rom, Pisa", { "Rom", "", "Pisa" } },
        { "Rom.\r\nPisa;Siena", { "Rom", "", "", "Pisa", "Siena" } },
        // Line ends of every kind part words: no piece keeps a carriage return.
        { "Meer\r\nSee", { "Meer", "", "See" } },
        { "Meer\rSee\r", { "Meer", "See", "" } },
        { "Meer\nSee", { "Meer", "See" } },
    };
    // Each separator character ends a piece, so two adjacent ones leave an empty piece: "Rom,
    // Pisa" splits at the comma and again at the space.
    for (const auto &c : cases)
        EXPECT_EQ(KeywordIndexPieces(QString::fromLatin1(c.text)), c.pieces) << c.text;
    // Only the element texts of an XML document count, not the names of its elements.
    EXPECT_EQ(KeywordIndexPieces(QStringLiteral("<Bild><Ueberschrift>Rom</Ueberschrift></Bild>"))
                  .join(QString())
                  .trimmed(),
        QStringLiteral("Rom"));
    // Text that is not a whole element, or that starts with whitespace, counts as plain text
    // rather than XML.
    EXPECT_FALSE(IsXmlKeywordText(QStringLiteral("<Rom, Pisa")));
    EXPECT_FALSE(IsXmlKeywordText(QStringLiteral("           <a>x</a>")));
}

// The words of a document are those of what it says: references and entities are resolved
// before the text is split, so an escaped line end parts words like a written one and no word
// carries a piece of the markup.
TEST(KeywordIndexPieces, WordsOfADocumentComeFromItsDecodedText)
{
    // CDATA is not decoded, so "&amp;" in it stays literal and its semicolon splits it into
    // "&amp"; in plain text a reference stays undecoded the same way.
    const struct
    {
        const char *name;
        const char *text;
        QStringList words;
    } cases[] = {
        { "escaped line ends", "<Bild><Ort>Hamburg&#xd;\nStadt&#xd;</Ort></Bild>",
            { "Hamburg", "Stadt" } },
        { "decimal reference", "<Bild><Ort>Meer&#13;&#10;See</Ort></Bild>", { "Meer", "See" } },
        { "entities", "<Bild><Titel>Fish&amp;Chips &lt;neu&gt; &quot;Kai&quot;</Titel></Bild>",
            { "Fish&Chips", "<neu>", "\"Kai\"" } },
        { "cdata as it stands", "<Bild><Text><![CDATA[Rom &amp; Pisa]]></Text></Bild>",
            { "Rom", "&amp", "Pisa" } },
        { "attributes and comments say nothing",
            "<?xml version=\"1.0\"?><Bild art=\"Foto\"><!-- Notiz --><Ort>Wien</Ort></Bild>",
            { "Wien" } },
        { "tags part words", "<Bild><a>Rom</a><b>Pisa</b></Bild>", { "Rom", "Pisa" } },
        // Plain text is taken as it stands, references included.
        { "plain text", "Stadt&#xd; Hafen", { "Stadt&#xd", "Hafen" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Adjacent separators such as a decoded "\r\n" leave empty pieces; KeywordIndexWords drops
        // them, so only "Meer" and "See" remain.
        QStringList pieces = KeywordIndexPieces(QString::fromUtf8(c.text));
        EXPECT_EQ(KeywordIndexWords(pieces), c.words);
    }
}
