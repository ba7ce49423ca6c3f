#include "app/commandline.h"
#include "app/formcreation.h"
#include "app/germantexts.h"
#include "controls/formlookup.h"
#include "controls/formplacement.h"
#include "database/tdm.h"
#include "geo/tf_gpximport.h"
#include "geo/tf_gpxtracks.h"
#include "keywords/tf_additionalwords.h"
#include "mainwindow/tf_main.h"
#include "platform/dialogs/dialogs.h"
#include "settings/tf_setup.h"
#include "support/scripteddialogs.h"
#include "support/temphome.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

TEST(FormCreation, MainWindowComesFirstAndEveryObjectGoesAgain)
{
    const auto &order = FormCreationOrder();
    ASSERT_EQ(order.size(), 59u);
    EXPECT_STREQ(order[0].name, "TF_Main");
    EXPECT_STREQ(order[1].name, "TF_Setup");
    EXPECT_STREQ(order[3].name, "TDM");
    EXPECT_STREQ(order.back().name, "TF_KeyWordTree");

    TempHome home;
    SetProcessCommandLine(QStringLiteral("pixelhorst"));
    {
        ApplicationForms forms;
        ASSERT_FALSE(forms.created().isEmpty());
        EXPECT_EQ(forms.created().mid(0, 4),
            (QStringList { QStringLiteral("TF_Main"), QStringLiteral("TF_Setup"),
                QStringLiteral("TF_DaBaUpdateDialog"), QStringLiteral("TDM") }));
        ASSERT_NE(F_Main, nullptr);
        ASSERT_NE(F_Setup, nullptr);
        ASSERT_NE(DM, nullptr);
    }
    EXPECT_EQ(F_Main, nullptr);
    EXPECT_EQ(F_Setup, nullptr);
    EXPECT_EQ(DM, nullptr);
}

// What the program does when started as "pixelhorst -ini:t.ini" in a fresh home: the day's log
// file with its header and the INI-mode line.
TEST(FormCreation, StartInIniModeWritesTheDayLog)
{
    TempHome home;
    SetProcessCommandLine(QStringLiteral("/usr/bin/pixelhorst -ini:t.ini"));
    {
        ApplicationForms forms;
        EXPECT_TRUE(F_Main->noregistry);
        EXPECT_EQ(F_Main->IniFile, QStringLiteral("t.ini"));
        // An INI file holds one configuration: no configuration menu.
        const QMenu *configurations = F_Main->findChild<QMenu *>(QStringLiteral("M_Konfigurationen"));
        ASSERT_NE(configurations, nullptr);
        EXPECT_FALSE(configurations->menuAction()->isVisible());
    }
    QFile log(home.appDataDir() + QStringLiteral("/Pixelhorst")
        + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("File Create Date  : ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\t[M01 0132] Parameter noregistry: -1\r\n")));
    SetProcessCommandLine(QString());
}

// Every window carries the name of its global instance, and a lookup by class name finds it
// whoever made it.
TEST(FormCreation, WindowsAreFoundByTheirClassName)
{
    EXPECT_EQ(FormObjectName(u"TF_Suchen2"), QStringLiteral("F_Suchen2"));
    EXPECT_EQ(FormObjectName(u"TDM"), QStringLiteral("DM"));

    TempHome home;
    SetProcessCommandLine(QStringLiteral("pixelhorst"));
    ApplicationForms forms;
    for (const QString &name : forms.created()) {
        if (name == QLatin1String("TDM"))
            continue; // the data module is no window
        QWidget *window = FindForm(name);
        ASSERT_NE(window, nullptr) << qPrintable(name);
        EXPECT_EQ(window->objectName(), FormObjectName(name));
        EXPECT_STREQ(window->metaObject()->className(), qPrintable(name));
    }
    EXPECT_EQ(FindForm(u"TF_Unbekannt"), nullptr); // no such window: not found, no crash

    // A window made outside the creation order is found the same way.
    auto *gallery = new QWidget;
    gallery->setObjectName(FormObjectName(u"TF_MultiSave"));
    EXPECT_EQ(FindForm(u"TF_MultiSave"), gallery);
    delete gallery;
}

// Under the C locale the standard dialogs, context menus and dates read German all the same.
TEST(FormCreation, StandardTextsAndDatesAreGerman)
{
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(InstallGermanTexts(*qApp));

    QFileDialog files(nullptr, QString(), QDir::tempPath());
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_EQ(files.findChild<QLabel *>(QStringLiteral("lookInLabel"))->text(),
        QStringLiteral("Suchen in:"));
    EXPECT_EQ(files.findChild<QLabel *>(QStringLiteral("fileTypeLabel"))->text(),
        QStringLiteral("Dateien des Typs:"));
    const auto *buttons = files.findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));

    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList entries;
    for (const QAction *a : menu->actions())
        entries << a->text();
    EXPECT_TRUE(entries.join(QLatin1Char('|')).contains(QStringLiteral("&Kopieren")))
        << qPrintable(entries.join(QLatin1Char('|')));

    TempHome home;
    SetProcessCommandLine(QStringLiteral("pixelhorst"));
    {
        ApplicationForms forms;
        F_Main->dtpVorgaben->setDate(QDate(2026, 12, 12));
        EXPECT_EQ(F_Main->dtpVorgaben->text(), QStringLiteral("12.12.2026"));
        F_Main->DBEdit3->setDateTime(QDateTime(QDate(2026, 12, 12), QTime(14, 5, 9)));
        EXPECT_EQ(F_Main->DBEdit3->text(), QStringLiteral("12.12.2026 14:05:09"));
    }
    EXPECT_EQ(QLocale().language(), QLocale::German);
    for (QTranslator *t : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    QLocale::setDefault(before);
}

