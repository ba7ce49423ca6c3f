// The group window writes groups through its toolbar and lists them in its grid.
#include "database/dbhelpers.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include "database/tdm.h"
#include "users/datasetactions.h"
#include "users/tf_usergroups.h"

#include <QAction>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

TEST(Usergroups, NewGroupIsStoredAndListed)
{
    CatalogueFixture fx;
    fx.connect();
    TF_Usergroups window;
    // The window logs its creation once, on construction and before FormShow.
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M03 0001] Formular UserGroups erzeugt")), 1);
    window.FormShow();
    ASSERT_TRUE(DM->IBDS_Groups.active());
    // Taken before the insert, to show that the grid grows by exactly one row.
    const int before = window.DBGrid1->model()->rowCount();

    // The Insert action must put the dataset into Insert state and enable Post.
    window.Actions->A_Insert->trigger();
    ASSERT_EQ(DM->IBDS_Groups.state(), db::Dataset::Insert);
    EXPECT_TRUE(window.Actions->A_Post->isEnabled());
    DM->IBDS_Groups.fieldByName(QStringLiteral("UG_GROUPNAME")).setString(QStringLiteral("Verein"));
    window.Actions->A_Post->trigger();

    // After Post the dataset is back in Browse state.
    EXPECT_EQ(DM->IBDS_Groups.state(), db::Dataset::Browse);
    // Committed: another attachment sees the group.
    db::Connection other;
    // A second attachment with its own transaction sees the row only if Post committed it, not
    // merely inserted it in DM's transaction.
    other.setDatabaseName(fx.path());
    other.setParams({ QStringLiteral("user_name=SYSDBA") });
    other.open();
    db::Transaction transaction(&other);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from USERGROUPS where UG_GROUPNAME = "
                                    "'Verein'"),
                  &other, &transaction)
                  .toInt(),
        1);
    transaction.commit();
    // The grid shows the new row, and the bound edit field shows the new name, so the current
    // record is the new group.
    EXPECT_EQ(window.DBGrid1->model()->rowCount(), before + 1);
    EXPECT_EQ(window.E_GroupName->text(), QStringLiteral("Verein"));
}

// A name that exists already is refused in German and leaves the new row to be corrected.
TEST(Usergroups, DuplicateNameIsRefusedInGerman)
{
    CatalogueFixture fx;
    fx.connect();
    TF_Usergroups window;
    window.FormShow();
    // The first attempt stores "Familie" with no message expected; the second repeats the name and
    // must be refused with the German text.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ScriptedDialogs dialogs;
        if (attempt == 1)
            dialogs.expectMessage(QStringLiteral("Eine Gruppe mit diesem Namen gibt es bereits."));
        window.Actions->A_Insert->trigger();
        DM->IBDS_Groups.fieldByName(QStringLiteral("UG_GROUPNAME"))
            .setString(QStringLiteral("Familie"));
        window.Actions->A_Post->trigger();
        // Every expected message was shown; on the first attempt none was expected, so any message
        // there also fails.
        EXPECT_TRUE(dialogs.allAnswered());
        // The server's own wording, which contains "violation", must never reach the user.
        for (const QString &shown : dialogs.shownMessages())
            EXPECT_FALSE(shown.contains(QStringLiteral("violation"))) << shown.toStdString();
    }
    // The refused row stays in Insert state so the name can be corrected.
    EXPECT_EQ(DM->IBDS_Groups.state(), db::Dataset::Insert);
    // Only the row from the first attempt exists.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from USERGROUPS where UG_GROUPNAME = "
                                    "'Familie'"))
                  .toInt(),
        1);
}
