// The relocation's datagrams: sealing, and which datagram a receiver acts on.
#include "relocation/relocationengine.h"
#include "relocation/relocationprotocol.h"
#include "relocation/sealedtransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace relocation;

const QHostAddress Loopback(QHostAddress::LocalHost);

template<typename F> bool waitFor(F &&condition, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

TEST(RelocationProtocol, SealedDatagramOpensOnlyUnchanged)
{
    const QByteArray salt = crypto::randomBytes(crypto::SaltBytes);
    const QByteArray session = crypto::randomBytes(SessionIdBytes);
    const crypto::SecretBytes key = runKey(pairingKey(QStringLiteral("ABCDEFGHJK")), salt, session);
    DatagramHeader h { "S01", Role::Sender, session, 0, salt };
    QJsonObject payload;
    payload.insert(QStringLiteral("a"), QStringLiteral("192.168.1.5"));
    const QByteArray bytes = sealDatagram(key, h, payload);

    const auto d = parseDatagram(bytes);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->header.code, QByteArray("S01"));
    EXPECT_EQ(d->header.salt, salt);
    EXPECT_EQ(openDatagram(key, *d), payload);
    // The address travels sealed, not in clear.
    EXPECT_FALSE(bytes.contains("192.168"));

    // Every single flipped byte, in the header, the nonce, the payload or the tag, is refused.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        QByteArray changed = bytes;
        changed[i] = char(changed[i] ^ 0x04);
        const auto c = parseDatagram(changed);
        EXPECT_TRUE(!c || !openDatagram(key, *c)) << "byte " << i;
    }
    // A key from another code, or of another salt or session, does not open it.
    EXPECT_FALSE(openDatagram(runKey(pairingKey(QStringLiteral("ABCDEFGHJL")), salt, session), *d));
    const crypto::SecretBytes pairing = pairingKey(QStringLiteral("ABCDEFGHJK"));
    EXPECT_FALSE(openDatagram(runKey(pairing, crypto::randomBytes(crypto::SaltBytes), session), *d));
    EXPECT_FALSE(openDatagram(runKey(pairing, salt, crypto::randomBytes(SessionIdBytes)), *d));
    EXPECT_FALSE(parseDatagram(bytes.left(40)));
    EXPECT_FALSE(parseDatagram(QByteArray("S01192.168.1.5")));
}

TEST(RelocationProtocol, PairingCodesAndManifest)
{
    const QString code = makePairingCode();
    EXPECT_EQ(code.size(), PairingCodeLength);
    EXPECT_EQ(normalizePairingCode(formatPairingCode(code).toLower()), code);
    EXPECT_EQ(normalizePairingCode(QStringLiteral(" abcde fghjk ")), QStringLiteral("ABCDEFGHJK"));
    EXPECT_TRUE(normalizePairingCode(QStringLiteral("ABCDE-FGHJ")).isEmpty()); // too short
    EXPECT_TRUE(normalizePairingCode(QStringLiteral("ABCDE-FGHI0")).isEmpty()); // I and 0 unused

    // Any bytes of a name fit on one line and come back unchanged: Latin-1, a line break, "%".
    const std::vector<ManifestEntry> entries
        = { { QByteArray(64, 'a'), 12, QByteArray("bilder_1/IMG 1.JPG") },
              { QByteArray(64, 'b'), 0, QByteArray("leer") },
              { QByteArray(64, 'c'), 3, QByteArray("Gr\xfc\xdf""e_lat1.jpg") },
              { QByteArray(64, 'd'), 4, QByteArray("zwei\nZeilen 100%.jpg") } };
    const QByteArray text = writeManifest(entries);
    EXPECT_EQ(text.count('\n'), 4);
    EXPECT_TRUE(text.startsWith(QByteArray(64, 'a') + " 12 bilder_1/IMG 1.JPG\n"));
    const auto back = parseManifest(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 4u);
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ((*back)[i].relativePath, entries[i].relativePath) << i;
    EXPECT_EQ((*back)[1].size, 0);
    EXPECT_FALSE(parseManifest("kurz 12 x\n"));
    EXPECT_FALSE(parseManifest(QByteArray(64, 'a') + " 1 kaputt%4\n"));
}

// A receiver fed by hand-made datagrams of a sender; its answers arrive at a socket of the test.
class ReceiverChecks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.bind(Loopback, 0));
        startReceiver(60000); // no tick during the test
        salt = crypto::randomBytes(crypto::SaltBytes);
        session = crypto::randomBytes(SessionIdBytes);
        key = keyOf(QStringLiteral("ABCDEFGHJK"));
    }

    void startReceiver(int tickMs, int giveUpMs = 60000)
    {
        RelocationReceiver::Steps steps;
        steps.databaseName = dir.path() + QStringLiteral("/catalogue.fdb");
        steps.archiveRoot = dir.path() + QStringLiteral("/archiv");
        steps.restore = [](const QString &, const QString &) {};
        steps.recordFolder = dir.path() + QStringLiteral("/notizen");
        NetworkSettings net;
        net.bindAddress = Loopback;
        net.udpPort = 0;
        net.discoveryAddress = Loopback;
        net.tickMs = tickMs;
        net.resendMs = 60000; // nothing sent again
        net.giveUpMs = giveUpMs;
        net.makePairingKey = [this](const QString &code) {
            ++derivations;
            return pairingKey(code);
        };
        receiver = std::make_unique<RelocationReceiver>(steps, net);
        QObject::connect(receiver.get(), &RelocationPeer::line,
            [this](const QString &l) { lines << l; });
        ASSERT_TRUE(receiver->start(QStringLiteral("ABCDE-FGHJK")));
    }

    // The key of this search under a code.
    crypto::SecretBytes keyOf(const QString &code) const
    {
        return runKey(pairingKey(code), salt, session);
    }
    // The discovery names the sender's address as the real sender's does.
    QByteArray datagram(const QByteArray &code, quint32 sequence, const crypto::SecretBytes &k,
        QJsonObject payload = {})
    {
        if (code == "S01" && !payload.contains(QStringLiteral("as")))
            payload.insert(QStringLiteral("as"), QJsonArray { QStringLiteral("127.0.0.1") });
        return sealDatagram(k, { code, Role::Sender, session, sequence, salt }, payload);
    }
    void deliver(const QByteArray &bytes, const QHostAddress &from = Loopback, quint16 port = 0)
    {
        receiver->handleDatagram(bytes, from, port ? port : peer.localPort(), Loopback);
    }
    // What the real sender does to pair: its search, then the sealed receipt of the receiver's
    // answer with the challenge the answer carries.
    void pair(const QByteArray &s01)
    {
        deliver(s01);
        const auto r01 = answer();
        ASSERT_TRUE(r01);
        const auto d = parseDatagram(*r01);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->header.code, QByteArray("R01"));
        const auto p = openDatagram(key, *d);
        ASSERT_TRUE(p);
        deliver(receipt(p->value(QStringLiteral("c")).toString()));
    }
    QByteArray receipt(const QString &challenge)
    {
        return datagram("S00", 0, key, { { QStringLiteral("c"), challenge } });
    }
    // The receiver's next answer, or nothing within a short wait.
    std::optional<QByteArray> answer(int ms = 300)
    {
        if (!waitFor([&] { return peer.hasPendingDatagrams(); }, ms))
            return std::nullopt;
        return peer.receiveDatagram().data();
    }
    QByteArray answerCode(const QByteArray &bytes)
    {
        const auto d = parseDatagram(bytes);
        return d && openDatagram(key, *d) ? d->header.code : QByteArray("?");
    }

    QTemporaryDir dir;
    QUdpSocket peer;
    std::unique_ptr<RelocationReceiver> receiver;
    QByteArray salt;
    QByteArray session;
    crypto::SecretBytes key;
    QStringList lines;
    int derivations = 0; // keys the receiver made from the code
};

