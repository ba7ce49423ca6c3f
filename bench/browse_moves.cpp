// Browsing mode "Alle Bilder" of a 100,000-picture catalogue through the data module with its
// handlers bound: the mode's dataset opened until the first row is current, then 49 moves to
// the next picture (each move runs the after-scroll handler, the versions detail and the media
// detail). The floor is isql-fb fetching the first 50 rows of the same statement as its own
// statistics give it (its start and attach left out); our attach is outside the timing.
// Rounds alternate, medians are compared. Targets: at most 1.3 times the floor, and a single
// move at most 2 ms (median).
#include "picturecatalogue.h"

#include "keywords/keywordindex.h"

#include <QApplication>

namespace {

const int kRounds = 5;
const int kRows = 50;

// The mode's statement with the session's visibility values written in, for isql-fb.
QString literalStatement(TDM &dm)
{
    QString sql = dm.IBDS_AlleBilder.selectSql().join(QLatin1Char('\n'));
    sql.replace(QStringLiteral(":Access"), QStringLiteral("'Y'"));
    sql.replace(QStringLiteral(":UserID"), QStringLiteral("-1"));
    sql.replace(QStringLiteral(":User"), QStringLiteral("'SYSDBA'"));
    return sql;
}

struct Run
{
    double total = 0; // ms from the open to the 50th row
    std::vector<double> moves; // ms of each move
    int lastId = 0;
};

Run oursRun(TDM &dm, const QString &file)
{
    picturecatalogue::ConnectDataModule(dm, file);
    Run run;
    QElapsedTimer timer;
    timer.start();
    SetSessionVisibilityParams(dm.IBDS_AlleBilder);
    dm.DS_AlleBilder.setDataset(&dm.IBDS_AlleBilder);
    dm.IBDS_AlleBilder.open();
    for (int i = 1; i < kRows; ++i) {
        const qint64 before = timer.nsecsElapsed();
        dm.IBDS_AlleBilder.next();
        run.moves.push_back(double(timer.nsecsElapsed() - before) / 1e6);
    }
    run.total = double(timer.nsecsElapsed()) / 1e6;
    run.lastId = dm.IBDS_AlleBilder.fieldByName(QStringLiteral("B_ID")).asInteger();
    dm.IBDS_AlleBilder.close();
    dm.DS_AlleBilder.setDataset(nullptr);
    dm.DB_Bild.close();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    picturecatalogue::UseOffscreenPlatform();
    QApplication app(argc, argv);
    try {
        const QString file = picturecatalogue::FilledCatalogue();
        TDM dm;
        dm.TerminateProgram = [](int code) { throw ProgramTerminated(code); };
        const QString sql = literalStatement(dm);
        // The login's schema update gives a catalogue of an earlier program its browsing
        // indexes, as the program does at the first session.
        picturecatalogue::ConnectDataModule(dm, file);
        dm.update();
        dm.DB_Bild.close();
        if (qEnvironmentVariable("PIXELHORST_BENCH_SIDE") == QLatin1String("ours")) {
            // For a profiler: our side alone, twenty times.
            for (int i = 0; i < 20; ++i)
                std::printf("ours %.1f ms\n", oursRun(dm, file).total);
            return 0;
        }
        const auto floorRun = [&] {
            return picturecatalogue::IsqlStatementMilliseconds(file, sql, kRows);
        };
        oursRun(dm, file); // warm-up of both sides, untimed
        floorRun();
        std::vector<double> ours, floor, moves;
        picturecatalogue::AlternatingRounds(
            kRounds,
            [&] {
                const Run run = oursRun(dm, file);
                ours.push_back(run.total);
                moves.insert(moves.end(), run.moves.begin(), run.moves.end());
                if (ours.size() == 1)
                    std::printf("picture %d after %d moves\n", run.lastId, kRows - 1);
            },
            [&] { floor.push_back(floorRun()); });
        using picturecatalogue::Median;
        const bool total = picturecatalogue::Report("open + 49 moves, Alle Bilder (median of 5)",
            Median(ours), Median(floor), 1.3, "ms");
        const double move = Median(moves);
        std::printf("%-46s ours %10.3f ms  target <= 2.000 ms  %s\n", "single move (median)", move,
            move <= 2.0 ? "met" : "MISSED");
        return total && move <= 2.0 ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "browse_moves: %s\n", e.what());
        return 2;
    }
}
