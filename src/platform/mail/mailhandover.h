#pragma once

#include <QString>
#include <QStringList>

// Hands a new message with attachments to the desktop's mail program, which shows its compose
// window for the user to address and send it. On Linux through xdg-email.
namespace mail {

struct Message
{
    QString recipient; // address, may be empty
    QString subject;
    QString body;
    QStringList attachments; // full paths
};

// Starts the hand-over and waits for the helper to finish. False with a reason (English) in
// error when the helper is missing, cannot start or reports a failure.
bool HandOver(const Message &message, QString *error);

// The helper program and its arguments for a message (xdg-email, argument list, no shell).
QStringList HandOverArguments(const Message &message);

} // namespace mail
