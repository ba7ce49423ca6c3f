#include "relocationengine.h"

#include "relocation/sealedtransfer.h"

#include "database/tf_interbase.h"
#include "platform/crypto/secretstream.h"
#include "platform/ftp/ftpreceiveserver.h"
#include "platform/log/log.h"
#include "platform/net/sockettext.h"
#include "platform/paths/paths.h"
#include "session/session.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <set>
#include <sys/stat.h>

namespace relocation {

namespace {

const QString Stars = QString(63, QLatin1Char('*'));
const QString BackupName = QStringLiteral("pixelhorst.gbk");

// A folder of its own inside the program's private temporary folder.
QString newPrivateFolder(const QString &prefix)
{
    QTemporaryDir dir(paths::tempDir() + prefix + QStringLiteral("-XXXXXX"));
    if (!dir.isValid())
        throw std::runtime_error("Temporärer Ordner kann nicht angelegt werden");
    dir.setAutoRemove(false);
    return dir.path();
}

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

// What a payload names as the addresses of its sender.
QJsonArray addressList(const QList<QHostAddress> &addresses)
{
    QJsonArray out;
    for (const QHostAddress &a : addresses)
        out.append(a.toString());
    return out;
}

// Purposes of the keys made from the pairing key. (1 and 2 sealed single files and made an FTP
// login in earlier versions; they are not used again.)
constexpr quint64 TransferKey = 3;

} // namespace

QList<QHostAddress> ownAddresses(const NetworkSettings &settings)
{
    const QHostAddress &bound = settings.bindAddress;
    if (!bound.isNull() && !sameAddress(bound, QHostAddress(QHostAddress::AnyIPv4))
        && bound != QHostAddress(QHostAddress::Any))
        return { bound };
    QList<QHostAddress> out;
    QList<QHostAddress> loopback;
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            (a.isLoopback() ? loopback : out).append(a);
    out += loopback;
    if (out.isEmpty())
        out.append(QHostAddress(QHostAddress::LocalHost));
    return out;
}

// ---------------------------------------------------------------------------------------------
// RelocationPeer

RelocationPeer::RelocationPeer(Role role, NetworkSettings settings, QObject *parent)
    : QObject(parent)
    , m_role(role)
    , m_settings(std::move(settings))
{
    m_watchdog.setObjectName(QStringLiteral("T_Wait"));
    m_watchdog.setInterval(m_settings.tickMs);
    connect(&m_watchdog, &QTimer::timeout, this, [this] { tick(); });
    connect(&m_socket, &QUdpSocket::readyRead, this, &RelocationPeer::readPending);
    m_resend.setSingleShot(true);
    connect(&m_resend, &QTimer::timeout, this, &RelocationPeer::resend);
}

RelocationPeer::~RelocationPeer() = default;

void RelocationPeer::resetRun()
{
    m_paired = false;
    m_peer.clear();
    m_reachedAt.clear();
    m_lastAccepted.reset();
    m_nextOwnSequence = 0;
    m_waittime = 0;
    m_ownFailure = false;
    m_closeWhenSettled = false;
    m_forwarders.clear();
    m_proof = {};
    m_alive.reset();
    m_lastAlive.reset();
    m_quietSince.invalidate();
}

bool RelocationPeer::startNetwork()
{
    m_socket.abort();
    // Only the receiver is found on the well-known port. The sender sends from a free port of
    // its own, where the answers reach it: were it to take the well-known port while it is free,
    // a receiver started after it on the same computer could not open it.
    const quint16 port = m_role == Role::Sender ? 0 : m_settings.udpPort;
    const bool bound = m_socket.bind(m_settings.bindAddress, port, QAbstractSocket::DontShareAddress);
    if (!bound) {
        Q_EMIT failed(text("UDP-Port %1 ist nicht verfügbar: %2")
                          .arg(port)
                          .arg(net::socketErrorText(m_socket.error())));
        return false;
    }
    m_running = true;
    m_watchdog.start();
    return true;
}

void RelocationPeer::stopNetwork()
{
    m_alive.stop();
    m_watchdog.stop();
    m_resend.stop();
    m_pendingBytes.clear();
    m_deferred.clear();
    m_socket.abort();
    m_running = false;
}

QString RelocationPeer::ownAddress() const
{
    return (m_reachedAt.isNull() ? ownAddresses(m_settings).value(0) : m_reachedAt).toString();
}

void RelocationPeer::transmit(const QByteArray &bytes, const QHostAddress &to, quint16 port)
{
    m_socket.writeDatagram(bytes, to, port);
}

crypto::SecretBytes RelocationPeer::purposeKey(quint64 purpose) const
{
    return crypto::deriveSubkey(m_key, purpose, "PxUmzug1");
}

crypto::SecretBytes RelocationPeer::makePairingKey(const QString &code) const
{
    return m_settings.makePairingKey ? m_settings.makePairingKey(code) : pairingKey(code);
}

bool RelocationPeer::firstTimeFor(QSet<QString> &noted, const QHostAddress &from)
{
    constexpr qsizetype MaxNoted = 1024;
    const QString address = from.toString();
    if (noted.contains(address) || noted.size() >= MaxNoted)
        return false;
    noted.insert(address);
    return true;
}

void RelocationPeer::log(int level, const QString &line) const { say(level, line); }

void RelocationPeer::drop(const QHostAddress &from, const QString &reason) const
{
    log(1, text("[M10 0001] Umzug: Datagramm verworfen von ") + from.toString() + QStringLiteral(": ")
            + reason);
}

void RelocationPeer::send(const QByteArray &code, const QJsonObject &payload)
{
    DatagramHeader h { code, m_role, m_session, m_nextOwnSequence++, {} };
    m_lastReply = sealDatagram(m_key, h, payload);
    if (!m_peer.isNull())
        transmit(m_lastReply, m_peer, m_peerPort);
    Q_EMIT datagramSent(m_lastReply);
    m_quietSince.start();
    // Sent again until the partner acknowledges it or answers.
    m_pendingSequence = h.sequence;
    m_pendingBytes = m_lastReply;
    m_resendDelay = m_settings.resendMs;
    m_pendingSince.start();
    m_resend.start(m_resendDelay);
}

void RelocationPeer::resend()
{
    // The acknowledgement may be waiting unread (see watchdogExpired()); the watchdog is off once
    // the run is over.
    readPending();
    if (!m_running || m_pendingBytes.isEmpty())
        return;
    const qint64 waited = m_pendingSince.elapsed();
    if (waited >= m_settings.giveUpMs) {
        giveUp();
        return;
    }
    transmit(m_pendingBytes, m_peer, m_peerPort);
    m_resendDelay *= 2;
    m_resend.start(int(std::min<qint64>(m_resendDelay, m_settings.giveUpMs - waited)));
}

void RelocationPeer::giveUp()
{
    m_resend.stop();
    m_pendingBytes.clear();
    log(0, text("[M10 0002] Umzug: keine Antwort von ") + m_peer.toString());
    if (m_closeWhenSettled) {
        // The run is over on this side already; only the partner's receipt of the end is missing.
        stopNetwork();
        return;
    }
    Q_EMIT line(text("Keine Antwort vom Partner seit einer Minute"));
    sendAbort(true, QStringLiteral("stille"));
    setAborted();
    m_ownFailure = true;
    Q_EMIT failed(text("Der Partner antwortet seit einer Minute nicht. Der Umzug wird abgebrochen."));
}

void RelocationPeer::acknowledge(quint32 sequence)
{
    const DatagramHeader h { m_role == Role::Sender ? "S00" : "R00", m_role, m_session, sequence, {} };
    // The receiver's answer to the search is its number 0; its receipt is the sender's proof.
    const bool proof = m_role == Role::Sender && sequence == 0;
    transmit(sealDatagram(m_key, h, proof ? m_proof : QJsonObject()), m_peer, m_peerPort);
}

void RelocationPeer::sendAbort(bool withAddress, const QString &reason)
{
    if (!m_paired || m_socket.state() != QAbstractSocket::BoundState)
        return;
    QJsonObject payload;
    if (withAddress)
        payload.insert(QStringLiteral("a"), ownAddress());
    if (!reason.isEmpty())
        payload.insert(QStringLiteral("r"), reason);
    send(m_role == Role::Sender ? "S99" : "R99", payload);
    // Nothing answers an abort: it goes out three times now and is not repeated later.
    m_resend.stop();
    m_pendingBytes.clear();
    transmit(m_lastReply, m_peer, m_peerPort);
    transmit(m_lastReply, m_peer, m_peerPort);
}

void RelocationPeer::setBusy(bool busy)
{
    m_busy = busy;
    if (busy && m_paired && m_running && !m_alive.running()) {
        // The partner waits meanwhile and would not know a busy end from one that is gone.
        const DatagramHeader h { aliveCode(m_role), m_role, m_session, 0, {} };
        // (The thread ends before this end does: what it posts here never outlives us.)
        m_alive.start(m_socket.socketDescriptor(), m_peer, m_peerPort, m_key, h,
            std::clamp(m_settings.giveUpMs / 8, 10, 10000), [this](const QByteArray &bytes) {
                QMetaObject::invokeMethod(
                    this, [this, bytes] { Q_EMIT datagramSent(bytes); }, Qt::QueuedConnection);
            });
    }
    if (!busy) {
        m_alive.stop();
        // The partner had nothing to send while we worked: its time starts now.
        m_quietSince.start();
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Steps that arrived meanwhile, in their order. (The socket itself is read by its
                // own notice: reading it from here made that notice stop coming.)
                const QList<Deferred> waiting = std::exchange(m_deferred, {});
                for (const Deferred &d : waiting)
                    if (!m_busy)
                        handleDatagram(d.bytes, d.from, d.port, d.to);
                    else
                        m_deferred.append(d);
            },
            Qt::QueuedConnection);
    }
}

