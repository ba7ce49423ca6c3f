// A shared catalogue on a server: rights of program users other than SYSDBA, and the update's
// guards against users who cannot change the schema and against other attachments.
#include "dbhelpers.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"
#include "support/testserver.h"

#include "database/tf_dabaupdatedialog.h"
#include "mainwindow/tf_main.h"
#include "users/tf_usersetup.h"

#include <QDialog>
#include <QLabel>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kPassword = QStringLiteral("geheim");

// Each test gets a fresh catalogue on the test server and a new program user with a random numeric
// suffix, so repeated runs against one server do not clash on names. Without server settings every
// test is skipped.
class ServerCatalogue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = TestServer::fromEnvironment();
        if (!server.available())
            GTEST_SKIP() << "PIXELHORST_TEST_FB_* not set: run through scripts/test";
        const QString tag = QString::number(QRandomGenerator::global()->bounded(1000000));
        user = QStringLiteral("PH_USER") + tag;
        fx = std::make_unique<CatalogueFixture>();
        database = MakeServerCatalogue(*fx, server, QStringLiteral("rights") + tag);
        // The user is created on the server and entered in USERTABLE without user administration
        // rights; exec commits both on the catalogue transaction.
        exec(QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(user, kPassword));
        exec(QStringLiteral("insert into USERTABLE (UT_ID, UT_USERNAME, UT_A_USERADMIN) values "
                            "(gen_id(UT_ID_GEN, 1), '%1', 'N')")
                 .arg(user));
    }

    // Nothing is undone when SetUp skipped before the fixture existed. The server user is dropped
    // as SYSDBA, since a test may leave the session connected as another user. Errors here are
    // swallowed so the fixture is still reset.
    void TearDown() override
    {
        if (!fx)
            return;
        try {
            connectAsSysdba();
            exec(QStringLiteral("DROP USER %1").arg(user));
            DM->DB_Bild.close();
        } catch (...) { }
        fx.reset();
    }

    void connectAsSysdba() { fx->connectTo(database, QStringLiteral("SYSDBA"), server.password()); }

    void setVersion(int version)
    {
        exec(QStringLiteral("update VERSIONEN set VE_VERSIONNUMMER = %1").arg(version));
    }

    // Opens a second, separate attachment to the test catalogue with its own login and an optional
    // role, as another program would. The caller owns it and may close it at any time.
    std::unique_ptr<db::Connection> attach(
        const QString &name, const QString &password, const QString &role = QString())
    {
        auto connection = std::make_unique<db::Connection>();
        connection->setDatabaseName(database);
        QStringList params { QStringLiteral("user_name=") + name,
            QStringLiteral("password=") + password };
        if (!role.isEmpty())
            params << QStringLiteral("sql_role_name=") + role;
        connection->setParams(params);
        connection->open();
        return connection;
    }

    TestServer server;
    QString database;
    QString user;
    std::unique_ptr<CatalogueFixture> fx;
};

} // namespace

TEST_F(ServerCatalogue, ProgramUserReadsAndWritesEveryTableAfterTheGrants)
{
    TF_UserSetup::GrantToUser(user, false);
    auto other = attach(user, kPassword);
    db::Transaction transaction(other.get());
    other->setDefaultTransaction(&transaction);

    const QStringList tables = userTables(other.get());
    // The user's own attachment sees 20 user tables here, against the 15 a freshly created file
    // holds.
    ASSERT_EQ(tables.size(), 20);
    for (const QString &table : tables) {
        SCOPED_TRACE(table.toStdString());
        // Every table must be readable, and insert and delete statements that touch no row must
        // still pass the rights check.
        EXPECT_NO_THROW(
            scalar(QStringLiteral("select count(*) from ") + table, other.get(), &transaction));
        // Rights are checked when a statement is prepared, whether or not it touches a row.
        for (const QString &sql : { QStringLiteral("insert into %1 select * from %1 where 1 = 0"),
                 QStringLiteral("delete from %1 where 1 = 0") }) {
            db::Query q(other.get(), &transaction);
            q.setSql(sql.arg(table));
            EXPECT_NO_THROW(q.execQuery()) << qPrintable(sql.arg(table));
        }
    }
    // New rows take their keys through gen_id, so the user needs its grants on the generators as
    // well as on the tables; the update then changes the new BILDER row.
    db::Query write(other.get(), &transaction);
    for (const QString &sql :
        { QStringLiteral("insert into BILDER (B_ID, B_PICTURENAME) values (gen_id(B_ID_GEN, 1), "
                         "'x')"),
            QStringLiteral("insert into ARCHIVMEDIEN (AM_ID) values (gen_id(AM_ID_GEN, 1))"),
            QStringLiteral("insert into KEYWORDTREES (KWT_ID, KWT_NAME) values (gen_id(KWT_ID_GEN, "
                           "1), 'Baum')"),
            QStringLiteral("update BILDER set B_PICTURENAME = 'y'") }) {
        write.setSql(sql);
        EXPECT_NO_THROW(write.execQuery()) << qPrintable(sql);
    }
    EXPECT_EQ(scalar("execute procedure GET_KEY", other.get(), &transaction).toInt(), 1);
    // Each table is counted through GetCountTable inside the same open transaction, so BILDER
    // shows the one uncommitted row inserted above; the pattern allows padding before the equals
    // sign.
    const QStringList counts
        = column("SELECT RDB$RELATION_NAME || '=' || (select ANZ from GetCountTable( "
                 "RDB$RELATION_NAME )) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND "
                 "RDB$VIEW_BLR IS NULL ORDER BY RDB$RELATION_NAME",
            other.get(), &transaction);
    EXPECT_EQ(counts.size(), 20);
    EXPECT_TRUE(counts.contains(QRegularExpression(QStringLiteral("^BILDER\\s*=1$"))))
        << qPrintable(counts.join(QLatin1Char(',')));
    transaction.commit();
}

