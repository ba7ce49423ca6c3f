#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

class QCryptographicHash;
class QIODevice;

// FTP uploads over libcurl: one connection object that logs in once, changes into (or creates)
// remote folders and uploads any number of files, replacing files of the same name. Passive
// mode, IPv4. Errors carry the server's last answer, never the password. libcurl is in the
// program's FTP module, loaded with the first connection; when the module is missing, connect()
// raises an FtpError with the module's German text.
namespace ftp {

// Raised by the program and by its FTP module alike: everything is inline, so both build the
// same class. What it says to the user is German; the FTP library's own (English) text and the
// server's answer are kept apart for the log.
class FtpError : public std::runtime_error
{
public:
    FtpError(const QString &message, const QString &serverReply, const QString &libraryText = {})
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_serverReply(serverReply)
        , m_libraryText(libraryText)
    { }
    // What went wrong, in German, for a message box.
    QString message() const { return m_message; }
    // The server's last answer line ("550 ..."), empty when the server said nothing.
    QString serverReply() const { return m_serverReply; }
    // The FTP library's description of the failure (English), empty when there is none.
    QString libraryText() const { return m_libraryText; }
    // The line for the log: the message, the library's text and the server's answer. None of
    // them holds the password (it never is part of an address or a command we log).
    QString logText() const
    {
        QString line = m_message;
        if (!m_libraryText.isEmpty())
            line += QStringLiteral(" [") + m_libraryText + QLatin1Char(']');
        if (!m_serverReply.isEmpty())
            line += QStringLiteral(" Server: ") + m_serverReply;
        return line;
    }

private:
    QString m_message;
    QString m_serverReply;
    QString m_libraryText;
};

namespace detail {
class Session;
} // namespace detail

struct Target
{
    QString host;
    quint16 port = 21;
    QString user;
    QString password;
};

class FtpClient
{
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    // Seconds for the connection to be made and for any answer or data to arrive.
    void setTimeout(int seconds);
    // Asked while data flows; true ends the current upload with an FtpError.
    void setCancelFlag(const std::atomic_bool *cancel);

    // Connects and logs in; raises FtpError when the server cannot be reached or refuses the
    // login.
    void connect(const Target &target);
    bool isConnected() const;
    // Makes the remote folder (relative to the login folder, "/" separated, "" or "/" for the
    // login folder) the current one, creating each missing component.
    void changeDir(const QString &remoteFolder);
    QString currentDir() const;
    // Uploads a local file as remoteName into the current folder (remoteName may hold further
    // "/"-separated folders, created when missing), replacing a file of that name. progress gets
    // the bytes sent so far and the total; hash (when given) gets every byte sent, so a file is
    // read only once. Raises FtpError.
    void upload(const QString &localFile, const QString &remoteName,
        const std::function<void(qint64 sent, qint64 total)> &progress = {},
        QCryptographicHash *hash = nullptr);
    // Uploads size bytes read from source (which stays the caller's) as remoteName, like
    // upload(). Raises FtpError, also when source gives fewer bytes than announced.
    void uploadFrom(QIODevice &source, qint64 size, const QString &remoteName,
        const std::function<void(qint64 sent, qint64 total)> &progress = {});
    // The same, but the data goes to "<remoteName>.part" first and is renamed to remoteName
    // once it is complete, so an interrupted upload never leaves a half file under that name. A
    // file of that name already on the server stays until the new one replaces it: a server that
    // does not rename over it gets it moved aside ("<remoteName>.bisher") and deleted only once
    // the new file has its name; a server that refuses renames keeps it as it is. When the
    // upload or the rename fails, the ".part" file is deleted where the server still answers
    // and allows it. A "<remoteName>.bisher" that an upload cut off before its end left
    // behind is put back under remoteName when no file has that name, else deleted, before the
    // new file goes up. Errors name the file by remoteName, never by its helper files. Nothing
    // of a transfer is written to standard output.
    void uploadViaPart(const QString &localFile, const QString &remoteName);
    // Ends the session (QUIT) and closes the connection.
    void disconnect();

private:
    std::unique_ptr<detail::Session> d; // made by the module with the first connection
    int m_timeout = 60;
    const std::atomic_bool *m_cancel = nullptr;
};

} // namespace ftp
