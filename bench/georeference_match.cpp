// Georeferencing core against its floor: 10,000 picture times placed on a 100,000-point track
// (one point a second, across the spring change of Europe/Berlin). Ours: the zone table, the
// local-to-UTC conversion, the search and the interpolation of each picture. Floor: a plain
// std::lower_bound of precomputed UTC times over the same array. Alternating rounds, medians.
// Target: ours <= 3 x floor and under 2 s; exits 1 when missed.
#include "geo/georeference.h"
#include "platform/datetime.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QTimeZone zone("Europe/Berlin");
    // The track: 2017-03-26 00:00 UTC on, one point a second (the change is at 01:00 UTC).
    const std::int64_t start = ReadingToMSecs(EncodeDateTime(2017, 3, 26));
    TrackPoints track;
    for (int i = 0; i < 100000; ++i)
        track.append(start + std::int64_t(i) * 1000, 48.0 + i * 1e-6, 11.0 + i * 1e-6, 500.0 + i * 0.01);
    // Picture times: local readings spread over the track's span (the skipped hour included).
    std::mt19937 random(42);
    std::uniform_int_distribution<int> second(0, 100000 - 1);
    std::vector<TDateTime> pictures;
    for (int i = 0; i < 10000; ++i)
        pictures.push_back(MSecsToReading(start + std::int64_t(second(random)) * 1000 + 3600 * 1000));
    const auto [minIt, maxIt] = std::minmax_element(pictures.begin(), pictures.end());
    std::vector<std::int64_t> precomputed;
    {
        const LocalToUtcTable table(zone, *minIt, *maxIt);
        for (TDateTime p : pictures)
            precomputed.push_back(table.toUtcMSecs(ReadingToMSecs(p)));
    }

    std::vector<double> ours;
    std::vector<double> floor;
    double sinkOurs = 0;
    std::size_t sinkFloor = 0;
    for (int round = 0; round < 15; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        const LocalToUtcTable table(zone, *minIt, *maxIt);
        for (TDateTime p : pictures) {
            LocatedPosition pos;
            if (LocateInTrack(track, table.toUtcMSecs(ReadingToMSecs(p)), 45, loInterpolate, pos))
                sinkOurs += pos.lat;
        }
        auto t1 = std::chrono::steady_clock::now();
        ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());

        t0 = std::chrono::steady_clock::now();
        for (std::int64_t at : precomputed)
            sinkFloor += std::size_t(std::lower_bound(track.time.begin(), track.time.end(), at)
                - track.time.begin());
        t1 = std::chrono::steady_clock::now();
        floor.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    const double o = median(ours);
    const double f = median(floor);
    const double ratio = o / f;
    std::printf("georeference_match: 10000 pictures on 100000 points\n");
    std::printf("  ours  %.3f ms\n  floor %.3f ms (std::lower_bound of precomputed UTC times)\n",
        o, f);
    std::printf("  ratio %.2f (target <= 3.0), absolute target < 2000 ms  [%g %zu]\n", ratio,
        sinkOurs > 0 ? 1.0 : 0.0, sinkFloor > 0 ? std::size_t(1) : std::size_t(0));
    return ratio <= 3.0 && o < 2000.0 ? 0 : 1;
}