void RelocationPeer::runStep(const std::function<void()> &step)
{
    setBusy(true);
    try {
        step();
    } catch (const std::exception &e) {
        sendAbort(true);
        setAborted();
        m_ownFailure = true;
        Q_EMIT failed(QString::fromUtf8(e.what()));
    }
    setBusy(false);
}

void RelocationPeer::readPending()
{
    // Datagrams are read during long steps too, so that acknowledgements flow; a next step that
    // arrives meanwhile waits until the busy one is done.
    if (m_reading)
        return;
    m_reading = true;
    while (m_running && m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket.receiveDatagram(65536);
        handleDatagram(d.data(), d.senderAddress(), quint16(d.senderPort()), d.destinationAddress());
    }
    m_reading = false;
}

void RelocationPeer::handleDatagram(
    const QByteArray &bytes, const QHostAddress &from, quint16 fromPort, const QHostAddress &to)
{
    if (!m_running)
        return;
    const std::optional<Datagram> d = parseDatagram(bytes);
    if (!d) {
        drop(from, text("kein Umzugsdatagramm"));
        return;
    }
    const DatagramHeader &h = d->header;
    if (h.role == m_role) {
        // Our own broadcasts come back to us; they are known by session and role.
        if (h.session != m_session)
            drop(from, text("gleiche Rolle wie diese Seite"));
        return;
    }
    if (!m_paired) {
        handleUnpaired(*d, from, fromPort, to);
        return;
    }
    if (!from.isEqual(m_peer, QHostAddress::TolerantConversion) || fromPort != m_peerPort) {
        drop(from, text("nicht der gekoppelte Partner"));
        return;
    }
    if (h.session != m_session) {
        drop(from, text("fremde Sitzung"));
        return;
    }
    const std::optional<QJsonObject> payload = openDatagram(m_key, *d);
    if (!payload) {
        drop(from, text("Echtheitsprüfung fehlgeschlagen"));
        return;
    }
    if (isAliveCode(h.code)) {
        // A copy sent again, or one overtaken by a later one, says nothing about now.
        if (m_lastAlive && h.sequence <= *m_lastAlive) {
            drop(from, text("veraltete Folgenummer"));
            return;
        }
        m_lastAlive = h.sequence;
        m_quietSince.start();
        m_waittime = 1;
        partnerWorking();
        return;
    }
    if (h.code.endsWith("00")) {
        // An acknowledgement names the sequence number it confirms.
        if (!m_pendingBytes.isEmpty() && h.sequence == m_pendingSequence) {
            m_quietSince.start();
            m_resend.stop();
            m_pendingBytes.clear();
            if (m_closeWhenSettled)
                stopNetwork();
        }
        return;
    }
    if (m_lastAccepted && h.sequence == *m_lastAccepted && h.code == m_lastAcceptedCode) {
        // A repeat, because our acknowledgement or answer was lost: the step is never run
        // twice. The discovery is answered with our answer, every other step acknowledged again
        // (an acknowledgement is never answered, so the two ends cannot keep echoing).
        if (h.code == "S01") {
            transmit(m_lastReply, m_peer, m_peerPort);
            return;
        }
        // The receiver asks for its challenge again: the latest one it sent is the one it
        // checks.
        if (h.code == "R01")
            m_proof = QJsonObject { { QStringLiteral("c"), payload->value(QStringLiteral("c")) } };
        acknowledge(h.sequence);
        return;
    }
    if (m_busy) {
        m_deferred.append({ bytes, from, fromPort, to });
        return;
    }
    const quint32 next = m_lastAccepted ? *m_lastAccepted + 1 : 0;
    if (h.code.endsWith("99")) {
        if (m_lastAccepted && h.sequence <= *m_lastAccepted) {
            drop(from, text("veraltete Folgenummer"));
            return;
        }
    } else if (h.sequence != next) {
        drop(from, text("falsche Folgenummer"));
        return;
    } else if (h.code != expectedCode()) {
        drop(from, text("unerwarteter Schritt ") + QString::fromLatin1(h.code));
        return;
    }
    accept(h, *payload, to);
}

