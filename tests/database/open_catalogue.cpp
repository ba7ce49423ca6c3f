// Opens a catalogue the way the program starts a session (the switches -u:SYSDBA, the embedded
// engine) and prints what the session shows, one "key: value" line each. With --hold it keeps the
// session open until a line arrives on the standard input, so that a second process can try the
// same catalogue meanwhile. Every message box the program would show is printed instead.
// PATH "-" keeps the catalogue the stored settings name (a start as the user's next one);
// further arguments ("-s:NAME", "-ini:FILE") are handed to the program's command line.
//   open-catalogue PATH [--hold] [SWITCH...]
#include "../support/toolusage.h"
#include "app/commandline.h"
#include "app/formcreation.h"
#include "app/germantexts.h"
#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "platform/db/connection.h"
#include "platform/dialogs/dialogs.h"
#include "settings/tf_setup.h"
#include "support/importsession.h"

#include <QApplication>
#include <QDialog>

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

namespace {

void print(const char *key, const QString &value)
{
    std::printf("%s: %s\n", key, qPrintable(value));
    std::fflush(stdout);
}

// Answers every dialog as a user who presses Cancel (or OK where that is the only button), and
// prints what it was shown; installed for its lifetime.
class PrintingDialogs : public UnattendedDialogs
{
public:
    dialogs::Answer message(dialogs::MsgType, const QString &text, dialogs::Buttons buttons,
        QWidget *) override
    {
        print("message", QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return buttons == dialogs::Buttons::Ok ? dialogs::Answer::Ok : dialogs::Answer::Cancel;
    }
    int execModal(QDialog *dialog) override
    {
        print("window", dialog->objectName());
        return QDialog::Rejected;
    }
};

constexpr const char *kUsage = "usage: open-catalogue PATH [--hold] [SWITCH...]\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallGermanTexts(app);
    const QStringList args = app.arguments();
    bool hold = false;
    QString commandLine = QStringLiteral("pixelhorst -u:SYSDBA -p:masterkey");
    for (qsizetype i = 2; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--hold"))
            hold = true;
        else
            commandLine += QLatin1Char(' ') + args[i];
    }
    if (args.size() < 2) {
        return UsageError(kUsage);
    }
    PrintingDialogs dialogService;
    SetProcessCommandLine(commandLine);
    int status = 0;
    try {
        ApplicationForms forms;
        if (args[1] != QStringLiteral("-"))
            F_Setup->setSettingPath(settings::PathSetting::Catalogue, args[1]);
        try {
            F_Main->FormShow();
        } catch (const std::exception &e) {
            print("error", QString::fromUtf8(e.what()));
            status = 1;
        }
        print("connected", DM->DB_Bild.connected() ? QStringLiteral("yes") : QStringLiteral("no"));
        print("database", DM->DB_Bild.databaseName());
        print("version", QString::number(F_Main->DatabaseVersion));
        print("status", F_Main->StatusText(5));
        print("lockfolder", db::EmbeddedLockFolder());
        if (!DM->DB_Bild.connected())
            status = 1;
        if (hold) {
            print("holding", args[1]);
            std::string line;
            std::getline(std::cin, line);
        }
    } catch (const std::exception &e) {
        print("error", QString::fromUtf8(e.what()));
        status = 1;
    }
    return status;
}
