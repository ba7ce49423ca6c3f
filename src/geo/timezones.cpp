/*
 * Converts between UTC and local time either with a QTimeZone, which follows the zone's history,
 * or with a TIME_ZONE_INFORMATION record, whose two yearly rules apply to every year. For a
 * record, ZoneTransitions turns the rules into the year's two transition readings through
 * TransitionDate and DaylightRuleDate, and the converters test which half-open interval a time
 * falls in. Times are TDateTime values counted in days; ParseIsoTimestamp reads fixed-position
 * stamps with an optional offset.
 */
#include "geo/timezones.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

constexpr double MinutesPerDay = 1440.0;
// One day is 864,000,000 tenths of a millisecond; inInterval uses this so a start missed only by
// rounding still counts as reached.
constexpr double Tolerance = 1.0 / 864000000.0; // 0.1 ms

// T lies in [a, b): from a (with tolerance) up to b (without).
bool inInterval(TDateTime t, TDateTime a, TDateTime b)
{
    return (t > a || SameDateTime(t, a)) && t < b;
}

// Sunday = 1 to Saturday = 7.
int sundayBasedWeekday(const QDate &date)
{
    // QDate counts Monday 1 to Sunday 7; % 7 makes Sunday 0, so + 1 gives Sunday 1 and Saturday 7.
    return date.dayOfWeek() % 7 + 1;
}

int positiveMod(int value, int modulus)
{
    return ((value % modulus) + modulus) % modulus;
}

double ruleTimeOfDay(const SYSTEMTIME &rule)
{
    return (((rule.wHour * 60.0 + rule.wMinute) * 60.0 + rule.wSecond) * 1000.0
               + rule.wMilliseconds)
        / MSecsPerDay;
}

} // namespace

bool SameDateTime(TDateTime a, TDateTime b)
{
    return std::fabs(a - b) < Tolerance;
}

TDateTime NormalizeDateTime(TDateTime value)
{
    const QDateTime decoded = fromTDateTime(value);
    if (!decoded.isValid())
        return value;
    return toTDateTime(decoded);
}

TDateTime DaylightRuleDate(int year, int month, int occurrence, int weekday)
{
    if (month < 1 || month > 12 || weekday < 1 || weekday > 7)
        return 0;
    const QDate first(year, month, 1);
    if (!first.isValid())
        return 0;
    int day = 0;
    if (occurrence >= 1 && occurrence <= 4) {
        // Days from the 1st to the first wanted weekday, then whole weeks: in March 2024 the 1st
        // is a Friday (6), so the second Sunday is 1 + positiveMod(1 - 6, 7) + 7 = 10.
        day = 1 + positiveMod(weekday - sundayBasedWeekday(first), 7) + 7 * (occurrence - 1);
    } else if (occurrence == 5) {
        const int last = first.daysInMonth();
        // Steps back from the month's last day to the wanted weekday: October 2024 ends on a
        // Thursday (5), so the last Sunday is 31 - positiveMod(5 - 1, 7) = 27.
        day = last - positiveMod(sundayBasedWeekday(QDate(year, month, last)) - weekday, 7);
    } else {
        return 0;
    }
    return toTDateTime(QDate(year, month, day));
}

TDateTime TransitionDate(const SYSTEMTIME &rule, int year)
{
    if (rule.wMonth == 0)
        return 0;
    TDateTime date = 0;
    // A yearly rule has a 0-based weekday, hence + 1; an absolute rule counts only in its own
    // year, so any other year leaves date at 0 and yields no transition.
    if (rule.wYear == 0)
        date = DaylightRuleDate(year, rule.wMonth, rule.wDay, rule.wDayOfWeek + 1);
    else if (rule.wYear == year)
        date = toTDateTime(QDate(rule.wYear, rule.wMonth, rule.wDay));
    // A rule that names no existing day gives no transition (not a bare time of day).
    if (date == 0)
        return 0;
    return date + ruleTimeOfDay(rule);
}

bool ZoneTransitions(const TIME_ZONE_INFORMATION &zone, int year, TDateTime &daylightStart,
    int &standardTotalBias, int &daylightTotalBias, TDateTime &standardStart)
{
    if (zone.DaylightDate.wMonth == 0 || zone.StandardDate.wMonth == 0)
        return false;
    daylightStart = TransitionDate(zone.DaylightDate, year);
    standardStart = TransitionDate(zone.StandardDate, year);
    standardTotalBias = zone.Bias + zone.StandardBias;
    daylightTotalBias = zone.Bias + zone.DaylightBias;
    return daylightStart != 0 && standardStart != 0;
}

TDateTime ZoneUtcToLocal(const TIME_ZONE_INFORMATION &zone, TDateTime utcTime)
{
    TDateTime s = 0, e = 0;
    int bs = 0, bd = 0;
    if (!ZoneTransitions(zone, YearOf(utcTime), s, bs, bd, e))
        return NormalizeDateTime(utcTime - zone.Bias / MinutesPerDay);
    // Each rule is a clock reading of the time in force before it, so each gets that time's total
    // bias: with Bias -60 and DaylightBias -60, a 02:00 daylight start and a 03:00 standard start
    // both become 01:00 UTC.
    const TDateTime su = s + bs / MinutesPerDay;
    const TDateTime eu = e + bd / MinutesPerDay;
    // Southern zones have daylight time across the turn of the year.
    const bool daylight = su < eu ? inInterval(utcTime, su, eu) : !inInterval(utcTime, eu, su);
    return NormalizeDateTime(utcTime - (daylight ? bd : bs) / MinutesPerDay);
}

