#pragma once

#include <QDateTime>
#include <QString>

#include <stdexcept>

// A failed time query (unknown host, no answer, an answer that is no valid SNTP reply). The text
// is German and ready to be shown.
class SntpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One SNTP client exchange over UDP (RFC 4330): send a client request, take the server's answer
// and correct its time by half the round trip. Blocking; the caller's thread waits, and a worker
// thread that is asked to stop gives up at the next tenth of a second.
class SntpClient
{
public:
    static constexpr quint16 StandardPort = 123;
    static constexpr int DefaultTimeoutMs = 5000;

    QString Host;
    quint16 Port = defaultPort();
    int ReceiveTimeout = DefaultTimeoutMs;

    // The server's current date and time, as of the moment the answer arrived. Throws SntpError.
    QDateTime DateTime() const;

    // The port new clients start with: the standard port, or another one for a private server.
    static quint16 defaultPort();
    static void setDefaultPort(quint16 port);
};

// Decodes a server answer to the request sent at the given NTP transmit time; T4 is the arrival
// time. Returns the server time corrected by the exchange's delay, as milliseconds since the Unix
// epoch. Throws SntpError for anything but a valid, synchronised server reply to this request.
qint64 SntpServerTimeMs(const QByteArray &reply, quint64 requestTransmit, qint64 t1Ms, qint64 t4Ms,
    const QString &host);

// NTP 64-bit timestamps (seconds since 1900 in the high half) and Unix milliseconds; the era
// after 2036 is recognised by the cleared top bit, as the protocol asks.
quint64 NtpFromUnixMs(qint64 ms);
qint64 UnixMsFromNtp(quint64 ntp);
