// The statements of the quick search, the search dialog and the picture series, the free SQL
// condition's containment, the quick search's history and the series name rules.
#include "freesqlcases.h"
#include "mainwindow/tf_main.h"
#include "platform/db/sqltext.h"
#include "search/searchstatement.h"

#include <gtest/gtest.h>

namespace {

QStringList head()
{
    // The common opening lines every statement here begins with; the tests compare whole
    // statements line by line against it.
    return SearchHeadLines();
}

SearchDialogInput workedExample()
{
    // The keywords panel is rolled out with the text "Urlaub -Regen" and linked by "or" (third
    // field false). The picture-date panel covers one month.
    SearchDialogInput in;
    in.keywords = { true, QStringLiteral("Urlaub -Regen"), false };
    in.pictureDate = { true, QDate(2017, 6, 1), QDate(2017, 6, 30) };
    return in;
}

TEST(SearchDialogStatement, WorkedExampleWritesIsoDatesAndTheFollowingDayAsExclusiveBound)
{
    const SearchDialogStatement s = BuildSearchDialogStatement(workedExample());
    // A leading "and" joins the conditions to the head, and each panel sits in its own
    // parentheses. The link word "or" ends every term line of a panel except the last. The upper
    // date bound is exclusive and is the day after the "to" date, so the 30th becomes the 1st of
    // the next month and the whole last day is searched.
    const QStringList conditions { "and", "(", "B_KEYWORDS containing 'Urlaub' or",
        "B_KEYWORDS not containing 'Regen'", ")", "and", "(", "B_PictureDate >= '2017-06-01'",
        "and", "B_PictureDate < '2017-07-01'", ")" };
    EXPECT_FALSE(s.refused);
    EXPECT_EQ(s.conditions, conditions);
    EXPECT_EQ(s.lines, head() + conditions + QStringList { DefaultSearchOrder() });
    // The saved where clause is the conditions without the leading "and", so it starts at "(".
    EXPECT_EQ(s.lastWhereClause, conditions.mid(1));
    EXPECT_EQ(s.lastWhereClause.first(), QStringLiteral("("));
}

TEST(SearchDialogStatement, EachPanelAddsItsColumnWithItsLink)
{
    struct Case
    {
        const char *name;
        // A pointer to member lets one loop fill a different text panel of a fresh input each
        // time.
        SearchTextPanel SearchDialogInput::*panel;
        const char *column;
    };
    const Case cases[] = {
        { "keywords", &SearchDialogInput::keywords, "B_KEYWORDS" },
        { "name", &SearchDialogInput::name, "B_PICTURENAME" },
        { "series", &SearchDialogInput::series, "B_BILDSERIE" },
        { "user", &SearchDialogInput::user, "B_CREATEUSER" },
    };
    for (const Case &c : cases) {
        for (const bool linkAnd : { true, false }) {
            SCOPED_TRACE(std::string(c.name) + (linkAnd ? " und" : " oder"));
            SearchDialogInput in;
            // The phrase "am Meer" comes out before the word, as the search grammar orders it. The
            // apostrophe in Rock'n'Roll is doubled.
            in.*c.panel = { true, QStringLiteral("Rock'n'Roll -\"am Meer\""), linkAnd };
            const QString column = QString::fromLatin1(c.column);
            const QString link = linkAnd ? QStringLiteral(" and") : QStringLiteral(" or");
            EXPECT_EQ(BuildSearchDialogStatement(in).conditions,
                (QStringList { "and", "(", column + " not like '%am Meer%'" + link,
                    column + " containing 'Rock''n''Roll'", ")" }));
        }
    }
}

TEST(SearchDialogStatement, DatePanelsUseTheirColumns)
{
    SearchDialogInput in;
    // Leap day and year end: from 28 February the exclusive bound is 29 February, and from 31
    // December it is 1 January of the next year.
    in.importDate = { true, QDate(2020, 2, 28), QDate(2020, 2, 28) };
    in.changeDate = { true, QDate(2020, 12, 31), QDate(2020, 12, 31) };
    EXPECT_EQ(BuildSearchDialogStatement(in).conditions,
        (QStringList { "and", "(", "B_CreateDate >= '2020-02-28'", "and",
            "B_CreateDate < '2020-02-29'", ")", "and", "(", "B_ChangeDate >= '2020-12-31'",
            "and", "B_ChangeDate < '2021-01-01'", ")" }));
}

TEST(SearchDialogStatement, EmptyAndCollapsedPanelsAddNothing)
{
    SearchDialogInput in;
    // A panel adds conditions only when it is rolled out and its text is not blank. The dates of a
    // collapsed date panel are ignored. Free SQL made only of blanks and line breaks adds nothing,
    // even when allowed and rolled out.
    in.keywords = { true, QStringLiteral("   "), true }; // expanded, blank
    in.name = { false, QStringLiteral("Urlaub"), true }; // collapsed, filled
    in.pictureDate = { false, QDate(2017, 1, 1), QDate(2017, 1, 2) };
    in.sqlAllowed = true;
    in.sqlExpanded = true;
    in.sql = QStringLiteral("  \n ");
    const SearchDialogStatement s = BuildSearchDialogStatement(in);
    EXPECT_TRUE(s.conditions.isEmpty());
    EXPECT_TRUE(s.lastWhereClause.isEmpty());
    EXPECT_EQ(s.lines, head() + QStringList { DefaultSearchOrder() });
}

TEST(SearchDialogStatement, QualityAloneAndTheSortPanel)
{
    SearchDialogInput in;
    in.useQuality = true;
    in.quality = 4;
    in.sortExpanded = true;
    // The four sort indices are written, in the order given, as UG_GROUPNAME, B_FILESIZE,
    // B_PICTUREDATE, B_ID. "order by " stands on a line of its own. The item and column lists are
    // parallel, with indices 0 to 14.
    in.sort = { 14, 9, 0, 3 };
    const SearchDialogStatement s = BuildSearchDialogStatement(in);
    EXPECT_EQ(s.conditions,
        (QStringList { "and", "(", "B_QUALITY >= 4 or B_QUALITY is null", ")" }));
    EXPECT_EQ(s.lastWhereClause, (QStringList { "(", "B_QUALITY >= 4 or B_QUALITY is null", ")" }));
    EXPECT_EQ(s.lines.mid(s.lines.size() - 2),
        (QStringList { "order by ", "UG_GROUPNAME,B_FILESIZE,B_PICTUREDATE,B_ID" }));
    EXPECT_EQ(SortItems().size(), 15);
    EXPECT_EQ(SortColumns().size(), 15);
}

TEST(SearchDialogStatement, FreeSqlIsParenthesisedOnOwnLinesAndNeedsTheRight)
{
    SearchDialogInput in;
    in.sqlExpanded = true;
    in.sql = QStringLiteral("B_QUALITY > 3 -- )");
    // sqlAllowed is still false, so the rolled-out free SQL is dropped without a refusal.
    EXPECT_TRUE(BuildSearchDialogStatement(in).conditions.isEmpty()) << "without the right";

    in.sqlAllowed = true;
    EXPECT_EQ(BuildSearchDialogStatement(in).conditions,
        (QStringList { "and", "(", "B_QUALITY > 3 -- )", ")" }));

    // This text closes the parenthesis that is opened for it, so the whole statement is refused
    // and no line is produced.
    in.sql = QStringLiteral("1=1) or (1=1");
    const SearchDialogStatement refused = BuildSearchDialogStatement(in);
    EXPECT_TRUE(refused.refused);
    EXPECT_TRUE(refused.lines.isEmpty());
}

// Conditions that stay inside their parentheses.
const char *const kContainedFreeSql[]
    = { "B_QUALITY > 3", "(B_QUALITY > 3) or (B_FILESIZE < 1000)", "B_PICTURENAME = 'a)b'",
          "B_QUALITY > 3 -- )", "B_PICTURENAME = 'it''s (x'", "\"B_QUALITY\" > 3 /* ) ; */",
          "B_QUALITY > 3 -- ;\nand B_FILESIZE > 0", "B_PICTURENAME = q'[it's (x]'",
          "B_PICTURENAME = Q'{a)}'", "B_PICTURENAME = q'<)>'", "B_PICTURENAME = q'!a'')!'",
          "B_PICTURENAME = q'(a(b)'", "B_PICTURENAME = x'41' or B_PICTURENAME = _UTF8 'a)'",
          "\"A\"\"B\" = 1 /* -- ) */ and (B_ID = 1)", "B_ID = 1\t--\t)" };

TEST(FreeSqlContainment, AcceptsConditionsThatStayInsideTheirParentheses)
{
    // Parentheses and quotes inside literals, quoted names, comments and the q'…' forms are read
    // as the server reads them, so none of them counts as leaving the condition.
    for (const char *text : kContainedFreeSql)
        EXPECT_TRUE(ContainedSqlCondition(QString::fromUtf8(text))) << text;
}

TEST(FreeSqlContainment, RefusesBreakOutsAndUnterminatedText)
{
    // Each text either leaves its parentheses as the server reads it or ends inside an open
    // literal, comment or quoted name.
    for (const char *text : { "1=1) or (1=1", "1=1; delete from BILDER", "B_QUALITY > 3 /*",
             "B_PICTURENAME = 'abc", "(B_QUALITY > 3", "\"B_QUALITY > 3",
             "B_PICTURENAME = 'x' ) or ( 'y' = 'y'",
             // Alternative literals end at their own closing pair, not at a doubled quote.
             "q'[']' = '''' ) or ( 1=1 --'", "Q'{'}' = '' ) or ( 1=1 --'",
             "q'<'>' = 'x' ) or ( 'a' = 'a'", "q'!'!' = '' ) or ( 1=1 --'",
             "q'[' = ']' ) or ( 1=1 --'", "B_PICTURENAME = q'[never closed",
             "B_PICTURENAME = q'[x]' ) or ( 1=1", "B_PICTURENAME = q'", "q' x '",
             "q''' = 1", "B_ID=1q'[ ]' ) or ( 1=1 --'", "aq'[x]'",
             "\u00e4q'[ ]' ) or ( 1=1 --'",
             // Quoted names and comments hide nothing the server reads.
             "\"B_ID\" = 1 ) or ( \"x\" = \"x\"", "/* */ ) or ( /* */ 1=1",
             "1=1 /* ) */ ) or ( 1=1", "B_ID = 1 -- x\r) or (1=1",
             "B_ID = 1 -- x\u2028) or (1=1", "B_ID = 1 -- x\v) or (1=1",
             "B_ID = 1 -- x\f) or (1=1", "B_ID = 1 /* x */ ; select 1 from rdb$database" })
        EXPECT_FALSE(ContainedSqlCondition(QString::fromUtf8(text))) << text;
}

// The connection carries text in Windows-1252 and sends "?" for every other character, so
// q'α β' reads as a literal up to the last "α'" here but as q'? ?' on the server. A condition
// with such a character is refused by name; the check reads what the server will get.
TEST(FreeSqlCharacterSet, CharactersTheConnectionCannotCarryAreRefusedByName)
{
    struct Case
    {
        const char *text;
        const char *named; // as the message names it
    };
    const Case cases[] = {
        { "q'α β' = ' ' ) or ( 1=1 -- α'", "„α“ (U+03B1)" },
        { "Q'ж ж' = ' ' ) or ( 1=1 -- ж'", "„ж“ (U+0436)" },
        { "q'ł}' = '}' ) or ( 1=1 -- ł'", "„ł“ (U+0142)" },
        { "q'😀 😀' = ' ' ) or ( 1=1 -- 😀'", "„😀“ (U+1F600)" },
        { "B_ID = 1 -- Kommentar mit Ω", "„Ω“ (U+03A9)" },
        { "B_PICTURENAME = 'Δelta'", "„Δ“ (U+0394)" },
        { "B_PICTURENAME = '\u2028'", "(U+2028)" },
        { "B_PICTURENAME = 'x' and B_KEYWORDS containing '\u200b'", "(U+200B)" },
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        // The refusal text is the common message followed by the character and its code point. The
        // statement builder gives back the same text in refusal.
        const QString why = FreeSqlRefusal(text);
        EXPECT_TRUE(why.startsWith(RefusedSqlMessage())) << why.toStdString();
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.named))) << why.toStdString();
        SearchDialogInput in;
        in.sqlAllowed = in.sqlExpanded = true;
        in.sql = text;
        const SearchDialogStatement s = BuildSearchDialogStatement(in);
        EXPECT_TRUE(s.refused);
        EXPECT_EQ(s.refusal, why);
        EXPECT_TRUE(s.lines.isEmpty());
    }
    // Why: read as the server gets it, the first condition leaves its parentheses.
    const QString attack = QString::fromUtf8("q'α β' = ' ' ) or ( 1=1 -- α'");
    // After the server's character replacement the literal ends earlier and the parentheses are
    // left, which is why such characters are refused before the containment check.
    EXPECT_FALSE(ContainedSqlCondition(db::sqltext::asServerReads(attack)));
}

