/*
 * Tests named configurations end to end against a temporary registry and catalogue: the main
 * window's configurations menu, the dialog that copies and deletes them, and switching between
 * them. Configurations are subkeys of the base key under the machine and user roots. The fixture
 * writes the default values and gives Büro its own copy of the catalogue. It then builds the
 * settings window, which adds the menu entries, and the dialog. Message boxes are scripted, so
 * each test lists in order the texts it expects and the answers given. Counted log lines in the
 * catalogue confirm which steps ran.
 */
#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "platform/settings/registry.h"
#include "settings/tf_konfigurationen.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"
#include "support/temphome.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using registry::Access;
using registry::Key;
using registry::Root;

namespace {

// Base path of all settings; a configuration name is appended as one more path level.
const QString kBase = QStringLiteral("\\Software\\Pixelhorst");

// Opens the base key or one configuration below it with write access, creating it unless create is
// false. The tests treat an empty optional from a non-creating open as a missing key.
std::optional<Key> key(Root root, const QString &sub = {}, bool create = true)
{
    return Key::open(root, sub.isEmpty() ? kBase : kBase + QLatin1Char('\\') + sub, Access::Write,
        create);
}

// Flattens the menu into object names, with "-" for separators, so order and separator position
// compare in one expectation.
QStringList menuEntries()
{
    QStringList names;
    for (QAction *a : ConfigurationsMenu()->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return names;
}

// A machine hive with the default configuration and the configurations Atelier and Büro, each
// with its own catalogue; the settings window and the dialog are created as at start.
class Configurations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        buero = catalogue.file(QStringLiteral("buero.fdb"));
        // Büro's catalogue is a file copy of the default one, so switching can be told apart by
        // the database name alone.
        ASSERT_TRUE(QFile::copy(catalogue.path(), buero));
        key(Root::LocalMachine)->writeString(QStringLiteral("Datenbank"), catalogue.path());
        key(Root::LocalMachine)->writeString(QStringLiteral("NTPServer"), QStringLiteral("basis"));
        key(Root::LocalMachine, QStringLiteral("Büro"))
            ->writeString(QStringLiteral("Datenbank"), buero);
        F_Main->LogMemo1.setLevel(2);
        setup = std::make_unique<TF_Setup>();
        F_Main->LogMemo1.setLevel(2); // the window applied the configured level
        dialog = std::make_unique<TF_Konfigurationen>();
        F_Konfigurationen = dialog.get();
    }
    void TearDown() override
    {
        // Globals are cleared before their objects are destroyed, so neither keeps pointing at a
        // deleted window.
        F_Konfigurationen = nullptr;
        dialog.reset();
        F_Setup = nullptr;
        setup.reset();
    }

    // Drives the dialog as a user would: choose the source, type the new name, press the copy
    // button; outcomes show in scripted messages and the registry.
    void copy(const QString &source, const QString &name)
    {
        dialog->CB_Konfig->setCurrentText(source);
        dialog->E_Neu->setText(name);
        dialog->B_Kopieren->click();
    }
    void remove(const QString &name)
    {
        dialog->CB_Konfig->setCurrentText(name);
        dialog->B_Loeschen->click();
    }
    QStringList comboItems() const
    {
        QStringList items;
        for (int i = 0; i < dialog->CB_Konfig->count(); ++i)
            items << dialog->CB_Konfig->itemText(i);
        return items;
    }

    // Creates the Atelier and Büro subkeys under the machine root; Atelier gets no values of its
    // own.
    CatalogueFixture catalogue{[](const TempHome &) {
        ASSERT_TRUE(key(Root::LocalMachine, QStringLiteral("Atelier")).has_value());
        ASSERT_TRUE(key(Root::LocalMachine, QStringLiteral("Büro")).has_value());
    }};
    QString buero;
    std::unique_ptr<TF_Setup> setup;
    std::unique_ptr<TF_Konfigurationen> dialog;
};

} // namespace

