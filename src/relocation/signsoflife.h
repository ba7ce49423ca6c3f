#pragma once

#include "platform/crypto/crypto.h"
#include "relocation/relocationprotocol.h"

#include <QByteArray>
#include <QHostAddress>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace relocation {

// The signs of life of one end while it works on a long step of its own. Such a step (the
// catalogue's backup or restore) may keep the end's event loop from running for many minutes,
// so they go from a thread of their own: sealed under the run's key like every datagram of the
// run, numbered on their own, and sent through the end's own socket (by its descriptor: a
// datagram is one system call), so that they come from the address and port the partner is
// paired with.
class SignsOfLife
{
public:
    SignsOfLife() = default;
    ~SignsOfLife();
    SignsOfLife(const SignsOfLife &) = delete;
    SignsOfLife &operator=(const SignsOfLife &) = delete;

    // Sends one every intervalMs (the first after one interval) to the partner until stop().
    // The socket must stay open until then. sent gets each datagram as it leaves, on the thread.
    // False when the socket cannot reach the partner's address.
    bool start(qintptr socket, const QHostAddress &to, quint16 port, const crypto::SecretBytes &key,
        DatagramHeader header, int intervalMs, std::function<void(const QByteArray &)> sent = {});
    // Returns once the thread has ended.
    void stop();
    bool running() const { return m_thread.joinable(); }
    // A new run (new key and session): the numbers start again.
    void reset();

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    quint32 m_sequence = 0; // the last number sent in this run
};

} // namespace relocation
