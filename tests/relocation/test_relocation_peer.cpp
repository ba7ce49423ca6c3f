// Two processes of the headless peer against each other on the loopback address.
#include "relocation/relocationprotocol.h"
#include "relocationtree.h"
#include "support/cataloguefixture.h"

#include <QDir>
#include <QFile>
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
    // Both ends ran alone and exited 0; the tree and the catalogue arrived.
    void expectCompleted(Peers &p)
    {
        EXPECT_EQ(p.sender.exitCode(), 0) << p.sender.readAll().toStdString();
        EXPECT_EQ(p.receiver.exitCode(), 0) << p.receiver.readAll().toStdString();
        const QStringList received
            = QDir(into).entryList({ QStringLiteral("archiv_*") }, QDir::Dirs);
        ASSERT_EQ(received.size(), 1);
        QMap<QString, QByteArray> expected = TreeHashes(archive);
        expected.remove(QStringLiteral(".versteckt"));
        EXPECT_EQ(TreeHashes(into + QLatin1Char('/') + received.first()), expected);
        EXPECT_EQ(QDir(into).entryList({ QStringLiteral("pixelhorst*.gdb") }, QDir::Files).size(), 1);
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
    expectCompleted(p);
}

TEST_F(RelocationPeers, DifferentCodesBothGiveUp)
{
    Peers p;
    p.start(fx.path(), archive, into, QStringLiteral("ABCDE-FGHJK"), QStringLiteral("ABCDE-FGHJL"), 3);
    EXPECT_NE(p.sender.exitCode(), 0);
    EXPECT_NE(p.receiver.exitCode(), 0);
    EXPECT_TRUE(QDir(into).entryList({ QStringLiteral("archiv_*") }, QDir::Dirs).isEmpty());
}

// Bytes of every file of the tree long enough to be recognised: the start, the middle and the end.
QList<QByteArray> SamplesOf(const QString &root)
{
    QList<QByteArray> out;
    for (const relocation::TreeFile &f : relocation::collectTree(root, true)) {
        QFile file(root + QLatin1Char('/') + f.relativePath);
        file.open(QIODevice::ReadOnly);
        const QByteArray all = file.readAll();
        if (all.size() < 24) {
            out << all;
            continue;
        }
        for (const qsizetype at : { qsizetype(0), all.size() / 2, all.size() - 24 })
            out << all.mid(at, 24);
    }
    return out;
}

TEST_F(RelocationPeers, ARelayBetweenThemCompletesNothingAndReadsNoFile)
{
    const QString code = QStringLiteral("ABCDE-FGHJK");
    const quint16 r = freePort();
    const quint16 s = freePort();
    const quint16 relayPort = freePort();
    const quint16 ftpPort = freePort();
    const QString capture = work.path() + QStringLiteral("/relay.bin");
    QProcess relay;
    relay.start(QStringLiteral(RELOCATION_RELAY),
        { "--listen", QStringLiteral("127.0.0.2:%1").arg(relayPort), "--to",
            QStringLiteral("127.0.0.1:%1").arg(r), "--tcp", QString::number(ftpPort), "--capture",
            capture, "--seconds", "9" });
    ASSERT_TRUE(relay.waitForReadyRead(10000)) << relay.readAllStandardError().toStdString();
    QProcess receiver;
    QProcess sender;
    receiver.setProcessChannelMode(QProcess::MergedChannels);
    sender.setProcessChannelMode(QProcess::MergedChannels);
    receiver.start(QStringLiteral(RELOCATION_PEER),
        { "receive", "--code", code, "--port", QString::number(r), "--into", into, "--timeout",
            "6", "--ftp-port", QString::number(ftpPort) });
    ASSERT_TRUE(receiver.waitForStarted());
    sender.start(QStringLiteral(RELOCATION_PEER),
        { "send", "--code", code, "--port", QString::number(s), "--peer",
            QStringLiteral("127.0.0.2:%1").arg(relayPort), "--archive", archive, "--catalogue",
            fx.path(), "--timeout", "6" });
    ASSERT_TRUE(sender.waitForFinished(60000));
    ASSERT_TRUE(receiver.waitForFinished(60000));
    ASSERT_TRUE(relay.waitForFinished(60000));
    const QString receiverOut = QString::fromLocal8Bit(receiver.readAll());
    const QString senderOut = QString::fromLocal8Bit(sender.readAll());

    // Neither end took the relay for its partner; nothing arrived.
    EXPECT_EQ(sender.exitCode(), 2) << senderOut.toStdString();
    EXPECT_EQ(receiver.exitCode(), 2) << receiverOut.toStdString();
    EXPECT_TRUE(receiverOut.contains(QStringLiteral("Datagramm über fremde Adresse verworfen: 127.0.0.2")))
        << receiverOut.toStdString();
    EXPECT_FALSE(receiverOut.contains(QStringLiteral("Sender gefunden")));
    EXPECT_TRUE(QDir(into).entryList({ QStringLiteral("archiv_*") }, QDir::Dirs).isEmpty());
    EXPECT_TRUE(QDir(into).entryList({ QStringLiteral("pixelhorst*") }, QDir::Files).isEmpty());

    // The relay passed the sender's search on, and saw no byte of any file.
    QFile f(capture);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray seen = f.readAll();
    EXPECT_GT(seen.size(), 0);
    for (const QByteArray &sample : SamplesOf(archive))
        EXPECT_FALSE(seen.contains(sample));

    // The same two ends without the relay complete.
    Peers p;
    p.start(fx.path(), archive, into, code, code, 90);
    expectCompleted(p);
}

} // namespace
