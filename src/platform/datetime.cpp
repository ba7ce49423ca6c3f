#include "platform/datetime.h"

#include <cmath>
#include <stdexcept>

namespace {

// Julian day number of 1899-12-30, day 0 of the program's day count.
constexpr qint64 EpochJulianDay = 2415019;

const QDate MinDate(1, 1, 1);
const QDate MaxDate(9999, 12, 31);

} // namespace

TDateTime toTDateTime(const QDate &date, const QTime &time)
{
    if (!date.isValid())
        return 0.0;
    const double days = double(date.toJulianDay() - EpochJulianDay);
    const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / MSecsPerDay : 0.0;
    return days < 0 ? days - fraction : days + fraction;
}

TDateTime toTDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    return toTDateTime(dateTime.date(), dateTime.time());
}

QDateTime fromTDateTime(double value)
{
    if (!std::isfinite(value))
        return {};
    double days = std::trunc(value);
    // Whole milliseconds; a time that rounds up to midnight belongs to the next calendar day
    // (for negative values too, whose time also runs forward from their date).
    qint64 msecs = qint64(std::llround(std::fabs(value - days) * MSecsPerDay));
    if (msecs >= qint64(MSecsPerDay)) {
        msecs -= qint64(MSecsPerDay);
        days += 1;
    }
    if (std::fabs(days) > 4.0e6)
        return {};
    const QDate date = QDate::fromJulianDay(qint64(days) + EpochJulianDay);
    if (!date.isValid() || date < MinDate || date > MaxDate)
        return {};
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)), Qt::UTC);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const QDate date(year, month, day);
    if (!date.isValid() || date < MinDate || date > MaxDate)
        throw std::invalid_argument("invalid date");
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        throw std::invalid_argument("invalid time");
    return toTDateTime(date, time);
}

int YearOf(TDateTime value)
{
    const QDateTime dt = fromTDateTime(value);
    return dt.isValid() ? dt.date().year() : 0;
}
