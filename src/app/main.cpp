#include "app/application.h"
#include "app/commandline.h"
#include "app/formcreation.h"
#include "app/germantexts.h"
#include "app/termination.h"
#include "controls/customskins.h"
#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "platform/db/connection.h"
#include "platform/map/webmapview.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QRegularExpression>
#include <QVariantAnimation>

#include <cstdio>
#include <exception>
#include <optional>
#include <unistd.h>

namespace {

// For measuring the start: with PIXELHORST_EXIT_WHEN_IDLE set, the program ends the first time
// its event loop runs out of work after the session opening, without closing anything. The exit
// status tells whether the session got its catalogue (0) or not (3).
void exitWhenIdle()
{
    if (qEnvironmentVariableIsEmpty("PIXELHORST_EXIT_WHEN_IDLE"))
        return;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
        [] {
            if (!F_Main || !F_Main->gestartet || QApplication::activeModalWidget())
                return;
            std::fflush(nullptr);
            ::_exit(DM && DM->DB_Bild.connected() ? 0 : 3);
        });
}

// Qt makes a few per-thread objects on first use (the regular expressions' JIT stack, the
// animation timers of the first layouts) whose clean-up it registers with the dynamic loader,
// under the loader's lock. The engine starting in the background holds that lock for most of
// its search for the ICU libraries (hundreds of library names tried in turn), so the main
// thread would stall at its first layout until the search is over; made beforehand, the main
// thread never needs the lock while the windows are built and shown.
void makeLoaderBoundThreadObjects()
{
    (void)QRegularExpression(QStringLiteral("^a+$")).match(QStringLiteral("aa"));
    QVariantAnimation animation;
    animation.setDuration(1);
    animation.start();
    animation.stop();
}

} // namespace

int main(int argc, char *argv[])
{
    // The switches are read from the command line as one string; build it before Qt takes its
    // own options out of argv.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    SetProcessCommandLine(BuildCommandLine(arguments));

    // The map's embedded browser shares its graphics contexts with the windows, and its
    // sandbox cannot run for root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixelhorst"));
    if (!InstallGermanTexts(app))
        qWarning("Qt's German translation (qtbase_de) was not found: standard dialogs stay English");
    map::InstallWebMapView(QStringLiteral("Pixelhorst"));
    app.setProperty("helpFile", QStringLiteral("Pixelhorst.chm"));
    InstallTerminationHandler(&app);
    const CustomSkinRegistration skins; // registered until the program ends

    // A start that fails (the application data folder cannot be written, so the first log line
    // cannot be) ends with the reason shown instead of an abort.
    std::optional<ApplicationForms> forms;
    try {
        // As soon as the settings say which catalogue the session opens, the embedded engine
        // starts on it in the background while the other windows are made.
        forms.emplace([](const QString &name) {
            if (name == QLatin1String("TF_Setup")) {
                makeLoaderBoundThreadObjects();
                db::WarmUpEmbeddedEngine(F_Main->SessionDatabaseName());
            }
        });
    } catch (const std::exception &e) {
        // Also on the terminal: under a virtual display nobody sees the box.
        std::fprintf(stderr, "pixelhorst: %s\n", e.what());
        ShowUnhandledError(e);
        return 1;
    }
    F_Main->HookFormShow(); // the first showing opens the session
    F_Main->show();
    exitWhenIdle();
    return app.exec();
}
