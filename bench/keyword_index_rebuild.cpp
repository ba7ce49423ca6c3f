// The full rebuild of the keyword index (the keyword analysis) on catalogues of 10,000 and
// 100,000 pictures with 6 to 12 words of a 20,000-word vocabulary each, a tenth of the texts XML
// documents and some null: once on an empty index (the first build) and once on the full index
// it left. Targets: at least 5,000 pictures per second at 100,000 pictures, and 100,000 pictures
// taking at most 12 times as long as 10,000. Each round works on a fresh copy of the filled
// catalogue; the median of the rounds counts.
//
//   keyword_index_rebuild [ROUNDS] [PICTURES]
//
// ROUNDS defaults to 3. With PICTURES only that size is measured (for profiling): its figures
// are printed and no target is checked.

#include "picturecatalogue.h"
#include "support/temphome.h"

#include "database/tdm.h"
#include "keywords/tf_stichwortanalyse.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kMinRate = 5000.0; // pictures per second at 100,000
constexpr double kMaxGrowth = 12.0; // t(100k) / t(10k)

struct Times
{
    qint64 empty = 0; // ms, first build
    qint64 full = 0; // ms, rebuild over the built index
};

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

qint64 cpuMilliseconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Wall time of one rebuild; the processor time goes to the log, as a machine shared with other
// work stretches the wall time.
qint64 timedAnalyse(TF_StichwortAnalyse &analyse)
{
    QElapsedTimer timer;
    const qint64 cpu = cpuMilliseconds();
    timer.start();
    analyse.Analyse(nullptr);
    const qint64 wall = timer.elapsed();
    std::printf("    rebuild: %lld ms, of it %lld ms processor time\n", static_cast<long long>(wall),
        static_cast<long long>(cpuMilliseconds() - cpu));
    return wall;
}

// One round on a fresh copy of the filled catalogue: the first build, then the rebuild.
Times round(const QString &filled, const QString &work, TF_StichwortAnalyse &analyse)
{
    QFile::remove(work);
    if (!QFile::copy(filled, work))
        throw std::runtime_error("copy of the catalogue failed");
    QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    DM->DB_Bild.setDatabaseName(work);
    DM->DB_Bild.setParams({ QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") });
    DM->DB_Bild.open();
    Times t;
    t.empty = timedAnalyse(analyse);
    t.full = timedAnalyse(analyse);
    DM->DB_Bild.close();
    return t;
}

int links()
{
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(QStringLiteral("select count(*) from BILD_2_SWI"));
    q.execQuery();
    return q.field(0).asInteger();
}

} // namespace

int main(int argc, char **argv)
{
    picturecatalogue::UseOffscreenPlatform();
    TempHome home;
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    auto dm = std::make_unique<TDM>();
    dm->TerminateProgram = [](int code) { throw ProgramTerminated(code); };
    TF_StichwortAnalyse analyse;
    int sizes[] = { 10000, 100000 };
    const bool single = argc > 2;
    if (single)
        sizes[0] = std::max(1, atoi(argv[2]));
    Times result[2];
    try {
        for (int s = 0; s < (single ? 1 : 2); ++s) {
            const QString filled = picturecatalogue::FilledCatalogue(
                picturecatalogue::KeywordIndexShape(sizes[s], false));
            std::vector<qint64> empty, full;
            const QString work = home.root() + QStringLiteral("/work.fdb");
            for (int r = 0; r < rounds; ++r) {
                const Times t = round(filled, work, analyse);
                empty.push_back(t.empty);
                full.push_back(t.full);
                std::printf("  %d pictures, round %d: first build %lld ms, rebuild %lld ms\n",
                    sizes[s], r + 1, static_cast<long long>(t.empty),
                    static_cast<long long>(t.full));
                std::fflush(stdout);
            }
            DM->DB_Bild.setDatabaseName(work);
            DM->DB_Bild.open();
            std::printf("  %d links\n", links());
            DM->DB_Bild.close();
            QFile::remove(work);
            result[s] = { median(empty), median(full) };
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }

    if (single) {
        std::printf("%d pictures: first build %lld ms, rebuild %lld ms\n", sizes[0],
            static_cast<long long>(result[0].empty), static_cast<long long>(result[0].full));
        return 0;
    }
    bool ok = true;
    const auto report = [&](const char *label, qint64 small, qint64 large) {
        const double rate = large > 0 ? sizes[1] * 1000.0 / double(large) : 1e12;
        const double growth = double(std::max<qint64>(large, 1)) / double(std::max<qint64>(small, 1));
        const bool met = rate >= kMinRate && growth <= kMaxGrowth;
        ok = ok && met;
        std::printf("%s: 10,000 pictures %lld ms, 100,000 pictures %lld ms (%.0f pictures/s, "
                    "floor %.0f/s, ratio %.2f); t(100k)/t(10k) %.2f (limit %.0f): %s\n",
            label, static_cast<long long>(small), static_cast<long long>(large), rate, kMinRate,
            rate / kMinRate, growth, kMaxGrowth, met ? "met" : "MISSED");
    };
    report("first build (empty index)", result[0].empty, result[1].empty);
    report("rebuild (full index)", result[0].full, result[1].full);
    return ok ? 0 : 1;
}