TEST_F(Configurations, MenuAndDialogListEveryConfigurationBelowDefault)
{
    // The menu lists the subkeys in the reverse of this order below Default, while the combo lists
    // them in this order after Default.
    const QStringList order = key(Root::LocalMachine)->subKeyNames();
    ASSERT_EQ(order.size(), 2);
    EXPECT_EQ(menuEntries(),
        QStringList({ "A_SetupNeu", "-", "A_Setup_Default", "A_Setup_" + order[1],
            "A_Setup_" + order[0] }));
    auto *entry = F_Main->findChild<QAction *>(QStringLiteral("A_Setup_Büro"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Büro"));
    EXPECT_EQ(entry->property("Category").toString(), QStringLiteral("Konfigurationen"));
    EXPECT_FALSE(entry->isCheckable());
    EXPECT_EQ(comboItems(), QStringList({ QStringLiteral("Default") }) + order);
    EXPECT_EQ(dialog->CB_Konfig->currentText(), QStringLiteral("Default"));
    // Three matches: the Default entry plus the two subkeys.
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M04 0021] Einfügen Konfiguration")), 3);

    // "Erzeugen / Entfernen" shows the dialog.
    ScriptedDialogs dialogs;
    dialogs.expectModal(QStringLiteral("F_Konfigurationen"), [](QDialog *) { return 1; });
    // Enabled first, because triggering a disabled action does nothing; the script closes the
    // modal dialog with result 1.
    F_Main->A_SetupNeu->setEnabled(true);
    F_Main->A_SetupNeu->trigger();
}

TEST_F(Configurations, WithoutSubkeysNoEntryAtAll)
{
    setup.reset();
    // Removes the entries left by the fixture's window, so only entries added by the new window
    // remain.
    for (QAction *a : ConfigurationsMenu()->actions())
        if (a->objectName().startsWith(QLatin1String("A_Setup_")))
            delete a;
    for (const char *name : { "Atelier", "Büro" })
        ASSERT_TRUE(Key::remove(Root::LocalMachine, kBase + QLatin1Char('\\') + name));
    // With no subkeys the rebuilt window must add no entry at all, not even Default.
    setup = std::make_unique<TF_Setup>();
    EXPECT_EQ(menuEntries(), QStringList({ "A_SetupNeu", "-" }));
}

TEST_F(Configurations, CopyingDefaultTakesItsValuesButNoSubkeysUnderBothRoots)
{
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("Konfiguration \"Test\" wurde erzeugt"));
    copy(QStringLiteral("Default"), QStringLiteral("Test"));

    for (Root root : { Root::LocalMachine, Root::CurrentUser }) {
        const auto copied = key(root, QStringLiteral("Test"), false);
        ASSERT_TRUE(copied.has_value());
        // The copy takes the source's values but none of its subkeys, so Atelier and Büro do not
        // reappear below Test.
        EXPECT_TRUE(copied->subKeyNames().isEmpty());
        EXPECT_EQ(copied->valueNames(), key(root)->valueNames());
    }
    EXPECT_EQ(key(Root::LocalMachine, QStringLiteral("Test"))->readString("NTPServer"),
        QStringLiteral("basis"));
    // A new entry goes to the top, just below the separator and above Default.
    EXPECT_EQ(menuEntries().mid(0, 4),
        QStringList({ "A_SetupNeu", "-", "A_Setup_Test", "A_Setup_Default" }));
    EXPECT_EQ(comboItems().last(), QStringLiteral("Test"));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(catalogue.countLogLines(
                  QStringLiteral("[M04 0002] Setup kopiert: \\Software\\Pixelhorst -> "
                                 "\\Software\\Pixelhorst\\Test")),
        1);
}

TEST_F(Configurations, BadNamesAreRefusedAndNothingIsCopied)
{
    struct Case
    {
        const char *source;
        const char *name;
        const char *message;
    };
    // Names are checked case-insensitively against existing ones ("default", "büro"). Backslashes
    // and slashes are refused, so "..\Fremd" cannot reach a key outside the base.
    const Case cases[] = {
        { "Default", "   ", "Die neue Konfiguration muß einen Namen haben" },
        { "Default", "a\\b", "darf keines der Zeichen" },
        { "Default", "..\\Fremd", "darf keines der Zeichen" },
        { "Default", "x/y", "darf keines der Zeichen" },
        { "Default", "default", "Konfiguration \"default\" existiert bereits" },
        { "Default", "büro", "Konfiguration \"büro\" existiert bereits" },
        { "Keller", "Neu", "Konfiguration \"Keller\" existiert nicht" },
        { "", "Neu", "Konfiguration \"\" existiert nicht" },
    };
    const QStringList machineBefore = key(Root::LocalMachine)->subKeyNames();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QString::fromUtf8(c.message));
        copy(QString::fromUtf8(c.source), QString::fromUtf8(c.name));
    }
    EXPECT_EQ(key(Root::LocalMachine)->subKeyNames(), machineBefore);
    EXPECT_FALSE(Key::exists(Root::CurrentUser, kBase + QStringLiteral("\\Neu")));
    // Confirms the refused path name created nothing beside the base key.
    EXPECT_FALSE(Key::exists(Root::LocalMachine, QStringLiteral("\\Software\\Fremd")));
    // Still Default, Atelier and Büro only.
    EXPECT_EQ(comboItems().size(), 3);
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M04 0019]")), 1);
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M04 0020]")), 2);
}

