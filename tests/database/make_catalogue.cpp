// Makes an empty catalogue at the current schema version through the program's own creation
// routine and schema update, on the embedded engine:  make-catalogue PATH
#include "support/cataloguefixture.h"

#include "../support/toolusage.h"
#include "platform/db/databaseerror.h"

#include <QApplication>

#include <cstdio>
#include <exception>

namespace {
constexpr const char *kUsage = "usage: make-catalogue PATH\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        return UsageError(kUsage);
    }
    try {
        MakeCatalogue(QString::fromLocal8Bit(argv[1]));
    } catch (const db::DatabaseError &e) {
        std::fprintf(stderr, "make-catalogue: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make-catalogue: %s\n", e.what());
        return 1;
    }
    return 0;
}
