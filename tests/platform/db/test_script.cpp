// Scripts, cached-update tables, database information and errors on the embedded engine.
#include "dbfixture.h"

#include "platform/db/databaseerror.h"
#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/db/table.h"

TEST_F(DbTest, ScriptRunsTerminatorChangesCommitsAndReportsFailures)
{
    // This script runs on the fixture's connection; the one in the next test has none.
    db::Script script(m_conn.get());
    script.sql() << "/* content; with a ; inside */"
                 << "CREATE GENERATOR G_ONE;"
                 << "create table T (ID integer, NAME varchar(20)); -- trailing ; comment"
                 << "insert into T values (1, 'semi;colon');"
                 << "COMMIT WORK;"
                 << "SET TERM ^ ;"
                 << "CREATE PROCEDURE GetCountTable ( TableName varchar(100) )"
                 << "RETURNS ( ANZ integer )"
                 << "AS"
                 << "BEGIN"
                 << "for"
                 << "execute statement 'select count(*) from ' || :TableName into :ANZ"
                 << "do"
                 << "begin"
                 << "suspend;"
                 << "end"
                 << "END^"
                 << "insert into NO_SUCH_TABLE values (1)^"
                 << "insert into T values (2, 'zwei')^"
                 << "SET TERM ; ^"
                 << "COMMIT WORK;";
    // There are eight statements: generator, table, first insert, COMMIT, procedure, the two
    // inserts ended by ^, and the final COMMIT. The leading comment and both SET TERM lines add no
    // entry.
    const auto statements = script.statements();
    ASSERT_EQ(statements.size(), 8);
    EXPECT_TRUE(statements[4].text.startsWith("CREATE PROCEDURE"));
    EXPECT_TRUE(statements[4].text.endsWith("END"));
    // line is 1-based and gives the line on which a statement starts: CREATE PROCEDURE is the
    // seventh string given to sql().
    EXPECT_EQ(statements[4].line, 7);
    // The semicolon inside the quoted literal does not end the statement, and the terminator
    // itself is stripped from the text.
    EXPECT_EQ(statements[2].text, "insert into T values (1, 'semi;colon')");

    // Without a handler the first failure ends the script.
    EXPECT_THROW(script.execute(), db::DatabaseError);
    // Only one row is in T: the script stopped at the missing table, before the insert of row 2.
    EXPECT_EQ(scalar("select count(*) from T").toInt(), 1);

    // The objects from the first run are dropped so the second run can create them again instead
    // of failing on duplicates.
    exec({ "drop procedure GetCountTable", "drop table T", "drop generator G_ONE" });
    QStringList failed;
    // The handler receives the error, the statement text without its terminator, and the line it
    // starts on. Returning true goes on with the next statement.
    script.setErrorHandler([&failed](const db::DatabaseError &e, const QString &sql, int line) {
        failed << QStringLiteral("%1:%2:%3").arg(line).arg(sql).arg(e.gdscode() != 0);
        return true; // go on
    });
    script.execute();
    EXPECT_EQ(failed, QStringList { "18:insert into NO_SUCH_TABLE values (1):1" });
    EXPECT_EQ(scalar("select count(*) from T").toInt(), 2);
    // The procedure counts rows through execute statement with the table name as a parameter, so
    // it also returns 2.
    EXPECT_EQ(scalar("select ANZ from GetCountTable('T')").toInt(), 2);
}

TEST_F(DbTest, ScriptCreatesDatabaseOnAConnectionOfItsOwn)
{
    const QString file = path("neu.fdb");
    // This script has no connection; its CREATE DATABASE makes an attachment of its own.
    db::Script create;
    create.sql() << QStringLiteral("CREATE DATABASE '%1' user 'SYSDBA' password 'x';").arg(file);
    create.execute();
    db::Connection conn;
    conn.setDatabaseName(file);
    // Parameters are passed as name=value strings.
    conn.setParams({ "user_name=SYSDBA", "password=x", "sql_role_name=RDB$ADMIN" });
    conn.open();
    // A single attached user means the script's creating attachment was closed when execute
    // returned.
    EXPECT_EQ(conn.attachedUserNames().size(), 1); // the creating attachment is gone
    conn.close();
    // The same statement again fails: the file exists. The handler never sees the password.
    QString reported;
    create.setErrorHandler([&reported](const db::DatabaseError &, const QString &sql, int) {
        reported = sql;
        // Returning false stops the script, so execute rethrows the error the handler saw.
        return false;
    });
    try {
        create.execute();
        FAIL() << "second creation succeeded";
    } catch (const db::DatabaseError &e) {
        EXPECT_NE(e.gdscode(), 0);
        EXPECT_FALSE(e.message().contains("'x'"));
    }
    // The handler gets the statement with the password literal replaced by *** and without the
    // terminator.
    EXPECT_EQ(
        reported, QStringLiteral("CREATE DATABASE '%1' user 'SYSDBA' password '***'").arg(file));
}

