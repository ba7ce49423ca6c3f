// Opening a dataset over 200,000 pictures and reaching its first 50 rows, beside the time
// isql-fb needs for the same select limited to 50 rows on the same file.
#include "dbbench.h"

#include "platform/db/dataset.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.fdb"));
    if (!dbbench::createPictures(file))
        return 1;
    qint64 ours = 0;
    {
        dbbench::Catalogue catalogue(file);
        db::Dataset ds(&catalogue.conn);
        ds.setSelectSql({ dbbench::kSelect });
        QElapsedTimer timer;
        timer.start();
        ds.open();
        QString last;
        for (int i = 1; i < 50; ++i) {
            ds.next();
            last = ds.fieldByName(QStringLiteral("P_NAME")).asString();
        }
        ours = timer.elapsed();
        std::printf("rows buffered: %d, row 50: %s\n", ds.recordCount(), qPrintable(last));
        ds.close();
    }
    const qint64 isql = dbbench::isqlMilliseconds(file, dbbench::kSelect, 50);
    std::printf("open + first 50 of %d rows: data layer %lld ms, isql-fb %lld ms\n", dbbench::kRows,
        static_cast<long long>(ours), static_cast<long long>(isql));
    return 0;
}
