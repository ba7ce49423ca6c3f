// Whole relocations with both ends in this process on the loopback address: the sender on a
// catalogue and an archive tree, the receiver restoring and checking what arrives.
#include "database/tdm.h"
#include "database/tf_interbase.h"
#include "mainwindow/tf_main.h"
#include "platform/settings/registry.h"
#include "relocation/relocationengine.h"
#include "relocation/tf_relocate.h"
#include "relocationtree.h"
#include "settings/setupstore.h"
#include "support/cataloguefixture.h"

#include "../database/dbhelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace relocation;

const QHostAddress Loopback(QHostAddress::LocalHost);
const QString Base = QStringLiteral("\\Software\\Pixelhorst");

template<typename F> bool waitFor(F &&condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

QString machineValue(const QString &key, const QString &name)
{
    const auto k = registry::Key::open(registry::Root::LocalMachine, key, registry::Access::Read);
    const std::optional<QString> v = k ? k->readString(name) : std::nullopt;
    return v.value_or(QStringLiteral("<fehlt>"));
}

// An end whose outgoing datagrams of the given codes are lost on the way: the first `count`
// of each (every one when count is negative).
template<typename End> class Lossy : public End
{
public:
    using End::End;
    QList<QByteArray> lose;
    int count = 1;
    QMap<QByteArray, int> lost;

protected:
    void transmit(const QByteArray &bytes, const QHostAddress &to, quint16 port) override
    {
        const QByteArray code = bytes.mid(4, 3);
        if (lose.contains(code) && (count < 0 || lost.value(code) < count)) {
            ++lost[code];
            return;
        }
        End::transmit(bytes, to, port);
    }
};

class Relocation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx.connect();
        for (int i = 0; i < 3; ++i)
            exec(QStringLiteral("insert into BILDER (B_ID, B_PICTURENAME) values "
                                "(gen_id(B_ID_GEN, 1), 'Bild %1')")
                     .arg(i));
        pictures = scalar(QStringLiteral("select count(*) from BILDER")).toInt();
        archive = work.path() + QStringLiteral("/alt/archiv");
        MakeRelocationArchive(archive);
        receiverArchive = work.path() + QStringLiteral("/neu/archiv");
        QDir().mkpath(receiverArchive);
        QDir().mkpath(work.path() + QStringLiteral("/neu/db"));
        auto base = registry::Key::open(
            registry::Root::LocalMachine, Base, registry::Access::Write, true);
        base->writeString(QStringLiteral("Datenbank"), fx.path());
        base->writeString(QStringLiteral("Pixelhorstpfad"), archive);
    }

    NetworkSettings network() const
    {
        NetworkSettings n;
        n.bindAddress = Loopback;
        n.udpPort = 0;
        n.discoveryAddress = Loopback;
        n.tickMs = 100;
        n.resendMs = 100;
        return n;
    }

    // The protocol lines of one end, its failures marked "FEHLER: ".
    static void record(RelocationPeer &end, QStringList &lines)
    {
        QObject::connect(&end, &RelocationPeer::line, [&lines](const QString &l) { lines << l; });
        QObject::connect(&end, &RelocationPeer::failed,
            [&lines](const QString &l) { lines << QStringLiteral("FEHLER: ") + l; });
    }

    // Starts both ends; the sender looks for the receiver's port.
    void start(const QString &senderCode, const QString &receiverCode)
    {
        startLossy(senderCode, receiverCode, {}, {});
    }

    // As start(), with datagrams lost on the way out of either end.
    void startLossy(const QString &senderCode, const QString &receiverCode,
        const QList<QByteArray> &senderLoses, const QList<QByteArray> &receiverLoses,
        int count = 1, int senderGiveUpMs = 60000, int receiverGiveUpMs = 60000)
    {
        RelocationReceiver::Steps r;
        r.databaseName = work.path() + QStringLiteral("/neu/db/katalog.fdb");
        r.archiveRoot = receiverArchive;
        r.restore = [this](const QString &source, const QString &dest) {
            admin.restoredatabase(source, dest, &receiverMemo);
        };
        r.takeOver = [this] {
            ++takeOvers;
            AddRelocatedConfiguration(receiver->TimeStamp(),
                BuildConnectionString(db::Service::Protocol(receiver->DaBaProtocol()),
                    receiver->DaBaServerName(), receiver->NewDBPath(), receiver->NewDBName()),
                receiver->NewArchivePath());
        };
        r.beforeCheck = beforeCheck;
        NetworkSettings rn = network();
        rn.giveUpMs = receiverGiveUpMs;
        auto lossyReceiver = std::make_unique<Lossy<RelocationReceiver>>(r, rn);
        lossyReceiver->lose = receiverLoses;
        lossyReceiver->count = count;
        receiverLost = &lossyReceiver->lost;
        receiver = std::move(lossyReceiver);
        record(*receiver, receiverLines);
        ASSERT_TRUE(receiver->start(receiverCode));

        RelocationSender::Steps s;
        s.archiveRoot = archive;
        s.backup = [this](const QString &dest) {
            ++backups;
            admin.backupdatabase(dest, &senderMemo);
        };
        NetworkSettings n = network();
        n.discoveryPort = receiver->udpPort();
        n.giveUpMs = senderGiveUpMs;
        auto lossySender = std::make_unique<Lossy<RelocationSender>>(s, n);
        lossySender->lose = senderLoses;
        lossySender->count = count;
        senderLost = &lossySender->lost;
        sender = std::move(lossySender);
        record(*sender, senderLines);
        ASSERT_TRUE(sender->start(senderCode));
    }

    bool bothEnded(int ms = 90000)
    {
        return waitFor(
            [&] { return !sender->running() && !receiver->running(); }, ms);
    }

    QString neuKey() const { return Base + QStringLiteral("\\Neu_") + receiver->TimeStamp(); }

    // Machine settings in the registry hive (not an INI file) from the start.
    CatalogueFixture fx { [](const TempHome &) {
        registry::Key::open(registry::Root::LocalMachine, Base, registry::Access::Write, true)
            ->writeString(QStringLiteral("Datenbank"), QStringLiteral("start.fdb"));
    } };
    TF_InterBase admin;
    QTemporaryDir work;
    QString archive;
    QString receiverArchive;
    int pictures = 0;
    QPlainTextEdit senderMemo;
    QPlainTextEdit receiverMemo;
    std::function<void(const QString &)> beforeCheck;
    std::unique_ptr<RelocationReceiver> receiver;
    std::unique_ptr<RelocationSender> sender;
    QStringList senderLines;
    QStringList receiverLines;
    int takeOvers = 0;
    int backups = 0;
    QMap<QByteArray, int> *senderLost = nullptr;
    QMap<QByteArray, int> *receiverLost = nullptr;
};

