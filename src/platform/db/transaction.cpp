/*
 * Wraps a Firebird transaction on a Connection: start turns the textual parameters into a
 * transaction parameter block and opens the handle, and commit or rollback ends it. The
 * transaction registers as a client of its connection and keeps its own list of clients, calling
 * connectionClosing on each before it commits or rolls back for good. When its connection closes,
 * it ends itself by its default action. inTransaction just reports whether a handle is held.
 */
#include "platform/db/transaction.h"

#include "platform/db/fbapi.h"

#include <QPointer>

#include <algorithm>

using namespace Firebird;

namespace db {

struct Transaction::Private
{
    // A QPointer becomes null if the connection is destroyed first, so the destructor and
    // setConnection skip unregistering from it.
    QPointer<Connection> connection;
    QStringList params;
    Action defaultAction = Commit;
    fb::Ref<ITransaction> handle;
    std::vector<ConnectionClient *> clients;
};

Transaction::Transaction(Connection *connection, QObject *parent)
    : QObject(parent)
    , d(new Private)
{
    setConnection(connection);
}

Transaction::~Transaction()
{
    // An open transaction is rolled back on destruction whatever the default action, and any error
    // is swallowed so the destructor does not throw.
    try {
        if (inTransaction())
            rollback();
    } catch (...) { }
    d->handle.reset();
    if (d->connection)
        d->connection->unregisterClient(this);
}

void Transaction::setConnection(Connection *connection)
{
    if (d->connection == connection)
        return;
    // A running transaction keeps the connection it started on; changing it is refused.
    if (inTransaction())
        throw DatabaseError(0, QStringLiteral("Die Transaktion läuft noch"));
    if (d->connection)
        d->connection->unregisterClient(this);
    d->connection = connection;
    if (connection)
        connection->registerClient(this);
}

Connection *Transaction::connection() const
{
    return d->connection;
}

void Transaction::setParams(const QStringList &params)
{
    d->params = params;
}

QStringList Transaction::params() const
{
    return d->params;
}

void Transaction::setDefaultAction(Action action)
{
    d->defaultAction = action;
}

Transaction::Action Transaction::defaultAction() const
{
    return d->defaultAction;
}

void Transaction::start()
{
    if (inTransaction())
        throw DatabaseError(0, QStringLiteral("Die Transaktion läuft bereits"));
    if (!d->connection || !d->connection->connected())
        throw DatabaseError(0, QStringLiteral("Keine Verbindung zur Datenbank"));
    static const struct
    {
        const char *word;
        unsigned char tag;
    } words[] = {
        { "read_committed", isc_tpb_read_committed },
        { "rec_version", isc_tpb_rec_version },
        { "no_rec_version", isc_tpb_no_rec_version },
        { "nowait", isc_tpb_nowait },
        { "wait", isc_tpb_wait },
        { "concurrency", isc_tpb_concurrency },
        { "consistency", isc_tpb_consistency },
        { "read", isc_tpb_read },
        { "write", isc_tpb_write },
        { "autocommit", isc_tpb_autocommit },
        { "no_auto_undo", isc_tpb_no_auto_undo },
    };
    fb::Xpb tpb(IXpbBuilder::TPB);
    // Case, surrounding spaces and an isc_tpb_ prefix are ignored, and blank entries are skipped:
    // { "isc_tpb_read_committed", "REC_VERSION", " nowait " } gives three tags in that order.
    for (QString p : d->params) {
        p = p.trimmed().toLower();
        if (p.startsWith(QLatin1String("isc_tpb_")))
            p = p.mid(8);
        if (p.isEmpty())
            continue;
        bool known = false;
        for (const auto &w : words) {
            if (p == QLatin1String(w.word)) {
                tpb.tag(w.tag);
                known = true;
            }
        }
        // An unknown word throws before the server is asked, so no handle is opened.
        if (!known)
            throw DatabaseError(
                0, QStringLiteral("Unbekannter Transaktionsparameter \"%1\"").arg(p));
    }
    IAttachment *att = d->connection->attachment();
    fb::call([&](ThrowStatusWrapper *st) {
        d->handle.reset(att->startTransaction(st, tpb.length(), tpb.buffer()));
    });
}

void Transaction::ensureStarted()
{
    if (!inTransaction())
        start();
}

void Transaction::endClients()
{
    // The list is copied first because a client may unregister itself while closing.
    auto clients = d->clients;
    for (ConnectionClient *c : clients)
        c->connectionClosing();
}

void Transaction::commit()
{
    if (!inTransaction())
        throw DatabaseError(0, QStringLiteral("Keine aktive Transaktion"));
    // Clients are told before the commit, while the transaction still exists.
    endClients();
    fb::call([&](ThrowStatusWrapper *st) {
        d->handle->commit(st);
        d->handle.release(); // a successful commit releases the interface
    });
}

void Transaction::commitRetaining()
{
    if (!inTransaction())
        throw DatabaseError(0, QStringLiteral("Keine aktive Transaktion"));
    // The retaining variants keep the transaction open, so clients are not told.
    fb::call([&](ThrowStatusWrapper *st) { d->handle->commitRetaining(st); });
}

void Transaction::rollback()
{
    if (!inTransaction())
        throw DatabaseError(0, QStringLiteral("Keine aktive Transaktion"));
    endClients();
    fb::Status st;
    try {
        d->handle->rollback(st.get());
        d->handle.release();
    } catch (const FbException &e) {
        // The transaction is gone for us either way (a lost connection cannot roll back).
        d->handle.reset();
        // The error is passed on after the handle is dropped, so inTransaction reads false even
        // when rollback fails.
        fb::raise(e);
    }
}

void Transaction::rollbackRetaining()
{
    if (!inTransaction())
        throw DatabaseError(0, QStringLiteral("Keine aktive Transaktion"));
    fb::call([&](ThrowStatusWrapper *st) { d->handle->rollbackRetaining(st); });
}

bool Transaction::inTransaction() const
{
    return bool(d->handle);
}

ITransaction *Transaction::handle() const
{
    return d->handle.get();
}

void Transaction::registerClient(ConnectionClient *client)
{
    // Each client is kept at most once.
    if (std::find(d->clients.begin(), d->clients.end(), client) == d->clients.end())
        d->clients.push_back(client);
}

void Transaction::unregisterClient(ConnectionClient *client)
{
    d->clients.erase(std::remove(d->clients.begin(), d->clients.end(), client), d->clients.end());
}

void Transaction::connectionClosing()
{
    if (!inTransaction())
        return;
    try {
        // The retaining actions end the transaction fully, like their plain forms, because the
        // connection is going away.
        switch (d->defaultAction) {
        case Commit:
        case CommitRetaining:
            commit();
            break;
        case Rollback:
        case RollbackRetaining:
            rollback();
            break;
        }
    } catch (const DatabaseError &) {
        // The connection goes away now; a transaction that cannot end is dropped with it.
        endClients();
        d->handle.reset();
    }
}

} // namespace db
