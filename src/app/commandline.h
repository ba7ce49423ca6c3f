#pragma once

#include <QString>
#include <QStringList>

// The command line as one string, in the form a Windows process receives it: the program path
// (quoted when it holds a blank), then the parameters separated by blanks. Switches have the form
// -name or -name:value; the rules below work on that string, so they behave the same on every
// platform.

// The command line without the program path, trimmed. An unquoted program path with nothing
// after it is left as it is.
QString CmdLineStripProgram(const QString &CmdLine);
// Appends the parameters of the command line to List, each with the blank that ends it.
void CmdLineSplitParams(const QString &CmdLine, QStringList &List);
// The value after the first ":" of the first parameter that names the switch at its first or
// second character; empty when there is none.
QString CmdLineSwitchValue(const QString &CmdLine, const QString &Switch);
// True when any parameter begins with "-" and the switch name.
bool CmdLineHasSwitch(const QString &CmdLine, const QString &Switch);

// Joins argv into one command line string, quoting each argument that holds a blank, a tab or a
// quote. For a switch "-name:value" only the value is quoted ("-p:"zwei Worte""), as a user would
// type it, so that the switch name stays at the start of the parameter.
QString BuildCommandLine(const QStringList &arguments);

// The command line of this process: set by the program entry from argv; tests set their own.
QString ProcessCommandLine();
void SetProcessCommandLine(const QString &CmdLine);
