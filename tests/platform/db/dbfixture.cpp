/*
 * Gives each test a new database file in its temporary folder, opened through one connection whose
 * default transaction commits retaining. SetUp creates the file by script before the connection
 * opens it. exec and scalar run statements on that connection, and TearDown closes it, dropping
 * the transaction before the connection.
 */
#include "dbfixture.h"

#include "platform/db/query.h"
#include "platform/db/script.h"

void DbTest::createDatabase(const QString &file)
{
    db::Script script;
    script.sql() << QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PAGE_SIZE 8192;").arg(file);
    script.execute();
}

void DbTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_file = path(QStringLiteral("test.fdb"));
    createDatabase(m_file);
    m_conn = std::make_unique<db::Connection>();
    m_conn->setDatabaseName(m_file);
    m_conn->setParams({ QStringLiteral("user_name=SYSDBA") });
    m_tra = std::make_unique<db::Transaction>(m_conn.get());
    m_tra->setParams({ QStringLiteral("read_committed"), QStringLiteral("rec_version"),
        QStringLiteral("nowait") });
    m_tra->setDefaultAction(db::Transaction::CommitRetaining);
    m_conn->setDefaultTransaction(m_tra.get());
    m_conn->open();
}

void DbTest::TearDown()
{
    if (m_conn)
        m_conn->close();
    // The transaction is released before the connection it was created with.
    m_tra.reset();
    m_conn.reset();
}

void DbTest::exec(const QStringList &statements)
{
    db::Query q(m_conn.get());
    for (const QString &s : statements) {
        q.setSql(s);
        q.execQuery();
        // Committing after each statement lets later statements see tables created by earlier
        // ones.
        m_tra->commitRetaining();
    }
}

QVariant DbTest::scalar(const QString &select)
{
    db::Query q(m_conn.get());
    q.setSql(select);
    q.execQuery();
    // A select that returns no row gives an invalid QVariant.
    return q.eof() ? QVariant() : q.field(0).value();
}