// What the statement carries is the text that was checked: the server gets the same characters.
TEST(FreeSqlCharacterSet, TheStatementCarriesTheCheckedTextUnchanged)
{
    SearchDialogInput in;
    in.sqlAllowed = in.sqlExpanded = true;
    // €, Œ, Ÿ, ž, „ “ and – all have places in Windows-1252, so this text passes unchanged.
    in.sql = QString::fromUtf8("B_PICTURENAME = q'[„Zitat“ € – Œuvre]' or B_KEYWORDS containing "
                               "'Straße'\n-- Ÿ ž\nor B_ID = 1");
    const SearchDialogStatement s = BuildSearchDialogStatement(in);
    ASSERT_FALSE(s.refused) << s.refusal.toStdString();
    EXPECT_EQ(
        s.conditions, (QStringList { "and", "(" } + in.sql.split('\n') + QStringList { ")" }));
    const QString sent = s.lines.join('\n');
    EXPECT_EQ(db::sqltext::asServerReads(sent), sent);
    // firstUnsendable gives -1 when every character can be sent.
    EXPECT_EQ(db::sqltext::firstUnsendable(sent), -1);
}

TEST(FreeSqlReach, OrdinaryConditionsStayAllowed)
{
    for (const char *text : kOrdinaryFreeSql)
        EXPECT_EQ(FreeSqlRefusal(QString::fromUtf8(text)), QString()) << text;
    // "1e5" is a number, and "1and(" splits into a number and the built-in word "and", so both are
    // allowed. By contrast "1or MY_FUNC(" is refused further below.
    EXPECT_EQ(FreeSqlRefusal(QStringLiteral("B_FILESIZE < 1e5 and B_ID = 1and(B_QUALITY > 2)")),
        QString());
    // Whatever the containment check accepts passes the whole check.
    for (const char *text : kContainedFreeSql)
        EXPECT_EQ(FreeSqlRefusal(QString::fromUtf8(text)), QString()) << text;
    // Words that are refused outside literals are text inside them.
    for (const char *text :
        { "B_PICTURENAME = 'select gen_id(x, 1) from next value for execute procedure'",
            "B_KEYWORDS containing q'[) or (select 1]' -- select gen_id(" })
        EXPECT_EQ(FreeSqlRefusal(QString::fromUtf8(text)), QString()) << text;
}

