/*
 * Builds a Table's select, insert, update, delete and refresh statements from the catalogue when
 * the dataset prepares them. prepareStatements reads the table's writable columns in position
 * order. It then writes statements that quote every name and find rows by RDB$DB_KEY. The table
 * name may be given quoted or unquoted and is first turned into the form the server stores.
 */
#include "platform/db/table.h"

#include "platform/db/databaseerror.h"
#include "platform/db/query.h"

namespace db {

namespace {

// A name as the server stores it: unquoted names in upper case, quoted ones as written.
QString storedName(const QString &name)
{
    const QString t = name.trimmed();
    // "My""Tab" becomes My"Tab, while " orders " becomes ORDERS.
    if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"'))
        return t.mid(1, t.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    return t.toUpper();
}

QString quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
}

} // namespace

Table::Table(Connection *connection, Transaction *transaction, QObject *parent)
    : Dataset(connection, transaction, parent)
{
    setHiddenFields({ QStringLiteral("DB_KEY") });
}

void Table::setTableName(const QString &name)
{
    // Only a closed table can be renamed; the new name is used the next time prepareStatements
    // runs.
    if (active())
        throw DatabaseError(
            0, QStringLiteral("Eine geöffnete Tabelle kann nicht umbenannt werden"));
    m_tableName = name;
}

QString Table::tableName() const
{
    return m_tableName;
}

void Table::prepareStatements()
{
    if (m_tableName.trimmed().isEmpty())
        throw DatabaseError(0, QStringLiteral("Kein Tabellenname angegeben"));
    const QString table = storedName(m_tableName);
    // The columns that can be written: stored ones, not computed.
    Query columns(connection(), transaction());
    // trim removes the padding of the catalogue's CHAR names, and columns with computed BLR are
    // left out because they cannot be written.
    columns.setSql(QStringList {
        QStringLiteral("select trim(f.RDB$FIELD_NAME) from RDB$RELATION_FIELDS f"),
        QStringLiteral("join RDB$FIELDS t on t.RDB$FIELD_NAME = f.RDB$FIELD_SOURCE"),
        QStringLiteral("where f.RDB$RELATION_NAME = :TABLE_NAME and t.RDB$COMPUTED_BLR is null"),
        QStringLiteral("order by f.RDB$FIELD_POSITION") });
    // The name is passed in its stored form, so an unquoted name matches its upper-case entry in
    // the catalogue.
    columns.paramByName(QStringLiteral("TABLE_NAME")).setString(table);
    columns.execQuery();
    QStringList names;
    for (; !columns.eof(); columns.next())
        names << columns.field(0).asString();
    columns.close();
    // An empty list means the table does not exist or has only computed columns.
    if (names.isEmpty())
        throw DatabaseError(0, QStringLiteral("Tabelle \"%1\" nicht gefunden").arg(m_tableName));

    const QString t = quoted(table);
    QStringList cols, params, sets;
    for (const QString &n : std::as_const(names)) {
        cols << quoted(n);
        // Parameters use the bare column name. For ID and NAME of ORDERS the insert reads insert
        // into "ORDERS" ("ID", "NAME") values (:ID, :NAME) returning RDB$DB_KEY.
        params << u':' + n;
        sets << quoted(n) + QStringLiteral(" = :") + n;
    }
    // The database key finds the row again without a primary key; it stays valid for the
    // life of the transaction the table reads in.
    setSelectSql({ QStringLiteral("select T.*, T.RDB$DB_KEY from %1 T").arg(t) });
    setInsertSql({ QStringLiteral("insert into %1 (%2)").arg(t, cols.join(QLatin1String(", "))),
        QStringLiteral("values (%1)").arg(params.join(QLatin1String(", "))),
        QStringLiteral("returning RDB$DB_KEY") });
    setModifySql({ QStringLiteral("update %1 set %2").arg(t, sets.join(QLatin1String(", "))),
        QStringLiteral("where RDB$DB_KEY = :OLD_DB_KEY") });
    // OLD_DB_KEY is the key of the row being changed or deleted, and DB_KEY is the key of the row
    // read again by the refresh statement.
    setDeleteSql({ QStringLiteral("delete from %1 where RDB$DB_KEY = :OLD_DB_KEY").arg(t) });
    setRefreshSql({ QStringLiteral("select T.*, T.RDB$DB_KEY from %1 T").arg(t),
        QStringLiteral("where T.RDB$DB_KEY = :DB_KEY") });
}

} // namespace db
