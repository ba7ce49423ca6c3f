#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// A small FTP server that receives files from one known peer into one folder. It accepts one
// account (one login), control and data connections only from the peer, and only the commands
// an uploading client needs; nothing is ever served back (no listing, no download). Client
// paths are checked component by component and kept as sent; a file is written under a short
// hidden ".part" name and gets its real name only when its transfer is complete; an existing file
// is never replaced.
namespace ftp {

// A client path split into its components: absolute when it started with a separator. Splits at
// "/" and "\"; refuses (nothing) an empty path, empty, "." or ".." components, components that
// start with ".", hold a drive ("C:") or characters a file name cannot keep.
struct ClientPath
{
    bool absolute = false;
    QStringList parts;
};
std::optional<ClientPath> parseClientPath(const QString &path);

// Writing a received file without following links and without replacing anything; shared by
// every end that receives files.
// Is there an entry (of any kind, a dangling link too) at path? Is it a symbolic link?
bool entryExists(const QString &path);
bool isSymLink(const QString &path);
// Creates a hidden helper file in folder exclusively, never through a link; its descriptor
// (-1 when it cannot be made) and its path. The name is short: the real name may already use
// all 255 bytes a name can have, and no name a client may store starts with a dot.
int createPartFile(const QString &folder, quint64 &counter, QString &partPath);
// The same in the folder open at dirFd; partName is the helper's name in it.
int createPartFileAt(int dirFd, quint64 &counter, QByteArray &partName);
// Gives the complete helper file the target name and removes the helper name; false when the
// target exists (a hard link never replaces a name, so a file that appeared meanwhile stays).
bool linkIntoPlace(const QString &partPath, const QString &target);

// Turns the bytes a client sends for one file into the bytes stored (for example, opens what the
// client sealed). Either call returning false refuses the file.
class StoreFilter
{
public:
    virtual ~StoreFilter() = default;
    virtual bool feed(QByteArrayView in, QByteArray &out) = 0;
    // The client's data ended: the last bytes to store; false when the data was incomplete.
    virtual bool finish(QByteArray &out) = 0;
};

class FtpReceiveServer : public QObject
{
    Q_OBJECT

public:
    explicit FtpReceiveServer(QObject *parent = nullptr);
    ~FtpReceiveServer() override;

    // The folder client paths are mapped into (must exist when the server starts).
    void setRoot(const QString &folder);
    QString root() const { return m_root; }
    // The one account; a second login is refused. A connection that gives a wrong login three
    // times is closed; other connections may still log in.
    void setCredentials(const QString &user, const QString &password);
    // The only address control and data connections may come from.
    void setAllowedPeer(const QHostAddress &peer);
    // Greeting after "220 ".
    void setGreeting(const QString &greeting) { m_greeting = greeting; }
    // Decides whether a file (path relative to the root, "/"-separated) may be stored; unset
    // accepts every valid path.
    void setAcceptFile(std::function<bool(const QString &relativePath)> accept);
    // Makes the filter every stored file's bytes pass through (relative path as for
    // setAcceptFile); unset stores the bytes as sent.
    void setStoreFilter(std::function<std::unique_ptr<StoreFilter>(const QString &relativePath)> make);
    // Stores the file of this relative name at localPath instead of below the root.
    void setReservedFile(const QString &relativePath, const QString &localPath);

    // Listens on the address and port (0: an ephemeral one); false with errorString() on
    // failure.
    bool start(const QHostAddress &address, quint16 port = 0);
    void stop();
    bool isListening() const;
    quint16 port() const;
    QString errorString() const { return m_error; }

    // Full local paths of the files stored completely, in order.
    const QStringList &storedFiles() const { return m_stored; }

Q_SIGNALS:
    void clientConnected(const QHostAddress &peer);
    void receiving(const QString &localPath);
    void changedDir(const QString &folder);
    void fileStored(const QString &localPath);
    // A refused request or a broken transfer, in German.
    void problem(const QString &text);

private:
    class Session;
    friend class Session;

    void acceptConnection();
    bool peerAllowed(const QHostAddress &address) const;
    bool tryLogin(const QString &user, const QString &password, QString &reply);
    void forget(Session *session);

    QTcpServer m_server;
    QHostAddress m_address;
    QHostAddress m_peer;
    QString m_root;
    QString m_user;
    QString m_password;
    QString m_greeting = QStringLiteral("FTP-Empfang bereit");
    QString m_error;
    std::function<bool(const QString &)> m_accept;
    std::function<std::unique_ptr<StoreFilter>(const QString &)> m_filter;
    std::map<QString, QString> m_reserved;
    bool m_loginUsed = false;
    quint64 m_partCounter = 0;
    QStringList m_stored;
    std::map<Session *, std::unique_ptr<Session>> m_sessions;
};

} // namespace ftp
