#include "search/searchgrammar.h"

#include <gtest/gtest.h>

namespace {

struct SearchCase
{
    const char *text;
    QStringList items;
};

void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << '[' << c.text << ']';
}

class ParseSearchStringCases : public ::testing::TestWithParam<SearchCase>
{
};

TEST_P(ParseSearchStringCases, GivesTheConditionItemsInOrder)
{
    EXPECT_EQ(ParseSearchString(QString::fromUtf8(GetParam().text)), GetParam().items);
}

const SearchCase searchCases[] = {
    // Worked examples
    { "Urlaub Strand", { "containing 'Urlaub'", "containing 'Strand'" } },
    { "Urlaub -Regen", { "containing 'Urlaub'", "not containing 'Regen'" } },
    { "+Urlaub", { "containing 'Urlaub'" } },
    { "\"am Meer\" Urlaub", { "like '%am Meer%'", "containing 'Urlaub'" } },
    { "Urlaub -\"am Meer\"", { "not like '%am Meer%'", "containing 'Urlaub'" } },
    { "Urlaub, \"am Meer\"", { "like '%, am Meer%'", "containing 'Urlaub'" } },
    { "Rock'n'Roll", { "containing 'Rock''n''Roll'" } },
    { "", {} },
    { "   ", {} },
    // Phrases come first even when they stand last; several phrases keep their order
    { "Urlaub \"am Meer\" Sonne +\"im Zelt\"",
        { "like '%am Meer%'", "like '%im Zelt%'", "containing 'Urlaub'", "containing 'Sonne'" } },
    // A phrase given twice: both occurrences leave the text with the first piece
    { "\"am Meer\" Urlaub \"am Meer\"",
        { "like '%am Meer%'", "like '%am Meer%'", "containing 'Urlaub'" } },
    // An unpaired quote is an ordinary character of a word
    { "Sonne \"Meer", { "containing 'Sonne'", "containing '\"Meer'" } },
    // A phrase inside a word is cut out of it
    { "ab\"c d\"e", { "like '%c d%'", "containing 'abe'" } },
    { "\" \"", {} },
    { "-", { "not containing ''" } },
    { "+", { "containing ''" } },
    { "-\" am Meer\"", { "not like '%am Meer%'" } },
    { "- Regen", { "not containing ''", "containing 'Regen'" } },
    // Only the first character is an operator; only the blank separates words
    { "Nord-Süd", { "containing 'Nord-Süd'" } },
    { "Urlaub,Meer", { "containing 'Urlaub,Meer'" } },
    { "Urlaub;Meer\tSonne", { "containing 'Urlaub;Meer\tSonne'" } },
    { "Urlaub  Meer ", { "containing 'Urlaub'", "containing 'Meer'" } },
    // Wildcards stay wildcards in a phrase and plain characters in a word
    { "\"100% _x\" 50%_y", { "like '%100% _x%'", "containing '50%_y'" } },
    // Apostrophes cannot end the literal early, neither in a word nor in a phrase
    { "x'or'1'='1", { "containing 'x''or''1''=''1'" } },
    { "\"a' or B_CREATEUSER<>'\"", { "like '%a'' or B_CREATEUSER<>''%'" } },
    { "-'')--", { "not containing ''''')--'" } },
};

INSTANTIATE_TEST_SUITE_P(SearchGrammar, ParseSearchStringCases, ::testing::ValuesIn(searchCases));

TEST(SearchGrammar, SearchTermToConditionTrimsAndNegates)
{
    EXPECT_EQ(SearchTermToCondition(" \t- am Meer ", "like ", "%"), "not like '%am Meer%'");
    EXPECT_EQ(SearchTermToCondition("+Regen", "containing ", ""), "containing 'Regen'");
    EXPECT_TRUE(SearchTermToCondition(" \t ", "containing ", "").isEmpty());
}

TEST(SearchGrammar, ParseWordsKeepsEveryPieceUnchanged)
{
    EXPECT_EQ(ParseWords("Urlaub, Meer;Sonne"), QStringList({ "Urlaub", " Meer", "Sonne" }));
    EXPECT_EQ(ParseWords("a,,b"), QStringList({ "a", "", "b" }));
    EXPECT_EQ(ParseWords(",a;"), QStringList({ "", "a", "" }));
    EXPECT_EQ(ParseWords(""), QStringList({ "" }));
    EXPECT_EQ(ParseWords("Nord-Süd"), QStringList({ "Nord-Süd" }));
}

} // namespace

TEST(SearchGrammar, NulIsRefusedAndLoneSurrogatesKeepPhrases)
{
    for (const QString &text : { QStringView(u"Urlaub\u0000Meer", 11).toString(), QString(QChar(0)),
             QStringLiteral("\"am Meer\"") + QChar(0) }) {
        try {
            ParseSearchString(text);
            ADD_FAILURE() << "NUL accepted";
        } catch (const SearchTextError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Nullzeichen"));
        }
    }
    // A lone high or low surrogate, and a proper pair that must stay whole.
    const QString high = QString(QChar(0xD83D));
    const QString low = QString(QChar(0xDE00));
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString fffd = QString(QChar::ReplacementCharacter);
    EXPECT_EQ(ParseSearchString("\"am Meer\" x" + high),
        (QStringList { "like '%am Meer%'", "containing 'x" + fffd + "'" }));
    EXPECT_EQ(ParseSearchString(low + " \"am " + low + "Meer\""),
        (QStringList { "like '%am " + fffd + "Meer%'", "containing '" + fffd + "'" }));
    EXPECT_EQ(ParseSearchString("\"a" + pair + "\" " + high + pair),
        (QStringList { "like '%a" + pair + "%'", "containing '" + fffd + pair + "'" }));
}
