// Fetching every row of the picture table of a 100,000-picture catalogue through a dataset,
// beside isql-fb running the same select on the same file. Both sides do the same with the rows:
// every column of every row written as a text line to a file, blobs shown by a mark and not by
// their contents (isql-fb with "set blob off"). Both sides leave out the engine's start and the
// attach (ours is timed from the open of the dataset, isql-fb's figure is its own statistics of
// the statement); five alternating rounds, the medians are compared. Target: at most 1.3 times
// the floor.
#include "picturecatalogue.h"

#include <QApplication>
#include <QTemporaryFile>

int main(int argc, char **argv)
{
    picturecatalogue::UseOffscreenPlatform();
    QApplication app(argc, argv);
    try {
        int rows = 0;
        const bool met = picturecatalogue::DatasetAgainstIsql(
            "fetch all, dataset against isql-fb (median of 5)",
            QStringLiteral("select * from BILDER order by B_PICTUREDATE, B_PICTURENAME"), 0, 1.3,
            [&](db::Dataset &ds) {
                QTemporaryFile out;
                if (!out.open())
                    throw std::runtime_error("row file cannot be written");
                rows = picturecatalogue::WriteRowsAsText(ds, out);
                if (rows != ds.recordCount())
                    rows = -1;
            });
        std::printf("rows: %d\n", rows);
        return met && rows > 0 ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "db_fetch_all: %s\n", e.what());
        return 2;
    }
}
