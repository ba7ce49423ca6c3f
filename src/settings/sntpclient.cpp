/*
 * Performs one blocking SNTP exchange. DateTime resolves the host and sends a 48-byte client
 * packet stamped with the local send time. It then waits in short slices for one datagram and
 * hands it to SntpServerTimeMs, which checks the reply and applies the standard offset formula.
 * NtpFromUnixMs and UnixMsFromNtp convert between Unix milliseconds and 64-bit NTP timestamps. The
 * transmit value written into the request is the value the reply must echo in its originate field.
 * The default port is process-wide atomic state, read when a client is constructed, so
 * setDefaultPort affects only clients made afterwards.
 */
#include "settings/sntpclient.h"

#include "platform/net/sockettext.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>

#include <atomic>

namespace {

// Seconds between the NTP epoch (1900) and the Unix epoch (1970); both conversions shift by this
// amount.
constexpr qint64 kSecondsFrom1900To1970 = 2208988800LL;
// One NTP era: the seconds field is 32 bits wide, so it wraps every 2^32 seconds.
constexpr qint64 kEraSeconds = 1LL << 32;
// Size of an SNTP packet without extensions. Requests are sent at exactly this size, and shorter
// replies are rejected.
constexpr int kPacketSize = 48;
// DateTime waits in slices of this length, so an interruption request is noticed within one slice.
constexpr int kWaitSliceMs = 100;

// Atomic so that any thread may set or read the default port without a lock.
std::atomic<quint16> g_defaultPort { SntpClient::StandardPort };

// Reads the big-endian 64-bit timestamp at byte offset at. SntpServerTimeMs checks that the packet
// holds 48 bytes before reading offsets 24, 32 and 40.
quint64 readTimestamp(const QByteArray &packet, int at)
{
    return qFromBigEndian<quint64>(packet.constData() + at);
}

QString quoted(const QString &host)
{
    // Puts German low-high quotation marks around the host for the error texts.
    return QStringLiteral("\u201E%1\u201C").arg(host);
}

} // namespace

quint16 SntpClient::defaultPort()
{
    return g_defaultPort.load();
}

void SntpClient::setDefaultPort(quint16 port)
{
    g_defaultPort.store(port);
}

quint64 NtpFromUnixMs(qint64 ms)
{
    // Example: ms = 1500 gives seconds = 1 + 2208988800 and fraction = (500 << 32) / 1000 = 2^31,
    // which is half a second.
    const qint64 seconds = ms / 1000 + kSecondsFrom1900To1970;
    const quint64 fraction = (quint64(ms % 1000) << 32) / 1000;
    // The modulo folds seconds from the next era into 32 bits, as the protocol stores them.
    return (quint64(seconds % kEraSeconds) << 32) | fraction;
}

qint64 UnixMsFromNtp(quint64 ntp)
{
    qint64 seconds = qint64(ntp >> 32);
    // Times from 2036 on have wrapped round; 1968..2036 keep the top bit set.
    if ((seconds & 0x80000000LL) == 0)
        seconds += kEraSeconds;
    // The fraction is scaled back to milliseconds and truncated, e.g. 2^31 * 1000 >> 32 = 500. The
    // product of a 32-bit fraction and 1000 fits in 64 bits.
    const qint64 ms = qint64(((ntp & 0xFFFFFFFFULL) * 1000) >> 32);
    return (seconds - kSecondsFrom1900To1970) * 1000 + ms;
}

