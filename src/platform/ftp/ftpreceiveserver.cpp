/*
 * Runs a small FTP server that takes uploads into one root folder, from one allowed peer address,
 * with a login that succeeds once per setCredentials(). Each control connection gets a Session
 * that parses commands, keeps its own current folder and opens one passive listener per PASV/EPSV.
 * STOR writes into a hidden ".part" file created exclusively in the target folder, optionally
 * passed through a StoreFilter, and hard-linked to its final name when the data connection closes.
 * The server owns its sessions in m_sessions, and a session whose socket closes removes itself
 * through a queued forget(). Outcomes reach the owner through the problem, receiving, fileStored,
 * changedDir and clientConnected signals.
 */
#include "ftpreceiveserver.h"

#include "platform/net/sockettext.h"
#include "platform/paths/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ftp {

namespace {

// Used both as the pending-queue limit and as the session count limit; the sixteenth connection
// gets a 300 answer and is closed.
constexpr int MaxConnections = 15;
constexpr int MaxFailedLogins = 3;
// Longest command line taken; a longer line, or an unfinished line longer than this, aborts the
// connection.
constexpr qsizetype MaxLine = 4096;

// A component is kept exactly as the client sent it, blanks and dots at its end included: the
// sender's archive holds such names, and a changed name would not match its file list. Refused
// are what no file name here may hold (control characters, the characters Windows workstations
// sharing the archive cannot show), hidden names and names longer than a file system allows.
bool validComponent(const QString &c)
{
    // An empty name, one starting with a dot (which also covers "." and ".." and so keeps paths
    // inside the root), one of blanks only, or one over 255 UTF-8 bytes is refused; " a " is kept.
    if (c.isEmpty() || c.startsWith(QLatin1Char('.')) || c.trimmed().isEmpty()
        || c.toUtf8().size() > 255)
        return false;
    // Each character is checked with paths::invalidNameCharacter.
    return std::none_of(c.begin(), c.end(), paths::invalidNameCharacter);
}

} // namespace

