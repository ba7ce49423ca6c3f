// The FTP module (pixelhorst-ftp): the client's work over libcurl, loaded with the first
// connection so that starting the program does not load libcurl and the libraries it brings.
#include "platform/ftp/ftpsession.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace ftp {

namespace {

// libcurl's global set-up is not thread-safe: it runs once, for the first session made on any
// thread.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QStringList components(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString encodedPath(const QStringList &parts)
{
    QString out;
    for (const QString &p : parts)
        out += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(p));
    return out;
}

// One libcurl handle with what its callbacks need.
struct Connection
{
    CURL *curl = nullptr;
    Target target;
    int timeout = 60;
    const std::atomic_bool *cancel = nullptr;
    QString lastReply; // the server's last answer line
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QIODevice *source = nullptr;
    QCryptographicHash *hash = nullptr;
    std::function<void(qint64, qint64)> progress;

    ~Connection() { close(); }

    void close()
    {
        if (curl)
            curl_easy_cleanup(curl); // sends QUIT on the open connection
        curl = nullptr;
    }

    QString baseUrl() const
    {
        QString host = target.host;
        if (host.contains(QLatin1Char(':')))
            host = QLatin1Char('[') + host + QLatin1Char(']');
        return QStringLiteral("ftp://%1:%2").arg(host).arg(target.port);
    }

    static int debug(CURL *, curl_infotype type, char *data, size_t size, void *user)
    {
        // Only the server's answers are kept: what we send contains the password.
        if (type == CURLINFO_HEADER_IN) {
            auto *self = static_cast<Connection *>(user);
            const QString line = QString::fromUtf8(data, static_cast<qsizetype>(size)).trimmed();
            if (!line.isEmpty())
                self->lastReply = line.section(QLatin1Char('\n'), -1).trimmed();
        }
        return 0;
    }

    // What a request would print (the size and date lines of a file's check, a listing):
    // nothing of a transfer goes to the program's standard output.
    static size_t discard(char *, size_t size, size_t count, void *) { return size * count; }

    static size_t read(char *buffer, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Connection *>(user);
        const qint64 got = self->source->read(buffer, static_cast<qint64>(size * count));
        if (got > 0 && self->hash)
            self->hash->addData(QByteArrayView(buffer, got));
        return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
    }

    static int xferInfo(void *user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
    {
        auto *self = static_cast<Connection *>(user);
        if (self->cancel && self->cancel->load())
            return 1;
        if (self->progress)
            self->progress(static_cast<qint64>(ulnow), static_cast<qint64>(ultotal));
        return 0;
    }

    void setup()
    {
        globalInit();
        curl = curl_easy_init();
        if (!curl)
            throw FtpError(QStringLiteral("FTP: keine Verbindung möglich"), QString());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout));
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(timeout));
        // A transfer that stalls for the time-out counts as failed.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeout));
        curl_easy_setopt(curl, CURLOPT_USERNAME, target.user.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, target.password.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS,
            static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
        curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Connection::debug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Connection::discard);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Connection::discard);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Connection::read);
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Connection::xferInfo);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    }

    // What a failure of libcurl means, in words the user reads.
    static QString germanReason(CURLcode rc)
    {
        switch (rc) {
        case CURLE_ABORTED_BY_CALLBACK:
            return QStringLiteral("abgebrochen");
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("Servername unbekannt");
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("Server nicht erreichbar");
        case CURLE_LOGIN_DENIED:
            return QStringLiteral("Anmeldung abgelehnt");
        case CURLE_OPERATION_TIMEDOUT:
            return QStringLiteral("Zeitüberschreitung");
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_UPLOAD_FAILED:
        case CURLE_QUOTE_ERROR:
            return QStringLiteral("vom Server abgelehnt");
        case CURLE_REMOTE_DISK_FULL:
            return QStringLiteral("kein Platz auf dem Server");
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return QStringLiteral("Verbindung unterbrochen");
        case CURLE_READ_ERROR:
            return QStringLiteral("Datei nicht lesbar");
        default:
            return QStringLiteral("Übertragungsfehler");
        }
    }

    void perform(const QString &what)
    {
        lastReply.clear();
        errorBuffer[0] = 0;
        const CURLcode rc = curl_easy_perform(curl);
        if (rc == CURLE_OK)
            return;
        // curl's own texts never hold the password (it is passed apart from the address); they
        // are English and go to the log only.
        const QString library = rc == CURLE_ABORTED_BY_CALLBACK
            ? QString()
            : QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc)).trimmed();
        const QString reply = rc == CURLE_ABORTED_BY_CALLBACK ? QString() : lastReply;
        if (rc == CURLE_LOGIN_DENIED || rc == CURLE_COULDNT_CONNECT || rc == CURLE_OPERATION_TIMEDOUT)
            close();
        throw FtpError(what + QStringLiteral(" (") + germanReason(rc) + QLatin1Char(')'), reply,
            library);
    }
};

