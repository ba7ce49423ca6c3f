// Re-distributes the whole archive of a catalogue through the program's own re-distribution
// ("Struktur(größe) ändern" with the medium size "Beliebig"), answered as a user who confirms,
// and can stop itself dead in the middle:
//
//   redistribute CATALOGUE ARCHIVE SIZE_MB [--kill-at=N | --kill-at=STEP:N]
//
// --kill-at=N sends SIGKILL right after the N-th file has moved (its copy is complete in the new
// directory, its row still names the old one); with STEP "committed" right after the N-th row
// was committed (the old file still there), with "finished" after the N-th move was done.
// The program's home (settings, log, records of work under way) is CATALOGUE.home, as for
// import-run, whose --recover then settles what a killed run left. Prints the run's protocol;
// exits 0 when the run finished, 1 when it stopped or failed.
#include "../support/toolusage.h"
#include "archive/tf_changestructure.h"
#include "database/tdm.h"
#include "importer/placement.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/importsession.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {
constexpr const char *kUsage
    = "usage: redistribute CATALOGUE ARCHIVE SIZE_MB [--kill-at=N | --kill-at=STEP:N]\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList positional;
    QString killStep = QStringLiteral("moved");
    int killAt = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--kill-at="))) {
            const QString spec = arg.mid(10);
            if (spec.contains(QLatin1Char(':'))) {
                killStep = spec.section(QLatin1Char(':'), 0, 0);
                killAt = spec.section(QLatin1Char(':'), 1).toInt();
            } else {
                killAt = spec.toInt();
            }
        } else {
            positional << arg;
        }
    }
    bool sizeOk = false;
    const int sizeMb = positional.size() == 3 ? positional[2].toInt(&sizeOk) : 0;
    if (!sizeOk || sizeMb <= 0) {
        return UsageError(kUsage);
    }
    const QString catalogue = QFileInfo(positional[0]).absoluteFilePath();
    const QString archive = QFileInfo(positional[1]).absoluteFilePath();
    UseToolHome(catalogue + QStringLiteral(".home"));

    QApplication app(argc, argv);
    auto main = std::make_unique<TF_Main>();
    main->LogMemo1.setDirectory(catalogue + QStringLiteral(".home/log/"));
    QDir().mkpath(catalogue + QStringLiteral(".home/log"));
    main->LogMemo1.setActive(true);
    main->LogMemo1.setLevel(2);
    auto setup = std::make_unique<TF_Setup>();
    auto dm = std::make_unique<TDM>();
    UnattendedDialogs dialogs;
    bool finished = false;
    try {
        ConnectCatalogue(catalogue);
        PrepareImport(archive);
        auto window = std::make_unique<TF_ChangeStructure>();
        window->RB_Beliebig->setChecked(true);
        window->E_MediaSize->setValue(sizeMb);
        if (window->E_MediaSize->value() != sizeMb) {
            std::fprintf(stderr, "redistribute: the medium size must lie between %d and %d MB\n",
                window->E_MediaSize->minimum(), window->E_MediaSize->maximum());
            return 2;
        }
        int reached = 0;
        importsteps::Hook = [&](const char *step) {
            if (killAt > 0 && killStep == QLatin1String(step) && ++reached == killAt)
                std::raise(SIGKILL);
        };
        window->B_StartClick();
        importsteps::Hook = nullptr;
        const QString protocol = window->Memo1->toPlainText();
        std::printf("%s\n", qPrintable(protocol));
        finished = protocol.endsWith(QStringLiteral("Strukturänderung abgeschlossen"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "redistribute: %s\n", e.what());
        return 1;
    }
    try {
        dm->DB_Bild.close();
    } catch (const std::exception &) {
        // Closing runs the datasets' close handlers; the run's outcome is decided already.
    }
    return finished ? 0 : 1;
}
