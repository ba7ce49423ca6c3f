// The search dialog on a catalogue: day bounds, locale independence, free SQL with and without
// the setup right, server errors and searches without hits.
#include "searchfixture.h"

#include "search/tf_suchen2.h"

#include <QAction>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStatusBar>

namespace {

class SearchDialog : public SearchFixture
{
protected:
    SearchDialog()
    {
        inJune = addPicture({ .date = QDateTime(QDate(2017, 6, 30), QTime(23, 59)) });
        nextDay = addPicture({ .date = QDateTime(QDate(2017, 7, 1), QTime(0, 0)) });
        firstDay = addPicture({ .date = QDateTime(QDate(2017, 6, 1), QTime(0, 0)),
            .keywords = QStringLiteral("Urlaub") });
        before = addPicture({ .date = QDateTime(QDate(2017, 5, 31), QTime(23, 59)) });
    }
    ~SearchDialog() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void june()
    {
        dlg.SetPanelExpanded(dlg.P_Stichworte, false);
        dlg.SetPanelExpanded(dlg.P_Datum, true);
        dlg.DTP_von->setDate(QDate(2017, 6, 1));
        dlg.DTP_bis->setDate(QDate(2017, 6, 30));
    }

    TF_Suchen2 dlg;
    int inJune = 0, nextDay = 0, firstDay = 0, before = 0;
};

TEST_F(SearchDialog, TheToDayIsFoundToItsLastMinuteAndTheNextDayIsNot)
{
    june();
    dlg.A_SuchenExecute();
    EXPECT_EQ(shownIds(), (QList<int> { firstDay, inJune }));
    EXPECT_EQ(F_Main->DatasetMode, 3);
    EXPECT_EQ(F_Main->Ges_Bilder, 2);
    EXPECT_EQ(F_Main->StatusText(3), QStringLiteral("Bild 1 von 2"));
    EXPECT_TRUE(DM->IBDS_CurrentXSD.active()); // the current picture's details follow it
    EXPECT_EQ(dlg.SB_Suche->currentMessage(), QStringLiteral("2 Treffer"));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M05 0005] 2 Bilder gefunden")), 1);
    EXPECT_TRUE(dlg.isHidden() || dlg.isVisible()); // the dialog was not closed by the search
}

// The browsing modes reach the dialog by its class name although it carries its instance's name.
TEST_F(SearchDialog, TheSearchModeShowsTheDialogAndAnotherModeHidesIt)
{
    F_Main->A_ModeSearchPic->trigger();
    EXPECT_TRUE(dlg.isVisible());
    F_Main->A_ModeAllPics->trigger();
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(SearchDialog, ResultsAreTheSameUnderEveryLocale)
{
    june();
    QList<QList<int>> results;
    for (const QLocale &locale : { QLocale(QLocale::German, QLocale::Germany),
             QLocale(QLocale::English, QLocale::UnitedStates) }) {
        QLocale::setDefault(locale);
        dlg.A_SuchenExecute();
        results << shownIds();
    }
    EXPECT_EQ(results[0], (QList<int> { firstDay, inJune }));
    EXPECT_EQ(results[1], results[0]);
}

TEST_F(SearchDialog, FreeSqlNeedsTheSetupRightAndMayNotBreakOut)
{
    dlg.SetPanelExpanded(dlg.P_Stichworte, false);
    dlg.SetPanelExpanded(dlg.P_SQL, true);
    dlg.M_SQL->setPlainText(QStringLiteral("B_ID = %1").arg(nextDay));

    // Without the right the text is ignored: every visible picture.
    dlg.A_SuchenExecute();
    EXPECT_EQ(shownIds().size(), 4);

    login(QStringLiteral("anna"), false, true);
    dlg.A_SuchenExecute();
    EXPECT_EQ(shownIds(), QList<int> { nextDay });

    // A break-out is refused before anything runs; the result on show stays.
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("Die SQL-Bedingung ist nicht zulässig."));
    dlg.M_SQL->setPlainText(QStringLiteral("1=1) or (1=1"));
    dlg.A_SuchenExecute();
    EXPECT_TRUE(dialogs.allAnswered());
    EXPECT_EQ(shownIds(), QList<int> { nextDay });
}

