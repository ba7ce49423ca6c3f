#include "app/commandline.h"
#include "app/formcreation.h"
#include "mainwindow/tf_main.h"
#include "platform/paths/paths.h"
#include "platform/settings/inifile.h"
#include "platform/settings/registry.h"
#include "settings/tf_setup.h"
#include "support/scripteddialogs.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The window's own form: these tests look at its path fields as the user sees them.
template<class Setup>
Ui::TF_Setup *form(const Setup &setup)
{
    return &*setup;
}

using dialogs::Answer;
using registry::Root;

const QString kKey = QStringLiteral("\\Software\\Pixelhorst");

class SetupWindow : public ::testing::Test
{
protected:
    // Registry mode with a valid machine key unless a test prepares something else first; the
    // log keeps every level so that tests can look for the window's lines.
    void SetUp() override
    {
        machineKey()->writeString(QStringLiteral("Datenbank"), "kat.fdb");
        machineKey()->writeInteger(QStringLiteral("Logs VerboseLevel"), 2);
    }
    void TearDown() override
    {
        forms.reset();
        SetProcessCommandLine(QString());
    }

    static std::optional<registry::Key> machineKey(Root root = Root::LocalMachine)
    {
        return registry::Key::open(root, kKey, registry::Access::Write, true);
    }
    static std::optional<registry::Value> stored(Root root, const QString &name)
    {
        const auto key = registry::Key::open(root, kKey, registry::Access::Read);
        return key ? key->value(name) : std::nullopt;
    }
    static QByteArray hiveBytes(Root root)
    {
        QFile f(registry::hiveFile(root));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The program's own start-up, in a private home.
    void create(bool iniMode = false)
    {
        SetProcessCommandLine(iniMode ? QStringLiteral("pixelhorst -ini")
                                      : QStringLiteral("pixelhorst"));
        forms = std::make_unique<ApplicationForms>();
        main = F_Main;
        setup = F_Setup;
        ASSERT_NE(setup, nullptr);
    }
    QString log() const
    {
        QFile f(main->LogMemo1.fileNameFor(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static void leave(QWidget *field)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(field, &out);
    }
    void pressOk() { setup->BitBtn1->click(); }
    QRadioButton *radioButton(int item) const
    {
        return setup->findChild<QRadioButton *>(QStringLiteral("RadioGroup1_%1").arg(item));
    }

    TempHome home;
    std::unique_ptr<ApplicationForms> forms;
    TF_Main *main = nullptr;
    TF_Setup *setup = nullptr;
};

TEST_F(SetupWindow, EveryTableControlExistsInTheForm)
{
    create();
    for (const setuptable::Setting &row : setuptable::table()) {
        if (row.owner != setuptable::Owner::Setup)
            continue;
        EXPECT_NE(setup->controlOf(row), nullptr) << row.control;
        EXPECT_TRUE(setup->controlValue(row).isValid()) << row.control;
    }
    QStringList pages;
    for (int i = 0; i < setup->PageControl1->count(); ++i)
        pages << setup->PageControl1->tabText(i);
    EXPECT_EQ(pages, (QStringList{"Datenbank", "zus. Ablageorte", "Verzeichnisse",
                                  "Allg. Einstellungen", "Import", "Export", "Vorschau",
                                  "Steuerdateien", "Öffnen mit", "Caching", "Geotagging",
                                  "Verschlagwortung"}));
    EXPECT_EQ(setup->windowTitle(), QStringLiteral("Setup"));
}

// What a read gives, by configuration: no valid key (design values), a key holding only the
// database name (registry: strings empty), and INI mode (every read default).
TEST_F(SetupWindow, ReadGivesDesignValuesOrReadDefaults)
{
    struct Case
    {
        const char *name;
        bool valid;
        bool ini;
        QString archive, duplicates, preset, database, timeServer;
        bool geoTags;
    };
    const QString appData = home.appDataDir() + QLatin1Char('/');
    const Case cases[] = {
        {"no valid key", false, false, "", "", "Preset.txt", "E_Datenbank", "pool.ntp.org", true},
        {"only Datenbank", true, false, "", "", "", "kat.fdb", "", false},
        {"ini mode", false, true, "./Archiv", appData + "Doubletten", "", "Pixelhorst.gdb",
         "pool.ntp.org", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.valid)
            machineKey()->deleteValue(QStringLiteral("Datenbank"));
        create(c.ini);
        EXPECT_EQ(form(setup)->E_Archivpfad->text(), c.archive);
        EXPECT_EQ(form(setup)->E_Doublettenpfad->text(), c.duplicates);
        EXPECT_EQ(setup->E_PresetFile->text(), c.preset);
        EXPECT_EQ(form(setup)->E_Datenbank->text(), c.database);
        EXPECT_EQ(setup->CB_WriteGeoTagToEXIF->isChecked(), c.geoTags);
        // Integers and booleans give their defaults in every case.
        EXPECT_EQ(setup->E_Intervall->value(), 10);
        EXPECT_EQ(setup->E_MediaSize->value(), 650);
        EXPECT_TRUE(setup->CB_DoLogs->isChecked());
        EXPECT_EQ(setup->E_NTPServer->text(), c.timeServer);
        // The password falls back to its default even where other strings read empty.
        EXPECT_EQ(setup->AdminPassword(), QStringLiteral("quillbent"));
        TearDown();
        SetUp();
    }
}

TEST_F(SetupWindow, UserKeyReplacesMachineValuesAndLogSettingsApply)
{
    machineKey()->writeInteger(QStringLiteral("Poll Intervall"), 30);
    machineKey()->writeString(QStringLiteral("Hotfolder"), "/srv/hot");
    machineKey()->writeInteger(QStringLiteral("Logs VerboseLevel"), 2);
    auto user = machineKey(Root::CurrentUser);
    user->writeString(QStringLiteral("Datenbank"), "privat.fdb");
    user->writeInteger(QStringLiteral("Logs Keep Days"), 0);
    user->writeString(QStringLiteral("Suchstrings"), "Hund\r\nKatze\r\n");
    create();
    EXPECT_EQ(form(setup)->E_Datenbank->text(), QStringLiteral("privat.fdb"));
    // What the per-user key lacks takes the default, not the machine-wide value.
    EXPECT_EQ(setup->E_Intervall->value(), 10);
    EXPECT_EQ(form(setup)->E_Hotfolder->text(), QString());
    EXPECT_EQ(main->LogMemo1.level(), 0);
    EXPECT_EQ(main->LogMemo1.keepDays(), -1);
    EXPECT_EQ(main->SearchList, (QStringList{"Hund", "Katze"}));
    EXPECT_EQ(main->SearchIndex, 1);
}

TEST_F(SetupWindow, OkWithoutChangeWritesWholeSetAndAsksNothing)
{
    create();
    main->SearchList = {QStringLiteral("Hund"), QStringLiteral("Katze")};
    ScriptedDialogs dialogs; // no dialog expected
    setup->show();
    pressOk();
    EXPECT_EQ(setup->result(), QDialog::Accepted);
    EXPECT_FALSE(setup->isVisible());

    for (const setuptable::Setting *row : setuptable::rowsOf(setuptable::Store::Machine)) {
        if (row->owner != setuptable::Owner::Setup)
            continue;
        const auto value = stored(Root::LocalMachine, row->keyName());
        if (row->has(setuptable::NeverWritten) || row->has(setuptable::ConnectedOnly)) {
            EXPECT_FALSE(value) << row->key;
            continue;
        }
        ASSERT_TRUE(value) << row->key;
        if (row->kind == setuptable::Kind::String)
            EXPECT_EQ(std::get<QString>(*value), setup->controlValue(*row).toString()) << row->key;
        else if (row->kind == setuptable::Kind::Integer)
            EXPECT_EQ(std::get<qint32>(*value), setup->controlValue(*row).toInt()) << row->key;
        else
            EXPECT_EQ(std::get<qint32>(*value), setup->controlValue(*row).toBool() ? 1 : 0)
                << row->key;
    }
    EXPECT_EQ(std::get<QString>(*stored(Root::CurrentUser, "Suchstrings")),
              QStringLiteral("Hund\r\nKatze\r\n"));
    EXPECT_TRUE(log().contains(QStringLiteral("[M04 0006] Setup geschrieben")));
}

TEST_F(SetupWindow, DatabaseNameQuestionCancelledThenAskedAgainByOk)
{
    create();
    ScriptedDialogs dialogs;
    setup->show();
    form(setup)->E_Datenbank->setText(QStringLiteral("server:/data/neu.fdb"));
    dialogs.expectMessage(QStringLiteral("Wollen Sie sich zur neuen Datenbank sofort verbinden?"),
                          Answer::Cancel);
    leave(form(setup)->E_Datenbank);
    EXPECT_TRUE(dialogs.allAnswered());
    EXPECT_EQ(setup->shownDatabaseName(), QStringLiteral("kat.fdb"));
    // A question, asked as one (not in a box titled "Fehler").
    ASSERT_FALSE(dialogs.shownTypes().empty());
    EXPECT_EQ(dialogs.shownTypes().back(), dialogs::MsgType::Confirmation);

    dialogs.expectMessage(QStringLiteral("sofort verbinden"), Answer::Cancel);
    pressOk();
    EXPECT_TRUE(dialogs.allAnswered());
    EXPECT_EQ(setup->result(), QDialog::Accepted);
    EXPECT_EQ(std::get<QString>(*stored(Root::LocalMachine, "Datenbank")),
              QStringLiteral("server:/data/neu.fdb"));

    // Leaving the unchanged field asks nothing.
    setup->show();
    leave(form(setup)->E_Datenbank);
}

TEST_F(SetupWindow, ArchiveRootQuestionComparesWithRootOfLastShowing)
{
    machineKey()->writeString(QStringLiteral("Pixelhorstpfad"), "/archiv/alt");
    create();
    ScriptedDialogs dialogs;
    // Before the first showing there is no remembered root: nothing is asked.
    form(setup)->E_Archivpfad->setText(QStringLiteral("/archiv/vorher"));
    leave(form(setup)->E_Archivpfad);
    form(setup)->E_Archivpfad->setText(QStringLiteral("/archiv/alt"));

    setup->show();
    form(setup)->E_Archivpfad->setText(QStringLiteral("/archiv/eins"));
    dialogs.expectMessage(QStringLiteral("Pfad zum Archiv verändert"), Answer::Ok);
    leave(form(setup)->E_Archivpfad);
    EXPECT_EQ(form(setup)->E_Archivpfad->text(), QStringLiteral("/archiv/eins"));
    EXPECT_TRUE(log().contains(QStringLiteral("[M04 0013] Pfad zum Archiv verändert")));

    form(setup)->E_Archivpfad->setText(QStringLiteral("/archiv/zwei"));
    dialogs.expectMessage(QStringLiteral("Pfad zum Archiv verändert"), Answer::Cancel);
    leave(form(setup)->E_Archivpfad);
    // Cancel goes back to the root of the showing, not to the one confirmed in between.
    EXPECT_EQ(form(setup)->E_Archivpfad->text(), QStringLiteral("/archiv/alt"));
    EXPECT_TRUE(dialogs.allAnswered());
}

// Every folder setting has a chooser that opens where the setting resolves to (the nearest
// folder that exists), takes the chosen folder into the field, and a note with the resolved path
// when the text is relative.
TEST_F(SetupWindow, FolderChooserStartsAtResolvedFolderAndShowsIt)
{
    const QString appData = paths::appDataDir();
    ASSERT_TRUE(QDir().mkpath(appData + QStringLiteral("Archiv")));
    machineKey()->writeString(QStringLiteral("Pixelhorstpfad"), "./Archiv");
    machineKey()->writeString(QStringLiteral("Hotfolder"), "Eingang/neu");
    const QString absolute = QDir(appData).filePath(QStringLiteral("Ausgang"));
    ASSERT_TRUE(QDir().mkpath(absolute));
    machineKey()->writeString(QStringLiteral("ExportDirectory"), absolute);
    create();
    ScriptedDialogs dialogs;
    const auto chooser = [this](QLineEdit *field) {
        return setup->findChild<QToolButton *>(QStringLiteral("SB_") + field->objectName());
    };
    const auto note = [this](QLineEdit *field) {
        return setup->findChild<QLabel *>(QStringLiteral("L_") + field->objectName());
    };
    const struct
    {
        QLineEdit *field;
        QString start; // where the chooser opens
        QString shown; // the note beside the text; empty when there is none
    } cases[] = {
        { form(setup)->E_Archivpfad, QDir::cleanPath(appData + QStringLiteral("Archiv")),
          QStringLiteral("Ordner: ") + QDir::cleanPath(appData + QStringLiteral("Archiv")) },
        // A folder not made yet: its nearest existing parent.
        { form(setup)->E_Hotfolder, QDir::cleanPath(appData),
          QStringLiteral("Ordner: ") + QDir::cleanPath(appData + QStringLiteral("Eingang/neu")) },
        { form(setup)->E_Export, absolute, QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field->objectName().toStdString());
        ASSERT_NE(chooser(c.field), nullptr);
        ASSERT_NE(note(c.field), nullptr);
        EXPECT_EQ(!note(c.field)->isHidden(), !c.shown.isEmpty());
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(note(c.field)->text(), c.shown);
        }
        const QString before = c.field->text();
        dialogs.expectFolder(QString()); // cancelled: the text stays
        chooser(c.field)->click();
        EXPECT_EQ(c.field->text(), before);
        ASSERT_FALSE(dialogs.openedChoosers().empty());
        EXPECT_EQ(dialogs.openedChoosers().back().dir, c.start);
    }
    for (QLineEdit *field : { form(setup)->E_Doublettenpfad, form(setup)->E_Backup,
                              form(setup)->E_Restore, form(setup)->E_ExportPresse,
                              form(setup)->E_DMRootPath })
        EXPECT_NE(chooser(field), nullptr) << field->objectName().toStdString();

    // A chosen folder replaces the text; the note goes, as the text now says where it is.
    dialogs.expectFolder(absolute);
    chooser(form(setup)->E_Hotfolder)->click();
    EXPECT_EQ(form(setup)->E_Hotfolder->text(), absolute);
    EXPECT_TRUE(note(form(setup)->E_Hotfolder)->isHidden());
    // A new archive root is asked about as when it is typed in.
    setup->show();
    dialogs.expectFolder(absolute);
    dialogs.expectMessage(QStringLiteral("Pfad zum Archiv verändert"), Answer::Cancel);
    chooser(form(setup)->E_Archivpfad)->click();
    EXPECT_EQ(form(setup)->E_Archivpfad->text(), QStringLiteral("./Archiv"));
    EXPECT_TRUE(dialogs.allAnswered());
    setup->BitBtn2->click();
}

TEST_F(SetupWindow, WithoutCatalogueDatabaseControlsGreyAndMediaSizeGoesToMachineHive)
{
    machineKey()->writeInteger(QStringLiteral("MediaSize"), 1);
    create();
    ScriptedDialogs dialogs;
    setup->show();
    const QColor base = form(setup)->E_Datenbank->palette().color(QPalette::Base);
    for (QWidget *w : std::initializer_list<QWidget *>{
             setup->CB_StrukturierteStichworte, setup->CB_XSD_ID, setup->E_XSDID,
             setup->B_CreateDefaultSchema, form(setup)->E_ExportPresse, setup->E_NameSize1,
             setup->E_NameSize7, setup->E_Size1, setup->E_Size7, setup->M_Exportkennung}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        if (w != setup->B_CreateDefaultSchema) {
            EXPECT_NE(w->palette().color(QPalette::Base), base) << w->objectName().toStdString();
        }
    }
    EXPECT_TRUE(form(setup)->E_Datenbank->isEnabled());

    radioButton(2)->click();
    setup->E_MediaSize->setValue(2000);
    pressOk();
    EXPECT_EQ(std::get<qint32>(*stored(Root::LocalMachine, "MediaSize_Choise")), 2);
    EXPECT_EQ(std::get<qint32>(*stored(Root::LocalMachine, "MediaSize")), 2000);
    EXPECT_FALSE(stored(Root::LocalMachine, "VirtualRootPath"));
    EXPECT_TRUE(log().contains(QStringLiteral("[M04 0005]")));
}

TEST_F(SetupWindow, CancelAfterEditsLeavesStoredAndShownValuesAsBefore)
{
    machineKey()->writeString(QStringLiteral("Pixelhorstpfad"), "/archiv");
    machineKey()->writeInteger(QStringLiteral("CachingFiles"), 12);
    create();
    ScriptedDialogs dialogs;
    setup->show();
    const QByteArray machineBefore = hiveBytes(Root::LocalMachine);
    const QByteArray userBefore = hiveBytes(Root::CurrentUser);

    form(setup)->E_Archivpfad->setText(QStringLiteral("/anderswo"));
    setup->E_CachingFiles->setValue(3);
    setup->CB_DoLogs->setChecked(false);
    radioButton(1)->click();
    setup->CB_DontMove->click();
    setup->LB_DMAddtionalPaths->addItem(QStringLiteral("/mnt/x"));
    setup->M_Exportkennung->setPlainText(QStringLiteral("A\nB"));
    setup->CD_GlobalFKeys->click();
    setup->E_F5->setText(QStringLiteral("Urlaub"));
    setup->BitBtn2->click();

    EXPECT_EQ(setup->result(), QDialog::Rejected);
    EXPECT_EQ(hiveBytes(Root::LocalMachine), machineBefore);
    EXPECT_EQ(hiveBytes(Root::CurrentUser), userBefore);

    setup->show();
    EXPECT_EQ(form(setup)->E_Archivpfad->text(), QStringLiteral("/archiv"));
    EXPECT_EQ(setup->E_CachingFiles->value(), 12);
    EXPECT_TRUE(setup->CB_DoLogs->isChecked());
    EXPECT_TRUE(radioButton(0)->isChecked());
    EXPECT_EQ(setup->E_MediaSize->value(), 650);
    EXPECT_FALSE(setup->E_MediaSize->isEnabled());
    EXPECT_FALSE(setup->CB_DontMove->isChecked());
    EXPECT_FALSE(form(setup)->E_DMRootPath->isEnabled());
    EXPECT_EQ(setup->LB_DMAddtionalPaths->count(), 0);
    EXPECT_TRUE(setup->M_Exportkennung->toPlainText().isEmpty());
    EXPECT_FALSE(setup->CD_GlobalFKeys->isChecked());
    EXPECT_FALSE(setup->E_F5->isEnabled());
    EXPECT_TRUE(setup->E_F5->text().isEmpty());

    // A later whole-set write (program end) stores the values of before.
    setup->hide();
    setup->writesetup();
    EXPECT_EQ(std::get<QString>(*stored(Root::LocalMachine, "Pixelhorstpfad")),
              QStringLiteral("/archiv"));
    EXPECT_EQ(std::get<qint32>(*stored(Root::LocalMachine, "CachingFiles")), 12);
}

TEST_F(SetupWindow, AdminPasswordIsReadButNeverWrittenOrLogged)
{
    machineKey()->writeString(QStringLiteral("AdminPassword"), "Geheim-42");
    machineKey()->writeString(QStringLiteral("ExportDirectory"), "ftp://anna:Pw-77@host/pfad");
    create();
    EXPECT_EQ(setup->AdminPassword(), QStringLiteral("Geheim-42"));
    EXPECT_FALSE(setup->E_AdminPassword->isVisibleTo(setup));
    main->LogMemo1.setLevel(2);
    setup->writesetup();
    EXPECT_EQ(std::get<QString>(*stored(Root::LocalMachine, "AdminPassword")),
              QStringLiteral("Geheim-42"));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("ExportDirectory"))) << "debug level logs values";
    EXPECT_FALSE(text.contains(QStringLiteral("Geheim-42")));
    EXPECT_FALSE(text.contains(QStringLiteral("Pw-77")));
}

