#pragma once

#include "platform/datetime.h"

#include <QTimeZone>

#include <cstdint>
#include <vector>

// The widget-free core of placing pictures on a GPS track by time: local camera times to UTC
// through a table of the zone's changes, the track's points as sorted arrays, and the choice of a
// position among the points of a time window.

enum TGPSLocateOption { loNearest = 1, loInterpolate = 2 };
// A set of TGPSLocateOption values or-ed together.
using TGPSLocateOptions = int;

// Local clock readings to UTC for one zone over a time range, with the zone's history. Gives
// what LocalToUtc(false, …) gives, except for a reading in a skipped hour (LocalToUtc gives 0
// there): such a reading is converted with the offset in force before the change, as a camera
// left on the earlier time shows it. A reading of a repeated hour is taken as standard time.
class LocalToUtcTable
{
public:
    LocalToUtcTable() = default;
    // Prepares the conversion of readings from firstLocal to lastLocal (a day of margin is
    // added on both sides); readings outside still convert, with the nearest known offset.
    LocalToUtcTable(const QTimeZone &zone, TDateTime firstLocal, TDateTime lastLocal);

    // Milliseconds since 1970 (UTC) of a local reading given in milliseconds since 1970 as if
    // it were UTC.
    std::int64_t toUtcMSecs(std::int64_t localMSecs) const;
    TDateTime toUtc(TDateTime local) const;

private:
    struct Change
    {
        std::int64_t atUtc; // ms
        int before; // offset in seconds before the change
        int after; // offset in seconds from the change on
        bool beforeDaylight;
        bool afterDaylight;
    };
    int m_initialOffset = 0;
    std::vector<Change> m_changes;
};

// Milliseconds since 1970 of a clock reading, and back.
std::int64_t ReadingToMSecs(TDateTime value);
TDateTime MSecsToReading(std::int64_t msecs);

// One track's points within a time span, ordered by time (UTC, milliseconds since 1970).
struct TrackPoints
{
    std::vector<std::int64_t> time;
    std::vector<double> lat;
    std::vector<double> lon;
    std::vector<double> elev;

    std::size_t size() const { return time.size(); }
    void clear();
    void append(std::int64_t t, double la, double lo, double el);
};

struct LocatedPosition
{
    double lat = 0;
    double lon = 0;
    double elev = 0;
};

// The position for the UTC instant `at` from the points whose time lies within
// [at - maxDelay, at + maxDelay] (seconds; the bounds are whole seconds). False when the window
// holds no point (a negative deviation makes it empty). One point gives that point. Several: the
// point at or before `at` and the first after it, both inside the window; with loInterpolate a
// position between them by time (longitude the short way across ±180°), with loNearest the
// nearer of the two; with points on one side only the nearest in time.
bool LocateInTrack(const TrackPoints &points, std::int64_t atUtcMSecs, int maxDelay,
    TGPSLocateOptions options, LocatedPosition &result);

// The window bounds (UTC, milliseconds, rounded to whole seconds) around a local reading.
void WindowBounds(const LocalToUtcTable &table, TDateTime local, int maxDelay,
    std::int64_t &minUtc, std::int64_t &maxUtc);

// Whole degrees, minutes and hundredths of seconds of |value| with the hundredths carried
// (59.996″ becomes the next minute): what the EXIF GPS tags of a picture receive.
void DecimalToDmsHundredths(double value, int &degrees, int &minutes, int &hundredths);
