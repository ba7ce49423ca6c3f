#pragma once

#include "platform/db/databaseerror.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace db {

class Connection;
class Transaction;

// Runs a multi-statement script statement by statement. Statements end with the terminator
// (";" unless set otherwise); "SET TERM new old" changes it; "COMMIT [WORK]" commits the
// transaction (and starts it again for what follows); comments and text in quotes are skipped
// while looking for terminators. Schema statements are committed (retaining) as they run so
// that later statements can use what they created.
//
// "CREATE DATABASE 'name' USER 'u' PASSWORD 'p' …" creates the database through a connection
// of the script's own, which is closed again right after; later statements of the same script
// run on the script's connection.
class Script : public QObject
{
    Q_OBJECT
public:
    // Called for a statement that failed: return true to go on with the next statement,
    // false to end the script with the error. Handlers and statementExecuted() see a
    // password of the statement as '***', so that it never reaches a log.
    using ErrorHandler
        = std::function<bool(const DatabaseError &error, const QString &statement, int line)>;

    explicit Script(Connection *connection = nullptr, Transaction *transaction = nullptr,
        QObject *parent = nullptr);

    void setConnection(Connection *connection);
    Connection *connection() const;
    void setTransaction(Transaction *transaction);
    Transaction *transaction() const;

    QStringList &sql();
    void setSql(const QStringList &lines);
    void setTerminator(const QString &terminator);
    QString terminator() const;
    void setErrorHandler(ErrorHandler handler);
    // Page size for a CREATE DATABASE statement that names none (0: the engine's default).
    void setDefaultPageSize(int pageSize);

    // Runs the script; raises the first error the handler does not ignore.
    void execute();

    // The statements of the current text as they would run (for tests and logs): the text of
    // each, with SET TERM lines consumed. line is the 1-based line a statement starts on.
    struct Statement
    {
        QString text;
        int line = 0;
    };
    QList<Statement> statements() const;

Q_SIGNALS:
    void statementExecuted(const QString &statement);

private:
    void createDatabase(const QString &statement);

    Connection *m_connection = nullptr;
    Transaction *m_transaction = nullptr;
    QStringList m_sql;
    QString m_terminator = QStringLiteral(";");
    ErrorHandler m_onError;
    int m_defaultPageSize = 0;
};

} // namespace db
