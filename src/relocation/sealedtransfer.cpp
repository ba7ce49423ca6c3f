/*
 * Carries files over one TCP connection as fixed-size sealed frames. TransferSender reads local
 * files and packs records into frames. TransferReceiver accepts connections only from its expected
 * peer, lets the first one whose frame opens claim the run, and hard-links each completed part
 * file to its final name. Both ends key the connection from the run's transfer key and a random
 * challenge that the receiver sends first. Nonces combine a direction byte and a counter, so
 * sender frames and receiver replies never collide. The receiver ends with one sealed reply,
 * either 'K' with the stored count or 'X' with a reason. A silence timer breaks off a run that
 * goes quiet.
 */
#include "sealedtransfer.h"

#include "platform/crypto/secretstream.h"
#include "platform/ftp/ftpreceiveserver.h"
#include "platform/net/sockettext.h"
#include "platform/paths/paths.h"
#include "relocation/relocationprotocol.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace relocation {

namespace {

// Each frame on the wire is its fixed plaintext size plus the tag, so the receiver cuts frames by
// length alone.
constexpr int FrameWireBytes = TransferFrameBytes + int(crypto::TagBytes);
// Every reply has this fixed size, so the sender can wait for exactly ReplyWireBytes.
constexpr int ReplyBytes = 256;
constexpr int ReplyWireBytes = ReplyBytes + int(crypto::TagBytes);
// A cap on connections that have not proven the key yet.
constexpr std::size_t MaxConnections = 8;

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// Every sender failure leaves as std::runtime_error carrying the German message, so callers must
// catch it.
[[noreturn]] void fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

// The key of one connection: the run's key and the receiver's fresh challenge.
crypto::SecretBytes connectionKey(const crypto::SecretBytes &key, const QByteArray &challenge)
{
    // A fresh challenge for each connection gives a fresh key, so counters that restart at zero
    // never reuse a nonce under one key.
    QByteArray bytes = crypto::keyedHash(key, QByteArrayLiteral("PXT1") + challenge, crypto::KeyBytes);
    crypto::SecretBytes out = crypto::SecretBytes::fromBytes(bytes);
    crypto::memzero(bytes);
    return out;
}

// Each direction counts its frames; the nonce never repeats under one connection's key.
QByteArray frameNonce(char direction, quint64 counter)
{
    // The first byte is the direction and the last 8 bytes hold the big-endian counter; the rest
    // is zero.
    QByteArray nonce(int(crypto::NonceBytes), '\0');
    nonce[0] = direction;
    qToBigEndian(counter, nonce.data() + crypto::NonceBytes - 8);
    return nonce;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TransferSender

struct TransferSender::State
{
    // cancel is held by reference, so the caller's flag must outlive the sender.
    State(const std::atomic_bool &c, int t)
        : cancel(c)
        , timeoutMs(t)
    { }

    const std::atomic_bool &cancel;
    int timeoutMs;
    QTcpSocket socket;
    crypto::SecretBytes key;
    quint64 sent = 0;
    quint64 received = 0;
    // Bytes that do not yet fill a frame.
    QByteArray plain;
    std::optional<int> stored; // the receiver's last word, when it came early

    // The receiver's answer when one is there: a refusal raises its reason.
    std::optional<int> readReply(bool wait)
    {
        // Without wait, returns at once unless a whole reply is already buffered.
        while (socket.bytesAvailable() < ReplyWireBytes) {
            if (!wait || !socket.waitForReadyRead(timeoutMs))
                return std::nullopt;
        }
        const QByteArray sealed = socket.read(ReplyWireBytes);
        const std::optional<QByteArray> reply
            = crypto::open(key, frameNonce('R', received++), sealed);
        if (!reply || reply->size() != ReplyBytes)
            fail(text("Die Antwort des Empfängers lässt sich nicht öffnen"));
        if (reply->at(0) == 'K')
            return int(qFromBigEndian<quint32>(reply->constData() + 1));
        // Bytes 1 and 2 hold the reason's length, clamped to the 253 bytes after them so that a
        // bad length cannot read past the reply.
        const int length = std::min<int>(qFromBigEndian<quint16>(reply->constData() + 1), ReplyBytes - 3);
        fail(text("Der Empfänger hat die Übertragung abgelehnt: ")
            + QString::fromUtf8(reply->mid(3, length)));
    }

    [[noreturn]] void broken()
    {
        // A refusal usually comes just before the receiver closes: its reason is the better text.
        readReply(true);
        // A refusal makes readReply throw with its reason; only without one does the
        // lost-connection message follow.
        fail(text("Die Verbindung zum Empfänger ist abgebrochen: ") + net::socketErrorText(socket.error()));
    }

    void sealFrame(const QByteArray &frame)
    {
        // Cancelling takes effect at the next frame boundary.
        if (cancel.load())
            fail(text("Übertragung abgebrochen"));
        const QByteArray sealed = crypto::seal(key, frameNonce('S', sent++), frame);
        if (socket.write(sealed) != sealed.size())
            broken();
        // Keeps at most four frames queued in the socket, so a slow receiver stalls the sender
        // instead of growing memory.
        while (socket.bytesToWrite() > 4 * FrameWireBytes)
            if (!socket.waitForBytesWritten(timeoutMs))
                broken();
        // An early refusal aborts here by throwing; an early 'K' is kept for finish().
        if (const std::optional<int> done = readReply(false))
            stored = done;
    }

    void put(const char *bytes, qsizetype size)
    {
        plain.append(bytes, size);
        // Seals every whole frame; the rest stays in plain until more bytes arrive or finish()
        // pads it.
        while (plain.size() >= TransferFrameBytes) {
            sealFrame(plain.left(TransferFrameBytes));
            plain.remove(0, TransferFrameBytes);
        }
    }

    // Record layout: 'F', a 2-byte big-endian name length, the name, and an 8-byte big-endian
    // size. Example: "a/b" of 5 bytes gives 14 bytes. Records may span frames.
    void header(const QByteArray &name, qint64 size)
    {
        // (Which names the receiver stores is its own decision: transferNameProblem().)
        if (name.isEmpty() || name.size() > MaxTransferNameBytes)
            fail(text("Der Dateiname %1 ist zu lang").arg(paths::escapedFileName(name)));
        char fixed[2];
        qToBigEndian(quint16(name.size()), fixed);
        put("F", 1);
        put(fixed, 2);
        put(name.constData(), name.size());
        char length[8];
        qToBigEndian(quint64(size), length);
        put(length, 8);
    }
};

TransferSender::TransferSender(const std::atomic_bool &cancel, int timeoutMs)
    : d(std::make_unique<State>(cancel, timeoutMs))
{
}

TransferSender::~TransferSender()
{
    // abort discards anything unsent, and the buffered plaintext is wiped.
    d->socket.abort();
    crypto::memzero(d->plain);
}

// Must come before any sending: the key exists only once the receiver's challenge has been read.
void TransferSender::connect(const QHostAddress &host, quint16 port, const crypto::SecretBytes &transferKey)
{
    d->socket.connectToHost(host, port);
    if (!d->socket.waitForConnected(d->timeoutMs))
        fail(text("Der Empfänger ist nicht erreichbar: ") + net::socketErrorText(d->socket.error()));
    while (d->socket.bytesAvailable() < TransferChallengeBytes)
        if (!d->socket.waitForReadyRead(d->timeoutMs))
            fail(text("Der Empfänger meldet sich nicht"));
    d->key = connectionKey(transferKey, d->socket.read(TransferChallengeBytes));
}

// The size comes from fstat once and goes into the header first. A file that grows meanwhile sends
// only that many bytes, and one that shrinks fails.
void TransferSender::sendFile(const QByteArray &localPath, const QByteArray &name, QCryptographicHash *hash)
{
    // By the bytes the file system holds, never through a link.
    const int fd = ::open(localPath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    QFile file;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        fail(text("Datei %1 kann nicht gelesen werden").arg(paths::escapedFileName(localPath)));
    }
    const qint64 size = qint64(st.st_size);
    d->header(name, size);
    qint64 left = size;
    QByteArray buffer;
    while (left > 0) {
        buffer = file.read(std::min<qint64>(left, TransferFrameBytes));
        if (buffer.isEmpty())
            fail(text("Datei %1 ist beim Lesen kürzer geworden").arg(paths::escapedFileName(localPath)));
        // The hash sees exactly the bytes that are sent.
        if (hash)
            hash->addData(buffer);
        d->put(buffer.constData(), buffer.size());
        left -= buffer.size();
    }
}

void TransferSender::sendBytes(const QByteArray &content, const QByteArray &name)
{
    d->header(name, content.size());
    d->put(content.constData(), content.size());
}

int TransferSender::finish()
{
    // 'Z' ends the stream. The last frame is padded with zeros to full size; the receiver stops
    // parsing at 'Z', so the padding is never read.
    d->put("Z", 1);
    if (!d->plain.isEmpty()) {
        d->plain.append(QByteArray(TransferFrameBytes - d->plain.size(), '\0'));
        d->sealFrame(d->plain);
        d->plain.clear();
    }
    // All frames must be written before waiting for the final reply.
    while (d->socket.bytesToWrite() > 0)
        if (!d->socket.waitForBytesWritten(d->timeoutMs))
            d->broken();
    // Returns the number of files the receiver reports as stored.
    const std::optional<int> stored = d->stored ? d->stored : d->readReply(true);
    if (!stored)
        fail(text("Der Empfänger bestätigt den Empfang nicht"));
    d->socket.disconnectFromHost();
    return *stored;
}

// ---------------------------------------------------------------------------------------------
// TransferReceiver

class TransferReceiver::Connection : public QObject
{
public:
    // The connection takes ownership of the socket as its parent and sends the challenge at once;
    // the peer's first frame must open under the resulting key.
    Connection(TransferReceiver *server, QTcpSocket *socket)
        : m_server(server)
        , m_socket(socket)
    {
        m_socket->setParent(this);
        const QByteArray challenge = crypto::randomBytes(TransferChallengeBytes);
        m_key = connectionKey(server->m_key, challenge);
        QObject::connect(m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        QObject::connect(m_socket, &QTcpSocket::disconnected, this, [this] { closed(); });
        m_socket->write(challenge);
    }

    ~Connection() override
    {
        // Signals are cut first, so abort cannot call closed() on a half-destroyed object.
        // dropFile removes an unfinished part file.
        m_socket->disconnect(this);
        dropFile();
        m_socket->abort();
        crypto::memzero(m_plain);
    }

    bool authenticated() const { return m_authenticated; }
    // Has the other end sent anything at all?
    bool heardFrom() const { return m_heard; }

private:
    enum class Expect { Record, Contents, Done };

    // Any bytes mark the peer as heard, but only an authenticated connection resets the silence
    // clock, so a stranger's traffic cannot keep the run alive.
    void read()
    {
        m_wire += m_socket->readAll();
        m_heard = m_heard || !m_wire.isEmpty();
        if (m_authenticated)
            m_server->heard();
        while (m_expect != Expect::Done && m_wire.size() >= FrameWireBytes) {
            // Frames open strictly in order; m_received rises only on success, and each failure
            // ends the connection.
            std::optional<QByteArray> frame
                = crypto::open(m_key, frameNonce('S', m_received), m_wire.left(FrameWireBytes));
            m_wire.remove(0, FrameWireBytes);
            if (!frame) {
                // A stranger gets no reply and is only dropped.
                if (!m_authenticated) {
                    // Not the partner (or not this run): it learns nothing and blocks no one.
                    Q_EMIT m_server->problem(
                        text("Verbindung ohne gültigen Schlüssel abgewiesen: ")
                        + m_socket->peerAddress().toString());
                    end();
                } else {
                    refuse(text("Daten lassen sich nicht öffnen"));
                }
                return;
            }
            ++m_received;
            if (!m_authenticated) {
                // The first frame that opens claims the receiver; if another connection has
                // already claimed it, this one ends.
                if (!m_server->claim(this)) {
                    end();
                    return;
                }
                m_authenticated = true;
                m_server->heard();
            }
            m_plain += *frame;
            crypto::memzero(*frame);
            if (!parse())
                return;
        }
        // After 'Z' or an end, further bytes are discarded.
        if (m_expect == Expect::Done)
            m_wire.clear();
    }

    // Takes records from the opened bytes; false when the connection was ended.
    bool parse()
    {
        // A record cut off at the end of the buffer waits for the next frame: at stays before it
        // and only consumed bytes are removed. On failure nothing is trimmed because the
        // connection has ended.
        qsizetype at = 0;
        bool ok = true;
        while (ok && m_expect != Expect::Done && at < m_plain.size()) {
            if (m_expect == Expect::Contents) {
                // Writes no more than the file still needs; the rest of the buffer belongs to the
                // next record.
                const qsizetype n = qsizetype(std::min<qint64>(m_left, m_plain.size() - at));
                if (m_file.write(m_plain.constData() + at, n) != n) {
                    ok = false;
                    refuse(text("Schreibfehler"));
                    break;
                }
                at += n;
                m_left -= n;
                if (m_left == 0)
                    ok = completeFile();
                continue;
            }
            const char type = m_plain.at(at);
            // 'Z' is acknowledged with the number of stored files. The zero padding after it is
            // never parsed.
            if (type == 'Z') {
                m_expect = Expect::Done;
                reply('K', m_stored, QString());
                Q_EMIT m_server->finished(m_stored);
                break;
            }
            if (type != 'F') {
                ok = false;
                refuse(text("unbekannter Datensatz"));
                break;
            }
            if (m_plain.size() - at < 3)
                break;
            const int length = qFromBigEndian<quint16>(m_plain.constData() + at + 1);
            if (length == 0 || length > MaxTransferNameBytes) {
                ok = false;
                refuse(text("ungültiger Dateiname"));
                break;
            }
            if (m_plain.size() - at < 3 + length + 8)
                break;
            const QByteArray name = m_plain.mid(at + 3, length);
            const qint64 size = qint64(qFromBigEndian<quint64>(m_plain.constData() + at + 3 + length));
            at += 3 + length + 8;
            // A size with its top bit set reads as negative and is refused.
            if (size < 0 || !beginFile(name)) {
                ok = false;
                break;
            }
            m_left = size;
            m_expect = Expect::Contents;
            // An empty file is complete as soon as its header is read.
            if (m_left == 0)
                ok = completeFile();
        }
        if (ok)
            m_plain.remove(0, at);
        return ok;
    }

    // Reserved names map to a preset path and skip m_accept and folder creation, so their folder
    // must already exist. Other names must pass m_accept and go below the root.
    bool beginFile(const QByteArray &name)
    {
        const QString shown = paths::escapedFileName(name);
        const std::optional<QList<QByteArray>> parts = transferNameParts(name);
        if (!parts) {
            refuse(text("ungültiger Pfad: %1 (%2)").arg(shown, transferNameProblem(name)));
            return false;
        }
        int dirFd = -1;
        QByteArray leaf;
        if (auto r = m_server->m_reserved.find(name); r != m_server->m_reserved.end()) {
            const QFileInfo reserved(r->second);
            dirFd = openFolder(AT_FDCWD, QFile::encodeName(reserved.path()));
            leaf = QFile::encodeName(reserved.fileName());
            m_target = r->second;
        } else {
            if (m_server->m_accept && !m_server->m_accept(name)) {
                refuse(text("Dateiname nicht erlaubt: ") + shown);
                return false;
            }
            // Missing folders are made one level at a time; no link on the way is followed.
            dirFd = openFolder(AT_FDCWD, QFile::encodeName(m_server->m_root));
            for (qsizetype i = 0; dirFd >= 0 && i + 1 < parts->size(); ++i) {
                const QByteArray &folder = parts->at(i);
                // An existing folder is fine; openFolder then refuses it if it is a link.
                if (::mkdirat(dirFd, folder.constData(), 0755) != 0 && errno != EEXIST) {
                    ::close(dirFd);
                    dirFd = -1;
                    break;
                }
                const int sub = openFolder(dirFd, folder);
                ::close(dirFd);
                dirFd = sub;
            }
            if (dirFd < 0) {
                refuse(text("Ordner kann nicht angelegt werden: ") + shown);
                return false;
            }
            leaf = parts->last();
            m_target = m_server->m_root + QLatin1Char('/') + shown;
        }
        // Reached when a reserved folder cannot be opened.
        if (dirFd < 0) {
            refuse(text("Ordner fehlt: ") + shown);
            return false;
        }
        m_dirFd = dirFd;
        struct stat st {};
        // Any existing entry with this name, a link included, refuses the file; nothing is
        // overwritten.
        if (::fstatat(m_dirFd, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            refuse(text("Datei existiert bereits: ") + shown);
            return false;
        }
        // The contents go to a part file in the target folder and become visible under their name
        // only in completeFile().
        const int fd = ftp::createPartFileAt(m_dirFd, m_server->m_partCounter, m_partName);
        if (fd < 0 || !m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            refuse(text("Datei kann nicht angelegt werden: ") + shown);
            return false;
        }
        m_leaf = leaf;
        Q_EMIT m_server->receiving(m_target);
        return true;
    }

    // A folder below dirFd (or a path), never through a link; -1 when it is none.
    static int openFolder(int dirFd, const QByteArray &path)
    {
        return ::openat(dirFd, path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }

    // After linking, dropFile unlinks the part name, so on success only the final name remains and
    // on failure the part file is removed.
    bool completeFile()
    {
        const bool flushed = m_file.flush();
        m_file.close();
        // A hard link never replaces a name: a file that appeared meanwhile stays.
        const bool ok = flushed
            && ::linkat(m_dirFd, m_partName.constData(), m_dirFd, m_leaf.constData(), 0) == 0;
        dropFile();
        m_expect = Expect::Record;
        if (!ok) {
            refuse(text("Datei kann nicht gespeichert werden: ") + m_target);
            return false;
        }
        ++m_stored;
        Q_EMIT m_server->fileStored(m_target);
        return true;
    }

    // Safe to call repeatedly: each resource is released only if held and then reset.
    void dropFile()
    {
        if (m_file.isOpen())
            m_file.close();
        if (!m_partName.isEmpty())
            ::unlinkat(m_dirFd, m_partName.constData(), 0);
        m_partName.clear();
        if (m_dirFd >= 0)
            ::close(m_dirFd);
        m_dirFd = -1;
    }

    void reply(char kind, int count, const QString &reason)
    {
        // Fixed size. For 'K', bytes 1 to 4 hold the count; otherwise bytes 1 and 2 hold the
        // reason's length and the reason starts at byte 3, cut to 253 bytes.
        QByteArray plain(ReplyBytes, '\0');
        plain[0] = kind;
        if (kind == 'K') {
            qToBigEndian(quint32(count), plain.data() + 1);
        } else {
            QByteArray utf8 = reason.toUtf8().left(ReplyBytes - 3);
            qToBigEndian(quint16(utf8.size()), plain.data() + 1);
            plain.replace(3, utf8.size(), utf8);
        }
        m_socket->write(crypto::seal(m_key, frameNonce('R', m_sent++), plain));
        // Flushed now because end() closes the socket right after a refusal.
        m_socket->flush();
    }

    // The part file goes first, then the reason is reported and sent to the sender, and only then
    // does the connection end.
    void refuse(const QString &why)
    {
        dropFile();
        Q_EMIT m_server->problem(text("Übertragung abgewiesen: ") + why);
        reply('X', 0, why);
        if (m_authenticated)
            m_server->breakOff(text("Übertragung abgewiesen: ") + why);
        end();
    }

    void closed()
    {
        // A stranger leaving is no error; the claimed sender leaving before 'Z' breaks off the
        // run.
        if (m_expect != Expect::Done && m_authenticated) {
            Q_EMIT m_server->problem(text("Übertragung vorzeitig beendet"));
            m_server->breakOff(text("Die Verbindung des Senders ist vor dem Ende der Übertragung "
                                    "abgebrochen"));
        }
        end();
    }

    void end()
    {
        dropFile();
        m_expect = Expect::Done;
        m_socket->disconnectFromHost();
        // Deleting ourselves from a signal of our own socket: leave that to the event loop.
        QMetaObject::invokeMethod(
            m_server,
            [s = m_server, me = QPointer<Connection>(this)] {
                if (me)
                    s->forget(me.data());
            },
            Qt::QueuedConnection);
    }

    TransferReceiver *m_server;
    QTcpSocket *m_socket;
    crypto::SecretBytes m_key;
    bool m_authenticated = false;
    bool m_heard = false;
    quint64 m_received = 0;
    quint64 m_sent = 0;
    QByteArray m_wire;
    QByteArray m_plain;
    Expect m_expect = Expect::Record;
    qint64 m_left = 0;
    QFile m_file;
    int m_dirFd = -1; // the folder the file goes into
    QByteArray m_partName;
    QByteArray m_leaf;
    QString m_target; // as shown
    int m_stored = 0;
};

TransferReceiver::TransferReceiver(const crypto::SecretBytes &key, QObject *parent)
    : QObject(parent)
{
    // The receiver keeps its own copy of the key.
    m_key = key.copy();
    QObject::connect(&m_server, &QTcpServer::newConnection, this, &TransferReceiver::acceptConnection);
    QObject::connect(&m_silenceCheck, &QTimer::timeout, this, &TransferReceiver::checkSilence);
}

TransferReceiver::~TransferReceiver() { stop(); }

void TransferReceiver::setRoot(const QString &folder)
{
    m_root = QDir::cleanPath(folder);
}

bool TransferReceiver::start(const QHostAddress &address, quint16 port)
{
    if (!m_server.listen(address, port)) {
        m_error = net::socketErrorText(m_server.serverError());
        return false;
    }
    m_broken = false;
    heard();
    if (m_silenceLimitMs > 0)
        m_silenceCheck.start(std::clamp(m_silenceLimitMs / 4, 10, 1000));
    return true;
}

QString senderSilenceText(int ms)
{
    // Rounds up to whole seconds: 1500 ms shows as 2 seconds and 1000 ms as one second.
    const int seconds = (ms + 999) / 1000;
    return text("Vom Sender ist seit %1 nichts mehr gekommen")
        .arg(seconds == 1 ? text("einer Sekunde") : text("%1 Sekunden").arg(seconds));
}

void TransferReceiver::partnerWorking()
{
    // Before a connection is claimed, signs of life from the partner keep the clock fresh; after
    // that, only the claimed connection's frames do.
    if (!m_claimed)
        heard();
}

void TransferReceiver::checkSilence()
{
    if (m_silenceLimitMs <= 0 || m_sinceHeard.elapsed() < m_silenceLimitMs)
        return;
    breakOff(senderSilenceText(m_silenceLimitMs));
}

void TransferReceiver::breakOff(const QString &reason)
{
    // breakOff reports only once for each start().
    if (m_broken)
        return;
    m_broken = true;
    m_silenceCheck.stop();
    Q_EMIT broken(reason);
}

void TransferReceiver::stop()
{
    m_silenceCheck.stop();
    m_server.close();
    m_claimed = nullptr;
    // Destroying the connections removes any unfinished part files.
    m_connections.clear();
}

void TransferReceiver::acceptConnection()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        // Only the expected peer, and only while no connection has claimed the run; everything
        // else is aborted.
        if (m_claimed || !s->peerAddress().isEqual(m_peer, QHostAddress::TolerantConversion)) {
            s->abort();
            s->deleteLater();
            continue;
        }
        // Connections that never prove the key must not crowd the partner out: the oldest that
        // has sent nothing goes, else the oldest (none of them has proven the key yet; the one
        // that does ends all others).
        if (m_connections.size() >= MaxConnections) {
            const auto silent = std::find_if(m_connections.begin(), m_connections.end(),
                [](const std::unique_ptr<Connection> &c) { return !c->heardFrom(); });
            // Destroying the evicted connection closes its socket. Unproven connections hold no
            // part file.
            m_connections.erase(silent != m_connections.end() ? silent : m_connections.begin());
        }
        m_connections.push_back(std::make_unique<Connection>(this, s));
        Q_EMIT clientConnected(s->peerAddress());
    }
}

bool TransferReceiver::claim(Connection *connection)
{
    if (m_claimed && m_claimed != connection)
        return false;
    m_claimed = connection;
    // Every other connection is destroyed now, leaving only the claimant.
    std::erase_if(m_connections,
        [connection](const std::unique_ptr<Connection> &c) { return c.get() != connection; });
    return true;
}

// m_claimed stays set, so after the claimed connection ends every new connection is refused.
void TransferReceiver::forget(Connection *connection)
{
    // The claimed connection stays claimed: one step, one transfer.
    std::erase_if(m_connections,
        [connection](const std::unique_ptr<Connection> &c) { return c.get() == connection; });
}

} // namespace relocation
