// The user window on an embedded catalogue: the row checks that run before anything reaches
// the server, the refused security service, group memberships and the password dialog.
#include "database/dbhelpers.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "users/tf_userpassword.h"
#include "users/tf_usersetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

// The program user is set to SYSDBA before the window is built; each test gets a freshly connected
// catalogue.
class UserWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx.connect();
        F_Main->User_Name = QStringLiteral("SYSDBA");
        window = std::make_unique<TF_UserSetup>();
        window->FormShow();
    }

    // Only the first field gets textEdited, as typing would raise; the second field is set
    // silently.
    void typePassword(const QString &first, const QString &second)
    {
        window->E_Password->setText(first);
        Q_EMIT window->E_Password->textEdited(first);
        window->E_Passwort2->setText(second);
    }

    // Leaves the dataset in Insert state with only the name set.
    void startUser(const QString &name)
    {
        DM->IBDS_User.append();
        DM->IBDS_User.fieldByName(QStringLiteral("UT_USERNAME")).setString(name);
    }

    CatalogueFixture fx;
    std::unique_ptr<TF_UserSetup> window;
};

} // namespace

TEST_F(UserWindow, NewRowHasNoRights)
{
    startUser(QStringLiteral("NEU"));
    for (const char *flag : { "UT_A_SETUP", "UT_A_VIEWALL", "UT_A_ERASE", "UT_A_ERASEALL",
             "UT_A_ARCHIVSTRUKTUR", "UT_A_INSERT", "UT_A_USERADMIN" })
        EXPECT_EQ(
            DM->IBDS_User.fieldByName(QString::fromLatin1(flag)).asString(), QStringLiteral("N"))
            << flag;
    // The user-administration checkbox follows the "N" flag.
    EXPECT_FALSE(window->DBCB_UserAdmin->isChecked());
    // A new row has no former name to rename from.
    EXPECT_TRUE(window->old_username.isEmpty());
    DM->IBDS_User.cancel();
}

// The four cases are mismatched passwords, a name that is no identifier, an empty name and a
// reserved name. Each must make post throw db::Abort before anything reaches the server, leaving
// the row in Insert state.
TEST_F(UserWindow, RowsThatMustNotReachTheServerAreRefusedBeforePosting)
{
    const struct
    {
        QString name;
        QString first;
        QString second;
        QString message;
    } cases[] = {
        { QStringLiteral("NEU"), QStringLiteral("eins"), QStringLiteral("zwei"),
            QStringLiteral("Passworte stimmen nicht überein") },
        { QStringLiteral("neu; drop user SYSDBA"), QStringLiteral("a"), QStringLiteral("a"),
            QStringLiteral("kein gültiger Bezeichner") },
        { QString(), QStringLiteral("a"), QStringLiteral("a"),
            QStringLiteral("kein gültiger Bezeichner") },
        { QStringLiteral("public"), QStringLiteral("a"), QStringLiteral("a"),
            QStringLiteral("reservierter Name") },
    };
    const int rowsBefore = scalar(QStringLiteral("select count(*) from USERTABLE")).toInt();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        ScriptedDialogs dialogs;
        dialogs.expectMessage(c.message);
        startUser(c.name);
        typePassword(c.first, c.second);
        EXPECT_THROW(DM->IBDS_User.post(), db::Abort);
        EXPECT_EQ(DM->IBDS_User.state(), db::Dataset::Insert);
        // Cancelling discards the refused row before the next case.
        DM->IBDS_User.cancel();
    }
    // None of the refused rows was stored.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from USERTABLE")).toInt(), rowsBefore);
    // The "[M06 0014]" line is never logged for a refused row.
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M06 0014]")), 0);
}

// Neither SYSDBA nor at on-disk structure 11.2: the warning is shown and the server is not
// changed, yet the row is still posted.
TEST_F(UserWindow, NonSysdbaBelowOds112GetsTheWarningAndNoServerChange)
{
    F_Main->User_Name = QStringLiteral("PH_ADMIN");
    F_Main->ODS_Version = 11.1;
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("Nur der Benutzer SYSDBA verfügt über die nötigen "
                                         "Rechte bei Datenbanken mit OSD < 11.2"));
    startUser(QStringLiteral("NEU"));
    typePassword(QStringLiteral("geheim"), QStringLiteral("geheim"));
    DM->IBDS_User.post();
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M06 0002] Datenbank - Security Service "
                                              "einrichten nur als SYSDBA möglich!")),
        1);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M06 0014]")), 0);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M06 0007]")), 0);
    // Posted with the digest of the typed password, not yet committed.
    EXPECT_EQ(DM->IBDS_User.fieldByName(QStringLiteral("UT_PASSWORD")).asString(),
        PassWord2MD5(QStringLiteral("geheim")));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("geheim")), 0);
    // Discards the posted row but keeps the transaction open.
    DM->T_Bild.rollbackRetaining();
}