TEST_F(Configurations, DeletingRemovesKeyEntryAndActionButNeverDefaultOrTheActiveOne)
{
    // A user-side value for Atelier, used later to show which root a deletion clears.
    key(Root::CurrentUser, QStringLiteral("Atelier"))->writeString("Datenbank", "x.fdb");
    // Büro becomes the active configuration, which may not be deleted.
    F_Main->SetupTyp = QStringLiteral("Büro");
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Default bzw. aktuelle Konfiguration darf nicht"))
            .expectMessage(QStringLiteral("Default bzw. aktuelle Konfiguration darf nicht"))
            .expectMessage(QStringLiteral("Konfiguration \"Keller\" existiert nicht"))
            .expectMessage(QStringLiteral("Konfiguration \"Atelier\" wirklich löschen"),
                dialogs::Answer::Cancel);
        remove(QStringLiteral("Default"));
        remove(QStringLiteral("büro")); // the active one in another spelling
        remove(QStringLiteral("Keller"));
        remove(QStringLiteral("Atelier"));
    }
    EXPECT_TRUE(Key::exists(Root::LocalMachine, kBase + QStringLiteral("\\Büro")));
    EXPECT_TRUE(Key::exists(Root::LocalMachine, kBase + QStringLiteral("\\Atelier")));
    // Matches the two refused deletions, Default and the active one.
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M04 0018]")), 2);

    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("Konfiguration \"Atelier\" wirklich löschen"))
        .expectMessage(QStringLiteral("Konfiguration \"Atelier\" wurde gelöscht"));
    remove(QStringLiteral("Atelier"));
    EXPECT_FALSE(Key::exists(Root::LocalMachine, kBase + QStringLiteral("\\Atelier")));
    // Deletion removes only the machine key; the user key written at the start survives.
    EXPECT_TRUE(Key::exists(Root::CurrentUser, kBase + QStringLiteral("\\Atelier")));
    EXPECT_EQ(F_Main->findChild<QAction *>(QStringLiteral("A_Setup_Atelier")), nullptr);
    EXPECT_FALSE(comboItems().contains(QStringLiteral("Atelier")));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(catalogue.countLogLines(
                  QStringLiteral("[M04 0016] Löschen der Konfiguration: Atelier")),
        1);
}

TEST_F(Configurations, SwitchingWritesTheOldSettingsAndOpensTheNewCatalogue)
{
    auto *toBuero = F_Main->findChild<QAction *>(QStringLiteral("A_Setup_Büro"));
    auto *toDefault = F_Main->findChild<QAction *>(QStringLiteral("A_Setup_Default"));
    ASSERT_TRUE(toBuero && toDefault);
    catalogue.connect();
    F_Main->User_Name = QStringLiteral("SYSDBA");
    F_Main->gestartet = true;
    // An unsaved edit, which must be written to the machine keys of the configuration being left.
    setup->E_NTPServer->setText(QStringLiteral("geändert"));
    {
        ScriptedDialogs dialogs; // the active configuration: not even a question
        toDefault->trigger();
        // Cancel on the question keeps Default active and its catalogue open.
        dialogs.expectMessage(QStringLiteral("Konfiguration \"Büro\" wird geladen"),
            dialogs::Answer::Cancel);
        toBuero->trigger();
    }
    EXPECT_TRUE(F_Main->SetupTyp.isEmpty());
    EXPECT_EQ(DM->DB_Bild.databaseName(), catalogue.path());

    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Konfiguration \"Büro\" wird geladen"));
        toBuero->trigger();
    }
    EXPECT_EQ(F_Main->SetupTyp, QStringLiteral("Büro"));
    EXPECT_EQ(F_Main->windowTitle(), QStringLiteral("Pixelhorst - Büro"));
    // The edit reached the Default keys when they were left for Büro.
    EXPECT_EQ(key(Root::LocalMachine)->readString("NTPServer"), QStringLiteral("geändert"));
    ASSERT_TRUE(DM->DB_Bild.connected());
    EXPECT_EQ(DM->DB_Bild.databaseName(), buero);
    EXPECT_EQ(setup->settingPath(settings::PathSetting::Catalogue), buero);
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M01 0106] Konfiguration wechseln: ")), 1);

    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Konfiguration \"Default\" wird geladen"));
        toDefault->trigger();
    }
    EXPECT_TRUE(F_Main->SetupTyp.isEmpty());
    // With Default active, nothing follows the separator in the title.
    EXPECT_EQ(F_Main->windowTitle(), QStringLiteral("Pixelhorst - "));
    EXPECT_EQ(DM->DB_Bild.databaseName(), catalogue.path());
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M01 0106] Konfiguration wechseln: Büro")),
        1);
}