TEST_F(DbTest, DatabaseInformation)
{
    int connects = 0;
    double odsSeen = 0;
    // afterConnect fires once per open, with the attachment already made, so the slot can read the
    // ODS version.
    QObject::connect(m_conn.get(), &db::Connection::afterConnect, [&](db::Connection *c) {
        ++connects;
        odsSeen = c->odsVersion();
    });
    // The reopen makes the signal fire while the slot is connected.
    m_conn->close();
    m_conn->open();
    EXPECT_EQ(connects, 1);
    EXPECT_DOUBLE_EQ(odsSeen, 12.0);
    EXPECT_EQ(m_conn->pageSize(), 8192);
    EXPECT_EQ(m_conn->odsMajor(), 12);
    EXPECT_EQ(m_conn->odsMinor(), 0);
    // odsVersion joins major 12 and minor 0 into 12.0, matching the two checks above.
    EXPECT_DOUBLE_EQ(m_conn->odsVersion(), 12.0);
    EXPECT_GT(m_conn->allocatedPages(), 10);
    EXPECT_FALSE(m_conn->readOnly());
    EXPECT_EQ(m_conn->attachedUserNames(), QStringList { "SYSDBA" });
    db::Connection second;
    second.setDatabaseName(m_file);
    second.setUserName("SYSDBA");
    second.open();
    // A second attachment under the same user name is a second entry, so the list keeps
    // duplicates.
    EXPECT_EQ(m_conn->attachedUserNames(), (QStringList { "SYSDBA", "SYSDBA" }));
    second.close();
    EXPECT_EQ(m_conn->attachedUserNames().size(), 1);
}

TEST_F(DbTest, MissingFileRaisesTheOpenCode)
{
    db::Connection conn;
    conn.setDatabaseName(path("missing.fdb"));
    conn.setUserName("SYSDBA");
    try {
        conn.open();
        FAIL() << "opened a missing file";
    } catch (const db::DatabaseError &e) {
        // The error code matches the library's io_error constant, and the message names the file.
        EXPECT_EQ(e.gdscode(), db::gds::io_error);
        EXPECT_TRUE(e.message().contains("missing.fdb")) << e.message().toStdString();
    }
    // A failed open leaves the connection not connected.
    EXPECT_FALSE(conn.connected());
}

TEST_F(DbTest, CachedUpdateTableWritesOnApply)
{
    // No primary key, as the version table of old catalogues.
    exec({ "create table VERSIONEN (VE_ID integer not null, VE_VERSIONNUMMER integer,"
           " VE_CHANGEDATE timestamp)",
        "create trigger VE_UPDATE for VERSIONEN active before update position 0 as begin"
        " new.VE_CHANGEDATE = 'Now'; end" });
    db::Table table(m_conn.get());
    // The table name is given in mixed case and still resolves to VERSIONEN.
    table.setTableName("Versionen");
    // With cached updates, post() keeps each change in the table until applyUpdates sends it.
    table.setCachedUpdates(true);
    table.open();
    EXPECT_TRUE(table.isEmpty());
    table.insert();
    table.fieldByName("VE_ID").setInteger(1);
    table.fieldByName("VE_VERSIONNUMMER").setInteger(0);
    table.post();
    EXPECT_TRUE(table.updatesPending());
    EXPECT_EQ(scalar("select count(*) from VERSIONEN").toInt(), 0); // nothing sent yet
    // applyUpdates sends the pending insert, after which updatesPending turns false.
    table.applyUpdates();
    m_tra->commitRetaining();
    EXPECT_FALSE(table.updatesPending());
    EXPECT_EQ(scalar("select VE_VERSIONNUMMER from VERSIONEN").toInt(), 0);

    table.first();
    table.edit();
    table.fieldByName("VE_VERSIONNUMMER").setInteger(12);
    table.post();
    EXPECT_EQ(scalar("select VE_VERSIONNUMMER from VERSIONEN").toInt(), 0);
    table.applyUpdates();
    // commitUpdates follows applyUpdates, before the transaction itself commits.
    table.commitUpdates();
    m_tra->commitRetaining();
    EXPECT_EQ(scalar("select VE_VERSIONNUMMER from VERSIONEN").toInt(), 12);
    // Only the before-update trigger sets VE_CHANGEDATE, so a non-NULL value shows the edit went
    // out as an UPDATE of the existing row.
    EXPECT_FALSE(scalar("select VE_CHANGEDATE from VERSIONEN").isNull());

    // Without cached updates a post goes out at once, and a second row stays apart.
    table.setCachedUpdates(false);
    table.append();
    table.fieldByName("VE_ID").setInteger(2);
    table.post();
    table.first();
    table.edit();
    table.fieldByName("VE_VERSIONNUMMER").setInteger(19);
    table.post();
    // Editing row 1 changed only that row: row 2, appended without a version number, stays NULL.
    EXPECT_EQ(scalar("select VE_VERSIONNUMMER from VERSIONEN where VE_ID = 1").toInt(), 19);
    EXPECT_TRUE(scalar("select VE_VERSIONNUMMER from VERSIONEN where VE_ID = 2").isNull());
    table.last();
    table.deleteRecord();
    // Without cached updates the delete goes out at once, leaving one row.
    EXPECT_EQ(scalar("select count(*) from VERSIONEN").toInt(), 1);
    // The database key is the table's own business.
    EXPECT_TRUE(table.fieldByName("DB_KEY").def().hidden);
}