// A condition reads only the picture row it stands in and changes nothing: subqueries (they
// would read rows the visibility rule hides), generators, procedures and functions outside the
// built-in list are refused, in every spelling the server accepts.
TEST(FreeSqlReach, SubqueriesGeneratorsProceduresAndUnknownFunctionsAreRefused)
{
    struct Case
    {
        const char *text;
        const char *named;
    };
    // Each case holds a text and the name that the refusal must quote, in the spelling shown.
    // Comments, line breaks and quotes between the words do not hide the construct.
    const Case cases[] = {
        { "exists (select 1 from BILDER b where b.B_PICTURENAME = 'Geheim')", "SELECT" },
        { "B_ID in (SeLeCt B_ID from BILDER)", "SELECT" },
        { "B_PICTURENAME = (select first 1 B_PICTURENAME from BILDER where B_ID = 7)", "SELECT" },
        { "B_ID = 1 or\nselect", "SELECT" },
        { "gen_id(B_ID_GEN, 1) > 0", "„GEN_ID“" },
        { "GEN_ID/**/(B_ID_GEN, 1) > 0", "„GEN_ID“" },
        { "gen_id\n(B_ID_GEN, 1) > 0", "„GEN_ID“" },
        { "gen_id -- x\n\t(B_ID_GEN, 1) > 0", "„GEN_ID“" },
        { "\"GEN_ID\"(B_ID_GEN, 1) > 0", "„GEN_ID“ in Anführungszeichen" },
        { "\"gen_id\" /* */ (B_ID_GEN, 1) > 0", "„gen_id“ in Anführungszeichen" },
        { "B_ID < next value for B_ID_GEN", "„NEXT VALUE FOR“" },
        { "B_ID < NEXT/**/VALUE\nFOR \"B_ID_GEN\"", "„NEXT VALUE FOR“" },
        { "B_ID = 1 or execute procedure P_TEST", "„EXECUTE“" },
        { "B_ID in (execute block returns (x int) as begin suspend end)", "„EXECUTE“" },
        { "B_ID = 1 or procedure", "„PROCEDURE“" },
        { "rdb$set_context('USER_SESSION', 'x', 1) = 1", "„rdb$set_context“" },
        { "rdb$get_context('SYSTEM', 'DB_NAME') <> ''", "„rdb$get_context“" },
        { "P_SELECTABLE(B_ID) = 1", "„P_SELECTABLE“" },
        { "gen_uuid() is not null", "„gen_uuid“" },
        { "PKG.UPPER(B_PICTURENAME) = 'A'", "„PKG.UPPER“" },
        // The server reads a name straight behind a number as a word of its own.
        { "B_ID = 1or MY_FUNC(B_ID) = 1", "„MY_FUNC“" },
        { "B_ID = 2my_func(B_ID)", "„my_func“" },
        { "B_ID = 1or 2gen_id(B_ID_GEN, 1) > 0", "„GEN_ID“" },
        { "\"PKG\".upper (B_PICTURENAME) = 'A'", "„PKG.upper“" },
    };
    for (const Case &c : cases) {
        const QString why = FreeSqlRefusal(QString::fromUtf8(c.text));
        // Each refusal starts with the common message and names what was found.
        EXPECT_TRUE(why.startsWith(RefusedSqlMessage())) << c.text << " -> " << why.toStdString();
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.named)))
            << c.text << " -> " << why.toStdString();
    }
}

