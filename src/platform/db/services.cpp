/*
 * Drives the server's service manager. Service holds the connection settings and the attached
 * service interface. attach builds a UTF-8 parameter block and connects either to the embedded
 * engine or to "server:service_mgr". startAction sends one request buffer, and nextLine polls
 * query for one output line at a time. Each subclass builds its request with the local Request
 * builder, and runAction brackets attach, start, readAll and detach, so a service attached only
 * for that call is detached again, even after an exception. The running and atEnd flags are reset
 * by attach and detach, set by startAction and cleared by nextLine; displayUsers follows the same
 * bracket but parses tagged user items instead of lines.
 */
#include "platform/db/services.h"

#include "platform/codepage.h"
#include "platform/db/connection.h"
#include "platform/db/connectionparams.h"
#include "platform/db/fbapi.h"

using namespace Firebird;

namespace db {

namespace {

// Request buffer of a service action: the action, then tagged items.
class Request
{
public:
    // The action code is the first byte and every item method appends after it, so items reach the
    // server in call order.
    explicit Request(unsigned char action) { m_bytes.append(char(action)); }

    // The length takes two bytes, low byte first, before the bytes themselves: a 300-byte value is
    // preceded by 0x2c, 0x01.
    Request &text(unsigned char tag, const QByteArray &value)
    {
        m_bytes.append(char(tag));
        const quint16 len = quint16(value.size());
        m_bytes.append(char(len & 0xff));
        m_bytes.append(char(len >> 8));
        m_bytes.append(value);
        return *this;
    }
    Request &text(unsigned char tag, const QString &value) { return text(tag, value.toUtf8()); }
    // Four bytes, least significant first: 258 is written as 02 01 00 00.
    Request &integer(unsigned char tag, quint32 value)
    {
        m_bytes.append(char(tag));
        for (int i = 0; i < 4; ++i)
            m_bytes.append(char((value >> (8 * i)) & 0xff));
        return *this;
    }
    // A tag followed by one value byte, used here for access and shutdown modes.
    Request &byte(unsigned char tag, unsigned char value)
    {
        m_bytes.append(char(tag));
        m_bytes.append(char(value));
        return *this;
    }
    // The tag alone carries the setting; no value follows.
    Request &flag(unsigned char tag)
    {
        m_bytes.append(char(tag));
        return *this;
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

} // namespace

// atEnd starts true, so nextLine and readAll return at once when no action has been started.
struct Service::Private
{
    Protocol protocol = Local;
    QString server;
    QStringList params;
    QString database;
    // Empty when not attached; attached() and every action test this.
    fb::Ref<IService> service;
    bool running = false;
    bool atEnd = true;
};

Service::Service(QObject *parent)
    : QObject(parent)
    , d(new Private)
{ }

Service::~Service()
{
    // Releases an attachment still held, so dropping the object never leaves the service manager
    // attached.
    detach();
}

void Service::setProtocol(Protocol protocol)
{
    d->protocol = protocol;
}

Service::Protocol Service::protocol() const
{
    return d->protocol;
}

void Service::setServerName(const QString &server)
{
    d->server = server;
}

QString Service::serverName() const
{
    return d->server;
}

void Service::setFromDatabaseName(const DatabaseName &name)
{
    // A local name selects the embedded engine and leaves the server name without effect; the path
    // becomes the database the actions work on.
    d->protocol = name.isLocal() ? Local : TcpIp;
    d->server = name.server();
    d->database = name.path;
}

void Service::setParams(const QStringList &params)
{
    d->params = params;
}

QStringList Service::params() const
{
    return d->params;
}

void Service::setUserName(const QString &user)
{
    // Kept in the parameter lines rather than a field, so attach finds it the same way as a value
    // given through setParams.
    setParamValue(d->params, QStringLiteral("user_name"), user);
}

void Service::setPassword(const QString &password)
{
    setParamValue(d->params, QStringLiteral("password"), password);
}

void Service::setDatabaseName(const QString &path)
{
    d->database = path;
}

QString Service::databaseName() const
{
    return d->database;
}

void Service::attach()
{
    // A second attach keeps the existing attachment and builds no new block.
    if (d->service)
        return;
    fb::Xpb spb(IXpbBuilder::SPB_ATTACH);
    // Every text of the parameter blocks is UTF-8. Without this mark the client library takes
    // them for the process locale's encoding: under a locale without one (no LANG) a password
    // with "ö" or "€" is refused as a bad character.
    spb.tag(isc_spb_utf8_filename);
    const QString user = paramValue(d->params, QStringLiteral("user_name"));
    const QString pass = paramValue(d->params, QStringLiteral("password"));
    const QString role = paramValue(d->params, QStringLiteral("sql_role_name"));
    // Empty values are left out of the block rather than sent as empty strings.
    if (!user.isEmpty())
        spb.string(isc_spb_user_name, user.toUtf8());
    if (!pass.isEmpty())
        spb.string(isc_spb_password, pass.toUtf8());
    if (!role.isEmpty())
        spb.string(isc_spb_sql_role_name, role.toUtf8());
    QByteArray name = "service_mgr";
    // Local, or any other protocol with no server name, goes to the embedded engine; otherwise
    // "host/3050" becomes "host/3050:service_mgr".
    if (d->protocol == Local || d->server.isEmpty())
        spb.string(isc_spb_config, "Providers=Engine12");
    else
        name = d->server.toUtf8() + ":service_mgr";
    // If attaching fails, the exception leaves before reset and before the flags, so the object
    // stays unattached.
    fb::call([&](ThrowStatusWrapper *st) {
        d->service.reset(
            fb::provider()->attachServiceManager(st, name.constData(), spb.length(), spb.buffer()));
    });
    // A fresh attachment has no action, so nextLine returns nothing until startAction.
    d->running = false;
    d->atEnd = true;
}

void Service::detach()
{
    if (!d->service)
        return;
    fb::Status st;
    // Either way the reference ends empty and an FbException is not passed on, so detach can run
    // from the destructor.
    try {
        d->service->detach(st.get());
        d->service.release();
    } catch (const FbException &) {
        d->service.reset();
    }
    d->running = false;
    d->atEnd = true;
}

bool Service::attached() const
{
    return bool(d->service);
}

void Service::startAction(const QByteArray &request)
{
    // Message: "No connection to the service".
    if (!d->service)
        throw DatabaseError(0, QStringLiteral("Keine Verbindung zum Dienst"));
    // The flags change only after the server accepted the request; a failed start leaves atEnd as
    // it was.
    fb::call([&](ThrowStatusWrapper *st) {
        d->service->start(st, unsigned(request.size()),
            reinterpret_cast<const unsigned char *>(request.constData()));
    });
    d->running = true;
    d->atEnd = false;
}

QByteArray Service::query(const QByteArray &items, int bufferSize)
{
    if (!d->service)
        throw DatabaseError(0, QStringLiteral("Keine Verbindung zum Dienst"));
    // The reply buffer is zero-filled to bufferSize bytes; no send items are given, only the
    // requested items.
    QByteArray reply(bufferSize, '\0');
    fb::call([&](ThrowStatusWrapper *st) {
        d->service->query(st, 0, nullptr, unsigned(items.size()),
            reinterpret_cast<const unsigned char *>(items.constData()), unsigned(reply.size()),
            reinterpret_cast<unsigned char *>(reply.data()));
    });
    return reply;
}

bool Service::atEnd() const
{
    return d->atEnd;
}

QString Service::nextLine()
{
    // Each call asks the server for one line; the reply is a tag, a two-byte length and the text.
    if (d->atEnd)
        return QString();
    const QByteArray items(1, char(isc_info_svc_line));
    const QByteArray reply = query(items);
    const auto *p = reinterpret_cast<const unsigned char *>(reply.constData());
    // Any other first tag ends the output; running is left unchanged here.
    if (p[0] != isc_info_svc_line) {
        d->atEnd = true;
        return QString();
    }
    // The length is capped at the bytes after the three-byte header: with the 65000-byte default,
    // at most 64997, so a larger stated length cannot read past the reply.
    const int len = qMin(fb::infoLength(p + 1), int(reply.size()) - 3);
    if (len <= 0) {
        // The server sends an empty reply only when the output has ended.
        d->atEnd = true;
        d->running = false;
        return QString();
    }
    QByteArray line(reinterpret_cast<const char *>(p + 3), len);
    // Trailing blanks and line ends are cut: "abc  \r\n" becomes "abc".
    while (line.endsWith(' ') || line.endsWith('\r') || line.endsWith('\n'))
        line.chop(1);
    return fb::fromServer(line);
}

void Service::readAll(const LineHandler &onLine)
{
    // The handler is called only while atEnd is still false, so the empty string that marks the
    // end is never passed on; a line of only blanks, trimmed to empty, still is.
    while (!d->atEnd) {
        const QString line = nextLine();
        if (d->atEnd)
            break;
        if (onLine)
            onLine(line);
    }
}

namespace {

// attach when needed, run, read, detach again when we attached.
template<class Start>
void runAction(Service *service, const Service::LineHandler &onLine, Start start)
{
    // Only an attachment made here is undone, so a caller who attached earlier can run several
    // actions on one attachment.
    const bool attachHere = !service->attached();
    if (attachHere)
        service->attach();
    try {
        start();
        service->readAll(onLine);
    } catch (...) {
        if (attachHere)
            service->detach();
        throw;
    }
    if (attachHere)
        service->detach();
}

} // namespace

// ---- backup ----

void BackupService::setBackupFile(const QString &file)
{
    m_file = file;
}

void BackupService::setVerbose(bool verbose)
{
    m_verbose = verbose;
}

void BackupService::start()
{
    Request r(isc_action_svc_backup);
    // Paths are encoded by fb::systemBytes, unlike the user, password and role, which attach sends
    // as UTF-8.
    r.text(isc_spb_dbname, fb::systemBytes(databaseName()));
    r.text(isc_spb_bkp_file, fb::systemBytes(m_file));
    if (m_verbose)
        r.flag(isc_spb_verbose);
    startAction(r.bytes());
}

void BackupService::run(const LineHandler &onLine)
{
    // runAction brackets this class's start with attach, reading and detach.
    runAction(this, onLine, [this] { start(); });
}

// ---- restore ----

void RestoreService::setBackupFile(const QString &file)
{
    m_file = file;
}

void RestoreService::setVerbose(bool verbose)
{
    m_verbose = verbose;
}

void RestoreService::setPageBuffers(int buffers)
{
    m_pageBuffers = buffers;
}

void RestoreService::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

void RestoreService::setReplace(bool replace)
{
    m_replace = replace;
}

void RestoreService::start()
{
    Request r(isc_action_svc_restore);
    // The backup file goes first here and the database second, the reverse of backup.
    r.text(isc_spb_bkp_file, fb::systemBytes(m_file));
    r.text(isc_spb_dbname, fb::systemBytes(databaseName()));
    if (m_verbose)
        r.flag(isc_spb_verbose);
    // Zero or a negative count leaves the item out, so the database's default applies.
    if (m_pageBuffers > 0)
        r.integer(isc_spb_res_buffers, quint32(m_pageBuffers));
    // The access mode is always sent, read-write when readOnly is not set.
    r.byte(
        isc_spb_res_access_mode, m_readOnly ? isc_spb_res_am_readonly : isc_spb_res_am_readwrite);
    // The options carry exactly one of replace or create.
    r.integer(isc_spb_options, m_replace ? isc_spb_res_replace : isc_spb_res_create);
    startAction(r.bytes());
}

void RestoreService::run(const LineHandler &onLine)
{
    runAction(this, onLine, [this] { start(); });
}

// ---- validation ----

void ValidationService::setMode(Mode mode)
{
    m_mode = mode;
}

void ValidationService::setLockTimeout(int seconds)
{
    m_lockTimeout = seconds;
}

void ValidationService::start()
{
    // Online validation uses the validate action; Full uses the repair action with checking flags
    // only.
    if (m_mode == Online) {
        Request r(isc_action_svc_validate);
        r.text(isc_spb_dbname, fb::systemBytes(databaseName()));
        // Zero or a negative timeout leaves the item out, so the server's default applies.
        if (m_lockTimeout > 0)
            r.integer(isc_spb_val_lock_timeout, quint32(m_lockTimeout));
        startAction(r.bytes());
        return;
    }
    Request r(isc_action_svc_repair);
    r.text(isc_spb_dbname, fb::systemBytes(databaseName()));
    // The four flags are ORed into one options value.
    r.integer(isc_spb_options,
        isc_spb_rpr_check_db | isc_spb_rpr_ignore_checksum | isc_spb_rpr_validate_db
            | isc_spb_rpr_full);
    startAction(r.bytes());
}

void ValidationService::run(const LineHandler &onLine)
{
    runAction(this, onLine, [this] { start(); });
}

// ---- statistics, log ----

void StatisticsService::start()
{
    Request r(isc_action_svc_db_stats);
    r.text(isc_spb_dbname, fb::systemBytes(databaseName()));
    // Data and index page statistics are requested together in one options value.
    r.integer(isc_spb_options, isc_spb_sts_data_pages | isc_spb_sts_idx_pages);
    startAction(r.bytes());
}

void StatisticsService::run(const LineHandler &onLine)
{
    runAction(this, onLine, [this] { start(); });
}

void LogService::start()
{
    // The request is the action byte alone, with no items.
    startAction(Request(isc_action_svc_get_fb_log).bytes());
}

void LogService::run(const LineHandler &onLine)
{
    runAction(this, onLine, [this] { start(); });
}

// ---- configuration ----

void ConfigService::shutdownDatabase(int waitSeconds)
{
    // With no handler, readAll still reads any output to its end before the detach, and drops it.
    runAction(this, nullptr, [&] {
        Request r(isc_action_svc_properties);
        r.text(isc_spb_dbname, fb::systemBytes(databaseName()));
        r.byte(isc_spb_prp_shutdown_mode, isc_spb_prp_sm_full);
        // A negative wait is raised to 0.
        r.integer(isc_spb_prp_force_shutdown, quint32(qMax(0, waitSeconds)));
        startAction(r.bytes());
    });
}

void ConfigService::shutdownForMaintenance(int waitSeconds)
{
    runAction(this, nullptr, [&] {
        Request r(isc_action_svc_properties);
        r.text(isc_spb_dbname, fb::systemBytes(databaseName()));
        r.byte(isc_spb_prp_shutdown_mode, isc_spb_prp_sm_multi);
        // Uses the attachments-shutdown item rather than the force item of shutdownDatabase.
        r.integer(isc_spb_prp_attachments_shutdown, quint32(qMax(0, waitSeconds)));
        startAction(r.bytes());
    });
}

void ConfigService::bringDatabaseOnline()
{
    runAction(this, nullptr, [&] {
        Request r(isc_action_svc_properties);
        r.text(isc_spb_dbname, fb::systemBytes(databaseName()));
        // Only the online mode is sent; no shutdown item.
        r.byte(isc_spb_prp_online_mode, isc_spb_prp_sm_normal);
        startAction(r.bytes());
    });
}

// ---- security ----

QList<ServerUser> SecurityService::displayUsers()
{
    QList<ServerUser> users;
    // Uses its own attach and detach bracket instead of runAction, because the user list is parsed
    // between the start and the final read.
    const bool attachHere = !attached();
    if (attachHere)
        attach();
    try {
        startAction(Request(isc_action_svc_display_user).bytes());
        // The reply may come in several parts; each holds whole users.
        QByteArray data;
        for (;;) {
            // Parts are appended to data until one ends without the truncated marker.
            const QByteArray reply = query(QByteArray(1, char(isc_info_svc_get_users)), 65000);
            const auto *p = reinterpret_cast<const unsigned char *>(reply.constData());
            if (p[0] != isc_info_svc_get_users)
                break;
            const int len = fb::infoLength(p + 1);
            // An empty part, or a stated length beyond the reply, ends collecting.
            if (len == 0 || 3 + len > reply.size())
                break;
            data.append(reinterpret_cast<const char *>(p + 3), len);
            // Continues only when the byte right after the part is isc_info_truncated: a 1000-byte
            // part followed by that tag makes one more query.
            if (3 + len >= reply.size() || p[3 + len] != isc_info_truncated)
                break;
        }
        const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
        const auto *end = p + data.size();
        // Items are written only to the entry the last user name created, and the pointer is taken
        // again after each append; items before any user name are read and dropped.
        ServerUser *user = nullptr;
        while (p < end) {
            const unsigned char tag = *p++;
            // A damaged reply ends the list rather than read past its end.
            auto str = [&]() {
                if (end - p < 2) {
                    p = end;
                    return QString();
                }
                const int n = int(qMin<qint64>(fb::infoLength(p), end - p - 2));
                const QString s
                    = fb::fromServer(QByteArray(reinterpret_cast<const char *>(p + 2), n));
                p += 2 + n;
                return s;
            };
            // A four-byte integer, least significant byte first; fewer than four bytes left ends
            // the parse and gives 0.
            auto num = [&]() {
                if (end - p < 4) {
                    p = end;
                    return 0;
                }
                const int v = int(fb::vaxInteger(p, 4));
                p += 4;
                return v;
            };
            switch (tag) {
            case isc_spb_sec_username:
                users.append(ServerUser());
                user = &users.last();
                user->userName = str();
                break;
            case isc_spb_sec_firstname:
                if (user)
                    user->firstName = str();
                else
                    str();
                break;
            case isc_spb_sec_middlename:
                if (user)
                    user->middleName = str();
                else
                    str();
                break;
            case isc_spb_sec_lastname:
                if (user)
                    user->lastName = str();
                else
                    str();
                break;
            case isc_spb_sec_userid:
                if (user)
                    user->userId = num();
                else
                    num();
                break;
            case isc_spb_sec_groupid:
                if (user)
                    user->groupId = num();
                else
                    num();
                break;
            case isc_spb_sec_admin:
                // The admin value is read only to step over it.
                num();
                break;
            default:
                p = end; // unknown item: stop rather than misread the rest
            }
        }
        // Reads any remaining output and drops it, so the action has ended before the detach.
        readAll(nullptr);
    } catch (...) {
        if (attachHere)
            detach();
        throw;
    }
    if (attachHere)
        detach();
    return users;
}

void SecurityService::runUserAction(int action, const ServerUser &user, bool withNames)
{
    runAction(this, nullptr, [&] {
        Request r(static_cast<unsigned char>(action));
        // Names go as UTF-8 through the QString overload of text.
        r.text(isc_spb_sec_username, user.userName);
        // Deleting sends the user name alone; otherwise the password goes only when not empty, and
        // with withNames all three name parts go even when empty.
        if (action != isc_action_svc_delete_user) {
            if (!user.password.isEmpty())
                r.text(isc_spb_sec_password, user.password);
            if (withNames) {
                r.text(isc_spb_sec_firstname, user.firstName);
                r.text(isc_spb_sec_middlename, user.middleName);
                r.text(isc_spb_sec_lastname, user.lastName);
            }
        }
        startAction(r.bytes());
    });
}

void SecurityService::addUser(const ServerUser &user)
{
    runUserAction(isc_action_svc_add_user, user, true);
}

void SecurityService::modifyUser(const ServerUser &user)
{
    runUserAction(isc_action_svc_modify_user, user, true);
}

void SecurityService::setUserPassword(const QString &userName, const QString &password)
{
    ServerUser user;
    user.userName = userName;
    user.password = password;
    // withNames false leaves the name items out, so only the password is sent.
    runUserAction(isc_action_svc_modify_user, user, false);
}

void SecurityService::deleteUser(const QString &userName)
{
    ServerUser user;
    user.userName = userName;
    runUserAction(isc_action_svc_delete_user, user, false);
}

} // namespace db