// The program's file choosers are Qt's own dialog (a desktop's dialog would speak the desktop's
// language) in German: also the file list's dates, which Qt would write in the environment's
// locale ("5 Mar 2020" under C).
TEST(FormCreation, FileChoosersListDatesInGerman)
{
    const QLocale before;
    ASSERT_TRUE(InstallGermanTexts(*qApp));
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("bild.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2000, 'x'));
    file.close(); // written first: the last write would set the time again
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(
        QDateTime(QDate(2020, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime));
    file.close();

    for (const dialogs::Chooser kind :
        { dialogs::Chooser::OpenFiles, dialogs::Chooser::SaveFile }) {
        const auto chooser = dialogs::makeFileDialog(
            kind, QStringLiteral("Datei importieren"), folder.path(), QString(), nullptr);
        EXPECT_TRUE(chooser->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(chooser->directory().absolutePath(), QDir(folder.path()).absolutePath());
        auto *view = chooser->findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        // The detailed list writes its cells through the program's delegate.
        EXPECT_NE(dynamic_cast<dialogs::FileListDelegate *>(view->itemDelegate()), nullptr);
        auto *files = qobject_cast<QFileSystemModel *>(view->model());
        ASSERT_NE(files, nullptr);
        const QModelIndex shown = files->index(folder.path());
        QElapsedTimer waited;
        waited.start();
        while (files->rowCount(shown) == 0 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(files->rowCount(shown), 1);
        const auto cell = [&](int column) {
            return dialogs::FileListDelegate::text(files->index(0, column, shown));
        };
        EXPECT_EQ(cell(0), QStringLiteral("bild.jpg"));
        EXPECT_EQ(cell(3), QStringLiteral("05.03.20 14:07"));
        EXPECT_EQ(cell(1), QStringLiteral("1,95 KiB"));
    }
    for (QTranslator *t : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    QLocale::setDefault(before);
}

// The geodata actions of the main window open their windows: the GPX import modally, the track
// list beside the main window.
TEST(FormCreation, GpxActionsOpenTheirWindows)
{
    TempHome home;
    SetProcessCommandLine(QStringLiteral("pixelhorst"));
    ApplicationForms forms;
    F_Main->User_Allow_Insert = true;
    F_Main->EnableSessionActions(true); // as a session with a catalogue and the insert right does
    ASSERT_TRUE(F_Main->A_ImportGPX->isEnabled());
    ASSERT_TRUE(F_Main->A_GPXTracks->isEnabled());
    {
        ScriptedDialogs dialogs;
        bool shown = false;
        dialogs.expectModal(QStringLiteral("F_GPXImport"), [&shown](QDialog *d) {
            shown = d == F_GPXImport;
            return 0;
        });
        F_Main->A_ImportGPX->trigger();
        EXPECT_TRUE(shown);
    }
    F_Main->A_GPXTracks->trigger();
    EXPECT_TRUE(F_GPXTracks->isVisible());
    F_GPXTracks->hide();

    F_Main->EnableSessionActions(false); // without a catalogue
    EXPECT_FALSE(F_Main->A_ImportGPX->isEnabled());
    EXPECT_FALSE(F_Main->A_GPXTracks->isEnabled());
}

// Every built window as it first appears, for review in build/screenshots/; a window shown for
// the first time sits centred on the main window with room for its texts.
TEST(FormCreation, WindowsFirstAppearWithRoomForTheirTextsAndAreCaptured)
{
    TempHome home;
    SetProcessCommandLine(QStringLiteral("pixelhorst"));
    ApplicationForms forms;
    const QDir dir(QStringLiteral(PH_SCREENSHOT_DIR));
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    for (const QString &name : forms.created()) {
        QWidget *window = FindForm(name);
        if (!window)
            continue; // the data module
        window->ensurePolished();
        if (window->layout())
            window->layout()->activate();
        window->resize(window->size().expandedTo(window->sizeHint()));
        const QString file = dir.filePath(QStringLiteral("window-%1.png").arg(name.toLower()));
        EXPECT_TRUE(window->grab().save(file)) << qPrintable(file);
    }

    F_Main->resize(760, 560);
    F_Main->move(20, 20);
    F_Main->show();
    QWidget *words = F_AdditionalWords;
    words->resize(10, 10);
    RestoreFormPlacement(words, QStringLiteral("TF_AdditionalWords")); // nothing stored yet
    EXPECT_GE(words->width(), words->sizeHint().width());
    EXPECT_GE(words->height(), words->sizeHint().height());
    EXPECT_NE(words->pos(), QPoint(0, 0));
    EXPECT_LE((words->frameGeometry().center() - F_Main->frameGeometry().center()).manhattanLength(),
        4);
    F_Main->hide();
}

} // namespace