// The client's work on one libcurl handle. The handle keeps the control connection open between
// requests; each request names its folder in the address.
class CurlSession final : public detail::Session
{
public:
    void setTimeout(int seconds) override;
    void setCancelFlag(const std::atomic_bool *cancel) override;
    void connect(const Target &target) override;
    bool isConnected() const override;
    void changeDir(const QString &remoteFolder) override;
    QString currentDir() const override { return m_dir; }
    void upload(const QString &localFile, const QString &remoteName,
        const std::function<void(qint64, qint64)> &progress, QCryptographicHash *hash) override;
    void uploadFrom(QIODevice &source, qint64 size, const QString &remoteName,
        const std::function<void(qint64, qint64)> &progress) override;
    void uploadViaPart(const QString &localFile, const QString &remoteName) override;
    void disconnect() override;

private:
    // shownName: how a failure names the file (remoteName when empty).
    void sendFile(const QString &localFile, const QString &remoteName,
        const std::function<void(qint64, qint64)> &progress, QCryptographicHash *hash,
        const QString &shownName = QString());
    void send(QIODevice &source, qint64 size, const QString &remoteName,
        const std::function<void(qint64, qint64)> &progress, QCryptographicHash *hash,
        const QString &shownName = QString());

    std::unique_ptr<Connection> d = std::make_unique<Connection>();
    QString m_dir;
};

void CurlSession::setTimeout(int seconds) { d->timeout = seconds > 0 ? seconds : 60; }

void CurlSession::setCancelFlag(const std::atomic_bool *cancel) { d->cancel = cancel; }

void CurlSession::connect(const Target &target)
{
    disconnect();
    d->target = target;
    d->setup();
    m_dir.clear();
    curl_easy_setopt(d->curl, CURLOPT_URL, (d->baseUrl() + QLatin1Char('/')).toUtf8().constData());
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(d->curl, CURLOPT_UPLOAD, 0L);
    try {
        d->perform(QStringLiteral("FTP-Anmeldung bei %1 fehlgeschlagen").arg(target.host));
    } catch (...) {
        d->close();
        throw;
    }
}

bool CurlSession::isConnected() const { return d->curl != nullptr; }

void CurlSession::changeDir(const QString &remoteFolder)
{
    if (!d->curl)
        throw FtpError(QStringLiteral("FTP: nicht verbunden"), QString());
    const QStringList parts = components(remoteFolder);
    curl_easy_setopt(d->curl, CURLOPT_URL,
        (d->baseUrl() + encodedPath(parts) + QLatin1Char('/')).toUtf8().constData());
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(d->curl, CURLOPT_UPLOAD, 0L);
    d->perform(QStringLiteral("FTP-Ordner %1 nicht erreichbar").arg(remoteFolder));
    m_dir = parts.join(QLatin1Char('/'));
}

void CurlSession::upload(const QString &localFile, const QString &remoteName,
    const std::function<void(qint64, qint64)> &progress, QCryptographicHash *hash)
{
    if (!d->curl)
        throw FtpError(QStringLiteral("FTP: nicht verbunden"), QString());
    sendFile(localFile, remoteName, progress, hash);
}