// Searches of strangers, each with a salt and session of its own, from the sender's address and
// from another one: each is checked at the cost of a hash, none makes the receiver derive a key
// (it made its one before anything came), none is answered, and the real sender's search behind
// a thousand of them is answered at once.
TEST_F(ReceiverChecks, ForgedSearchesMakeTheReceiverDeriveNothing)
{
    EXPECT_EQ(derivations, 1);
    const crypto::SecretBytes forged = crypto::SecretBytes::fromBytes(crypto::randomBytes(crypto::KeyBytes));
    const QHostAddress other(QStringLiteral("127.0.0.2"));
    for (int i = 0; i < 1000; ++i) {
        const QHostAddress &from = i % 2 ? Loopback : other;
        deliver(sealDatagram(forged,
                    { "S01", Role::Sender, crypto::randomBytes(SessionIdBytes), 0,
                        crypto::randomBytes(crypto::SaltBytes) },
                    { { QStringLiteral("as"), QJsonArray { from.toString() } } }),
            from);
    }
    EXPECT_EQ(derivations, 1);
    EXPECT_FALSE(answer(0));
    // Named once per address, not once per datagram.
    EXPECT_EQ(lines.filter(QStringLiteral("Kopplungscode passt nicht zum Sender")).size(), 2);

    pair(datagram("S01", 0, key));
    EXPECT_EQ(receiver->RecieveState(), 1);
    EXPECT_EQ(derivations, 1);
}

TEST_F(ReceiverChecks, OnlyTheExpectedNextDatagramMovesTheReceiverOn)
{
    const QByteArray s01 = datagram("S01", 0, key);
    pair(s01);
    ASSERT_EQ(receiver->RecieveState(), 1);
    EXPECT_EQ(receiver->SendIP(), QStringLiteral("127.0.0.1"));

    const QByteArray s02 = datagram("S02", 1, key);
    const auto parsed = parseDatagram(s02);
    ASSERT_TRUE(parsed);
    const qsizetype payloadAt = parsed->associated.size() + qsizetype(crypto::NonceBytes);
    // A flipped byte in the header, the payload or the tag; the wrong code for the state; a
    // skipped number; a key from another code: each refused, no answer, state unchanged.
    QByteArray header = s02, payload = s02, tag = s02;
    header[10] = char(header[10] ^ 1);
    payload[payloadAt] = char(payload[payloadAt] ^ 1);
    tag[tag.size() - 1] = char(tag[tag.size() - 1] ^ 1);
    const QByteArray refused[] = { header, payload, tag, datagram("S03", 1, key),
        datagram("S04", 1, key), datagram("S02", 2, key),
        datagram("S02", 1, keyOf(QStringLiteral("ABCDEFGHJL"))) };
    for (const QByteArray &bytes : refused) {
        deliver(bytes);
        EXPECT_EQ(receiver->RecieveState(), 1);
        EXPECT_FALSE(receiver->ftpListening());
    }
    EXPECT_FALSE(answer(100));

    deliver(s02);
    EXPECT_EQ(receiver->RecieveState(), 2);
    EXPECT_TRUE(receiver->ftpListening());
    // Acknowledged at once (naming the sequence number of "S02"), then answered.
    const auto ack = answer();
    ASSERT_TRUE(ack);
    EXPECT_EQ(answerCode(*ack), QByteArray("R00"));
    EXPECT_EQ(parseDatagram(*ack)->header.sequence, 1u);
    const auto r02 = answer();
    ASSERT_TRUE(r02);
    EXPECT_EQ(answerCode(*r02), QByteArray("R02"));

    // An earlier datagram replayed: refused. The last one again: acknowledged again, the step
    // is not run again (the FTP server keeps its port).
    const quint16 port = receiver->ftpPort();
    deliver(s01);
    EXPECT_FALSE(answer(100));
    deliver(s02);
    const auto again = answer();
    ASSERT_TRUE(again);
    EXPECT_EQ(answerCode(*again), QByteArray("R00"));
    EXPECT_EQ(parseDatagram(*again)->header.sequence, 1u);
    EXPECT_FALSE(answer(100));
    EXPECT_EQ(receiver->RecieveState(), 2);
    EXPECT_EQ(receiver->ftpPort(), port);

    // The sender's abort is taken in any state with a higher number.
    deliver(datagram("S99", 2, key));
    EXPECT_EQ(receiver->RecieveState(), 99);
}

TEST_F(ReceiverChecks, AnotherCodeFindsNoPartner)
{
    const crypto::SecretBytes other = keyOf(QStringLiteral("ZZZZZZZZZZ"));
    deliver(datagram("S01", 0, other));
    deliver(datagram("S01", 0, other));
    EXPECT_EQ(receiver->RecieveState(), 0);
    EXPECT_FALSE(answer(100));
    EXPECT_EQ(lines.count(QStringLiteral("Kopplungscode passt nicht zum Sender 127.0.0.1")), 1);
    // Still waiting for the right sender.
    pair(datagram("S01", 0, key));
    EXPECT_EQ(receiver->RecieveState(), 1);
}

