// The main window's form and actions: captions and shortcuts, actions that wait for their window,
// the windows the actions open, the hint, tool and thumbnail toggles, the reset of stored window
// positions and the close and hide handling.
#include "controls/thinttext.h"
#include "mainwindow/tf_main.h"
#include "platform/settings/inifile.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"
#include "support/scripteddialogs.h"
#include "support/temphome.h"
#include "controls/formplacement.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The log for today's real date, or an empty string when the file cannot be opened.
QString todaysLog(const TF_Main &w)
{
    QFile f(w.LogMemo1.fileNameFor(QDate::currentDate()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Each test gets its own TempHome and a fresh main window.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override { w->LogMemo1.setLevel(2); }
    // THintText's show-all state is static and shared by every window; the hint toggle test
    // switches it off, so it is turned back on after each test.
    void TearDown() override { THintText::ShowAllHints(true); }

    // Finds an action by object name; returns nullptr when there is none, which callers assert
    // against.
    QAction *action(const char *name) const
    {
        return w->findChild<QAction *>(QString::fromUtf8(name));
    }

    // Declared before w, so the home exists while the window is built and outlives it, since
    // members are destroyed in reverse order.
    TempHome home;
    std::unique_ptr<TF_Main> w = std::make_unique<TF_Main>();
};

TEST_F(MainWindow, ActionsCarryTheirCaptionsAndShortcuts)
{
    struct Case
    {
        const char *name;
        const char *caption;
        const char *key;
    };
    const Case cases[] = {
        { "A_ModeStandBy", "Modus: Standby", "" },
        { "A_ModeAllPics", "Modus Alle Bilder", "Shift+F2" },
        { "A_ModeNewPics", "Modus: Neue Bilder", "Shift+F3" },
        { "A_ModeSearchPic", "Modus: Bildsuche", "Shift+F4" },
        { "A_ModeFolder", "Modus: Pers. Ordner", "Shift+F5" },
        { "DataSetFirst1", "E&rster", "" },
        { "DataSetPrior1", "&Vorheriger", "Ctrl+Shift+A" },
        { "DataSetNext1", "&Nächster", "Ctrl+Shift+S" },
        { "DataSetLast1", "Let&zter", "" },
        { "DataSetPost1", "Überneh&men", "" },
        { "DataSetInsert1", "Ein&fügen", "" },
        { "DataSetEdit1", "B&earbeiten", "" },
        { "DataSetCancel1", "&Abbrechen", "" },
        { "A_HinweiseZeigen", "Hinweise anzeigen", "" },
        { "A_ShowTools", "Tools zeigen", "Ctrl+T" },
        { "A_ShowThumbnails", "Zeige Miniaturen", "" },
        { "A_ResetScreenPositions", "Formulare zurücksetzen", "" },
        { "A_Help", "Pixelhorst Hilfe", "" },
        { "A_AboutPixelhorst", "Über Pixelhorst", "" },
        { "A_ProgEnde", "Ende", "" },
        { "A_PeopleOpen", "People", "" },
        { "A_SearchKeyWords", "Stichwortanalyse", "" },
        { "A_Userverwaltung", "Userverwaltung", "" },
        { "A_Usergroups", "Gruppen", "" },
        { "A_Password", "Passwort ändern", "" },
        { "A_Programmeinstellungen", "Programmeinstellungen", "" },
        { "A_Struktur", "Struktur", "" },
        { "A_Datenbank", "Datenbank", "" },
        { "A_Relocate", "Archiv umziehen", "" },
        { "A_Galerie", "Galerie", "Ctrl+G" },
        { "A_Ans_PersFolders", "Persönliche Ordner", "Ctrl+Alt+P" },
        { "A_Stichworte", "Zusätzliche Stichworte", "Ctrl+Alt+S" },
        { "A_BildInfos", "Bildinformationen", "Ctrl+I" },
        { "A_Datenbankfelder", "Datenbankfelder", "Ctrl+F" },
        { "A_Suchen2", "Suchen", "" },
        { "A_Search_series", "BildSerien", "" },
        { "A_KeyWordTreeSetup", "Setup Stichwortbaum", "" },
        { "A_ImportGPX", "GPX Geodaten importieren", "" },
        { "A_GPXTracks", "GPX Tracks", "" },
        { "A_GPSDaten", "GPS Daten zeigen", "" },
        { "A_ShowGeoposition", "Geoposition zeigen", "" },
        { "A_GeoreferenceSinglePicture", "Bild georeferenzieren", "" },
        { "A_HiResView", "HiRes anzeigen", "Ctrl+H" },
        { "A_RotateLeft", "", "Ctrl+L" },
        { "A_RotateRight", "", "Ctrl+R" },
        { "A_Drucken", "", "Ctrl+P" },
        { "A_ResampleDefault", "", "Ctrl+Alt+V" },
        { "A_Qulität1", "", "Ctrl+1" },
        { "A_Qulität9", "", "Ctrl+9" },
        { "A_HiResExport", "", "Ctrl+E" },
        { "A_ExportResample", "", "Ctrl+Shift+E" },
        { "A_ExportPress", "", "Ctrl+Shift+P" },
        { "A_ShowXML", "", "Ctrl+Alt+X" },
        { "A_F5", "", "F5" },
        { "A_F12", "", "F12" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QAction *a = action(c.name);
        ASSERT_NE(a, nullptr);
        // An empty caption means only the shortcut is checked.
        if (*c.caption) {
            EXPECT_EQ(a->text(), QString::fromUtf8(c.caption));
        }
        // An empty key string makes an empty QKeySequence, so these actions must have no shortcut.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromUtf8(c.key)));
    }
    // The five modes are one radio group.
    ASSERT_NE(w->A_ModeStandBy->actionGroup(), nullptr);
    // All five mode actions share one group, A_ModeFolder included.
    EXPECT_EQ(w->A_ModeStandBy->actionGroup()->actions().size(), 5);
    EXPECT_EQ(w->A_ModeFolder->actionGroup(), w->A_ModeStandBy->actionGroup());
}

// The personal folders are reached from the menus and by their keys: an action that is hidden
// (or in no shown widget) never fires its shortcut.
TEST_F(MainWindow, PersonalFoldersAreInTheMenusAndTheirKeysWork)
{
    // findChildren searches recursively, so submenus count as menus.
    const auto inMenu = [this](QAction *a) {
        for (QMenu *menu : w->menuBar()->findChildren<QMenu *>())
            if (menu->actions().contains(a))
                return true;
        return false;
    };
    w->show();
    // Shortcuts reach only an active window, so the window is shown and activated, and the test
    // stops if activation fails.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const struct
    {
        QAction *action;
        QKeyCombination key;
    } cases[] = {
        { w->A_Ans_PersFolders, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_P) },
        { w->A_ModeFolder, QKeyCombination(Qt::ShiftModifier, Qt::Key_F5) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action->objectName().toStdString());
        EXPECT_TRUE(c.action->isVisible());
        EXPECT_TRUE(inMenu(c.action));
        QSignalSpy fired(c.action, &QAction::triggered);
        // One key press must fire the action exactly once; no firing or a second firing both fail.
        QTest::keyClick(w.get(), c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(fired.count(), 1);
    }
    // Shift+F5 checked the folder mode, and the group unchecked standby.
    EXPECT_TRUE(w->A_ModeFolder->isChecked());
    EXPECT_FALSE(w->A_ModeStandBy->isChecked());
}

// At the window's default width the whole tool bar is shown, "Bild löschen" included; nothing
// is pushed into the bar's overflow menu.
TEST_F(MainWindow, ToolBarFitsTheDefaultWidth)
{
    // The test takes 1200 by 800 as the default size.
    w->resize(1200, 800);
    w->show();
    QCoreApplication::processEvents();
    int shown = 0;
    // Separators and hidden actions have no button to check.
    for (QAction *a : w->ToolBar1->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        SCOPED_TRACE(a->text().toStdString());
        QWidget *button = w->ToolBar1->widgetForAction(a);
        ASSERT_NE(button, nullptr);
        // A button that does not fit is hidden and its action moved to the overflow menu, so each
        // visible action's button must be visible.
        EXPECT_TRUE(button->isVisible());
        ++shown;
    }
    EXPECT_GE(shown, 12);
    EXPECT_TRUE(w->ToolBar1->widgetForAction(w->DataSetDelete2)->isVisible());
}

// The user types at most 512 characters into the keyword memo; what the program writes there is
// not cut.
TEST_F(MainWindow, KeywordMemoTakesAtMost512TypedCharacters)
{
    QPlainTextEdit *memo = w->DBM_KeyWord;
    // Text set by the program is not limited.
    memo->setPlainText(QString(600, QLatin1Char('p')));
    QCoreApplication::processEvents();
    EXPECT_EQ(memo->toPlainText().size(), 600);

    memo->setPlainText(QString(508, QLatin1Char('a')));
    memo->moveCursor(QTextCursor::End);
    // 508 plus 7 typed characters would be 515; only 4 fit under 512, so "bcde" stays and "fgh" is
    // dropped.
    memo->insertPlainText(QStringLiteral("bcdefgh")); // as typing or pasting does
    QCoreApplication::processEvents();
    EXPECT_EQ(memo->toPlainText(), QString(508, QLatin1Char('a')) + QStringLiteral("bcde"));
}

TEST_F(MainWindow, ActionsOfMissingWindowsStayOffOrSayTheyAreMissing)
{
    // No rule switches these on; without their window they stay off.
    for (QAction *a : { w->A_PeopleOpen }) {
        SCOPED_TRACE(a->objectName().toStdString());
        a->setEnabled(true);
        EXPECT_FALSE(a->isEnabled());
    }
    // The exports, mail, decryption and gallery wait for a picture list.
    for (QAction *a : { w->A_HiResExport, w->A_LoResExport, w->A_ExportResample, w->A_MailTo,
             w->A_Decrypt, w->A_Galerie })
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // Actions whose window exists start disabled and follow the rights.
    for (QAction *a : { w->A_Userverwaltung, w->A_Usergroups, w->A_Password,
             w->A_Programmeinstellungen, w->A_Datenbank, w->A_ImportGPX, w->A_GPXTracks,
             w->A_Struktur, w->A_ExportPress, w->A_Relocate }) {
        SCOPED_TRACE(a->objectName().toStdString());
        EXPECT_FALSE(a->isEnabled());
        // Once enabled, these stay enabled, unlike A_PeopleOpen.
        a->setEnabled(true);
        EXPECT_TRUE(a->isEnabled());
    }
    // These need neither a window nor rights and are on from the start.
    for (QAction *a : { w->A_HinweiseZeigen, w->A_ShowTools, w->A_ShowThumbnails,
             w->A_ResetScreenPositions, w->A_Help, w->A_AboutPixelhorst, w->A_ProgEnde })
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(MainWindow, SettingsActionOpensTheSettingsWindowModally)
{
    // Building the settings window registers it as F_Setup, the window the action opens.
    TF_Setup setup;
    ASSERT_EQ(F_Setup, &setup);
    ScriptedDialogs dialogs;
    bool opened = false;
    // The scripted answer closes the dialog as rejected; opened records whether the dialog shown
    // was this very setup window.
    dialogs.expectModal(QStringLiteral("TF_Setup"), [&](QDialog *d) {
        opened = d == &setup;
        return int(QDialog::Rejected);
    });
    // The action starts disabled, so it is switched on by hand before the trigger.
    w->A_Programmeinstellungen->setEnabled(true);
    w->A_Programmeinstellungen->trigger();
    EXPECT_TRUE(opened);
}

TEST_F(MainWindow, AboutActionAndAClickOnTheClientAreaShowTheInformationBox)
{
    ScriptedDialogs dialogs;
    // The information box is matched by object name and answered with 1.
    dialogs.expectModal(QStringLiteral("TF_InfoDialog"), [](QDialog *) { return 1; });
    w->A_AboutPixelhorst->trigger();
    EXPECT_TRUE(dialogs.allAnswered());

    // A click on the client area of the window on the screen, where no control lies.
    w->resize(1200, 800);
    w->show();
    QApplication::processEvents();
    QWidget *client = w->centralWidget();
    // Scans row by row for the first point with no child widget; the inner break ends a row, and
    // the outer condition stops once a point is found.
    QPoint empty(-1, -1);
    for (int y = 0; y < client->height() && empty.x() < 0; ++y)
        for (int x = 0; x < client->width(); ++x)
            if (!client->childAt(x, y)) {
                empty = QPoint(x, y);
                break;
            }
    ASSERT_GE(empty.x(), 0);
    dialogs.expectModal(QStringLiteral("TF_InfoDialog"), [](QDialog *) { return 1; });
    // The press goes straight to the central widget at a point where no child lies.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(empty), client->mapToGlobal(QPointF(empty)),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(client, &click);
    EXPECT_TRUE(dialogs.allAnswered());
}

TEST_F(MainWindow, ActivationMakesTheMainWindowTheLastActiveForm)
{
    QWidget other;
    // Setting another widget first shows that activation, not construction, sets the field.
    w->LastActiveForm = &other;
    w->show();
    w->activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(w->isActiveWindow());
    EXPECT_EQ(w->LastActiveForm, w.get());
}

TEST_F(MainWindow, HintToggleShrinksAndRestoresEveryWindowWithAStrip)
{
    QDialog other;
    auto *layout = new QVBoxLayout(&other);
    layout->addWidget(new QLabel(QStringLiteral("Inhalt")), 1);
    // The strip sits inside a separate dialog, so this checks that the toggle reaches windows
    // other than the main one.
    auto *strip = new THintText(&other);
    layout->addWidget(strip);
    other.resize(400, 300);
    other.show();
    QApplication::processEvents();
    // The height with the hint strip shown.
    const int shown = other.height();

    ASSERT_TRUE(w->A_HinweiseZeigen->isChecked());
    w->A_HinweiseZeigen->trigger();
    EXPECT_FALSE(w->A_HinweiseZeigen->isChecked());
    EXPECT_FALSE(strip->ShowIt());
    // Hiding hints shrinks the window by exactly the strip's default height; showing them again
    // restores it.
    EXPECT_EQ(other.height(), shown - THintText::DefaultHeight);

    w->A_HinweiseZeigen->trigger();
    EXPECT_TRUE(strip->ShowIt());
    EXPECT_EQ(other.height(), shown);
}

TEST_F(MainWindow, ToolAndThumbnailTogglesFollowTheirPanels)
{
    // isVisible is true only for shown windows, so the panel checks need the window on screen.
    w->show();
    struct Case
    {
        QAction *action;
        QWidget *panel;
    };
    for (const Case &c :
        { Case { w->A_ShowTools, w->Panel_links }, Case { w->A_ShowThumbnails, w->P_Scroll } }) {
        SCOPED_TRACE(c.action->objectName().toStdString());
        ASSERT_TRUE(c.panel->isVisible());
        // Each trigger flips both the panel and its action's check state.
        c.action->trigger();
        EXPECT_FALSE(c.panel->isVisible());
        EXPECT_FALSE(c.action->isChecked());
        c.action->trigger();
        EXPECT_TRUE(c.panel->isVisible());
        EXPECT_TRUE(c.action->isChecked());
    }
    // The thumbnail state is a per-user setting written at close.
    w->A_ShowThumbnails->trigger();
    w->close();
    // With true as the default, this read gives false only if close wrote false into the user
    // hive.
    EXPECT_FALSE(SetupReadBool(HKEY_CURRENT_USER, QStringLiteral("ThumbnailsVisible"), true));
}

TEST_F(MainWindow, ResetErasesStoredPositionsOfTheListedWindowsButMovesNone)
{
    w->setGeometry(50, 60, 900, 700);
    w->show();
    QApplication::processEvents();
    const QRect before = w->geometry();
    // Stores the main window's placement under TF_Main, next to the entries written by hand below.
    SaveFormPlacement(w.get(), QStringLiteral("TF_Main"));
    {
        IniFile ini(FormPlacementFile());
        ini.writeInteger(QStringLiteral("TF_Setup"), QStringLiteral("Left"), 10);
        ini.writeInteger(QStringLiteral("TF_XSDEdit"), QStringLiteral("Left"), 10);
        // TF_HiRes is not in the reset list and must keep its section.
        ini.writeInteger(QStringLiteral("TF_HiRes"), QStringLiteral("Left"), 10); // the viewer
    }
    // The reset removes the listed sections from the placement file only; open windows keep their
    // geometry.
    w->A_ResetScreenPositions->trigger();

    const IniFile ini(FormPlacementFile());
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("TF_Main")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("TF_Setup")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("TF_XSDEdit")));
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("TF_HiRes")));
    EXPECT_EQ(w->geometry(), before);
    // ResetScreenSections names 28 windows.
    EXPECT_EQ(TF_Main::ResetScreenSections().size(), 28);
    EXPECT_TRUE(todaysLog(*w).contains(QStringLiteral("[M01 0153] Reset Screenpositions")));
}

