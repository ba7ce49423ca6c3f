/*
 * Turns statement text with ":Name" placeholders into positional "?" text, and keeps the named
 * values that are sent with it. parseParams walks the text once and copies quoted parts and
 * comments through untouched. For each "?" it records both the name and an index into the list of
 * distinct names. PSQL definitions pass through whole, and an EXECUTE BLOCK is scanned only up to
 * its AS. Params is built from the distinct names, so each "?" takes its value from the parameter
 * at its nameAt index.
 */
#include "platform/db/param.h"

#include "platform/db/databaseerror.h"
#include "platform/db/sqltext.h"

#include <QRegularExpression>

namespace db {

namespace {

// A name after a colon must begin with a letter or underscore, so ":1" or a time such as "12:30"
// is not taken for a parameter.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

// Later characters may also be digits or "$". The same test checks the characters on each side of
// "AS", so names such as ALIAS or AS_OF are not taken for the keyword.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

namespace {

// PSQL bodies use ":variable" for their own variables: a procedure, trigger or function
// definition has no parameters at all, and an EXECUTE BLOCK only in its head before AS.
const QRegularExpression &psqlDefinition()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(CREATE\\s+OR\\s+ALTER|CREATE|ALTER|RECREATE)\\s+"
                       "(PROCEDURE|TRIGGER|FUNCTION|PACKAGE)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &executeBlock()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*EXECUTE\\s+BLOCK\\b"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

ParsedSql parseParams(const QString &sql)
{
    ParsedSql out;
    // A definition passes through unchanged and gets no parameters, so its ":variable" references
    // reach the server as written.
    if (psqlDefinition().match(sql).hasMatch()) {
        out.sql = sql;
        return out;
    }
    const bool block = executeBlock().match(sql).hasMatch();
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (const qsizetype j = sqltext::skipQuotedOrComment(sql, i); j != i) {
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (block && (c == u'A' || c == u'a') && i + 1 < n
            && (sql.at(i + 1) == u'S' || sql.at(i + 1) == u's')
            && (i == 0 || !isNameChar(sql.at(i - 1)))
            && (i + 2 >= n || !isNameChar(sql.at(i + 2)))) {
            // The body of the block starts here: the rest is sent as it is.
            out.sql += QStringView(sql).mid(i);
            i = n;
        } else if (c == u':' && i + 1 < n && isNameStart(sql.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            out.positions << name;
            // Example: "WHERE a = :Id OR b = :id" gives positions [Id, id], names [Id] and nameAt
            // [0, 0], since the second name matches the first without regard to case.
            qsizetype known = 0;
            while (known < out.names.size()
                && out.names.at(known).compare(name, Qt::CaseInsensitive) != 0)
                ++known;
            if (known == out.names.size())
                out.names << name;
            // Looked up once here: a statement with many parameters then runs without a
            // search by name for every value.
            out.nameAt.push_back(int(known));
            out.sql += u'?';
            i = j;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

void Param::setValue(const QVariant &value)
{
    // NULL and invalid variants are both stored as an invalid QVariant, the same value that
    // setNull() leaves.
    if (!value.isValid() || value.isNull()) {
        m_value = QVariant();
        return;
    }
    // Every signed and unsigned integer kind becomes qint64 and float becomes double; any other
    // type, such as strings, dates or byte arrays, is kept as given.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
        m_value = value.toLongLong();
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        m_value = qint64(value.toULongLong());
        break;
    case QMetaType::Float:
        m_value = double(value.toFloat());
        break;
    default:
        m_value = value;
    }
}

QString Param::asString() const
{
    return m_value.toString();
}

Params::Params(const QStringList &names)
{
    m_params.reserve(names.size());
    for (const QString &name : names)
        m_params.emplace_back(name);
}

int Params::indexOf(const QString &name) const
{
    // This is a linear search that ignores case, so a name that differs only in case finds the
    // same parameter; it returns -1 when nothing matches.
    for (size_t i = 0; i < m_params.size(); ++i) {
        if (m_params[i].name().compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

Param *Params::find(const QString &name)
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_params[size_t(i)];
}

const Param *Params::find(const QString &name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_params[size_t(i)];
}

Param &Params::byName(const QString &name)
{
    if (Param *p = find(name))
        return *p;
    throw DatabaseError(0, QStringLiteral("Parameter \"%1\" nicht gefunden").arg(name));
}

const Param &Params::byName(const QString &name) const
{
    // Shares the lookup and the DatabaseError of the non-const overload.
    return const_cast<Params *>(this)->byName(name);
}

QStringList Params::names() const
{
    QStringList out;
    for (const Param &p : m_params)
        out << p.name();
    return out;
}

void Params::clearValues()
{
    for (Param &p : m_params)
        p.setNull();
}

} // namespace db
