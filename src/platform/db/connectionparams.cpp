/*
 * Reads and writes "name=value" parameter lines; a name matches the text before the first "=",
 * trimmed and compared without regard to case, and the first matching line wins.
 */
#include "platform/db/connectionparams.h"

namespace db {

namespace {

bool hasName(const QString &line, const QString &name)
{
    const qsizetype eq = line.indexOf(u'=');
    // A line without "=" or starting with it never matches; " USER_NAME =x" matches "user_name".
    return eq > 0 && QStringView(line).left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

QString paramValue(const QStringList &params, const QString &name)
{
    for (const QString &line : params) {
        if (hasName(line, name))
            return line.mid(line.indexOf(u'=') + 1);
    }
    return QString();
}

void setParamValue(QStringList &params, const QString &name, const QString &value)
{
    for (QString &line : params) {
        if (hasName(line, name)) {
            // The line is rewritten with the name as passed, so its spelling of the name changes.
            line = name + u'=' + value;
            return;
        }
    }
    params << name + u'=' + value;
}

} // namespace db
