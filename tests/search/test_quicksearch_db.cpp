// The quick search of the main window on a catalogue: what it finds, what ends in standby, and
// the completion from the keyword index.
#include "searchfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

namespace {

class QuickSearch : public SearchFixture
{
protected:
    // Every call is a whole search with whatever filter settings the test has made so far. It
    // returns the ids the main window now shows.
    QList<int> search(const QString &text)
    {
        F_Main->E_Schnellsuche->setText(text);
        F_Main->B_SchnellsucheClick();
        return shownIds();
    }
};

// The picture "version" has a parent, and the statement asks for "B_PARENT_ID is null". So
// although it has the keyword Urlaub, it never appears in any result here.
TEST_F(QuickSearch, FindsByNameOrByEveryKeywordConditionWithinTheFilters)
{
    const int quote = addPicture({ .name = QStringLiteral("O'Neil am Strand") });
    const int words = addPicture({ .name = QStringLiteral("x"),
        .keywords = QStringLiteral("Urlaub Strand Sonne"), .quality = 3 });
    const int regen = addPicture({ .name = QStringLiteral("y"),
        .keywords = QStringLiteral("Urlaub Regen") });
    const int bernd = addPicture({ .name = QStringLiteral("z"), .creator = QStringLiteral("BERND"),
        .keywords = QStringLiteral("Urlaub") });
    const int version = addPicture({ .name = QStringLiteral("v"),
        .keywords = QStringLiteral("Urlaub"), .parent = words });
    Q_UNUSED(version);

    // The apostrophe in "O'Neil" must be doubled in the literal; finding the picture by name shows
    // the search text was quoted correctly.
    EXPECT_EQ(search(QStringLiteral("O'Neil")), QList<int> { quote });
    EXPECT_EQ(F_Main->DatasetMode, 3);
    EXPECT_TRUE(F_Main->A_ModeSearchPic->isChecked());
    EXPECT_EQ(F_Main->StatusText(3), QStringLiteral("Bild 1 von 1"));
    // "-Regen" turns into a negated keyword condition, so the picture with Regen drops out.
    EXPECT_EQ(search(QStringLiteral("Urlaub -Regen")), QList<int> { words });

    // "Nur Eigene" keeps other users' pictures out even with the view-all right.
    login(QStringLiteral("anna"), true);
    F_Main->CB_EigeneBilderSchnell->setChecked(true);
    // Results follow "order by B_PICTUREDATE, B_PICTURENAME", so the names x, y, z give words,
    // regen, bernd. With the check box set, bernd's picture, created by BERND, is left out.
    EXPECT_EQ(search(QStringLiteral("Urlaub")), (QList<int> { words, regen }));
    F_Main->CB_EigeneBilderSchnell->setChecked(false);
    EXPECT_EQ(search(QStringLiteral("Urlaub")), (QList<int> { words, regen, bernd }));
    // Ges_Bilder holds the count of the last search's hits, three here.
    EXPECT_EQ(F_Main->Ges_Bilder, 3);

    // Quality marks: the spin at 1 keeps pictures without a mark; higher values drop lower marks.
    setup.CB_UseQuality->setChecked(true);
    // With quality on, the condition reads "B_QUALITY >= n or B_QUALITY is null". At 1, the
    // picture marked 3 and the unmarked ones all pass.
    F_Main->E_SearchQuality->setValue(1);
    EXPECT_EQ(search(QStringLiteral("Urlaub")), (QList<int> { words, regen, bernd }));
    F_Main->E_SearchQuality->setValue(5);
    // At 5, only words (marked 3) falls below the bound; the unmarked pictures stay through "is
    // null".
    EXPECT_EQ(search(QStringLiteral("Urlaub")), (QList<int> { regen, bernd }));
    // Six calls of search() in this test, one log line each.
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0089] Schnellsuche gestartet")), 6);
}

TEST_F(QuickSearch, NoHitShowsTheInformationAndEndsInStandby)
{
    addPicture({ .keywords = QStringLiteral("Urlaub") });
    // Answers the information box that the empty result brings up; allAnswered confirms it was
    // really shown.
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("Es wurden keine Dokumente /Bilder gefunden"));
    EXPECT_TRUE(search(QStringLiteral("Winter")).isEmpty());
    EXPECT_TRUE(dialogs.allAnswered());
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0090] Schnellsuche - keine Bilder gefunden")),
        1);
    EXPECT_EQ(F_Main->DatasetMode, 0);
    EXPECT_TRUE(F_Main->A_ModeStandBy->isChecked());
    EXPECT_FALSE(DM->IBDS_SuchBilder.active());
    EXPECT_EQ(F_Main->StatusText(3), QStringLiteral("keine Bilder gewählt"));
}

