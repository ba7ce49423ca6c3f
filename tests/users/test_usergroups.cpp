// The group window writes groups through its toolbar and lists them in its grid.
#include "database/dbhelpers.h"
#include "support/cataloguefixture.h"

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
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M03 0001] Formular UserGroups erzeugt")), 1);
    window.FormShow();
    ASSERT_TRUE(DM->IBDS_Groups.active());
    const int before = window.DBGrid1->model()->rowCount();

    window.Actions->A_Insert->trigger();
    ASSERT_EQ(DM->IBDS_Groups.state(), db::Dataset::Insert);
    EXPECT_TRUE(window.Actions->A_Post->isEnabled());
    DM->IBDS_Groups.fieldByName(QStringLiteral("UG_GROUPNAME")).setString(QStringLiteral("Verein"));
    window.Actions->A_Post->trigger();

    EXPECT_EQ(DM->IBDS_Groups.state(), db::Dataset::Browse);
    // Committed: another attachment sees the group.
    db::Connection other;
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
    EXPECT_EQ(window.DBGrid1->model()->rowCount(), before + 1);
    EXPECT_EQ(window.E_GroupName->text(), QStringLiteral("Verein"));
}
