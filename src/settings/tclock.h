#pragma once

#include <QColor>
#include <QDateTime>
#include <QLabel>
#include <QString>
#include <QTimer>

#include <optional>

// Offset texts are "hh:mm:ss" with an optional leading "-". The day-fraction form is what the
// georeferencing works with; the text form is what the user reads and what the settings window
// sets. A time of day has no room for whole days, so a text made from a day or more keeps only
// the part below one day (which is all a clock face can show anyway).
QString OffsetTextOf(double days);
// std::nullopt for anything but "[-]h:mm:ss" with minutes and seconds below 60.
std::optional<double> OffsetTextToDays(const QString &text);

// A clock that shows the computer's current time shifted by a time offset, on a coloured face.
// It ticks only while active, so that a hidden settings page costs nothing.
class TClock : public QLabel
{
    Q_OBJECT
    // The GPS clock's offset is how far the computer's clock is ahead of true time, so it shows
    // the computer's time minus its offset; every other clock shows its time plus the offset.
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(bool subtractOffset READ subtractOffset WRITE setSubtractOffset)

public:
    explicit TClock(QWidget *parent = nullptr);

    // Offset in days (positive: the clock shows a later time than the computer's clock).
    double offset() const { return m_offset; }
    void setOffset(double days);
    QString offsetText() const { return OffsetTextOf(m_offset); }
    // Returns false and keeps the offset when the text is not of the offset form.
    bool setOffsetText(const QString &text);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    bool subtractOffset() const { return m_subtract; }
    void setSubtractOffset(bool on);

    bool active() const { return m_timer.isActive(); }
    void setActive(bool on);

    // The time the clock shows now.
    QDateTime shownTime() const;

    // A fixed reading instead of the running clock (a picture's camera time): shown as it is,
    // with its date, without ticking; the offset is kept for its users. Invalid: run again.
    void setFixedTime(const QDateTime &reading);

private:
    void tick();

    QDateTime m_fixed;
    double m_offset = 0.0;
    bool m_subtract = false;
    QColor m_color = Qt::lightGray;
    QTimer m_timer;
};