// A sender busy with its backup for twice the receiver's silence limit sends a sign of life now
// and then, and the receiver waits. Then the sender is gone: copies of its signs of life (the
// last one again, an earlier one, one changed on the way, one from another port, one under
// another code) are no sign of it, and the receiver ends the run within its limit, tells the
// sender, and says why in German.
TEST_F(ReceiverChecks, SignsOfLifeKeepItWaitingAndCopiesOfThemDoNot)
{
    startReceiver(50, 2000);
    pair(datagram("S01", 0, key));
    ASSERT_EQ(receiver->RecieveState(), 1);
    quint32 number = 0;
    QByteArray last;
    QByteArray earlier;
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < 4000) {
        earlier = last;
        last = datagram("S90", ++number, key);
        deliver(last);
        waitFor([] { return false; }, 200);
    }
    EXPECT_EQ(receiver->RecieveState(), 1);
    ASSERT_TRUE(receiver->running());
    EXPECT_FALSE(answer(0)); // a sign of life is not answered

    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(Loopback, 0));
    QByteArray changed = last;
    changed[changed.size() - 1] = char(changed[changed.size() - 1] ^ 1);
    const QByteArray copies[] = { last, earlier, changed,
        datagram("S90", number + 1, keyOf(QStringLiteral("ABCDEFGHJL"))) };
    QElapsedTimer gone;
    gone.start();
    while (receiver->running() && gone.elapsed() < 20000) {
        for (const QByteArray &bytes : copies)
            deliver(bytes);
        deliver(datagram("S90", number + 1, key), Loopback, stranger.localPort());
        waitFor([] { return false; }, 100);
    }
    EXPECT_EQ(receiver->RecieveState(), 99);
    EXPECT_TRUE(lines.contains(QStringLiteral("Vom Sender ist seit 2 Sekunden nichts mehr gekommen")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Aktion abgebrochen")));
    const auto abort = answer();
    ASSERT_TRUE(abort);
    EXPECT_EQ(answerCode(*abort), QByteArray("R99"));
}

// A sender's datagram passed on by another machine: that machine does not become the partner,
// is named once, and the sender itself still pairs; afterwards only the sender is heard.
TEST_F(ReceiverChecks, ADatagramPassedOnByAnotherAddressDoesNotPair)
{
    const QHostAddress relay(QStringLiteral("127.0.0.2"));
    const QByteArray s01 = datagram("S01", 0, key);
    deliver(s01, relay);
    deliver(s01, relay);
    EXPECT_EQ(receiver->RecieveState(), 0);
    EXPECT_FALSE(answer(100));
    EXPECT_EQ(lines.count(QStringLiteral("Datagramm über fremde Adresse verworfen: 127.0.0.2")), 1);
    // A discovery that names no address pairs with nobody.
    deliver(datagram("S01", 0, key, { { QStringLiteral("as"), QJsonArray() } }));
    EXPECT_EQ(receiver->RecieveState(), 0);

    pair(s01);
    EXPECT_EQ(receiver->RecieveState(), 1);
    EXPECT_EQ(receiver->SendIP(), QStringLiteral("127.0.0.1"));
    deliver(datagram("S02", 1, key), relay);
    EXPECT_EQ(receiver->RecieveState(), 1);
    EXPECT_FALSE(receiver->ftpListening());
}

// Anyone on the network can send the broadcast search again from another port. Such a copy, and
// anything else from there, only ever gets a challenge it cannot answer; the real sender pairs.
TEST_F(ReceiverChecks, ACopiedSearchFromAnotherPortProvesNothing)
{
    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(Loopback, 0));
    const quint16 elsewhere = stranger.localPort();
    const QByteArray s01 = datagram("S01", 0, key);
    deliver(s01, Loopback, elsewhere);
    deliver(s01, Loopback, elsewhere);
    EXPECT_EQ(receiver->RecieveState(), 0);
    ASSERT_TRUE(waitFor([&] { return stranger.hasPendingDatagrams(); }, 1000));
    const auto toStranger = parseDatagram(stranger.receiveDatagram().data());
    ASSERT_TRUE(toStranger);
    const auto strangerChallenge = openDatagram(key, *toStranger);
    ASSERT_TRUE(strangerChallenge);

    // The real sender's search gets a challenge of its own.
    deliver(s01);
    const auto r01 = answer();
    ASSERT_TRUE(r01);
    const QString challenge = openDatagram(key, *parseDatagram(*r01))->value(QStringLiteral("c")).toString();
    EXPECT_NE(challenge, strangerChallenge->value(QStringLiteral("c")).toString());
    EXPECT_EQ(receiver->RecieveState(), 0);

    // Receipts from the stranger's port: without a challenge, with the real sender's (copied),
    // under another code, or a later step: none pairs.
    const QByteArray refused[] = { datagram("S00", 0, key), receipt(challenge),
        sealDatagram(keyOf(QStringLiteral("ABCDEFGHJL")), { "S00", Role::Sender, session, 0, salt },
            { { QStringLiteral("c"), strangerChallenge->value(QStringLiteral("c")) } }),
        datagram("S02", 1, key) };
    for (const QByteArray &bytes : refused) {
        deliver(bytes, Loopback, elsewhere);
        EXPECT_EQ(receiver->RecieveState(), 0);
    }
    // A receipt from the real port with the stranger's challenge does not pair either.
    deliver(receipt(strangerChallenge->value(QStringLiteral("c")).toString()));
    EXPECT_EQ(receiver->RecieveState(), 0);
    EXPECT_FALSE(lines.contains(QStringLiteral("Sender gefunden: 127.0.0.1")));

    deliver(receipt(challenge));
    EXPECT_EQ(receiver->RecieveState(), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("Sender gefunden: 127.0.0.1")));
    // From now on only the real sender's port is heard.
    deliver(datagram("S02", 1, key), Loopback, elsewhere);
    EXPECT_EQ(receiver->RecieveState(), 1);
    deliver(datagram("S02", 1, key));
    EXPECT_EQ(receiver->RecieveState(), 2);
    while (stranger.hasPendingDatagrams()) {
        const auto d = parseDatagram(stranger.receiveDatagram().data());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->header.code, QByteArray("R01"));
    }
}

