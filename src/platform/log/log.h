#pragma once

#include <QString>

#include <functional>

// The program's log function. Any module may write a coded log line through say() without
// knowing who keeps the log: the main window registers itself as the one sink when it is created
// and removes itself when it goes. Without a sink (tools, tests of a single module) lines are
// dropped.
//
// Level: 0 normal, 1 medium, 2 debug. The sink may throw (a log file that cannot be written); the
// exception reaches the caller of say().
void say(int Level, const QString &Text);

using LogHandler = std::function<void(int Level, const QString &Text)>;

// Installs the sink and returns the one it replaces (an empty handler drops every line).
LogHandler setLogHandler(LogHandler Handler);
