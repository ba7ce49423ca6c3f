#pragma once

#include "relocation/receiveddata.h"
#include "relocation/relocationprotocol.h"
#include "relocation/signsoflife.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QHash>
#include <QSet>
#include <QUdpSocket>

#include <atomic>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <utility>


// The relocation's two ends without any widget: the sender that backs up and sends the catalogue
// and the archive tree, and the receiver that restores the catalogue, receives the tree, checks
// everything and hands it to the take-over. Both report what the window shows through signals.
// The network settings and the work of other parts (backup, restore, take-over) are injected, so
// that both ends can run in one process on the loopback address.
namespace relocation {

class TransferReceiver;

// How a step label looks.
enum class StepLook { Waiting, Busy, Done };

struct NetworkSettings
{
    QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    quint16 udpPort = DefaultUdpPort; // the receiver's port, 0: any free one (a sender takes any)
    QHostAddress discoveryAddress = QHostAddress(QHostAddress::Broadcast);
    quint16 discoveryPort = DefaultUdpPort;
    quint16 ftpPort = 0; // the receiver's transfer port; 0: any free port
    int tickMs = 1000; // broadcast and watchdog interval
    int watchdogTicks = 3600; // ticks without activity until the run is given up
    // A step's datagram is sent again after resendMs, then after twice that and so on, until
    // its answer or its acknowledgement comes; after giveUpMs without either the run ends.
    // A partner that is gone ends the run as well: while an end works on a step of its own, it
    // sends a sign of life every giveUpMs / 8; an end that waits for its partner's next step
    // and hears nothing of it (no datagram, no sign of life, nothing of a transfer) for giveUpMs
    // gives up.
    int resendMs = 1000;
    int giveUpMs = 60000;
    // Makes the key of a pairing code (once per run and end); unset: pairingKey(). Tests count
    // or slow it.
    std::function<crypto::SecretBytes(const QString &code)> makePairingKey;
};

// The addresses this end can be reached at with these settings: the bound address, or every
// IPv4 address of this computer (the first one not the loopback first).
QList<QHostAddress> ownAddresses(const NetworkSettings &settings);

// What both ends share: the UDP socket, the watchdog, the datagram checks and the answers.
class RelocationPeer : public QObject
{
    Q_OBJECT

public:
    ~RelocationPeer() override;

    // Ends a running run by the user: the bare abort code goes to the partner.
    virtual void stop() = 0;
    bool running() const { return m_running; }
    int waittime() const { return m_waittime; }
    quint16 udpPort() const { return m_socket.localPort(); }
    QString partnerAddress() const { return m_peer.toString(); }
    // The address the partner reaches this end at: the one its datagrams arrived on once it is
    // paired, else the first own address.
    QString ownAddress() const;
    QTimer *watchdogTimer() { return &m_watchdog; }

    // Hands one datagram to the checks, as if it had arrived (the socket calls it too).
    void handleDatagram(const QByteArray &bytes, const QHostAddress &from, quint16 fromPort,
        const QHostAddress &to);

Q_SIGNALS:
    void line(const QString &text); // a line for the protocol list
    void lastLineChanged(const QString &text); // replaces the protocol list's last line
    void status(const QString &text);
    void partner(const QString &address);
    void step(const QString &label, relocation::StepLook look, const QString &caption);
    void progress(int position, int maximum);
    // A step failed; the text is the error the platform shows.
    void failed(const QString &message);
    // The run is over: finished (6), aborted by the partner or by the watchdog (99).
    void ended(int state);
    // Every sealed datagram as it leaves (for diagnosis; it holds no secret in clear). The signs
    // of life are told after they left.
    void datagramSent(const QByteArray &bytes);

protected:
    RelocationPeer(Role role, NetworkSettings settings, QObject *parent);

    // Opens the socket and starts the watchdog; false (with a failure reported) when the port
    // is taken.
    bool startNetwork();
    // Forgets the partner and everything of a previous run.
    void resetRun();
    void stopNetwork();
    // The end of a cancelled run: what the window shows depends on which side cancelled it.
    void reportCancelled(const char *peerStatus, const char *peerLine);
    // Seals and sends the next datagram of our direction to the partner and keeps it as our
    // last reply.
    void send(const QByteArray &code, const QJsonObject &payload = {});
    // Sends the bare abort code when a partner is known.
    // The abort goes out three times at once: no answer is waited for.
    void sendAbort(bool withAddress, const QString &reason = QString());
    // Sends the datagram; tests replace it to lose some on the way. (The signs of life go out
    // through the socket by a thread of their own, not through here.)
    virtual void transmit(const QByteArray &bytes, const QHostAddress &to, quint16 port);
    void log(int level, const QString &text) const;
    void drop(const QHostAddress &from, const QString &reason) const;
    // Runs a step; a failure sends the abort code with our address and sets state 99.
    void runStep(const std::function<void()> &step);
    // The key for one purpose, made from the pairing key (the file transfer's connections).
    crypto::SecretBytes purposeKey(quint64 purpose) const;
    // Nothing is waiting for an acknowledgement any more.
    bool settled() const { return !m_resend.isActive(); }

