#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// A window that lives for the whole run and lists rows that other windows change (the series
// made from the pictures, the words of their keywords) reads its list again when those rows
// change while it is on the screen; when it is shown it reads it anyway. Changes that come in
// a stream (an import, picture after picture) are read together: the first soon, the next at
// most once a second, so that a long import does not read the list after every picture.
class ShownListRefresh : public QObject
{
    Q_OBJECT

public:
    ShownListRefresh(QWidget *Window, std::function<void()> Reread);

    // The listed rows changed.
    void Changed();
    // The list was read (by its window's show): a change before this is in it.
    void Read();

    static constexpr int MinimumInterval = 1000; // ms between two readings

private:
    void readNow();

    QWidget *m_window;
    std::function<void()> m_reread;
    QTimer m_timer;
    QElapsedTimer m_lastRead;
};
