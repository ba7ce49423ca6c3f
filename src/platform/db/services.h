#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace db {

struct DatabaseName;

// The server's service manager: on the embedded engine ("service_mgr" of this process) or on a
// server ("host:service_mgr", "host/port:service_mgr"). A service attaches with user name and
// password as parameters, starts one action, delivers its output line by line and detaches;
// the destructor detaches in every case. Errors raise DatabaseError.
class Service : public QObject
{
    Q_OBJECT
public:
    enum Protocol { Local, TcpIp, NamedPipes, Spx };
    // Receives each output line; it may let the user interface process events.
    using LineHandler = std::function<void(const QString &line)>;

    explicit Service(QObject *parent = nullptr);
    ~Service() override;

    // Local means the embedded engine. Named pipes and SPX exist on Windows only and are
    // reached like TCP/IP elsewhere.
    void setProtocol(Protocol protocol);
    Protocol protocol() const;
    // "host" or "host/port"; ignored for Local.
    void setServerName(const QString &server);
    QString serverName() const;
    // Takes protocol and server from a database name; the path goes to setDatabaseName().
    void setFromDatabaseName(const DatabaseName &name);

    // "user_name=…", "password=…", "sql_role_name=…" lines, as for connections.
    void setParams(const QStringList &params);
    QStringList params() const;
    void setUserName(const QString &user);
    void setPassword(const QString &password);

    // The database the action works on (path on the server); not used by every action.
    void setDatabaseName(const QString &path);
    QString databaseName() const;

    void attach();
    void detach();
    bool attached() const;

    // After an action has started: true once the output has ended.
    bool atEnd() const;
    // Waits for the next output line (without the trailing blanks the server pads lines
    // with); returns an empty string at the end (check atEnd()).
    QString nextLine();
    // Reads every remaining output line into the handler. The end of the output is no line
    // of its own: an action without output (a healthy full validation) calls it never.
    void readAll(const LineHandler &onLine);

protected:
    // Starts an action from its request buffer (SPB); subclasses build the request.
    void startAction(const QByteArray &request);
    // Asks the service manager for items once; returns the raw reply.
    QByteArray query(const QByteArray &items, int bufferSize = 65000);

    struct Private;
    std::unique_ptr<Private> d;
};

// Backup of one database to one file on the server's file system.
class BackupService : public Service
{
    Q_OBJECT
public:
    using Service::Service;
    void setBackupFile(const QString &file);
    void setVerbose(bool verbose);
    void start();
    // attach, start, read all lines, detach (also after an error).
    void run(const LineHandler &onLine);

private:
    QString m_file;
    bool m_verbose = false;
};

// Restore of a backup file into a new database (an existing file is never overwritten
// unless replace is set).
class RestoreService : public Service
{
    Q_OBJECT
public:
    using Service::Service;
    void setBackupFile(const QString &file);
    void setVerbose(bool verbose);
    void setPageBuffers(int buffers); // 0: the database's default
    void setReadOnly(bool readOnly);
    void setReplace(bool replace);
    void start();
    void run(const LineHandler &onLine);

private:
    QString m_file;
    bool m_verbose = false;
    int m_pageBuffers = 0;
    bool m_readOnly = false;
    bool m_replace = false;
};

// Validation: online (the database stays in use) or full, which checks every page, ignores
// checksums and needs exclusive access.
class ValidationService : public Service
{
    Q_OBJECT
public:
    enum Mode { Online, Full };
    using Service::Service;
    void setMode(Mode mode);
    // Online: how long to wait for a table a running transaction has written to (0: the
    // server's default); such a table is reported and skipped.
    void setLockTimeout(int seconds);
    void start();
    void run(const LineHandler &onLine);

private:
    Mode m_mode = Full;
    int m_lockTimeout = 0;
};

// Database statistics (header, data and index pages).
class StatisticsService : public Service
{
    Q_OBJECT
public:
    using Service::Service;
    void start();
    void run(const LineHandler &onLine);
};

// The server's log file.
class LogService : public Service
{
    Q_OBJECT
public:
    using Service::Service;
    void start();
    void run(const LineHandler &onLine);
};

// Shutdown and bring-online of one database. Each call attaches and detaches by itself when
// the service is not attached.
class ConfigService : public Service
{
    Q_OBJECT
public:
    using Service::Service;
    // Full shutdown; waitSeconds 0 forces it at once.
    void shutdownDatabase(int waitSeconds = 0);
    // Maintenance shutdown: new attachments are refused except the administrator's and the
    // owner's; fails (DatabaseError) when other attachments are still there after waitSeconds,
    // instead of forcing them off.
    void shutdownForMaintenance(int waitSeconds = 0);
    void bringDatabaseOnline();
};

// A user of the server's security database.
struct ServerUser
{
    QString userName;
    QString password; // written only; never read back
    QString firstName;
    QString middleName;
    QString lastName;
    int userId = 0;
    int groupId = 0;
};

// Server users. Each call attaches and detaches by itself when the service is not attached.
class SecurityService : public Service
{
    Q_OBJECT
public:
    using Service::Service;
    QList<ServerUser> displayUsers();
    void addUser(const ServerUser &user);
    // Writes the names, and the password when it is not empty.
    void modifyUser(const ServerUser &user);
    // Sets only the password; the names stay as they are. Any user may do this for himself.
    void setUserPassword(const QString &userName, const QString &password);
    void deleteUser(const QString &userName);

private:
    void runUserAction(int action, const ServerUser &user, bool withNames);
};

} // namespace db