std::optional<QJsonObject> RelocationPeer::openUnpaired(
    const Datagram &d, const QHostAddress &from, quint16 fromPort)
{
    const crypto::SecretBytes *key = pairingKeyFor(d, from, fromPort);
    if (!key)
        return std::nullopt;
    std::optional<QJsonObject> payload = openDatagram(*key, d);
    if (!payload) {
        // Logged once per sender: a sender with another code keeps broadcasting.
        if (pairingFailed(from))
            drop(from, text("lässt sich mit dem Kopplungscode nicht öffnen"));
        return std::nullopt;
    }
    if (!vouchedFor(*payload, from))
        return std::nullopt;
    return payload;
}

void RelocationPeer::handleUnpaired(
    const Datagram &d, const QHostAddress &from, quint16 fromPort, const QHostAddress &to)
{
    const std::optional<QJsonObject> payload = openUnpaired(d, from, fromPort);
    if (!payload)
        return;
    paired(d, *payload);
    pairWith(from, fromPort);
    accept(d.header, *payload, to);
}

void RelocationPeer::pairWith(const QHostAddress &address, quint16 port)
{
    m_peer = address;
    m_peerPort = port;
    m_paired = true;
    m_quietSince.start();
}

void RelocationPeer::accept(const DatagramHeader &h, const QJsonObject &payload, const QHostAddress &to)
{
    m_lastAccepted = h.sequence;
    m_lastAcceptedCode = h.code;
    m_waittime = 1;
    m_quietSince.start();
    // The partner's next step answers our last datagram.
    m_resend.stop();
    m_pendingBytes.clear();
    if (h.code != "S01") {
        acknowledge(h.sequence);
        // Our address as the partner sees it (the discovery arrives as a broadcast).
        if (!to.isNull() && !to.isBroadcast() && !to.isMulticast())
            m_reachedAt = to;
    }
    if (h.code.endsWith("99")
        && payload.value(QStringLiteral("r")).toString() == QLatin1String("stille"))
        Q_EMIT line(text("Der Partner hat eine Minute lang keine Antwort erhalten"));
    if (h.code == "S99"
        && payload.value(QStringLiteral("r")).toString() == QStringLiteral("unvollständig"))
        Q_EMIT line(text("Der Sender kann nicht alle Dateien des Archivs senden"));
    act(h, payload, to);
}

bool RelocationPeer::vouchedFor(const QJsonObject &payload, const QHostAddress &from)
{
    for (const QJsonValue &v : payload.value(QStringLiteral("as")).toArray())
        if (sameAddress(QHostAddress(v.toString()), from))
            return true;
    // Sealed by the partner but passed on by another machine: whoever forwards it must not become
    // the partner. Logged once per forwarding address.
    if (firstTimeFor(m_forwarders, from)) {
        drop(from, text("weitergeleitet; die Gegenstelle hat eine andere Adresse"));
        Q_EMIT line(text("Datagramm über fremde Adresse verworfen: ") + from.toString());
    }
    return false;
}

bool RelocationPeer::partnerSilent() const
{
    // An answer that is waited for has its own limit (resend()).
    return m_running && m_paired && !m_busy && settled() && !m_closeWhenSettled
        && waitingForPartner() && m_quietSince.isValid()
        && m_quietSince.elapsed() >= m_settings.giveUpMs;
}

bool RelocationPeer::watchdogExpired()
{
    // Should the socket's read notice ever fail to come, whatever waits is taken here at the
    // latest.
    readPending();
    ++m_waittime;
    if (m_waittime <= m_settings.watchdogTicks)
        return false;
    Q_EMIT line(text("Warte schon EINE Stunde und nix passiert"));
    log(0, text("[E01 00xx] RelocateU: Timerabbruch"));
    sendAbort(false);
    stopNetwork();
    Q_EMIT status(text("Aktion abgebrochen"));
    Q_EMIT line(text("Aktion abgebrochen"));
    m_waittime = 1;
    return true;
}

void RelocationPeer::reportCancelled(const char *peerStatus, const char *peerLine)
{
    const char *own = "Aktion abgebrochen";
    Q_EMIT status(text(m_ownFailure ? own : peerStatus));
    Q_EMIT line(text(m_ownFailure ? own : peerLine));
    Q_EMIT ended(99);
}

// ---------------------------------------------------------------------------------------------
// RelocationSender

struct RelocationSender::UploadResult
{
    QString error;
    QStringList notSent; // protocol lines of what cannot be sent
    QByteArray sha256Hex;
    qint64 size = 0;
    int count = 0;
};

RelocationSender::RelocationSender(Steps steps, NetworkSettings settings, QObject *parent)
    : RelocationPeer(Role::Sender, std::move(settings), parent)
    , m_steps(std::move(steps))
{
    m_broadcastTimer.setObjectName(QStringLiteral("T_Senden"));
    m_broadcastTimer.setInterval(m_settings.tickMs);
    connect(&m_broadcastTimer, &QTimer::timeout, this, &RelocationSender::broadcast);
}

RelocationSender::~RelocationSender()
{
    if (m_cancel)
        m_cancel->store(true);
    m_worker.waitForFinished();
    if (!m_backupFile.isEmpty())
        QFile::remove(m_backupFile);
}

bool RelocationSender::start(const QString &code)
{
    m_state = 0;
    resetRun();
    Q_EMIT status(text("zähle Bilder ..."));
    const TreeScan scan = scanTree(m_steps.archiveRoot);
    m_count = int(scan.files.size());
    // Every file of the archive goes, or the run does not start: a file left behind would be
    // missing on the new computer.
    if (!scan.problems.empty()) {
        Q_EMIT line(text("Diese Dateien des Archivs können nicht gesendet werden:"));
        for (const QString &l : problemLines(scan.problems))
            Q_EMIT line(l);
        Q_EMIT status(text("Archiv kann nicht vollständig gesendet werden"));
        Q_EMIT failed(text("Nicht alle Dateien des Archivs können gesendet werden (siehe "
                           "Protokoll). Der Umzug wird nicht begonnen."));
        return false;
    }
    Q_EMIT progress(0, m_count);
    Q_EMIT line(text("Es werden insgesamt %1 Bilder auf den Zielrechner kopiert").arg(m_count));
    Q_EMIT step(QStringLiteral("L_S04"), StepLook::Waiting, text("%1 Bilder senden").arg(m_count));
    Q_EMIT step(QStringLiteral("L_S01"), StepLook::Busy, QString());
    Q_EMIT status(text("suche Empfänger ..."));

    m_code = code.isEmpty() ? makePairingCode() : normalizePairingCode(code);
    if (m_code.isEmpty()) {
        Q_EMIT failed(text("Der Kopplungscode ist ungültig"));
        return false;
    }
    m_salt = crypto::randomBytes(crypto::SaltBytes);
    m_session = crypto::randomBytes(SessionIdBytes);
    m_key = runKey(makePairingKey(m_code), m_salt, m_session);
    Q_EMIT codeShown(text("Kopplungscode: ") + formatPairingCode(m_code));
    if (!startNetwork())
        return false;
    DatagramHeader h { "S01", Role::Sender, m_session, m_nextOwnSequence++, m_salt };
    QJsonObject payload;
    payload.insert(QStringLiteral("a"), ownAddress());
    payload.insert(QStringLiteral("as"), addressList(ownAddresses(m_settings)));
    m_discovery = sealDatagram(m_key, h, payload);
    m_lastReply = m_discovery;
    m_broadcasts = 1;
    Q_EMIT line(text("Sende UPD broadcast um Empfänger zu finden: %1").arg(m_broadcasts));
    m_broadcastTimer.start();
    return true;
}

