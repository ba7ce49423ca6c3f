#include "geo/georeference.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t kDay = 86400000;
// Days from 1899-12-30 (day 0 of a TDateTime) to 1970-01-01.
constexpr std::int64_t kUnixEpochDays = 25569;

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

std::int64_t ReadingToMSecs(TDateTime value)
{
    // The integer part counts days (back, for negative values); the fraction is always the
    // time after that day's midnight.
    const double days = std::trunc(value);
    const std::int64_t msecs = std::llround(std::fabs(value - days) * MSecsPerDay);
    return (std::int64_t(days) - kUnixEpochDays) * kDay + msecs;
}

TDateTime MSecsToReading(std::int64_t msecs)
{
    const std::int64_t days = floorDiv(msecs, kDay) + kUnixEpochDays;
    const double fraction = double(msecs - floorDiv(msecs, kDay) * kDay) / MSecsPerDay;
    return days < 0 ? double(days) - fraction : double(days) + fraction;
}

LocalToUtcTable::LocalToUtcTable(const QTimeZone &zone, TDateTime firstLocal, TDateTime lastLocal)
{
    if (!zone.isValid())
        return;
    if (lastLocal < firstLocal)
        std::swap(firstLocal, lastLocal);
    const std::int64_t from = ReadingToMSecs(firstLocal) - 2 * kDay;
    const std::int64_t to = ReadingToMSecs(lastLocal) + 2 * kDay;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(from, Qt::UTC);
    const QTimeZone::OffsetData initial = zone.offsetData(start);
    m_initialOffset = initial.offsetFromUtc;
    int before = initial.offsetFromUtc;
    bool beforeDaylight = initial.daylightTimeOffset != 0;
    const QTimeZone::OffsetDataList changes
        = zone.transitions(start, QDateTime::fromMSecsSinceEpoch(to, Qt::UTC));
    for (const QTimeZone::OffsetData &c : changes) {
        const bool daylight = c.daylightTimeOffset != 0;
        if (c.offsetFromUtc == before && daylight == beforeDaylight)
            continue;
        m_changes.push_back(
            { c.atUtc.toMSecsSinceEpoch(), before, c.offsetFromUtc, beforeDaylight, daylight });
        before = c.offsetFromUtc;
        beforeDaylight = daylight;
    }
}

std::int64_t LocalToUtcTable::toUtcMSecs(std::int64_t local) const
{
    // The last change whose earlier local reading (before or after it) is not later than the
    // reading decides; readings between its two local readings are skipped or repeated.
    const auto earliestLocal = [](const Change &c) {
        return c.atUtc + std::int64_t(std::min(c.before, c.after)) * 1000;
    };
    auto it = std::upper_bound(m_changes.begin(), m_changes.end(), local,
        [&earliestLocal](std::int64_t value, const Change &c) { return value < earliestLocal(c); });
    if (it == m_changes.begin())
        return local - std::int64_t(m_initialOffset) * 1000;
    const Change &c = *(it - 1);
    const std::int64_t beforeLocal = c.atUtc + std::int64_t(c.before) * 1000;
    const std::int64_t afterLocal = c.atUtc + std::int64_t(c.after) * 1000;
    if (local >= std::max(beforeLocal, afterLocal))
        return local - std::int64_t(c.after) * 1000;
    if (c.after > c.before) {
        // Skipped: the clock still on the earlier offset.
        return local - std::int64_t(c.before) * 1000;
    }
    // Repeated: standard time; where both have the same kind, the later instant.
    int offset = c.after;
    if (c.afterDaylight && !c.beforeDaylight)
        offset = c.before;
    return local - std::int64_t(offset) * 1000;
}

TDateTime LocalToUtcTable::toUtc(TDateTime local) const
{
    return MSecsToReading(toUtcMSecs(ReadingToMSecs(local)));
}

void TrackPoints::clear()
{
    time.clear();
    lat.clear();
    lon.clear();
    elev.clear();
}

void TrackPoints::append(std::int64_t t, double la, double lo, double el)
{
    time.push_back(t);
    lat.push_back(la);
    lon.push_back(lo);
    elev.push_back(el);
}

namespace {

LocatedPosition pointAt(const TrackPoints &p, std::size_t i)
{
    return { p.lat[i], p.lon[i], p.elev[i] };
}

double interpolateLongitude(double a, double b, double f)
{
    double delta = b - a;
    if (delta > 180.0)
        delta -= 360.0;
    else if (delta < -180.0)
        delta += 360.0;
    double lon = a + delta * f;
    if (lon > 180.0)
        lon -= 360.0;
    else if (lon < -180.0)
        lon += 360.0;
    return lon;
}

} // namespace

bool LocateInTrack(const TrackPoints &points, std::int64_t at, int maxDelay,
    TGPSLocateOptions options, LocatedPosition &result)
{
    if (maxDelay < 0 || points.size() == 0)
        return false;
    // Whole-second bounds, as the window always had.
    const std::int64_t whole = floorDiv(at + 500, 1000) * 1000;
    const std::int64_t lowBound = whole - std::int64_t(maxDelay) * 1000;
    const std::int64_t highBound = whole + std::int64_t(maxDelay) * 1000;
    // Only two points can matter: the last at or before the instant and the first after it.
    // Every other point of the window lies further away on the same side, so one search
    // decides (a single point in the window is one of the two).
    const auto &t = points.time;
    const std::size_t split = std::upper_bound(t.begin(), t.end(), at) - t.begin();
    const bool hasBefore = split > 0 && t[split - 1] >= lowBound && t[split - 1] <= highBound;
    const bool hasAfter = split < t.size() && t[split] <= highBound && t[split] >= lowBound;
    if (!hasBefore && !hasAfter)
        return false;
    if (!hasBefore) {
        result = pointAt(points, split);
        return true;
    }
    if (!hasAfter) {
        result = pointAt(points, split - 1);
        return true;
    }
    const std::size_t b = split - 1;
    const std::size_t a = split;
    if (options & loInterpolate) {
        const double span = double(t[a] - t[b]);
        const double f = span > 0 ? double(at - t[b]) / span : 0.0;
        result.lat = points.lat[b] + (points.lat[a] - points.lat[b]) * f;
        result.lon = interpolateLongitude(points.lon[b], points.lon[a], f);
        result.elev = points.elev[b] + (points.elev[a] - points.elev[b]) * f;
        return true;
    }
    result = (at - t[b] <= t[a] - at) ? pointAt(points, b) : pointAt(points, a);
    return true;
}

void WindowBounds(const LocalToUtcTable &table, TDateTime local, int maxDelay,
    std::int64_t &minUtc, std::int64_t &maxUtc)
{
    const std::int64_t at = table.toUtcMSecs(ReadingToMSecs(local));
    const std::int64_t whole = floorDiv(at + 500, 1000) * 1000;
    minUtc = whole - std::int64_t(maxDelay) * 1000;
    maxUtc = whole + std::int64_t(maxDelay) * 1000;
}

void DecimalToDmsHundredths(double value, int &degrees, int &minutes, int &hundredths)
{
    const std::int64_t total = std::llround(std::fabs(value) * 360000.0);
    degrees = int(total / 360000);
    minutes = int((total % 360000) / 6000);
    hundredths = int(total % 6000);
}
