// Server users behind the rows of USERTABLE, on a catalogue of the private test server: adding,
// changing, renaming and removing them through the user window, and the password change.
#include "database/dbhelpers.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"
#include "support/testserver.h"

#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "users/tf_universallogin.h"
#include "users/tf_userpassword.h"
#include "users/tf_usersetup.h"

#include <QLineEdit>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// SetUp skips the test unless the test server is configured. Every user name gets a random tag so
// that runs sharing the server do not collide, and each name is recorded for TearDown to drop.
class ServerUsers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = TestServer::fromEnvironment();
        if (!server.available())
            GTEST_SKIP() << "PIXELHORST_TEST_FB_* not set: run through scripts/test";
        // A number from 0 to 999999, appended to the catalogue name and to every user name.
        tag = QString::number(QRandomGenerator::global()->bounded(1000000));
        fx = std::make_unique<CatalogueFixture>();
        database = MakeServerCatalogue(*fx, server, QStringLiteral("users") + tag);
        // The connection and F_Main's user fields are set before the window is built, so the
        // window starts under SYSDBA with user administration allowed.
        connectAs(QStringLiteral("SYSDBA"), server.password());
        window = std::make_unique<TF_UserSetup>();
        window->FormShow();
    }

    void TearDown() override
    {
        // fx is null when SetUp skipped, and then there is nothing to clean up.
        if (!fx)
            return;
        // The window is destroyed before the reconnect below.
        window.reset();
        try {
            // A test may end connected as another user (connectAs switches users), so the cleanup
            // reconnects as SYSDBA before dropping users.
            connectAs(QStringLiteral("SYSDBA"), server.password());
            for (const QString &user : created) {
                // Each drop has its own try, so a user that is already gone, such as one a test
                // deleted or renamed, does not stop the others from being dropped.
                try {
                    exec(QStringLiteral("DROP USER %1").arg(user));
                } catch (...) { }
            }
            DM->DB_Bild.close();
        } catch (...) { }
        fx.reset();
    }

    void connectAs(const QString &user, const QString &password)
    {
        fx->connectTo(database, user, password);
        F_Main->User_Name = user;
        F_Main->User_Password = password;
        // User administration is allowed only for the exact string "SYSDBA"; the comparison is
        // case-sensitive.
        F_Main->User_Allow_UserAdmin = user == QStringLiteral("SYSDBA");
    }

    // Records the name even when no user is ever created under it; the DROP USER in TearDown then
    // fails quietly.
    QString name(const char *base)
    {
        const QString n = QString::fromLatin1(base) + tag;
        created << n;
        return n;
    }

    void typePassword(const QString &password)
    {
        window->E_Password->setText(password);
        // setText does not emit textEdited, so the signal is raised by hand to run the window's
        // reaction to a typed password.
        Q_EMIT window->E_Password->textEdited(password);
        window->E_Passwort2->setText(password);
    }

    void set(const char *field, const QString &value)
    {
        DM->IBDS_User.fieldByName(QString::fromLatin1(field)).setString(value);
    }

    // Adds a user through the window as an administrator would.
    void addUser(const QString &user, const QString &password)
    {
        // The user is added through the dataset's append and post rather than through the window's
        // buttons.
        DM->IBDS_User.append();
        set("UT_USERNAME", user);
        set("UT_FIRSTNAME", QStringLiteral("Anna"));
        set("UT_LASTNAME", QStringLiteral("Berg"));
        typePassword(password);
        DM->IBDS_User.post();
    }

    void select(const QString &user)
    {
        // An ASSERT in a helper returns only from this helper, so the calling test goes on even
        // when the user is not found.
        ASSERT_TRUE(DM->IBDS_User.locate(QStringLiteral("UT_USERNAME"), user));
    }

    // Logs in as the user and reads a table the grants cover; the server's error code
    // otherwise (0 on success).
    qint64 loginAndRead(const QString &user, const QString &password)
    {
        // A fresh connection as the user, so the result depends on the credentials and grants the
        // server really holds, not on the program's connection.
        try {
            db::Connection c;
            c.setDatabaseName(database);
            c.setParams(
                { QStringLiteral("user_name=") + user, QStringLiteral("password=") + password });
            c.open();
            db::Transaction t(&c);
            scalar(QStringLiteral("select count(*) from BILDER"), &c, &t);
            t.commit();
            return 0;
        } catch (const db::DatabaseError &e) {
            // A failure without a server code maps to -1, so it is never mistaken for the 0 of a
            // success.
            return e.gdscode() ? e.gdscode() : -1;
        }
    }

    // Asks the security service over TCP/IP as SYSDBA. Names are compared without regard to case.
    // An unknown user yields a default ServerUser.
    db::ServerUser serverUser(const QString &user)
    {
        db::SecurityService s;
        s.setProtocol(db::Service::TcpIp);
        s.setServerName(server.hostPort());
        s.setParams({ QStringLiteral("user_name=SYSDBA"),
            QStringLiteral("password=") + server.password() });
        for (const db::ServerUser &u : s.displayUsers())
            if (u.userName.compare(user, Qt::CaseInsensitive) == 0)
                return u;
        return {};
    }

    TestServer server;
    QString tag;
    QString database;
    QStringList created;
    std::unique_ptr<CatalogueFixture> fx;
    std::unique_ptr<TF_UserSetup> window;
};

} // namespace

