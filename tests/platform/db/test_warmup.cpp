#include "dbfixture.h"

#include "platform/db/databaseerror.h"

#include <QFile>
#include <QThread>

class WarmUpTest : public DbTest
{
protected:
    int attachments() const
    {
        return const_cast<WarmUpTest *>(this)
            ->scalar(QStringLiteral(
                "select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0"))
            .toInt();
    }
};

// The background start of the engine leaves nothing behind: the connection that attaches next,
// at once (waiting for the start to finish) or a little later, is alone on the catalogue.
TEST_F(WarmUpTest, TheNextAttachmentFindsTheCatalogueToItself)
{
    for (int round = 0; round < 3; ++round) {
        m_conn->close();
        db::WarmUpEmbeddedEngine(m_file);
        if (round == 2)
            QThread::msleep(200);
        m_conn->open();
        EXPECT_EQ(attachments(), 1) << "round " << round;
    }
}

// Names it cannot start on are left to the real attachment, which reports them as before.
TEST_F(WarmUpTest, NamesWithoutALocalCatalogueChangeNothing)
{
    const QString garbage = path(QStringLiteral("no-database.fdb"));
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(16384, 'x'));
    f.close();
    for (const QString &name : { path(QStringLiteral("missing.fdb")), garbage,
             QStringLiteral("nohost.invalid:/srv/katalog.fdb") })
        db::WarmUpEmbeddedEngine(name);

    db::Connection other;
    other.setDatabaseName(garbage);
    other.setParams({ QStringLiteral("user_name=SYSDBA") });
    EXPECT_THROW(other.open(), db::DatabaseError);
    EXPECT_EQ(attachments(), 1);
}
