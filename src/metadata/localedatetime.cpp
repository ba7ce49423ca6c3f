/*
 * Derives a date layout from the locale's short date and time patterns (field order, the two
 * separators, and whether a 12-hour clock with am/pm texts is used), then parses and writes
 * date-times with it. The layout is rebuilt from the locale on every call, so reader and writer
 * agree whenever they are given the same locale. The reader accepts one- or two-digit fields and
 * expands short years. The writer always emits two-digit day, month and clock fields and a
 * four-digit year, which the reader accepts back.
 */
#include "metadata/localedatetime.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

enum class Field { Day, Month, Year };

// Any part the locale's patterns do not supply keeps its default: the order day, month, year and
// the separators '.' and ':'.
struct DateLayout
{
    Field order[3] = { Field::Day, Field::Month, Field::Year };
    QChar dateSeparator = QLatin1Char('.');
    QChar timeSeparator = QLatin1Char(':');
    bool twelveHours = false;
};

// The first character of a pattern that is no pattern letter and no quote is its separator.
QChar separatorOf(const QString &pattern, QChar fallback)
{
    // Letters are pattern fields and a quote opens a literal, so "dd.MM.yy" gives '.', "M/d/yy"
    // gives '/' and "h:mm AP" gives ':'.
    for (const QChar c : pattern) {
        if (!c.isLetter() && c != QLatin1Char('\''))
            return c;
    }
    return fallback;
}

DateLayout layoutOf(const QLocale &locale)
{
    DateLayout layout;
    const QString datePattern = locale.dateFormat(QLocale::ShortFormat);
    // Each field's position is the first index of its letter. With "M/d/yy" the month is at 0, the
    // day at 2 and the year at 4, so sorting gives the order month, day, year. If any of the three
    // letters is missing, the default order stays.
    const qsizetype day = datePattern.indexOf(QLatin1Char('d'));
    const qsizetype month = datePattern.indexOf(QLatin1Char('M'));
    const qsizetype year = datePattern.indexOf(QLatin1Char('y'));
    if (day >= 0 && month >= 0 && year >= 0) {
        std::pair<qsizetype, Field> positions[3]
            = { { day, Field::Day }, { month, Field::Month }, { year, Field::Year } };
        std::sort(std::begin(positions), std::end(positions),
            [](const auto &a, const auto &b) { return a.first < b.first; });
        for (int i = 0; i < 3; ++i)
            layout.order[i] = positions[i].second;
    }
    layout.dateSeparator = separatorOf(datePattern, QLatin1Char('.'));
    const QString timePattern = locale.timeFormat(QLocale::ShortFormat);
    layout.timeSeparator = separatorOf(timePattern, QLatin1Char(':'));
    // An 'a' or 'A' anywhere in the time pattern (as in "AP" or "ap") switches both reader and
    // writer to a 12-hour clock.
    layout.twelveHours = timePattern.contains(QLatin1Char('a'), Qt::CaseInsensitive);
    return layout;
}