// lstat examines the link itself rather than what it points to.
bool isSymLink(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// lstat makes a dangling link count as an existing entry.
bool entryExists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Tries up to 8 names ".empfang-<counter>-<pid>.part", raising the counter each time; with counter
// 4 the first try is ".empfang-5-<pid>.part". O_EXCL fails on a name that exists and O_NOFOLLOW
// refuses a link, and only EEXIST leads to another try.
int createPartFileAt(int dirFd, quint64 &counter, QByteArray &partName)
{
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        partName = ".empfang-" + QByteArray::number(++counter) + '-' + QByteArray::number(::getpid())
            + ".part";
        fd = ::openat(dirFd, partName.constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    // On failure the caller gets no name along with the -1.
    if (fd < 0)
        partName.clear();
    return fd;
}

// O_NOFOLLOW refuses a folder that is itself a link. The folder's descriptor is closed after
// openat, while the file descriptor stays open for the caller.
int createPartFile(const QString &folder, quint64 &counter, QString &partPath)
{
    partPath.clear();
    const int dirFd = ::open(QFile::encodeName(folder).constData(),
        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return -1;
    QByteArray name;
    const int fd = createPartFileAt(dirFd, counter, name);
    ::close(dirFd);
    if (fd >= 0)
        partPath = folder + QLatin1Char('/') + QFile::decodeName(name);
    return fd;
}

// link() fails when the target name exists, so a file that appeared since the check is not
// overwritten. The part name is removed in both cases: on success the data stays under the target,
// and on failure it is discarded.
bool linkIntoPlace(const QString &partPath, const QString &target)
{
    const QByteArray part = QFile::encodeName(partPath);
    const bool ok = ::link(part.constData(), QFile::encodeName(target).constData()) == 0;
    ::unlink(part.constData());
    return ok;
}

// A leading "/" or "\" marks the path as absolute, and "/" alone gives the root with no parts.
// Both separators split, so "a\b/c" gives a, b and c. Empty components, as in "a//b" or a trailing
// "/", fail validComponent and refuse the whole path.
std::optional<ClientPath> parseClientPath(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    ClientPath out;
    QString rest = path;
    if (rest.front() == QLatin1Char('/') || rest.front() == QLatin1Char('\\')) {
        out.absolute = true;
        rest.remove(0, 1);
        if (rest.isEmpty())
            return out;
    }
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    out.parts = rest.split(separators);
    for (const QString &c : out.parts)
        if (!validComponent(c))
            return std::nullopt;
    return out;
}

// One control connection with its passive data connection.
class FtpReceiveServer::Session : public QObject
{
public:
    // The control socket becomes a child, so it is deleted with the session, and the greeting goes
    // out at once.
    Session(FtpReceiveServer *server, QTcpSocket *control)
        : m_server(server)
        , m_control(control)
    {
        m_control->setParent(this);
        QObject::connect(m_control, &QTcpSocket::readyRead, this, [this] { readCommands(); });
        QObject::connect(m_control, &QTcpSocket::disconnected, this, [this] { finish(); });
        reply(220, m_server->m_greeting);
    }

    ~Session() override
    {
        // Signals are cut first, so the abort below cannot reach finish() and queue a forget() for
        // a session already being destroyed; dropTransfer removes an unfinished part file.
        m_control->disconnect(this);
        dropTransfer(QStringLiteral("Verbindung beendet"));
        m_control->abort();
    }

private:
    void reply(int code, const QString &text)
    {
        // Replies to a socket that is no longer connected are dropped.
        if (m_control->state() == QAbstractSocket::ConnectedState)
            m_control->write(QStringLiteral("%1 %2\r\n").arg(code).arg(text).toUtf8());
    }

    void finish()
    {
        // Deleting ourselves from a signal of our own socket: leave that to the event loop.
        dropTransfer(QStringLiteral("Verbindung beendet"));
        // The QPointer covers a session destroyed, e.g. by stop(), before the queued call runs.
        QMetaObject::invokeMethod(
            m_server,
            [s = m_server, me = QPointer<Session>(this)] {
                if (me)
                    s->forget(me.data());
            },
            Qt::QueuedConnection);
    }

    void readCommands()
    {
        while (m_control->canReadLine()) {
            const QByteArray raw = m_control->readLine(MaxLine + 2);
            // canReadLine() promised a line end, so a line without one was cut by the length limit
            // and counts as too long.
            if (!raw.endsWith('\n')) {
                m_control->abort();
                return;
            }
            // Only the line end goes: blanks at the end of a name belong to the name.
            QString line = QString::fromUtf8(raw);
            while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            const qsizetype blank = line.indexOf(QLatin1Char(' '));
            // Only the first blank separates: "STOR my file.txt" gives verb STOR and argument "my
            // file.txt"; only the verb is uppercased.
            const QString verb = (blank < 0 ? line : line.left(blank)).toUpper();
            const QString arg = blank < 0 ? QString() : line.mid(blank + 1);
            handle(verb, arg);
            // Stops after QUIT or too many failed logins, because the socket is closing.
            if (m_control->state() != QAbstractSocket::ConnectedState)
                return;
        }
        // An unfinished line beyond MaxLine aborts, so the buffer cannot grow without bound.
        if (m_control->bytesAvailable() > MaxLine)
            m_control->abort();
    }

    void handle(const QString &verb, const QString &arg)
    {
        if (verb == QLatin1String("USER")) {
            // USER is only stored; it is checked together with the password in PASS.
            m_userGiven = arg;
            reply(331, QStringLiteral("Password required"));
        } else if (verb == QLatin1String("PASS")) {
            QString text;
            if (m_loggedIn) {
                reply(503, QStringLiteral("Already logged in"));
            } else if (m_server->tryLogin(m_userGiven, arg, text)) {
                m_loggedIn = true;
                m_cwd.clear();
                reply(230, text);
            } else {
                reply(530, text);
                // Failures count for this connection only, so that another connection from the
                // same address cannot use up the one real login.
                if (++m_failedLogins >= MaxFailedLogins)
                    m_control->disconnectFromHost();
            }
        } else if (verb == QLatin1String("QUIT")) {
            reply(221, QStringLiteral("Goodbye"));
            m_control->disconnectFromHost();
        } else if (verb == QLatin1String("NOOP")) {
            reply(200, QStringLiteral("OK"));
        } else if (verb == QLatin1String("SYST")) {
            reply(215, QStringLiteral("UNIX Type: L8"));
        } else if (verb == QLatin1String("FEAT")) {
            m_control->write("211-Features:\r\n EPSV\r\n PASV\r\n UTF8\r\n211 End\r\n");
        } else if (!m_loggedIn) {
            reply(530, QStringLiteral("Not logged in"));
        } else if (verb == QLatin1String("PWD")) {
            // With m_cwd holding a and b this answers "/a/b".
            reply(257, QStringLiteral("\"/%1\"").arg(m_cwd.join(QLatin1Char('/'))));
        } else if (verb == QLatin1String("TYPE")) {
            if (arg.trimmed().toUpper() == QLatin1String("I"))
                reply(200, QStringLiteral("Type set to I"));
            else
                reply(504, QStringLiteral("Only binary type supported"));
        } else if (verb == QLatin1String("CWD")) {
            changeDir(arg);
        } else if (verb == QLatin1String("MKD")) {
            makeDir(arg);
        } else if (verb == QLatin1String("PASV") || verb == QLatin1String("EPSV")) {
            passive(verb == QLatin1String("EPSV"));
        } else if (verb == QLatin1String("STOR")) {
            store(arg);
        } else {
            static const QStringList known
                = { QStringLiteral("RETR"), QStringLiteral("LIST"), QStringLiteral("NLST"),
                      QStringLiteral("APPE"), QStringLiteral("DELE"), QStringLiteral("RNFR"),
                      QStringLiteral("RNTO"), QStringLiteral("RMD"), QStringLiteral("SIZE"),
                      QStringLiteral("MDTM"), QStringLiteral("REST"), QStringLiteral("PORT"),
                      QStringLiteral("EPRT"), QStringLiteral("STOU"), QStringLiteral("SITE"),
                      QStringLiteral("MLSD"), QStringLiteral("MLST"), QStringLiteral("STAT"),
                      QStringLiteral("CDUP"), QStringLiteral("XCUP"), QStringLiteral("XMKD"),
                      QStringLiteral("XPWD"), QStringLiteral("ABOR"), QStringLiteral("ALLO"),
                      QStringLiteral("OPTS"), QStringLiteral("MODE"), QStringLiteral("STRU"),
                      QStringLiteral("ACCT"), QStringLiteral("HELP"), QStringLiteral("REIN") };
            // Known FTP commands get 502, anything else 500.
            if (known.contains(verb))
                reply(502, QStringLiteral("Command not implemented"));
            else
                reply(500, QStringLiteral("Unknown Command"));
        }
    }

    // The local path of a client path and its components relative to the root; false (with
    // the refusal sent and reported) when the path is not acceptable.
    bool resolve(const QString &arg, bool wantName, QStringList &relative, int refuseCode)
    {
        // wantName needs at least one component, so "/" is refused for MKD and STOR.
        const std::optional<ClientPath> p = parseClientPath(arg);
        if (!p || (wantName && p->parts.isEmpty())) {
            refuse(refuseCode, arg, QStringLiteral("ungültiger Pfad"));
            return false;
        }
        // A relative path is appended to the current folder: with m_cwd holding "in", "x/y.dat"
        // gives in, x, y.dat.
        relative = p->absolute ? p->parts : m_cwd + p->parts;
        // No link on the way may lead outside the root.
        QString local = m_server->m_root;
        // Every prefix is tested, the final name included, so a link at the target itself is
        // refused too.
        for (const QString &c : relative) {
            local += QLatin1Char('/') + c;
            if (isSymLink(local)) {
                refuse(refuseCode, arg, QStringLiteral("symbolische Verknüpfung im Pfad"));
                return false;
            }
        }
        return true;
    }

    void refuse(int code, const QString &arg, const QString &why)
    {
        reply(code, QStringLiteral("Refused: %1").arg(why));
        // Each refusal both answers the client and is reported to the owner.
        Q_EMIT m_server->problem(QStringLiteral("FTP abgewiesen: %1 (%2)").arg(arg, why));
    }

    QString localPath(const QStringList &relative) const
    {
        // An empty component list stands for the root itself.
        return relative.isEmpty() ? m_server->m_root
                                  : m_server->m_root + QLatin1Char('/') + relative.join('/');
    }

    void changeDir(const QString &arg)
    {
        QStringList rel;
        if (!resolve(arg, false, rel, 550))
            return;
        if (!QFileInfo(localPath(rel)).isDir()) {
            reply(550, QStringLiteral("No such directory"));
            return;
        }
        m_cwd = rel;
        // The signal carries the folder as the client sees it, starting with "/".
        Q_EMIT m_server->changedDir(QLatin1Char('/') + rel.join(QLatin1Char('/')));
        reply(250, QStringLiteral("Directory changed"));
    }

    void makeDir(const QString &arg)
    {
        QStringList rel;
        if (!resolve(arg, true, rel, 550))
            return;
        const QString path = localPath(rel);
        // An existing entry, even a dangling link, is refused; QDir::mkdir creates only the last
        // level, so a missing parent fails too.
        if (entryExists(path) || !QDir().mkdir(path)) {
            reply(550, QStringLiteral("Cannot create directory"));
            return;
        }
        reply(257, QStringLiteral("\"/%1\" created").arg(rel.join(QLatin1Char('/'))));
    }

    void passive(bool extended)
    {
        // Any earlier listener and data connection are dropped; port 0 lets the system choose a
        // free port.
        closeData();
        m_pasv = new QTcpServer(this);
        if (!m_pasv->listen(m_server->m_address, 0)) {
            reply(425, QStringLiteral("Cannot open data connection"));
            return;
        }
        QObject::connect(m_pasv, &QTcpServer::newConnection, this, [this] { acceptData(); });
        const quint16 port = m_pasv->serverPort();
        if (extended) {
            reply(229, QStringLiteral("Entering Extended Passive Mode (|||%1|)").arg(port));
        } else {
            // The four address bytes go from high to low, and the port is split into its high and
            // low byte: port 50000 becomes 195,80.
            const quint32 ip = m_server->m_address.toIPv4Address();
            reply(227, QStringLiteral("Entering Passive Mode (%1,%2,%3,%4,%5,%6)")
                           .arg((ip >> 24) & 0xff)
                           .arg((ip >> 16) & 0xff)
                           .arg((ip >> 8) & 0xff)
                           .arg(ip & 0xff)
                           .arg(port >> 8)
                           .arg(port & 0xff));
        }
    }

    void acceptData()
    {
        while (QTcpSocket *s = m_pasv ? m_pasv->nextPendingConnection() : nullptr) {
            // A second data connection, or one from another address, is dropped.
            if (m_data || !m_server->peerAllowed(s->peerAddress())) {
                s->abort();
                s->deleteLater();
                continue;
            }
            m_data = s;
            s->setParent(this);
            QObject::connect(s, &QTcpSocket::readyRead, this, [this] { pumpData(); });
            QObject::connect(s, &QTcpSocket::disconnected, this, [this] { dataClosed(); });
            QObject::connect(s, &QTcpSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError e) {
                    // A normal end of the upload arrives through disconnected and dataClosed(), so
                    // only other errors abort.
                    if (e != QAbstractSocket::RemoteHostClosedError)
                        dropTransfer(QStringLiteral("Datenverbindung gestört"), 426);
                });
            // One data connection per passive command.
            m_pasv->close();
        }
    }

    void store(const QString &arg)
    {
        QStringList rel;
        // STOR needs a listener or an accepted data connection, since the client may connect
        // before sending STOR.
        if (!m_pasv && !m_data) {
            reply(425, QStringLiteral("Use PASV or EPSV first"));
            return;
        }
        if (!resolve(arg, true, rel, 553))
            return;
        const QString name = rel.join(QLatin1Char('/'));
        QString target;
        // Reserved names skip the accept callback and go to their fixed local path.
        if (auto r = m_server->m_reserved.find(name); r != m_server->m_reserved.end()) {
            target = r->second;
        } else {
            if (m_server->m_accept && !m_server->m_accept(name)) {
                refuse(553, arg, QStringLiteral("Dateiname nicht erlaubt"));
                return;
            }
            target = localPath(rel);
        }
        // Folders are not created here; the target folder must already exist.
        const QString folder = QFileInfo(target).path();
        if (!QFileInfo(folder).isDir()) {
            refuse(553, arg, QStringLiteral("Ordner fehlt"));
            return;
        }
        // An existing target is refused, so a stored file is not replaced.
        if (entryExists(target)) {
            refuse(553, arg, QStringLiteral("Datei existiert bereits"));
            return;
        }
        QString part;
        // The counter lives on the server, so part names differ across sessions.
        const int fd = createPartFile(folder, m_server->m_partCounter, part);
        if (fd < 0) {
            refuse(553, arg, QStringLiteral("Datei kann nicht angelegt werden"));
            return;
        }
        m_file = std::make_unique<QFile>();
        // AutoCloseHandle makes QFile own fd; if open fails, the descriptor and the part file are
        // removed by hand.
        if (!m_file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ::unlink(QFile::encodeName(part).constData());
            m_file.reset();
            refuse(553, arg, QStringLiteral("Datei kann nicht angelegt werden"));
            return;
        }
        m_partPath = part;
        m_targetPath = target;
        // The filter is made for each file from its relative name.
        if (m_server->m_filter)
            m_filter = m_server->m_filter(name);
        Q_EMIT m_server->receiving(target);
        reply(150, QStringLiteral("Ok to send data"));
        // Data that arrived before STOR is written at once, and a data connection that already
        // closed completes the transfer here.
        pumpData();
        if (m_data && m_dataClosed)
            completeTransfer();
    }

    void pumpData()
    {
        if (!m_file || !m_data)
            return;
        while (m_data->bytesAvailable() > 0) {
            // Each chunk is at most 1 MiB.
            QByteArray chunk = m_data->read(1 << 20);
            if (m_filter) {
                QByteArray out;
                if (!m_filter->feed(chunk, out)) {
                    dropTransfer(QStringLiteral("Daten lassen sich nicht öffnen"), 451);
                    return;
                }
                chunk = std::move(out);
            }
            // A short write counts as a write error and aborts with 451.
            if (m_file->write(chunk) != chunk.size()) {
                dropTransfer(QStringLiteral("Schreibfehler"), 451);
                return;
            }
        }
    }

    void dataClosed()
    {
        // The flag lets a STOR that arrives after the data connection closed complete at once.
        m_dataClosed = true;
        if (m_file)
            completeTransfer();
    }

    void completeTransfer()
    {
        // Data still buffered is drained before the end is checked.
        pumpData();
        if (!m_file)
            return;
        if (m_filter) {
            QByteArray last;
            // finish() returning false means the filtered data ended incomplete; the transfer is
            // then refused with 553.
            const bool complete = m_filter->finish(last);
            m_filter.reset();
            if (!complete || m_file->write(last) != last.size()) {
                dropTransfer(complete ? QStringLiteral("Schreibfehler")
                                      : QStringLiteral("Daten unvollständig oder verändert"),
                    553);
                return;
            }
        }
        const bool flushed = m_file->flush();
        m_file->close();
        m_file.reset();
        // The link is attempted only after a good flush; linkIntoPlace removes the part file in
        // either outcome, so only the unflushed case removes it here.
        const bool ok = flushed && linkIntoPlace(m_partPath, m_targetPath);
        if (!flushed)
            ::unlink(QFile::encodeName(m_partPath).constData());
        m_partPath.clear();
        // This transfer's data connection and listener are closed, so the next upload needs a new
        // PASV or EPSV.
        closeData();
        if (!ok) {
            reply(553, QStringLiteral("Cannot store file"));
            Q_EMIT m_server->problem(
                QStringLiteral("FTP: %1 konnte nicht gespeichert werden").arg(m_targetPath));
            return;
        }
        // m_stored collects every file stored since start().
        m_server->m_stored.append(m_targetPath);
        reply(226, QStringLiteral("Transfer complete"));
        Q_EMIT m_server->fileStored(m_targetPath);
    }

    // Can be called without a transfer, and then only closes the data side; code 0 sends no reply,
    // as when the connection itself ends.
    void dropTransfer(const QString &why, int code = 0)
    {
        m_filter.reset();
        if (m_file) {
            m_file->close();
            m_file.reset();
            ::unlink(QFile::encodeName(m_partPath).constData());
            if (code)
                reply(code, QStringLiteral("Transfer aborted"));
            Q_EMIT m_server->problem(
                QStringLiteral("FTP: Übertragung von %1 abgebrochen (%2)").arg(m_targetPath, why));
        }
        m_partPath.clear();
        closeData();
    }

    void closeData()
    {
        if (m_data) {
            // Signals are cut before abort(), so the abort cannot call dataClosed() again.
            m_data->disconnect(this);
            m_data->abort();
            m_data->deleteLater();
            m_data = nullptr;
        }
        // Reset so the next transfer does not inherit a closed data connection.
        m_dataClosed = false;
        if (m_pasv) {
            m_pasv->close();
            m_pasv->deleteLater();
            m_pasv = nullptr;
        }
    }

    // Not owned; the server owns the session.
    FtpReceiveServer *m_server;
    QTcpSocket *m_control;
    // Listener of the last PASV/EPSV; it and m_data are children of the session.
    QTcpServer *m_pasv = nullptr;
    QTcpSocket *m_data = nullptr;
    bool m_dataClosed = false;
    bool m_loggedIn = false;
    int m_failedLogins = 0;
    QString m_userGiven;
    // Components of the current folder relative to the root; empty stands for the root.
    QStringList m_cwd;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<StoreFilter> m_filter;
    // The hidden file being written while a STOR is open; empty otherwise.
    QString m_partPath;
    QString m_targetPath;
};

FtpReceiveServer::FtpReceiveServer(QObject *parent)
    : QObject(parent)
{
    // The pending queue is held to the same limit as the sessions.
    m_server.setMaxPendingConnections(MaxConnections);
    connect(&m_server, &QTcpServer::newConnection, this, &FtpReceiveServer::acceptConnection);
}

// Sessions are removed while the server's members still exist.
FtpReceiveServer::~FtpReceiveServer() { stop(); }

void FtpReceiveServer::setRoot(const QString &folder)
{
    // Without a trailing delimiter, joining with "/" in localPath gives a single separator.
    m_root = paths::withoutTrailingDelimiter(folder);
}

void FtpReceiveServer::setCredentials(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
    // New credentials make the single login available again.
    m_loginUsed = false;
}

void FtpReceiveServer::setAllowedPeer(const QHostAddress &peer) { m_peer = peer; }

void FtpReceiveServer::setAcceptFile(std::function<bool(const QString &)> accept)
{
    m_accept = std::move(accept);
}

void FtpReceiveServer::setStoreFilter(
    std::function<std::unique_ptr<StoreFilter>(const QString &relativePath)> make)
{
    m_filter = std::move(make);
}

void FtpReceiveServer::setReservedFile(const QString &relativePath, const QString &localPath)
{
    // A later call for the same path replaces the earlier mapping.
    m_reserved[relativePath] = localPath;
}

bool FtpReceiveServer::start(const QHostAddress &address, quint16 port)
{
    // A restart drops old sessions and clears the error and the list of stored files.
    stop();
    m_error.clear();
    m_stored.clear();
    // Starting needs an existing root folder and a user name.
    if (m_root.isEmpty() || !QFileInfo(m_root).isDir() || m_user.isEmpty()) {
        m_error = QStringLiteral("Empfangsordner oder Zugang fehlt");
        return false;
    }
    m_address = address;
    if (!m_server.listen(address, port)) {
        m_error = net::socketErrorText(m_server.serverError());
        return false;
    }
    return true;
}

void FtpReceiveServer::stop()
{
    m_server.close();
    // Sessions remove unfinished ".part" files as they go.
    m_sessions.clear();
}

bool FtpReceiveServer::isListening() const { return m_server.isListening(); }

quint16 FtpReceiveServer::port() const { return m_server.serverPort(); }

bool FtpReceiveServer::peerAllowed(const QHostAddress &address) const
{
    // Without a peer set, every address is refused.
    if (m_peer.isNull())
        return false;
    bool ok1 = false;
    bool ok2 = false;
    const quint32 a = address.toIPv4Address(&ok1);
    const quint32 b = m_peer.toIPv4Address(&ok2);
    return ok1 && ok2 ? a == b : address.isEqual(m_peer);
}

void FtpReceiveServer::acceptConnection()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        if (!peerAllowed(s->peerAddress())) {
            s->abort();
            s->deleteLater();
            continue;
        }
        // Over the limit the client gets a 300 answer, and the socket is deleted once it has
        // disconnected.
        if (static_cast<int>(m_sessions.size()) >= MaxConnections) {
            s->write("300 Too many connections. Try again later.\r\n");
            s->disconnectFromHost();
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            continue;
        }
        auto session = std::make_unique<Session>(this, s);
        Session *raw = session.get();
        // Keyed by the raw pointer, so forget() can erase by pointer.
        m_sessions.emplace(raw, std::move(session));
        Q_EMIT clientConnected(s->peerAddress());
    }
}