    // What the subclass expects next: the code for the current state.
    virtual QByteArray expectedCode() const = 0;
    virtual void setAborted() = 0;
    virtual int abortState() const = 0;
    // A datagram that opened and fits: act on it.
    virtual void act(const DatagramHeader &header, const QJsonObject &payload, const QHostAddress &to)
        = 0;
    // A datagram before this end is paired. The sender pairs with the first answer to its own
    // search that opens; the receiver overrides it with its challenge (see there).
    virtual void handleUnpaired(
        const Datagram &d, const QHostAddress &from, quint16 fromPort, const QHostAddress &to);
    // First contact: may the unpaired datagram pair us? Returns the key to open it with.
    virtual const crypto::SecretBytes *pairingKeyFor(
        const Datagram &d, const QHostAddress &from, quint16 fromPort) = 0;
    // The key of the pairing code, made as the settings say.
    crypto::SecretBytes makePairingKey(const QString &code) const;
    // The unpaired datagram did not open under the key: a different pairing code. True the
    // first time for this sender.
    virtual bool pairingFailed(const QHostAddress &) { return true; }
    // The first datagram of the partner opened: take over what it fixes.
    virtual void paired(const Datagram &, const QJsonObject &) {}
    // An unpaired datagram opened under the pairing key and vouched for by its source, or
    // nothing (with the reason logged).
    std::optional<QJsonObject> openUnpaired(
        const Datagram &d, const QHostAddress &from, quint16 fromPort);
    // The partner from now on.
    void pairWith(const QHostAddress &address, quint16 port);
    // Does the datagram's source appear among the addresses its sealed payload names? Logs and
    // shows a forwarding address once when it does not.
    bool vouchedFor(const QJsonObject &payload, const QHostAddress &from);
    // Notes an address for a message shown once per address; false when it was noted before.
    // Addresses are not noted without end: datagrams can name any source.
    static bool firstTimeFor(QSet<QString> &noted, const QHostAddress &from);
    virtual void tick() = 0;
    // Counts a watchdog tick; true (after the abort display) when the run waited too long.
    bool watchdogExpired();
    // While busy, steps that arrive wait, and signs of life go to the partner.
    void setBusy(bool busy);
    // Is this end waiting for its partner's next step, with nothing else (a transfer) to judge
    // whether the partner is still there by?
    virtual bool waitingForPartner() const = 0;
    // The partner's sign of life came.
    virtual void partnerWorking() {}
    // The partner is waited for and nothing of it came for giveUpMs: it is gone.
    bool partnerSilent() const;
    // A minute passed without an answer: the run ends on this side, the partner is told.
    void giveUp();

    const Role m_role;
    NetworkSettings m_settings;
    QUdpSocket m_socket;
    QTimer m_watchdog;
    bool m_running = false;
    bool m_busy = false;
    bool m_reading = false;
    int m_waittime = 0;
    crypto::SecretBytes m_key;
    QByteArray m_session;
    QHostAddress m_peer;
    quint16 m_peerPort = 0;
    bool m_paired = false;
    quint32 m_nextOwnSequence = 0;
    std::optional<quint32> m_lastAccepted;
    QByteArray m_lastAcceptedCode;
    QByteArray m_lastReply;
    QHostAddress m_reachedAt; // our address the partner's datagrams arrived on
    // The sender's acknowledgement of the receiver's first answer carries the receiver's fresh
    // challenge back, sealed: that proves the code from the address and port the answer went to.
    QJsonObject m_proof;
    bool m_closeWhenSettled = false; // finished: the socket closes once the end is acknowledged
    bool m_ownFailure = false; // state 99 came from a step of this side
    // Since when the partner is quiet: its last fresh datagram, or our own last step, which it
    // has to answer.
    QElapsedTimer m_quietSince;
    std::optional<quint32> m_lastAlive; // the number of the partner's last sign of life
    SignsOfLife m_alive; // (ends before the socket it sends through)

private:
    void readPending();
    void accept(const DatagramHeader &header, const QJsonObject &payload, const QHostAddress &to);
    void acknowledge(quint32 sequence);
    void resend();

