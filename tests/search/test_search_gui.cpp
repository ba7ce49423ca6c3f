// Widgets of the search windows: the search dialog's roll-out panels and quick date buttons, the
// series window's type-ahead and the drop of an additional word into the quick search.
#include "searchfixture.h"

#include "controls/thinttext.h"
#include "keywords/tf_additionalwords.h"
#include "search/tf_bildserien.h"
#include "search/tf_dlgrename.h"
#include "search/tf_suchen2.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QCoreApplication>
#include <QWindow>
#include <algorithm>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

class SearchWindows : public SearchFixture
{
};

void keyClick(QWidget *w, int key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

void keyClicks(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        keyClick(w, c.isLetter() ? int(c.toUpper().unicode()) : int(c.unicode()), QString(c));
}

TEST_F(SearchWindows, PanelsRollOutAndTheWindowHeightFollows)
{
    login(QStringLiteral("anna"), false, true);
    TF_Suchen2 dlg;
    dlg.show();
    QWidget *keywordsContent = dlg.P_Stichworte->findChild<QWidget *>(QStringLiteral("W_P_Stichworte"));
    ASSERT_NE(keywordsContent, nullptr);
    EXPECT_TRUE(TF_Suchen2::PanelExpanded(dlg.P_Stichworte));
    EXPECT_FALSE(TF_Suchen2::PanelExpanded(dlg.P_Datum));
    EXPECT_TRUE(dlg.P_XML->isHidden());
    EXPECT_FALSE(dlg.P_SQL->isHidden());

    const int collapsed = dlg.height();
    dlg.P_Datum->setChecked(true); // a click on the title's check box
    EXPECT_TRUE(dlg.DTP_von->isVisibleTo(&dlg));
    const int expanded = dlg.height();
    EXPECT_GT(expanded, collapsed);
    dlg.P_Stichworte->setChecked(false);
    EXPECT_FALSE(keywordsContent->isVisibleTo(&dlg));
    EXPECT_LT(dlg.height(), expanded);

    // Hidden and shown again: the panel states come back from the placement file.
    dlg.hide();
    dlg.A_EmptyExecute();
    EXPECT_TRUE(TF_Suchen2::PanelExpanded(dlg.P_Stichworte));
    dlg.show();
    EXPECT_TRUE(TF_Suchen2::PanelExpanded(dlg.P_Datum));
    EXPECT_FALSE(TF_Suchen2::PanelExpanded(dlg.P_Stichworte));

    // Without the setup right the SQL panel is not offered.
    dlg.hide();
    login(QStringLiteral("anna"), false, false);
    dlg.show();
    EXPECT_TRUE(dlg.P_SQL->isHidden());
    dlg.hide();
}

// The hint says: a click in the blue bar switches a search option on. The bars are blue, and a
// click anywhere in one, not only on its check box, rolls its panel out (and in again).
TEST_F(SearchWindows, AClickInTheBlueBarSwitchesTheOptionAsTheHintSays)
{
    login(QStringLiteral("anna"), false, true);
    TF_Suchen2 dlg;
    dlg.show();
    ASSERT_TRUE(dlg.findChild<THintText *>()->HintText().contains(
        QStringLiteral("Ein Click in den blauen Balken")));
    QGroupBox *panel = dlg.P_Bildname;
    ASSERT_FALSE(TF_Suchen2::PanelExpanded(panel));
    const QPoint right(panel->width() - 8, 6); // far from the check box and the title
    const QColor bar = panel->grab().toImage().pixelColor(right);
    EXPECT_GT(bar.blue(), bar.red() + 60) << "a blue bar";
    EXPECT_GT(bar.blue(), bar.green() + 30) << "a blue bar";

    const auto click = [&] {
        for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            QMouseEvent event(type, QPointF(right), panel->mapToGlobal(QPointF(right)),
                Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                Qt::NoModifier);
            QCoreApplication::sendEvent(panel, &event);
        }
    };
    click();
    EXPECT_TRUE(TF_Suchen2::PanelExpanded(panel));
    EXPECT_TRUE(dlg.E_Bildname->isVisibleTo(&dlg));
    click();
    EXPECT_FALSE(TF_Suchen2::PanelExpanded(panel));
    dlg.hide();
}

