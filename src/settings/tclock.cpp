/*
 * Converts offsets between day fractions and "hh:mm:ss" texts, and provides TClock, a label that
 * shows the current time shifted by an offset, or a fixed reading. Every setter stores its value
 * and calls tick, so the text is current even while the timer is stopped. The timer only repeats
 * tick while setActive keeps it running. A valid fixed time both stops the timer and keeps
 * setActive from restarting it.
 */
#include "settings/tclock.h"

#include <QPalette>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

namespace {

constexpr double kSecondsPerDay = 86400.0;

} // namespace

QString OffsetTextOf(double days)
{
    // Whole seconds: a difference of 4.9995 s is five seconds, not four.
    const long long seconds = std::llround(std::fabs(days) * kSecondsPerDay);
    // Only the part below one day is shown: 1.25 days is 108000 s, and 108000 % 86400 = 21600
    // gives 06:00:00.
    const QString text
        = QTime(0, 0).addSecs(int(seconds % 86400)).toString(QStringLiteral("HH:mm:ss"));
    // A negative offset that rounds to zero seconds gets no sign, so -0.4 s reads 00:00:00.
    return days < 0 && seconds != 0 ? QLatin1Char('-') + text : text;
}

std::optional<double> OffsetTextToDays(const QString &text)
{
    // Static, so the pattern is compiled once. Hours take one or two digits, and spaces are
    // allowed around the sign and at both ends.
    static const QRegularExpression form(
        QStringLiteral("^\\s*(-)?\\s*(\\d{1,2}):(\\d{1,2}):(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(2).toInt();
    const int min = m.captured(3).toInt();
    const int s = m.captured(4).toInt();
    // The range check comes after the pattern, so 24:00:00 and 0:60:00 are refused.
    if (h > 23 || min > 59 || s > 59)
        return std::nullopt;
    const double days = (h * 3600 + min * 60 + s) / kSecondsPerDay;
    // Group 1 has a length only when the minus was present.
    return m.capturedLength(1) ? -days : days;
}

TClock::TClock(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    // Wide enough for a time text with two spaces on each side in the bold font.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("  00:00:00  ")));
    m_timer.setInterval(250); // a quarter second keeps the seconds from visibly lagging
    connect(&m_timer, &QTimer::timeout, this, &TClock::tick);
    // Puts the initial colour into the palette, which the member initialiser alone does not do.
    setColor(m_color);
    // Shows a time at once, before any timer round.
    tick();
}

void TClock::setOffset(double days)
{
    m_offset = days;
    tick();
}

bool TClock::setOffsetText(const QString &text)
{
    const std::optional<double> days = OffsetTextToDays(text);
    if (!days)
        return false;
    setOffset(*days);
    return true;
}

void TClock::setColor(const QColor &color)
{
    m_color = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
}

void TClock::setSubtractOffset(bool on)
{
    m_subtract = on;
    tick();
}

void TClock::setFixedTime(const QDateTime &reading)
{
    m_fixed = reading;
    // An invalid reading does not restart the timer; the clock runs again only after
    // setActive(true).
    if (m_fixed.isValid())
        m_timer.stop();
    tick();
}

void TClock::setActive(bool on)
{
    // A fixed reading keeps the clock still even when its page becomes active.
    if (on && !m_fixed.isValid()) {
        tick();
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

QDateTime TClock::shownTime() const
{
    if (m_fixed.isValid())
        return m_fixed;
    // Day fraction to milliseconds: 0.5 / 86400 days gives 500 ms, which is subtracted instead of
    // added for the GPS clock.
    const long long ms = std::llround(m_offset * kSecondsPerDay * 1000.0);
    return QDateTime::currentDateTime().addMSecs(m_subtract ? -ms : ms);
}

void TClock::tick()
{
    setText(m_fixed.isValid() ? m_fixed.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                              : shownTime().time().toString(QStringLiteral("HH:mm:ss")));
}