// Two-digit years fall into the hundred years that end fifty years from now.
int expandYear(int year, qsizetype digits)
{
    if (digits > 2)
        return year;
    // With a pivot of 1975, a two-digit 30 first gives 1930, which lies below the pivot and so
    // becomes 2030; 80 gives 1980 and stays. A one-digit year is expanded the same way.
    const int pivot = QDate::currentDate().year() - 50;
    int full = pivot / 100 * 100 + year;
    if (full < pivot)
        full += 100;
    return full;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<QDateTime> LocaleStringToDateTime(const QString &text, const QLocale &locale)
{
    const DateLayout layout = layoutOf(locale);
    // The separator is escaped because a '.' would otherwise match any character.
    const QString ds = QRegularExpression::escape(QString(layout.dateSeparator));
    const QString ts = QRegularExpression::escape(QString(layout.timeSeparator));
    // Groups 1 to 3 are the date fields in text order, 4 and 5 are hour and minute, 6 is the
    // optional seconds and 7 an optional marker. The time must follow the date after at least one
    // blank, and nothing else may trail.
    const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,4})%1\\s*(\\d{1,4})%1\\s*(\\d{1,4})"
                       "(?:\\s+(\\d{1,2})%2(\\d{1,2})(?:%2(\\d{1,2}))?\\s*(\\S+)?)?\\s*$")
            .arg(ds, ts));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    int day = 0;
    int month = 0;
    int year = 0;
    // Up to four digits are captured in every position so that a four-digit year matches wherever
    // the locale puts it. The per-field rules then reject a day or month longer than two digits
    // and a three-digit year.
    for (int i = 0; i < 3; ++i) {
        const QString part = match.captured(i + 1);
        switch (layout.order[i]) {
        case Field::Day:
            if (part.size() > 2)
                return std::nullopt;
            day = part.toInt();
            break;
        case Field::Month:
            if (part.size() > 2)
                return std::nullopt;
            month = part.toInt();
            break;
        case Field::Year:
            if (part.size() == 3)
                return std::nullopt;
            year = expandYear(part.toInt(), part.size());
            break;
        }
    }
    // QDate rejects impossible combinations such as day 31 in month 2, so those also give nothing.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    QTime time(0, 0);
    if (match.hasCaptured(4)) {
        int hour = match.captured(4).toInt();
        const int minute = match.captured(5).toInt();
        const int second = match.hasCaptured(6) ? match.captured(6).toInt() : 0;
        // With a marker, the hour must be 1 to 12 and the marker must equal the locale's am or pm
        // text, ignoring case. Then 12 am becomes 0, 3 pm becomes 15 and 12 pm stays 12. Without a
        // marker the hour is read as on a 24-hour clock, even in a 12-hour locale.
        if (match.hasCaptured(7)) {
            const QString marker = match.captured(7);
            const bool am = marker.compare(locale.amText(), Qt::CaseInsensitive) == 0;
            const bool pm = marker.compare(locale.pmText(), Qt::CaseInsensitive) == 0;
            if ((!am && !pm) || hour < 1 || hour > 12)
                return std::nullopt;
            hour = hour % 12 + (pm ? 12 : 0);
        }
        // QTime rejects hour 24 or minute 60, so such times give nothing rather than rolling over.
        time = QTime(hour, minute, second);
        if (!time.isValid())
            return std::nullopt;
    }
    return QDateTime(date, time);
}

QString LocaleDateTimeToString(const QDateTime &value, const QLocale &locale)
{
    const DateLayout layout = layoutOf(locale);
    QStringList parts;
    for (const Field field : layout.order) {
        switch (field) {
        case Field::Day:
            parts.append(twoDigits(value.date().day()));
            break;
        case Field::Month:
            parts.append(twoDigits(value.date().month()));
            break;
        case Field::Year:
            parts.append(QStringLiteral("%1").arg(value.date().year(), 4, 10, QLatin1Char('0')));
            break;
        }
    }
    QString result = parts.join(layout.dateSeparator);
    const QTime time = value.time();
    // Only an exact midnight, milliseconds included, drops the time. Milliseconds are never
    // written.
    if (time == QTime(0, 0))
        return result;

    int hour = time.hour();
    QString marker;
    // On a 12-hour clock, hour 0 is written as 12 with the am text and hour 13 as 01 with the pm
    // text. The reader turns "01 … pm" back into 13.
    if (layout.twelveHours) {
        marker = QLatin1Char(' ') + (hour < 12 ? locale.amText() : locale.pmText());
        hour = hour % 12 == 0 ? 12 : hour % 12;
    }
    const QStringList clock
        = { twoDigits(hour), twoDigits(time.minute()), twoDigits(time.second()) };
    result += QLatin1Char(' ') + clock.join(layout.timeSeparator) + marker;
    return result;
}
