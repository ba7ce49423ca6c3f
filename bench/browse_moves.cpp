// Browsing mode "Alle Bilder" of a 100,000-picture catalogue through the data module with its
// handlers bound: the mode's dataset opened until the first row is current, then 49 moves to
// the next picture (each move runs the after-scroll handler, the versions detail and the media
// detail). The floor is isql-fb fetching the first 50 rows of the same statement as its own
// statistics give it (its start, attach and transaction start left out); our attach and the
// start of the session transaction are outside the timing. PIXELHORST_BENCH_SIDE=statements
// lists what one round asks of the server, with the microseconds between the statements.
// Rounds alternate, medians are compared. Targets: at most 1.3 times the floor, and a single
// move at most 2 ms (median).
#include "picturecatalogue.h"

#include "keywords/keywordindex.h"
#include "platform/db/statementtrace.h"

#include <QApplication>

namespace {

const int kRounds = 5;
const int kRows = 50;
bool gMarkMoves = false; // the statement listing marks where each step begins
QElapsedTimer gClock; // of the statement listing

struct Run
{
    double total = 0; // ms from the open to the 50th row
    std::vector<double> moves; // ms of each move
    int lastId = 0;
};

Run oursRun(TDM &dm, const QString &file)
{
    picturecatalogue::ConnectDataModule(dm, file);
    // The program's session transaction runs from the login on, as isql-fb's does from its
    // connect: its start is no part of opening the mode on either side.
    dm.T_Bild.ensureStarted();
    Run run;
    QElapsedTimer timer;
    timer.start();
    SetSessionVisibilityParams(dm.IBDS_AlleBilder);
    dm.DS_AlleBilder.setDataset(&dm.IBDS_AlleBilder);
    if (gMarkMoves) {
        std::printf("-- open\n");
        gClock.restart();
    }
    dm.IBDS_AlleBilder.open();
    for (int i = 1; i < kRows; ++i) {
        if (gMarkMoves)
            std::printf("-- move %d after %lld\n", i,
                static_cast<long long>(gClock.nsecsElapsed() / 1000));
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
        const QString sql = picturecatalogue::LiteralStatement(dm.IBDS_AlleBilder.selectSql());
        // The login's schema update gives a catalogue of an earlier program its browsing
        // indexes, as the program does at the first session.
        picturecatalogue::ConnectDataModule(dm, file);
        dm.update();
        dm.DB_Bild.close();
        if (qEnvironmentVariable("PIXELHORST_BENCH_SIDE") == QLatin1String("statements")) {
            // What one round asks of the server, statement by statement.
            oursRun(dm, file);
            gMarkMoves = true;
            // Each line gives the microseconds since the one before.
            gClock.start();
            db::SetStatementObserver([](const QString &s) {
                std::printf("%7lld %s\n", static_cast<long long>(gClock.nsecsElapsed() / 1000),
                    qPrintable(s.simplified().left(150)));
                gClock.restart();
            });
            oursRun(dm, file);
            db::SetStatementObserver({});
            return 0;
        }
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