TEST_F(Relocation, WholeRunAsAdditionalConfiguration)
{
    start(QStringLiteral("KLMNP-QRSTU"), QStringLiteral("klmnpqrstu"));
    // A datagram of the sender captured and sent again with one byte changed, from the
    // sender's own address and port: refused, the run goes on.
    int replayed = 0;
    QObject::connect(sender.get(), &RelocationPeer::datagramSent, [&](const QByteArray &bytes) {
        if (replayed++ == 0) {
            QByteArray changed = bytes;
            changed[changed.size() - 20] = char(changed[changed.size() - 20] ^ 0x10);
            QMetaObject::invokeMethod(receiver.get(), [this, changed] {
                receiver->handleDatagram(changed, Loopback, sender->udpPort(), Loopback);
            }, Qt::QueuedConnection);
        }
    });
    ASSERT_TRUE(bothEnded()) << senderLines.join('\n').toStdString() << "\n---\n"
                             << receiverLines.join('\n').toStdString();
    EXPECT_EQ(sender->SendState(), 6) << senderLines.join('\n').toStdString();
    ASSERT_EQ(receiver->RecieveState(), 6) << receiverLines.join('\n').toStdString();
    EXPECT_GT(replayed, 1);
    EXPECT_EQ(takeOvers, 1);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M10 0001] Umzug: Datagramm verworfen von 127.0.0.1")), 1);

    // The tree arrived unchanged, every file whatever its name (hidden ones and a Latin-1 one
    // too), without the link.
    const QMap<QByteArray, QByteArray> expected = TreeHashes(archive);
    EXPECT_TRUE(expected.contains("bilder_17_02_11/Gr\xfc\xdf" "e_lat1.jpg"));
    EXPECT_TRUE(expected.contains("bilder_17_02_11/.jpg"));
    ASSERT_EQ(receiver->NewArchivePath(),
        work.path() + QStringLiteral("/neu/archiv_") + receiver->TimeStamp());
    EXPECT_EQ(TreeHashes(receiver->NewArchivePath()), expected);
    EXPECT_EQ(sender->AnzBilder(), expected.size());
    EXPECT_FALSE(QFileInfo::exists(receiver->NewArchivePath() + QStringLiteral("/verweis.jpg")));

    // The restored catalogue has the sender's pictures.
    const QString restored = receiver->NewDBPath() + receiver->NewDBName();
    EXPECT_EQ(receiver->NewDBPath(), work.path() + QStringLiteral("/neu/db/"));
    EXPECT_EQ(receiver->NewDBName(),
        QStringLiteral("pixelhorst") + receiver->TimeStamp() + QStringLiteral(".gdb"));
    {
        db::Connection copy;
        copy.setDatabaseName(restored);
        copy.setUserName(QStringLiteral("SYSDBA"));
        db::Transaction tra(&copy);
        copy.setDefaultTransaction(&tra);
        copy.open();
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from BILDER"), &copy).toInt(), pictures);
        tra.commit();
        copy.close();
    }

    // The additional configuration has both settings; the base key is unchanged.
    EXPECT_EQ(machineValue(neuKey(), QStringLiteral("Datenbank")), restored);
    EXPECT_EQ(machineValue(neuKey(), QStringLiteral("Pixelhorstpfad")), receiver->NewArchivePath());
    EXPECT_EQ(machineValue(Base, QStringLiteral("Datenbank")), fx.path());
    EXPECT_EQ(machineValue(Base, QStringLiteral("Pixelhorstpfad")), archive);

    // Nothing of the transfer is left in the private temporary folder; no secret reached the log.
    const QString log = fx.logLines().join('\n');
    EXPECT_FALSE(log.contains(QStringLiteral("KLMNP"))) << log.toStdString();
}

