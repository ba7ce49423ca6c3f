/*
 * Lists the system's time zones from Qt's zone database and converts a zone's changes in one year
 * into a TIME_ZONE_INFORMATION record of yearly rules. Load records only the identifiers; build
 * fills in the display name and record of one entry, Find builds the entry it returns, and Zones
 * builds all remaining entries once, dropping any Qt cannot read. RegistryTimeZoneList creates and
 * loads the single shared list on its first call.
 */
#include "geo/tregistrytimezonelist.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

// The record's name fields are UTF-16 (wchar_t in the Windows headers).
template<typename Char>
void copyName(Char (&target)[32], const QString &name)
{
    // Room for the terminating zero, as the record's readers expect it.
    const int length = std::min<int>(name.size(), 31);
    // Zero-filled first, so every unused character and the terminator are 0.
    std::fill(std::begin(target), std::end(target), Char(0));
    for (int i = 0; i < length; ++i)
        target[i] = Char(name.at(i).unicode());
}

// The clock reading at which a transition happens, expressed as a yearly rule.
SYSTEMTIME yearlyRule(const QDateTime &reading)
{
    const QDate date = reading.date();
    const QTime time = reading.time();
    SYSTEMTIME rule{};
    rule.wYear = 0;
    rule.wMonth = std::uint16_t(date.month());
    rule.wDayOfWeek = std::uint16_t(date.dayOfWeek() % 7);
    // A day among the month's last seven becomes rule 5, "last", because that weekday cannot come
    // again that month: the 27th of a 31-day month gives 5, the 10th gives (10 - 1) / 7 + 1 = 2.
    rule.wDay = std::uint16_t(date.day() + 7 > date.daysInMonth() ? 5 : (date.day() - 1) / 7 + 1);
    rule.wHour = std::uint16_t(time.hour());
    rule.wMinute = std::uint16_t(time.minute());
    rule.wSecond = std::uint16_t(time.second());
    rule.wMilliseconds = std::uint16_t(time.msec());
    return rule;
}

QString utcOffsetText(int seconds)
{
    // The sign comes from the seconds, the digits from their magnitude: -18000 s gives 300 minutes
    // and "(UTC-05:00)".
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("(UTC%1%2:%3)")
        .arg(QChar(seconds < 0 ? u'-' : u'+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TIME_ZONE_INFORMATION ZoneRecordFor(const QTimeZone &zone, int year)
{
    TIME_ZONE_INFORMATION record{};
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    copyName(record.StandardName,
        zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName, english));
    copyName(record.DaylightName,
        zone.displayName(QTimeZone::DaylightTime, QTimeZone::LongName, english));

    const QDateTime yearStart(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime yearEnd(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC);
    int standardOffset = zone.standardTimeOffset(yearStart);
    QDateTime daylightStart, standardStart;
    int daylightOffset = standardOffset;
    for (const QTimeZone::OffsetData &change : zone.transitions(yearStart, yearEnd)) {
        const int before = zone.offsetFromUtc(change.atUtc.addSecs(-1));
        // Each rule is the clock reading of the time in force before the change.
        const QDateTime reading = change.atUtc.addSecs(before).toUTC();
        // Only the year's first change into daylight time and its first change out of it are kept.
        if (change.daylightTimeOffset != 0 && !daylightStart.isValid()) {
            daylightStart = reading;
            standardOffset = change.standardTimeOffset;
            daylightOffset = change.offsetFromUtc;
        } else if (change.daylightTimeOffset == 0 && !standardStart.isValid()) {
            standardStart = reading;
            standardOffset = change.offsetFromUtc;
        }
    }
    // Bias is in minutes with UTC = local + bias, so an offset of +3600 s becomes -60.
    record.Bias = -standardOffset / 60;
    record.StandardBias = 0;
    if (daylightStart.isValid() && standardStart.isValid()) {
        // UTC = local + bias, so an offset ahead of standard time is a negative daylight bias.
        record.DaylightBias = -(daylightOffset - standardOffset) / 60;
        record.DaylightDate = yearlyRule(daylightStart);
        record.StandardDate = yearlyRule(standardStart);
    } else {
        // Without both changes the DaylightDate and StandardDate rules keep month 0, meaning no
        // daylight time, and the bias is the zone's offset 182 days into the year.
        record.Bias = -zone.offsetFromUtc(yearStart.addDays(182)) / 60;
    }
    return record;
}

void TRegistryTimeZoneList::Load()
{
    Clear();
    for (const QByteArray &id : QTimeZone::availableTimeZoneIds()) {
        TRegistryTimeZone entry;
        entry.KeyName = QString::fromUtf8(id);
        entry.EnglishName = entry.KeyName;
        entry.Owner = this;
        m_zones.push_back(std::move(entry));
    }
    // Nothing to build when the list is empty; otherwise Zones builds the entries on its first
    // call.
    m_allBuilt = m_zones.empty();
}

bool TRegistryTimeZoneList::build(TRegistryTimeZone &entry) const
{
    if (entry.Built)
        return true;
    const QTimeZone zone(entry.KeyName.toUtf8());
    if (!zone.isValid())
        return false;
    entry.DisplayName = utcOffsetText(zone.standardTimeOffset(QDateTime::currentDateTimeUtc()))
        + u' ' + entry.KeyName;
    entry.TimeZone = ZoneRecordFor(zone, QDate::currentDate().year());
    entry.Built = true;
    return true;
}

const std::vector<TRegistryTimeZone> &TRegistryTimeZoneList::Zones() const
{
    if (!m_allBuilt) {
        // Builds each entry in place and drops those Qt cannot read; entries Find has built
        // already are skipped through Built.
        m_zones.erase(std::remove_if(m_zones.begin(), m_zones.end(),
                          [this](TRegistryTimeZone &entry) { return !build(entry); }),
            m_zones.end());
        m_allBuilt = true;
    }
    return m_zones;
}

const TRegistryTimeZone *TRegistryTimeZoneList::Find(const QString &keyName) const
{
    const auto found = std::find_if(m_zones.begin(), m_zones.end(),
        [&keyName](const auto &zone) { return zone.KeyName == keyName; });
    if (found == m_zones.end())
        return nullptr;
    return build(*found) ? &*found : nullptr;
}

TRegistryTimeZoneList &RegistryTimeZoneList()
{
    // Loaded when first used: listing every zone the system knows would cost the start, and
    // the program rarely asks.
    static TRegistryTimeZoneList list;
    static std::once_flag loaded;
    // call_once runs Load once even when the first calls come from several threads.
    std::call_once(loaded, [] { list.Load(); });
    return list;
}
