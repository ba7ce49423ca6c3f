// Two processes of the headless peer against each other on the loopback address.
#include "relocation/relocationprotocol.h"
#include "relocationtree.h"
#include "support/cataloguefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <fcntl.h>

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

    // Runs both ends until both have exited; each gets its further options.
    void start(const QString &catalogue, const QString &archive, const QString &into,
        const QString &receiverCode, const QString &senderCode, int timeout,
        const QStringList &receiverOptions = {}, const QStringList &senderOptions = {})
    {
        const quint16 r = freePort();
        const quint16 s = freePort();
        const QString t = QString::number(timeout);
        receiver.setProcessChannelMode(QProcess::MergedChannels);
        sender.setProcessChannelMode(QProcess::MergedChannels);
        receiver.start(QStringLiteral(RELOCATION_PEER),
            QStringList { "receive", "--code", receiverCode, "--port", QString::number(r), "--into",
                into, "--timeout", t }
                + receiverOptions);
        ASSERT_TRUE(receiver.waitForStarted());
        sender.start(QStringLiteral(RELOCATION_PEER),
            QStringList { "send", "--code", senderCode, "--port", QString::number(s), "--peer",
                QStringLiteral("127.0.0.1:%1").arg(r), "--archive", archive, "--catalogue",
                catalogue, "--timeout", t }
                + senderOptions);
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
        EXPECT_EQ(TreeHashes(into + QLatin1Char('/') + received.first()), TreeHashes(archive));
        EXPECT_EQ(QDir(into).entryList({ QStringLiteral("pixelhorst*.gdb") }, QDir::Files).size(), 1);
    }

    // Both ends with a recording relay between them: the sender looks for the receiver at the
    // relay's address; the relay passes datagrams on to the receiver's address and proxies the
    // transfer port. Returns when both ends have exited; the relay has stopped recording.
    struct RelayRun
    {
        QProcess relay;
        QProcess receiver;
        QProcess sender;
        QString capture;
    };
    void throughRelay(RelayRun &run, const QString &relayAt, const QString &receiverAt, int timeout)
    {
        const QString code = QStringLiteral("ABCDE-FGHJK");
        const quint16 r = freePort();
        const quint16 relayPort = freePort();
        const QString transferPort = QString::number(freePort());
        const QString t = QString::number(timeout);
        run.capture = work.path() + QStringLiteral("/relay.bin");
        run.relay.start(QStringLiteral(RELOCATION_RELAY),
            { "--listen", QStringLiteral("%1:%2").arg(relayAt).arg(relayPort), "--to",
                QStringLiteral("%1:%2").arg(receiverAt).arg(r), "--tcp", transferPort, "--capture",
                run.capture, "--seconds", "120" });
        ASSERT_TRUE(run.relay.waitForReadyRead(10000)) << run.relay.readAllStandardError().toStdString();
        run.receiver.setProcessChannelMode(QProcess::MergedChannels);
        run.sender.setProcessChannelMode(QProcess::MergedChannels);
        run.receiver.start(QStringLiteral(RELOCATION_PEER),
            { "receive", "--code", code, "--port", QString::number(r), "--into", into, "--timeout",
                t, "--ftp-port", transferPort });
        ASSERT_TRUE(run.receiver.waitForStarted());
        run.sender.start(QStringLiteral(RELOCATION_PEER),
            { "send", "--code", code, "--port", QString::number(freePort()), "--peer",
                QStringLiteral("%1:%2").arg(relayAt).arg(relayPort), "--archive", archive,
                "--catalogue", fx.path(), "--timeout", t });
        ASSERT_TRUE(run.sender.waitForFinished(60000));
        ASSERT_TRUE(run.receiver.waitForFinished(60000));
        run.relay.kill();
        run.relay.waitForFinished();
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

// A receiver killed while the archive arrives leaves a restored catalogue, a half-received
// archive and a helper file; the next receiving run of the user removes them and says what went.
TEST_F(RelocationPeers, WhatAKilledReceiverLeftIsRemovedByTheNextRun)
{
    QProcess receiver;
    QProcess sender;
    receiver.setProcessChannelMode(QProcess::MergedChannels);
    const quint16 r = freePort();
    receiver.start(QStringLiteral(RELOCATION_PEER),
        { "receive", "--code", "ABCDE-FGHJK", "--port", QString::number(r), "--into", into,
            "--timeout", "60", "--die-at", "/archiv_" });
    ASSERT_TRUE(receiver.waitForStarted());
    sender.start(QStringLiteral(RELOCATION_PEER),
        { "send", "--code", "ABCDE-FGHJK", "--port", QString::number(freePort()), "--peer",
            QStringLiteral("127.0.0.1:%1").arg(r), "--archive", archive, "--catalogue", fx.path(),
            "--timeout", "60" });
    ASSERT_TRUE(receiver.waitForFinished(60000));
    EXPECT_EQ(receiver.exitStatus(), QProcess::CrashExit) << receiver.readAll().toStdString();
    sender.kill();
    sender.waitForFinished();
    const QStringList left = QDir(into).entryList({ QStringLiteral("archiv_*"), QStringLiteral("pixelhorst*") },
        QDir::Dirs | QDir::Files);
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();

    QProcess next;
    next.setProcessChannelMode(QProcess::MergedChannels);
    next.start(QStringLiteral(RELOCATION_PEER),
        { "receive", "--code", "ABCDE-FGHJK", "--port", QString::number(freePort()), "--into", into,
            "--timeout", "1" });
    ASSERT_TRUE(next.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(next.readAll());
    EXPECT_TRUE(QDir(into).entryList({ QStringLiteral("archiv_*"), QStringLiteral("pixelhorst*") },
        QDir::Dirs | QDir::Files).isEmpty()) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Reste eines früheren, nicht abgeschlossenen Empfangs:")))
        << out.toStdString();
    for (const QString &name : left)
        EXPECT_TRUE(out.contains(into + QLatin1Char('/') + name + QStringLiteral(" ("))) << out.toStdString();
}

// A sender killed in the middle of the archive's transfer: the receiver does not wait for it (nor
// for its time-out), but ends the run with a German reason at once and removes what it got.
TEST_F(RelocationPeers, AReceiverWhoseSenderDiedEndsAndRemovesWhatItGot)
{
    // The first two files (by their names' bytes) are large: the sender dies once the first has
    // gone, while the second is under way.
    for (const char *name : { "/-gross1.bin", "/-gross2.bin" }) {
        QFile big(archive + QLatin1String(name));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'g');
        for (int i = 0; i < 32; ++i)
            big.write(block);
    }
    QProcess receiver;
    QProcess sender;
    receiver.setProcessChannelMode(QProcess::MergedChannels);
    sender.setProcessChannelMode(QProcess::MergedChannels);
    const quint16 r = freePort();
    receiver.start(QStringLiteral(RELOCATION_PEER),
        { "receive", "--code", "ABCDE-FGHJK", "--port", QString::number(r), "--into", into,
            "--timeout", "100" });
    ASSERT_TRUE(receiver.waitForStarted());
    sender.start(QStringLiteral(RELOCATION_PEER),
        { "send", "--code", "ABCDE-FGHJK", "--port", QString::number(freePort()), "--peer",
            QStringLiteral("127.0.0.1:%1").arg(r), "--archive", archive, "--catalogue", fx.path(),
            "--timeout", "100", "--die-at", "Sende Bild 1/" });
    ASSERT_TRUE(sender.waitForFinished(90000));
    EXPECT_EQ(sender.exitStatus(), QProcess::CrashExit) << sender.readAll().toStdString();
    ASSERT_TRUE(receiver.waitForFinished(90000));
    const QString out = QString::fromLocal8Bit(receiver.readAll());
    // Ended (1), not given up at its time-out (2).
    EXPECT_EQ(receiver.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("FEHLER: Die Verbindung des Senders ist vor dem Ende der "
                                            "Übertragung abgebrochen. Der Umzug wird abgebrochen")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Der Umzug ist nicht abgeschlossen; was er empfangen hatte, "
                                            "wird entfernt:")))
        << out.toStdString();
    EXPECT_TRUE(QDir(into).entryList({ QStringLiteral("archiv_*"), QStringLiteral("pixelhorst*") },
        QDir::Dirs | QDir::Files).isEmpty()) << out.toStdString();
}

