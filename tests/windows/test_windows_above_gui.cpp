// Every window the user opens from the main window stands above the program's windows that stay
// on top (personal folders, series, keyword analysis), as the dialogs and message boxes do; a
// window made to stay on top keeps that, and with no such window on show nothing needs to.
#include "export/tf_galeriegrid.h"
#include "geo/tf_gpxtracks.h"
#include "keywords/tf_additionalwords.h"
#include "mainwindow/tf_main.h"
#include "mainwindow/tf_persfolder.h"
#include "metadata/tf_bilddatenedit.h"
#include "metadata/tf_bildinfos.h"
#include "metadata/tf_xmldefaults.h"
#include "search/tf_bildserien.h"
#include "search/tf_suchen2.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

struct Opening
{
    const char *name;
    QAction *TF_Main::*action;
    std::function<std::unique_ptr<QWidget>()> make;
};

bool staysOnTop(const QWidget *window)
{
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace

TEST(WindowsAbove, WindowsOpenedFromTheMainWindowStandAboveTheWindowsThatStayOnTop)
{
    CatalogueFixture fx;
    fx.connect();
    F_Main->BindPictureDataSource();
    F_Main->show();
    ScriptedDialogs unexpected;

    const Opening openings[] = {
        { "Bildinformationen", &TF_Main::A_BildInfos,
            [] { return std::make_unique<TF_Bildinfos>(); } },
        { "Datenbank Felder", &TF_Main::A_Datenbankfelder,
            [] { return std::make_unique<TF_BildDatenEdit>(); } },
        { "Zusätzliche Stichworte", &TF_Main::A_Stichworte,
            [] { return std::make_unique<TF_AdditionalWords>(); } },
        { "XML Vorgaben", &TF_Main::A_XMLDefaults,
            [] { return std::make_unique<TF_XMLDefaults>(); } },
        { "GPS Tracks", &TF_Main::A_GPXTracks, [] { return std::make_unique<TF_GPXTracks>(); } },
        { "Bildsuche", &TF_Main::A_Suchen2, [] { return std::make_unique<TF_Suchen2>(); } },
        { "Galerie", &TF_Main::A_Galerie, [] { return std::make_unique<TF_GalerieGrid>(); } },
    };
    TF_PersFolder folders;
    TF_BildSerien series;

    for (QWidget *above : std::initializer_list<QWidget *> { &folders, &series, nullptr }) {
        if (above) {
            above->show();
            QApplication::processEvents();
        }
        for (const Opening &opening : openings) {
            SCOPED_TRACE(std::string(above ? above->windowTitle().toStdString() : "nichts")
                + " / " + opening.name);
            std::unique_ptr<QWidget> window = opening.make();
            QAction *action = F_Main->*opening.action;
            action->setEnabled(true);
            action->trigger();
            QApplication::processEvents();
            ASSERT_TRUE(window->isVisible());
            EXPECT_EQ(staysOnTop(window.get()), above != nullptr);
            // It stands in the main window's stack.
            ASSERT_TRUE(window->windowHandle());
            EXPECT_EQ(window->windowHandle()->transientParent(), F_Main->windowHandle());
            window->hide();
        }
        if (above)
            above->hide();
    }

    // The series window stays on top by its own design, also when opened with no other such
    // window on show.
    F_Main->A_Search_series->setEnabled(true);
    F_Main->A_Search_series->trigger();
    EXPECT_TRUE(series.isVisible());
    EXPECT_TRUE(staysOnTop(&series));
}
