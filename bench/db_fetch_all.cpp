// Fetching all 200,000 rows of a picture dataset, beside the time isql-fb needs for the same
// select on the same file.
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
        qint64 sum = 0;
        const db::Field size = ds.fieldByName(QStringLiteral("P_SIZE"));
        while (!ds.eof()) {
            sum += size.asInt64();
            ds.next();
        }
        ours = timer.elapsed();
        std::printf("rows: %d, checksum %lld\n", ds.recordCount(), static_cast<long long>(sum));
        ds.close();
    }
    const qint64 isql = dbbench::isqlMilliseconds(file, dbbench::kSelect, 0);
    std::printf("all %d rows: data layer %lld ms, isql-fb %lld ms\n", dbbench::kRows,
        static_cast<long long>(ours), static_cast<long long>(isql));
    return 0;
}
