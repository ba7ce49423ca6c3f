#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// The program stores and passes date-times as a floating-point day count since 1899-12-30 whose
// fraction is the time of day (existing catalogues hold them so). 0 means "no time". These helpers
// are the one place that converts such values to and from Qt's date and time classes.
//
// A TDateTime carries no zone: it is a plain clock reading. toTDateTime takes the date and time
// the QDateTime shows in its own time spec; fromTDateTime returns the reading as a UTC QDateTime
// so that every reading is representable (a local spec would move readings in a skipped hour).

using TDateTime = double;

inline constexpr double MSecsPerDay = 86400000.0;

// Day number of the date and the time of day of a TDateTime. Negative values follow the usual
// convention: the integer part counts days back, the fraction is still the time after midnight
// (-1.25 is 1899-12-29 06:00).
TDateTime toTDateTime(const QDate &date, const QTime &time = QTime(0, 0));
TDateTime toTDateTime(const QDateTime &dateTime);
// An invalid QDateTime when the value is not finite or lies outside the years 1 to 9999.
QDateTime fromTDateTime(double value);

// Builds a date-time from its parts; throws std::invalid_argument for a part out of range.
TDateTime EncodeDateTime(
    int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
// Calendar year of a value (0 when the value cannot be decoded).
int YearOf(TDateTime value);
