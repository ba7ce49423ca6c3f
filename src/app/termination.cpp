#include "app/termination.h"

#include "app/application.h"
#include "importer/tf_status.h"
#include "mainwindow/tf_main.h"
#include "platform/db/connection.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSocket[2] = { -1, -1 };

void onSignal(int signal)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto n = ::write(signalSocket[0], &byte, 1);
    errno = saved;
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("Signal %1").arg(signal);
    }
}

// While the program ends on a request, nobody answers: a message goes to the log and takes its
// cautious answer, a chooser or a window run modally is cancelled.
class EndingDialogs : public dialogs::UnansweredDialogs
{
protected:
    void noted(dialogs::MsgType, const QString &text) override
    {
        say(0,
            QStringLiteral("[W01 0020] Beim Beenden nicht angezeigt: ")
                + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
};

bool ending = false;

// One step of the end; it runs again from the event loop until nothing holds the program.
void continueEnding()
{
    const auto later = [] {
        QTimer::singleShot(50, qApp, continueEnding);
    };
    // A window run modally holds a loop of its own: it goes first, as cancelled. One that will
    // not go within a few seconds is left to the end of the event loop.
    static int modalTries = 0;
    if (QWidget *modal = QApplication::activeModalWidget()) {
        if (++modalTries <= 100) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            later();
            return;
        }
    } else if (Application::HandlerDepth() > 1) {
        // Work that lets the screen catch up runs inside a handler: it is asked to stop and its
        // end waited for, as "Datei > Ende" cannot be chosen before it has ended either.
        if (F_Status && F_Status->isVisible())
            F_Status->close(); // cancels work that can be cancelled
        if (F_Main && F_Main->ImportRunning())
            F_Main->ImportBreak = true;
        later();
        return;
    }
    if (F_Main) {
        F_Main->EndRequested = true;
        F_Main->close();
    }
    // Windows that might refuse to close are not asked again.
    QCoreApplication::exit(0);
}

// What a request does on the main thread (the handler's socket calls it with the signal).
void EndProgramOnRequest(int signal)
{
    if (ending)
        return;
    ending = true;
    say(0, QStringLiteral("[M01 0190] Programmende angefordert: ") + signalName(signal));
    static EndingDialogs unattended;
    dialogs::DialogService::install(&unattended);
    continueEnding();
}

} // namespace

void InstallTerminationHandler(QObject *owner)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalSocket[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        unsigned char byte = 0;
        if (::read(signalSocket[1], &byte, 1) == 1)
            EndProgramOnRequest(byte);
    });
    db::LeaveTerminationSignalsToProgram();
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}
