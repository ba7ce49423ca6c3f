/*
 * Forwards every FTP operation to a session object that the "ftp" module creates on the first
 * connect(). The timeout and cancel flag are stored here so that a session made later still gets
 * them, and they are passed on at once when a session already exists. Transfer and folder calls
 * raise FtpError when no session exists yet, while isConnected() and currentDir() answer false or
 * empty instead.
 */
#include "platform/ftp/ftpclient.h"

#include "platform/ftp/ftpsession.h"
#include "platform/modules/modules.h"

namespace ftp {

namespace {

FtpError notConnected()
{
    return FtpError(QStringLiteral("FTP: nicht verbunden"), QString());
}

} // namespace

FtpClient::FtpClient() = default;

FtpClient::~FtpClient() = default;

void FtpClient::setTimeout(int seconds)
{
    // Zero or a negative value falls back to 60 seconds, e.g. setTimeout(0) stores 60.
    m_timeout = seconds > 0 ? seconds : 60;
    if (d)
        d->setTimeout(m_timeout);
}

void FtpClient::setCancelFlag(const std::atomic_bool *cancel)
{
    m_cancel = cancel;
    if (d)
        d->setCancelFlag(cancel);
}

void FtpClient::connect(const Target &target)
{
    // Any earlier session is ended first; the session object itself is kept and reused for the new
    // target.
    disconnect();
    if (!d) {
        try {
            const auto create = modules::entry<detail::CreateSession>(QStringLiteral("ftp"),
                detail::kCreateSessionEntry, QStringLiteral("das Hochladen per FTP"));
            // The module entry is looked up only while d is null, so the module is asked for a
            // session once per client.
            d.reset(create());
        } catch (const modules::ModuleError &e) {
            // Callers show it as they show a connection that failed.
            throw FtpError(e.text(), QString());
        }
        // The new session gets the settings that were stored before it existed.
        d->setTimeout(m_timeout);
        d->setCancelFlag(m_cancel);
    }
    d->connect(target);
}

bool FtpClient::isConnected() const { return d && d->isConnected(); }

void FtpClient::changeDir(const QString &remoteFolder)
{
    if (!d)
        throw notConnected();
    d->changeDir(remoteFolder);
}

QString FtpClient::currentDir() const
{
    // Without a session this answers an empty string rather than raising notConnected().
    return d ? d->currentDir() : QString();
}

void FtpClient::upload(const QString &localFile, const QString &remoteName,
    const std::function<void(qint64, qint64)> &progress, QCryptographicHash *hash)
{
    if (!d)
        throw notConnected();
    d->upload(localFile, remoteName, progress, hash);
}

void FtpClient::uploadFrom(QIODevice &source, qint64 size, const QString &remoteName,
    const std::function<void(qint64, qint64)> &progress)
{
    if (!d)
        throw notConnected();
    d->uploadFrom(source, size, remoteName, progress);
}

void FtpClient::uploadViaPart(const QString &localFile, const QString &remoteName)
{
    if (!d)
        throw notConnected();
    d->uploadViaPart(localFile, remoteName);
}

void FtpClient::disconnect()
{
    // d stays, so a later connect() reuses it; without a session this does nothing.
    if (d)
        d->disconnect();
}

} // namespace ftp
