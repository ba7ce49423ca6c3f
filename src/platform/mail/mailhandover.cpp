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
            *error = QStringLiteral("Das Hilfsprogramm xdg-email ist nicht installiert");
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(HandOverArguments(message));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("Das Hilfsprogramm xdg-email startet nicht");
        return false;
    }
    // The helper returns once the mail program has the message; it never waits for sending.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // The helper's own output (a usage text, a script trace) is English and many lines
        // long: the caller logs one German line and the code, which is what tells the cause.
        if (error)
            *error = process.exitStatus() != QProcess::NormalExit
                ? QStringLiteral("Das Hilfsprogramm xdg-email wurde abgebrochen")
                : QStringLiteral("Das Hilfsprogramm xdg-email endete mit Fehlercode %1")
                      .arg(process.exitCode());
        process.kill();
        return false;
    }
    return true;
}

} // namespace mail
