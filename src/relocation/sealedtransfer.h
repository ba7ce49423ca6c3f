#pragma once

#include "platform/crypto/crypto.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QCryptographicHash;
class QTcpSocket;

// The relocation's file transfer: one TCP connection per step that carries the files' names,
// sizes and contents only inside sealed frames, so that a listener on the network learns no name
// and no single file's size, and no login ever crosses.
//
// The receiver opens the connection with a fresh random challenge (TransferChallengeBytes, in
// clear). Both ends make the connection's key from the run's transfer key and that challenge;
// the receiver knows its partner by the first frame opening under it, so a copy of an earlier
// connection proves nothing. The sender's plain stream is a sequence of records — 'F', the
// name's length (16 bits) and the name's bytes as the sender's file system holds them (valid
// UTF-8 or not), the size (64 bits), the contents; 'Z' at the end — cut
// into frames of TransferFrameBytes, the last one filled with zeros. Every frame is sealed
// (XChaCha20-Poly1305, the direction and a counter as nonce) and has the same length on the
// wire. The receiver answers once, with a sealed frame of its own: 'K' and the number of files
// stored, or 'X' and a German reason.
namespace relocation {

inline constexpr int TransferFrameBytes = 64 * 1024;
inline constexpr int TransferChallengeBytes = 32;

// What the receiving end says when nothing came from the sender for ms milliseconds (German).
QString senderSilenceText(int ms);

// The sending end; blocking, for a worker thread. Every error raises std::runtime_error with a
// German text.
class TransferSender
{
public:
    TransferSender(const std::atomic_bool &cancel, int timeoutMs = 60000);
    ~TransferSender();
    TransferSender(const TransferSender &) = delete;
    TransferSender &operator=(const TransferSender &) = delete;

    void connect(const QHostAddress &host, quint16 port, const crypto::SecretBytes &key);
    // Sends the local file (its path as the file system's bytes) under its relative name
    // ("/"-separated bytes); hash gets its plain bytes.
    void sendFile(const QByteArray &localPath, const QByteArray &name, QCryptographicHash *hash = nullptr);
    void sendBytes(const QByteArray &content, const QByteArray &name);
    // Ends the stream and waits for the receiver's word that every file is stored; returns the
    // number it stored.
    int finish();

private:
    struct State;
    std::unique_ptr<State> d;
};

// The receiving end: stores what one authenticated connection carries below one folder.
// Connections come only from the allowed address; names are checked component by component
// (transferNameProblem) and a name that passes is stored with exactly its bytes; folders are
// created as needed, links are never followed, a file is written under a hidden helper name and
// gets its own only when it is complete, and an existing file is never replaced.
class TransferReceiver : public QObject
{
    Q_OBJECT

public:
    TransferReceiver(const crypto::SecretBytes &key, QObject *parent = nullptr);
    ~TransferReceiver() override;

    void setRoot(const QString &folder);
    QString root() const { return m_root; }
    void setAllowedPeer(const QHostAddress &peer) { m_peer = peer; }
    // Decides whether a file (relative name) may be stored; unset accepts every valid name.
    void setAcceptFile(std::function<bool(const QByteArray &relativePath)> accept)
    {
        m_accept = std::move(accept);
    }
    // Stores the file of this relative name at localPath instead of below the root.
    void setReservedFile(const QByteArray &relativePath, const QString &localPath)
    {
        m_reserved[relativePath] = localPath;
    }

    // Nothing from the partner for this long (no connection, or a connection that fell silent
    // before its end) counts as a broken transfer; 0: no limit.
    void setSilenceLimit(int ms) { m_silenceLimitMs = ms; }
    // The partner's sign of life while it prepares what it sends (its list of the files): until
    // its connection has proven the key, that counts as hearing from it; from then on only what
    // the connection carries does.
    void partnerWorking();

    bool start(const QHostAddress &address, quint16 port = 0);
    void stop();
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_error; }

Q_SIGNALS:
    void clientConnected(const QHostAddress &peer);
    // Paths as shown to a person (a name that is no valid UTF-8 escaped).
    void receiving(const QString &localPath);
    void fileStored(const QString &localPath);
    // A refused connection or file, in German.
    void problem(const QString &text);
    // The sender's stream ended and every file of it is stored.
    void finished(int files);
    // The partner's stream ended before its end, or nothing came from the partner for the
    // silence limit (German).
    void broken(const QString &reason);

private:
    class Connection;
    friend class Connection;

    void acceptConnection();
    void forget(Connection *connection);
    // The first connection whose frame opened is the one; false for any later one.
    bool claim(Connection *connection);
    // The partner was heard from (or its stream is complete).
    void heard() { m_sinceHeard.start(); }
    void checkSilence();
    // The transfer cannot end as it should: said once.
    void breakOff(const QString &reason);

    QTcpServer m_server;
    crypto::SecretBytes m_key;
    QHostAddress m_peer;
    QString m_root;
    QString m_error;
    std::function<bool(const QByteArray &)> m_accept;
    std::map<QByteArray, QString> m_reserved;
    quint64 m_partCounter = 0;
    Connection *m_claimed = nullptr;
    int m_silenceLimitMs = 0;
    QElapsedTimer m_sinceHeard;
    QTimer m_silenceCheck;
    bool m_broken = false;
    std::vector<std::unique_ptr<Connection>> m_connections; // in the order they came
};

} // namespace relocation
