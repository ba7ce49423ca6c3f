// Scanning through SANE's test backend (two virtual devices): the actions under
// "Bildquellen", a scanned page imported under the panel's name, and a scan kept when its
// import fails.
#include "database/dbhelpers.h"
#include "importer/archivedirectory.h"
#include "mainwindow/tf_main.h"
#include "platform/scanner/scanner.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/importsession.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Polls the condition until it holds or the time limit passes (30 s by default), letting queued
// events run for at most 50 ms and sleeping 5 ms between checks; the condition is checked once
// more at the end, so one that turns true on the last pass still counts.
template<typename Condition>
bool waitFor(Condition condition, int milliseconds = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return condition();
}

// The test backend's configuration, named before the program's objects exist.
struct SaneTestConfiguration
{
    // Members are built in declaration order, so this one must stay the fixture's first member for
    // the variable to be set before the catalogue and settings objects; it is destroyed last.
    SaneTestConfiguration() { qputenv("SANE_CONFIG_DIR", PIXELHORST_SANE_TEST_DIR); }
    ~SaneTestConfiguration() { qunsetenv("SANE_CONFIG_DIR"); }
};

class Scanning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        catalogue.connect();
        // The archive root lies under the temporary folder, so every archived scan can be found
        // below dir.
        PrepareImport(dir.filePath("Archiv"));
        F_Main->User_Allow_Insert = true;
        F_Main->E_PicName->setText("Beleg");
        F_Main->E_Counter->setValue(1);
        // With name "Beleg", counter 1 and scan number 5, the first scan is expected as picture
        // "Beleg_0001" in file "Beleg5.jpg".
        setup.E_ScanFileNumber->setValue(5);
    }

    int rows() { return scalar("select count(*) from BILDER").toInt(); }
    // Files still lying in the scan folder; after a successful import the list is empty.
    QStringList waiting() { return QDir(archive::ScanFolder()).entryList(QDir::Files); }
    // Presses "Scannen" and waits until the page went through the import (or failed).
    void scan(scanner::SourceDialog *source, const std::function<bool()> &done)
    {
        // ASSERT_TRUE here returns from scan only, not from the test, so the caller goes on with
        // its own checks.
        ASSERT_TRUE(waitFor([&] { return source->B_Scannen->isEnabled(); }));
        source->Scannen();
        EXPECT_TRUE(waitFor(done));
        // Waiting for the button again keeps the next scan from being started while the dialog is
        // still busy.
        EXPECT_TRUE(waitFor([&] { return source->B_Scannen->isEnabled(); }));
    }

    SaneTestConfiguration sane;
    CatalogueFixture catalogue;
    TF_Setup setup;
    QTemporaryDir dir;
};

} // namespace

TEST_F(Scanning, EveryDeviceGetsAnActionAndEachPageIsImported)
{
    F_Main->InsertTwainDevices();
    // One action is expected for each of the test backend's two devices, once device discovery has
    // finished.
    ASSERT_TRUE(waitFor([] { return F_Main->M_Bildquellen->actions().size() == 2; }));
    EXPECT_TRUE(F_Main->M_Bildquellen->menuAction()->isVisible());
    const QList<QAction *> actions = F_Main->M_Bildquellen->actions();
    EXPECT_EQ(actions[0]->objectName(), "A_Scanner0");
    EXPECT_EQ(actions[1]->objectName(), "A_Scanner1");
    EXPECT_TRUE(actions[1]->text().contains("test:1"));

    ScriptedDialogs dialogs;
    actions[0]->trigger();
    auto *source = F_Main->findChild<scanner::SourceDialog *>();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->deviceName(), "test:0");

    scan(source, [&] { return rows() == 1; });
    EXPECT_EQ(scalar("select B_PICTURENAME || '|' || B_FILENAME from BILDER").toString(),
        "Beleg_0001|Beleg5.jpg");
    // A successful scan moves the scan file number on by one, from 5 to 6.
    EXPECT_EQ(setup.E_ScanFileNumber->value(), 6);
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Archiv/") + F_Main->Active_Directory + "/Beleg5.jpg"));

    // Originals kept in place: a scan still goes into the archive.
    setup.CB_DontMove->setChecked(true);
    scan(source, [&] { return rows() == 2; });
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Archiv/") + F_Main->Active_Directory + "/Beleg6.jpg"));
    EXPECT_TRUE(waiting().isEmpty());
    setup.CB_DontMove->setChecked(false);

    // An import that fails keeps the scan and names it.
    fixtures::writeFile(dir.filePath("Datei"), "kein Ordner");
    // The archive root now lies below an ordinary file, so the archive structure cannot exist and
    // the import must fail.
    setup.setSettingPath(settings::PathSetting::ArchiveRoot, dir.filePath("Datei/Archiv"));
    dialogs.expectMessage("Archivstruktur existiert nicht");
    dialogs.expectMessage("Das gescannte Bild wurde nicht importiert, es bleibt erhalten");
    // Done here means both expected messages were answered, since the scan never reaches the
    // catalogue.
    scan(source, [&] { return dialogs.allAnswered(); });
    EXPECT_EQ(rows(), 2);
    // The third scan used number 7 and stays in the scan folder under that name.
    EXPECT_EQ(waiting(), QStringList { "Beleg7.jpg" });
    source->close();
}
