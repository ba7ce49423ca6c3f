#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// Date and time as the workstation's regional settings write them: the short date (German
// "28.12.2017") followed by the time ("14:05:09"). Qt's own short formats cannot serve here:
// they use two-digit years and drop the seconds, while the files users and tools write carry the
// full date and time.

// Reads the day, month and year in the locale's order and with its date separator (one or two
// digit day and month, two or four digit year), optionally followed by hours and minutes and
// optionally seconds, with an am/pm marker where the locale uses one. Blanks around the text are
// ignored. A text without a date, or with a day, month or time that does not exist, gives nothing.
std::optional<QDateTime> LocaleStringToDateTime(const QString &text, const QLocale &locale);

// Writes the form the reader above reads back: four-digit year, time with seconds; the time is
// left out at midnight.
QString LocaleDateTimeToString(const QDateTime &value, const QLocale &locale);
