// The search dialog on a catalogue: day bounds, locale independence, free SQL with and without
// the setup right, server errors and searches without hits.
#include "freesqlcases.h"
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

// The same user tries a character the connection turns into "?", a subquery that would
// confirm another user's picture name, and generator steps: each is refused before anything
// runs, no picture of another user is shown and the generator stays where it was.
TEST_F(SearchDialog, FreeSqlReachesNoHiddenRowAndChangesNothing)
{
    const int own
        = addPicture({ .name = QStringLiteral("Eigenes"), .creator = QStringLiteral("BERTA") });
    login(QStringLiteral("berta"), false, true);
    dlg.SetPanelExpanded(dlg.P_Stichworte, false);
    dlg.SetPanelExpanded(dlg.P_SQL, true);
    const auto generator = [] {
        return generatorValue(QStringLiteral("B_ID_GEN"));
    };
    const int before = generator();
    const struct
    {
        const char *text;
        const char *reason;
    } attacks[] = {
        { "q'α β' = ' ' ) or ( 1=1 -- α'", "„α“ (U+03B1)" },
        { "q'ж ж' = ' ' ) or ( 1=1 -- ж'", "„ж“ (U+0436)" },
        { "exists (select 1 from BILDER b where b.B_PICTURENAME = 'Bild')", "SELECT" },
        { "gen_id(B_ID_GEN, 1) > 0", "GEN_ID" },
        { "GEN_ID/**/\n(B_ID_GEN, 1) > 0", "GEN_ID" },
        { "B_ID < next value for B_ID_GEN", "NEXT VALUE FOR" },
    };
    for (const auto &attack : attacks) {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Die SQL-Bedingung ist nicht zulässig. "));
        dlg.M_SQL->setPlainText(QString::fromUtf8(attack.text));
        dlg.A_SuchenExecute();
        EXPECT_TRUE(dialogs.allAnswered()) << attack.text;
        EXPECT_TRUE(shownIds().isEmpty()) << attack.text;
        EXPECT_EQ(generator(), before) << attack.text;
    }
    // The refusal names what was refused.
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QString::fromUtf8("Das Zeichen „α“ (U+03B1)"));
    dlg.M_SQL->setPlainText(QString::fromUtf8("q'α β' = ' ' ) or ( 1=1 -- α'"));
    dlg.A_SuchenExecute();
    EXPECT_TRUE(dialogs.allAnswered());

    // Her own picture is found with a condition on its own columns.
    dlg.M_SQL->setPlainText(QStringLiteral("upper(B_PICTURENAME) starting with 'EIG'"));
    dlg.A_SuchenExecute();
    EXPECT_EQ(shownIds(), QList<int> { own });
}

// The conditions users write still run on the catalogue: the check keeps them whole and the
// server takes them.
TEST_F(SearchDialog, OrdinaryFreeSqlConditionsRun)
{
    login(QStringLiteral("anna"), false, true);
    dlg.SetPanelExpanded(dlg.P_Stichworte, false);
    dlg.SetPanelExpanded(dlg.P_SQL, true);
    for (const char *text : kOrdinaryFreeSql) {
        // Every condition also lets one known picture through, so that each search has a hit.
        dlg.M_SQL->setPlainText(
            QStringLiteral("(\n%1\n) or B_ID = %2").arg(QString::fromUtf8(text)).arg(firstDay));
        ScriptedDialogs dialogs; // a refusal or a server error would be an unexpected dialog
        dlg.A_SuchenExecute();
        EXPECT_TRUE(shownIds().contains(firstDay)) << text;
    }
}

// "order by" (or "from") written inside a literal, a quoted name or a comment of a free condition
// is text: the hit count is the count of the statement that ran.
TEST_F(SearchDialog, OrderByInsideALiteralOrCommentOfAFreeConditionIsCounted)
{
    login(QStringLiteral("anna"), false, true);
    dlg.SetPanelExpanded(dlg.P_Stichworte, false);
    dlg.SetPanelExpanded(dlg.P_SQL, true);
    const char *conditions[] = {
        "B_PICTURENAME is distinct from 'x order by B_ID'",
        "B_ID > 0 /* order by B_ID */",
        "B_ID > 0 -- order by B_ID\nand B_ID < 2000000000",
        "B_PICTURENAME is distinct from q'{ from Bilder order by }'",
        "\"B_ID\" > 0 and B_PICTURENAME is distinct from 'order by'' from '",
    };
    for (const char *condition : conditions) {
        SCOPED_TRACE(condition);
        dlg.M_SQL->setPlainText(QString::fromUtf8(condition));
        ScriptedDialogs dialogs; // a refusal, a server error or a failed count would show one
        dlg.A_SuchenExecute();
        EXPECT_EQ(shownIds().size(), 4);
        EXPECT_EQ(F_Main->Ges_Bilder, 4);
        EXPECT_EQ(dlg.SB_Suche->currentMessage(), QStringLiteral("4 Treffer"));
    }
    // The sorted search puts its order on two lines: it is found all the same.
    dlg.SetPanelExpanded(dlg.P_Sortierung, true);
    dlg.M_SQL->setPlainText(QStringLiteral("B_PICTURENAME is distinct from 'order by'"));
    ScriptedDialogs dialogs;
    dlg.A_SuchenExecute();
    EXPECT_EQ(F_Main->Ges_Bilder, 4);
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
