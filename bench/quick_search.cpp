// The quick search of the main window on 100,000 pictures: a two-word text found in about one
// picture in a thousand, from the click until the first row is current and the count of the
// result is set. The floor is isql-fb running the statements the search sent (the session's
// parameters as literals) in one process, as the program runs them on one attachment, and
// fetching what the program fetches: the first row of the select, then the count, as its own
// statistics report them (its start and attach are not part of them); the program is detached
// while it runs. Every round of both sides starts on a cold engine (ours detaches and attaches
// again before it, untimed). One warm-up of each side, then five alternating rounds; the
// medians of the wall time are compared, and the CPU time of both sides is shown (ours: the
// process, the engine in it; the floor: isql-fb's statistics, the engine in it). Target: at most
// 1.1 times.
// PIXELHORST_BENCH_SHOW_SQL=1 prints the statements isql-fb runs.
#include "programwindows.h"
#include "support/importsession.h"
#include "support/temphome.h"

#include "platform/db/query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <cmath>

namespace {

int hitsOf(const QString &text)
{
    F_Main->E_Schnellsuche->setText(text);
    F_Main->B_SchnellsucheClick();
    const int hits = F_Main->Ges_Bilder;
    F_Main->A_ModeStandByExecute();
    return hits;
}

bool plainLetters(const QString &word)
{
    for (const QChar c : word)
        if (c.unicode() > 127)
            return false;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    picturecatalogue::UseOffscreenPlatform();
    TempHome home;
    QApplication app(argc, argv);
    // A word pair that finds nothing (likely in a small trial catalogue) makes the search say so
    // in a message box; it is answered and written to stderr instead of waiting for a click.
    UnattendedDialogs dialogs;
    try {
        const picturecatalogue::Shape shape = picturecatalogue::BrowseAndSearchShape();
        const QString file = picturecatalogue::FilledCatalogue(shape);
        programwindows::Session session(file);
        session.attach();

        // Two of the common words whose pictures come nearest to one in a thousand (words of
        // plain letters, so that isql-fb's literals compare exactly as the program's do).
        const int wanted = std::max(1, shape.pictures / 1000);
        QString text;
        int best = -1;
        for (int a = 0, tried = 0; a < shape.commonWords / 2 && tried < 8; a += 3) {
            const QString first = picturecatalogue::Word(a);
            const QString second = picturecatalogue::Word(shape.commonWords - 1 - a);
            if (!plainLetters(first) || !plainLetters(second))
                continue;
            ++tried;
            const QString candidate = first + QLatin1Char(' ') + second;
            const int hits = hitsOf(candidate);
            if (best < 0 || std::abs(hits - wanted) < std::abs(best - wanted)) {
                best = hits;
                text = candidate;
            }
        }
        std::printf("search text \"%s\": %d of %d pictures\n", qPrintable(text), best,
            shape.pictures);
        if (best <= 0)
            throw std::runtime_error("no search text finds any picture");

        // The statements the search sends.
        F_Main->E_Schnellsuche->setText(text);
        F_Main->B_SchnellsucheClick();
        const QStringList statements
            = { picturecatalogue::LiteralStatement(DM->IBDS_SuchBilder.selectSql()),
                  picturecatalogue::LiteralStatement(DM->IBQ_Count.sql()) };
        F_Main->A_ModeStandByExecute();
        if (qEnvironmentVariableIsSet("PIXELHORST_BENCH_SHOW_SQL"))
            std::printf("%s\n", qPrintable(statements.join(QStringLiteral(";\n"))));

        const benchreport::TimingMedians m = benchreport::CompareTimings(5,
            [&] {
                session.reattach();
                benchreport::Timing t;
                const double cpu = benchreport::CpuSeconds();
                QElapsedTimer timer;
                timer.start();
                F_Main->B_SchnellsucheClick();
                t.ms = double(timer.nsecsElapsed()) / 1e6;
                t.cpuSeconds = benchreport::CpuSeconds() - cpu;
                if (F_Main->Ges_Bilder != best)
                    throw std::runtime_error("the search found another number of pictures");
                F_Main->A_ModeStandByExecute();
                return t;
            },
            [&] { return session.isqlTiming(statements, 1); });
        const bool met = picturecatalogue::Report(
            "quick search, two words (median of 5)", m.wall.ours, m.wall.floor, 1.1, "ms");
        benchreport::ReportCpu("CPU of the quick search (median of 5)", m.cpu.ours, m.cpu.floor,
            "search");
        return met ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quick_search: %s\n", e.what());
        return 2;
    }
}
