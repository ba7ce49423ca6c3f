/*
 * Checks that a named savepoint inside the fixture's open transaction takes back only the work
 * done after it. It does so when the savepoint leaves scope while still active and on an explicit
 * rollback. It does not after release, or once commitRetaining has ended it. Each test starts from
 * the empty table T created in SetUp. Names that are not plain identifiers throw before any data
 * is touched.
 */
#include "dbfixture.h"

#include "platform/db/databaseerror.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"

class SavepointTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        exec({ QStringLiteral("CREATE TABLE T (ID INTEGER)") });
    }
    void insert(int id)
    {
        db::Query q(m_conn.get(), m_tra.get());
        q.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (%1)").arg(id));
        q.execQuery();
    }
    int rows() { return scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(); }
};

TEST_F(SavepointTest, TakesBackOnlyTheWorkAfterIt)
{
    insert(1); // before: stays
    {
        db::Savepoint sp(*m_conn, *m_tra, QStringLiteral("PH_TEST"));
        insert(2);
        insert(3);
        EXPECT_EQ(rows(), 3);
    } // left by an exception or early return: undone
    EXPECT_EQ(rows(), 1);

    {
        db::Savepoint sp(*m_conn, *m_tra, QStringLiteral("PH_TEST"));
        insert(4);
        sp.rollback();
        EXPECT_FALSE(sp.active());
    }
    EXPECT_EQ(rows(), 1);

    {
        // This name differs from the others only in case and is still accepted.
        db::Savepoint sp(*m_conn, *m_tra, QStringLiteral("ph_test"));
        insert(5);
        sp.release();
    }
    EXPECT_EQ(rows(), 2);

    {
        db::Savepoint sp(*m_conn, *m_tra, QStringLiteral("PH_TEST"));
        insert(6);
        m_tra->commitRetaining(); // ends the savepoint; the row is durable
        // dismiss keeps the destructor from rolling back to a savepoint that commitRetaining has
        // already ended.
        sp.dismiss();
    }
    m_tra->rollbackRetaining();
    // Rows 1, 5 and 6 remain, so 3: the retaining rollback drops only work done after the commit.
    EXPECT_EQ(rows(), 3);
}

TEST_F(SavepointTest, RefusesNamesThatAreNoIdentifier)
{
    for (const char *name : { "", "1X", "A B", "A;DROP TABLE T", "\"X\"" })
        EXPECT_THROW(db::Savepoint(*m_conn, *m_tra, QString::fromLatin1(name)), db::DatabaseError)
            << name;
    EXPECT_EQ(rows(), 0);
}
