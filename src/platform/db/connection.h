#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace Firebird {
class IAttachment;
}

namespace db {

class Transaction;

// The parts of a database name: "path" (embedded engine), "host:path" or "host/port:path".
// A single letter before the first colon is a drive ("C:\data\x.fdb"), not a host. Names
// written for named pipes ("\\host\path") and SPX ("host@C:\path") name a server as well;
// toString() gives them in the "host:path" form.
struct DatabaseName
{
    QString host; // empty for the embedded engine
    int port = 0; // 0: the server's default port
    QString path;

    bool isLocal() const { return host.isEmpty(); }
    // "host" or "host/port"; empty when local.
    QString server() const;
    // The name as the client library takes it.
    QString toString() const;
    static DatabaseName parse(const QString &name);
};

// The folder where this process's embedded engine keeps its lock and shared-memory files: the
// folder FIREBIRD_LOCK names when the environment sets one; else the engine's own default when
// this user may use it (it belongs to the server package's group); else "pixelhorst-firebird" in
// the user's runtime folder (the application data folder's "firebird-lock" when there is none).
// The choice is the same for every process of one user, so two instances on one catalogue see
// each other's locks. Made once, before the first attachment (private to the user when created
// here); a server connection does not use it.
QString EmbeddedLockFolder();

// Starts the embedded engine in the background while the program is busy with other things:
// a thread attaches once to the local database file `databaseName` names and leaves it again,
// so that the engine's first start (its plug-ins, character sets and the libraries it searches
// for) is paid in parallel. Every later use of the engine, from any thread, waits until that
// thread has finished, so no session ever meets the short-lived attachment. Nothing happens for
// a server name or a file that does not exist; failures are left to the real attachment.
void WarmUpEmbeddedEngine(const QString &databaseName);

// The client library ends every connection of the process by itself when the process receives
// SIGTERM or SIGINT. A program that ends itself on those signals (its windows post what they
// hold, then it closes its connections) tells the library to leave them alone; the signals then
// do only what the program's own handlers do.
void LeaveTerminationSignalsToProgram();

// Anything that holds server resources of a connection (datasets, queries, transactions).
// The connection closes them all before it detaches.
class ConnectionClient
{
public:
    virtual ~ConnectionClient() = default;
    virtual void connectionClosing() = 0;
};

// One attachment to a database. A plain path attaches through the embedded engine (never
// silently through a local server); "host:path" and "host/port:path" go to a server. There is
// no login prompt: user name, password and role are parameters. The connection uses no
// character set; text is converted to and from Windows-1252 at this layer's boundary.
class Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    void setDatabaseName(const QString &name);
    QString databaseName() const;

    // Connection parameters as lines "user_name=…", "password=…", "sql_role_name=…"
    // (names compare without regard to case; other lines are kept but not used).
    void setParams(const QStringList &params);
    QStringList params() const;
    void setUserName(const QString &user);
    QString userName() const;
    void setPassword(const QString &password);
    QString password() const;
    void setRoleName(const QString &role);
    QString roleName() const;

    // The transaction datasets and queries use when they name none.
    void setDefaultTransaction(Transaction *transaction);
    Transaction *defaultTransaction() const;

    // Attaches; raises DatabaseError (335544472 for a rejected login, 335544344 for a file that
    // cannot be opened). Emits afterConnect once attached. Opening an open connection does nothing.
    void open();
    // Closes every dataset and query bound to the connection, ends its transactions with their
    // default action (a retaining action becomes its plain form) and detaches.
    void close();
    bool connected() const;

    // Database information; each call asks the server.
    QStringList attachedUserNames() const; // one entry per attachment
    int odsMajor() const;
    int odsMinor() const;
    double odsVersion() const; // major.minor, for example 12.0
    int pageSize() const;
    qint64 allocatedPages() const;
    bool readOnly() const;

    // The characters a text column (CHAR or VARCHAR) of a table holds; 0 for a column that is
    // unknown or holds no text. The lengths of every text column are read from the system tables
    // once per attachment. The connection has no character set, so a column of n bytes holds n
    // characters of the catalogue's 8-bit code page.
    int textColumnLength(const QString &table, const QString &column);

    // The attachment for code of this layer; nullptr while disconnected.
    Firebird::IAttachment *attachment() const;

    void registerClient(ConnectionClient *client);
    void unregisterClient(ConnectionClient *client);

Q_SIGNALS:
    void afterConnect(db::Connection *connection);
    void beforeDisconnect(db::Connection *connection);
    void afterDisconnect(db::Connection *connection);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace db