void RelocationSender::stop()
{
    m_broadcastTimer.stop();
    if (m_cancel)
        m_cancel->store(true);
    if (m_running)
        sendAbort(false);
    stopNetwork();
    Q_EMIT status(text("Aktion manuell beendet"));
}

void RelocationSender::broadcast()
{
    if (!m_running || m_paired) {
        m_broadcastTimer.stop();
        return;
    }
    transmit(m_discovery, m_settings.discoveryAddress, m_settings.discoveryPort);
    Q_EMIT lastLineChanged(text("Sende UDP broadcast um Empfänger zu finden:  %1").arg(m_broadcasts));
    ++m_broadcasts;
}

bool RelocationSender::waitingForPartner() const
{
    // From "S02" to "S05": the receiver restores, checks or gets ready for the next transfer.
    return m_state >= 2 && m_state <= 5;
}

QByteArray RelocationSender::expectedCode() const
{
    // The receiver's answer to our last step: "R01" while searching, then "R02" ... "R05".
    if (m_state == 0)
        return "R01";
    if (m_state >= 2 && m_state <= 5)
        return "R0" + QByteArray::number(m_state);
    return {};
}

const crypto::SecretBytes *RelocationSender::pairingKeyFor(
    const Datagram &d, const QHostAddress &from, quint16 fromPort)
{
    if (d.header.code != "R01" || d.header.sequence != 0 || d.header.session != m_session) {
        drop(from, text("keine Antwort auf diese Suche"));
        return nullptr;
    }
    // The receiver answers from the port it is found on; a copy of its answer sent from
    // elsewhere must not make that elsewhere the partner.
    if (fromPort != m_settings.discoveryPort) {
        drop(from, text("Antwort nicht vom Port des Empfängers"));
        return nullptr;
    }
    return &m_key;
}

void RelocationSender::paired(const Datagram &, const QJsonObject &payload)
{
    m_proof = QJsonObject { { QStringLiteral("c"), payload.value(QStringLiteral("c")) } };
}

void RelocationSender::act(const DatagramHeader &h, const QJsonObject &payload, const QHostAddress &)
{
    if (h.code == "R99") {
        m_state = 99;
        return;
    }
    if (h.code == "R01")
        runStep([this] { onR01(); });
    else if (h.code == "R02")
        onR02(payload);
    else if (h.code == "R03") {
        Q_EMIT line(text("Datenbank auf : %1 erstellt").arg(RecieveIP()));
        Q_EMIT status(text("Datenbank auf dem Empfänger erstellt"));
        Q_EMIT line(QString());
        Q_EMIT line(text("Übertragen der Bilder wird vorbereitet"));
        send("S04");
        m_state = 4;
    } else if (h.code == "R04")
        onR04(payload);
    else if (h.code == "R05") {
        Q_EMIT line(Stars);
        Q_EMIT line(text("ALLE DATEN SIND ÜBERTRAGEN"));
        Q_EMIT line(Stars);
        Q_EMIT line(text("FUNKTION ERFOLGREICH ABGESCHLOSSEN"));
        Q_EMIT line(Stars);
        Q_EMIT status(text("Fertig"));
        m_state = 6;
    }
}

void RelocationSender::onR01()
{
    const QString peer = RecieveIP();
    Q_EMIT line(text("Empfänger gefunden: ") + peer);
    Q_EMIT status(text("Empfänder gefunden, bereite Datenbank vor ..."));
    Q_EMIT line(QString());
    Q_EMIT step(QStringLiteral("L_S01"), StepLook::Done, text("Empfänger: ") + peer);
    Q_EMIT partner(peer);
    m_broadcastTimer.stop();
    Q_EMIT step(QStringLiteral("L_S02"), StepLook::Busy, QString());
    m_backupFile = paths::tempDir() + BackupName;
    QFile::remove(m_backupFile);
    m_steps.backup(m_backupFile);
    if (!QFileInfo(m_backupFile).isFile() || QFileInfo(m_backupFile).size() == 0)
        throw std::runtime_error("Die Datensicherung der Datenbank wurde nicht erstellt");
    Q_EMIT step(QStringLiteral("L_S02"), StepLook::Done, QString());
    send("S02");
    m_state = 2;
    Q_EMIT line(text("Datenbank Backup erfolgreich erstellt"));
    Q_EMIT line(Stars);
    Q_EMIT line(QString());
    Q_EMIT line(text("Einleiten des Dateitransfers für die Datenbank nach: ") + peer);
}

void RelocationSender::runUploads(std::function<UploadResult(const std::atomic_bool &)> work,
    std::function<void(const UploadResult &)> done)
{
    setBusy(true);
    m_cancel = std::make_shared<std::atomic_bool>(false);
    auto cancel = m_cancel;
    auto result = std::make_shared<UploadResult>();
    m_worker.disconnect(this);
    connect(&m_worker, &QFutureWatcher<void>::finished, this, [this, result, done] {
        setBusy(false);
        if (!m_running || m_state == 99)
            return;
        if (!result->error.isEmpty()) {
            sendAbort(true);
            m_state = 99;
            m_ownFailure = true;
            Q_EMIT failed(result->error);
            return;
        }
        done(*result);
    });
    m_worker.setFuture(QtConcurrent::run([work, cancel, result] {
        try {
            *result = work(*cancel);
        } catch (const std::exception &e) {
            result->error = QString::fromUtf8(e.what());
        }
    }));
}

void RelocationSender::onR02(const QJsonObject &payload)
{
    const QString peer = RecieveIP();
    Q_EMIT line(text("Senden der Datenbank an: ") + peer);
    Q_EMIT status(text("Sende Datenbank ..."));
    Q_EMIT step(QStringLiteral("L_S03"), StepLook::Busy, QString());
    const QHostAddress host = m_peer;
    const quint16 port = quint16(payload.value(QStringLiteral("port")).toInt());
    const QString file = m_backupFile;
    auto key = std::make_shared<crypto::SecretBytes>(purposeKey(TransferKey));
    runUploads(
        [host, port, file, key](const std::atomic_bool &cancel) {
            UploadResult r;
            QCryptographicHash hash(QCryptographicHash::Sha256);
            TransferSender channel(cancel);
            channel.connect(host, port, *key);
            channel.sendFile(QFile::encodeName(file), BackupName.toUtf8(), &hash);
            if (channel.finish() != 1)
                throw std::runtime_error("Der Empfänger hat die Datensicherung nicht gespeichert");
            r.sha256Hex = hash.result().toHex();
            r.size = QFileInfo(file).size();
            return r;
        },
        [this](const UploadResult &r) {
            Q_EMIT step(QStringLiteral("L_S03"), StepLook::Done, QString());
            Q_EMIT line(text("Datenbank ist übertragen"));
            Q_EMIT line(QString());
            QJsonObject p;
            p.insert(QStringLiteral("size"), QString::number(r.size));
            p.insert(QStringLiteral("sha256"), QString::fromLatin1(r.sha256Hex));
            send("S03", p);
            m_state = 3;
            QFile::remove(m_backupFile);
        });
}

