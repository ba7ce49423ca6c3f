// Every dialog and message box opens above every visible window of the program, whoever owns it:
// the windows that stay on top of the others (personal folders, status, series) and the viewer
// filling the screen must not cover what another window asks or tells.
#include "importer/tf_status.h"
#include "mainwindow/tf_persfolder.h"
#include "platform/dialogs/dialogs.h"
#include "search/tf_bildserien.h"
#include "viewer/tf_hires.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Opened
{
    bool seen = false;
    bool onTop = false;
};

// Runs open() on the real dialog service and tells how the window that came up modally stood;
// the window is closed at once.
Opened whatOpens(const std::function<void()> &open)
{
    Opened opened;
    QTimer::singleShot(0, [&opened] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        opened.seen = true;
        opened.onTop = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        modal->close();
    });
    open();
    return opened;
}

struct Covering
{
    const char *name;
    std::function<std::unique_ptr<QWidget>()> make;
    bool fullScreen = false;
};

struct Asking
{
    const char *name;
    std::function<void(QWidget *mainWindow, QDialog *longLived)> open;
};

} // namespace

TEST(DialogsAbove, EveryDialogAndMessageOpensAboveTheWindowsThatStayOnTop)
{
    ASSERT_EQ(dialogs::DialogService::install(nullptr), nullptr) << "the real service is used";
    QMainWindow mainWindow;
    mainWindow.show();
    // A window the program keeps and runs again and again (as the HiRes search).
    QDialog longLived;

    const Covering coverings[] = {
        { "Persönliche Ordner", [] { return std::make_unique<TF_PersFolder>(); } },
        { "Status", [] { return std::make_unique<TF_Status>(); } },
        { "Bildserien", [] { return std::make_unique<TF_BildSerien>(); } },
        { "Betrachter", [] { return std::make_unique<TF_HiRes>(); }, true },
    };
    const Asking askings[] = {
        { "Meldung des Hauptfensters",
            [](QWidget *main, QDialog *) {
                dialogs::MessageDlg(QStringLiteral("Einfügen"), dialogs::MsgType::Information,
                    dialogs::Buttons::Ok, main);
            } },
        { "Meldung ohne Fenster",
            [](QWidget *, QDialog *) {
                dialogs::MessageDlg(QStringLiteral("1 von 2 Bildern wurde nicht exportiert"),
                    dialogs::MsgType::Warning, dialogs::Buttons::Ok, nullptr);
            } },
        { "Dialog des Hauptfensters",
            [](QWidget *main, QDialog *) {
                QDialog dialog(main);
                dialogs::ExecModal(&dialog);
            } },
        { "Dialog ohne Besitzer", [](QWidget *, QDialog *dialog) { dialogs::ExecModal(dialog); } },
    };

    for (const Covering &covering : coverings) {
        std::unique_ptr<QWidget> window = covering.make();
        if (covering.fullScreen)
            window->showFullScreen();
        else
            window->show();
        QCoreApplication::processEvents();
        for (const Asking &asking : askings) {
            SCOPED_TRACE(std::string(covering.name) + " / " + asking.name);
            const Opened opened = whatOpens([&] { asking.open(&mainWindow, &longLived); });
            ASSERT_TRUE(opened.seen);
            EXPECT_TRUE(opened.onTop);
        }
        window->hide();
    }

    // With no such window on show nothing needs to stay on top: the kept window drops the mark
    // it had above the others.
    for (const Asking &asking : askings) {
        SCOPED_TRACE(std::string("ohne Fenster im Vordergrund / ") + asking.name);
        const Opened opened = whatOpens([&] { asking.open(&mainWindow, &longLived); });
        ASSERT_TRUE(opened.seen);
        EXPECT_FALSE(opened.onTop);
    }
}
