#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs one of the test-support programs (import-run, redistribute, catalogue-check) to its end
// and tells how it ended: a program that killed itself has crashed.
struct ToolOutcome
{
    bool crashed = false;
    int exitCode = -1;
    QString output; // standard output and error together
};

inline ToolOutcome RunTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolOutcome o;
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        o.output = QStringLiteral("timed out");
        return o;
    }
    o.crashed = process.exitStatus() == QProcess::CrashExit;
    o.exitCode = process.exitCode();
    o.output = QString::fromLocal8Bit(process.readAll());
    return o;
}
