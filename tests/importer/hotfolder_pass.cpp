// Runs one pass of the hot folder through the program's own main window, offscreen:
//
//   hotfolder-pass CATALOGUE ARCHIVE HOTFOLDER [--subdirs] [--companions]
//
// Writes HOTFOLDER.manifest first (mode "move", then path, size and MD5 of every file the pass
// may import: preset files and companion files are read, not imported). Files copied in less
// than two seconds ago are waited for, since the pass leaves them for the next one. The
// program's home (settings, log, pending-placement records) is CATALOGUE.home. Prints the
// log lines of the pass. Exits 0 when the pass took every file, 3 when it passed over a file it
// could not take (named in a line "[E01 0029] Hotfolder: Datei nicht importiert: "), 4 when an
// import error stopped watching, 1 when the pass could not run.
#include "../support/toolusage.h"
#include "database/tdm.h"
#include "importer/hotfolder.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/importsession.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QThread>
#include <QToolButton>

#include <cstdio>
#include <memory>

namespace {
constexpr const char *kUsage
    = "usage: hotfolder-pass CATALOGUE ARCHIVE HOTFOLDER [--subdirs] [--companions]\n"
      "exit status: 0 every file taken, 3 a file passed over, 4 watching stopped, 1 the pass did "
      "not run\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList positional;
    bool subdirs = false;
    bool companions = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--subdirs"))
            subdirs = true;
        else if (arg == QLatin1String("--companions"))
            companions = true;
        else
            positional << arg;
    }
    if (positional.size() != 3) {
        return UsageError(kUsage);
    }
    const QString catalogue = QFileInfo(positional[0]).absoluteFilePath();
    const QString archive = QFileInfo(positional[1]).absoluteFilePath();
    const QString hot = QFileInfo(positional[2]).absoluteFilePath();
    UseToolHome(catalogue + QStringLiteral(".home"));

    QApplication app(argc, argv);
    auto main = std::make_unique<TF_Main>();
    const QString log = catalogue + QStringLiteral(".home/log/");
    QDir().mkpath(log);
    main->LogMemo1.setDirectory(log);
    main->LogMemo1.setActive(true);
    main->LogMemo1.setLevel(2);
    auto setup = std::make_unique<TF_Setup>();
    main->LogMemo1.setLevel(2); // the settings just read may have set another level
    auto dm = std::make_unique<TDM>();
    UnattendedDialogs dialogs;
    int status = 0;
    try {
        ConnectCatalogue(catalogue);
        PrepareImport(archive);
        setup->setSettingPath(settings::PathSetting::HotFolder, hot);
        setup->CB_IncludeSubDirs->setChecked(subdirs);
        setup->CB_TXTforMeta->setChecked(companions);
        setup->CB_XMLforMeta->setChecked(companions);
        main->User_Allow_Insert = true;
        const auto imported = [&](const QString &path) {
            const QString name = QFileInfo(path).fileName();
            const auto named = [](const QLineEdit *edit, const char *fallback) {
                const QString text = edit->text().trimmed();
                return text.isEmpty() ? QString::fromLatin1(fallback) : text;
            };
            return hotfolder::presetKind(name, named(setup->E_PresetFile, "Preset.txt"),
                       named(setup->E_XMLPresetFile, "Preset.xml"))
                == 0
                && main->CheckImportFile(hot, name);
        };
        // Files just copied in would wait for the next pass.
        for (const QString &path : SourceFiles(hot)) {
            const qint64 age = QFileInfo(path).lastModified().msecsTo(QDateTime::currentDateTime());
            if (age < 2100)
                QThread::msleep(quint32(2100 - std::max<qint64>(age, 0)));
        }
        if (!WriteManifest(hot, true, imported)) {
            std::fprintf(stderr, "hotfolder-pass: cannot write the manifest\n");
            return 1;
        }
        // Only the pass's own log lines are printed.
        QHash<QString, qint64> before;
        for (const QFileInfo &file : QDir(log).entryInfoList(QDir::Files))
            before.insert(file.fileName(), file.size());
        main->TB_Pollen->setEnabled(true);
        main->TB_Pollen->setChecked(true);
        main->Timer1Timer();
        main->Timer1->stop();
        QByteArray passLog;
        for (const QFileInfo &file : QDir(log).entryInfoList(QDir::Files, QDir::Name)) {
            QFile f(file.absoluteFilePath());
            if (f.open(QIODevice::ReadOnly) && f.seek(before.value(file.fileName(), 0)))
                passLog += f.readAll();
        }
        std::fwrite(passLog.constData(), 1, size_t(passLog.size()), stdout);
        if (!main->TB_Pollen->isChecked())
            status = 4;
        else if (passLog.contains("[E01 0029] "))
            status = 3;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "hotfolder-pass: %s\n", e.what());
        return 1;
    }
    try {
        dm->DB_Bild.close();
    } catch (const std::exception &) {
    }
    return status;
}