// An end killed in the middle of its own long step, after it had sent signs of life for a while:
// the sender in the backup of its catalogue, the receiver in the restore. Its partner waits
// neither for its hour nor for its time-out, but ends the run within its silence limit (3 s)
// and says why in German; the receiver keeps nothing of the run.
TEST_F(RelocationPeers, AnEndKilledInItsOwnLongStepIsGivenUpOn)
{
    struct Case
    {
        bool senderDies;
        const char *partnerSays;
    };
    const Case cases[] = {
        { true, "FEHLER: Vom Sender ist seit 3 Sekunden nichts mehr gekommen. Der Umzug wird "
                "abgebrochen; was bis dahin empfangen wurde, wird entfernt." },
        { false, "FEHLER: Der Partner antwortet seit einer Minute nicht. Der Umzug wird abgebrochen." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.senderDies ? "sender dies in its backup" : "receiver dies in its restore");
        into = work.path() + (c.senderDies ? QStringLiteral("/OUT1") : QStringLiteral("/OUT2"));
        const QStringList dying { "--silence-ms", "3000", c.senderDies ? "--backup-delay-ms" : "--restore-delay-ms",
            "1500", "--die-at", "gbak:" };
        const QStringList waiting { "--silence-ms", "3000" };
        Peers p;
        p.start(fx.path(), archive, into, QStringLiteral("ABCDE-FGHJK"), QStringLiteral("ABCDE-FGHJK"),
            60, c.senderDies ? waiting : dying, c.senderDies ? dying : waiting);
        QProcess &died = c.senderDies ? p.sender : p.receiver;
        QProcess &partner = c.senderDies ? p.receiver : p.sender;
        EXPECT_EQ(died.exitStatus(), QProcess::CrashExit) << died.readAll().toStdString();
        const QString out = QString::fromLocal8Bit(partner.readAll());
        // Ended (1), not given up at its time-out (2).
        EXPECT_EQ(partner.exitCode(), 1) << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.partnerSays))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Aktion abgebrochen"))) << out.toStdString();
        if (c.senderDies) {
            EXPECT_TRUE(QDir(into).entryList({ QStringLiteral("archiv_*"), QStringLiteral("pixelhorst*") },
                QDir::Dirs | QDir::Files).isEmpty()) << out.toStdString();
        }
    }
}

