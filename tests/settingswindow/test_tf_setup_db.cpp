#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "platform/db/query.h"
#include "platform/settings/registry.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"
#include "support/temphome.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The window's own form: these tests look at its path fields as the user sees them.
template<class Setup>
Ui::TF_Setup *form(const Setup &setup)
{
    return &*setup;
}

const QString kGlobal = QStringLiteral("GLOBAL");

// The settings window over a connected catalogue, created after the data module of the
// fixture (it reads only machine settings when it is created).
class SetupWithCatalogue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        machineKey()->writeString(QStringLiteral("Datenbank"), catalogue.path());
        catalogue.connect();
        setup = std::make_unique<TF_Setup>();
        F_Main->LogMemo1.setLevel(2); // the window applied the configured level
    }
    void TearDown() override { setup.reset(); }

    static std::optional<registry::Key> machineKey()
    {
        return registry::Key::open(registry::Root::LocalMachine,
                                   QStringLiteral("\\Software\\Pixelhorst"),
                                   registry::Access::Write, true);
    }
    static std::optional<registry::Value> machineValue(const QString &name)
    {
        const auto key = registry::Key::open(registry::Root::LocalMachine,
                                             QStringLiteral("\\Software\\Pixelhorst"),
                                             registry::Access::Read);
        return key ? key->value(name) : std::nullopt;
    }

    // The machine key exists before the main window starts, so the program runs in registry mode.
    CatalogueFixture catalogue{[](const TempHome &) { ASSERT_TRUE(machineKey().has_value()); }};
    std::unique_ptr<TF_Setup> setup;
};

TEST_F(SetupWithCatalogue, SharedRowsMissingOrDamagedGiveTheirDefaults)
{
    // Controls away from their defaults first, so that the read has to set them.
    setup->E_Size3->setValue(1);
    setup->CB_AddPlacesMoveDuplicate->setChecked(false);
    GlobalSetupWriteString(QStringLiteral("SE_SplitDatabase"), QStringLiteral("yes"), kGlobal);
    GlobalSetupWriteString(QStringLiteral("CB_AddPlacesMoveDuplicate"), QStringLiteral("ja"),
                           kGlobal);
    GlobalSetupWriteString(QStringLiteral("SE_MediaSizeChoise"), QStringLiteral("2"), kGlobal);
    GlobalSetupWriteString(QStringLiteral("SE_MediaSize"), QStringLiteral("2000"), kGlobal);
    GlobalSetupWriteString(QStringLiteral("SE_FKeysGlobal"), QStringLiteral("-1"), kGlobal);
    GlobalSetupWriteString(QStringLiteral("E_FKey7"), QStringLiteral("Urlaub"), kGlobal);
    GlobalSetupWriteString(QStringLiteral("SE_SharedAddWords"), QStringLiteral("true"), kGlobal);

    setup->ReadGlobalSettings();
    for (QSpinBox *size : {setup->E_Size1, setup->E_Size3, setup->E_Size7})
        EXPECT_EQ(size->value(), 300);
    // A shared "Beliebig" lets the size be typed although the machine choice was "CD".
    EXPECT_EQ(setup->E_MediaSize->value(), 2000);
    EXPECT_TRUE(setup->E_MediaSize->isEnabled());
    // Damaged truth values read as their defaults, true as well as false.
    EXPECT_TRUE(setup->CB_AddPlacesMoveDuplicate->isChecked());
    EXPECT_FALSE(setup->CB_DatabaseSplit->isChecked()); // "yes" is no truth value
    EXPECT_TRUE(setup->CD_GlobalFKeys->isChecked());
    EXPECT_TRUE(setup->E_F7->isEnabled());
    EXPECT_EQ(F_Main->E_F7->text(), QStringLiteral("Urlaub"));
    EXPECT_TRUE(F_Main->User_Allow_AllKeyWords);
    // Alternate locations follow "CB_DontMove", which is off.
    EXPECT_FALSE(form(setup)->E_DMRootPath->isEnabled());
}

