// Service manager of the embedded engine: backup, restore, validation, statistics, shutdown.
#include "dbfixture.h"

#include "platform/db/databaseerror.h"
#include "platform/db/query.h"
#include "platform/db/services.h"

#include <QFileInfo>

namespace {

// Fixture that, on top of DbTest, fills table T with 500 rows: ID runs from 0 to 499, NAME is 'n'
// followed by the number, and DATA is a blob holding 'blob ' followed by the number.
class ServicesTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The execute block inserts all 500 rows in one server-side loop, so a single statement
        // fills the table.
        exec({ "create table T (ID integer, NAME varchar(20), DATA blob)",
            "execute block as declare i integer = 0; begin while (i < 500) do begin"
            " insert into T values (:i, 'n' || :i, 'blob ' || :i); i = i + 1; end end" });
    }

    // Turns a plain file path into the DatabaseName that the services take as their target.
    static db::DatabaseName local(const QString &file) { return db::DatabaseName::parse(file); }
};

} // namespace

TEST_F(ServicesTest, BackupAndRestoreKeepTheRows)
{
    const QString backup = path("sicherung.fbk");
    const QString restored = path("restored.fdb");
    db::BackupService bak;
    bak.setFromDatabaseName(local(m_file));
    bak.setUserName("SYSDBA");
    bak.setBackupFile(backup);
    bak.setVerbose(true);
    QStringList lines;
    bak.run([&lines](const QString &line) { lines << line; });
    // Once run returns, the service is detached again.
    EXPECT_FALSE(bak.attached());
    EXPECT_GT(lines.size(), 10);
    // The verbose lines mention table T; the joined lines go into the failure message so a
    // mismatch shows the whole output.
    EXPECT_TRUE(lines.join('\n').contains("T")) << lines.join('\n').toStdString();
    EXPECT_GT(QFileInfo(backup).size(), 0);

    db::RestoreService res;
    res.setFromDatabaseName(local(restored));
    res.setUserName("SYSDBA");
    res.setBackupFile(backup);
    res.setVerbose(true);
    res.setPageBuffers(0);
    res.setReadOnly(false);
    int restoreLines = 0;
    res.run([&restoreLines](const QString &) { ++restoreLines; });
    EXPECT_GT(restoreLines, 10);

    db::Connection conn;
    conn.setDatabaseName(restored);
    conn.setUserName("SYSDBA");
    db::Transaction tra(&conn);
    conn.setDefaultTransaction(&tra);
    conn.open();
    EXPECT_FALSE(conn.readOnly());
    db::Query q(&conn);
    q.setSql("select count(*), max(cast(DATA as varchar(20))) from T");
    q.execQuery();
    EXPECT_EQ(q.field(0).asInteger(), 500);
    // The max of the blob texts compares strings, not numbers. "blob 99" beats "blob 499" because
    // '9' > '4' at the sixth character, and no three-digit number below 500 starts with 9.
    EXPECT_EQ(q.field(1).asString(), "blob 99");
    tra.commit();
    conn.close();

    // A restore never overwrites an existing file unless told to.
    EXPECT_THROW(res.run(nullptr), db::DatabaseError);
    EXPECT_FALSE(res.attached());
}

TEST_F(ServicesTest, ValidationStatisticsAndShutdown)
{
    // Online validation works beside other attachments; a table a running transaction has
    // written to stays locked and is reported after the lock timeout.
    db::ValidationService online;
    online.setFromDatabaseName(local(m_file));
    online.setUserName("SYSDBA");
    online.setMode(db::ValidationService::Online);
    online.setLockTimeout(1);
    QStringList lines;
    // The fixture's transaction m_tra still holds its uncommitted inserts into T, so T cannot be
    // locked and the short timeout makes the failure appear quickly.
    online.run([&lines](const QString &line) { lines << line; });
    EXPECT_TRUE(lines.join('\n').contains("Acquire relation lock failed"))
        << lines.join('\n').toStdString();
    // Committing releases the lock on T, so the second run covers every table.
    m_tra->commit();
    lines.clear();
    online.run([&lines](const QString &line) { lines << line; });
    // lines.last() requires at least one reported line.
    EXPECT_TRUE(lines.last().endsWith("Validation finished")) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains("ERRORS")) << lines.join('\n').toStdString();

    db::StatisticsService stats;
    stats.setFromDatabaseName(local(m_file));
    stats.setUserName("SYSDBA");
    lines.clear();
    stats.run([&lines](const QString &line) { lines << line; });
    EXPECT_TRUE(lines.join('\n').contains("Page size")) << lines.join('\n').toStdString();

    // The full repair validation needs the database to itself.
    m_conn->close();
    db::ValidationService full;
    full.setFromDatabaseName(local(m_file));
    full.setUserName("SYSDBA");
    full.setMode(db::ValidationService::Full);
    lines.clear();
    full.run([&lines](const QString &line) { lines << line; });
    EXPECT_FALSE(lines.join('\n').contains("error", Qt::CaseInsensitive))
        << lines.join('\n').toStdString();

    db::ConfigService config;
    config.setFromDatabaseName(local(m_file));
    config.setUserName("SYSDBA");
    // After the shutdown, a fresh attachment by another user is refused; bringDatabaseOnline then
    // lets the fixture's connection open again.
    config.shutdownDatabase(0);
    db::Connection other;
    other.setDatabaseName(m_file);
    other.setUserName("OTHER_USER");
    EXPECT_THROW(other.open(), db::DatabaseError);
    config.bringDatabaseOnline();
    m_conn->open();
    EXPECT_TRUE(m_conn->connected());
}
