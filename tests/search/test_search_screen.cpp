// The search dialog "Bildsuche" on a screen 1000 pixels high: with every criterion rolled out it
// would need more; it stays inside the screen's free area and its panels scroll.
#include "searchfixture.h"

#include "search/tf_suchen2.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace {

// Before the shared main makes the application: the offscreen platform with one screen of
// 1280 x 1000 pixels, whatever the environment asked for.
const bool screenConfigured = [] {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=") + SCREEN_CONFIG);
    return true;
}();

class SearchScreen : public SearchFixture
{
};

void rollOutAll(TF_Suchen2 &dlg)
{
    for (QGroupBox *panel : dlg.findChildren<QGroupBox *>())
        if (!panel->isHidden())
            dlg.SetPanelExpanded(panel, true);
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(SearchScreen, EveryPanelRolledOutStaysOnTheScreenAndScrolls)
{
    ASSERT_TRUE(screenConfigured);
    login(QStringLiteral("anna"), false, true); // the SQL panel too
    TF_Suchen2 dlg;
    dlg.move(40, 300); // where the user left it
    dlg.show();
    QCoreApplication::processEvents();
    const QRect free = dlg.screen()->availableGeometry();
    ASSERT_EQ(free.height(), 1000);

    const int collapsed = dlg.height();
    rollOutAll(dlg);
    EXPECT_GT(dlg.height(), collapsed);
    EXPECT_LE(dlg.frameGeometry().height(), free.height());
    EXPECT_TRUE(free.contains(dlg.frameGeometry()))
        << dlg.frameGeometry().y() << " + " << dlg.frameGeometry().height();
    auto *scroll = dlg.findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->isAncestorOf(dlg.P_Changedate));
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The last panel's fields can be scrolled into view, whole and usable.
    scroll->ensureWidgetVisible(dlg.DTP_Cbis);
    QCoreApplication::processEvents();
    const QRect field(dlg.DTP_Cbis->mapTo(scroll->viewport(), QPoint(0, 0)), dlg.DTP_Cbis->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(field));
    EXPECT_GE(dlg.DTP_Cbis->width(), dlg.DTP_Cbis->minimumSizeHint().width());

    // Rolled in again: as high as its panels need, nothing to scroll.
    for (QGroupBox *panel : dlg.findChildren<QGroupBox *>())
        dlg.SetPanelExpanded(panel, panel == dlg.P_Stichworte);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.height(), collapsed);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(dlg.E_Stichworte->height(), dlg.E_Stichworte->sizeHint().height());
    dlg.hide();
}
