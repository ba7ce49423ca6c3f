#pragma once
// The catalogue argument of the test-support programs (import-run, catalogue-check): a local
// catalogue file, or a server catalogue "host/port:path" or "host:path", which is handed to the
// server as it stands instead of being turned into a local path.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct ToolCatalogue
{
    QString database; // what the connection opens
    bool server = false;
    QString path; // the catalogue file (on the server's machine for a server catalogue)
    QString home; // the program's home of the run: --home, else the file path + ".home"

    // SYSDBA; a server asks for the password, which comes from the environment (ISC_USER and
    // ISC_PASSWORD, else the private test server's PIXELHORST_TEST_FB_PASSWORD), never from the
    // command line.
    QStringList params() const
    {
        if (!server)
            return { QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") };
        const QString user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
        const QString password = qEnvironmentVariable(
            "ISC_PASSWORD", qEnvironmentVariable("PIXELHORST_TEST_FB_PASSWORD"));
        return { QStringLiteral("user_name=") + user, QStringLiteral("password=") + password };
    }
};

inline ToolCatalogue ParseToolCatalogue(const QString &argument, const QString &home = QString())
{
    // A host name of at least two characters, so that a drive letter is no host.
    static const QRegularExpression serverForm(
        QStringLiteral("^([^/\\\\:]{2,})(/[0-9]+)?:(.+)$"));
    ToolCatalogue c;
    const QRegularExpressionMatch m = serverForm.match(argument);
    if (m.hasMatch() && !QFileInfo::exists(argument)) {
        c.server = true;
        c.database = argument;
        c.path = m.captured(3);
    } else {
        c.database = QFileInfo(argument).absoluteFilePath();
        c.path = c.database;
    }
    c.home = home.isEmpty() ? c.path + QStringLiteral(".home") : QFileInfo(home).absoluteFilePath();
    return c;
}
