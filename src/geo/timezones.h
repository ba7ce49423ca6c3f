#pragma once

#include "platform/datetime.h"

#include <QTimeZone>

#include <cstdint>

// Time-zone records in the layout of the Windows structures, because that is how the computer's
// zone list describes a zone's yearly rules (and how it is stored on Windows). On Windows the
// system's own definitions are used.
#ifdef Q_OS_WIN
#include <windows.h>
#else
struct SYSTEMTIME
{
    std::uint16_t wYear = 0; // 0: a yearly rule, else an absolute date in that one year
    std::uint16_t wMonth = 0; // 0: the zone has no daylight time
    std::uint16_t wDayOfWeek = 0; // 0 = Sunday
    std::uint16_t wDay = 0; // yearly rule: occurrence 1 to 4, 5 = last
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
};

struct TIME_ZONE_INFORMATION
{
    std::int32_t Bias = 0; // minutes; UTC = local time + bias
    char16_t StandardName[32] = {};
    SYSTEMTIME StandardDate; // change to standard time (a daylight-time clock reading)
    std::int32_t StandardBias = 0;
    char16_t DaylightName[32] = {};
    SYSTEMTIME DaylightDate; // change to daylight time (a standard-time clock reading)
    std::int32_t DaylightBias = 0;
};
#endif

// Conversions with the computer's time zone. They follow the zone's history, so a date of a past
// year is converted with the rules in force then. Overloads take the zone explicitly.
TDateTime UtcToLocal(TDateTime utcTime);
TDateTime UtcToLocal(TDateTime utcTime, const QTimeZone &zone);
// A local time in a skipped hour gives 0 ("no time"); one that occurs twice gives the daylight
// result when flag is true and the standard result otherwise.
TDateTime LocalToUtc(bool flag, TDateTime localTime);
TDateTime LocalToUtc(bool flag, TDateTime localTime, const QTimeZone &zone);

// Conversions with a zone's yearly rules as a record gives them (the same rules for every year).
TDateTime ZoneUtcToLocal(const TIME_ZONE_INFORMATION &zone, TDateTime utcTime);
TDateTime ZoneLocalToUtc(const TIME_ZONE_INFORMATION &zone, bool flag, TDateTime localTime);
// Start of daylight time (standard clock) and of standard time (daylight clock) in a year with
// the total biases; false when the zone has no daylight time in that year.
bool ZoneTransitions(const TIME_ZONE_INFORMATION &zone, int year, TDateTime &daylightStart,
    int &standardTotalBias, int &daylightTotalBias, TDateTime &standardStart);
// The date-time a rule gives in a year, 0 when it gives none.
TDateTime TransitionDate(const SYSTEMTIME &rule, int year);
// The occurrence-th (1 to 4, 5 = last) weekday (1 = Sunday to 7 = Saturday) of a month; 0 for
// any other occurrence.
TDateTime DaylightRuleDate(int year, int month, int occurrence, int weekday);

// Equal within 0.1 ms.
bool SameDateTime(TDateTime a, TDateTime b);
// The value rounded to whole milliseconds; a value that cannot be decoded is returned unchanged.
TDateTime NormalizeDateTime(TDateTime value);

// "YYYY-MM-DDThh:mm:ss" with an optional fraction (dropped) and zone suffix ("Z", "+02:00",
// "-0500"; none means UTC) to UTC. Anything unreadable gives 0.
TDateTime ParseIsoTimestamp(const QString &text);