TEST_F(SetupWindow, HandlersEnableTheirDependentControls)
{
    create();
    ScriptedDialogs dialogs;
    setup->show();
    struct Case
    {
        QAbstractButton *box;
        QList<QWidget *> followers;
        bool enabledWhenChecked;
    };
    const Case cases[] = {
        {setup->CB_IncludeSubDirs, {setup->CB_EraseSubDirs}, true},
        {setup->CB_PicOpenDefault, {setup->E_PicOpenWith}, false},
        {setup->CB_OtherOpenDefault, {setup->E_OtherOpenWith}, false},
        {setup->CD_GlobalFKeys, {setup->E_F5, setup->E_F12}, true},
        {setup->CB_DontMove,
         {setup->CB_DMAddtionalCopy, setup->CB_DMShowCopyDialog, form(setup)->E_DMRootPath,
          setup->LB_DMAddtionalPaths, setup->E_DMAddPath, setup->B_DMPathInsert,
          setup->B_DMPathDelete},
         true},
    };
    for (const Case &c : cases) {
        for (int round = 0; round < 2; ++round) {
            c.box->click();
            for (QWidget *w : c.followers)
                EXPECT_EQ(w->isEnabled(), c.box->isChecked() == c.enabledWhenChecked)
                    << w->objectName().toStdString();
        }
    }

    // Medium size: CD and DVD set fixed sizes, "Beliebig" keeps the value and lets it be typed.
    radioButton(1)->click();
    EXPECT_EQ(setup->E_MediaSize->value(), 4700);
    EXPECT_FALSE(setup->E_MediaSize->isEnabled());
    radioButton(2)->click();
    EXPECT_EQ(setup->E_MediaSize->value(), 4700);
    EXPECT_TRUE(setup->E_MediaSize->isEnabled());
    radioButton(0)->click();
    EXPECT_EQ(setup->E_MediaSize->value(), 650);

    // Additional search paths: only existing folders, removal needs a selection.
    setup->CB_DontMove->click();
    setup->E_DMAddPath->setText(home.root() + QStringLiteral("/gibt-es-nicht"));
    dialogs.expectMessage(QStringLiteral("Verzeichnis ungültig"));
    setup->B_DMPathInsert->click();
    setup->E_DMAddPath->setText(home.root());
    setup->B_DMPathInsert->click();
    setup->B_DMPathInsert->click();
    EXPECT_EQ(setup->LB_DMAddtionalPaths->count(), 2);
    dialogs.expectMessage(QStringLiteral("Kein Eintrag gewählt"));
    setup->LB_DMAddtionalPaths->clearSelection();
    setup->LB_DMAddtionalPaths->setCurrentRow(-1);
    setup->B_DMPathDelete->click();
    setup->LB_DMAddtionalPaths->setCurrentRow(0);
    setup->B_DMPathDelete->click();
    EXPECT_EQ(setup->LB_DMAddtionalPaths->count(), 1);
    EXPECT_TRUE(dialogs.allAnswered());
}

