/*
 * Runs one SQL statement through a prepared statement and exposes its current row to Field objects
 * through the RecordSource overrides. ensureParsed rebuilds the parsed text and a fresh Params
 * whenever the joined lines change. prepare reuses the prepared statement while the text and the
 * attachment stay the same. execQuery builds positional inputs from nameAt, then opens a cursor or
 * executes. While a cursor is open, the query is registered with its transaction; next and close
 * unregister it.
 */
#include "platform/db/query.h"

#include "platform/db/statement.h"
#include "platform/db/transaction.h"

#include <QPointer>

using namespace Firebird;

namespace db {

struct Query::Private
{
    QPointer<Connection> connection;
    QPointer<Transaction> transaction;
    // The transaction that holds the open cursor's registration, so close and next unregister from
    // that one even if transaction() would now return another.
    QPointer<Transaction> registeredWith;
    QStringList sql;
    bool paramCheck = true;
    QString parsedText;
    bool parsed = false;
    ParsedSql parsedSql;
    Params params;
    detail::Statement statement;
    QString preparedText;
    // The attachment the statement was prepared on; prepare prepares again when the connection's
    // attachment is no longer this one.
    IAttachment *preparedOn = nullptr;
    fb::Ref<IResultSet> cursor;
    detail::Row row;
    bool hasRow = false;
    bool eof = true;
    qint64 rowsAffected = 0;

    // Brings parsed statement and parameters up to date with the SQL lines.
    void ensureParsed()
    {
        const QString text = sql.join(u'\n');
        // When the text is unchanged, the existing Params are kept, so values set before running
        // stay. Any edit of the lines replaces them with empty parameters.
        if (parsed && text == parsedText)
            return;
        // With checking off, the text is sent as it is and there are no parameters.
        parsedSql = paramCheck ? parseParams(text) : ParsedSql { text, {}, {}, {} };
        params = Params(parsedSql.names);
        parsedText = text;
        parsed = true;
    }
};

Query::Query(Connection *connection, Transaction *transaction, QObject *parent)
    : QObject(parent)
    , d(new Private)
{
    setConnection(connection);
    setTransaction(transaction);
}

Query::~Query()
{
    close();
    d->statement.free();
    if (d->connection)
        d->connection->unregisterClient(this);
}

void Query::setConnection(Connection *connection)
{
    if (d->connection == connection)
        return;
    close();
    d->statement.free();
    if (d->connection)
        d->connection->unregisterClient(this);
    d->connection = connection;
    if (connection)
        connection->registerClient(this);
}

Connection *Query::connection() const
{
    return d->connection;
}

void Query::setTransaction(Transaction *transaction)
{
    if (d->transaction == transaction)
        return;
    close();
    d->transaction = transaction;
}

Transaction *Query::transaction() const
{
    if (d->transaction)
        return d->transaction;
    return d->connection ? d->connection->defaultTransaction() : nullptr;
}

QStringList &Query::sql()
{
    return d->sql;
}

const QStringList &Query::sql() const
{
    return d->sql;
}

void Query::setSql(const QStringList &lines)
{
    d->sql = lines;
}

void Query::setSql(const QString &text)
{
    d->sql = text.split(u'\n');
}

void Query::setParamCheck(bool check)
{
    d->paramCheck = check;
    // Forces the next ensureParsed to parse again, even if the text is the same.
    d->parsed = false;
}

bool Query::paramCheck() const
{
    return d->paramCheck;
}

Params &Query::params()
{
    d->ensureParsed();
    return d->params;
}

Param &Query::paramByName(const QString &name)
{
    return params().byName(name);
}

void Query::prepare()
{
    d->ensureParsed();
    if (!d->connection || !d->connection->connected())
        throw DatabaseError(0, QStringLiteral("Keine Verbindung zur Datenbank"));
    Transaction *tra = transaction();
    if (!tra)
        throw DatabaseError(0, QStringLiteral("Keine Transaktion zugeordnet"));
    if (tra->connection() != d->connection)
        throw DatabaseError(
            0, QStringLiteral("Die Transaktion gehört zu einer anderen Verbindung"));
    // The transaction is started before the reuse check, so it is running whether the statement is
    // prepared again or reused.
    tra->ensureStarted();
    IAttachment *att = d->connection->attachment();
    if (d->statement.isPrepared() && d->preparedText == d->parsedSql.sql && d->preparedOn == att)
        return;
    // An open cursor belongs to the old statement, so it is closed before the statement is
    // replaced.
    close();
    d->statement.prepare(att, tra->handle(), d->parsedSql.sql);
    d->preparedText = d->parsedSql.sql;
    d->preparedOn = att;
}

bool Query::prepared() const
{
    // Also compares the current lines with the parsed text, so editing the lines makes this false
    // before anything is parsed again.
    return d->statement.isPrepared() && d->preparedText == d->parsedSql.sql && d->parsed
        && d->parsedText == d->sql.join(u'\n');
}

void Query::execQuery()
{
    prepare();
    close();
    Transaction *tra = transaction();
    tra->ensureStarted();
    detail::Row inputs;
    inputs.reserve(d->parsedSql.nameAt.size());
    // There is one input per "?", in text order; a name used twice sends its single value twice.
    for (const int param : d->parsedSql.nameAt)
        inputs.push_back(d->params[param].value());
    d->rowsAffected = 0;
    if (d->statement.hasCursor()) {
        d->cursor.reset(d->statement.openCursor(tra->handle(), inputs));
        tra->registerClient(this);
        d->registeredWith = tra;
        // The first row is fetched at once, so eof() is already true for an empty result.
        next();
    } else {
        // Without a cursor, execute fills row only for a statement with output, and that row then
        // counts as current.
        d->hasRow = d->statement.execute(tra->handle(), inputs, &d->row);
        d->eof = !d->hasRow;
        d->rowsAffected = d->statement.affectedRows();
    }
}

void Query::next()
{
    if (!d->cursor) {
        d->eof = true;
        d->hasRow = false;
        return;
    }
    if (d->statement.fetch(d->cursor.get(), d->row)) {
        d->hasRow = true;
        d->eof = false;
        return;
    }
    d->eof = true;
    d->hasRow = false;
    // After the last row, the cursor is closed and the registration dropped, so the transaction no
    // longer holds this query.
    detail::closeCursor(d->cursor);
    if (d->registeredWith)
        d->registeredWith->unregisterClient(this);
    d->registeredWith = nullptr;
}

bool Query::eof() const
{
    return d->eof;
}

bool Query::isOpen() const
{
    return bool(d->cursor) || d->hasRow;
}

void Query::close()
{
    detail::closeCursor(d->cursor);
    if (d->registeredWith)
        d->registeredWith->unregisterClient(this);
    d->registeredWith = nullptr;
    d->hasRow = false;
    d->eof = true;
}

qint64 Query::rowsAffected() const
{
    return d->rowsAffected;
}

int Query::fieldCount() const
{
    return int(d->statement.columns().size());
}

Field Query::field(int index)
{
    if (index < 0 || index >= fieldCount())
        throw DatabaseError(0, QStringLiteral("Feldnummer %1 außerhalb des Bereichs").arg(index));
    return Field(this, index);
}

Field Query::findField(const QString &name)
{
    const auto &cols = d->statement.columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        if (cols[i].def.name.compare(name, Qt::CaseInsensitive) == 0)
            return Field(this, int(i));
    }
    return Field();
}

