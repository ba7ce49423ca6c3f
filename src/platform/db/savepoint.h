#pragma once

#include "platform/db/query.h"

#include <QString>

namespace db {

class Connection;
class Transaction;

// A savepoint inside a running transaction: the statements run after it can be taken back
// without touching what the transaction held before. Undone on destruction unless released or
// dismissed, so an exception between the two leaves nothing of the work behind.
//
// The catalogue's long-lived transaction is ended by retaining commits, which end its
// savepoints too: work that reached such a commit is durable, and dismiss() says so.
class Savepoint
{
public:
    // Name: an SQL identifier (letters, digits, "_", "$", starting with a letter); raises
    // DatabaseError for anything else, since it becomes part of the statement.
    Savepoint(Connection &connection, Transaction &transaction, const QString &name);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    // Keeps the work done since the savepoint (it stays part of the transaction).
    void release();
    // Takes back the work done since the savepoint; the transaction goes on.
    void rollback();
    // The work was committed meanwhile: nothing is left to keep or take back.
    void dismiss();
    bool active() const { return m_active; }

private:
    void run(const QString &sql);
    QString m_name;
    Query m_query;
    bool m_active = false;
};

} // namespace db