// A backup and a restore that keep their ends busy for more than twice the silence limit, as a
// large catalogue's do: the partner of each waits, and the relocation completes.
TEST_F(RelocationPeers, EndsBusyLongerThanTheSilenceLimitAreWaitedFor)
{
    Peers p;
    p.start(fx.path(), archive, into, QStringLiteral("ABCDE-FGHJK"), QStringLiteral("ABCDE-FGHJK"), 90,
        { "--silence-ms", "3000", "--restore-delay-ms", "6500" },
        { "--silence-ms", "3000", "--backup-delay-ms", "6500" });
    expectCompleted(p);
}

// Bytes of every file of the tree long enough to be recognised: the start, the middle and the end.
QList<QByteArray> SamplesOf(const QString &root)
{
    QList<QByteArray> out;
    for (const relocation::TreeFile &f : relocation::collectTree(root)) {
        QFile file;
        file.open(::open((QFile::encodeName(root) + '/' + f.relativePath).constData(), O_RDONLY),
            QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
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
    RelayRun run;
    throughRelay(run, QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1"), 6);
    const QString receiverOut = QString::fromLocal8Bit(run.receiver.readAll());
    const QString senderOut = QString::fromLocal8Bit(run.sender.readAll());

    // Neither end took the relay for its partner; nothing arrived.
    EXPECT_EQ(run.sender.exitCode(), 2) << senderOut.toStdString();
    EXPECT_EQ(run.receiver.exitCode(), 2) << receiverOut.toStdString();
    EXPECT_TRUE(receiverOut.contains(QStringLiteral("Datagramm über fremde Adresse verworfen: 127.0.0.2")))
        << receiverOut.toStdString();
    EXPECT_FALSE(receiverOut.contains(QStringLiteral("Sender gefunden")));
    EXPECT_TRUE(QDir(into).entryList({ QStringLiteral("archiv_*") }, QDir::Dirs).isEmpty());
    EXPECT_TRUE(QDir(into).entryList({ QStringLiteral("pixelhorst*") }, QDir::Files).isEmpty());

    // The relay passed the sender's search on, and saw no byte of any file.
    QFile f(run.capture);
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

// A listener on the way of a whole run: the relay carries every datagram and the transfer's
// connection in both directions and records them. It sees neither a name of the archive (in
// UTF-8 or Latin-1), nor the pairing code, nor any login; the files arrive intact.
TEST_F(RelocationPeers, AListenerOnTheWayLearnsNoNameAndNoLogin)
{
    const QStringList names = { QStringLiteral("Kunde-Mueller"), QStringLiteral("vertrag_scan.jpg"),
        QStringLiteral("Kunde-Müller"), QStringLiteral("Übergabe_protokoll.jpg"),
        QStringLiteral("bilder_17_01_02"), QStringLiteral("Straße ä.jpg") };
    for (const QString &file : { QStringLiteral("/Kunde-Mueller/vertrag_scan.jpg"),
             QStringLiteral("/Kunde-Müller/Übergabe_protokoll.jpg") }) {
        QDir().mkpath(QFileInfo(archive + file).path());
        QFile f(archive + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'v') + file.toUtf8());
    }
    // The relay and the sender on 127.0.0.1; the receiver, listening on every address, is
    // reached by the relay on 127.0.0.3 and opens its transfer port there, so that the sender's
    // connection to the relay's address goes through the relay.
    RelayRun run;
    throughRelay(run, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.3"), 22);
    EXPECT_EQ(run.sender.exitCode(), 0) << run.sender.readAll().toStdString();
    const QString receiverOut = QString::fromLocal8Bit(run.receiver.readAll());
    EXPECT_EQ(run.receiver.exitCode(), 0) << receiverOut.toStdString();
    // The transfer really went through the relay.
    EXPECT_TRUE(receiverOut.contains(QStringLiteral("Sender gefunden: 127.0.0.1")))
        << receiverOut.toStdString();
    const QStringList received = QDir(into).entryList({ QStringLiteral("archiv_*") }, QDir::Dirs);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(TreeHashes(into + QLatin1Char('/') + received.first()), TreeHashes(archive));

    QFile f(run.capture);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray seen = f.readAll();
    qint64 archiveBytes = 0;
    for (const relocation::TreeFile &t : relocation::collectTree(archive))
        archiveBytes += t.size;
    EXPECT_GT(seen.size(), archiveBytes);
    for (const QString &name : names) {
        EXPECT_FALSE(seen.contains(name.toUtf8())) << name.toStdString();
        EXPECT_FALSE(seen.contains(name.toLatin1())) << name.toStdString();
    }
    // Nor a name that the file system holds as Latin-1 bytes.
    EXPECT_FALSE(seen.contains(QByteArray("Gr\xfc\xdf" "e_lat1")));
    for (const QByteArray &clear : { QByteArray("ABCDE-FGHJK"), QByteArray("ABCDEFGHJK"),
             QByteArray("USER "), QByteArray("PASS "), QByteArray("STOR ") })
        EXPECT_FALSE(seen.contains(clear)) << clear.toStdString();
    for (const QByteArray &sample : SamplesOf(archive))
        EXPECT_FALSE(seen.contains(sample));
}

} // namespace