Field Query::fieldByName(const QString &name)
{
    const Field f = findField(name);
    if (!f.isValid())
        throw DatabaseError(0, QStringLiteral("Feld \"%1\" nicht gefunden").arg(name));
    return f;
}

QList<FieldDef> Query::fieldDefs() const
{
    QList<FieldDef> out;
    for (const auto &c : d->statement.columns())
        out << c.def;
    return out;
}

void Query::connectionClosing()
{
    close();
    d->statement.free();
}

const FieldDef &Query::fieldDef(int index) const
{
    return d->statement.columns().at(size_t(index)).def;
}

QVariant Query::storedValue(int index) const
{
    if (!d->hasRow || index < 0 || size_t(index) >= d->row.size())
        return QVariant();
    QVariant &v = d->row[size_t(index)];
    // A blob column holds its id until it is first read; the contents then replace the id in row,
    // so later reads need no transaction.
    if (v.userType() == qMetaTypeId<fb::BlobId>()) {
        Transaction *tra = transaction();
        if (!tra || !tra->inTransaction() || !d->connection || !d->connection->connected())
            throw DatabaseError(
                0, QStringLiteral("Blob kann ohne Transaktion nicht gelesen werden"));
        v = fb::readBlob(d->connection->attachment(), tra->handle(), v.value<fb::BlobId>().quad);
    }
    return v;
}

bool Query::storedIsNull(int index) const
{
    // A blob is not read to learn whether there is one.
    if (!d->hasRow || index < 0 || size_t(index) >= d->row.size())
        return true;
    // NULL columns are stored as invalid variants.
    return !d->row[size_t(index)].isValid();
}

QVariant Query::storedOldValue(int index) const
{
    // No value from before an edit is kept, so the old value is the current one.
    return storedValue(index);
}

void Query::setStoredValue(int index, const QVariant &value)
{
    if (!d->hasRow)
        throw DatabaseError(0, QStringLiteral("Kein aktueller Datensatz"));
    d->row[size_t(index)] = value;
}

} // namespace db
