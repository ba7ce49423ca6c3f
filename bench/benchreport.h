#pragma once

// How every benchmark here compares and prints: both sides run the same number of rounds in
// alternating order (neither always gets the warmer cache), the medians are compared, and each
// comparison line carries the machine's load, since a figure taken on a busy machine says less
// than one taken on an idle one. No database or Qt dependency, so the plain benchmarks use it too.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace benchreport {

// CPU seconds (user and system) of this process, all its threads (RUSAGE_SELF), or of its
// children that have ended and been waited for (RUSAGE_CHILDREN).
inline double CpuSeconds(int who = RUSAGE_SELF)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Median of a list of measurements.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The load averages of the last 1, 5 and 15 minutes and the number of cores, as one text
// ("load 0.12 0.30 0.41 on 8 cores"); "load unknown" where the system does not say.
inline std::string LoadText()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    if (!(in >> one >> five >> fifteen))
        return "load unknown";
    char text[96];
    std::snprintf(text, sizeof text, "load %.2f %.2f %.2f on %u cores", one, five, fifteen,
        std::thread::hardware_concurrency());
    return text;
}

// Prints one comparison (our figure, the floor, the ratio, the target and the load) and
// returns whether the ratio stays within the target. Where higherIsBetter (rates), the ratio
// is floor / ours, so that above 1 means slower than the floor in both cases. A target of 0
// or below: the comparison is shown without one (and counts as met).
inline bool Report(const char *what, double ours, double floor, double target, const char *unit,
    bool higherIsBetter = false)
{
    const double ratio = higherIsBetter ? (ours > 0 ? floor / ours : 0) : (floor > 0 ? ours / floor : 0);
    const bool measured = floor > 0 && ours > 0;
    char verdict[48];
    if (target > 0)
        std::snprintf(verdict, sizeof verdict, "target <= %.2f  %s", target,
            measured && ratio <= target ? "met" : "MISSED");
    else
        std::snprintf(verdict, sizeof verdict, "no target");
    std::printf("%-46s ours %10.2f %s  floor %10.2f %s  ratio %5.2f  %s  (%s)\n", what, ours, unit,
        floor, unit, ratio, verdict, LoadText().c_str());
    std::fflush(stdout);
    return measured && (target <= 0 || ratio <= target);
}

// The CPU time both sides spent per unit of work (a picture, a search, a fetch), printed beside
// the comparison of their wall times.
inline void ReportCpu(const char *what, double oursSeconds, double floorSeconds, const char *unit)
{
    std::printf("%-46s ours %10.3f s  floor %10.3f s  per %s  (%s)\n", what, oursSeconds,
        floorSeconds, unit, LoadText().c_str());
    std::fflush(stdout);
}

// Prints a figure against a limit it must stay within (a peak of memory, say), with the load,
// and returns whether it does.
inline bool ReportLimit(const char *what, double ours, double limit, const char *unit)
{
    const bool met = ours > 0 && ours <= limit;
    std::printf("%-46s ours %10.1f %s  target <= %.0f %s  %s  (%s)\n", what, ours, unit, limit, unit,
        met ? "met" : "MISSED", LoadText().c_str());
    std::fflush(stdout);
    return met;
}

// Rounds of our side and the floor, the order alternating from round to round so that neither
// side always runs on a warmer cache.
inline void AlternatingRounds(
    int rounds, const std::function<void()> &ours, const std::function<void()> &floor)
{
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            floor();
            ours();
        } else {
            ours();
            floor();
        }
    }
}

// One untimed run of each side, then rounds in alternating order; returns the medians of our
// side and of the floor.
struct Medians
{
    double ours = 0;
    double floor = 0;
};
inline Medians CompareMedians(
    int rounds, const std::function<double()> &ours, const std::function<double()> &floor)
{
    ours();
    floor();
    std::vector<double> a, b;
    AlternatingRounds(rounds, [&] { a.push_back(ours()); }, [&] { b.push_back(floor()); });
    return { Median(a), Median(b) };
}

// One round of a side: its wall time and the CPU time it took.
struct Timing
{
    double ms = 0;
    double cpuSeconds = 0;
};
struct TimingMedians
{
    Medians wall; // milliseconds
    Medians cpu; // seconds
};
// As CompareMedians, for sides that also say what CPU time they took; the medians of both.
inline TimingMedians CompareTimings(
    int rounds, const std::function<Timing()> &ours, const std::function<Timing()> &floor)
{
    ours();
    floor();
    std::vector<double> a, b, ca, cb;
    AlternatingRounds(
        rounds,
        [&] {
            const Timing t = ours();
            a.push_back(t.ms);
            ca.push_back(t.cpuSeconds);
        },
        [&] {
            const Timing t = floor();
            b.push_back(t.ms);
            cb.push_back(t.cpuSeconds);
        });
    return { { Median(a), Median(b) }, { Median(ca), Median(cb) } };
}

} // namespace benchreport
