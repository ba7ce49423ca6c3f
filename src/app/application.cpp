#include "app/application.h"

#include "platform/db/databaseerror.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"

#include <QThread>

#include <optional>

namespace {

int handlerDepth = 0;

class DepthGuard
{
public:
    DepthGuard() { ++handlerDepth; }
    ~DepthGuard() { --handlerDepth; }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;
};

} // namespace

void ShowUnhandledError(const std::exception &e)
{
    QString text = QString::fromUtf8(e.what());
    if (const auto *dbError = dynamic_cast<const db::DatabaseError *>(&e)) {
        text = db::UserMessage(*dbError);
        // The log keeps what the user was shown; writing it may fail in turn (a log folder that
        // cannot be written), which must not hide the message.
        try {
            say(0,
                QStringLiteral("[E01 0005] Datenbankfehler: ") + QString::number(dbError->gdscode())
                    + QLatin1Char(' ') + dbError->message());
        } catch (const std::exception &) { }
    }
    dialogs::MessageDlg(text, dialogs::MsgType::Error, dialogs::Buttons::Ok);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // Only the main thread's handlers count; other threads deliver their own events.
    const bool main = QThread::currentThread() == thread();
    std::optional<DepthGuard> depth;
    if (main)
        depth.emplace();
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::Abort &) {
        // A handler's deliberate, silent refusal: nothing to show.
    } catch (const std::exception &e) {
        ShowUnhandledError(e);
    }
    return false;
}

int Application::HandlerDepth()
{
    return handlerDepth;
}
