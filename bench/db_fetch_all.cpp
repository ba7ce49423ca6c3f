// Fetching every row of the picture table of a 100,000-picture catalogue through a dataset,
// beside isql-fb running the same select on the same file. Both sides leave out the engine's
// start and the attach (ours is timed from the open of the dataset, isql-fb's figure is its own
// statistics of the statement); five alternating rounds, the medians are compared. Target: at
// most 1.3 times the floor.
#include "picturecatalogue.h"

#include <QApplication>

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
                qint64 sum = 0;
                const db::Field size = ds.fieldByName(QStringLiteral("B_FILESIZE"));
                while (!ds.eof()) {
                    sum += size.asInt64();
                    ds.next();
                }
                rows = sum > 0 ? ds.recordCount() : -1;
            });
        std::printf("rows: %d\n", rows);
        return met && rows > 0 ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "db_fetch_all: %s\n", e.what());
        return 2;
    }
}
