#include "platform/mail/mailhandover.h"

#include <QProcess>
#include <QStandardPaths>

namespace mail {

QStringList HandOverArguments(const Message &message)
{
    QStringList args { QStringLiteral("--utf8") };
    if (!message.subject.isEmpty())
        args << QStringLiteral("--subject") << message.subject;
    if (!message.body.isEmpty())
        args << QStringLiteral("--body") << message.body;
    for (const QString &file : message.attachments)
        args << QStringLiteral("--attach") << file;
    // A recipient that looks like an option would be read as one.
    if (!message.recipient.isEmpty() && !message.recipient.startsWith(u'-'))
        args << message.recipient;
    return args;
}

bool HandOver(const Message &message, QString *error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("xdg-email not found");
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(HandOverArguments(message));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(10000)) {
        if (error)
            *error = process.errorString();
        return false;
    }
    // The helper returns once the mail program has the message; it never waits for sending.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("xdg-email ended with code %1: %2")
                         .arg(process.exitCode())
                         .arg(QString::fromLocal8Bit(process.readAll()).trimmed());
        process.kill();
        return false;
    }
    return true;
}

} // namespace mail