TEST_F(QuickSearch, EnterKeepsTheHistoryAndSearches)
{
    addPicture({ .keywords = QStringLiteral("Urlaub") });
    // Starts from an empty history with no recalled entry, so the list check below sees only what
    // the two Enters added.
    F_Main->SearchList.clear();
    F_Main->SearchIndex = -1;
    F_Main->E_Schnellsuche->setText(QStringLiteral("Urlaub"));
    EXPECT_TRUE(F_Main->E_SchnellsucheKeyDown(Qt::Key_Return, Qt::NoModifier));
    EXPECT_TRUE(F_Main->E_SchnellsucheKeyDown(Qt::Key_Return, Qt::NoModifier));
    // The second Enter carries the same text as the last entry, so the history keeps one copy.
    EXPECT_EQ(F_Main->SearchList, QStringList { QStringLiteral("Urlaub") });
    EXPECT_EQ(F_Main->DatasetMode, 3);
    EXPECT_EQ(shownIds().size(), 1);

    F_Main->E_Schnellsuche->setText(QStringLiteral("Strand"));
    // Up recalls the previous history entry and overwrites the typed text.
    F_Main->E_SchnellsucheKeyDown(Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(F_Main->E_Schnellsuche->text(), QStringLiteral("Urlaub"));
}

class Completion : public QuickSearch
{
protected:
    void SetUp() override
    {
        // The index words the user may see, in upper-case order.
        const int pic = addPicture({ .keywords = QStringLiteral("Apfel Baum Birne Zaun") });
        // Gives the index rows the ids 9001 to 9004. "birne" is written in lower case to show that
        // the order and the matching go by upper case.
        int n = 0;
        for (const char *word : { "Apfel", "Baum", "birne", "Zaun" }) {
            const int swi = 9000 + ++n;
            exec(QStringLiteral("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (%1, '%2')")
                     .arg(swi)
                     .arg(QString::fromLatin1(word)));
            exec(QStringLiteral("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (%1, %2)")
                     .arg(pic)
                     .arg(swi));
        }
    }
    QString complete(Qt::KeyboardModifiers extra = Qt::NoModifier)
    {
        // Ctrl+Tab completes forward; adding Shift walks back through the index.
        EXPECT_TRUE(F_Main->E_SchnellsucheKeyDown(Qt::Key_Tab, Qt::ControlModifier | extra));
        return F_Main->E_Schnellsuche->text();
    }
    void type(const QString &text)
    {
        // Sets a typed key, as a keystroke would, so that the next completion starts again from
        // the word in the field rather than going on cycling.
        F_Main->SearchKeyNow = 'A';
        F_Main->E_Schnellsuche->setText(text);
    }
};

TEST_F(Completion, CompletesTheLastWordAndCyclesThroughTheIndex)
{
    type(QStringLiteral("Urlaub bi"));
    // "bi" matches only BIRNE. The next Ctrl+Tab moves to ZAUN, and Shift then goes back through
    // BIRNE to BAUM.
    EXPECT_EQ(complete(), QStringLiteral("Urlaub birne"));
    EXPECT_EQ(complete(), QStringLiteral("Urlaub Zaun"));
    EXPECT_EQ(complete(Qt::ShiftModifier), QStringLiteral("Urlaub birne"));
    EXPECT_EQ(complete(Qt::ShiftModifier), QStringLiteral("Urlaub Baum"));

    // Typing restarts the completion from the typed word.
    type(QStringLiteral("a"));
    EXPECT_EQ(F_Main->SearchLastKey, 0);
    EXPECT_EQ(complete(), QStringLiteral("Apfel"));
}

TEST_F(Completion, AWordWithoutMatchTakesTheWordOfTheRowWhereTheCursorStood)
{
    type(QStringLiteral("ba"));
    EXPECT_EQ(complete(), QStringLiteral("Baum"));
    type(QStringLiteral("Meer xy"));
    // "xy" matches nothing, so the last word takes the index row where the cursor stood after "ba"
    // was completed, which is Baum.
    EXPECT_EQ(complete(), QStringLiteral("Meer Baum"));
}

} // namespace
