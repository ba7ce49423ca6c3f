#pragma once

// Keys as the window system delivers them: queued, to be handled when the event loop gets to
// them, so a test can type faster than the program's handlers run. QTest hands keys to the
// window at once, one handler after the other; only queued keys show whether a handler lets the
// keys behind it run inside it.

#include <QEvent>
#include <QString>
#include <QWindow>

// Qt exports its window-system interface without shipping its header in the development
// package; this is the part of it that queues a key.
class Q_GUI_EXPORT QWindowSystemInterface
{
public:
    struct AsynchronousDelivery
    {
    };
    template<typename Delivery>
    static bool handleKeyEvent(QWindow *window, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
        const QString &text = QString(), bool autorep = false, ushort count = 1);
};

namespace fixtures {

// Queues a press and a release for every character of Text to the window's focus widget.
inline void queueKeys(QWindow *window, const QString &text)
{
    for (const QChar c : text) {
        const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        for (const QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease })
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, type, key, Qt::NoModifier, QString(c));
    }
}

} // namespace fixtures