bool FtpReceiveServer::tryLogin(const QString &user, const QString &password, QString &reply)
{
    // Once used, every further login fails, even a correct one, until setCredentials() is called
    // again.
    if (m_loginUsed) {
        reply = QStringLiteral("Login not possible");
        return false;
    }
    // Both compared in full, so the time taken tells nothing about where they differ.
    const QByteArray u1 = user.toUtf8(), u2 = m_user.toUtf8();
    const QByteArray p1 = password.toUtf8(), p2 = m_password.toUtf8();
    auto same = [](const QByteArray &a, const QByteArray &b) {
        // The size difference is folded into diff, and the loop covers the shorter length: "abc"
        // against "abd" differs only in the last byte and gives false.
        unsigned diff = static_cast<unsigned>(a.size() ^ b.size());
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
            diff |= static_cast<unsigned char>(a[i] ^ b[i]);
        return diff == 0;
    };
    // A single & makes both comparisons run every time.
    const bool ok = same(u1, u2) & same(p1, p2);
    if (!ok) {
        reply = QStringLiteral("Login incorrect");
        return false;
    }
    m_loginUsed = true;
    reply = QStringLiteral("Logged in");
    return true;
}

// Erasing the entry destroys the session.
void FtpReceiveServer::forget(Session *session) { m_sessions.erase(session); }

} // namespace ftp