// Both ends without a catalogue: the backup is a small file, the restore a copy.
class TwoEnds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        archive = dir.path() + QStringLiteral("/alt/archiv");
        QDir().mkpath(archive + QStringLiteral("/bilder_1"));
        for (const char *name : { "/bilder_1/a.jpg", "/b.jpg" }) {
            QFile f(archive + QLatin1String(name));
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(5000, 'x'));
        }
        QDir().mkpath(dir.path() + QStringLiteral("/neu"));
    }

    NetworkSettings network(quint16 discoveryPort = 0) const
    {
        NetworkSettings net;
        net.bindAddress = Loopback;
        net.udpPort = 0;
        net.discoveryAddress = Loopback;
        net.discoveryPort = discoveryPort;
        net.tickMs = 50;
        return net;
    }

    RelocationReceiver::Steps receiverSteps() const
    {
        RelocationReceiver::Steps r;
        r.databaseName = dir.path() + QStringLiteral("/neu/katalog.fdb");
        r.archiveRoot = dir.path() + QStringLiteral("/neu/archiv");
        r.restore = [](const QString &source, const QString &dest) { QFile::copy(source, dest); };
        r.recordFolder = dir.path() + QStringLiteral("/notizen");
        return r;
    }

    RelocationSender::Steps senderSteps() const
    {
        RelocationSender::Steps snd;
        snd.archiveRoot = archive;
        snd.backup = [](const QString &dest) {
            QFile f(dest);
            f.open(QIODevice::WriteOnly);
            f.write("backup");
        };
        return snd;
    }

    void startBoth()
    {
        receiver = std::make_unique<RelocationReceiver>(receiverSteps(), network());
        QObject::connect(receiver.get(), &RelocationPeer::line,
            [this](const QString &l) { receiverLines << l; });
        QObject::connect(receiver.get(), &RelocationPeer::status,
            [this](const QString &l) { receiverStatus = l; });
        ASSERT_TRUE(receiver->start(QStringLiteral("ABCDE-FGHJK")));

        sender = std::make_unique<RelocationSender>(senderSteps(), network(receiver->udpPort()));
        ASSERT_TRUE(sender->start(QStringLiteral("ABCDE-FGHJK")));
    }

    QTemporaryDir dir;
    QString archive;
    std::unique_ptr<RelocationReceiver> receiver;
    std::unique_ptr<RelocationSender> sender;
    QStringList receiverLines;
    QString receiverStatus;
};

TEST_F(TwoEnds, AStopOnOneSideEndsTheOtherAtItsNextTick)
{
    startBoth();
    ASSERT_TRUE(waitFor([&] { return sender->SendState() >= 2; }, 10000));
    sender->stop();
    EXPECT_FALSE(sender->running());
    ASSERT_TRUE(waitFor([&] { return !receiver->running(); }, 1000));
    EXPECT_EQ(receiver->RecieveState(), 99);
    EXPECT_FALSE(receiver->ftpListening());
    EXPECT_TRUE(receiverLines.contains(QStringLiteral("Der Sender fordert: Abbruch")));
    EXPECT_EQ(receiverStatus, QStringLiteral("Aktion vom Sender abgebrochen"));
}

// Two copies of the program on one computer, both with the well-known port as the window
// sets it: whichever starts first, the sender leaves that port to the receiver, sends to it and
// gets the answers on a port of its own.
TEST_F(TwoEnds, OnOneComputerTheyPairWhicheverStartsFirst)
{
    quint16 wellKnown = 0;
    {
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(Loopback, 0));
        wellKnown = probe.localPort();
    }
    for (const bool senderFirst : { true, false }) {
        SCOPED_TRACE(senderFirst ? "sender first" : "receiver first");
        NetworkSettings net = network(wellKnown);
        net.udpPort = wellKnown;
        RelocationReceiver receiving(receiverSteps(), net);
        RelocationSender sending(senderSteps(), net);
        const auto startReceiver = [&] {
            return receiving.start(QStringLiteral("ABCDE-FGHJK"));
        };
        if (senderFirst) {
            ASSERT_TRUE(sending.start(QStringLiteral("ABCDE-FGHJK")));
            ASSERT_TRUE(waitFor([&] { return sending.count() >= 2; }, 3000));
            ASSERT_TRUE(startReceiver());
        } else {
            ASSERT_TRUE(startReceiver());
            ASSERT_TRUE(sending.start(QStringLiteral("ABCDE-FGHJK")));
        }
        EXPECT_EQ(receiving.udpPort(), wellKnown);
        EXPECT_NE(sending.udpPort(), wellKnown);
        ASSERT_TRUE(waitFor([&] { return sending.SendState() >= 2 && receiving.RecieveState() >= 2; },
            10000));
        sending.stop();
        ASSERT_TRUE(waitFor([&] { return !receiving.running(); }, 3000));
    }
}

// An end whose first datagram of one kind is copied on the way and reaches the partner from
// another port before the original does.
template<typename End> class CopiedOnTheWay : public End
{
public:
    using End::End;
    QByteArray code;
    QUdpSocket *stranger = nullptr;
    int copies = 0;

protected:
    void transmit(const QByteArray &bytes, const QHostAddress &to, quint16 port) override
    {
        if (bytes.mid(4, 3) == code) {
            stranger->writeDatagram(bytes, to, port);
            ++copies;
        }
        End::transmit(bytes, to, port);
    }
};

// The sender's search copied to the receiver, or the receiver's answer copied to the sender: the
// stranger that sends the copy pairs with neither end, and the run completes.
TEST_F(TwoEnds, ACopiedSearchOrAnswerDoesNotLockTheRealPartnerOut)
{
    for (const bool copySearch : { true, false }) {
        SCOPED_TRACE(copySearch ? "search copied" : "answer copied");
        QUdpSocket stranger;
        ASSERT_TRUE(stranger.bind(Loopback, 0));
        int endedWith = 0;
        auto copyingReceiver = std::make_unique<CopiedOnTheWay<RelocationReceiver>>(
            receiverSteps(), network());
        copyingReceiver->stranger = &stranger;
        copyingReceiver->code = copySearch ? QByteArray() : QByteArray("R01");
        auto *receiving = copyingReceiver.get();
        receiver = std::move(copyingReceiver);
        QObject::connect(receiver.get(), &RelocationPeer::line,
            [this](const QString &l) { receiverLines << l; });
        QObject::connect(receiver.get(), &RelocationPeer::ended, [&](int s) { endedWith = s; });
        ASSERT_TRUE(receiver->start(QStringLiteral("ABCDE-FGHJK")));
        CopiedOnTheWay<RelocationSender> sending(senderSteps(), network(receiver->udpPort()));
        sending.stranger = &stranger;
        sending.code = copySearch ? QByteArray("S01") : QByteArray();
        ASSERT_TRUE(sending.start(QStringLiteral("ABCDE-FGHJK")));

        ASSERT_TRUE(waitFor([&] { return endedWith != 0 && sending.SendState() == 6; }, 20000))
            << receiverLines.join('\n').toStdString();
        EXPECT_EQ(endedWith, 6);
        EXPECT_EQ(receiver->RecieveState(), 6);
        EXPECT_GE(sending.copies + receiving->copies, 1);
        QStringList arrived;
        for (const TreeFile &f : collectTree(receiver->NewArchivePath()))
            arrived << QString::fromUtf8(f.relativePath);
        EXPECT_EQ(arrived, QStringList({ QStringLiteral("b.jpg"), QStringLiteral("bilder_1/a.jpg") }));
        // The stranger got at most challenges it cannot answer: never a step of the run.
        while (stranger.hasPendingDatagrams()) {
            const auto d = parseDatagram(stranger.receiveDatagram().data());
            ASSERT_TRUE(d);
            EXPECT_EQ(d->header.code, QByteArray("R01"));
        }
        receiver.reset();
        receiverLines.clear();
        waitFor([] { return false; }, 1100); // the next run gets a time stamp of its own
    }
}