TEST_F(Relocation, AnotherCodeNeverPairs)
{
    start(QStringLiteral("KLMNP-QRSTU"), QStringLiteral("KLMNP-QRSTV"));
    waitFor([] { return false; }, 2500);
    EXPECT_EQ(sender->SendState(), 0);
    EXPECT_EQ(receiver->RecieveState(), 0);
    EXPECT_FALSE(receiver->ftpListening());
    EXPECT_TRUE(sender->RecieveIP().isEmpty());
    EXPECT_GT(sender->count(), 1); // it kept looking
    EXPECT_EQ(receiverLines.count(QStringLiteral("Kopplungscode passt nicht zum Sender 127.0.0.1")), 1);
    sender->stop();
    receiver->stop();
}

TEST_F(Relocation, AChangedFileStopsTheTakeOver)
{
    beforeCheck = [](const QString &path) {
        QFile f(path + QStringLiteral("/bilder_17_01_02/LoRes/IMG 1.JPG"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(100);
        const char c = f.peek(1).at(0);
        f.write(QByteArray(1, char(c ^ 0x01)));
    };
    start(QStringLiteral("KLMNP-QRSTU"), QStringLiteral("KLMNP-QRSTU"));
    ASSERT_TRUE(bothEnded());
    EXPECT_EQ(receiver->RecieveState(), 99);
    EXPECT_EQ(sender->SendState(), 99);
    EXPECT_EQ(takeOvers, 0);
    EXPECT_TRUE(receiverLines.contains(QStringLiteral("  bilder_17_01_02/LoRes/IMG 1.JPG")))
        << receiverLines.join('\n').toStdString();
    EXPECT_TRUE(senderLines.contains(QStringLiteral("Der Empfänger fordert: Abbruch")));
    EXPECT_FALSE(registry::Key::exists(registry::Root::LocalMachine, neuKey()));
    // A copy that differs from the sender's is of no use: it is removed, and the protocol says
    // what went.
    EXPECT_FALSE(QFileInfo::exists(receiver->NewArchivePath()));
    EXPECT_FALSE(QFileInfo::exists(receiver->NewDBPath() + receiver->NewDBName()));
    EXPECT_EQ(receiverLines.filter(QStringLiteral("  Entfernt: ")).size(), 1)
        << receiverLines.join('\n').toStdString();
}

// A run stopped by the sender while the files arrive, and one the receiver's user stops: the
// receiver removes the catalogue and the archive it had received, names both with their size,
// and nothing of them is left for a later run to find.
TEST_F(Relocation, AStoppedRunLeavesNothingBehind)
{
    for (const bool senderStops : { true, false }) {
        SCOPED_TRACE(senderStops ? "sender stops" : "receiver stops");
        start(QStringLiteral("KLMNP-QRSTU"), QStringLiteral("KLMNP-QRSTU"));
        RelocationPeer *stopping = senderStops ? static_cast<RelocationPeer *>(sender.get())
                                               : static_cast<RelocationPeer *>(receiver.get());
        QObject::connect(receiver.get(), &RelocationPeer::line, stopping, [this, stopping](const QString &l) {
            if (l.startsWith(QStringLiteral("Empfange: ")) && l.contains(QStringLiteral("/archiv_")))
                QMetaObject::invokeMethod(stopping, [stopping] { stopping->stop(); }, Qt::QueuedConnection);
        });
        ASSERT_TRUE(bothEnded()) << receiverLines.join('\n').toStdString();
        EXPECT_EQ(takeOvers, 0);
        const QString database = receiver->NewDBPath() + receiver->NewDBName();
        EXPECT_FALSE(QFileInfo::exists(receiver->NewArchivePath()));
        EXPECT_FALSE(QFileInfo::exists(database));
        const QString removed = receiverLines.filter(QStringLiteral("  Entfernt: ")).join('\n');
        EXPECT_TRUE(removed.contains(QStringLiteral("Archiv ") + receiver->NewArchivePath() + QStringLiteral(" (")))
            << receiverLines.join('\n').toStdString();
        EXPECT_TRUE(removed.contains(QStringLiteral("Datenbank ") + database + QStringLiteral(" (")))
            << removed.toStdString();
        EXPECT_TRUE(ReceivedData::removeAbandoned().isEmpty());
        EXPECT_TRUE(QDir(work.path() + QStringLiteral("/neu")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                        == QStringList({ QStringLiteral("archiv"), QStringLiteral("db") }));
        sender.reset();
        receiver.reset();
        receiverLines.clear();
        senderLines.clear();
        waitFor([] { return false; }, 1100); // the next run gets a time stamp of its own
    }
}

// One datagram lost on the way, for each kind: a step, an answer, an acknowledgement, the
// receiver's answer to the search and its last word. The run completes, no step runs twice.
TEST_F(Relocation, OneLostDatagramIsSentAgain)
{
    struct Case
    {
        QByteArray senderLoses;
        QByteArray receiverLoses;
    };
    const Case cases[] = { { "S02", {} }, { {}, "R02" }, { "S00", {} }, { {}, "R01" },
        { {}, "R05" }, { "S04", "R00" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.senderLoses.toStdString() + "/" + c.receiverLoses.toStdString());
        takeOvers = 0;
        backups = 0;
        QList<QByteArray> s, r;
        if (!c.senderLoses.isEmpty())
            s << c.senderLoses;
        if (!c.receiverLoses.isEmpty())
            r << c.receiverLoses;
        startLossy(QStringLiteral("KLMNP-QRSTU"), QStringLiteral("KLMNP-QRSTU"), s, r);
        ASSERT_TRUE(bothEnded()) << senderLines.join('\n').toStdString() << "\n---\n"
                                 << receiverLines.join('\n').toStdString();
        EXPECT_EQ(sender->SendState(), 6) << senderLines.join('\n').toStdString();
        EXPECT_EQ(receiver->RecieveState(), 6) << receiverLines.join('\n').toStdString();
        for (const QByteArray &code : s)
            EXPECT_EQ(senderLost->value(code), 1) << code.toStdString();
        for (const QByteArray &code : r)
            EXPECT_EQ(receiverLost->value(code), 1) << code.toStdString();
        EXPECT_EQ(takeOvers, 1);
        EXPECT_EQ(backups, 1);
        EXPECT_EQ(TreeHashes(receiver->NewArchivePath()), TreeHashes(archive));
        sender.reset();
        receiver.reset();
        senderLines.clear();
        receiverLines.clear();
        waitFor([] { return false; }, 1100); // the next run gets a time stamp of its own
    }
}

// The receiver's answers never arrive: the sender gives up and says so, and so does the receiver.
TEST_F(Relocation, SilenceEndsTheRunOnBothEnds)
{
    startLossy(QStringLiteral("KLMNP-QRSTU"), QStringLiteral("KLMNP-QRSTU"), {},
        { "R02", "R00" }, -1, 1500, 20000);
    ASSERT_TRUE(bothEnded(30000)) << senderLines.join('\n').toStdString() << "\n---\n"
                                  << receiverLines.join('\n').toStdString();
    EXPECT_EQ(sender->SendState(), 99);
    EXPECT_EQ(receiver->RecieveState(), 99);
    EXPECT_TRUE(senderLines.contains(QStringLiteral("Keine Antwort vom Partner seit einer Minute")))
        << senderLines.join('\n').toStdString();
    EXPECT_TRUE(senderLines.contains(
        QStringLiteral("FEHLER: Der Partner antwortet seit einer Minute nicht. Der Umzug wird abgebrochen.")));
    EXPECT_TRUE(receiverLines.contains(QStringLiteral("Der Partner hat eine Minute lang keine Antwort erhalten")))
        << receiverLines.join('\n').toStdString();
    EXPECT_TRUE(receiverLines.contains(QStringLiteral("Der Sender fordert: Abbruch")));
    EXPECT_EQ(takeOvers, 0);
    EXPECT_FALSE(registry::Key::exists(registry::Root::LocalMachine, neuKey()));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M10 0002] Umzug: keine Antwort von 127.0.0.1")), 1);
}

} // namespace