// At its first opening the rolled-out keywords panel is laid out whole: its edit has its full
// height inside the window and takes what is typed; so has every panel rolled out later.
TEST_F(SearchWindows, RolledOutPanelsAreLaidOutWholeFromTheFirstShow)
{
    login(QStringLiteral("anna"), false, true);
    TF_Suchen2 dlg;
    dlg.show();
    QCoreApplication::processEvents();
    const auto laidOut = [&dlg](QGroupBox *panel, QWidget *field) {
        SCOPED_TRACE(panel->objectName().toStdString());
        EXPECT_GE(panel->height(), panel->sizeHint().height());
        EXPECT_GE(field->height(), std::min(field->sizeHint().height(), field->maximumHeight()));
        const QRect inWindow(field->mapTo(&dlg, QPoint(0, 0)), field->size());
        EXPECT_TRUE(dlg.rect().contains(inWindow));
    };
    laidOut(dlg.P_Stichworte, dlg.E_Stichworte);
    dlg.E_Stichworte->setFocus();
    keyClicks(dlg.E_Stichworte, QStringLiteral("Urlaub"));
    EXPECT_EQ(dlg.E_Stichworte->text(), QStringLiteral("Urlaub"));

    dlg.P_Bildname->setChecked(true);
    dlg.P_SQL->setChecked(true);
    QCoreApplication::processEvents();
    laidOut(dlg.P_Stichworte, dlg.E_Stichworte);
    laidOut(dlg.P_Bildname, dlg.E_Bildname);
    laidOut(dlg.P_SQL, dlg.M_SQL);
    dlg.hide();
}