void RelocationSender::onR04(const QJsonObject &payload)
{
    Q_EMIT line(QString());
    Q_EMIT line(text("Bilder senden ..."));
    Q_EMIT status(text("Bilder senden ..."));
    Q_EMIT step(QStringLiteral("L_S04"), StepLook::Busy, QString());
    const QHostAddress host = m_peer;
    const quint16 port = quint16(payload.value(QStringLiteral("port")).toInt());
    auto key = std::make_shared<crypto::SecretBytes>(purposeKey(TransferKey));
    const QString manifestName = payload.value(QStringLiteral("manifest")).toString();
    const QString root = paths::withoutTrailingDelimiter(m_steps.archiveRoot);
    const std::function<void()> beforeFileList = m_steps.beforeFileList;
    QPointer<RelocationSender> self(this);
    auto onFile = [self](int position, int maximum) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, position, maximum] {
                if (!self)
                    return;
                self->m_waittime = 1;
                Q_EMIT self->progress(position, maximum);
                Q_EMIT self->step(QStringLiteral("L_S04"), StepLook::Busy,
                    text("Sende Bild %1/%2").arg(position).arg(maximum));
            },
            Qt::QueuedConnection);
    };
    runUploads(
        [host, port, manifestName, root, onFile, key, beforeFileList](const std::atomic_bool &cancel) {
            if (manifestName.isEmpty())
                throw std::runtime_error("Der Empfänger hat keinen Namen für die Dateiliste genannt");
            if (beforeFileList)
                beforeFileList();
            // The tree as it is now; what cannot be sent ends the run before anything is sent.
            const TreeScan scan = scanTree(root);
            if (!scan.problems.empty()) {
                UploadResult r;
                r.notSent = problemLines(scan.problems);
                return r;
            }
            const std::vector<TreeFile> &files = scan.files;
            const QByteArray rootBytes = QFile::encodeName(root) + '/';
            std::vector<ManifestEntry> manifest;
            TransferSender channel(cancel);
            channel.connect(host, port, *key);
            int position = 0;
            for (const TreeFile &f : files) {
                QCryptographicHash hash(QCryptographicHash::Sha256);
                channel.sendFile(rootBytes + f.relativePath, f.relativePath, &hash);
                manifest.push_back({ hash.result().toHex(), f.size, f.relativePath });
                onFile(++position, int(files.size()));
            }
            const QByteArray text = writeManifest(manifest);
            channel.sendBytes(text, manifestName.toUtf8());
            if (channel.finish() != int(files.size()) + 1)
                throw std::runtime_error("Der Empfänger hat nicht alle Dateien gespeichert");
            UploadResult r;
            r.sha256Hex = QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
            r.count = int(manifest.size());
            for (const ManifestEntry &e : manifest)
                r.size += e.size;
            return r;
        },
        [this](const UploadResult &r) {
            if (!r.notSent.isEmpty()) {
                Q_EMIT line(text("Diese Dateien des Archivs können nicht gesendet werden:"));
                for (const QString &l : r.notSent)
                    Q_EMIT line(l);
                sendAbort(true, QStringLiteral("unvollständig"));
                m_state = 99;
                m_ownFailure = true;
                Q_EMIT failed(text("Nicht alle Dateien des Archivs können gesendet werden (siehe "
                                   "Protokoll). Der Umzug wird abgebrochen."));
                return;
            }
            Q_EMIT step(QStringLiteral("L_S04"), StepLook::Done, QString());
            QJsonObject p;
            p.insert(QStringLiteral("sha256"), QString::fromLatin1(r.sha256Hex));
            p.insert(QStringLiteral("count"), r.count);
            p.insert(QStringLiteral("bytes"), QString::number(r.size));
            send("S05", p);
            m_state = 5;
        });
}

void RelocationSender::tick()
{
    if (watchdogExpired()) {
        m_broadcastTimer.stop();
        m_state = 99;
        Q_EMIT ended(99);
        return;
    }
    if (m_state == 6) {
        stopNetwork();
        Q_EMIT ended(6);
    } else if (m_state == 99) {
        stopNetwork();
        m_broadcastTimer.stop();
        reportCancelled("Aktion vom Empfänger abgebrochen", "Der Empfänger fordert: Abbruch");
    } else if (partnerSilent()) {
        // A receiver that is gone (its program ended in the middle of a restore): the run ends
        // at the next tick, as after an answer that never came.
        giveUp();
    }
}

// ---------------------------------------------------------------------------------------------
// RelocationReceiver

RelocationReceiver::RelocationReceiver(Steps steps, NetworkSettings settings, QObject *parent)
    : RelocationPeer(Role::Receiver, std::move(settings), parent)
    , m_steps(std::move(steps))
    , m_received(m_steps.recordFolder)
{
}

RelocationReceiver::~RelocationReceiver()
{
    stopFtp();
    // Closed before the data was taken over: nothing of it may stay behind unnoticed. (Whoever
    // listened may be gone already: the log says what went.)
    blockSignals(true);
    discardReceived();
}

bool RelocationReceiver::start(const QString &code)
{
    m_code = normalizePairingCode(code);
    if (m_code.isEmpty()) {
        Q_EMIT failed(text("Der Kopplungscode ist ungültig"));
        return false;
    }
    m_timeStamp = QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd_HHmmss"));
    m_state = 0;
    resetRun();
    forgetSearches();
    m_senderLost.clear();
    m_lostTicks = 0;
    m_challengeKey = crypto::SecretBytes::fromBytes(crypto::randomBytes(crypto::KeyBytes));
    m_wrongCodeSenders.clear();
    // Made now, once: what arrives later is checked with it at the cost of a hash.
    m_pairingKey = makePairingKey(m_code);
    // What an earlier run of this user left when its process ended unfinished.
    for (const QString &l : ReceivedData::removeAbandoned(m_steps.recordFolder))
        Q_EMIT line(l);
    Q_EMIT step(QStringLiteral("L_R01"), StepLook::Busy, QString());
    Q_EMIT status(text("suche Sender ..."));
    Q_EMIT line(text("Warte auf Sender"));
    return startNetwork();
}