qint64 SntpServerTimeMs(
    const QByteArray &reply, quint64 requestTransmit, qint64 t1Ms, qint64 t4Ms, const QString &host)
{
    const auto invalid = [&] {
        return SntpError(
            QStringLiteral("Ungültige Antwort vom Zeitserver %1").arg(quoted(host)).toStdString());
    };
    // This size check also guards readTimestamp, which reads up to byte 47.
    if (reply.size() < kPacketSize)
        throw invalid();
    // First byte: leap indicator in bits 7-6, version in bits 5-3, mode in bits 2-0. Mode 4 is a
    // server reply.
    const auto first = quint8(reply.at(0));
    const int leap = first >> 6;
    const int version = (first >> 3) & 7;
    const int mode = first & 7;
    const auto stratum = quint8(reply.at(1));
    // Offsets 24, 32 and 40 hold the originate, receive and transmit timestamps.
    const quint64 originate = readTimestamp(reply, 24);
    const quint64 receive = readTimestamp(reply, 32);
    const quint64 transmit = readTimestamp(reply, 40);
    // An unsynchronised server (leap 3, stratum 0 "kiss of death") has no time to give; an answer
    // that does not echo our request is someone else's or forged.
    if (mode != 4 || version < 1 || version > 4 || leap == 3 || stratum == 0 || stratum > 15
        || transmit == 0 || receive == 0 || originate != requestTransmit)
        throw invalid();
    const qint64 t2 = UnixMsFromNtp(receive);
    const qint64 t3 = UnixMsFromNtp(transmit);
    // Clock offset by the standard exchange: ((T2 - T1) + (T3 - T4)) / 2.
    const qint64 offset = ((t2 - t1Ms) + (t3 - t4Ms)) / 2;
    return t4Ms + offset;
}

QDateTime SntpClient::DateTime() const
{
    // A literal address is used as it is; only a name goes to the blocking resolver.
    const QString host = Host.trimmed();
    QHostAddress address;
    if (!address.setAddress(host)) {
        const QHostInfo info = QHostInfo::fromName(host);
        const auto addresses = info.addresses();
        // Prefer IPv4: many servers answer NTP only there.
        for (const QHostAddress &a : addresses) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                address = a;
                break;
            }
        }
        // When there is no IPv4 address, the first address of any protocol is taken.
        if (address.isNull() && !addresses.isEmpty())
            address = addresses.first();
        if (address.isNull())
            throw SntpError(
                QStringLiteral("Zeitserver %1 nicht gefunden").arg(quoted(host)).toStdString());
    }

    // Connecting a UDP socket fixes the peer, so write sends there and only that peer's datagrams
    // are received.
    QUdpSocket socket;
    socket.connectToHost(address, Port);
    if (!socket.waitForConnected(ReceiveTimeout))
        throw SntpError(QStringLiteral("Zeitserver %1: %2")
                            .arg(quoted(host), net::socketErrorText(socket.error()))
                            .toStdString());

    // The request is all zeros except the first byte and the transmit timestamp at offset 40.
    QByteArray request(kPacketSize, '\0');
    request[0] = char((0 << 6) | (4 << 3) | 3); // no leap warning, version 4, client
    // T1 is taken just before it is encoded, so the transmit stamp the server echoes and T1
    // describe the same moment.
    const qint64 t1 = QDateTime::currentMSecsSinceEpoch();
    const quint64 transmit = NtpFromUnixMs(t1);
    qToBigEndian<quint64>(transmit, request.data() + 40);
    if (socket.write(request) != kPacketSize)
        throw SntpError(QStringLiteral("Zeitserver %1: %2")
                            .arg(quoted(host), net::socketErrorText(socket.error()))
                            .toStdString());

    QThread *thread = QThread::currentThread();
    // Each round counts as a full slice even when it ends early; e.g. 5000 ms gives at most 50
    // rounds.
    for (int waited = 0; waited < ReceiveTimeout; waited += kWaitSliceMs) {
        // A worker asked to stop falls through to the no-answer error.
        if (thread->isInterruptionRequested())
            break;
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(kWaitSliceMs)) {
            // A refused port shows up as a socket error on a connected UDP socket.
            if (socket.error() != QAbstractSocket::SocketTimeoutError
                && socket.error() != QAbstractSocket::UnknownSocketError)
                break;
            continue;
        }
        // The wait can end without a datagram pending; such a round is counted and the loop goes
        // on.
        if (!socket.hasPendingDatagrams())
            continue;
        // The buffer is sized to the pending datagram. A failed read returns -1 and leaves an
        // empty reply, which SntpServerTimeMs rejects.
        QByteArray reply(int(socket.pendingDatagramSize()), '\0');
        const qint64 n = socket.read(reply.data(), reply.size());
        // T4 is taken right after the read.
        const qint64 t4 = QDateTime::currentMSecsSinceEpoch();
        reply.resize(int(qMax<qint64>(n, 0)));
        return QDateTime::fromMSecsSinceEpoch(SntpServerTimeMs(reply, transmit, t1, t4, host));
    }
    throw SntpError(
        QStringLiteral("Zeitserver %1 antwortet nicht").arg(quoted(host)).toStdString());
}