TEST(FreeSqlReach, NestingAndLengthAreBounded)
{
    const auto nested = [](int depth) {
        return QString(depth, '(') + QStringLiteral("B_ID = 1") + QString(depth, ')');
    };
    // Exactly the greatest depth passes, and one level more is refused. The message quotes 32
    // levels.
    EXPECT_EQ(FreeSqlRefusal(nested(kFreeSqlMaxDepth)), QString());
    for (const int depth : { kFreeSqlMaxDepth + 1, 1000 }) {
        const QString why = FreeSqlRefusal(nested(depth));
        EXPECT_TRUE(why.startsWith(RefusedSqlMessage()));
        EXPECT_TRUE(why.contains(QStringLiteral("tiefer als 32 Ebenen"))) << why.toStdString();
    }
    // CASE nests without parentheses and counts with them.
    const auto cases = [](int depth) {
        // Builds depth nested CASE expressions without any parenthesis and closes each with "end".
        // The same depth limit then applies.
        QString text = QStringLiteral("B_QUALITY = ");
        for (int i = 0; i < depth; ++i)
            text += QStringLiteral("case when B_ID > %1 then ").arg(i);
        text += QStringLiteral("1");
        for (int i = 0; i < depth; ++i)
            text += QStringLiteral(" end");
        return text;
    };
    EXPECT_EQ(FreeSqlRefusal(cases(kFreeSqlMaxDepth)), QString());
    EXPECT_TRUE(FreeSqlRefusal(cases(kFreeSqlMaxDepth + 1)).contains(QStringLiteral("tiefer")));
    // Deep parentheses around a function call are refused as too deep as well.
    EXPECT_TRUE(FreeSqlRefusal(QStringLiteral("((((((((((((((((((((((((((((((((upper(B_ID) = "
                                              "'1'))))))))))))))))))))))))))))))))"))
                    .contains(QStringLiteral("tiefer")));

    QString longest = QStringLiteral("B_ID = 1");
    // Adds the 12-character " or B_ID = 1" while it still fits, then pads with blanks to exactly
    // the greatest length.
    while (longest.size() + 12 <= kFreeSqlMaxLength)
        longest += QStringLiteral(" or B_ID = 1");
    longest += QString(kFreeSqlMaxLength - longest.size(), ' ');
    ASSERT_EQ(longest.size(), kFreeSqlMaxLength);
    EXPECT_EQ(FreeSqlRefusal(longest), QString());
    // One character more is refused, and the message quotes 4001 against the limit of 4000.
    const QString why = FreeSqlRefusal(longest + QLatin1Char(' '));
    EXPECT_TRUE(why.startsWith(RefusedSqlMessage()));
    EXPECT_TRUE(why.contains(QStringLiteral("4001 Zeichen lang, erlaubt sind höchstens 4000")))
        << why.toStdString();
    // Hostile nesting: 10,000 levels never reach the server.
    EXPECT_FALSE(FreeSqlRefusal(nested(10000)).isEmpty());
}