TEST_F(DbTest, ScriptSchemaChangeFailingAtCommitLeavesTheRestWorking)
{
    // The two equal IDs make the unique index impossible to build once its creation is committed.
    exec({ "create table D (ID integer)", "insert into D values (1)", "insert into D values (1)" });
    db::Script script(m_conn.get());
    script.sql() << "insert into D values (2);"
                 << "create unique index D_U on D (ID);" // fails when committed
                 << "create table E (ID integer);"
                 << "insert into D values (3);"
                 << "COMMIT WORK;";
    QStringList failed;
    script.setErrorHandler([&failed](const db::DatabaseError &e, const QString &sql, int) {
        failed << sql + u' ' + QString::number(e.gdscode());
        return true;
    });
    script.execute();
    // The failure appears when the change is committed, yet the handler sees it against the create
    // statement. The statements around it still run.
    EXPECT_EQ(failed, QStringList { "create unique index D_U on D (ID) 335544349" });
    // Four rows: the two duplicates plus 2 and 3, so the inserts on both sides of the failing
    // index were kept.
    EXPECT_EQ(scalar("select count(*) from D").toInt(), 4);
    EXPECT_EQ(
        scalar("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'E'").toInt(), 1);
}

TEST_F(DbTest, CreateDatabaseReadsOptionsOnlyOutsideLiterals)
{
    // Options hidden in the password (and in a q'' literal comment-like text) are not options;
    // the real ones after it still count.
    struct Case
    {
        QString options;
        int pageSize;
        QString charset;
    };
    // In the first case everything is inside the password literal, so the script default of 4096
    // and charset NONE apply. In the second the doubled quote stays inside the literal and the
    // real page_size after it counts. In the third the page_size in a comment is ignored, while
    // the character set counts.
    const Case cases[] = {
        { "user 'SYSDBA' password 'x page_size 16384 default character set UTF8'", 4096, "NONE" },
        { "user 'SYSDBA' password 'it''s /* page_size 16384 */' page_size = 16384", 16384, "NONE" },
        { "/* page_size 8192 */ user 'SYSDBA' password 'y' DEFAULT CHARACTER SET WIN1252", 4096,
            "WIN1252" },
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString file = path(QStringLiteral("opt%1.fdb").arg(++n));
        db::Script create;
        // This page size applies only when the statement names none.
        create.setDefaultPageSize(4096);
        create.sql() << QStringLiteral("CREATE DATABASE '%1' %2;").arg(file, c.options);
        create.execute();
        db::Connection conn;
        conn.setDatabaseName(file);
        conn.setUserName("SYSDBA");
        // The query below runs in this default transaction.
        db::Transaction tra(&conn);
        conn.setDefaultTransaction(&tra);
        conn.open();
        EXPECT_EQ(conn.pageSize(), c.pageSize) << c.options.toStdString();
        db::Query q(&conn);
        q.setSql("select coalesce(RDB$CHARACTER_SET_NAME, 'NONE') from RDB$DATABASE");
        q.execQuery();
        // The stored character set name is padded, hence the trim.
        EXPECT_EQ(q.field(0).value().toString().trimmed(), c.charset) << c.options.toStdString();
        q.close();
        conn.close();
    }
}

TEST_F(DbTest, StatementTextKeepsItsNulCharacters)
{
    // The whole text reaches the server: a NUL inside a literal no longer cuts the statement
    // into an unterminated string.
    const QString sql = QStringLiteral("select octet_length('a") + QChar(0)
        + QStringLiteral("b') from RDB$DATABASE");
    // octet_length counts a, the NUL and b, so 3 shows that nothing after the NUL was cut off.
    EXPECT_EQ(scalar(sql).toInt(), 3);
}
