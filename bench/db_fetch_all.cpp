// Fetching all 200,000 rows of a picture dataset, beside the time isql-fb needs for the same
// select on the same file.
#include "dbbench.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return dbbench::compare("fetch all", 0, [](db::Dataset &ds) {
        qint64 sum = 0;
        const db::Field size = ds.fieldByName(QStringLiteral("P_SIZE"));
        while (!ds.eof()) {
            sum += size.asInt64();
            ds.next();
        }
        std::fprintf(stderr, "rows: %d, checksum %lld\n", ds.recordCount(), static_cast<long long>(sum));
    });
}
