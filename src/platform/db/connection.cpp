/*
 * Wraps one Firebird attachment for the db layer: it parses database names into host, port and
 * path, builds the attach parameter block from the stored params, and answers questions about the
 * attached database. open() attaches and emits afterConnect. close() emits beforeDisconnect, lets
 * registered clients shut down (non-transaction clients first, then transactions) while
 * connected() already reports false, detaches, and drops the cached column lengths. Info questions
 * go through Private::info and walkInfo, which parse the server's reply of item code, length and
 * data.
 */
#include "platform/db/connection.h"

#include "platform/db/connectionparams.h"
#include "platform/db/fbapi.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <algorithm>

using namespace Firebird;

namespace db {

QString DatabaseName::server() const
{
    // Empty for a local name; otherwise the host, with the port after a slash when positive: host
    // db and port 3050 give db/3050.
    if (host.isEmpty())
        return QString();
    return port > 0 ? QStringLiteral("%1/%2").arg(host).arg(port) : host;
}

QString DatabaseName::toString() const
{
    // Names parsed from any form come back in the TCP form: db, 3050 and /data/x.fdb give
    // db/3050:/data/x.fdb.
    return host.isEmpty() ? path : server() + u':' + path;
}

DatabaseName DatabaseName::parse(const QString &name)
{
    DatabaseName out;
    // Windows names of a server reached through named pipes ("\\server\path") or SPX
    // ("server@C:\path"); this platform reaches such a server over TCP/IP.
    if (name.startsWith(QLatin1String("\\\\"))) {
        // slash > 2 demands at least one character of server name: \\srv\d\x.fdb gives host srv
        // and path d\x.fdb, while a name with no further backslash falls through to the rules
        // below.
        const qsizetype slash = name.indexOf(u'\\', 2);
        if (slash > 2) {
            out.host = name.mid(2, slash - 2);
            out.path = name.mid(slash + 1);
            return out;
        }
    }
    const qsizetype colon = name.indexOf(u':');
    // Needs a non-empty server before the @ and a colon after it past the first character:
    // srv@C:\x.fdb gives host srv and path C:\x.fdb.
    if (const qsizetype at = name.indexOf(u'@'); at > 0 && colon > 1 && at < colon) {
        out.host = name.left(at);
        out.path = name.mid(at + 1);
        return out;
    }
    // No colon, or a drive letter ("C:\…"): a path for the embedded engine.
    if (colon < 0 || colon == 1) {
        out.path = name;
        return out;
    }
    // The part before the first colon is the server, as in host/3050:/data/x.fdb; a port that is
    // not a number is not stored but is still cut off the host.
    QString server = name.left(colon);
    out.path = name.mid(colon + 1);
    const qsizetype slash = server.indexOf(u'/');
    if (slash >= 0) {
        bool ok = false;
        const int port = server.mid(slash + 1).toInt(&ok);
        if (ok)
            out.port = port;
        server.truncate(slash);
    }
    out.host = server;
    return out;
}

struct Connection::Private
{
    QString databaseName;
    QStringList params;
    // QPointer, so a destroyed default transaction reads back as null instead of dangling.
    QPointer<Transaction> defaultTransaction;
    fb::Ref<IAttachment> attachment;
    std::vector<ConnectionClient *> clients;
    bool closing = false; // clients being closed: they see the connection as gone
    // "TABLE.COLUMN" -> characters, read at the first question of an attachment.
    QHash<QString, int> textColumns;
    bool textColumnsRead = false;

