/*
 * Gives each test a connected catalogue with its archive tables emptied, with the archive root,
 * backup and restore folders created and registered in the setup window, and with every archive
 * maintenance window created and reachable through its global pointer. Tests add rows with
 * addDirectory and addPicture, which take ids from the catalogue's generators and write the
 * matching folders and JPEGs under root. They then drive the structure window with showWindow and
 * clickDirectory, while runCompare and runBackup script the modal dialogs those actions open.
 * SetUp must have run before any helper.
 */
#pragma once

// A catalogue with an archive tree and a backup folder under the temporary home, the archive
// maintenance windows, and pictures made by the imaging layer.
#include "archive/tf_archivcompare.h"
#include "archive/tf_archivstruktur.h"
#include "archive/tf_backupdlg.h"
#include "archive/tf_changestructure.h"
#include "archive/tf_filesearch.h"
#include "archive/tf_protokoll.h"
#include "archive/tf_restoredlg.h"
#include "archive/tf_restoremedium.h"
#include "archive/tf_structurecreate.h"
#include "database/dbhelpers.h"
#include "importer/tf_msgfinalizedir.h"
#include "platform/imaging/imaging.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

// A file that cannot be opened reads as an empty array instead of failing the test.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first; a failed open records a fatal failure and returns from this
// helper without writing.
inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A small JPEG whose pixels depend on seed.
inline QByteArray makeJpeg(int seed, int width = 48, int height = 32)
{
    QImage image(width, height, QImage::Format_RGB888);
    // The grey level is seed % 250: seed 7 gives grey 7, and so does seed 257, so seeds 250 apart
    // give identical pixels.
    const int grey = seed % 250;
    image.fill(QColor(grey, grey, grey));
    return imaging::Image::fromQImage(image).toJpeg(75);
}

class ArchiveFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // German becomes the default locale, so locale-dependent formatting inside the windows
        // follows German conventions.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        catalogue.connect();
        // Each test starts with these five archive tables empty; they are deleted in this order,
        // the BILD2AM and DIR2AM link tables first and DIRECTORIES last.
        for (const char *table : { "BILD2AM", "DIR2AM", "ARCHIVMEDIEN", "BILDER", "DIRECTORIES" })
            exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
        root = catalogue.home().root() + QStringLiteral("/Archiv");
        backup = catalogue.home().root() + QStringLiteral("/Backup");
        restore = catalogue.home().root() + QStringLiteral("/Restore");
        for (const QString &folder : { root, backup, restore })
            ASSERT_TRUE(QDir().mkpath(folder));
        setup.setSettingPath(settings::PathSetting::ArchiveRoot, root);
        setup.setSettingPath(settings::PathSetting::Backup, backup);
        setup.setSettingPath(settings::PathSetting::Restore, restore);
        setup.E_MediaSize->setValue(650);
        F_Main->LogMemo1.setLevel(2);
        // SYSDBA matches the CREATEUSER value that addDirectory and addPicture write into their
        // rows.
        F_Main->User_Name = QStringLiteral("SYSDBA");
        F_Main->User_Allow_ViewAll = true;

        // Each window is owned by a member unique_ptr, and its global pointer is set to the same
        // object, so code that reaches the windows through the globals finds the fixture's
        // instances. The assignment inside the parentheses stores ownership first, and get() then
        // yields the raw pointer.
        F_MsgFinalizeDir = (finalize = std::make_unique<TF_MsgFinalizeDir>()).get();
        F_Protokoll = (protokoll = std::make_unique<TF_Protokoll>()).get();
        F_BackupDlg = (backupDlg = std::make_unique<TF_BackupDlg>()).get();
        F_ArchivCompare = (compare = std::make_unique<TF_ArchivCompare>()).get();
        F_RestoreDlg = (restoreDlg = std::make_unique<TF_RestoreDlg>()).get();
        F_RestoreMedium = (restoreMedium = std::make_unique<TF_RestoreMedium>()).get();
        F_FileSearch = (fileSearch = std::make_unique<TF_FileSearch>()).get();
        F_StructureCreate = (structureCreate = std::make_unique<TF_StructureCreate>()).get();
        F_ChangeStructure = (changeStructure = std::make_unique<TF_ChangeStructure>()).get();
        // The structure window is made last, after every dialog it may open.
        F_Archivstruktur = (window = std::make_unique<TF_Archivstruktur>()).get();
    }

    void TearDown() override
    {
        // Windows are destroyed in the reverse order of their creation; F_MsgFinalizeDir is set to
        // null before its window goes.
        window.reset();
        changeStructure.reset();
        structureCreate.reset();
        fileSearch.reset();
        restoreMedium.reset();
        restoreDlg.reset();
        compare.reset();
        backupDlg.reset();
        protokoll.reset();
        F_MsgFinalizeDir = nullptr;
        finalize.reset();
    }

    // A directory row (and its folder unless withoutFolder); returns its DIR_ID.
    int addDirectory(const QString &name, bool erased = false, bool withoutFolder = false)
    {
        // Each call advances DIR_ID_GEN by one and uses the new value as the row's id.
        const int id = scalar("select gen_id(DIR_ID_GEN, 1) from RDB$DATABASE").toInt();
        // The name fills both DIR_NAME and DIR_DIRECTORY; erased is stored as 'Y' or 'N'.
        exec(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_NAME, DIR_DIRECTORY, DIR_ERASED, "
                            "DIR_CREATEUSER) values (%1, '%2', '%2', '%3', 'SYSDBA')")
                 .arg(id)
                 .arg(name)
                 .arg(erased ? "Y" : "N"));
        // With withoutFolder, a test gets a catalogue row that has no folder under root.
        if (!withoutFolder) {
            EXPECT_TRUE(QDir().mkpath(root + "/" + name));
        }
        return id;
    }

    // A picture of a directory, its original written into the directory's folder.
    int addPicture(int dirId, const QString &dirName, const QString &fileName, int seed,
        const QString &date = QStringLiteral("2024-05-02T10:00:00"), bool writeOriginal = true)
    {
        // The original is 48 x 32 from seed, and LORES is a 16 x 12 JPEG from the same seed. SIZE
        // is the original's byte count even when writeOriginal is false and no file is written.
        const QByteArray original = makeJpeg(seed);
        if (writeOriginal)
            writeAll(root + "/" + dirName + "/" + fileName, original);
        const int id = scalar("select gen_id(B_ID_GEN, 1) from RDB$DATABASE").toInt();
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringLiteral(
            "insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_DIR_ID, B_PICTUREDATE, "
            "B_LORES, B_FILESIZE, B_CREATEUSER) values (:ID, :NAME, :NAME, :DIR, :DATUM, :LORES, "
            ":SIZE, 'SYSDBA')"));
        q.paramByName("ID").setInteger(id);
        q.paramByName("NAME").setString(fileName);
        q.paramByName("DIR").setInteger(dirId);
        q.paramByName("DATUM").setDateTime(QDateTime::fromString(date, Qt::ISODate));
        q.paramByName("LORES").setBytes(makeJpeg(seed, 16, 12));
        q.paramByName("SIZE").setValue(qint64(original.size()));
        q.execQuery();
        // commitRetaining commits the insert while keeping T_Bild open for the next query.
        DM->T_Bild.commitRetaining();
        return id;
    }

    // Selects the directory node of dirId (or the root for 0) as a click would.
    QTreeWidgetItem *clickDirectory(int dirId)
    {
        // Only the direct children of the top node are searched. dirId 0, or an id with no node,
        // leaves the root selected; if several children match, the last one wins.
        QTreeWidgetItem *top = window->TV_Struktur->topLevelItem(0);
        QTreeWidgetItem *node = top;
        for (int i = 0; dirId && i < top->childCount(); ++i)
            if (TF_Archivstruktur::NodeData(top->child(i)).DirID == dirId)
                node = top->child(i);
        window->TV_Struktur->setCurrentItem(node);
        // setCurrentItem does not run the click handler, so the handler is called directly with
        // the same node.
        window->TV_StrukturClick(node);
        return node;
    }

    // Opens the structure window as the main window would (its show event builds the tree).
    void showWindow()
    {
        // processEvents delivers the show event that builds the tree, so clickDirectory can find
        // topLevelItem(0) afterwards.
        window->show();
        QCoreApplication::processEvents();
    }

    // The handler of the compare dialog: "Start", then wait for the verdict.
    static std::function<int(QDialog *)> runCompare(const QString &backupFolder = QString())
    {
        // A null backupFolder leaves DE_Ziel as the dialog set it; an empty but non-null one
        // clears it.
        return [backupFolder](QDialog *d) {
            auto *dialog = static_cast<TF_ArchivCompare *>(d);
            if (!backupFolder.isNull())
                dialog->DE_Ziel->setText(backupFolder);
            dialog->setResult(0);
            dialog->B_Start->click();
            QElapsedTimer timer;
            timer.start();
            // Polls for up to 30 s, handling events for 20 ms and sleeping 2 ms per round until
            // the comparison stops running; the last processEvents delivers what is still pending
            // before result() is read.
            while (dialog->Compare().Running() && timer.elapsed() < 30000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QThread::msleep(2);
            }
            QCoreApplication::processEvents();
            return dialog->result();
        };
    }

    // A backup of the directory into the backup folder, answered as a user would.
    void runBackup(ScriptedDialogs &dialogs, int number)
    {
        // Both expectations are registered before A_BackupExecute, because the action opens the
        // dialog and then the message while it runs; Cancel declines the cover print.
        dialogs.expectModal("TF_BackupDlg", [](QDialog *d) {
            static_cast<TF_BackupDlg *>(d)->B_Start->click();
            return d->result();
        });
        dialogs.expectMessage(
            QStringLiteral("Medium Nummer %1 wurde erstellt. Cover drucken?").arg(number),
            dialogs::Answer::Cancel);
        window->A_BackupExecute();
    }

    // The catalogue is the first member, so it is built before the setup window and the windows
    // and destroyed after them.
    CatalogueFixture catalogue;
    TF_Setup setup;
    // Folders under the temporary home; SetUp registers them in setup as the archive root, the
    // backup folder and the restore folder.
    QString root, backup, restore;
    std::unique_ptr<TF_MsgFinalizeDir> finalize;
    std::unique_ptr<TF_Protokoll> protokoll;
    std::unique_ptr<TF_BackupDlg> backupDlg;
    std::unique_ptr<TF_ArchivCompare> compare;
    std::unique_ptr<TF_RestoreDlg> restoreDlg;
    std::unique_ptr<TF_RestoreMedium> restoreMedium;
    std::unique_ptr<TF_FileSearch> fileSearch;
    std::unique_ptr<TF_StructureCreate> structureCreate;
    std::unique_ptr<TF_ChangeStructure> changeStructure;
    std::unique_ptr<TF_Archivstruktur> window;
};