void RelocationReceiver::stop()
{
    Q_EMIT status(text("Aktion manuell beendet"));
    // After the end only the sender's receipt was awaited: nothing to abort.
    if (m_running && !m_closeWhenSettled)
        sendAbort(false);
    stopNetwork();
    stopFtp();
    // (Once the data is taken over, or kept on the user's word, nothing is noted any more.)
    discardReceived();
}

void RelocationReceiver::discardReceived()
{
    if (m_received.empty())
        return;
    const QStringList lines = m_received.remove();
    if (lines.isEmpty())
        return;
    Q_EMIT line(text("Der Umzug ist nicht abgeschlossen; was er empfangen hatte, wird entfernt:"));
    for (const QString &l : lines) {
        Q_EMIT line(QStringLiteral("  ") + l);
        log(1, QStringLiteral("[M10 0004] Umzug: ") + l);
    }
}

bool RelocationReceiver::ftpListening() const { return m_ftp && m_ftp->isListening(); }

quint16 RelocationReceiver::ftpPort() const { return m_ftp ? m_ftp->port() : 0; }

bool RelocationReceiver::waitingForPartner() const
{
    // From the pairing on, before "S02" (the sender backs the catalogue up) and between "R03" and
    // "S04". While a transfer runs, it judges the sender by what comes of it (startFtp()).
    return m_state >= 1 && m_state <= 4 && !m_ftp && m_senderLost.isEmpty();
}

void RelocationReceiver::partnerWorking()
{
    if (m_ftp)
        m_ftp->partnerWorking();
}

QByteArray RelocationReceiver::expectedCode() const
{
    // The sender's next step: "S01" while waiting, then "S02" ... "S05".
    if (m_state >= 0 && m_state <= 4)
        return "S0" + QByteArray::number(m_state + 1);
    return {};
}

const crypto::SecretBytes *RelocationReceiver::pairingKeyFor(
    const Datagram &d, const QHostAddress &, quint16)
{
    m_candidate = runKey(m_pairingKey, d.header.salt, d.header.session);
    return &m_candidate;
}

bool RelocationReceiver::pairingFailed(const QHostAddress &from)
{
    if (!firstTimeFor(m_wrongCodeSenders, from))
        return false;
    Q_EMIT line(text("Kopplungscode passt nicht zum Sender ") + from.toString());
    return true;
}

void RelocationReceiver::forgetSearches()
{
    m_searches.clear();
    m_candidate = {};
    m_answered.clear();
    m_answeredAddresses.clear();
}

QString RelocationReceiver::challengeFor(
    const QHostAddress &address, quint16 port, const QByteArray &session) const
{
    // An IPv4 address reads the same whether it arrived mapped into IPv6 or not.
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    const QByteArray where = (v4 ? QHostAddress(ip) : address).toString().toLatin1() + ':'
        + QByteArray::number(port) + ':' + session;
    return QString::fromLatin1(crypto::keyedHash(m_challengeKey, where, 16).toHex());
}

QByteArray RelocationReceiver::sealedAnswer(const crypto::SecretBytes &key,
    const QByteArray &session, const QHostAddress &address, quint16 port) const
{
    QJsonObject p;
    p.insert(QStringLiteral("a"), ownAddress());
    p.insert(QStringLiteral("as"), addressList(ownAddresses(m_settings)));
    p.insert(QStringLiteral("c"), challengeFor(address, port, session));
    return sealDatagram(key, { "R01", m_role, session, 0, {} }, p);
}

void RelocationReceiver::handleUnpaired(
    const Datagram &d, const QHostAddress &from, quint16 fromPort, const QHostAddress &to)
{
    const DatagramHeader &h = d.header;
    if (h.code == "S00" && h.sequence == 0) {
        // The acknowledgement of a challenge: sealed for a search that opened, and carrying the
        // challenge of the address and port it comes from.
        const auto it = m_searches.find(h.session);
        if (it == m_searches.end()) {
            drop(from, text("Bestätigung ohne Anfrage an diese Adresse"));
            return;
        }
        const std::optional<QJsonObject> payload = openDatagram(*it->second.key, d);
        if (!payload
            || payload->value(QStringLiteral("c")).toString() != challengeFor(from, fromPort, h.session)) {
            drop(from, text("Bestätigung ohne die verlangte Antwort"));
            return;
        }
        proven(h.session, from, fromPort, to);
        return;
    }
    if (h.code != "S01" || h.sequence != 0) {
        drop(from, text("kein Sender auf der Suche"));
        return;
    }
    openSearch(d, from, fromPort);
}

void RelocationReceiver::openSearch(const Datagram &d, const QHostAddress &from, quint16 fromPort)
{
    if (!openUnpaired(d, from, fromPort))
        return;
    // Only who knows the code gets here; a handful of sessions is plenty.
    if (m_searches.size() >= 8 && !m_searches.count(d.header.session))
        m_searches.erase(m_searches.begin());
    const auto key = std::make_shared<crypto::SecretBytes>(std::move(m_candidate));
    m_searches[d.header.session] = { d.header.salt, key };
    answerSearch(d, key, from, fromPort);
}

void RelocationReceiver::answerSearch(const Datagram &d, const std::shared_ptr<crypto::SecretBytes> &key,
    const QHostAddress &from, quint16 fromPort)
{
    const QByteArray answer = sealedAnswer(*key, d.header.session, from, fromPort);
    transmit(answer, from, fromPort);
    Q_EMIT datagramSent(answer);
    // Sent again while no one has proven itself (the sender stops searching once it has an
    // answer, so a lost acknowledgement must be asked for again).
    const auto same = [&](const Answered &a) {
        return sameAddress(a.address, from) && a.port == fromPort && a.session == d.header.session;
    };
    if (const auto it = std::find_if(m_answered.begin(), m_answered.end(), same); it != m_answered.end()) {
        it->answer = answer;
        return;
    }
    constexpr std::size_t MaxAnswered = 16;
    if (m_answered.size() >= MaxAnswered)
        m_answered.pop_front();
    m_answered.push_back({ from, fromPort, d.header.session, answer, 0 });
    if (firstTimeFor(m_answeredAddresses, from)) {
        log(1, text("[M10 0003] Umzug: Sender meldet sich, Nachweis angefordert von ") + from.toString());
    }
}

void RelocationReceiver::resendChallenges()
{
    const int limit = std::max(1, m_settings.giveUpMs / std::max(1, m_settings.tickMs));
    for (auto it = m_answered.begin(); it != m_answered.end();) {
        if (++it->resent > limit) {
            it = m_answered.erase(it);
            continue;
        }
        transmit(it->answer, it->address, it->port);
        ++it;
    }
}

