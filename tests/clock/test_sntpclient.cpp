/*
 * Tests the time client against a local fake server. It covers conversion between Unix
 * milliseconds and NTP timestamps, measured clock differences as day fractions and their offset
 * text, timeouts, refusal of spoiled replies, lookup and port failures, the parser for offset
 * text, and the worker thread that reports a measurement. The client is built by value with host,
 * port and timeout and handed to MeasureTimeDiff, which either returns the difference in days or
 * throws SntpError. Servers live only as long as their test or loop pass, so ports and request
 * counts never carry over between tests.
 */
#include "fakesntpserver.h"

#include "settings/sntpclient.h"
#include "settings/tclock.h"
#include "settings/tgettimethread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Differences come back as fractions of a day, and multiplying by this gives milliseconds: a 5000
// ms difference is 5000 / 86400000 ≈ 0.0000579 days.
constexpr double kMsPerDay = 86400000.0;

// Builds a client aimed at the fake server's loopback port, with a receive timeout in
// milliseconds.
SntpClient clientFor(const FakeSntpServer &server, int timeoutMs = 2000)
{
    SntpClient c;
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = server.port();
    c.ReceiveTimeout = timeoutMs;
    return c;
}

TEST(SntpTimestamps, RoundTripAcrossTheEras)
{
    // 1990, today, the last millisecond before the 2036 wrap, and a date after it.
    for (const qint64 ms : { 631152000123LL, 1765550000456LL, 2085978495999LL, 2200000000789LL }) {
        SCOPED_TRACE(ms);
        // A tolerance of 1 ms rather than equality allows for rounding of the 32-bit fraction on
        // the way there or back.
        const qint64 back = UnixMsFromNtp(NtpFromUnixMs(ms));
        EXPECT_LE(std::llabs(back - ms), 1);
    }
    // 2036-02-07 06:28:16 UTC is NTP second 0 of the next era; second 1 follows it.
    EXPECT_EQ(UnixMsFromNtp(quint64(1) << 32), 2085978497000LL);
}

TEST(SntpClientTest, ComputerClockBehindAndAheadOfTheServer)
{
    // Server skew -> the computer's clock is off by the negative of it.
    struct Case
    {
        qint64 serverSkewMs;
        QString gpsOffsetText;
    };
    // Third case: skew -(3·3600·1000 + 61000) = -10861000 ms, so the computer is 3 h 1 min 1 s
    // ahead and the text has no minus sign.
    const Case cases[] = {
        { 5000, "-00:00:05" },
        { -5000, "00:00:05" },
        { -3 * 3600 * 1000 - 61000, "03:01:01" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serverSkewMs);
        FakeSntpServer server(c.serverSkewMs);
        const double diff = MeasureTimeDiff(clientFor(server));
        // The 250 ms slack covers the time between the server reading its clock and the client
        // reading its own.
        EXPECT_NEAR(diff * kMsPerDay, -double(c.serverSkewMs), 250.0);
        EXPECT_EQ(OffsetTextOf(diff), c.gpsOffsetText);
    }
}

TEST(SntpClientTest, SilentServerTimesOut)
{
    // A silent server reads and counts each datagram but never replies, so the client can only end
    // by its timeout.
    FakeSntpServer server(0, FakeSntpServer::Mode::Silent);
    QElapsedTimer t;
    t.start();
    try {
        MeasureTimeDiff(clientFor(server, 300));
        FAIL() << "no error";
    } catch (const SntpError &e) {
        EXPECT_STREQ(e.what(), "Zeitserver „127.0.0.1“ antwortet nicht");
    }
    // The lower bound shows the client waited out its 300 ms timeout instead of failing at once.
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_GE(server.requests(), 1);
}

