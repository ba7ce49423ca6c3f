// The data layer against the private test server: login and open errors with their codes,
// server users through the security service, backup through the server's service manager.
#include "support/testserver.h"

#include "platform/db/connection.h"
#include "platform/db/databaseerror.h"
#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/db/services.h"
#include "platform/db/transaction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Each test works on its own database file in the server's data folder. The file is named from the
// process id and the current milliseconds so repeated or parallel runs do not collide. Tests are
// skipped when the server settings are absent from the environment.
class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = TestServer::fromEnvironment();
        if (!m_server.available())
            GTEST_SKIP() << "PIXELHORST_TEST_FB_* not set: run through scripts/test";
        // Each test gets its own file in the server's folder.
        m_path = m_server.dataDir()
            + QStringLiteral("/t%1_%2.fdb")
                  .arg(QCoreApplication::applicationPid())
                  .arg(QDateTime::currentMSecsSinceEpoch());
        // The database name is host:port followed by the path on the server.
        m_name = m_server.hostPort() + u':' + m_path;
    }
    void TearDown() override
    {
        // m_path stays empty when SetUp skipped, so nothing is removed then.
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }

    // The script has no connection; the statement itself carries the remote name, user and
    // password.
    void createDatabase()
    {
        db::Script script;
        script.sql() << QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD '%2';")
                            .arg(m_name, m_server.password());
        script.execute();
    }

    // The handler captures lines by reference, so the list must outlive the service run that calls
    // it.
    db::Service::LineHandler collect(QStringList &lines)
    {
        return [&lines](const QString &line) {
            lines << line;
        };
    }

    TestServer m_server;
    QString m_path;
    QString m_name;
};

} // namespace

TEST_F(ServerTest, LoginAndOpenErrorsCarryTheServerCodes)
{
    createDatabase();
    db::Connection conn;
    conn.setDatabaseName(m_name);
    conn.setParams({ "user_name=SYSDBA", "password=wrong-password" });
    try {
        conn.open();
        FAIL() << "wrong password accepted";
    } catch (const db::DatabaseError &e) {
        // This login failure code also comes back from the backup service with a wrong password
        // below.
        EXPECT_EQ(e.gdscode(), 335544472);
        EXPECT_FALSE(e.message().isEmpty());
    }
    // The retry changes only the password, and the attachment then shows SYSDBA as its user.
    conn.setPassword(m_server.password());
    conn.open();
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(conn.attachedUserNames(), QStringList { "SYSDBA" });
    conn.close();

    conn.setDatabaseName(m_server.hostPort() + QStringLiteral(":") + m_server.dataDir()
        + QStringLiteral("/does-not-exist.fdb"));
    try {
        conn.open();
        FAIL() << "missing file opened";
    } catch (const db::DatabaseError &e) {
        // A file the server cannot open gives a code different from the login failure.
        EXPECT_EQ(e.gdscode(), 335544344);
    }
}

TEST_F(ServerTest, SecurityServiceAddsAndDeletesAServerUser)
{
    db::SecurityService security;
    security.setProtocol(db::Service::TcpIp);
    security.setServerName(m_server.hostPort());
    security.setParams({ "user_name=SYSDBA", "password=" + m_server.password() });
    const QString name
        = QStringLiteral("PH_TEST_%1").arg(QCoreApplication::applicationPid());
    db::ServerUser user;
    user.userName = name;
    user.password = "geheim1";
    user.firstName = "Erika";
    user.middleName = "M";
    user.lastName = "Muster";
    security.addUser(user);
    // Each call fetches a fresh displayUsers list, so it reflects later modify and delete calls.
    auto find = [&]() -> std::optional<db::ServerUser> {
        for (const db::ServerUser &u : security.displayUsers()) {
            if (u.userName == name)
                return u;
        }
        return std::nullopt;
    };
    auto found = find();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->firstName, "Erika");
    EXPECT_EQ(found->middleName, "M");
    EXPECT_EQ(found->lastName, "Muster");

    // The new user can log in with its password.
    createDatabase();
    db::Connection conn;
    conn.setDatabaseName(m_name);
    conn.setParams({ "user_name=" + name, "password=geheim1" });
    conn.open();
    conn.close();

    // The password is cleared before modifyUser; afterwards only the new last name is checked.
    user.password.clear();
    user.lastName = "Musterfrau";
    security.modifyUser(user);
    EXPECT_EQ(find()->lastName, "Musterfrau");

    security.deleteUser(name);
    EXPECT_FALSE(find().has_value());
    // Once the user is deleted, its login fails again.
    EXPECT_THROW(conn.open(), db::DatabaseError);
}

TEST_F(ServerTest, BackupAndLogThroughTheServer)
{
    createDatabase();
    {
        db::Connection conn;
        conn.setDatabaseName(m_name);
        conn.setParams({ "user_name=SYSDBA", "password=" + m_server.password() });
        db::Transaction tra(&conn);
        conn.setDefaultTransaction(&tra);
        conn.open();
        db::Query q(&conn);
        q.setSql("create table T (ID integer)");
        q.execQuery();
        tra.commit();
        q.setSql("insert into T values (1)");
        q.execQuery();
        tra.commit();
        conn.close();
    }
    const QString backup = m_path + ".fbk";
    db::BackupService bak;
    // The backup takes server and path from the parsed remote name. The restore below sets
    // protocol, server and server-side path separately.
    bak.setFromDatabaseName(db::DatabaseName::parse(m_name));
    bak.setParams({ "user_name=SYSDBA", "password=" + m_server.password() });
    bak.setBackupFile(backup);
    // Verbose mode sends progress lines through the handler, hence more than ten of them.
    bak.setVerbose(true);
    QStringList lines;
    bak.run(collect(lines));
    EXPECT_GT(lines.size(), 10);
    EXPECT_TRUE(QFile::exists(backup));

    const QString restoredPath = m_path + ".restored.fdb";
    db::RestoreService res;
    res.setProtocol(db::Service::TcpIp);
    res.setServerName(m_server.hostPort());
    res.setDatabaseName(restoredPath);
    res.setParams({ "user_name=SYSDBA", "password=" + m_server.password() });
    res.setBackupFile(backup);
    // The restore runs without a line handler.
    res.run(nullptr);
    {
        db::Connection conn;
        conn.setDatabaseName(m_server.hostPort() + u':' + restoredPath);
        conn.setParams({ "user_name=SYSDBA", "password=" + m_server.password() });
        db::Transaction tra(&conn);
        conn.setDefaultTransaction(&tra);
        conn.open();
        db::Query q(&conn);
        q.setSql("select count(*) from T");
        q.execQuery();
        EXPECT_EQ(q.field(0).asInteger(), 1);
        tra.commit();
        conn.close();
    }
    QFile::remove(backup);
    QFile::remove(restoredPath);

    // The same backup with a wrong password fails with the login code.
    bak.setParams({ "user_name=SYSDBA", "password=wrong" });
    try {
        bak.run(nullptr);
        FAIL();
    } catch (const db::DatabaseError &e) {
        EXPECT_EQ(e.gdscode(), 335544472);
    }

    // A nonempty result from engineLogRefusal ends the test as skipped, with that text as the
    // reason.
    if (const QString refusal = engineLogRefusal(); !refusal.isEmpty())
        GTEST_SKIP() << "server log: " << refusal.toStdString();
    db::LogService log;
    log.setProtocol(db::Service::TcpIp);
    log.setServerName(m_server.hostPort());
    log.setParams({ "user_name=SYSDBA", "password=" + m_server.password() });
    lines.clear();
    EXPECT_NO_THROW(log.run(collect(lines)));
}
