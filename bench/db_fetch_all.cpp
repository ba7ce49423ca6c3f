// Fetching every row of the picture table of a 100,000-picture catalogue through a dataset,
// beside the client library alone running the same select on the same file in the same process.
// Both sides do the same with the rows: every column of every row written as a text line to a
// file, blobs shown by a mark and not by their contents, nulls as "<null>" (the floor has the
// engine turn every column into text, as isql-fb would, but without padding each value to its
// column's width). Both sides leave out the engine's start and the attach (each round attaches
// first, untimed); five alternating rounds, the medians of the wall time are compared, and the
// CPU time of both sides and the size of what each wrote are shown. Target: at most 1.3 times
// the floor.
#include "picturecatalogue.h"

#include <QApplication>
#include <QTemporaryFile>

int main(int argc, char **argv)
{
    picturecatalogue::UseOffscreenPlatform();
    QApplication app(argc, argv);
    try {
        const QString file = picturecatalogue::FilledCatalogue();
        const QString select
            = QStringLiteral("select * from BILDER order by B_PICTUREDATE, B_PICTURENAME");
        int oursRows = 0, floorRows = 0;
        qint64 oursBytes = 0, floorBytes = 0;

        const auto ours = [&] {
            return picturecatalogue::DatasetTiming(file, select, [&](db::Dataset &ds) {
                QTemporaryFile out;
                if (!out.open())
                    throw std::runtime_error("row file cannot be written");
                oursRows = picturecatalogue::WriteRowsAsText(ds, out);
                if (oursRows != ds.recordCount())
                    oursRows = -1;
                out.flush();
                oursBytes = out.size();
            });
        };
        const auto floor = [&] {
            picturecatalogue::ClientAttachment client(file);
            QTemporaryFile out;
            if (!out.open())
                throw std::runtime_error("row file cannot be written");
            benchreport::Timing t;
            const double cpu = benchreport::CpuSeconds();
            QElapsedTimer timer;
            timer.start();
            floorRows = picturecatalogue::ClientRowsAsText(client, select, out);
            out.flush();
            t.ms = double(timer.nsecsElapsed()) / 1e6;
            t.cpuSeconds = benchreport::CpuSeconds() - cpu;
            floorBytes = out.size();
            return t;
        };
        const benchreport::TimingMedians m = benchreport::CompareTimings(5, ours, floor);
        std::printf("rows: ours %d, floor %d; written: ours %.1f MB, floor %.1f MB\n", oursRows,
            floorRows, oursBytes / 1e6, floorBytes / 1e6);
        const bool met = picturecatalogue::Report(
            "fetch all, dataset against client library (median of 5)", m.wall.ours, m.wall.floor,
            1.3, "ms");
        benchreport::ReportCpu("CPU of fetching all rows (median of 5)", m.cpu.ours, m.cpu.floor,
            "fetch");
        return met && oursRows > 0 && oursRows == floorRows ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "db_fetch_all: %s\n", e.what());
        return 2;
    }
}