    QByteArray info(const std::vector<unsigned char> &items) const;
};

Connection::Connection(QObject *parent)
    : QObject(parent)
    , d(new Private)
{ }

Connection::~Connection()
{
    try {
        close();
    } catch (...) {
        // A destructor cannot report; the attachment is released below in any case.
    }
}

void Connection::setDatabaseName(const QString &name)
{
    d->databaseName = name;
}

QString Connection::databaseName() const
{
    return d->databaseName;
}

void Connection::setParams(const QStringList &params)
{
    d->params = params;
}

QStringList Connection::params() const
{
    return d->params;
}

void Connection::setUserName(const QString &user)
{
    // User name, password and role are entries of params, which open() reads back, so a later
    // setParams replaces them.
    setParamValue(d->params, QStringLiteral("user_name"), user);
}

QString Connection::userName() const
{
    return paramValue(d->params, QStringLiteral("user_name"));
}

void Connection::setPassword(const QString &password)
{
    setParamValue(d->params, QStringLiteral("password"), password);
}

QString Connection::password() const
{
    return paramValue(d->params, QStringLiteral("password"));
}

void Connection::setRoleName(const QString &role)
{
    setParamValue(d->params, QStringLiteral("sql_role_name"), role);
}

QString Connection::roleName() const
{
    return paramValue(d->params, QStringLiteral("sql_role_name"));
}

void Connection::setDefaultTransaction(Transaction *transaction)
{
    d->defaultTransaction = transaction;
    // A transaction without a connection is bound to this one; one already bound elsewhere keeps
    // its own.
    if (transaction && !transaction->connection())
        transaction->setConnection(this);
}

Transaction *Connection::defaultTransaction() const
{
    return d->defaultTransaction;
}

void WarmUpEmbeddedEngine(const QString &databaseName)
{
    const DatabaseName name = DatabaseName::parse(databaseName);
    // Only a local name whose path is an existing file is passed on; anything else returns
    // quietly.
    if (!name.isLocal() || !QFileInfo(name.path).isFile())
        return;
    fb::startWarmUp(fb::systemBytes(name.toString()));
}

void Connection::open()
{
    // Already attached: nothing is done and afterConnect is not emitted again.
    if (d->attachment)
        return;
    const DatabaseName name = DatabaseName::parse(d->databaseName);
    fb::Xpb dpb(IXpbBuilder::DPB);
    // The file name (QFile::encodeName), user name and password are UTF-8 whatever the process
    // locale; without this mark the client library would read them in the locale's encoding.
    dpb.tag(isc_dpb_utf8_filename);
    // Empty values are left out of the block rather than sent empty.
    const QString user = userName();
    if (!user.isEmpty())
        dpb.string(isc_dpb_user_name, user.toUtf8());
    const QString pass = password();
    if (!pass.isEmpty())
        dpb.string(isc_dpb_password, pass.toUtf8());
    const QString role = roleName();
    if (!role.isEmpty())
        dpb.string(isc_dpb_sql_role_name, role.toUtf8());
    // A plain path must never end up at a server that happens to run on this machine.
    if (name.isLocal())
        dpb.string(isc_dpb_config, "Providers=Engine12");
    const QByteArray file = fb::systemBytes(name.toString());
    fb::call([&](ThrowStatusWrapper *st) {
        d->attachment.reset(
            fb::provider()->attachDatabase(st, file.constData(), dpb.length(), dpb.buffer()));
    });
    Q_EMIT afterConnect(this);
}

void Connection::close()
{
    if (!d->attachment)
        return;
    // Emitted while connected() still reports true, before any client is told.
    Q_EMIT beforeDisconnect(this);
    d->closing = true;
    // Cursors and statements first, then the transactions they ran in.
    auto clients = d->clients;
    for (ConnectionClient *c : clients) {
        if (!dynamic_cast<Transaction *>(c))
            c->connectionClosing();
    }
    clients = d->clients;
    for (ConnectionClient *c : clients) {
        if (dynamic_cast<Transaction *>(c))
            c->connectionClosing();
    }
    fb::Status st;
    try {
        // A successful detach ends the attachment interface, so release() only lets go of the
        // pointer instead of releasing it a second time.
        d->attachment->detach(st.get());
        d->attachment.release();
    } catch (const FbException &) {
        // A lost connection cannot be detached cleanly; dropping it is all that is left.
        d->attachment.reset();
    }
    d->closing = false;
    // The next open may reach another database, so its column lengths are read afresh.
    d->textColumns.clear();
    d->textColumnsRead = false;
    Q_EMIT afterDisconnect(this);
}

int Connection::textColumnLength(const QString &table, const QString &column)
{
    // 0 also stands for a column that is not in the cache.
    if (!connected())
        return 0;
    if (!d->textColumnsRead) {
        // A transaction of its own: the question may come while the caller's transaction is in
        // the middle of a change, and must neither end nor depend on it.
        Transaction read(this);
        read.setParams({ QStringLiteral("read_committed"), QStringLiteral("rec_version"),
            QStringLiteral("nowait"), QStringLiteral("read") });
        read.start();
        Query q(this, &read);
        // Lists each user column of the field types in the where clause with its length in
        // characters, falling back to the stored length where that is null; trim() strips the
        // padding of stored names so keys match names as written.
        q.setSql(QStringList {
            QStringLiteral("select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME),"),
            QStringLiteral("coalesce(f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH)"),
            QStringLiteral("from RDB$RELATION_FIELDS rf"),
            QStringLiteral("join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE"),
            QStringLiteral("where f.RDB$FIELD_TYPE in (14, 37)"),
            QStringLiteral("and coalesce(rf.RDB$SYSTEM_FLAG, 0) = 0") });
        QHash<QString, int> columns;
        for (q.execQuery(); !q.eof(); q.next())
            columns.insert(
                q.field(0).asString() + u'.' + q.field(1).asString(), q.field(2).asInteger());
        q.close();
        read.commit();
        d->textColumns = std::move(columns);
        // Set only after the read has committed, so an error above leaves the cache unread and the
        // next call asks again.
        d->textColumnsRead = true;
    }
    // Names written unquoted are stored in upper case; quoted ones keep theirs.
    const QString key = table + u'.' + column;
    // Exact match first for quoted names, then upper case: orders and total find ORDERS.TOTAL.
    const auto exact = d->textColumns.constFind(key);
    if (exact != d->textColumns.constEnd())
        return *exact;
    return d->textColumns.value(key.toUpper(), 0);
}

bool Connection::connected() const
{
    return bool(d->attachment) && !d->closing;
}

IAttachment *Connection::attachment() const
{
    return d->attachment.get();
}

void Connection::registerClient(ConnectionClient *client)
{
    // Registering twice keeps one entry, so a client is told of a close only once.
    if (std::find(d->clients.begin(), d->clients.end(), client) == d->clients.end())
        d->clients.push_back(client);
}

void Connection::unregisterClient(ConnectionClient *client)
{
    // Removing a client that was never registered does nothing.
    d->clients.erase(std::remove(d->clients.begin(), d->clients.end(), client), d->clients.end());
}

QByteArray Connection::Private::info(const std::vector<unsigned char> &items) const
{
    if (!attachment)
        throw DatabaseError(0, QStringLiteral("Keine Verbindung zur Datenbank"));
    // Remote replies carry 16-bit lengths: a larger buffer comes back empty.
    QByteArray buffer(32000, '\0');
    fb::call([&](ThrowStatusWrapper *st) {
        attachment->getInfo(st, unsigned(items.size()), items.data(), unsigned(buffer.size()),
            reinterpret_cast<unsigned char *>(buffer.data()));
    });
    // The whole buffer comes back, zeros after isc_info_end included; walkInfo stops at that mark.
    return buffer;
}

namespace {

// Walks an info reply: calls f(item, data, length) for each item until isc_info_end.
template<class F>
void walkInfo(const QByteArray &buffer, F f)
{
    const auto *p = reinterpret_cast<const unsigned char *>(buffer.constData());
    const auto *end = p + buffer.size();
    // Each item is a code byte, a two-byte length and that many data bytes, so an item of length 4
    // moves p by 1 + 2 + 4 = 7. A truncated reply or a length running past the buffer ends the
    // walk quietly, leaving later items unseen.
    while (p < end && *p != isc_info_end) {
        const unsigned char item = *p++;
        if (item == isc_info_truncated || p + 2 > end)
            break;
        const int len = fb::infoLength(p);
        p += 2;
        if (p + len > end)
            break;
        f(item, p, len);
        p += len;
    }
}

qint64 infoNumber(const QByteArray &buffer, unsigned char wanted)
{
    // 0 when the item is absent; when it occurs more than once the last one wins.
    qint64 value = 0;
    walkInfo(buffer, [&](unsigned char item, const unsigned char *data, int len) {
        if (item == wanted)
            value = fb::vaxInteger(data, len);
    });
    return value;
}

} // namespace

QStringList Connection::attachedUserNames() const
{
    QStringList names;
    walkInfo(d->info({ isc_info_user_names, isc_info_end }),
        [&](unsigned char item, const unsigned char *data, int len) {
            if (item != isc_info_user_names || len < 1)
                return;
            // Each item holds a length byte and then the name; the count is clipped to the item's
            // data, so len 6 with data[0] 5 gives a five-byte name and a larger length byte cannot
            // read past the item.
            const int n = qMin(int(data[0]), len - 1);
            names << fb::fromServer(QByteArray(reinterpret_cast<const char *>(data + 1), n));
        });
    return names;
}

int Connection::odsMajor() const
{
    return int(infoNumber(d->info({ isc_info_ods_version, isc_info_end }), isc_info_ods_version));
}

int Connection::odsMinor() const
{
    return int(infoNumber(
        d->info({ isc_info_ods_minor_version, isc_info_end }), isc_info_ods_minor_version));
}

double Connection::odsVersion() const
{
    // One request for both numbers; 13 and 1 are joined as text into 13.1.
    const QByteArray reply
        = d->info({ isc_info_ods_version, isc_info_ods_minor_version, isc_info_end });
    const qint64 major = infoNumber(reply, isc_info_ods_version);
    const qint64 minor = infoNumber(reply, isc_info_ods_minor_version);
    return QStringLiteral("%1.%2").arg(major).arg(minor).toDouble();
}

int Connection::pageSize() const
{
    return int(infoNumber(d->info({ isc_info_page_size, isc_info_end }), isc_info_page_size));
}

qint64 Connection::allocatedPages() const
{
    return infoNumber(d->info({ isc_info_allocation, isc_info_end }), isc_info_allocation);
}

bool Connection::readOnly() const
{
    // Any nonzero value means read-only; a missing item reads as 0, that is writable.
    return infoNumber(d->info({ isc_info_db_read_only, isc_info_end }), isc_info_db_read_only) != 0;
}

} // namespace db
