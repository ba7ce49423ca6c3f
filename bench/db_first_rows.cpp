// Opening a dataset over the picture table of a 100,000-picture catalogue and reaching its
// first 50 rows, beside isql-fb running the same select limited to 50 rows on the same file.
// Both sides write the 50 rows, every column, as text to a file (blobs shown by a mark, isql-fb
// with "set blob off"). Both sides leave out the engine's start and the attach (ours is timed from the open of the
// dataset, isql-fb's figure is its own statistics of the statement); five alternating rounds,
// the medians are compared. Target: at most 1.3 times the floor.
#include "picturecatalogue.h"

#include <QApplication>
#include <QTemporaryFile>

int main(int argc, char **argv)
{
    picturecatalogue::UseOffscreenPlatform();
    QApplication app(argc, argv);
    try {
        QString name;
        const bool met = picturecatalogue::DatasetAgainstIsql(
            "open + first 50, dataset against isql-fb (median of 5)",
            QStringLiteral("select * from BILDER order by B_PICTUREDATE, B_PICTURENAME"), 50, 1.3,
            [&](db::Dataset &ds) {
                QTemporaryFile out;
                if (!out.open())
                    throw std::runtime_error("row file cannot be written");
                if (picturecatalogue::WriteRowsAsText(ds, out, 50) != 50)
                    throw std::runtime_error("fewer than 50 rows");
                name = ds.fieldByName(QStringLiteral("B_PICTURENAME")).asString();
            });
        std::printf("after row 50: %s\n", qPrintable(name));
        return met ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "db_first_rows: %s\n", e.what());
        return 2;
    }
}
