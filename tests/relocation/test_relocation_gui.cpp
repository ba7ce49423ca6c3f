// Taking a relocated installation over as the current configuration.
#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "platform/settings/registry.h"
#include "relocation/tf_relocate.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>

#include <gtest/gtest.h>

namespace {

using registry::Access;
using registry::Key;
using registry::Root;

const QString Base = QStringLiteral("\\Software\\Pixelhorst");
const QString Stamp = QStringLiteral("261212_101500");

QString machineValue(const QString &key, const QString &name)
{
    const auto k = Key::open(Root::LocalMachine, key, Access::Read);
    const std::optional<QString> v = k ? k->readString(name) : std::nullopt;
    return v.value_or(QStringLiteral("<fehlt>"));
}

// A receiver whose run has restored a catalogue and received an archive: what is left is the
// take-over.
class TakeOver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldArchive = catalogue.file(QStringLiteral("archiv"));
        QDir().mkpath(oldArchive);
        auto base = Key::open(Root::LocalMachine, Base, Access::Write, true);
        base->writeString(QStringLiteral("Datenbank"), catalogue.path());
        base->writeString(QStringLiteral("Pixelhorstpfad"), oldArchive);
        setup = std::make_unique<TF_Setup>();
        relocate = std::make_unique<TF_Relocate>();
        F_Relocate = relocate.get();

        restored = catalogue.file(QStringLiteral("pixelhorst") + Stamp + QStringLiteral(".gdb"));
        ASSERT_TRUE(QFile::copy(catalogue.path(), restored));
        newArchive = catalogue.file(QStringLiteral("archiv_") + Stamp);
        QDir().mkpath(newArchive);
        relocate->TimeStamp = Stamp;
        relocate->DaBaProtocol = db::Service::Local;
        relocate->NewDBPath = QFileInfo(restored).path() + QLatin1Char('/');
        relocate->NewDBName = QFileInfo(restored).fileName();
        relocate->NewArchivePath = newArchive;
        relocate->setSetupOption(0);

        catalogue.connect();
        F_Main->User_Name = QStringLiteral("SYSDBA");
        F_Main->gestartet = true;
    }
    void TearDown() override
    {
        F_Relocate = nullptr;
        relocate.reset();
        F_Setup = nullptr;
        setup.reset();
    }

    // Machine settings in the registry hive (not an INI file) from the start.
    CatalogueFixture catalogue { [](const TempHome &) {
        Key::open(Root::LocalMachine, Base, Access::Write, true)
            ->writeString(QStringLiteral("Datenbank"), QStringLiteral("start.fdb"));
    } };
    std::unique_ptr<TF_Setup> setup;
    std::unique_ptr<TF_Relocate> relocate;
    QString oldArchive;
    QString restored;
    QString newArchive;
};

TEST_F(TakeOver, NowSwitchesTheSessionAndKeepsThePreviousSettings)
{
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(
            QStringLiteral("Die empfangenen Daten sind vollständig geprüft. Jetzt übernehmen?"));
        relocate->PrepareKomplete();
    }
    const QString original = Base + QStringLiteral("\\Orignal_") + Stamp;
    EXPECT_EQ(machineValue(original, QStringLiteral("Datenbank")), catalogue.path());
    EXPECT_EQ(machineValue(original, QStringLiteral("Pixelhorstpfad")), oldArchive);
    EXPECT_EQ(machineValue(Base, QStringLiteral("Datenbank")), restored);
    EXPECT_EQ(machineValue(Base, QStringLiteral("Pixelhorstpfad")), newArchive);
    ASSERT_TRUE(DM->DB_Bild.connected());
    EXPECT_EQ(DM->DB_Bild.databaseName(), restored);
    EXPECT_EQ(F_Main->StatusText(5), restored);
    EXPECT_TRUE(relocate->L_R05->isChecked());
    EXPECT_TRUE(relocate->Memo2->toPlainText().contains(QStringLiteral("AKTION ERFOLGREICH")));
}

TEST_F(TakeOver, CancelChangesNothingAndSaysWhereTheDataLies)
{
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Jetzt übernehmen?"), dialogs::Answer::Cancel);
        relocate->PrepareKomplete();
    }
    EXPECT_FALSE(Key::exists(Root::LocalMachine, Base + QStringLiteral("\\Orignal_") + Stamp));
    EXPECT_EQ(machineValue(Base, QStringLiteral("Datenbank")), catalogue.path());
    EXPECT_EQ(machineValue(Base, QStringLiteral("Pixelhorstpfad")), oldArchive);
    EXPECT_EQ(DM->DB_Bild.databaseName(), catalogue.path());
    EXPECT_FALSE(relocate->L_R05->isChecked());
    const QString memo = relocate->Memo2->toPlainText();
    EXPECT_TRUE(memo.contains(restored)) << memo.toStdString();
    EXPECT_TRUE(memo.contains(newArchive)) << memo.toStdString();
}

TEST_F(TakeOver, ReceiverCancelledAtTheCodeStartsNothing)
{
    ScriptedDialogs dialogs;
    // The main window's action shows the window modally.
    dialogs.expectModal(QStringLiteral("TF_Relocate"), [](QDialog *) { return 0; });
    F_Main->A_Relocate->trigger();
    EXPECT_TRUE(dialogs.allAnswered());

    dialogs.expectInput(QStringLiteral("Kopplungscode des Senders:"), std::nullopt);
    relocate->B_Recieve->click();
    EXPECT_FALSE(relocate->B_Recieve->isChecked());
    EXPECT_EQ(relocate->relocationReceiver(), nullptr);
    EXPECT_TRUE(relocate->B_Send->isEnabled());
}

// Before a partner is found, the window shows where a partner will reach this computer.
TEST_F(TakeOver, WindowShowsTheAddressAPartnerWillUse)
{
    relocate->Network.bindAddress = QHostAddress(QStringLiteral("127.0.0.1"));
    relocate->FormShow();
    EXPECT_EQ(relocate->L_Partner->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(relocate->Local_IP, QStringLiteral("127.0.0.1"));

    relocate->Network = {};
    relocate->FormShow();
    const QHostAddress shown(relocate->L_Partner->text());
    EXPECT_NE(relocate->L_Partner->text(), QStringLiteral("0.0.0.0"));
    EXPECT_TRUE(QNetworkInterface::allAddresses().contains(shown))
        << relocate->L_Partner->text().toStdString();
}

} // namespace
