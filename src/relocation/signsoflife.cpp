/*
 * Sends the periodic sealed datagrams of SignsOfLife from a worker thread. start first turns the
 * partner's address into the family of the socket's own binding, then starts a thread that wakes
 * once per interval, seals an empty payload under the next sequence number and sends it through
 * the given descriptor. The thread sleeps on a condition variable under m_mutex, so stop can wake
 * it at once and then join it; start always stops a running thread first. The sequence number
 * carries on across stop and start, and only reset sets it back to zero.
 */
#include "signsoflife.h"

#include <QJsonObject>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace relocation {

namespace {

// The partner's address in the form the socket's family takes: an IPv4 address on an IPv6
// socket goes mapped. False when the socket cannot reach it.
bool socketAddress(qintptr socket, const QHostAddress &to, quint16 port, sockaddr_storage &out,
    socklen_t &length)
{
    // getsockname tells which family the socket was bound with, and the address handed to sendto
    // is built in that family.
    sockaddr_storage own {};
    socklen_t ownLength = sizeof own;
    if (::getsockname(int(socket), reinterpret_cast<sockaddr *>(&own), &ownLength) != 0)
        return false;
    std::memset(&out, 0, sizeof out);
    if (own.ss_family == AF_INET) {
        bool v4 = false;
        const quint32 ip = to.toIPv4Address(&v4);
        // An IPv4 socket cannot reach a partner that has no IPv4 form, so that case gives false.
        if (!v4)
            return false;
        auto *a = reinterpret_cast<sockaddr_in *>(&out);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(ip);
        length = sizeof *a;
        return true;
    }
    if (own.ss_family == AF_INET6) {
        // For an IPv4 partner, toIPv6Address gives the mapped form ::ffff:a.b.c.d, so a dual-stack
        // IPv6 socket can still reach it.
        const Q_IPV6ADDR ip = to.toIPv6Address();
        auto *a = reinterpret_cast<sockaddr_in6 *>(&out);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        std::memcpy(&a->sin6_addr, &ip, sizeof ip);
        length = sizeof *a;
        return true;
    }
    return false;
}

} // namespace

SignsOfLife::~SignsOfLife() { stop(); }

bool SignsOfLife::start(qintptr socket, const QHostAddress &to, quint16 port,
    const crypto::SecretBytes &key, DatagramHeader header, int intervalMs,
    std::function<void(const QByteArray &)> sent)
{
    stop();
    sockaddr_storage address {};
    socklen_t length = 0;
    if (socket < 0 || !socketAddress(socket, to, port, address, length))
        return false;
    m_stop = false;
    m_thread = std::thread(
        [this, socket, address, length, key = key.copy(), header, intervalMs, sent]() mutable {
            const auto interval = std::chrono::milliseconds(intervalMs);
            auto next = std::chrono::steady_clock::now() + interval;
            std::unique_lock lock(m_mutex);
            // wait_until returns false on a timeout without a stop, so each pass through the body
            // is one tick. The predicate also catches a stop that was set before the wait began.
            while (!m_wake.wait_until(lock, next, [this] { return m_stop; })) {
                // The next deadline counts from now, not from the previous deadline, so a slow
                // send delays the schedule instead of causing a burst of catch-up datagrams.
                next = std::chrono::steady_clock::now() + interval;
                // The lock is released while sealing, sending and calling back, so stop can set
                // m_stop without waiting for those steps.
                lock.unlock();
                header.sequence = ++m_sequence;
                const QByteArray bytes = sealDatagram(key, header, QJsonObject());
                // The socket does not block: a datagram that finds no room now is lost like any
                // other, and the next one follows.
                ::sendto(int(socket), bytes.constData(), std::size_t(bytes.size()), 0,
                    reinterpret_cast<const sockaddr *>(&address), length);
                if (sent)
                    sent(bytes);
                lock.lock();
            }
        });
    return true;
}

void SignsOfLife::stop()
{
    // With no thread running there is nothing to wake, so a second stop (from start, reset or the
    // destructor) does nothing.
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        // m_stop is set under the mutex, so the thread cannot miss it between checking the
        // predicate and going to sleep.
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SignsOfLife::reset()
{
    stop();
    m_sequence = 0;
}

} // namespace relocation