TEST_F(ServerCatalogue, UpdateByAUserWhoCannotChangeTheSchemaWritesNoVersion)
{
    TF_UserSetup::GrantToUser(user, false);
    // At version 18 the update wants step 19. A user who cannot change the schema gets a message
    // containing Administrator, and no step runs. The version stays at 18, and one E02 0007 log
    // line records the refusal.
    setVersion(18);
    fx->connectTo(database, user, kPassword);
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("Administrator"));
    DM->update();
    EXPECT_TRUE(DM->StepsRun.isEmpty());
    EXPECT_EQ(F_Main->DatabaseVersion, 18);
    EXPECT_EQ(scalar("select VE_VERSIONNUMMER from VERSIONEN").toInt(), 18);
    EXPECT_EQ(fx->countLogLines("[E02 0007]"), 1);
}

TEST_F(ServerCatalogue, AnotherAttachmentShowsTheDialogAndProgrammendeEndsTheUpdate)
{
    setVersion(18);
    // The log is compared against its count before the update, not against zero; the start line
    // must not be added while the other attachment blocks the update.
    const int startedBefore = fx->countLogLines("Datenbankupdate auf Version 19 gestartet");
    auto other = attach(QStringLiteral("SYSDBA"), server.password());
    ScriptedDialogs dialogs;
    QString shown;
    // The dialog reports the one other attachment; rejecting it ends the program, which update
    // signals by throwing ProgramTerminated.
    dialogs.expectModal(QStringLiteral("TF_DaBaUpdateDialog"), [&shown](QDialog *dialog) {
        shown = static_cast<TF_DaBaUpdateDialog *>(dialog)->L_UserCount->text();
        return int(QDialog::Rejected);
    });
    EXPECT_THROW(DM->update(), ProgramTerminated);
    EXPECT_EQ(shown, QStringLiteral("1 Benutzer eingeloggt !"));
    EXPECT_EQ(scalar("select VE_VERSIONNUMMER from VERSIONEN").toInt(), 18);
    EXPECT_EQ(fx->countLogLines("[E02 0001] Datenbankupdate nicht möglich"), 1);
    EXPECT_EQ(fx->countLogLines("Datenbankupdate auf Version 19 gestartet"), startedBefore);

    // "Weiter" after the other user left: the step runs.
    dialogs.expectModal(QStringLiteral("TF_DaBaUpdateDialog"), [&other](QDialog *) {
        other->close();
        return int(QDialog::Accepted);
    });
    DM->update();
    EXPECT_EQ(DM->StepsRun, QList<int>({ 19 }));
    EXPECT_EQ(scalar("select VE_VERSIONNUMMER from VERSIONEN").toInt(), 19);
}

TEST_F(ServerCatalogue, AdministratorOtherThanSysdbaSeesEveryAttachment)
{
    // With the administrator grant and the RDB$ADMIN role, the user may change the schema.
    // AttachmentCount sees the SYSDBA attachment as well as the user's own: 2, and then 1 once it
    // closes.
    TF_UserSetup::GrantToUser(user, true);
    auto other = attach(QStringLiteral("SYSDBA"), server.password());
    DM->DB_Bild.close();
    DM->DB_Bild.setParams({ QStringLiteral("user_name=") + user,
        QStringLiteral("password=") + kPassword, QStringLiteral("sql_role_name=RDB$ADMIN") });
    DM->DB_Bild.open();
    EXPECT_TRUE(DM->CanChangeSchema());
    EXPECT_EQ(DM->AttachmentCount(), 2);
    other->close();
    EXPECT_EQ(DM->AttachmentCount(), 1);
}

TEST_F(ServerCatalogue, CatalogueAtNineteenShowsNoDialogWhoeverIsAttached)
{
    // At version 19 there is no step left to run, so the other SYSDBA attachment brings up no
    // dialog and StepsRun stays empty.
    auto other = attach(QStringLiteral("SYSDBA"), server.password());
    ScriptedDialogs none;
    DM->update();
    EXPECT_TRUE(DM->StepsRun.isEmpty());
    EXPECT_EQ(F_Main->DatabaseVersion, 19);
}