TDateTime ZoneLocalToUtc(const TIME_ZONE_INFORMATION &zone, bool flag, TDateTime localTime)
{
    TDateTime s = 0, e = 0;
    int bs = 0, bd = 0;
    if (!ZoneTransitions(zone, YearOf(localTime), s, bs, bd, e))
        return NormalizeDateTime(localTime + zone.Bias / MinutesPerDay);
    const double delta = (bs - bd) / MinutesPerDay;
    const int chosenBias = flag ? bd : bs;
    // When daylight time is ahead, the clock jumps forward at s, skipping [s, s + delta), and
    // falls back at e, repeating [e - delta, e); a negative daylight bias swaps the two.
    const bool forward = bd < bs;
    const TDateTime skippedFrom = forward ? s : e;
    const TDateTime skippedTo = forward ? s + delta : e - delta;
    const TDateTime repeatedFrom = forward ? e - delta : s + delta;
    const TDateTime repeatedTo = forward ? e : s;
    const bool daylight = s < e ? inInterval(localTime, s, e) : !inInterval(localTime, e, s);

    // Repeated readings are handled before the daylight test, which cannot tell the two
    // occurrences apart; flag picks the bias.
    if (inInterval(localTime, repeatedFrom, repeatedTo))
        return NormalizeDateTime(localTime + chosenBias / MinutesPerDay);
    if (inInterval(localTime, skippedFrom, skippedTo))
        return 0;
    return NormalizeDateTime(localTime + (daylight ? bd : bs) / MinutesPerDay);
}

TDateTime UtcToLocal(TDateTime utcTime)
{
    return UtcToLocal(utcTime, QTimeZone::systemTimeZone());
}

TDateTime UtcToLocal(TDateTime utcTime, const QTimeZone &zone)
{
    const QDateTime utc = fromTDateTime(utcTime);
    if (!utc.isValid() || !zone.isValid())
        return utcTime;
    return toTDateTime(utc.toTimeZone(zone));
}

TDateTime LocalToUtc(bool flag, TDateTime localTime)
{
    return LocalToUtc(flag, localTime, QTimeZone::systemTimeZone());
}

TDateTime LocalToUtc(bool flag, TDateTime localTime, const QTimeZone &zone)
{
    const QDateTime reading = fromTDateTime(localTime);
    if (!reading.isValid() || !zone.isValid())
        return localTime;
    // The clock reading as if it were UTC; the instant is the reading minus the zone's offset.
    const qint64 wall = reading.toMSecsSinceEpoch();
    const auto offsetAt = [&zone](qint64 msecs) {
        return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC));
    };
    // Every offset in force within a day of the reading; a reading belongs to each offset that
    // is in force at the instant it gives.
    constexpr qint64 day = 86400000;
    const std::set<int> offsets { offsetAt(wall - day), offsetAt(wall), offsetAt(wall + day) };
    std::vector<qint64> instants;
    for (const int offset : offsets) {
        const qint64 instant = wall - offset * qint64(1000);
        // A candidate counts only if the zone has that offset at the resulting instant: in Berlin
        // the spring reading 02:30 gives 01:30 UTC for +1 h, where the zone has +2 h, and 00:30
        // UTC for +2 h, where it has +1 h, so none survives.
        if (offsetAt(instant) == offset)
            instants.push_back(instant);
    }
    if (instants.empty())
        return 0; // the clock skipped this reading
    std::sort(instants.begin(), instants.end());
    qint64 chosen = instants.front();
    if (instants.size() > 1) {
        // A reading that occurs twice: the daylight or the standard instant as asked; where
        // both have the same kind, the earlier instant stands for daylight, the later for
        // standard time.
        const auto isDaylight = [&zone](qint64 msecs) {
            return zone.isDaylightTime(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC));
        };
        chosen = flag ? instants.front() : instants.back();
        for (const qint64 instant : instants) {
            // Moves off the default only to an instant whose kind matches flag and differs from
            // the default's kind, so a pair of equal kinds keeps the order-based choice.
            if (isDaylight(instant) == flag && isDaylight(instant) != isDaylight(chosen)) {
                chosen = instant;
                break;
            }
        }
    }
    return toTDateTime(QDateTime::fromMSecsSinceEpoch(chosen, Qt::UTC));
}

TDateTime ParseIsoTimestamp(const QString &text)
{
    if (text.size() < 19)
        return 0;
    const auto number = [&text](int from, int length, int &value) {
        const QStringView part = QStringView(text).mid(from, length);
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
        value = part.toInt();
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour)
        || !number(14, 2, minute) || !number(17, 2, second))
        return 0;
    TDateTime value = 0;
    try {
        value = EncodeDateTime(year, month, day, hour, minute, second);
    } catch (const std::invalid_argument &) {
        return 0;
    }
    // Fraction of a second (dropped) and zone suffix. Without a suffix the stamp is UTC, as GPX
    // requires; text that is no zone suffix is ignored.
    static const QRegularExpression suffix(
        QStringLiteral("^(?:[.,]\\d*)?\\s*(?:([+-])(\\d{2})(?::?(\\d{2}))?)?\\s*$"));
    // Matched on everything after the seconds; "Z" matches no suffix pattern, so such a stamp,
    // like one without a suffix, stays UTC.
    const QRegularExpressionMatch match = suffix.match(QStringView(text).mid(19));
    if (match.hasMatch() && match.capturedLength(1) > 0) {
        const int hours = match.capturedView(2).toInt();
        const int minutes = match.capturedView(3).toInt();
        if (hours <= 23 && minutes <= 59) {
            // For "+02:00" the offset is 120 minutes and the UTC time is the reading moved back
            // 7200 seconds, so 12:00+02:00 becomes 10:00 UTC.
            const int offset = (hours * 60 + minutes) * (match.capturedView(1) == u"-" ? -1 : 1);
            value = toTDateTime(fromTDateTime(value).addSecs(-offset * 60));
        }
    }
    return value;
}