TEST_F(TwoEnds, WatchdogEndsAWaitWithoutActivity)
{
    RelocationReceiver::Steps r;
    r.archiveRoot = dir.path();
    r.recordFolder = dir.path() + QStringLiteral("/notizen");
    NetworkSettings net;
    net.bindAddress = Loopback;
    net.udpPort = 0;
    net.tickMs = 20;
    net.watchdogTicks = 3;
    RelocationReceiver lonely(r, net);
    QStringList lines;
    int endedWith = 0;
    QObject::connect(&lonely, &RelocationPeer::line, [&](const QString &l) { lines << l; });
    QObject::connect(&lonely, &RelocationPeer::ended, [&](int s) { endedWith = s; });
    ASSERT_TRUE(lonely.start(QStringLiteral("ABCDE-FGHJK")));
    ASSERT_TRUE(waitFor([&] { return endedWith != 0; }, 2000));
    EXPECT_EQ(endedWith, 99);
    EXPECT_FALSE(lonely.running());
    EXPECT_TRUE(lines.contains(QStringLiteral("Warte schon EINE Stunde und nix passiert")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Aktion abgebrochen")));
}

// A file of the tree written with the bytes of its name (which need not be valid UTF-8).
void writeRaw(const QString &root, const QByteArray &relative, const QByteArray &content)
{
    const QByteArray path = QFile::encodeName(root) + '/' + relative;
    const qsizetype slash = path.lastIndexOf('/');
    ::mkdir(path.left(slash).constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

// Every file of the tree with its contents, by the bytes of its name.
QMap<QByteArray, QByteArray> TreeContents(const QString &root)
{
    QMap<QByteArray, QByteArray> out;
    const QByteArray base = QFile::encodeName(root) + '/';
    for (const TreeFile &t : collectTree(root)) {
        QFile f;
        if (f.open(::open((base + t.relativePath).constData(), O_RDONLY), QIODevice::ReadOnly,
                QFileDevice::AutoCloseHandle))
            out.insert(t.relativePath, f.readAll());
    }
    return out;
}

// A sender that lists a large archive for longer than the receiver waits for a silent sender:
// its signs of life keep the receiver's transfer open, and every file arrives.
TEST_F(TwoEnds, AFileListThatTakesLongerThanTheSilenceLimitIsWaitedFor)
{
    NetworkSettings net = network();
    net.giveUpMs = 1000;
    receiver = std::make_unique<RelocationReceiver>(receiverSteps(), net);
    QObject::connect(receiver.get(), &RelocationPeer::line,
        [this](const QString &l) { receiverLines << l; });
    ASSERT_TRUE(receiver->start(QStringLiteral("ABCDE-FGHJK")));
    RelocationSender::Steps steps = senderSteps();
    steps.beforeFileList = [] { QThread::msleep(3000); };
    net.discoveryPort = receiver->udpPort();
    sender = std::make_unique<RelocationSender>(steps, net);
    ASSERT_TRUE(sender->start(QStringLiteral("ABCDE-FGHJK")));
    ASSERT_TRUE(waitFor([&] { return !receiver->running() && !sender->running(); }, 30000))
        << receiverLines.join('\n').toStdString();
    EXPECT_EQ(receiver->RecieveState(), 6) << receiverLines.join('\n').toStdString();
    EXPECT_EQ(sender->SendState(), 6);
    EXPECT_EQ(TreeContents(receiver->NewArchivePath()), TreeContents(archive));
}

// A name that is only an extension, Latin-1 names (no valid UTF-8) of a file and of a folder:
// every file arrives with exactly its bytes and its name, and only then is the run a success.
TEST_F(TwoEnds, EveryFileArrivesWhateverBytesItsNameHolds)
{
    writeRaw(archive, ".jpg", "nur eine Endung");
    writeRaw(archive, "Gr\xfc\xdf" "e_lat1.jpg", "latin-1");
    writeRaw(archive, "M\xfcller/Bild 1.jpg", QByteArray(70000, 'm'));
    const QMap<QByteArray, QByteArray> sent = TreeContents(archive);
    ASSERT_EQ(sent.size(), 5);
    startBoth();
    ASSERT_TRUE(waitFor([&] { return !receiver->running() && sender->SendState() == 6; }, 20000))
        << receiverLines.join('\n').toStdString();
    EXPECT_EQ(receiver->RecieveState(), 6);
    EXPECT_EQ(TreeContents(receiver->NewArchivePath()), sent);
    EXPECT_EQ(sender->AnzBilder(), 5);
}

// A file whose name no archive file may hold cannot arrive: the sender names it and does not
// start; one that appears while the run waits ends the run on both ends, with its name and no
// success, and the receiver removes what it got.
TEST_F(TwoEnds, AFileThatCannotBeSentIsNamedAndNothingIsReportedDone)
{
    QStringList senderLines;
    QString senderFailure;
    const auto record = [&](RelocationSender &s) {
        QObject::connect(&s, &RelocationPeer::line, [&](const QString &l) { senderLines << l; });
        QObject::connect(&s, &RelocationPeer::failed, [&](const QString &m) { senderFailure = m; });
    };
    writeRaw(archive, "bilder_1/frage?.jpg", "?");
    {
        RelocationSender refusing(senderSteps(), network());
        record(refusing);
        EXPECT_FALSE(refusing.start(QStringLiteral("ABCDE-FGHJK")));
        EXPECT_FALSE(refusing.running());
    }
    EXPECT_TRUE(senderLines.contains(QStringLiteral("  bilder_1/frage?.jpg: Zeichen ? im Namen")))
        << senderLines.join('\n').toStdString();
    EXPECT_TRUE(senderFailure.contains(QStringLiteral("wird nicht begonnen")));
    ASSERT_TRUE(QFile::remove(archive + QStringLiteral("/bilder_1/frage?.jpg")));

    // The same name comes while the catalogue is being backed up.
    senderLines.clear();
    senderFailure.clear();
    receiver = std::make_unique<RelocationReceiver>(receiverSteps(), network());
    QObject::connect(receiver.get(), &RelocationPeer::line,
        [this](const QString &l) { receiverLines << l; });
    ASSERT_TRUE(receiver->start(QStringLiteral("ABCDE-FGHJK")));
    RelocationSender::Steps steps = senderSteps();
    steps.backup = [this, backup = steps.backup](const QString &dest) {
        backup(dest);
        writeRaw(archive, "bilder_1/frage?.jpg", "?");
    };
    sender = std::make_unique<RelocationSender>(steps, network(receiver->udpPort()));
    record(*sender);
    ASSERT_TRUE(sender->start(QStringLiteral("ABCDE-FGHJK")));
    ASSERT_TRUE(waitFor([&] { return !receiver->running() && !sender->running(); }, 20000))
        << receiverLines.join('\n').toStdString();
    EXPECT_EQ(sender->SendState(), 99);
    EXPECT_EQ(receiver->RecieveState(), 99);
    EXPECT_TRUE(senderLines.contains(QStringLiteral("  bilder_1/frage?.jpg: Zeichen ? im Namen")))
        << senderLines.join('\n').toStdString();
    EXPECT_FALSE(senderLines.contains(QStringLiteral("FUNKTION ERFOLGREICH ABGESCHLOSSEN")));
    EXPECT_FALSE(receiverLines.contains(QStringLiteral("ALLE DATEN SIND ÜBERTRAGEN")));
    EXPECT_TRUE(receiverLines.contains(QStringLiteral("Der Sender kann nicht alle Dateien des Archivs senden")))
        << receiverLines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(receiver->NewArchivePath()));
    EXPECT_FALSE(QFileInfo::exists(receiver->NewDBPath() + receiver->NewDBName()));
}

// An end that floods the receiver while the real sender looks for it.
class Flood : public QObject
{
public:
    enum Kind { CopiesFromOtherPorts, FreshSalts };
    Flood(Kind kind, int perSecond, quint16 receiverPort, const QHostAddress &from = Loopback)
        : m_kind(kind)
        , m_perTick(std::max(1, perSecond / 100))
        , m_port(receiverPort)
        , m_from(from)
    {
        for (int i = 0; i < (kind == CopiesFromOtherPorts ? 40 : 1); ++i) {
            auto socket = std::make_unique<QUdpSocket>();
            socket->bind(from, 0);
            m_sockets.push_back(std::move(socket));
        }
        if (kind == FreshSalts) {
            connect(&m_timer, &QTimer::timeout, this, [this] { sendFresh(); });
            m_timer.start(perSecond >= 100 ? 10 : 1000 / std::max(1, perSecond));
        }
    }
    // The sender's search as it leaves: each copy from a port of its own, before the original.
    void copy(const QByteArray &bytes)
    {
        if (m_kind == CopiesFromOtherPorts && bytes.mid(4, 3) == "S01")
            for (auto &s : m_sockets)
                s->writeDatagram(bytes, Loopback, m_port);
    }

private:
    // Searches sealed under a key nobody can make from the code, each with a salt of its own.
    void sendFresh()
    {
        for (int i = 0; i < m_perTick; ++i) {
            const DatagramHeader h { "S01", Role::Sender, crypto::randomBytes(SessionIdBytes), 0,
                crypto::randomBytes(crypto::SaltBytes) };
            const QByteArray bytes = sealDatagram(m_key, h,
                { { QStringLiteral("as"), QJsonArray { m_from.toString() } } });
            m_sockets.front()->writeDatagram(bytes, Loopback, m_port);
        }
    }

    Kind m_kind;
    int m_perTick;
    quint16 m_port;
    QHostAddress m_from;
    crypto::SecretBytes m_key = crypto::SecretBytes::fromBytes(crypto::randomBytes(crypto::KeyBytes));
    std::vector<std::unique_ptr<QUdpSocket>> m_sockets;
    QTimer m_timer;
};

template<typename End> class Flooded : public End
{
public:
    using End::End;
    Flood *flood = nullptr;

protected:
    void transmit(const QByteArray &bytes, const QHostAddress &to, quint16 port) override
    {
        if (flood)
            flood->copy(bytes);
        End::transmit(bytes, to, port);
    }
};

// A slow receiver (its key takes a noticeable moment, as on a busy or small computer) flooded with
// copies of the sender's search from 40 other ports, and with forged searches, each with a fresh
// salt, at 50 and at 400 a second from the sender's address and from another one: the pair pairs
// and finishes, every file arrives unchanged, and each end made its key once.
TEST_F(TwoEnds, FloodsOfSearchesDoNotKeepASlowReceiverFromFinishing)
{
    struct Case
    {
        Flood::Kind kind;
        int perSecond;
        const char *from;
    };
    const QMap<QByteArray, QByteArray> sent = TreeContents(archive);
    int run = 0;
    for (const Case c : { Case { Flood::CopiesFromOtherPorts, 0, "127.0.0.1" },
             Case { Flood::FreshSalts, 50, "127.0.0.1" }, Case { Flood::FreshSalts, 400, "127.0.0.1" },
             Case { Flood::FreshSalts, 50, "127.0.0.2" }, Case { Flood::FreshSalts, 400, "127.0.0.2" } }) {
        SCOPED_TRACE(std::to_string(c.perSecond) + " from " + c.from);
        int receiverKeys = 0;
        int senderKeys = 0;
        NetworkSettings net = network();
        net.makePairingKey = [&receiverKeys](const QString &code) {
            ++receiverKeys;
            QThread::msleep(300);
            return pairingKey(code);
        };
        // Each run in folders of its own: the time stamp of the names may be the same.
        RelocationReceiver::Steps steps = receiverSteps();
        const QString into = dir.path() + QStringLiteral("/neu%1").arg(++run);
        QDir().mkpath(into);
        steps.databaseName = into + QStringLiteral("/katalog.fdb");
        steps.archiveRoot = into + QStringLiteral("/archiv");
        receiver = std::make_unique<RelocationReceiver>(steps, net);
        QStringList lines;
        int endedWith = 0;
        QObject::connect(receiver.get(), &RelocationPeer::line, [&](const QString &l) { lines << l; });
        QObject::connect(receiver.get(), &RelocationPeer::ended, [&](int s) { endedWith = s; });
        ASSERT_TRUE(receiver->start(QStringLiteral("ABCDE-FGHJK")));
        Flood flood(c.kind, c.perSecond, receiver->udpPort(), QHostAddress(QString::fromLatin1(c.from)));
        // The flood reaches the receiver before the sender starts.
        waitFor([] { return false; }, 300);
        NetworkSettings senderNet = network(receiver->udpPort());
        senderNet.makePairingKey = [&senderKeys](const QString &code) {
            ++senderKeys;
            return pairingKey(code);
        };
        Flooded<RelocationSender> sending(senderSteps(), senderNet);
        sending.flood = &flood;
        ASSERT_TRUE(sending.start(QStringLiteral("ABCDE-FGHJK")));
        ASSERT_TRUE(waitFor([&] { return endedWith != 0 && sending.SendState() == 6; }, 60000))
            << lines.join('\n').toStdString();
        EXPECT_EQ(endedWith, 6);
        EXPECT_EQ(TreeContents(receiver->NewArchivePath()), sent);
        EXPECT_EQ(receiverKeys, 1);
        EXPECT_EQ(senderKeys, 1);
        receiver.reset();
    }
}

// What a receiving run made is found again by the next run once its process has ended, and is
// removed only while it is still what the run made.
TEST(ReceivedData, WhatAnEndedRunLeftIsRemovedOnlyWhereItIsStillItsOwn)
{
    QTemporaryDir dir;
    const QString notes = dir.path() + QStringLiteral("/notizen");
    const auto path = [&](const char *name) { return dir.path() + QLatin1Char('/') + QLatin1String(name); };
    const auto leave = [&](const char *archive, const char *database, bool made) {
        ReceivedData run(notes);
        run.note(ReceivedData::Kind::Archive, path(archive));
        if (made) {
            QDir().mkdir(path(archive));
            writeRaw(path(archive), "Gr\xfc\xdf" "e.jpg", "x");
            run.made(ReceivedData::Kind::Archive);
        }
        run.note(ReceivedData::Kind::Database, path(database));
        QFile f(path(database));
        f.open(QIODevice::WriteOnly);
        f.write("db");
        f.close();
        if (made)
            run.made(ReceivedData::Kind::Database);
    }; // the run's process "ends" here: its note stays
    leave("archiv_1", "pixelhorst1.gdb", true);
    leave("archiv_2", "pixelhorst2.gdb", true);
    // archiv_2 was replaced by a folder of someone else since.
    ASSERT_TRUE(QDir().rename(path("archiv_2"), path("beiseite")));
    QDir().mkdir(path("archiv_2"));
    writeRaw(path("archiv_2"), "fremd.jpg", "y");
    // A run that ended between noting and making: an empty folder is removed, one with files
    // stays.
    leave("archiv_3", "pixelhorst3.gdb", false);
    QDir().mkdir(path("archiv_3"));
    leave("archiv_4", "pixelhorst4.gdb", false);
    QDir().mkdir(path("archiv_4"));
    writeRaw(path("archiv_4"), "fremd.jpg", "z");

    const QStringList lines = ReceivedData::removeAbandoned(notes);
    EXPECT_FALSE(QFileInfo::exists(path("archiv_1")));
    EXPECT_FALSE(QFileInfo::exists(path("pixelhorst1.gdb")));
    EXPECT_TRUE(QFileInfo::exists(path("archiv_2") + QStringLiteral("/fremd.jpg")));
    EXPECT_FALSE(QFileInfo::exists(path("archiv_3")));
    EXPECT_TRUE(QFileInfo::exists(path("archiv_4") + QStringLiteral("/fremd.jpg")));
    EXPECT_FALSE(QFileInfo::exists(path("pixelhorst2.gdb")));
    EXPECT_FALSE(QFileInfo::exists(path("pixelhorst3.gdb")));
    EXPECT_FALSE(QFileInfo::exists(path("pixelhorst4.gdb")));
    // What went is named with its size.
    EXPECT_EQ(lines.value(0), QStringLiteral("Reste eines früheren, nicht abgeschlossenen Empfangs:"));
    const QString removed = lines.filter(QStringLiteral("  Entfernt: Archiv ") + path("archiv_1")).value(0);
    EXPECT_TRUE(removed.contains(QStringLiteral(" (1 Datei, ")) && removed.contains(QStringLiteral(
                    ", Datenbank ") + path("pixelhorst1.gdb") + QStringLiteral(" (")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("  Nicht entfernt (inzwischen verändert): ") + path("archiv_2")))
        << lines.join('\n').toStdString();
    // Every note is settled; a second look finds nothing.
    EXPECT_TRUE(ReceivedData::removeAbandoned(notes).isEmpty());
    EXPECT_TRUE(QDir(notes).isEmpty());

    // A run that is still going on is left alone.
    ReceivedData running(notes);
    running.note(ReceivedData::Kind::Archive, path("archiv_5"));
    QDir().mkdir(path("archiv_5"));
    running.made(ReceivedData::Kind::Archive);
    EXPECT_TRUE(ReceivedData::removeAbandoned(notes).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path("archiv_5")));
    running.remove();
    EXPECT_FALSE(QFileInfo::exists(path("archiv_5")));
}

// The transfer's receiving end against the sending end (in a worker thread, as the sender runs it).
class SealedTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = dir.path() + QStringLiteral("/ziel");
        QDir().mkpath(root);
        receiver = std::make_unique<TransferReceiver>(key);
        receiver->setRoot(root);
        receiver->setAllowedPeer(Loopback);
        QObject::connect(receiver.get(), &TransferReceiver::problem,
            [this](const QString &p) { problems << p; });
        ASSERT_TRUE(receiver->start(Loopback));
    }

    // Sends the files (name, contents) with the key; the error text, empty when all were stored.
    QString send(const QList<std::pair<QByteArray, QByteArray>> &files, const crypto::SecretBytes &k,
        std::atomic_bool *stop = nullptr)
    {
        std::atomic_bool own { false };
        std::atomic_bool &cancel = stop ? *stop : own;
        const quint16 port = receiver->port();
        QFuture<QString> f = QtConcurrent::run([&]() -> QString {
            try {
                TransferSender channel(cancel, 5000);
                channel.connect(Loopback, port, k);
                for (const auto &[name, contents] : files)
                    channel.sendBytes(contents, name);
                return channel.finish() == int(files.size()) ? QString() : QStringLiteral("Anzahl");
            } catch (const std::exception &e) {
                return QString::fromUtf8(e.what());
            }
        });
        waitFor([&] { return f.isFinished(); }, 10000);
        return f.isFinished() ? f.result() : QStringLiteral("hängt");
    }

    QTemporaryDir dir;
    QString root;
    crypto::SecretBytes key = crypto::SecretBytes::fromBytes(crypto::randomBytes(crypto::KeyBytes));
    std::unique_ptr<TransferReceiver> receiver;
    QStringList problems;
};