TEST(QuickSearchStatement, OwnPicturesQuotedTextAndQuality)
{
    QuickSearchInput in;
    in.text = QStringLiteral("O'Neil Strand");
    in.ownOnly = true;
    in.userName = QStringLiteral("d'arcy");
    in.useQuality = true;
    in.quality = 3;
    // The own-pictures filter upper-cases the user name and doubles its apostrophe. The whole text
    // is searched once in the picture name, or each word in the keywords joined by "and". The
    // quality bound keeps unmarked pictures.
    const QStringList expected = QStringList { "Select * from Bilder left join usergroups",
        "on B_USERGROUP_ID = UG_ID", "where", "B_CREATEUSER = 'D''ARCY'", "and",
        "B_PARENT_ID is null and", "(", "(:Access = 'Y') or", "(B_CREATEUSER = :User) or",
        "(B_USERGROUP_ID in (select U2G_GROUP_ID from USER_2_GROUPS where U2G_USER_ID=:UserID))",
        ")", "and", "(", "B_PICTURENAME containing 'O''Neil Strand'", "or", "(",
        "B_KEYWORDS containing 'O''Neil' and ", "B_KEYWORDS containing 'Strand'", ")", ")",
        "and", "(", "B_QUALITY >= 3 or B_QUALITY is null", ")",
        "order by B_PICTUREDATE, B_PICTURENAME" };
    EXPECT_EQ(QuickSearchStatement(in), expected);
}

