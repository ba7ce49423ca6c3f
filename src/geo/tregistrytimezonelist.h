#pragma once

#include "geo/timezones.h"

#include <QString>

#include <vector>

class TRegistryTimeZoneList;

// One of the computer's time zones with its current yearly rules.
struct TRegistryTimeZone
{
    QString DisplayName; // "(UTC+01:00) Europe/Berlin"
    QString EnglishName;
    QString KeyName;
    bool Modified = false;
    TRegistryTimeZoneList *Owner = nullptr;
    TIME_ZONE_INFORMATION TimeZone;
    // DisplayName and TimeZone are made when the zone is first asked for (Find, Zones).
    bool Built = false;
};

// The computer's time zones, read from the system's time-zone database. Read-only.
class TRegistryTimeZoneList
{
public:
    TRegistryTimeZoneList() = default;
    TRegistryTimeZoneList(const TRegistryTimeZoneList &) = delete;
    TRegistryTimeZoneList &operator=(const TRegistryTimeZoneList &) = delete;

    // Empties the list and lists every zone the system knows (without a database the list
    // stays empty). Reading a zone's rules takes a while and the program needs few of them, so
    // each zone is read when it is first asked for; a zone that cannot be read is left out
    // then.
    void Load();
    void Clear() { m_zones.clear(); }

    const std::vector<TRegistryTimeZone> &Zones() const;
    int Count() const { return int(Zones().size()); }
    // nullptr when no zone has that key name.
    const TRegistryTimeZone *Find(const QString &keyName) const;
    bool WriteAccess() const { return false; }

private:
    // Reads the zone's rules into the entry; false when the system cannot read the zone.
    bool build(TRegistryTimeZone &entry) const;

    mutable std::vector<TRegistryTimeZone> m_zones;
    mutable bool m_allBuilt = true;
};

// A zone's rules of the given year as a record: bias, names and, when the zone has daylight time
// that year, its start and end as yearly rules (the n-th or last weekday of a month).
TIME_ZONE_INFORMATION ZoneRecordFor(const QTimeZone &zone, int year);

// The program-wide list, loaded when first used and released at program end.
TRegistryTimeZoneList &RegistryTimeZoneList();