TEST_F(ServerUsers, NewUserGetsItsLoginNamesAndRights)
{
    const QString user = name("PH_NEU");
    addUser(user, QStringLiteral("Start1"));
    EXPECT_EQ(loginAndRead(user, QStringLiteral("Start1")), 0);
    const db::ServerUser s = serverUser(user);
    EXPECT_EQ(s.firstName, QStringLiteral("Anna"));
    EXPECT_EQ(s.lastName, QStringLiteral("Berg"));
    // The row keeps the PassWord2MD5 digest of the password, not the clear text.
    EXPECT_EQ(
        scalar(
            QStringLiteral("select UT_PASSWORD from USERTABLE where UT_USERNAME = '%1'").arg(user))
            .toString(),
        PassWord2MD5(QStringLiteral("Start1")));
    // Adding logs both the new-user line and the changed-user line, each once.
    EXPECT_EQ(fx->countLogLines(QStringLiteral("[M06 0015] Neuer Benutzer: ") + user), 1);
    EXPECT_EQ(
        fx->countLogLines(QStringLiteral("[M06 0010] Benutzer geändert - Benutzer: ") + user), 1);
    // The password itself never appears in the log.
    EXPECT_EQ(fx->countLogLines(QStringLiteral("Start1")), 0);
}

TEST_F(ServerUsers, EditingOnlyTheRightsSendsTheNamesAndKeepsThePassword)
{
    const QString user = name("PH_RECHTE");
    addUser(user, QStringLiteral("Bleibt1"));
    select(user);
    // Edited without typing a password, so only the rights and names change.
    DM->IBDS_User.edit();
    set("UT_A_SETUP", QStringLiteral("Y"));
    set("UT_LASTNAME", QStringLiteral("Bergmann"));
    DM->IBDS_User.post();
    // The old password still works, so the edit did not touch the password on the server.
    EXPECT_EQ(loginAndRead(user, QStringLiteral("Bleibt1")), 0);
    const db::ServerUser s = serverUser(user);
    EXPECT_EQ(s.lastName, QStringLiteral("Bergmann"));
    EXPECT_EQ(s.middleName, QString()); // checking the user wrote nothing
    EXPECT_EQ(fx->countLogLines(QStringLiteral("[M06 0017] Benutzerdaten geändert: ") + user), 1);
}

TEST_F(ServerUsers, RenamingCreatesTheNewLoginAndRemovesTheOld)
{
    const QString oldName = name("PH_ALT");
    const QString newName = name("PH_NEUNAME");
    addUser(oldName, QStringLiteral("Vorher1"));
    select(oldName);
    DM->IBDS_User.edit();
    set("UT_USERNAME", newName);
    // The rename carries a new password, and the new login must accept it.
    typePassword(QStringLiteral("Nachher1"));
    DM->IBDS_User.post();
    EXPECT_EQ(loginAndRead(newName, QStringLiteral("Nachher1")), 0);
    // The old login is gone: logging in with it gives the server's login error.
    EXPECT_EQ(loginAndRead(oldName, QStringLiteral("Vorher1")), db::gds::login);
    EXPECT_EQ(fx->countLogLines(QStringLiteral("[M06 0016] Benutzername geändert: ") + newName), 1);
}