TEST(QuickSearchStatement, BlankTextWithoutOwnFilterListsEveryVisiblePicture)
{
    QuickSearchInput in;
    in.text = QStringLiteral("   ");
    in.ownOnly = false;
    // With blank text and no own filter, only the head and the default order remain.
    EXPECT_EQ(QuickSearchStatement(in), head() + QStringList { DefaultSearchOrder() });
}

TEST(QuickSearchHistory, KeepsTwentyFiveTextsAndAddsARecalledTextOnce)
{
    QStringList list;
    int index = -1;
    // The 26th text pushes out "t1", and the index points at the last entry, 24.
    for (int i = 1; i <= 26; ++i)
        RememberSearchText(list, index, QStringLiteral("t%1").arg(i));
    EXPECT_EQ(list.size(), 25);
    EXPECT_EQ(list.first(), QStringLiteral("t2"));
    EXPECT_EQ(index, 24);

    // Same as the last entry, so it is not added.
    RememberSearchText(list, index, QStringLiteral("t26")); // Enter twice
    EXPECT_EQ(list.size(), 25);
    index = 3; // brought back by the arrow keys
    // The text at the recalled index is not added again, but the index goes back to the end.
    RememberSearchText(list, index, QStringLiteral("t5"));
    EXPECT_EQ(list.size(), 25);
    EXPECT_EQ(index, 24);
    // Here the last entry is "t26", so "t5" is appended and "t2" is dropped from the front.
    RememberSearchText(list, index, QStringLiteral("t5")); // differs from the last entry
    EXPECT_EQ(list.last(), QStringLiteral("t5"));
    EXPECT_EQ(list.first(), QStringLiteral("t3"));
}