// The series window stays on top of the other windows; the rename dialog it opens must not end
// up underneath it.
TEST_F(SearchWindows, TheRenameDialogOpensAboveTheSeriesWindow)
{
    for (int i = 0; i < 2; ++i)
        addPicture({ .series = QStringLiteral("Alpen") });
    TF_BildSerien win;
    TF_DlgRename rename;
    win.show();
    win.FormShow();
    ASSERT_TRUE(win.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ScriptedDialogs dialogs;
    dialogs.expectModal(QStringLiteral("F_DlgRename"), [&win](QDialog *d) {
        EXPECT_TRUE(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_NE(d->windowHandle(), nullptr);
        if (d->windowHandle()) {
            EXPECT_EQ(d->windowHandle()->transientParent(), win.windowHandle());
        }
        return int(QDialog::Rejected);
    });
    win.A_RenameExecute();
    EXPECT_TRUE(dialogs.allAnswered());
    win.hide();
}

TEST_F(SearchWindows, QuickDateButtonsSetTheirOwnPanel)
{
    const QDate today(2024, 3, 31);
    struct Case
    {
        int button;
        QDate from;
        QDate to;
    };
    const Case cases[] = {
        { 0, today, today },
        { 1, QDate(2024, 3, 30), QDate(2024, 3, 30) },
        { 2, QDate(2024, 3, 24), today },
        { 3, QDate(2024, 2, 29), today }, // calendar month, clamped to the month's end
        { 4, QDate(2023, 3, 31), today },
    };
    for (const Case &c : cases) {
        const auto [from, to] = TF_Suchen2::QuickDateRange(c.button, today);
        EXPECT_EQ(from, c.from) << c.button;
        EXPECT_EQ(to, c.to) << c.button;
    }

    TF_Suchen2 dlg;
    dlg.SetPanelExpanded(dlg.P_Datum, true);
    dlg.SetPanelExpanded(dlg.P_Importdate, true);
    const QDate old(2000, 1, 1);
    for (QDateEdit *d : { dlg.DTP_von, dlg.DTP_bis, dlg.DTP_Ivon, dlg.DTP_Ibis })
        d->setDate(old);
    dlg.findChild<QPushButton *>(QStringLiteral("B_Gestern_I"))->click();
    EXPECT_EQ(dlg.DTP_Ivon->date(), QDate::currentDate().addDays(-1));
    EXPECT_EQ(dlg.DTP_Ibis->date(), QDate::currentDate().addDays(-1));
    EXPECT_EQ(dlg.DTP_von->date(), old);
    dlg.findChild<QPushButton *>(QStringLiteral("B_LetzteWoche"))->click();
    EXPECT_EQ(dlg.DTP_von->date(), QDate::currentDate().addDays(-7));
    EXPECT_EQ(dlg.DTP_bis->date(), QDate::currentDate());
}

TEST_F(SearchWindows, SeriesTypeAheadFindsTheSeriesAndForgetsAfterASecond)
{
    for (const char *series : { "Alpen", "Berlin", "Bergtour", "Ärger" }) {
        for (int i = 0; i < 2; ++i)
            addPicture({ .series = QString::fromUtf8(series) });
    }
    TF_BildSerien win;
    win.FormShow();
    const auto current = [] {
        return DM->IBQ_Serien.fieldByName(QStringLiteral("B_BILDSERIE")).asString();
    };
    keyClicks(win.cxtv_BildSerien, QStringLiteral("be"));
    EXPECT_EQ(current(), QStringLiteral("Berlin"));
    keyClicks(win.cxtv_BildSerien, QStringLiteral("rg"));
    EXPECT_EQ(current(), QStringLiteral("Bergtour"));
    EXPECT_EQ(win.alphapos, QStringLiteral("berg"));
    EXPECT_EQ(win.statusBar()->currentMessage(), QStringLiteral("berg"));

    // Umlauts and blanks are no type-ahead characters.
    keyClicks(win.cxtv_BildSerien, QStringLiteral("ä "));
    EXPECT_EQ(win.alphapos, QStringLiteral("berg"));
    keyClick(win.cxtv_BildSerien, Qt::Key_Backspace);
    EXPECT_TRUE(win.alphapos.isEmpty());
    keyClicks(win.cxtv_BildSerien, QStringLiteral("a"));
    EXPECT_EQ(current(), QStringLiteral("Alpen"));
    EXPECT_TRUE(win.Timer1->isActive());
    win.Timer1Timer();
    EXPECT_TRUE(win.alphapos.isEmpty());
    win.FormHide();
}

TEST_F(SearchWindows, OnlyAnAdditionalWordIsDroppedIntoTheQuickSearch)
{
    exec(QStringLiteral("insert into ADDITIONALWORDS (AW_ID, AW_WORD) values (gen_id(AW_ID_GEN, "
                        "1), 'Strand')"));
    F_Main->User_Name = QStringLiteral("SYSDBA");
    TF_AdditionalWords words;
    words.FormShow();
    ASSERT_EQ(words.CurrentWord(), QStringLiteral("Strand"));

    QLabel stranger;
    EXPECT_FALSE(F_Main->E_SchnellsucheDragOver(&stranger));
    EXPECT_FALSE(F_Main->E_SchnellsucheDragOver(nullptr));
    EXPECT_TRUE(F_Main->E_SchnellsucheDragOver(words.L_Drag));

    F_Main->E_Schnellsuche->clear();
    F_Main->E_SchnellsucheDragDrop(words.L_Drag);
    EXPECT_EQ(F_Main->E_Schnellsuche->text(), QStringLiteral("Strand"));
    F_Main->E_SchnellsucheDragDrop(words.L_Drag);
    EXPECT_EQ(F_Main->E_Schnellsuche->text(), QStringLiteral("Strand Strand"));
    F_Main->E_SchnellsucheDragDrop(&stranger);
    EXPECT_EQ(F_Main->E_Schnellsuche->text(), QStringLiteral("Strand Strand"));
    EXPECT_EQ(F_Main->DatasetMode, 0); // dropping does not search
    words.FormHide();
}

} // namespace