// Whether a server user exists is read, never written: the check leaves the user's names as the
// server holds them, and a change of the row keeps the middle name too.
TEST_F(ServerUsers, CheckingAUserChangesNothingOnTheServer)
{
    const QString user = name("PH_PRUEF");
    addUser(user, QStringLiteral("Pruef1"));
    // Reconnects the window's security service and reads the middle name as the server holds it.
    // "<kein Benutzer>" marks a missing user, so a missing user is never taken for an empty middle
    // name.
    const auto middleName = [this, &user] {
        window->SetSecurityService();
        for (const db::ServerUser &u : window->IBSecurity.displayUsers())
            if (u.userName.compare(user, Qt::CaseInsensitive) == 0)
                return u.middleName;
        return QStringLiteral("<kein Benutzer>");
    };
    // The baseline: a new user has no middle name.
    ASSERT_EQ(middleName(), QString());
    EXPECT_TRUE(window->checkuser(user));
    // This name is never created; name() still records it, and dropping it in TearDown fails
    // quietly.
    EXPECT_FALSE(window->checkuser(name("PH_GIBTSNICHT")));
    EXPECT_EQ(middleName(), QString());

    select(user);
    DM->IBDS_User.edit();
    // The change is typed into the window's field instead of set on the dataset field.
    window->E_FirstName->setText(QStringLiteral("Paula"));
    DM->IBDS_User.post();
    EXPECT_EQ(middleName(), QString());
}

TEST_F(ServerUsers, DeletingAskedForRemovesTheLoginButNeverOneself)
{
    const QString user = name("PH_WEG");
    addUser(user, QStringLiteral("Weg1"));
    select(user);
    {
        ScriptedDialogs dialogs;
        // Answering Cancel makes deleteRecord throw db::Abort, and the login keeps working.
        dialogs.expectMessage(user + QStringLiteral(" wirklich löschen?"), dialogs::Answer::Cancel);
        EXPECT_THROW(DM->IBDS_User.deleteRecord(), db::Abort);
        EXPECT_EQ(loginAndRead(user, QStringLiteral("Weg1")), 0);

        dialogs.expectMessage(user + QStringLiteral(" wirklich löschen?"), dialogs::Answer::Ok);
        DM->IBDS_User.deleteRecord();
        // Commits the delete while keeping the transaction open for the datasets.
        DM->T_Bild.commitRetaining();
    }
    EXPECT_EQ(loginAndRead(user, QStringLiteral("Weg1")), db::gds::login);
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from USERTABLE where UT_USERNAME = '%1'").arg(user))
            .toInt(),
        0);

    // A USERTABLE row for SYSDBA, inserted directly; since the test is connected as SYSDBA,
    // deleting it means deleting oneself.
    exec(QStringLiteral("insert into USERTABLE (UT_ID, UT_USERNAME) values "
                        "(gen_id(UT_ID_GEN, 1), 'SYSDBA')"));
    DM->IBDS_User.reopen();
    select(QStringLiteral("SYSDBA"));
    ScriptedDialogs dialogs;
    // The deletion question is answered Ok, and the refusal must still follow.
    dialogs.expectMessage(QStringLiteral("SYSDBA wirklich löschen?"), dialogs::Answer::Ok);
    dialogs.expectMessage(QStringLiteral("Ein Benutzer kann sich nicht selbst löschen"));
    EXPECT_THROW(DM->IBDS_User.deleteRecord(), db::Abort);
    // The SYSDBA row is still there after the refusal.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from USERTABLE where UT_USERNAME = "
                                    "'SYSDBA'"))
                  .toInt(),
        1);
}

