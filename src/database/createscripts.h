#pragma once

#include <QString>
#include <QStringList>

// The statements that make a new, empty catalogue. Existing workstations and tools read catalogues
// made by these scripts, so their text (statements, names, types, order) must stay as it is; new
// schema objects go into update steps instead.
namespace createscripts {

// "CREATE DATABASE '<name>' user '<user>' password '<password>';" with quotes doubled inside the
// values; run on a connection of its own.
QString CreateDatabaseStatement(
    const QString &DatabaseName, const QString &UserName, const QString &Password);

// Generators, the placeholder procedure GET_KEY, the tables of version 12, their indexes, the
// grants to SYSDBA and the administrator role; terminator ";".
QStringList ContentScript();

// The audit triggers, the keyword-index trigger, the body of GET_KEY, the starting values of the
// generators and the version row (1, 12); terminator "^".
QStringList TriggerScript();

// The statement of the content script that creates the administrator role. Servers that bring
// this role with them reject it; the creation then counts it as done.
QString CreateRoleStatement();

} // namespace createscripts
