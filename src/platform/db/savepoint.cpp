/*
 * Sets a named savepoint on construction. Through its own Query on the given transaction, it then
 * releases the savepoint, rolls back to it or forgets it; each of these ends it, and the
 * destructor rolls back a savepoint that is still active.
 */
#include "platform/db/savepoint.h"

#include "platform/db/databaseerror.h"
#include "platform/db/transaction.h"

#include <QRegularExpression>

namespace db {

Savepoint::Savepoint(Connection &connection, Transaction &transaction, const QString &name)
    : m_name(name.toUpper())
    , m_query(&connection, &transaction)
{
    // The name is pasted into SQL text, so only identifiers of at most 63 characters, checked
    // after upper-casing, are accepted.
    static const QRegularExpression identifier(QStringLiteral("^[A-Z][A-Z0-9_$]{0,62}$"));
    if (!identifier.match(m_name).hasMatch())
        throw DatabaseError(0, QStringLiteral("Ungültiger Name eines Sicherungspunkts: ") + name);
    transaction.ensureStarted();
    run(QStringLiteral("SAVEPOINT ") + m_name);
    m_active = true;
}

Savepoint::~Savepoint()
{
    if (!m_active)
        return;
    try {
        rollback();
    } catch (...) {
        // The transaction itself is gone; nothing of the work can have stayed.
    }
}

void Savepoint::release()
{
    if (!m_active)
        return;
    // The flag is cleared before the statement runs, so the destructor does not repeat a failing
    // statement.
    m_active = false;
    run(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}

void Savepoint::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
}

void Savepoint::dismiss() { m_active = false; }

void Savepoint::run(const QString &sql)
{
    m_query.close();
    m_query.setSql(sql);
    m_query.execQuery();
}

} // namespace db