TEST_F(SetupWindow, TemplatesAndHotFolderLinkGoToTheDesktop)
{
    create();
    ScriptedDialogs dialogs;
    form(setup)->E_Hotfolder->setText(QStringLiteral("/srv/hot folder"));
    setup->E_PresetFile->setText(QStringLiteral("Preset.txt"));
    setup->SpeedButton1->click();
    setup->Preset_INI->click();
    setup->SB_XMLTemplate->click();

    const QDir desktop(home.desktopDir());
    QFile link(desktop.filePath(QStringLiteral("Pixelhorst Import.desktop")));
    ASSERT_TRUE(link.open(QIODevice::ReadOnly));
    const QString linkText = QString::fromUtf8(link.readAll());
    EXPECT_TRUE(linkText.contains(QStringLiteral("Type=Link\n")));
    EXPECT_TRUE(linkText.contains(QStringLiteral("URL=file:///srv/hot%20folder\n")));

    const IniFile preset(desktop.filePath(QStringLiteral("Preset.txt")));
    const QString section = QStringLiteral("Vorgaben");
    EXPECT_EQ(preset.keys(section),
              (QStringList{"Datum", "Bildname", "Zähler", "Suchworte", "Neu"}));
    EXPECT_EQ(preset.readString(section, QStringLiteral("Datum"), {}),
              QLocale::system().toString(QDate(1996, 1, 1), QLocale::ShortFormat));
    EXPECT_EQ(preset.readInteger(section, QStringLiteral("Zähler"), 0), 1);
    EXPECT_EQ(preset.readString(section, QStringLiteral("Neu"), {}), QStringLiteral("1"));

    QFile xml(desktop.filePath(QStringLiteral("Preset.xml")));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString xmlText = QString::fromLatin1(xml.readAll());
    EXPECT_TRUE(xmlText.startsWith(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>"));
    EXPECT_TRUE(xmlText.contains(QStringLiteral("  <defaults>\r\n    <date/>\r\n    "
                                                "<picturename/>\r\n    <counter/>\r\n    "
                                                "<new/>\r\n    <keywords/>\r\n  </defaults>")));
    EXPECT_TRUE(xmlText.contains(QStringLiteral("  <picture>\r\n    <picturename/>\r\n    "
                                                "<date/>\r\n    <keywords/>\r\n    <new/>")));

    // Without a file name the template would be the desktop folder itself: an error is shown.
    setup->E_PresetFile->clear();
    dialogs.expectMessage(QString(), Answer::Ok);
    setup->Preset_INI->click();
    EXPECT_TRUE(dialogs.allAnswered());
}

TEST_F(SetupWindow, ScreenshotOfEveryPage)
{
    create();
    ScriptedDialogs dialogs;
    const QDir dir(QStringLiteral(PH_SCREENSHOT_DIR));
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    // The offscreen screen is smaller than the window; the pictures show its designed size.
    const QSize designed = setup->size();
    setup->show();
    setup->resize(designed);
    for (int i = 0; i < setup->PageControl1->count(); ++i) {
        setup->PageControl1->setCurrentIndex(i);
        const QString name = setup->PageControl1->widget(i)->objectName().mid(3).toLower();
        const QString file = dir.filePath(QStringLiteral("settings-%1-%2.png")
                                              .arg(i + 1, 2, 10, QLatin1Char('0'))
                                              .arg(name));
        EXPECT_TRUE(setup->grab().save(file)) << file.toStdString();
    }
    setup->BitBtn2->click();
}

} // namespace