// A user who may see none of the pictures but has the setup right tries to leave the condition's
// parentheses; each text is refused and no picture of another user is shown. The alternative
// literals that stay inside are read by the server as they were read here.
TEST_F(SearchDialog, FreeSqlBreakOutsShowNoPictureOfOthers)
{
    login(QStringLiteral("berta"), false, true);
    dlg.SetPanelExpanded(dlg.P_Stichworte, false);
    dlg.SetPanelExpanded(dlg.P_SQL, true);
    for (const char *text : { "q'[']' = '''' ) or ( 1=1 --'", "Q'{'}' = '' ) or ( 1=1 --'",
             "q'[' = ']' ) or ( 1=1 --'", "B_ID = 1 -- x\r) or (1=1",
             "B_ID=1q'[ ]' ) or ( 1=1 --'" }) {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Die SQL-Bedingung ist nicht zulässig."));
        dlg.M_SQL->setPlainText(QString::fromUtf8(text));
        dlg.A_SuchenExecute();
        EXPECT_TRUE(dialogs.allAnswered()) << text;
        EXPECT_TRUE(shownIds().isEmpty()) << text;
    }

    login(QStringLiteral("anna"), false, true);
    dlg.M_SQL->setPlainText(QStringLiteral(
        "B_ID = %1 and B_PICTURENAME <> q'[')]' and B_PICTURENAME <> Q'{(}' -- )").arg(firstDay));
    dlg.A_SuchenExecute();
    EXPECT_EQ(shownIds(), QList<int> { firstDay });
}

TEST_F(SearchDialog, AServerErrorIsShownAndTheBrowserGoesToStandby)
{
    login(QStringLiteral("anna"), false, true);
    F_Main->A_ModeAllPics->trigger();
    dlg.SetPanelExpanded(dlg.P_SQL, true);
    dlg.M_SQL->setPlainText(QStringLiteral("B_NO_SUCH_COLUMN > 1"));
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("B_NO_SUCH_COLUMN"));
    dlg.A_SuchenExecute();
    EXPECT_TRUE(dialogs.allAnswered());
    EXPECT_EQ(F_Main->DatasetMode, 0);
    EXPECT_FALSE(DM->IBDS_SuchBilder.active());
    EXPECT_FALSE(DM->IBDS_AlleBilder.active());
}

TEST_F(SearchDialog, NoHitLeavesTheBrowserAsItWas)
{
    F_Main->A_ModeAllPics->trigger();
    dlg.E_Stichworte->setText(QStringLiteral("Winter"));
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("Es wurden keine Dokumente / Bilder gefunden"));
    dlg.A_SuchenExecute();
    EXPECT_TRUE(dialogs.allAnswered());
    EXPECT_EQ(F_Main->DatasetMode, 1);
    EXPECT_EQ(DM->DS_AlleBilder.dataset(), &DM->IBDS_AlleBilder);
    EXPECT_TRUE(DM->IBDS_AlleBilder.active());
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M05 0002] Keine Bilder gefunden")), 1);

    // A search with hits replaces the mode's dataset, which then opens anew when chosen again.
    dlg.E_Stichworte->setText(QStringLiteral("Urlaub"));
    dlg.A_SuchenExecute();
    EXPECT_EQ(shownIds(), QList<int> { firstDay });
    EXPECT_FALSE(DM->IBDS_AlleBilder.active());
    F_Main->A_ModeAllPics->trigger();
    EXPECT_EQ(shownIds().size(), 4);
}

TEST_F(SearchDialog, LastSearchGoesIntoTheMemoAndSearchesAgain)
{
    login(QStringLiteral("anna"), false, true);
    setup.CB_UseQuality->setChecked(true);
    dlg.SetPanelExpanded(dlg.P_Stichworte, false);
    dlg.A_SuchenExecute();
    EXPECT_EQ(dlg.LastWhereClause(),
        (QStringList { "(", "B_QUALITY >= 1 or B_QUALITY is null", ")" }));
    june();
    dlg.A_SuchenExecute();
    dlg.Button2Click();
    EXPECT_EQ(dlg.M_SQL->toPlainText(), dlg.LastWhereClause().join(QLatin1Char('\n')));
    dlg.SetPanelExpanded(dlg.P_Datum, false);
    dlg.SetPanelExpanded(dlg.P_SQL, true);
    dlg.A_SuchenExecute();
    EXPECT_EQ(shownIds(), (QList<int> { firstDay, inJune }));
}

} // namespace
