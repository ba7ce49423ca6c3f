// Opening a dataset over 200,000 pictures and reaching its first 50 rows, beside the time
// isql-fb needs for the same select limited to 50 rows on the same file.
#include "dbbench.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return dbbench::compare("open + first 50", 50, [](db::Dataset &ds) {
        QString name;
        for (int i = 1; i < 50; ++i) {
            ds.next();
            name = ds.fieldByName(QStringLiteral("P_NAME")).asString();
        }
        std::fprintf(stderr, "rows buffered: %d, row 50: %s\n", ds.recordCount(), qPrintable(name));
    });
}
