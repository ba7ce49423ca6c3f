// Imports every file of a folder through the program's own import, the way the hot folder or the
// import dialog hands files over, and can stop itself dead at a named step of the import:
//
//   import-run CATALOGUE ARCHIVE SOURCES [--move] [--kill-at=STEP:N] [--recover] [--home=DIR]
//              [--peak-memory]
//
// Writes SOURCES.manifest first (mode, then path, size and MD5 of every source file). --move
// treats SOURCES as the hot folder (originals are moved). Like the import doors, the run ends at
// the first failure of the archive itself (missing, or its disk full). --kill-at sends SIGKILL
// to the process the N-th time the import reaches STEP (recorded, created, staged, named,
// restaging, published, posting, committed, finished, or any other step of importsteps).
// --recover imports nothing and settles what a killed run left (an import, a re-distribution of
// the archive or a deletion of archived originals), as the next session opening does. CATALOGUE
// is a file or a server catalogue "host/port:path" (the password from ISC_PASSWORD). The
// program's home (settings, log, pending-placement records) is --home, else the catalogue's file
// path + ".home"; runs with different homes are different workstations. After failed files the
// status line's text is written to the standard error. --peak-memory writes the process's peak
// resident memory ("peak memory N kB") to the standard error at the end.
#include "../support/toolusage.h"
#include "archive/archivejournal.h"
#include "database/tdm.h"
#include "importer/importerrors.h"
#include "importer/picturepipeline.h"
#include "importer/placement.h"
#include "mainwindow/tf_main.h"
#include "platform/imaging/imaging.h"
#include "settings/tf_setup.h"
#include "support/importsession.h"
#include "support/toolcatalogue.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSaveFile>
#include <QTextStream>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {
constexpr const char *kUsage
    = "usage: import-run CATALOGUE ARCHIVE SOURCES [--move] [--kill-at=STEP:N] [--recover]"
      " [--home=DIR] [--peak-memory]\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList positional;
    bool move = false;
    bool recover = false;
    bool peakMemory = false;
    QString killStep;
    int killAt = 0;
    QString home;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--move")) {
            move = true;
        } else if (arg == QLatin1String("--recover")) {
            recover = true;
        } else if (arg == QLatin1String("--peak-memory")) {
            peakMemory = true;
        } else if (arg.startsWith(QLatin1String("--home="))) {
            home = arg.mid(7);
        } else if (arg.startsWith(QLatin1String("--kill-at="))) {
            const QString spec = arg.mid(10);
            killStep = spec.section(QLatin1Char(':'), 0, 0);
            killAt = spec.section(QLatin1Char(':'), 1).toInt();
        } else {
            positional << arg;
        }
    }
    if (positional.size() != 3) {
        return UsageError(kUsage);
    }
    const ToolCatalogue catalogue = ParseToolCatalogue(positional[0], home);
    const QString archive = QFileInfo(positional[1]).absoluteFilePath();
    const QString sources = QFileInfo(positional[2]).absoluteFilePath();
    UseToolHome(catalogue.home);

    QApplication app(argc, argv);
    auto main = std::make_unique<TF_Main>();
    main->LogMemo1.setDirectory(catalogue.home + QStringLiteral("/log/"));
    QDir().mkpath(catalogue.home + QStringLiteral("/log"));
    main->LogMemo1.setActive(true);
    main->LogMemo1.setLevel(2);
    auto setup = std::make_unique<TF_Setup>();
    auto dm = std::make_unique<TDM>();
    UnattendedDialogs dialogs;
    int failures = 0;
    try {
        ConnectCatalogue(catalogue.database, catalogue.params());
        PrepareImport(archive);
        if (recover) {
            main->SettlePendingImports();
            archive::SettleInterruptedArchiveWork();
        } else {
            if (move)
                setup->setSettingPath(settings::PathSetting::HotFolder, sources);
            if (!WriteManifest(sources, move)) {
                std::fprintf(stderr, "import-run: cannot write the manifest\n");
                return 1;
            }
            // Steps are also reached on the workers that stage copies ahead.
            std::atomic<int> reached = 0;
            importsteps::Hook = [&](const char *step) {
                if (killStep == QLatin1String(step) && ++reached == killAt)
                    std::raise(SIGKILL);
            };
            // Prepared ahead on the workers, as every import door does.
            const QStringList files = SourceFiles(sources);
            PicturePipeline ahead(files, main->ImportAhead);
            for (const QString &file : files) {
                try {
                    const int id = main->MovePicToDatabase(
                        file, QFileInfo(file).size(), true, 0, TBildKeyWordItem());
                    std::printf("%d\t%s\n", id, qPrintable(file));
                } catch (const EPictureError &e) {
                    // The archive cannot take files (missing, or its disk full): like every
                    // door, the import ends here and the other files stay where they are.
                    ++failures;
                    std::fprintf(stderr, "import-run: %s: %s\n", qPrintable(file), e.what());
                    break;
                } catch (const std::exception &e) {
                    ++failures;
                    std::fprintf(stderr, "import-run: %s: %s\n", qPrintable(file), e.what());
                }
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "import-run: %s\n", e.what());
        return 1;
    }
    // What a user would read in the status line after the failures.
    if (failures > 0)
        std::fprintf(stderr, "import-run: Status: %s\n", qPrintable(main->StatusText(1)));
    try {
        dm->DB_Bild.close();
    } catch (const std::exception &) {
        // Closing runs the datasets' close handlers; the run's outcome is decided already.
    }
    if (peakMemory) {
        // The peak of this program's own memory: the resource usage (of the process or as its
        // parent is told) keeps the peak of the forked parent from before the program started.
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:"))
                    std::fprintf(stderr, "import-run: peak memory %lld kB\n",
                        line.mid(6).trimmed().split(' ').value(0).toLongLong());
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