TEST_F(SealedTransfer, FilesArriveBehindAStrangerThatCannotOpenTheStream)
{
    // A stranger from the allowed address connects first and stays silent; another sends frames
    // under a wrong key. Neither blocks the sender; neither stores anything.
    QTcpSocket silent;
    silent.connectToHost(Loopback, receiver->port());
    ASSERT_TRUE(waitFor([&] { return silent.bytesAvailable() >= TransferChallengeBytes; }));
    const crypto::SecretBytes wrong = crypto::SecretBytes::fromBytes(crypto::randomBytes(crypto::KeyBytes));
    EXPECT_NE(send({ { "fremd.jpg", QByteArray(10, 'f') } }, wrong), QString());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/fremd.jpg")));
    EXPECT_TRUE(problems.join('\n').contains(QStringLiteral("ohne gültigen Schlüssel")));

    // A name is the file system's bytes: one that is only an extension, one in Latin-1 (no
    // valid UTF-8) and one in UTF-8 each arrive under exactly their bytes.
    const QByteArray big(3 * TransferFrameBytes + 17, 'x');
    const QList<std::pair<QByteArray, QByteArray>> files = { { "Kunde-Müller/vertrag scan.jpg", big },
        { "leer.txt", QByteArray() }, { "a/b/c.jpg", QByteArray("abc") },
        { ".jpg", QByteArray("punkt") }, { "Gr\xfc\xdf""e_lat1.jpg", QByteArray("latin") },
        { "Gr\xfc\xdf""e/\xe4.jpg", QByteArray("ordner") } };
    EXPECT_EQ(send(files, key), QString());
    QMap<QByteArray, QByteArray> arrived;
    const QByteArray rootBytes = QFile::encodeName(root) + '/';
    for (const TreeFile &t : collectTree(root)) {
        QFile f;
        ASSERT_TRUE(f.open(::open((rootBytes + t.relativePath).constData(), O_RDONLY), QIODevice::ReadOnly,
            QFileDevice::AutoCloseHandle));
        arrived.insert(t.relativePath, f.readAll());
    }
    // Nothing else, and no helper file is left.
    QMap<QByteArray, QByteArray> sent;
    for (const auto &[name, contents] : files)
        sent.insert(name, contents);
    EXPECT_EQ(arrived, sent);
}

