/*
 * Turns a statement with ? parameters into a single runnable text, writing the values in as SQL
 * literals, and hands it to the one process-wide observer. The observer lives in a function-local
 * static set by SetStatementObserver. statementObserved lets callers skip building the text when
 * no observer is set.
 */
#include "platform/db/statementtrace.h"

#include "platform/codepage.h"
#include "platform/db/field.h"
#include "platform/db/sqltext.h"

namespace db {

namespace {

StatementObserver &observer()
{
    static StatementObserver instance;
    return instance;
}

QString quoted(const QString &text)
{
    // Single quotes are doubled, so O'Neil becomes 'O''Neil'.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''"))
        + QLatin1Char('\'');
}

QString literal(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.userType() == qMetaTypeId<Timestamp>()) {
        const Timestamp t = v.value<Timestamp>();
        return QStringLiteral("TIMESTAMP '%1 %2'")
            .arg(t.toDate().toString(Qt::ISODate), t.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits let the printed double read back as the same value.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDate:
        return QStringLiteral("DATE '%1'").arg(v.toDate().toString(Qt::ISODate));
    case QMetaType::QTime:
        return QStringLiteral("TIME '%1'").arg(v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    case QMetaType::QDateTime:
        // A QDateTime goes through Timestamp, so both print the same TIMESTAMP literal.
        return literal(QVariant::fromValue(Timestamp::fromDateTime(v.toDateTime())));
    case QMetaType::QByteArray:
        // Bytes are shown as text through the same code page that sends text to the server.
        return quoted(codepage::fromAnsi(v.toByteArray()));
    case QMetaType::QString:
        return quoted(v.toString());
    default:
        // A blob id or anything else without a literal form.
        return QStringLiteral("NULL");
    }
}

} // namespace

void SetStatementObserver(StatementObserver f)
{
    observer() = std::move(f);
}

namespace detail {

bool statementObserved()
{
    return bool(observer());
}

void observeStatement(const QString &sql, const std::vector<QVariant> &inputs)
{
    if (!observer())
        return;
    QString text;
    size_t next = 0;
    for (qsizetype i = 0; i < sql.size();) {
        const qsizetype after = sqltext::skipQuotedOrComment(sql, i);
        // A span the helper marks as quoted or as a comment is copied whole, so a ? inside a
        // string or comment is not replaced.
        if (after != i) {
            text += QStringView(sql).mid(i, after - i);
            i = after;
            continue;
        }
        if (sql[i] == QLatin1Char('?')) {
            // A ? beyond the given inputs is written as NULL.
            text += literal(next < inputs.size() ? inputs[next] : QVariant());
            ++next;
        } else {
            text += sql[i];
        }
        ++i;
    }
    observer()(text);
}

} // namespace detail

} // namespace db
