#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QUdpSocket>
#include <QtEndian>

#include <atomic>
#include <functional>
#include <thread>

// A time server on 127.0.0.1 for one test: answers every request on its own thread, with a clock
// that runs skewMs ahead of the computer's, or in whatever way the test's reply shaper says.
class FakeSntpServer
{
public:
    enum class Mode { Answer, Silent };
    // Gets a correct reply and may spoil it before it is sent.
    using Shaper = std::function<void(QByteArray &reply)>;

    explicit FakeSntpServer(qint64 skewMs = 0, Mode mode = Mode::Answer, Shaper shaper = {})
        : m_skewMs(skewMs)
        , m_mode(mode)
        , m_shaper(std::move(shaper))
    {
        // Bound here so that the port is known before the first request; the socket moves to
        // the serving thread with it (it is not a child of anything).
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        m_port = probe.localPort();
        probe.close();
        m_thread = std::thread([this] { serve(); });
        while (!m_ready.load())
            std::this_thread::yield();
    }
    ~FakeSntpServer()
    {
        m_stop.store(true);
        m_thread.join();
    }

    quint16 port() const { return m_port; }
    int requests() const { return m_requests.load(); }

private:
    static quint64 ntpNow(qint64 ms)
    {
        const quint64 seconds = quint64(ms / 1000 + 2208988800LL) & 0xFFFFFFFFULL;
        return (seconds << 32) | ((quint64(ms % 1000) << 32) / 1000);
    }

    void serve()
    {
        QUdpSocket socket;
        const bool bound = socket.bind(QHostAddress::LocalHost, m_port);
        m_ready.store(true);
        if (!bound)
            return;
        while (!m_stop.load()) {
            if (!socket.waitForReadyRead(50))
                continue;
            while (socket.hasPendingDatagrams()) {
                QByteArray request(int(socket.pendingDatagramSize()), '\0');
                QHostAddress from;
                quint16 fromPort = 0;
                socket.readDatagram(request.data(), request.size(), &from, &fromPort);
                ++m_requests;
                if (m_mode == Mode::Silent || request.size() < 48)
                    continue;
                const qint64 now = QDateTime::currentMSecsSinceEpoch() + m_skewMs;
                QByteArray reply(48, '\0');
                reply[0] = char((0 << 6) | (4 << 3) | 4); // no warning, version 4, server
                reply[1] = 2; // stratum
                reply.replace(24, 8, request.mid(40, 8)); // originate = client's transmit
                qToBigEndian<quint64>(ntpNow(now), reply.data() + 32);
                qToBigEndian<quint64>(ntpNow(now), reply.data() + 40);
                if (m_shaper)
                    m_shaper(reply);
                socket.writeDatagram(reply, from, fromPort);
            }
        }
    }

    qint64 m_skewMs;
    Mode m_mode;
    Shaper m_shaper;
    quint16 m_port = 0;
    std::atomic<bool> m_ready { false };
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_requests { 0 };
    std::thread m_thread;
};
