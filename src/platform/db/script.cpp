/*
 * Splits a script into statements and sends each one straight to the attachment in the script's
 * transaction, unless it is handled on the client. statements() scans the joined lines for the
 * current terminator, skips quotes and comments, and applies SET TERM. execute() turns COMMIT and
 * ROLLBACK into retaining calls and drops tool-only settings. It creates databases through a
 * separate attachment and wraps schema statements in a savepoint with an immediate retaining
 * commit. Each failure goes to the error handler, which decides whether the script goes on.
 */
#include "platform/db/script.h"

#include "platform/codepage.h"
#include "platform/db/statementtrace.h"
#include "platform/db/connection.h"
#include "platform/db/fbapi.h"
#include "platform/db/sqltext.h"
#include "platform/db/transaction.h"

#include <QRegularExpression>

using namespace Firebird;

namespace db {

namespace {

const QRegularExpression &setTermPattern()
{
    // Captures the first non-space run after SET TERM. Example: with terminator ";", "SET TERM ^
    // ;" yields the statement "SET TERM ^", so "^" becomes the terminator and the old one is
    // ignored.
    static const QRegularExpression re(
        QStringLiteral("^SET\\s+TERM\\s+(\\S+)"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &commitPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^COMMIT(\\s+WORK)?\\s*$"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &rollbackPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^ROLLBACK(\\s+WORK)?\\s*$"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Client-side settings of the interactive tool that the server does not know.
const QRegularExpression &ignoredPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL|ECHO|BAIL|LIST|COUNT|STATS|"
                       "PLAN|TIME|WARNINGS|BLOBDISPLAY|HEADING)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &createDatabasePattern()
{
    // Group 2 is the quoted file name, with doubled quotes allowed. The match only picks out the
    // statement; createDatabase reads its parts from tokens.
    static const QRegularExpression re(
        QStringLiteral("^CREATE\\s+(DATABASE|SCHEMA)\\s+'((?:[^']|'')*)'(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// Statements that change the schema are committed as they run, so the next statement can use
// what the previous one created.
const QRegularExpression &ddlPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^(CREATE|ALTER|DROP|RECREATE|DECLARE|GRANT|REVOKE|COMMENT|SET\\s+GENERATOR|"
                       "SET\\s+STATISTICS)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Statements reach handlers and logs without the password they may carry.
QString withoutPassword(const QString &statement)
{
    // Example: "CREATE USER x PASSWORD 'a''b'" becomes "CREATE USER x PASSWORD '***'", because the
    // doubled quote is matched as part of the literal.
    static const QRegularExpression re(QStringLiteral("(\\bPASSWORD\\s+)'(?:[^']|'')*'"),
        QRegularExpression::CaseInsensitiveOption);
    return QString(statement).replace(re, QStringLiteral("\\1'***'"));
}

} // namespace

Script::Script(Connection *connection, Transaction *transaction, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_transaction(transaction)
{ }

void Script::setConnection(Connection *connection)
{
    m_connection = connection;
}

Connection *Script::connection() const
{
    return m_connection;
}

void Script::setTransaction(Transaction *transaction)
{
    m_transaction = transaction;
}

Transaction *Script::transaction() const
{
    if (m_transaction)
        return m_transaction;
    return m_connection ? m_connection->defaultTransaction() : nullptr;
}

QStringList &Script::sql()
{
    return m_sql;
}

void Script::setSql(const QStringList &lines)
{
    m_sql = lines;
}

void Script::setTerminator(const QString &terminator)
{
    m_terminator = terminator;
}

QString Script::terminator() const
{
    return m_terminator;
}

void Script::setErrorHandler(ErrorHandler handler)
{
    m_onError = std::move(handler);
}

QList<Script::Statement> Script::statements() const
{
    QList<Statement> out;
    const QString text = m_sql.join(u'\n');
    // An empty terminator would match at every position, so ";" is used instead.
    QString term = m_terminator.isEmpty() ? QStringLiteral(";") : m_terminator;
    const qsizetype n = text.size();
    qsizetype i = sqltext::skipSpace(text, 0);
    qsizetype start = i;
    auto lineOf = [&](qsizetype pos) {
        return int(QStringView(text).left(pos).count(u'\n')) + 1;
    };
    while (i < n) {
        // A terminator inside a quoted string or a comment is skipped over as part of it.
        if (const qsizetype j = sqltext::skipQuotedOrComment(text, i); j != i) {
            i = j;
        } else if (QStringView(text).mid(i).startsWith(term)) {
            const QString statement = text.mid(start, i - start).trimmed();
            const int line = lineOf(start);
            i += term.size();
            const auto m = setTermPattern().match(statement);
            // SET TERM is consumed here and never returned as a statement; later terminators are
            // matched against the new text.
            if (m.hasMatch())
                term = m.captured(1);
            else if (!statement.isEmpty())
                out << Statement { statement, line };
            i = sqltext::skipSpace(text, i);
            start = i;
        } else {
            ++i;
        }
    }
    const QString rest = text.mid(start).trimmed();
    // A last statement without a terminator still runs; the second test drops a remainder that
    // skipSpace passes over entirely.
    if (!rest.isEmpty() && sqltext::skipSpace(rest, 0) < rest.size())
        out << Statement { rest, lineOf(start) };
    return out;
}

void Script::execute()
{
    const QList<Statement> list = statements();
    for (const Statement &s : list) {
        try {
            if (commitPattern().match(s.text).hasMatch()) {
                // Retaining, so datasets reading in the same transaction stay open.
                if (Transaction *t = transaction(); t && t->inTransaction())
                    t->commitRetaining();
            } else if (rollbackPattern().match(s.text).hasMatch()) {
                // Without a running transaction there is nothing to end, so COMMIT or ROLLBACK is
                // skipped without error.
                if (Transaction *t = transaction(); t && t->inTransaction())
                    t->rollbackRetaining();
            } else if (ignoredPattern().match(s.text).hasMatch()) {
                // nothing to send
            } else if (createDatabasePattern().match(s.text).hasMatch()) {
                createDatabase(s.text);
            } else {
                // Every other statement needs a connected connection and a transaction, which is
                // started here if needed.
                if (!m_connection || !m_connection->connected())
                    throw DatabaseError(0, QStringLiteral("Keine Verbindung zur Datenbank"));
                Transaction *t = transaction();
                if (!t)
                    throw DatabaseError(0, QStringLiteral("Keine Transaktion zugeordnet"));
                t->ensureStarted();
                IAttachment *att = m_connection->attachment();
                // The text goes to the statement observer only while one is active, and before the
                // statement runs.
                if (detail::statementObserved())
                    detail::observeStatement(s.text, {});
                auto run = [&](const QByteArray &sql) {
                    fb::call([&](ThrowStatusWrapper *st) {
                        // Executes on the attachment with SQL dialect 3 and no input or output
                        // messages; the transaction handle keeps the work inside the script's
                        // transaction.
                        att->execute(st, t->handle(), unsigned(sql.size()), sql.constData(), 3, nullptr, nullptr,
                            nullptr, nullptr);
                    });
                };
                if (!ddlPattern().match(s.text).hasMatch()) {
                    run(codepage::toAnsi(s.text));
                } else {
                    // A schema change can fail only when it is committed (a unique index over
                    // duplicate values); left in the transaction it would make every later
                    // commit fail with it. The savepoint takes it back out.
                    run("SAVEPOINT PH_SCRIPT_DDL");
                    try {
                        run(codepage::toAnsi(s.text));
                        // The retaining commit right after the statement brings a deferred failure
                        // out here, while the savepoint still exists to undo it.
                        t->commitRetaining();
                    } catch (const DatabaseError &) {
                        try {
                            run("ROLLBACK TO SAVEPOINT PH_SCRIPT_DDL");
                        } catch (const DatabaseError &) {
                            // The connection is gone; the original error says why.
                        }
                        // The original error is rethrown to the outer catch, which offers it to
                        // the error handler with its line.
                        throw;
                    }
                }
            }
            // Emitted only after a statement succeeded, including statements that were skipped or
            // only ended the transaction.
            Q_EMIT statementExecuted(withoutPassword(s.text));
        } catch (const DatabaseError &e) {
            // When the handler returns true, the script moves on to the next statement. Without a
            // handler, or when it returns false, the error ends the script and later statements do
            // not run.
            if (m_onError && m_onError(e, withoutPassword(s.text), s.line))
                continue;
            throw;
        }
    }
}

void Script::setDefaultPageSize(int pageSize)
{
    m_defaultPageSize = pageSize;
}

void Script::createDatabase(const QString &statement)
{
    // The options are read from the statement's tokens, so a password or file name that
    // happens to contain "page_size" or "character set" is never taken for an option.
    const QList<sqltext::Token> t = sqltext::tokens(statement);
    auto word = [&](qsizetype k, QLatin1String keyword) {
        return k < t.size() && !t[k].literal && t[k].text.compare(keyword, Qt::CaseInsensitive) == 0;
    };
    QString name, user, password, charset;
    int pageSize = 0;
    // Token 2 is the quoted file name after CREATE and DATABASE or SCHEMA; an unquoted name leaves
    // name empty.
    if (t.size() > 2 && t[2].literal)
        name = t[2].text;
    for (qsizetype k = 3; k < t.size(); ++k) {
        if (word(k, QLatin1String("USER")) && k + 1 < t.size()) {
            user = t[++k].text;
        } else if (word(k, QLatin1String("PASSWORD")) && k + 1 < t.size()) {
            password = t[++k].text;
        } else if (word(k, QLatin1String("PAGE_SIZE"))) {
            // Accepts both "PAGE_SIZE 8192" and "PAGE_SIZE = 8192". A value that is not a number
            // gives 0, so the default page size applies.
            if (word(k + 1, QLatin1String("=")))
                ++k;
            if (k + 1 < t.size() && !t[k + 1].literal)
                pageSize = t[++k].text.toInt();
        } else if (word(k, QLatin1String("DEFAULT")) && word(k + 1, QLatin1String("CHARACTER"))
            && word(k + 2, QLatin1String("SET")) && k + 3 < t.size() && !t[k + 3].literal) {
            // k lands on the charset name, and the loop's increment moves past it.
            k += 3;
            charset = t[k].text;
        }
    }

    const DatabaseName target = DatabaseName::parse(name);
    fb::Xpb dpb(IXpbBuilder::DPB);
    dpb.tag(isc_dpb_utf8_filename); // UTF-8 texts, as Connection::open() sends them
    if (!user.isEmpty())
        dpb.string(isc_dpb_user_name, user.toUtf8());
    if (!password.isEmpty())
        dpb.string(isc_dpb_password, password.toUtf8());
    // An explicit page size wins. Otherwise the script's default is sent only when it is positive;
    // if not, the engine chooses.
    if (pageSize > 0)
        dpb.integer(isc_dpb_page_size, pageSize);
    else if (m_defaultPageSize > 0)
        dpb.integer(isc_dpb_page_size, m_defaultPageSize);
    if (!charset.isEmpty())
        dpb.string(isc_dpb_set_db_charset, charset.toLatin1());
    dpb.integer(isc_dpb_sql_dialect, 3);
    if (target.isLocal())
        dpb.string(isc_dpb_config, "Providers=Engine12");
    const QByteArray file = fb::systemBytes(target.toString());
    // The new database gets an attachment of its own, closed again at once: the script's
    // connection stays where it was, and no second user lingers on the new file.
    fb::call([&](ThrowStatusWrapper *st) {
        IAttachment *att
            = fb::provider()->createDatabase(st, file.constData(), dpb.length(), dpb.buffer());
        try {
            // If detach fails, the attachment is released instead and the error is rethrown to
            // fb::call.
            att->detach(st);
        } catch (...) {
            att->release();
            throw;
        }
    });
}

} // namespace db
