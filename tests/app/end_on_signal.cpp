// The program as main() starts it (its application object and its termination handler), on a
// catalogue, with "Zusätzliche Stichworte" open and a new word being typed; then it waits for the
// system to end it. Prints "bereit" once the word is typed and "beendet" once every window, the
// data module and the connection are gone; a message the program shows before the end is printed
// as "Meldung: <text>" (and answered with OK or Cancel).
//
//   end-on-signal CATALOGUE WORD
#include "../support/toolusage.h"
#include "app/application.h"
#include "app/commandline.h"
#include "app/formcreation.h"
#include "app/germantexts.h"
#include "app/termination.h"
#include "controls/customskins.h"
#include "database/tdm.h"
#include "keywords/tf_additionalwords.h"
#include "mainwindow/tf_main.h"
#include "platform/dialogs/dialogs.h"
#include "settings/tf_setup.h"
#include "support/importsession.h"
#include "users/datasetactions.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <optional>

namespace {

void print(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

class PrintingDialogs : public UnattendedDialogs
{
public:
    dialogs::Answer message(
        dialogs::MsgType, const QString &text, dialogs::Buttons buttons, QWidget *) override
    {
        print(QStringLiteral("Meldung: ") + QString(text).replace(QLatin1Char('\n'), u' '));
        return buttons == dialogs::Buttons::Ok ? dialogs::Answer::Ok : dialogs::Answer::Cancel;
    }
};

constexpr const char *kUsage = "usage: end-on-signal CATALOGUE WORD\n";

} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    if (argc != 3)
        return UsageError(kUsage);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SetProcessCommandLine(QStringLiteral("pixelhorst -u:SYSDBA -p:masterkey"));
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixelhorst"));
    InstallGermanTexts(app);
    InstallTerminationHandler(&app);
    const CustomSkinRegistration skins;
    PrintingDialogs dialogService;
    const QStringList args = app.arguments();
    int status = 0;
    {
        std::optional<ApplicationForms> forms;
        forms.emplace();
        F_Setup->setSettingPath(settings::PathSetting::Catalogue, args[1]);
        F_Main->HookFormShow();
        F_Main->show();
        if (!QTest::qWaitFor([] { return F_Main->gestartet; }, 180000)
            || !DM->DB_Bild.connected()) {
            print(QStringLiteral("keine Sitzung"));
            return 1;
        }
        F_Main->A_Stichworte->trigger();
        if (!F_AdditionalWords->isVisible() || !DM->IBQ_AddWords.active()) {
            print(QStringLiteral("Fenster nicht offen"));
            return 1;
        }
        F_AdditionalWords->Actions->A_Insert->trigger();
        QTest::keyClicks(F_AdditionalWords->E_Word, args[2]);
        print(QStringLiteral("bereit"));
        status = app.exec();
    }
    print(QStringLiteral("beendet"));
    return status;
}