TEST(SntpClientTest, InvalidRepliesAreRefused)
{
    struct Case
    {
        const char *name;
        FakeSntpServer::Shaper shaper;
    };
    // Each shaper spoils exactly one thing in an otherwise correct reply, and every spoiled reply
    // must end in the same error text.
    const Case cases[] = {
        { "short",
            [](QByteArray &r) {
                // 20 bytes is shorter than the 48 bytes a reply needs.
                r.truncate(20);
            } },
        { "garbage",
            [](QByteArray &r) {
                r.fill('\x5A');
            } },
        { "client mode",
            [](QByteArray &r) {
                // Mode 3 in the low three bits marks a client packet, not a server reply.
                r[0] = char((4 << 3) | 3);
            } },
        { "not our request",
            [](QByteArray &r) {
                // Flips the last byte of the originate field (bytes 24 to 31), so it no longer
                // echoes the client's transmit time.
                r[31] = char(r[31] ^ 1);
            } },
        { "kiss of death",
            [](QByteArray &r) {
                r[1] = 0;
            } },
        { "unsynchronised",
            [](QByteArray &r) {
                // Sets both top bits, the leap indicator's alarm value.
                r[0] = char(r[0] | 0xC0);
            } },
        { "no transmit time",
            [](QByteArray &r) {
                // Zeroes the transmit timestamp, bytes 40 to 47.
                r.replace(40, 8, QByteArray(8, '\0'));
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, so one case's shaper never reaches another.
        FakeSntpServer server(0, FakeSntpServer::Mode::Answer, c.shaper);
        try {
            MeasureTimeDiff(clientFor(server));
            ADD_FAILURE() << "accepted";
        } catch (const SntpError &e) {
            EXPECT_STREQ(e.what(), "Ungültige Antwort vom Zeitserver „127.0.0.1“");
        }
    }
}

TEST(SntpClientTest, UnknownHostAndClosedPortFail)
{
    SntpClient c;
    // The .invalid top-level domain is reserved and never resolves.
    c.Host = QStringLiteral("no-such-host.invalid");
    c.ReceiveTimeout = 500;
    EXPECT_THROW(c.DateTime(), SntpError);

    quint16 closedPort = 0;
    {
        // The destructor stops the server's thread and its socket goes with it, so nothing listens
        // on this port afterwards; a refusal or the 500 ms timeout must both end in SntpError.
        FakeSntpServer gone;
        closedPort = gone.port();
    }
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = closedPort;
    EXPECT_THROW(c.DateTime(), SntpError);
}

TEST(OffsetText, FormsAndDayFractions)
{
    struct Case
    {
        double days;
        QString text;
    };
    // The sign of the first non-zero part applies to the whole difference: (-1, 30, 0) is minus 30
    // min, and (0, -1, 30) is minus 30 s. 4.9995 s rounds to 5 s, and -0.0004 s rounds to zero
    // with no minus sign.
    const Case cases[] = {
        { CameraClockDifference(-1, 30, 0), "-00:30:00" },
        { CameraClockDifference(0, 0, 0), "00:00:00" },
        { CameraClockDifference(23, 59, 59), "23:59:59" },
        { CameraClockDifference(0, -1, 30), "-00:00:30" },
        { 4.9995 / 86400.0, "00:00:05" },
        { -0.0004 / 86400.0, "00:00:00" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(OffsetTextOf(c.days), c.text);
    }
    EXPECT_DOUBLE_EQ(CameraClockDifference(-1, 30, 0), -1.0 / 48.0);
    EXPECT_DOUBLE_EQ(*OffsetTextToDays(QStringLiteral("-00:30:00")), -1.0 / 48.0);
    EXPECT_DOUBLE_EQ(*OffsetTextToDays(QStringLiteral("01:00:30")), 3630.0 / 86400.0);
    // Each bad text yields an empty optional: a missing field, hour 24, minute 60, non-digits, a
    // doubled sign.
    for (const char *bad : { "", "1:2", "24:00:00", "00:60:00", "ab:cd:ef", "--00:00:01" })
        EXPECT_FALSE(OffsetTextToDays(QString::fromLatin1(bad))) << bad;
}

// The worker reports on the thread that waits for it; failures and an empty host say nothing.
TEST(GetTimeThread, ReportsOnlyASuccessfulMeasurement)
{
    // The good server is shared by all cases, so its final count of 1 proves the empty-host case
    // sent nothing.
    FakeSntpServer good(5000);
    FakeSntpServer silent(0, FakeSntpServer::Mode::Silent);
    struct Case
    {
        QString host;
        quint16 port;
        bool reports;
    };
    const Case cases[] = {
        { "127.0.0.1", good.port(), true },
        { "", good.port(), false },
        { "127.0.0.1", silent.port(), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        TGetTimeThread thread(c.host);
        thread.IdSNTP.Port = c.port;
        thread.IdSNTP.ReceiveTimeout = 300;
        QList<double> reports;
        QObject::connect(
            &thread, &TGetTimeThread::TimeMeasured, [&reports](double diff) { reports << diff; });
        thread.start(QThread::LowPriority);
        // wait returns once the thread has finished. processEvents then delivers the queued
        // TimeMeasured report to this thread, so reports is filled only after this call.
        ASSERT_TRUE(thread.wait(5000));
        QCoreApplication::processEvents();
        ASSERT_EQ(reports.size(), c.reports ? 1 : 0);
        if (c.reports) {
            // A server 5000 ms ahead gives FTimeDiff ≈ -5000 ms in days, and the signal carries
            // that same value.
            EXPECT_NEAR(thread.FTimeDiff * kMsPerDay, -5000.0, 250.0);
            EXPECT_DOUBLE_EQ(reports.at(0), thread.FTimeDiff);
        }
    }
    EXPECT_EQ(good.requests(), 1); // the empty host asked nobody
}

} // namespace
