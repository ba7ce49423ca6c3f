// The full rebuild of the keyword index (the keyword analysis) on catalogues of 10,000 and
// 100,000 pictures with 6 to 12 words of a 20,000-word vocabulary each, a tenth of the texts XML
// documents and some null: once on an empty index (the first build) and once on the full index
// it left. Targets: at least 5,000 pictures per second at 100,000 pictures, and 100,000 pictures
// taking at most 12 times as long as 10,000. Each round works on a fresh copy of the filled
// catalogue; the median of the rounds counts.
//
// The floor, measured beside it and printed apart from the targets: isql-fb inserting the same
// words and the same links the first build made (read back after an untimed first round) into a
// fresh copy of the same catalogue, one insert each, in one transaction, its start and attach
// subtracted. Rounds of both sides alternate, the same number of each; medians.
//
//   keyword_index_rebuild [ROUNDS] [PICTURES]
//
// ROUNDS defaults to 3. With PICTURES only that size is measured (for profiling): its figures
// are printed and no target is checked.

#include "picturecatalogue.h"
#include "support/temphome.h"

#include "../tests/support/toolusage.h"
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
    qint64 floor = 0; // ms, isql-fb inserting the same words and links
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

// The words and links the index holds, as an isql-fb script that inserts them into a catalogue
// without index in one transaction.
QString indexAsScript()
{
    QString script;
    script.reserve(1 << 24);
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(QStringLiteral("select SWI_ID, SWI_USER, SWI_WORT, SWI_COUNT from STICHWORTINDEX"));
    q.execQuery();
    const auto literal = [](const db::Field &f) {
        if (f.isNull())
            return QStringLiteral("null");
        QString text = f.asString();
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    };
    for (; !q.eof(); q.next())
        script += QStringLiteral("insert into STICHWORTINDEX (SWI_ID, SWI_USER, SWI_WORT, SWI_COUNT) "
                                 "values (%1, %2, %3, %4);\n")
                      .arg(q.field(0).asInteger())
                      .arg(literal(q.field(1)), literal(q.field(2)),
                          q.field(3).isNull() ? QStringLiteral("null")
                                              : QString::number(q.field(3).asInteger()));
    q.close();
    q.setSql(QStringLiteral("select B2S_BID, B2S_SWIID from BILD_2_SWI"));
    q.execQuery();
    for (; !q.eof(); q.next())
        script += QStringLiteral("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (%1, %2);\n")
                      .arg(q.field(0).asInteger())
                      .arg(q.field(1).asInteger());
    q.close();
    return script + QStringLiteral("commit;\n");
}

// One floor round: a fresh copy of the filled catalogue, the script run on it.
qint64 floorRound(const QString &filled, const QString &work, const QString &script)
{
    QFile::remove(work);
    if (!QFile::copy(filled, work))
        throw std::runtime_error("copy of the catalogue failed");
    QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return qint64(picturecatalogue::IsqlWorkMilliseconds(work, script));
}

int links()
{
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(QStringLiteral("select count(*) from BILD_2_SWI"));
    q.execQuery();
    return q.field(0).asInteger();
}

constexpr const char *kUsage = "usage: keyword_index_rebuild [ROUNDS] [PICTURES]\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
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
            std::vector<qint64> empty, full, floors;
            const QString work = home.root() + QStringLiteral("/work.fdb");
            // The untimed first round gives the words and links the floor inserts.
            round(filled, work, analyse);
            DM->DB_Bild.setDatabaseName(work);
            DM->DB_Bild.open();
            const QString script = indexAsScript();
            DM->DB_Bild.close();
            benchreport::AlternatingRounds(
                rounds,
                [&] {
                    const Times t = round(filled, work, analyse);
                    empty.push_back(t.empty);
                    full.push_back(t.full);
                    std::printf("  %d pictures, round %zu: first build %lld ms, rebuild %lld ms\n",
                        sizes[s], empty.size(), static_cast<long long>(t.empty),
                        static_cast<long long>(t.full));
                    std::fflush(stdout);
                },
                [&] {
                    floors.push_back(floorRound(filled, work, script));
                    std::printf("  %d pictures, round %zu: isql-fb inserting the same words and "
                                "links %lld ms\n",
                        sizes[s], floors.size(), static_cast<long long>(floors.back()));
                    std::fflush(stdout);
                });
            // The last round may be the floor's: it holds the same links.
            DM->DB_Bild.setDatabaseName(work);
            DM->DB_Bild.open();
            std::printf("  %d links\n", links());
            DM->DB_Bild.close();
            QFile::remove(work);
            result[s] = { median(empty), median(full), median(floors) };
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }

    // Each side against the floor measured at the same size, apart from the targets.
    for (int s = 0; s < (single ? 1 : 2); ++s) {
        const QByteArray size = QByteArray::number(sizes[s]);
        benchreport::Report(("first build, " + size + " pictures").constData(),
            double(result[s].empty), double(result[s].floor), 0, "ms");
        benchreport::Report(("rebuild, " + size + " pictures").constData(),
            double(result[s].full), double(result[s].floor), 0, "ms");
    }
    std::printf("(floor: isql-fb inserting the same words and links in one transaction; no "
                "target is set against it)\n");
    if (single)
        return 0;
    bool ok = true;
    const auto report = [&](const char *label, qint64 small, qint64 large) {
        const double rate = large > 0 ? sizes[1] * 1000.0 / double(large) : 1e12;
        const double growth = double(std::max<qint64>(large, 1)) / double(std::max<qint64>(small, 1));
        const bool met = rate >= kMinRate && growth <= kMaxGrowth;
        ok = ok && met;
        std::printf("%s: 10,000 pictures %lld ms, 100,000 pictures %lld ms: %.0f pictures/s "
                    "(target at least %.0f/s); t(100k)/t(10k) %.2f (target at most %.0f): %s  (%s)\n",
            label, static_cast<long long>(small), static_cast<long long>(large), rate, kMinRate,
            growth, kMaxGrowth, met ? "met" : "MISSED", benchreport::LoadText().c_str());
    };
    report("first build (empty index)", result[0].empty, result[1].empty);
    report("rebuild (full index)", result[0].full, result[1].full);
    return ok ? 0 : 1;
}
