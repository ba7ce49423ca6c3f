// Every search that makes a search result shows the gallery window when the settings ask for it
// ("Galerie zeigen nach Suche"): the quick search, the search dialog, the series window and the
// keyword analysis.
#include "searchfixture.h"

#include "controls/formlookup.h"
#include "export/tf_galeriegrid.h"
#include "keywords/tf_stichwortanalyse.h"
#include "search/tf_bildserien.h"
#include "search/tf_suchen2.h"

#include <QCheckBox>
#include <QLineEdit>

#include <functional>

namespace {

using GalleryAfterSearch = SearchFixture;

// Runs each of the four searches twice, first with the setting "gallery after search" off and then
// on. After every run it checks three things: there are hits, the main window is in search mode,
// and the gallery's visibility matches the setting.
TEST_F(GalleryAfterSearch, EverySearchShowsTheGallery)
{
    // The keyword analysis and the keyword search read STICHWORTINDEX and BILD_2_SWI, so the link
    // of this picture to the word is written there by hand. Both pictures share the series
    // "Mühle", so the series window finds them as well.
    const int id = addPicture({ .name = QStringLiteral("Mühle_1"),
        .series = QStringLiteral("Mühle"), .keywords = QStringLiteral("Mühle") });
    addPicture({ .name = QStringLiteral("Mühle_2"), .series = QStringLiteral("Mühle") });
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (900, 'Mühle')");
    exec(QStringLiteral("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (%1, 900)").arg(id));

    TF_GalerieGrid gallery;
    // Gives this instance the form's object name so that it is the gallery the searches show; the
    // checks of its visibility and title depend on it.
    gallery.setObjectName(FormObjectName(u"TF_GalerieGrid"));
    TF_Suchen2 dialog;
    TF_BildSerien series;
    TF_StichwortAnalyse analysis;
    const std::pair<const char *, std::function<void()>> searches[] = {
        { "quick search",
            [] {
                F_Main->E_Schnellsuche->setText(QStringLiteral("Mühle"));
                F_Main->B_SchnellsucheClick();
            } },
        { "search dialog",
            [&] {
                dialog.SetPanelExpanded(dialog.P_Stichworte, true);
                dialog.E_Stichworte->setText(QStringLiteral("Mühle"));
                dialog.A_SuchenExecute();
            } },
        { "series",
            [&] {
                series.FormShow();
                // An ASSERT inside the lambda leaves only the lambda. If the series row is
                // missing, the open is skipped, the failure is recorded and the loop goes on.
                ASSERT_TRUE(DM->IBQ_Serien.locate(QStringLiteral("B_BILDSERIE"),
                    QStringLiteral("Mühle")));
                series.A_OpenExecute();
                series.FormHide();
            } },
        { "keyword analysis",
            [&] {
                analysis.show();
                analysis.TB_SuchenClick();
                analysis.hide();
            } },
    };
    for (const bool wanted : { false, true }) {
        setup.CB_GalerieAfterSearch->setChecked(wanted);
        for (const auto &[name, search] : searches) {
            SCOPED_TRACE(std::string(name) + (wanted ? ", gallery wanted" : ""));
            // Hidden before each search, so visibility afterwards comes from this search alone and
            // not from the one before.
            gallery.hide();
            search();
            EXPECT_FALSE(shownIds().isEmpty());
            EXPECT_EQ(F_Main->DatasetMode, 3);
            EXPECT_EQ(gallery.isVisible(), wanted);
            EXPECT_EQ(gallery.windowTitle(), QStringLiteral("Galerie: Gesuchte Bilder"));
        }
    }
    gallery.hide();
}

} // namespace