TEST_F(UserWindow, ScrollingForgetsTheTypedPassword)
{
    // A second row to scroll to.
    exec(QStringLiteral("insert into USERTABLE (UT_ID, UT_USERNAME) values "
                        "(gen_id(UT_ID_GEN, 1), 'ZWEITER')"));
    DM->IBDS_User.reopen();
    // Shown so that the later hide logs the window's closing.
    window->show();
    typePassword(QStringLiteral("fuer-den-ersten"), QStringLiteral("fuer-den-ersten"));
    // Set by the textEdited that typePassword raises.
    ASSERT_TRUE(window->Passwd_changed);
    // Moving to another record must drop the flag and empty both password fields, so a password
    // typed for one user is never stored for another.
    DM->IBDS_User.locate(QStringLiteral("UT_USERNAME"), QStringLiteral("ZWEITER"));
    EXPECT_FALSE(window->Passwd_changed);
    EXPECT_TRUE(window->E_Password->text().isEmpty());
    EXPECT_TRUE(window->E_Passwort2->text().isEmpty());
    EXPECT_EQ(window->E_User->text(), QStringLiteral("ZWEITER"));
    window->hide();
    // Hiding the window logs its closing once.
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M06 0012] Formular Benutzerverwaltung "
                                              "geschlossen")),
        1);
}

TEST_F(UserWindow, CheckingAGroupAddsTheMembershipAndUncheckingRemovesIt)
{
    exec(QStringLiteral("insert into USERGROUPS (UG_ID, UG_GROUPNAME) values "
                        "(gen_id(UG_ID_GEN, 1), 'Familie')"));
    exec(QStringLiteral("insert into USERTABLE (UT_ID, UT_USERNAME) values "
                        "(gen_id(UT_ID_GEN, 1), 'MITGLIED')"));
    // Both datasets are reopened so that they see the rows inserted directly.
    DM->IBDS_Groups.reopen();
    DM->IBDS_User.reopen();
    ASSERT_TRUE(DM->IBDS_User.locate(QStringLiteral("UT_USERNAME"), QStringLiteral("MITGLIED")));
    // Rebuilds the group checklist for the current user.
    window->FillGroupList();
    const QList<QListWidgetItem *> found
        = window->CLB_U2G->findItems(QStringLiteral("Familie"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    QListWidgetItem *item = found.first();
    const QString members
        = QStringLiteral("select count(*) from USER_2_GROUPS join USERTABLE on U2G_USER_ID = UT_ID "
                         "where UT_USERNAME = 'MITGLIED'");

    // Checking the item writes the membership at once and keeps the new row's id in U2G_IDRole.
    item->setCheckState(Qt::Checked);
    EXPECT_EQ(scalar(members).toInt(), 1);
    EXPECT_GT(item->data(TF_UserSetup::U2G_IDRole).toInt(), 0);
    // A fresh list shows the stored membership.
    DM->IBDS_User2Groups.reopen();
    window->FillGroupList();
    item = window->CLB_U2G->findItems(QStringLiteral("Familie"), Qt::MatchExactly).first();
    EXPECT_EQ(item->checkState(), Qt::Checked);

    // Unchecking deletes the membership and clears the stored id and the member mark.
    item->setCheckState(Qt::Unchecked);
    EXPECT_EQ(scalar(members).toInt(), 0);
    EXPECT_EQ(item->data(TF_UserSetup::U2G_IDRole).toInt(), 0);
    EXPECT_FALSE(item->data(TF_UserSetup::MemberRole).toBool());

    // The primary group is chosen from the same groups and written to the row.
    window->ShowMainGroup();
    // No primary group has been chosen yet.
    EXPECT_EQ(window->DBLCB_MainGroup->currentIndex(), -1);
    const int index = window->DBLCB_MainGroup->findText(QStringLiteral("Familie"));
    ASSERT_GE(index, 0);
    // setCurrentIndex does not emit activated, so the signal is raised by hand as a user's choice
    // would raise it.
    Q_EMIT window->DBLCB_MainGroup->activated(index);
    EXPECT_EQ(DM->IBDS_User.state(), db::Dataset::Edit);
    EXPECT_EQ(DM->IBDS_User.fieldByName(QStringLiteral("UT_UGMAIN_ID")).asInteger(),
        scalar(QStringLiteral("select UG_ID from USERGROUPS where UG_GROUPNAME = 'Familie'"))
            .toInt());
    // Cancelling leaves the primary group unwritten.
    DM->IBDS_User.cancel();
}

TEST_F(UserWindow, PasswordChangeRefusesAWrongOldPasswordAndChangesNothing)
{
    // The dialog checks the old password against this value.
    F_Main->User_Password = QStringLiteral("richtig");
    // A separate dialog, used for the second part without going through A_PasswordExecute.
    TF_UserPassword dialog;
    ScriptedDialogs dialogs;
    dialogs.expectModal(QStringLiteral("F_UserPassword"), [](QDialog *d) {
        auto *p = static_cast<TF_UserPassword *>(d);
        p->E_OldPassword->setText(QStringLiteral("falsch"));
        p->E_Password1->setText(QStringLiteral("neu"));
        p->E_Password2->setText(QStringLiteral("neu"));
        // Preset to Rejected, so only an accepting B_OKClick could change the result.
        p->setResult(QDialog::Rejected);
        p->B_OKClick();
        return p->result();
    });
    dialogs.expectMessage(QStringLiteral("Altes Passwort nicht korrekt !"));
    A_PasswordExecute();
    // The wrong old password left the current password unchanged.
    EXPECT_EQ(F_Main->User_Password, QStringLiteral("richtig"));

    // Old password right, the two new ones differ: the dialog stays open as well.
    dialog.E_OldPassword->setText(QStringLiteral("richtig"));
    dialog.E_Password1->setText(QStringLiteral("neu"));
    dialog.E_Password2->setText(QStringLiteral("neu2"));
    dialog.setResult(QDialog::Rejected);
    dialogs.expectMessage(QStringLiteral("Passworte stimmen nicht überein !"));
    dialog.B_OKClick();
    // The dialog stays unaccepted when the new passwords differ.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}
