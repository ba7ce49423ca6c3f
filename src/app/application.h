#pragma once

#include <QApplication>

#include <exception>

// The program's application object. A failure that leaves an event handler (a log file that
// cannot be written, a settings file that cannot be saved) is shown in a message box and the
// program goes on; an exception must never unwind through Qt's event loop. It also counts how
// deep the main thread is in event handlers, so that a termination request waits until no
// handler is running (see termination.h).
class Application : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override;

    // Event handlers running on the main thread right now, one inside the other; 0 in the event
    // loop itself, 1 in a handler the loop called, more while a handler runs a loop of its own
    // (a modal window, or the screen catching up during long work).
    static int HandlerDepth();
};

// Shows a failure the way the program shows every failure that leaves a handler: a database
// error in German (and logged), any other by its text.
void ShowUnhandledError(const std::exception &e);
