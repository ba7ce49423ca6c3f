/*
 * Throttles rereads of a shown list. Changed starts a single-shot timer so that rereads come at
 * least MinimumInterval apart, Read records a reread done elsewhere, and readNow calls the reread
 * only while the window is visible.
 */
#include "controls/shownlist.h"

#include <QWidget>

#include <algorithm>
#include <utility>

ShownListRefresh::ShownListRefresh(QWidget *Window, std::function<void()> Reread)
    : QObject(Window)
    , m_window(Window)
    , m_reread(std::move(Reread))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ShownListRefresh::readNow);
}

void ShownListRefresh::Changed()
{
    // A hidden window reads its list when it is shown again.
    if (!m_window->isVisible() || m_timer.isActive())
        return;
    // A list never read counts as read a full interval ago, so the timer fires at once. With an
    // interval of 1000 ms, a read 300 ms ago gives a 700 ms wait.
    const qint64 since = m_lastRead.isValid() ? m_lastRead.elapsed() : MinimumInterval;
    m_timer.start(int(std::max<qint64>(0, MinimumInterval - since)));
}

void ShownListRefresh::Read()
{
    // Drops a pending timed read, since the caller has just read the list itself.
    m_timer.stop();
    m_lastRead.start();
}

void ShownListRefresh::readNow()
{
    if (!m_window->isVisible())
        return;
    m_lastRead.start();
    m_reread();
}
