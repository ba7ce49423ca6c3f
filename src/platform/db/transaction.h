#pragma once

#include "platform/db/connection.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace Firebird {
class ITransaction;
}

namespace db {

// A transaction of one connection. Parameters are the usual words: "read_committed",
// "rec_version", "no_rec_version", "nowait", "wait", "concurrency", "consistency", "read",
// "write" (an optional "isc_tpb_" prefix is accepted). Without parameters the server's default
// (concurrency, wait, write) applies.
//
// A plain commit or rollback closes every dataset and query running in the transaction; the
// retaining forms keep their cursors and blob ids valid, which is how the catalogue's one
// long-lived transaction is ended after each change.
class Transaction
    : public QObject
    , public ConnectionClient
{
    Q_OBJECT
public:
    enum Action { Commit, CommitRetaining, Rollback, RollbackRetaining };

    explicit Transaction(Connection *connection = nullptr, QObject *parent = nullptr);
    ~Transaction() override;

    void setConnection(Connection *connection);
    Connection *connection() const;

    void setParams(const QStringList &params);
    QStringList params() const;

    // What ends the transaction when its connection closes.
    void setDefaultAction(Action action);
    Action defaultAction() const;

    void start();
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    bool inTransaction() const;
    // Starts the transaction unless it runs already (datasets and queries call this).
    void ensureStarted();

    // The running transaction for code of this layer; nullptr when none runs.
    Firebird::ITransaction *handle() const;

    // Datasets and queries that must close with a plain commit or rollback.
    void registerClient(ConnectionClient *client);
    void unregisterClient(ConnectionClient *client);

    void connectionClosing() override;

private:
    void endClients();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace db
