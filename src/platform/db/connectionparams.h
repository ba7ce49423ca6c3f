#pragma once

#include <QString>
#include <QStringList>

// Connection and service parameters are lines "name=value" (for example "user_name=SYSDBA");
// names compare without regard to case.
namespace db {

QString paramValue(const QStringList &params, const QString &name);
// Replaces the line of that name, or adds one.
void setParamValue(QStringList &params, const QString &name, const QString &value);

} // namespace db