    struct Deferred
    {
        QByteArray bytes;
        QHostAddress from;
        quint16 port;
        QHostAddress to;
    };
    QList<Deferred> m_deferred; // steps that arrived while a step was busy
    QSet<QString> m_forwarders; // addresses that passed on a partner's datagram
    QTimer m_resend;
    QElapsedTimer m_pendingSince;
    int m_resendDelay = 0;
    quint32 m_pendingSequence = 0;
    QByteArray m_pendingBytes;
};

class RelocationSender : public RelocationPeer
{
    Q_OBJECT

public:
    struct Steps
    {
        QString archiveRoot;
        // Makes the catalogue backup into destFile; raises on failure.
        std::function<void(const QString &destFile)> backup;
        // Test hook: runs in the worker before the archive is listed for sending.
        std::function<void()> beforeFileList;
    };
    RelocationSender(Steps steps, NetworkSettings settings = {}, QObject *parent = nullptr);
    ~RelocationSender() override;

    // Counts the files, makes the pairing code and starts looking for the receiver. The code
    // is given for tests and the headless tool; empty makes a new one.
    bool start(const QString &code = QString());
    void stop() override;

    int SendState() const { return m_state; }
    int AnzBilder() const { return m_count; }
    int count() const { return m_broadcasts; }
    QString RecieveIP() const { return m_peer.isNull() ? QString() : m_peer.toString(); }
    // The pairing code in the form shown, "XXXXX-XXXXX".
    QString pairingCode() const { return formatPairingCode(m_code); }
    QTimer *broadcastTimer() { return &m_broadcastTimer; }

Q_SIGNALS:
    void codeShown(const QString &text);

protected:
    QByteArray expectedCode() const override;
    void setAborted() override { m_state = 99; }
    int abortState() const override { return 99; }
    void act(const DatagramHeader &header, const QJsonObject &payload, const QHostAddress &to) override;
    const crypto::SecretBytes *pairingKeyFor(
        const Datagram &d, const QHostAddress &from, quint16 fromPort) override;
    void paired(const Datagram &d, const QJsonObject &payload) override;
    void tick() override;
    bool waitingForPartner() const override;

private:
    void broadcast();
    void onR01();
    void onR02(const QJsonObject &payload);
    void onR04(const QJsonObject &payload);
    struct UploadResult;
    // Runs uploads in a worker thread; done gets the result on this thread.
    void runUploads(std::function<UploadResult(const std::atomic_bool &cancel)> work,
        std::function<void(const UploadResult &)> done);

    Steps m_steps;
    QTimer m_broadcastTimer;
    QString m_code;
    QByteArray m_salt;
    QByteArray m_discovery; // the one sealed "S01"
    int m_state = 0;
    int m_count = 0;
    int m_broadcasts = 0;
    QString m_backupFile;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QFutureWatcher<void> m_worker;
};

class RelocationReceiver : public RelocationPeer
{
    Q_OBJECT

public:
    struct Steps
    {
        // The current catalogue's connection string and archive root (with or without trailing
        // delimiter).
        QString databaseName;
        QString archiveRoot;
        // Restores sourceFile into the new database file destFile; raises on failure.
        std::function<void(const QString &sourceFile, const QString &destFile)> restore;
        // Takes the checked data over (called once, at the tick after everything arrived).
        std::function<void()> takeOver;
        // Test hook: runs after the last file arrived and before it is checked.
        std::function<void(const QString &archivePath)> beforeCheck;
        // Where the notes of what a run made are kept; empty: the application data folder.
        QString recordFolder;
    };
    RelocationReceiver(Steps steps, NetworkSettings settings = {}, QObject *parent = nullptr);
    ~RelocationReceiver() override;

    // Waits for the sender whose pairing code is given.
    bool start(const QString &code);
    void stop() override;

