#pragma once

// What the FTP client and the program's FTP module (pixelhorst-ftp, the only part that links
// libcurl) exchange: a session object made by the module that does the client's work. Both sides
// are built together, so C++ types cross the boundary, and an ftp::FtpError the module raises is
// caught by the program as that type (the class is defined once, here and in ftpclient.h, with
// its type information emitted on both sides under one name).
#include "platform/ftp/ftpclient.h"

namespace ftp::detail {

// One FTP connection: the FtpClient's members, with the same meaning and the same errors.
class Session
{
public:
    virtual ~Session() = default;
    virtual void setTimeout(int seconds) = 0;
    virtual void setCancelFlag(const std::atomic_bool *cancel) = 0;
    virtual void connect(const Target &target) = 0;
    virtual bool isConnected() const = 0;
    virtual void changeDir(const QString &remoteFolder) = 0;
    virtual QString currentDir() const = 0;
    virtual void upload(const QString &localFile, const QString &remoteName,
        const std::function<void(qint64 sent, qint64 total)> &progress,
        QCryptographicHash *hash) = 0;
    virtual void uploadFrom(QIODevice &source, qint64 size, const QString &remoteName,
        const std::function<void(qint64 sent, qint64 total)> &progress) = 0;
    virtual void uploadViaPart(const QString &localFile, const QString &remoteName) = 0;
    virtual void disconnect() = 0;
};

// Never throws; the session is the caller's.
using CreateSession = Session *(*)();
inline constexpr const char *kCreateSessionEntry = "pixelhorst_ftp_create_session";

} // namespace ftp::detail