TEST_F(SetupWithCatalogue, OkWritesSharedRowsInTheirStoredForms)
{
    GlobalSetupWriteString(QStringLiteral("E_DMRootPath"), QStringLiteral("/gemeinsam"), kGlobal);
    ScriptedDialogs dialogs;
    setup->show();
    EXPECT_TRUE(setup->E_Size1->isEnabled());
    EXPECT_TRUE(setup->CB_XSD_ID->isEnabled());
    setup->CB_DatabaseSplit->setChecked(true);
    setup->CB_DontMove->click();
    setup->LB_DMAddtionalPaths->addItems({QStringLiteral("/mnt/a"), QStringLiteral("/mnt/b")});
    form(setup)->E_DMRootPath->setText(QStringLiteral("/lokal"));
    setup->E_Size2->setValue(1200);
    setup->BitBtn1->click();
    ASSERT_EQ(setup->result(), QDialog::Accepted);

    EXPECT_EQ(GlobalSetupReadString(QStringLiteral("SE_SplitDatabase"), kGlobal, {}),
              QStringLiteral("True"));
    EXPECT_EQ(GlobalSetupReadString(QStringLiteral("SE_FKeysGlobal"), kGlobal, {}),
              QStringLiteral("False"));
    EXPECT_EQ(GlobalSetupReadString(QStringLiteral("CB_DontMove"), kGlobal, {}),
              QStringLiteral("-1"));
    EXPECT_EQ(GlobalSetupReadString(QStringLiteral("CB_AddPlacesMoveDuplicate"), kGlobal, {}),
              QStringLiteral("-1"));
    EXPECT_EQ(GlobalSetupReadString(QStringLiteral("LB_DMAddtionalPaths"), kGlobal, {}),
              QStringLiteral("/mnt/a\r\n/mnt/b\r\n"));
    EXPECT_EQ(GlobalSetupReadInteger(QStringLiteral("E_Size2"), kGlobal, 0), 1200);
    // The shared root path stays as the first workstation set it; this one keeps its own.
    EXPECT_EQ(GlobalSetupReadString(QStringLiteral("E_DMRootPath"), kGlobal, {}),
              QStringLiteral("/gemeinsam"));
    const auto rootPath = machineValue(QStringLiteral("VirtualRootPath"));
    ASSERT_TRUE(rootPath);
    EXPECT_EQ(std::get<QString>(*rootPath), QStringLiteral("/lokal"));
    // With a catalogue the medium size is shared, not a machine value.
    EXPECT_FALSE(machineValue(QStringLiteral("MediaSize_Choise")));
    EXPECT_GE(catalogue.countLogLines(QStringLiteral("[M04 0004]")), 1);
}

// A shared setting is a row of SETUPFIELDS: a text longer than the row holds is refused, in
// German and naming the setting, before the first setting is written; the window stays open.
// The edits of shared texts take no more than a row holds.
TEST_F(SetupWithCatalogue, ASharedTextLongerThanItsRowIsRefusedBeforeAnythingIsWritten)
{
    ScriptedDialogs dialogs;
    setup->show();
    EXPECT_EQ(setup->E_F5->maxLength(), 1024);
    setup->E_Size2->setValue(1200);
    form(setup)->E_DMRootPath->setText(QStringLiteral("/lokal"));
    for (int i = 0; i < 30; ++i)
        setup->LB_DMAddtionalPaths->addItem(
            QStringLiteral("/mnt/archiv/fotos/sicherungskopien/laufwerk_%1").arg(i));
    dialogs.expectMessage(QStringLiteral(
        "Der Wert der Einstellung \"zusätzliche Suchpfade\" ist zu lang für den Katalog: er nimmt "
        "höchstens 1024 Zeichen auf"));
    setup->BitBtn1->click();
    EXPECT_TRUE(dialogs.allAnswered());
    EXPECT_TRUE(setup->isVisible());
    EXPECT_NE(setup->result(), QDialog::Accepted);
    EXPECT_EQ(GlobalSetupReadInteger(QStringLiteral("E_Size2"), kGlobal, 0), 0);
    EXPECT_FALSE(machineValue(QStringLiteral("VirtualRootPath")));

    // What fits is written as before.
    setup->LB_DMAddtionalPaths->clear();
    setup->BitBtn1->click();
    ASSERT_EQ(setup->result(), QDialog::Accepted);
    EXPECT_EQ(GlobalSetupReadInteger(QStringLiteral("E_Size2"), kGlobal, 0), 1200);
}

TEST_F(SetupWithCatalogue, SchemaChoiceShowsTheStoredSchema)
{
    DM->InsertDefaultXSD();
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(QStringLiteral("select max(XS_ID) from XML_SCHEMA"));
    q.open();
    const int id = q.field(0).asInteger();
    q.close();
    setup->E_XSDID->setText(QString::number(id));
    ScriptedDialogs dialogs;
    setup->show();
    ASSERT_GE(setup->CB_XSD_ID->count(), 1);
    EXPECT_EQ(setup->CB_XSD_ID->currentData().toInt(), id);
    setup->BitBtn2->click();
}

} // namespace