// Names no file of the tree may take, a file that exists, and a link on the way: refused with a
// German reason the sender shows; nothing is written outside the folder, nothing replaced.
TEST_F(SealedTransfer, HostileNamesAreRefused)
{
    QFile existing(root + QStringLiteral("/da.jpg"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("alt");
    existing.close();
    QDir().mkpath(dir.path() + QStringLiteral("/draussen"));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/draussen"), root + QStringLiteral("/verweis")));
    const QByteArray names[] = { "../raus.jpg", "/abs.jpg", "a/../../raus.jpg", "a/./b.jpg",
        "a//b.jpg", "ordner/", QByteArray("nul\0.jpg", 8), "zeile\n.jpg", "frage?.jpg", "da.jpg",
        "verweis/x.jpg", "a\\..\\..\\raus.jpg" };
    for (const QByteArray &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString error = send({ { name, QByteArray("neu") } }, key);
        EXPECT_TRUE(error.startsWith(QStringLiteral("Der Empfänger hat die Übertragung abgelehnt")))
            << error.toStdString();
        // A refused transfer ends that connection; the next one is a new one.
        receiver = std::make_unique<TransferReceiver>(key);
        receiver->setRoot(root);
        receiver->setAllowedPeer(Loopback);
        ASSERT_TRUE(receiver->start(Loopback));
    }
    QFile again(root + QStringLiteral("/da.jpg"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("alt"));
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/draussen")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/raus.jpg")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/abs.jpg")));
    EXPECT_EQ(collectTree(root).size(), 1u);
}

// A sender that stops in the middle of a file, and one that never comes: the receiving end
// says so once, in German, for its run to end on. A receiving end that goes away in the middle
// of a file: the sender says so in German.
TEST_F(SealedTransfer, ABrokenOrSilentTransferIsToldOnceInGerman)
{
    QStringList broken;
    QObject::connect(receiver.get(), &TransferReceiver::broken, [&](const QString &r) { broken << r; });
    std::atomic_bool cancel { false };
    QObject::connect(receiver.get(), &TransferReceiver::receiving, [&] { cancel = true; });
    const QByteArray big(256 * TransferFrameBytes, 'g');
    EXPECT_EQ(send({ { "gross.bin", big } }, key, &cancel), QStringLiteral("Übertragung abgebrochen"));
    ASSERT_TRUE(waitFor([&] { return !broken.isEmpty(); }, 10000));
    waitFor([] { return false; }, 100);
    EXPECT_EQ(broken, QStringList { QStringLiteral("Die Verbindung des Senders ist vor dem Ende der "
                                                   "Übertragung abgebrochen") });
    EXPECT_TRUE(collectTree(root).empty()); // no half file, no helper file

    receiver = std::make_unique<TransferReceiver>(key);
    receiver->setRoot(root);
    receiver->setAllowedPeer(Loopback);
    ASSERT_TRUE(receiver->start(Loopback));
    QObject::connect(receiver.get(), &TransferReceiver::receiving,
        [this] { QTimer::singleShot(0, receiver.get(), [this] { receiver->stop(); }); });
    const QString error = send({ { "gross.bin", big } }, key);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Die Verbindung zum Empfänger ist abgebrochen: "))
        || error == QStringLiteral("Der Empfänger bestätigt den Empfang nicht"))
        << error.toStdString();
    for (const char *english : { "closed", "host", "connection", "remote" })
        EXPECT_FALSE(error.contains(QLatin1String(english), Qt::CaseInsensitive)) << error.toStdString();

    broken.clear();
    TransferReceiver waiting(key);
    waiting.setRoot(root);
    waiting.setAllowedPeer(Loopback);
    waiting.setSilenceLimit(200);
    QObject::connect(&waiting, &TransferReceiver::broken, [&](const QString &r) { broken << r; });
    ASSERT_TRUE(waiting.start(Loopback));
    ASSERT_TRUE(waitFor([&] { return !broken.isEmpty(); }, 10000));
    waitFor([] { return false; }, 300);
    EXPECT_EQ(broken, QStringList { QStringLiteral("Vom Sender ist seit einer Sekunde nichts mehr gekommen") });
}

} // namespace