TEST(SeriesNames, RenameAndRenumber)
{
    struct Case
    {
        const char *name;
        int n;
        const char *renamed;
        const char *renumbered;
    };
    // Renaming keeps everything from the last underscore; a name without one gets the number with
    // four digits. Renumbering keeps the part before the last underscore, or takes the new name
    // when there is none. It writes n with at least four digits, so 12345 keeps all five.
    const Case cases[] = {
        { "Urlaub_0007", 1, "Sommer_0007", "Urlaub_0001" },
        { "Strand", 2, "Sommer_0002", "Sommer_0002" },
        { "Urlaub_0009", 3, "Sommer_0009", "Urlaub_0003" },
        { "Urlaub_", 4, "Sommer_", "Urlaub_0004" },
        { "Urlaub_2017_03", 1, "Sommer_03", "Urlaub_2017_0001" },
        { "Urlaub_12345", 12345, "Sommer_12345", "Urlaub_12345" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenamedPictureName(QString::fromUtf8(c.name), QStringLiteral("Sommer"), c.n),
            QString::fromUtf8(c.renamed));
        EXPECT_EQ(RenumberedPictureName(QString::fromUtf8(c.name), QStringLiteral("Sommer"), c.n),
            QString::fromUtf8(c.renumbered));
    }
    // The worked example: rename, then renumber the renamed series.
    QStringList names { "Urlaub_0007", "Strand", "Urlaub_0009" };
    for (int i = 0; i < names.size(); ++i)
        names[i] = RenamedPictureName(names[i], QStringLiteral("Sommer"), i + 1);
    EXPECT_EQ(names, (QStringList { "Sommer_0007", "Sommer_0002", "Sommer_0009" }));
    for (int i = 0; i < names.size(); ++i)
        names[i] = RenumberedPictureName(names[i], QStringLiteral("Sommer"), i + 1);
    EXPECT_EQ(names, (QStringList { "Sommer_0001", "Sommer_0002", "Sommer_0003" }));
}

TEST(SeriesStatements, CompareInUpperCaseOnBothSides)
{
    // Both sides are compared through upper(). Several names are joined by "or" inside
    // parentheses, and std::nullopt becomes "B_BildSerie is null". The quality line appears only
    // in the call whose first flag is true.
    const QStringList one = SeriesOpenStatement({ QStringLiteral("Mühle") }, false, true, 5);
    EXPECT_EQ(one,
        head() + (QStringList { "and", "upper(B_BildSerie) = upper('Mühle')", DefaultSearchOrder() }));
    const QStringList several = SeriesOpenStatement(
        { QStringLiteral("O'Brien"), std::nullopt }, true, true, 5);
    EXPECT_EQ(several,
        head() + (QStringList { "and", "(", "upper(B_BildSerie) = upper('O''Brien')", "or",
                     "B_BildSerie is null", ")", "and", "(", "B_QUALITY >= 5 or B_QUALITY is null",
                     ")", DefaultSearchOrder() }));
    // Starts at the earliest picture date of the named series.
    EXPECT_EQ(SeriesFromHereStatement(QStringLiteral("Urlaub"), false, 1),
        head() + (QStringList { "and",
                     "B_PICTUREDATE >= (select min (B_PICTUREDATE ) from bilder where "
                     "upper(B_Bildserie) = upper('Urlaub') )",
                     DefaultSearchOrder() }));
}

TEST(ExportFileName, TakesTheFilesExtensionAndStaysOneSafeName)
{
    struct Case
    {
        const char *picture;
        const char *file;
        const char *expected;
    };
    // The extension comes from the file and replaces any in the picture name. Directory parts are
    // dropped and ":" becomes "_". A file without an extension leaves the name bare.
    const Case cases[] = {
        { "Urlaub_0007", "IMG_1.JPG", "Urlaub_0007.JPG" },
        { "Urlaub.tif", "IMG_1.jpg", "Urlaub.jpg" },
        { "../x", "IMG_1.JPG", "x.JPG" },
        { "a:b", "IMG_1.JPG", "a_b.JPG" },
        { "..\\..\\etc\\passwd", "p.png", "passwd.png" },
        { "Bild", "ohne", "Bild" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExportFileName(QString::fromUtf8(c.picture), QString::fromUtf8(c.file)),
            QString::fromUtf8(c.expected))
            << c.picture;
}

} // namespace