void CurlSession::sendFile(const QString &localFile, const QString &remoteName,
    const std::function<void(qint64, qint64)> &progress, QCryptographicHash *hash,
    const QString &shownName)
{
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        throw FtpError(QStringLiteral("Datei %1 kann nicht gelesen werden").arg(localFile), QString());
    send(file, file.size(), remoteName, progress, hash, shownName);
}

void CurlSession::uploadFrom(QIODevice &source, qint64 size, const QString &remoteName,
    const std::function<void(qint64, qint64)> &progress)
{
    if (!d->curl)
        throw FtpError(QStringLiteral("FTP: nicht verbunden"), QString());
    send(source, size, remoteName, progress, nullptr);
}

void CurlSession::send(QIODevice &source, qint64 size, const QString &remoteName,
    const std::function<void(qint64, qint64)> &progress, QCryptographicHash *hash,
    const QString &shownName)
{
    const QStringList parts = components(m_dir) + components(remoteName);
    if (components(remoteName).isEmpty())
        throw FtpError(QStringLiteral("FTP: kein Dateiname für %1").arg(remoteName), QString());
    d->source = &source;
    d->progress = progress;
    d->hash = hash;
    curl_easy_setopt(d->curl, CURLOPT_URL, (d->baseUrl() + encodedPath(parts)).toUtf8().constData());
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(d->curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(d->curl, CURLOPT_APPEND, 0L);
    curl_easy_setopt(d->curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    struct Reset
    {
        Connection *d;
        ~Reset()
        {
            d->source = nullptr;
            d->progress = nullptr;
            d->hash = nullptr;
            if (d->curl)
                curl_easy_setopt(d->curl, CURLOPT_UPLOAD, 0L);
        }
    } reset { d.get() };
    d->perform(QStringLiteral("Hochladen von %1 fehlgeschlagen")
                   .arg(shownName.isEmpty() ? remoteName : shownName));
}

// Commands sent after a request, in the folder the request ended in.
class CommandList
{
public:
    explicit CommandList(const QStringList &commands)
    {
        for (const QString &c : commands)
            m_list = curl_slist_append(m_list, c.toUtf8().constData());
    }
    ~CommandList() { curl_slist_free_all(m_list); }
    CommandList(const CommandList &) = delete;
    CommandList &operator=(const CommandList &) = delete;
    curl_slist *get() const { return m_list; }

private:
    curl_slist *m_list = nullptr;
};

void CurlSession::uploadViaPart(const QString &localFile, const QString &remoteName)
{
    if (!d->curl)
        throw FtpError(QStringLiteral("FTP: nicht verbunden"), QString());
    const QStringList nameParts = components(remoteName);
    // The name goes into FTP commands as it stands: no line breaks may end a command early.
    if (nameParts.isEmpty() || remoteName.contains(QLatin1Char('\r'))
        || remoteName.contains(QLatin1Char('\n')))
        throw FtpError(QStringLiteral("FTP: ungültiger Dateiname für %1").arg(localFile), QString());
    const QString name = nameParts.last();
    // The helper files are ours alone: the user reads only the picture's name.
    const QString part = name + QStringLiteral(".part");
    const QString aside = name + QStringLiteral(".bisher");
    const QStringList folder = nameParts.mid(0, nameParts.size() - 1);
    // Commands run after a request that only enters the file's folder.
    const QStringList dir = components(m_dir) + folder;
    const auto commandsIn = [&](const QStringList &commands) {
        CommandList list(commands);
        curl_easy_setopt(d->curl, CURLOPT_URL,
            (d->baseUrl() + encodedPath(dir) + QLatin1Char('/')).toUtf8().constData());
        curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(d->curl, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(d->curl, CURLOPT_POSTQUOTE, list.get());
        struct Reset
        {
            Connection *d;
            ~Reset()
            {
                if (d->curl)
                    curl_easy_setopt(d->curl, CURLOPT_POSTQUOTE, nullptr);
            }
        } reset { d.get() };
        d->perform(QString());
    };
    const auto rename = [&](const QString &from, const QString &to) {
        commandsIn({ QStringLiteral("RNFR ") + from, QStringLiteral("RNTO ") + to });
    };
    // Whether the folder holds a file of that name: yes, no, or the server cannot say.
    enum class Presence { Yes, No, Unknown };
    const auto presenceOf = [&](const QString &file) {
        if (!d->curl)
            return Presence::Unknown;
        curl_easy_setopt(d->curl, CURLOPT_URL,
            (d->baseUrl() + encodedPath(dir + QStringList { file })).toUtf8().constData());
        curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(d->curl, CURLOPT_UPLOAD, 0L);
        const CURLcode rc = curl_easy_perform(d->curl);
        return rc == CURLE_OK                   ? Presence::Yes
            : rc == CURLE_REMOTE_FILE_NOT_FOUND ? Presence::No
                                                : Presence::Unknown;
    };
    // A server that cannot say counts as holding one, so the user is never told a file is gone
    // that may be there.
    const auto remoteFileExists = [&](const QString &file) {
        return presenceOf(file) != Presence::No;
    };
    // A failed upload or rename leaves no half file behind where the server lets us delete it.
    const auto removePart = [&] {
        if (!d->curl)
            return; // the connection was given up (refused login, server gone)
        try {
            commandsIn({ QStringLiteral("DELE ") + part });
        } catch (const FtpError &) {
        }
    };
    // The first error is the one reported, told with the picture's name (a command's error
    // says only the reason, in brackets).
    const auto failure = [&](const FtpError &e, const QString &what) {
        return FtpError(what + e.message(), e.serverReply(), e.libraryText());
    };

    const QString notStored = QStringLiteral("%1 wurde nicht auf dem Server gespeichert").arg(name);
    const QString notReplaced = QStringLiteral("%1 wurde auf dem Server nicht ersetzt, die "
                                               "bisherige Datei bleibt dort erhalten")
                                    .arg(name);

    // A replace that was cut off (the program killed) after moving the earlier copy aside
    // leaves "<name>.bisher", which on a server that does not rename over would block every
    // later replace. It is ours: when no complete copy has the name (only a finished upload is
    // ever renamed to it) it is put back, else it goes. Whatever the server refuses here, the
    // replace goes on as it would have.
    if (presenceOf(aside) == Presence::Yes) {
        try {
            switch (presenceOf(name)) {
            case Presence::No:
                rename(aside, name);
                break;
            case Presence::Yes:
                commandsIn({ QStringLiteral("DELE ") + aside });
                break;
            case Presence::Unknown:
                break; // nothing is removed that might be the only copy
            }
        } catch (const FtpError &) { }
    }
    try {
        sendFile(localFile, (folder + QStringList { part }).join(QLatin1Char('/')), {}, nullptr,
            name);
    } catch (const FtpError &) {
        removePart();
        throw;
    }
    try {
        rename(part, name);
        return;
    } catch (const FtpError &e) {
        if (!d->curl)
            throw failure(e, notStored);
        // Some servers do not rename over an existing file. The file already there stays until
        // the new one has its name: it is moved aside first and deleted only then, never before,
        // so a server that refuses renames keeps its copy.
        try {
            rename(name, aside);
        } catch (const FtpError &) {
            const bool existed = d->curl && remoteFileExists(name);
            removePart();
            throw failure(e, existed ? notReplaced : notStored);
        }
    }
    try {
        rename(part, name);
    } catch (const FtpError &e) {
        bool restored = false;
        if (d->curl) {
            try {
                rename(aside, name);
                restored = true;
            } catch (const FtpError &) { }
        }
        removePart();
        throw failure(e,
            restored ? notReplaced
                     : QStringLiteral("%1 wurde auf dem Server nicht ersetzt, die bisherige Datei "
                                      "liegt dort als %2")
                           .arg(name, aside));
    }
    try {
        commandsIn({ QStringLiteral("DELE ") + aside });
    } catch (const FtpError &) {
        // The new copy has its name; an old one the server will not let go of does no harm.
    }
}

void CurlSession::disconnect()
{
    d->close();
    m_dir.clear();
}

} // namespace
} // namespace ftp

extern "C" __attribute__((visibility("default"))) ftp::detail::Session *pixelhorst_ftp_create_session()
{
    return new ftp::CurlSession;
}