TEST_F(MainWindow, CloseRemovesTemporaryCopiesAndStoresPlacementHideLogsTheEnd)
{
    const QString existing = home.tempDir() + QStringLiteral("/copy.jpg");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // One copy exists and one is already missing: close deletes the first, passes over the second
    // and empties the list.
    w->TempFileList = { existing, home.tempDir() + QStringLiteral("/gone.jpg") };
    w->show();
    QApplication::processEvents();
    const int width = w->width();
    // close() returning true means the close was accepted.
    EXPECT_TRUE(w->close());

    EXPECT_FALSE(QFile::exists(existing));
    EXPECT_TRUE(w->TempFileList.isEmpty());
    const IniFile ini(FormPlacementFile());
    // The width is read back from the TF_Main section of the placement file.
    EXPECT_EQ(ini.readInteger(QStringLiteral("TF_Main"), QStringLiteral("Width"), 0), width);
    EXPECT_TRUE(todaysLog(*w).contains(QStringLiteral("[M01 0105] Programm beendet")));
}

TEST_F(MainWindow, StatusPanelsAndTheCurrentPictureDisplay)
{
    // On a fresh window, panels 0, 1, 2 and 5 carry fixed texts.
    EXPECT_EQ(w->StatusText(0), QStringLiteral("neu"));
    EXPECT_EQ(w->StatusText(1), QStringLiteral("inaktiv"));
    EXPECT_EQ(w->StatusText(2), QStringLiteral("Benutzer"));
    EXPECT_EQ(w->StatusText(5), QStringLiteral("Datenbank"));

    w->show();
    // Without rows on show; the position over shown rows is the modes' test.
    EXPECT_EQ(w->StatusText(3), QStringLiteral("keine Bilder gewählt"));

    // A click on the new flag shows the count again.
    w->neueBilder = 12;
    w->DBCheckBox1->click();
    EXPECT_EQ(w->StatusText(0), QStringLiteral("12 neue Bilder"));

    // A text card and the preview share one place, so showing one hides the other.
    w->ShowTextCard(QStringLiteral("Notiz"));
    EXPECT_TRUE(w->RichEdit1->isVisible());
    EXPECT_FALSE(w->IV_Bild->isVisible());
    EXPECT_EQ(w->RichEdit1->toPlainText(), QStringLiteral("Notiz"));
    w->ShowPreview();
    EXPECT_FALSE(w->RichEdit1->isVisible());
    EXPECT_TRUE(w->IV_Bild->isVisible());

    // The XML box and the plain keyword box swap the same way, and XMLVisible records which one is
    // shown.
    w->ShowXMLKeywords();
    EXPECT_TRUE(w->XMLVisible);
    EXPECT_TRUE(w->BGB_XML->isVisible());
    EXPECT_FALSE(w->BGB_Stichworte->isVisible());
    w->ShowPlainKeywords();
    EXPECT_FALSE(w->XMLVisible);
    EXPECT_FALSE(w->BGB_XML->isVisible());
    EXPECT_TRUE(w->BGB_Stichworte->isVisible());
}

} // namespace