void RelocationReceiver::proven(
    const QByteArray &session, const QHostAddress &from, quint16 fromPort, const QHostAddress &to)
{
    std::shared_ptr<crypto::SecretBytes> key = m_searches[session].key;
    m_lastReply = sealedAnswer(*key, session, from, fromPort);
    m_key = std::move(*key);
    forgetSearches();
    m_session = session;
    pairWith(from, fromPort);
    // The search is step 0 of the sender and our answer to it is our number 0; its receipt has
    // just come, so nothing waits to be sent again. A late search is answered with it again.
    m_lastAccepted = 0;
    m_lastAcceptedCode = "S01";
    m_nextOwnSequence = 1;
    m_waittime = 1;
    if (!to.isNull() && !to.isBroadcast() && !to.isMulticast())
        m_reachedAt = to;
    onS01();
}

void RelocationReceiver::act(const DatagramHeader &h, const QJsonObject &payload, const QHostAddress &to)
{
    if (h.code == "S99") {
        m_state = 99;
        return;
    }
    if (h.code == "S02")
        runStep([&] { onS02(to); });
    else if (h.code == "S03")
        runStep([&] { onS03(payload); });
    else if (h.code == "S04")
        runStep([&] { onS04(to); });
    else if (h.code == "S05")
        runStep([&] { onS05(payload); });
}

void RelocationReceiver::onS01()
{
    const QString peer = SendIP();
    Q_EMIT line(text("Sender gefunden: ") + peer);
    Q_EMIT status(text("Sender gefunden, warte auf Datenbank ..."));
    Q_EMIT step(QStringLiteral("L_R01"), StepLook::Done, text("Sender: ") + peer);
    Q_EMIT partner(peer);
    Q_EMIT line(text("sende Bestätigung an: ") + peer);
    Q_EMIT line(QString());
    m_state = 1;
}

QJsonObject RelocationReceiver::startFtp(const QString &root, const QHostAddress &to)
{
    stopFtp();
    if (to.isNull() || to.isBroadcast() || to.isMulticast()
        || to.protocol() != QAbstractSocket::IPv4Protocol)
        throw std::runtime_error("Die Adresse, unter der der Sender diesen Computer erreicht, "
                                 "ist unbekannt");
    m_ftp = std::make_unique<TransferReceiver>(purposeKey(TransferKey));
    m_ftp->setRoot(root);
    m_ftp->setAllowedPeer(m_peer);
    connect(m_ftp.get(), &TransferReceiver::clientConnected, this, [this](const QHostAddress &peer) {
        Q_EMIT line(text("Verbindung vom Sender: ") + peer.toString());
    });
    connect(m_ftp.get(), &TransferReceiver::receiving, this, [this](const QString &path) {
        m_waittime = 1;
        Q_EMIT line(text("Empfange: %1").arg(path));
    });
    connect(m_ftp.get(), &TransferReceiver::fileStored, this,
        [this](const QString &path) { m_lastReceived = path; });
    connect(m_ftp.get(), &TransferReceiver::problem, this,
        [this](const QString &problem) { Q_EMIT line(problem); });
    // A sender that died (or whose line broke) would never send its next step.
    m_ftp->setSilenceLimit(m_settings.giveUpMs);
    connect(m_ftp.get(), &TransferReceiver::broken, this, &RelocationReceiver::senderLost);
    m_ftpRoot = paths::withTrailingDelimiter(root);
    if (!m_ftp->start(to, m_settings.ftpPort))
        throw std::runtime_error(
            text("Der Empfang kann nicht gestartet werden: ").append(m_ftp->errorString()).toStdString());
    QJsonObject p;
    p.insert(QStringLiteral("port"), int(m_ftp->port()));
    return p;
}

void RelocationReceiver::stopFtp()
{
    if (m_ftp)
        m_ftp->stop();
    m_ftp.reset();
}

void RelocationReceiver::onS02(const QHostAddress &to)
{
    const QString peer = SendIP();
    Q_EMIT line(text("Datensicherung der Datenbank empfangen von: ") + peer);
    Q_EMIT status(text("Warte auf Datenbank ..."));
    Q_EMIT step(QStringLiteral("L_R02"), StepLook::Busy, QString());
    m_dbInbox = newPrivateFolder(QStringLiteral("umzug-datenbank"));
    m_received.note(ReceivedData::Kind::Inbox, m_dbInbox);
    m_received.made(ReceivedData::Kind::Inbox);
    QJsonObject p = startFtp(m_dbInbox, to);
    m_ftp->setAcceptFile([](const QByteArray &name) { return name == BackupName.toUtf8(); });
    send("R02", p);
    Q_EMIT line(text("Fertig für Empfang an: ") + peer);
    m_state = 2;
}

void RelocationReceiver::onS03(const QJsonObject &payload)
{
    Q_EMIT step(QStringLiteral("L_R02"), StepLook::Done, QString());
    Q_EMIT line(text("Erstelle Datenbank aus der empfangenen Datenbank"));
    Q_EMIT status(text("Erzeuge Datenbank ..."));
    stopFtp();
    Q_EMIT step(QStringLiteral("L_R03"), StepLook::Busy, QString());
    const QString received = m_dbInbox + QLatin1Char('/') + BackupName;
    const QFileInfo info(received);
    if (!info.isFile()
        || QString::number(info.size()) != payload.value(QStringLiteral("size")).toString()
        || QString::fromLatin1(fileSha256Hex(received))
            != payload.value(QStringLiteral("sha256")).toString())
        throw std::runtime_error(
            "Die empfangene Datensicherung ist unvollständig oder verändert; sie wird nicht "
            "zurückgespielt");
    m_lastReceived = received;
    const ConnectionParts parts = ParseConnectionString(m_steps.databaseName);
    m_protocol = parts.Protocol;
    m_serverName = parts.ServerName;
    m_dbPath = parts.DatabasePath;
    const qsizetype cut = std::max(m_dbPath.lastIndexOf(QLatin1Char('/')),
        m_dbPath.lastIndexOf(QLatin1Char('\\')));
    m_newDbPath = cut < 0 ? QString() : m_dbPath.left(cut + 1);
    m_newDbName = QStringLiteral("pixelhorst") + m_timeStamp + QStringLiteral(".gdb");
    const QString newDb = m_newDbPath + m_newDbName;
    const bool local = m_protocol == db::Service::Local;
    // Noted before it is made; a file of that name that is there already is not ours.
    if (local && (QFileInfo::exists(newDb) || QFileInfo(newDb).isSymLink()))
        throw std::runtime_error(
            text("Die Datenbank %1 existiert schon").arg(newDb).toStdString());
    m_received.note(ReceivedData::Kind::Database, newDb, !local);
    m_steps.restore(received, newDb);
    // A restore whose administrator login was cancelled ends without an error; a local file
    // shows whether it happened (a server's file system is not visible from here).
    if (local && !QFileInfo(newDb).isFile())
        throw std::runtime_error("Die Datenbank wurde nicht aus der Datensicherung erstellt");
    m_received.made(ReceivedData::Kind::Database);
    Q_EMIT step(QStringLiteral("L_R03"), StepLook::Done, QString());
    Q_EMIT line(text("Datenbank aus Backup erstellt: ") + m_newDbPath + m_newDbName);
    Q_EMIT line(Stars);
    Q_EMIT line(QString());
    send("R03");
    QDir(m_dbInbox).removeRecursively();
    m_state = 3;
}

