// Two processes of the headless peer against each other on the loopback address.
#include "relocationtree.h"
#include "support/cataloguefixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

// A UDP port that is free right now.
quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

struct Peers
{
    QProcess receiver;
    QProcess sender;

    void start(const QString &catalogue, const QString &archive, const QString &into,
        const QString &receiverCode, const QString &senderCode, int timeout)
    {
        const quint16 r = freePort();
        const quint16 s = freePort();
        const QString t = QString::number(timeout);
        receiver.setProcessChannelMode(QProcess::MergedChannels);
        sender.setProcessChannelMode(QProcess::MergedChannels);
        receiver.start(QStringLiteral(RELOCATION_PEER),
            { "receive", "--code", receiverCode, "--port", QString::number(r), "--into", into,
                "--timeout", t });
        ASSERT_TRUE(receiver.waitForStarted());
        sender.start(QStringLiteral(RELOCATION_PEER),
            { "send", "--code", senderCode, "--port", QString::number(s), "--peer",
                QStringLiteral("127.0.0.1:%1").arg(r), "--archive", archive, "--catalogue",
                catalogue, "--timeout", t });
        ASSERT_TRUE(sender.waitForStarted());
        ASSERT_TRUE(sender.waitForFinished(120000));
        ASSERT_TRUE(receiver.waitForFinished(120000));
    }
};

class RelocationPeers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        archive = work.path() + QStringLiteral("/A");
        MakeRelocationArchive(archive);
        into = work.path() + QStringLiteral("/OUT");
    }
    CatalogueFixture fx;
    QTemporaryDir work;
    QString archive;
    QString into;
};

TEST_F(RelocationPeers, BothExitZeroAndTheTreeArrives)
{
    Peers p;
    p.start(fx.path(), archive, into, QStringLiteral("ABCDE-FGHJK"), QStringLiteral("abcdefghjk"), 90);
    EXPECT_EQ(p.sender.exitCode(), 0) << p.sender.readAll().toStdString();
    EXPECT_EQ(p.receiver.exitCode(), 0) << p.receiver.readAll().toStdString();
    const QStringList received = QDir(into).entryList({ QStringLiteral("archiv_*") }, QDir::Dirs);
    ASSERT_EQ(received.size(), 1);
    QMap<QString, QByteArray> expected = TreeHashes(archive);
    expected.remove(QStringLiteral(".versteckt"));
    EXPECT_EQ(TreeHashes(into + QLatin1Char('/') + received.first()), expected);
    EXPECT_EQ(QDir(into).entryList({ QStringLiteral("pixelhorst*.gdb") }, QDir::Files).size(), 1);
}

TEST_F(RelocationPeers, DifferentCodesBothGiveUp)
{
    Peers p;
    p.start(fx.path(), archive, into, QStringLiteral("ABCDE-FGHJK"), QStringLiteral("ABCDE-FGHJL"), 3);
    EXPECT_NE(p.sender.exitCode(), 0);
    EXPECT_NE(p.receiver.exitCode(), 0);
    EXPECT_TRUE(QDir(into).entryList({ QStringLiteral("archiv_*") }, QDir::Dirs).isEmpty());
}

} // namespace