TEST_F(ServerUsers, UserAdministratorOtherThanSysdbaAddsAndRemovesUsers)
{
    const QString admin = name("PH_CHEF");
    DM->IBDS_User.append();
    set("UT_USERNAME", admin);
    set("UT_A_USERADMIN", QStringLiteral("Y"));
    typePassword(QStringLiteral("Chef1"));
    DM->IBDS_User.post();
    connectAs(admin, QStringLiteral("Chef1"));
    // Set again because connectAs allows user administration only for SYSDBA; here the row's
    // UT_A_USERADMIN flag grants it.
    F_Main->User_Allow_UserAdmin = true;
    // Opens the users dataset on the new administrator's connection.
    DM->IBDS_User.open();

    const QString user = name("PH_VOMCHEF");
    addUser(user, QStringLiteral("Neu1"));
    EXPECT_EQ(loginAndRead(user, QStringLiteral("Neu1")), 0);
    select(user);
    ScriptedDialogs dialogs;
    dialogs.expectMessage(user + QStringLiteral(" wirklich löschen?"), dialogs::Answer::Ok);
    DM->IBDS_User.deleteRecord();
    EXPECT_EQ(loginAndRead(user, QStringLiteral("Neu1")), db::gds::login);
}

TEST_F(ServerUsers, AnyUserChangesHisOwnPassword)
{
    // Whatever the characters, the password set here is the one the login sends.
    const QString passwords[] = { QStringLiteral("Neu'1"), QStringLiteral("Größe1"),
        QStringLiteral("Passwort€"), QStringLiteral("пароль") };
    const QString user = name("PH_SELBST");
    addUser(user, QStringLiteral("Alt1"));
    window.reset(); // the program's user window exists, but this user may not use it
    window = std::make_unique<TF_UserSetup>();
    QString old = QStringLiteral("Alt1");
    for (const QString &password : passwords) {
        SCOPED_TRACE(password.toStdString());
        // Connects with the current password on each round, so the dialog's old-password check and
        // the server login both see it.
        connectAs(user, old);
        ScriptedDialogs dialogs;
        // The modal dialog is filled in and confirmed by the callback, which returns the dialog's
        // result.
        dialogs.expectModal(QStringLiteral("F_UserPassword"), [&](QDialog *d) {
            auto *p = static_cast<TF_UserPassword *>(d);
            p->E_OldPassword->setText(old);
            p->E_Password1->setText(password);
            p->E_Password2->setText(password);
            p->B_OKClick();
            return p->result();
        });
        dialogs.expectMessage(QStringLiteral("Das Passwort wurde geändert"));
        A_PasswordExecute();

        // The program keeps the new password as its current one.
        EXPECT_EQ(F_Main->User_Password, password);
        EXPECT_EQ(loginAndRead(user, password), 0);
        EXPECT_EQ(loginAndRead(user, old), db::gds::login);
        // Back to SYSDBA to read the USERTABLE row.
        connectAs(QStringLiteral("SYSDBA"), server.password());
        EXPECT_EQ(scalar(QStringLiteral("select UT_PASSWORD from USERTABLE where UT_USERNAME = '%1'")
                             .arg(user))
                      .toString(),
            PassWord2MD5(password));
        EXPECT_EQ(fx->countLogLines(password), 0);
        // This round's password is the old one of the next round.
        old = password;
    }
}

TEST_F(ServerUsers, AdministratorLoginIsCheckedByTheServer)
{
    TF_UniversalLogin dlg;
    dlg.FormShow();
    // The dialog checks the login against the server catalogue of this test.
    EXPECT_EQ(dlg.DB_Check.databaseName(), database);
    dlg.E_Password->setText(QStringLiteral("falsch"));
    dlg.setResult(QDialog::Rejected);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QString());
        dlg.B_OKClick();
    }
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // No login has succeeded yet in this test, so there are no parameters to keep.
    EXPECT_TRUE(dlg.LoginParams.isEmpty());
    // The server's refusal is logged once with its error code.
    EXPECT_EQ(fx->countLogLines(QStringLiteral("[E07 0001] Login Fehler: 335544472 ")), 1);

    dlg.E_Password->setText(server.password());
    // The same dialog is retried; its result is still Rejected from the failed attempt, so
    // Accepted can only come from this click.
    dlg.B_OKClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.LoginParams,
        QStringList({ QStringLiteral("user_name=SYSDBA"),
            QStringLiteral("password=") + server.password() }));
    // The server password never appears in the log.
    EXPECT_EQ(fx->countLogLines(server.password()), 0);
}