void RelocationReceiver::onS04(const QHostAddress &to)
{
    Q_EMIT line(text("Bilder empfangen..."));
    Q_EMIT line(QString());
    Q_EMIT status(text("Bilder empfangen..."));
    Q_EMIT step(QStringLiteral("L_R04"), StepLook::Busy, QString());
    const QString root = paths::withoutTrailingDelimiter(m_steps.archiveRoot);
    const QString parent = paths::withTrailingDelimiter(QFileInfo(root).path());
    m_newArchivePath = parent + QStringLiteral("archiv_") + m_timeStamp;
    // Noted before it is made; a folder of that name that is there already is not ours.
    const bool there = QFileInfo::exists(m_newArchivePath) || QFileInfo(m_newArchivePath).isSymLink();
    if (!there)
        m_received.note(ReceivedData::Kind::Archive, m_newArchivePath);
    if (there || !QDir().mkdir(m_newArchivePath)) {
        if (!there)
            m_received.forget(ReceivedData::Kind::Archive);
        throw std::runtime_error(
            text("Der Ordner %1 existiert schon oder kann nicht angelegt werden")
                .arg(m_newArchivePath)
                .toStdString());
    }
    m_received.made(ReceivedData::Kind::Archive);
    m_manifestName = QStringLiteral("dateiliste-") + randomToken(8) + QStringLiteral(".txt");
    m_manifestFile = newPrivateFolder(QStringLiteral("umzug-liste")) + QStringLiteral("/liste.txt");
    QJsonObject p = startFtp(m_newArchivePath, to);
    m_ftp->setReservedFile(m_manifestName.toUtf8(), m_manifestFile);
    p.insert(QStringLiteral("manifest"), m_manifestName);
    send("R04", p);
    m_state = 4;
}

QStringList RelocationReceiver::checkArchive(const QJsonObject &payload)
{
    QStringList problems;
    QFile manifestFile(m_manifestFile);
    const QByteArray manifestText
        = manifestFile.open(QIODevice::ReadOnly) ? manifestFile.readAll() : QByteArray();
    if (QCryptographicHash::hash(manifestText, QCryptographicHash::Sha256).toHex()
        != payload.value(QStringLiteral("sha256")).toString().toLatin1())
        return { text("Dateiliste fehlt oder ist verändert") };
    const std::optional<std::vector<ManifestEntry>> entries = parseManifest(manifestText);
    if (!entries)
        return { text("Dateiliste ist unlesbar") };
    qint64 bytes = 0;
    std::set<QByteArray> listed;
    const QByteArray archive = QFile::encodeName(m_newArchivePath) + '/';
    for (const ManifestEntry &e : *entries) {
        bytes += e.size;
        listed.insert(e.relativePath);
        struct stat st {};
        if (!transferNameParts(e.relativePath)
            || ::lstat((archive + e.relativePath).constData(), &st) != 0 || !S_ISREG(st.st_mode)
            || qint64(st.st_size) != e.size || fileSha256Hex(archive + e.relativePath) != e.sha256Hex)
            problems << paths::escapedFileName(e.relativePath);
    }
    if (int(entries->size()) != payload.value(QStringLiteral("count")).toInt()
        || QString::number(bytes) != payload.value(QStringLiteral("bytes")).toString())
        problems << text("Anzahl oder Größe der Dateien passt nicht zur Meldung des Senders");
    const TreeScan arrived = scanTree(m_newArchivePath);
    for (const TreeFile &f : arrived.files)
        if (!listed.count(f.relativePath))
            problems << paths::escapedFileName(f.relativePath);
    for (const QString &l : problemLines(arrived.problems))
        problems << l.trimmed();
    return problems;
}

void RelocationReceiver::onS05(const QJsonObject &payload)
{
    stopFtp();
    if (m_steps.beforeCheck)
        m_steps.beforeCheck(m_newArchivePath);
    const QStringList problems = checkArchive(payload);
    QFile::remove(m_manifestFile);
    QDir().rmdir(QFileInfo(m_manifestFile).path());
    if (!problems.isEmpty()) {
        Q_EMIT line(text("Die empfangenen Daten stimmen nicht mit denen des Senders überein:"));
        for (const QString &p : problems)
            Q_EMIT line(QStringLiteral("  ") + p);
        throw std::runtime_error("Die empfangenen Daten sind nicht vollständig; sie werden nicht "
                                 "übernommen");
    }
    Q_EMIT step(QStringLiteral("L_R04"), StepLook::Done, QString());
    Q_EMIT line(QString());
    Q_EMIT line(Stars);
    Q_EMIT line(text("ALLE DATEN SIND ÜBERTRAGEN"));
    Q_EMIT line(Stars);
    Q_EMIT status(text("Fertig"));
    send("R05");
    Q_EMIT line(text("Konfiguration vorbereiten "));
    m_state = 5;
}

void RelocationReceiver::senderLost(const QString &reason)
{
    if (!m_senderLost.isEmpty())
        return;
    m_senderLost = reason;
    m_lostTicks = 0;
}

void RelocationReceiver::tick()
{
    if (watchdogExpired()) {
        stopFtp();
        m_state = 99;
        discardReceived();
        Q_EMIT ended(99);
        return;
    }
    // A sender that is gone sends neither its next step nor a sign of life.
    if (partnerSilent())
        senderLost(senderSilenceText(m_settings.giveUpMs));
    // A sender taken for gone: a full tick later its own abort, when it lives, has come and is
    // shown as such; otherwise the run ends here and says why.
    if (!m_senderLost.isEmpty() && ++m_lostTicks >= 2 && m_state != 99 && m_state < 5) {
        Q_EMIT line(m_senderLost);
        sendAbort(true);
        stopFtp();
        m_state = 99;
        m_ownFailure = true;
        Q_EMIT failed(m_senderLost
            + text(". Der Umzug wird abgebrochen; was bis dahin empfangen wurde, wird entfernt."));
    }
    if (!m_paired)
        resendChallenges();
    if (m_state == 5) {
        Q_EMIT line(text("Erzeuge Konfiguration (Status 5 ist erreicht)"));
        m_watchdog.stop();
        try {
            if (m_steps.takeOver)
                m_steps.takeOver();
        } catch (const std::exception &e) {
            Q_EMIT failed(QString::fromUtf8(e.what()));
        }
        // Complete and checked: what the take-over did not decide on itself stays where it is.
        m_received.keep();
        stopFtp();
        m_state = 6;
        // The sender learns the end from "R05"; until it confirms it, the answer may still be
        // needed again.
        if (settled())
            stopNetwork();
        else
            m_closeWhenSettled = true;
        Q_EMIT ended(6);
    } else if (m_state == 99) {
        stopNetwork();
        stopFtp();
        discardReceived();
        reportCancelled("Aktion vom Sender abgebrochen", "Der Sender fordert: Abbruch");
    }
}

} // namespace relocation