    int RecieveState() const { return m_state; }
    QString SendIP() const { return m_peer.isNull() ? QString() : m_peer.toString(); }
    QString TimeStamp() const { return m_timeStamp; }
    int DaBaProtocol() const { return m_protocol; }
    QString DaBaServerName() const { return m_serverName; }
    QString DaBaDBPath() const { return m_dbPath; }
    QString NewDBPath() const { return m_newDbPath; }
    QString NewDBName() const { return m_newDbName; }
    QString NewArchivePath() const { return m_newArchivePath; }
    QString FTPTargetRootDir() const { return m_ftpRoot; }
    QString FTPLastRecievedFile() const { return m_lastReceived; }
    bool ftpListening() const;
    quint16 ftpPort() const;
    // What this run received and made, until it is taken over or removed. The take-over hands
    // it on when it decides itself (the user keeps or removes data it did not take over).
    ReceivedData takeReceived() { return std::exchange(m_received, ReceivedData(m_steps.recordFolder)); }

protected:
    QByteArray expectedCode() const override;
    void setAborted() override { m_state = 99; }
    int abortState() const override { return 99; }
    void act(const DatagramHeader &header, const QJsonObject &payload, const QHostAddress &to) override;
    void handleUnpaired(const Datagram &d, const QHostAddress &from, quint16 fromPort,
        const QHostAddress &to) override;
    const crypto::SecretBytes *pairingKeyFor(
        const Datagram &d, const QHostAddress &from, quint16 fromPort) override;
    bool pairingFailed(const QHostAddress &from) override;
    void tick() override;
    bool waitingForPartner() const override;
    void partnerWorking() override;

private:
    // A copy of a sender's search proves nothing (anyone on the network can send it again from
    // elsewhere), so a search is answered with a challenge for the address and port it came from,
    // and only the end whose sealed acknowledgement carries that challenge back becomes the
    // partner. The challenge is a keyed hash of address, port and session under a secret of this
    // run: checking it needs no table that copies from other ports could fill or push the real
    // sender out of.
    QString challengeFor(const QHostAddress &address, quint16 port, const QByteArray &session) const;
    QByteArray sealedAnswer(const crypto::SecretBytes &key, const QByteArray &session,
        const QHostAddress &address, quint16 port) const;
    void answerSearch(const Datagram &d, const std::shared_ptr<crypto::SecretBytes> &key,
        const QHostAddress &from, quint16 fromPort);
    void proven(const QByteArray &session, const QHostAddress &from, quint16 fromPort,
        const QHostAddress &to);
    void resendChallenges();
    // Opens a search with the key of its salt and session; answers it when it opened and names
    // our partner.
    void openSearch(const Datagram &d, const QHostAddress &from, quint16 fromPort);
    void forgetSearches();
    // The sender is gone (it fell silent, or its transfer broke off): unless the sender's own
    // abort comes by the next tick, the run ends here, and the sender is told.
    void senderLost(const QString &reason);
    // The run ends unfinished: what it received is removed, and the protocol says what.
    void discardReceived();
    void onS01();
    void onS02(const QHostAddress &to);
    void onS03(const QJsonObject &payload);
    void onS04(const QHostAddress &to);
    void onS05(const QJsonObject &payload);
    // Starts the transfer's receiving end for one step on the address the partner reached us
    // on; returns its port for the partner.
    QJsonObject startFtp(const QString &root, const QHostAddress &to);
    void stopFtp();
    // Compares what arrived with the manifest; the names of every difference.
    QStringList checkArchive(const QJsonObject &payload);

    Steps m_steps;
    QString m_code;
    crypto::SecretBytes m_challengeKey;
    // Searches that opened under the code, by session (only who knows the code adds one).
    struct Search
    {
        QByteArray salt;
        std::shared_ptr<crypto::SecretBytes> key;
    };
    std::map<QByteArray, Search> m_searches;
    crypto::SecretBytes m_pairingKey;
    crypto::SecretBytes m_candidate; // the key of the search being checked
    // Answers sent to searches, sent again while no one has proven itself.
    struct Answered
    {
        QHostAddress address;
        quint16 port = 0;
        QByteArray session;
        QByteArray answer;
        int resent = 0;
    };
    std::deque<Answered> m_answered;
    QSet<QString> m_answeredAddresses; // logged once each
    QSet<QString> m_wrongCodeSenders;
    QString m_senderLost; // why the sender is taken for gone, until the run ends for it
    int m_lostTicks = 0;
    ReceivedData m_received;
    int m_state = 0;
    QString m_timeStamp;
    int m_protocol = 3;
    QString m_serverName;
    QString m_dbPath;
    QString m_newDbPath;
    QString m_newDbName;
    QString m_newArchivePath;
    QString m_ftpRoot;
    QString m_lastReceived;
    QString m_dbInbox; // the folder the backup arrives in
    QString m_manifestName;
    QString m_manifestFile;
    std::unique_ptr<TransferReceiver> m_ftp;
};

} // namespace relocation
