#pragma once

#include "support/picturefixtures.h"

#include <QFile>
#include <QString>
#include <QStringList>

// A mail program that records what it is handed: an "xdg-email" script first on PATH, in a
// folder of the caller's, that writes each argument on a line of its own and ends with the exit
// code asked for. PATH is restored when it goes.
class RecordingMailProgram
{
public:
    explicit RecordingMailProgram(const QString &folder)
        : m_bin(folder + QStringLiteral("/bin"))
        , m_record(folder + QStringLiteral("/xdg-email.txt"))
        , m_path(qgetenv("PATH"))
    {
        setExitCode(0);
        qputenv("PATH", m_bin.toUtf8() + ':' + m_path);
    }
    ~RecordingMailProgram() { qputenv("PATH", m_path); }
    RecordingMailProgram(const RecordingMailProgram &) = delete;
    RecordingMailProgram &operator=(const RecordingMailProgram &) = delete;

    void setExitCode(int exitCode)
    {
        const QString script = m_bin + QStringLiteral("/xdg-email");
        fixtures::writeFile(script,
            QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '%1'; done\nexit %2\n")
                .arg(m_record)
                .arg(exitCode)
                .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Every argument the program was given so far, in order.
    QStringList arguments() const
    {
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QString m_bin;
    QString m_record;
    QByteArray m_path;
};
