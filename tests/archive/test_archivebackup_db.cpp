// Backup of a directory to a medium folder, the verified deletion of its originals and the
// restore from a medium, on a catalogue with real files.
#include "archivefixture.h"

#include "archive/archivefiles.h"
#include "archive/archivejournal.h"
#include "importer/placement.h"
#include "platform/paths/writefailure.h"

#include <QDate>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <QWindow>

#include <cerrno>

namespace {

const QString kDir = QStringLiteral("bilder_24_01_01");

// The medium number the next backup gets: the value the medium counter takes at its insert.
int currentMediumNumber()
{
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(QStringLiteral("execute procedure GET_KEY"));
    q.execQuery();
    const int number = q.fieldByName(QStringLiteral("NEWKEY")).asInteger();
    q.close();
    return number + 1;
}

class ArchiveBackup : public ArchiveFixture
{
protected:
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        dir = addDirectory(kDir);
        addDirectory("bilder_24_06_01"); // the active directory
        a = addPicture(dir, kDir, "a.jpg", 10, "2024-01-01T10:00:00");
        b = addPicture(dir, kDir, "Mein Bild.jpg", 20, "2024-01-02T10:00:00");
        showWindow();
        clickDirectory(dir);
    }

    QString folder() const { return root + "/" + kDir + "/"; }
    QString backupFolder() const { return backup + "/" + kDir + "/"; }
    QString protocolName() const
    {
        return "Backup_" + QDate::currentDate().toString("yyyyMMdd") + ".txt";
    }
    QString erasedMark() const
    {
        return scalar(QStringLiteral("select DIR_ERASED from DIRECTORIES where DIR_ID = %1")
                          .arg(dir))
            .toString();
    }
    // The directory's originals as they are now (name -> bytes).
    QMap<QString, QByteArray> originals() const
    {
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(folder()).entryList(QDir::Files))
            files.insert(name, readAll(folder() + name));
        return files;
    }

    int dir = 0, a = 0, b = 0;
};

} // namespace

TEST_F(ArchiveBackup, BackupRecordsAMediumWithTheNumberShownAndLinksOnlyCopiedPictures)
{
    const int missing = addPicture(dir, kDir, "fehlt.jpg", 30, "2024-01-03T10:00:00", false);
    const int number = currentMediumNumber();
    // Media are counted from 1: the first backup of a new catalogue shows and gets number 1.
    EXPECT_EQ(number, 1);
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal("TF_BackupDlg", [&](QDialog *d) {
            auto *dlg = static_cast<TF_BackupDlg *>(d);
            EXPECT_EQ(dlg->L_CDTitel->text(), QStringLiteral("CD-Nummer : %1").arg(number));
            EXPECT_EQ(dlg->E_Name->text(), kDir);
            dlg->B_Abbrechen->click();
            return d->result();
        });
        window->A_BackupExecute();
    }
    EXPECT_EQ(currentMediumNumber(), number);
    EXPECT_EQ(scalar("select count(*) from ARCHIVMEDIEN").toInt(), 0);

    {
        ScriptedDialogs dialogs;
        runBackup(dialogs, number);
    }
    EXPECT_EQ(readAll(backupFolder() + "a.jpg"), readAll(folder() + "a.jpg"));
    EXPECT_EQ(readAll(backupFolder() + "Mein Bild.jpg"), readAll(folder() + "Mein Bild.jpg"));
    EXPECT_EQ(readAll(backupFolder() + "LoRes/a.jpg"), makeJpeg(10, 16, 12));
    EXPECT_EQ(readAll(backupFolder() + "Archiv.htm"), readAll(folder() + "Archiv.htm"));
    const QString protocol = QString::fromLatin1(readAll(backupFolder() + protocolName()));
    EXPECT_TRUE(protocol.contains("a.jpg kopiert nach: " + backupFolder()));
    EXPECT_TRUE(protocol.contains(folder() + "fehlt.jpg: nicht gefunden"));

    EXPECT_EQ(scalar("select AM_CDNUMMER from ARCHIVMEDIEN").toInt(), number);
    EXPECT_EQ(scalar("select AM_INTEGERSHIT from ARCHIVMEDIEN").toInt(), number);
    EXPECT_EQ(scalar("select AM_CDNAME from ARCHIVMEDIEN").toString(), kDir);
    const int amId = scalar("select AM_ID from ARCHIVMEDIEN").toInt();
    EXPECT_EQ(column("select B2AM_BID from BILD2AM order by 1"),
        QStringList({ QString::number(a), QString::number(b) }));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from DIR2AM where DIR2AM_DIRID = %1 and "
                                    "DIR2AM_AMID = %2")
                         .arg(dir)
                         .arg(amId))
                  .toInt(),
        1);
    EXPECT_EQ(scalar(QStringLiteral("select DIR_CDTITEL from DIRECTORIES where DIR_ID = %1")
                         .arg(dir))
                  .toString(),
        kDir);
    // The medium does not hold every picture of the directory, so no compare offers it.
    DM->IBDS_ZeigeMedienCompare.close();
    DM->IBDS_ZeigeMedienCompare.open();
    EXPECT_TRUE(DM->IBDS_ZeigeMedienCompare.isEmpty());
    Q_UNUSED(missing);
    // The tree shows the new medium under the directory that is still current.
    EXPECT_EQ(DM->IBDS_Dirs.fieldByName("DIR_ID").asInteger(), dir);
    QTreeWidgetItem *dirNode = window->TV_Struktur->topLevelItem(0)->child(1);
    EXPECT_EQ(TF_Archivstruktur::NodeImage(dirNode), TF_Archivstruktur::ImgDirectoryWithMedia);
    EXPECT_EQ(dirNode->child(1)->child(0)->text(0), QStringLiteral("CD %1 (%2)").arg(number).arg(kDir));

    // A second backup into the same folder keeps the files and gets the next number.
    {
        ScriptedDialogs dialogs;
        runBackup(dialogs, number + 1);
    }
    EXPECT_EQ(column("select AM_CDNUMMER from ARCHIVMEDIEN order by AM_ID"),
        QStringList({ QString::number(number), QString::number(number + 1) }));
    EXPECT_EQ(scalar("select count(*) from BILD2AM").toInt(), 4);
    EXPECT_EQ(catalogue.countLogLines("[M08 0005]"), 2);
}

// The structure window runs modally; the protocol it opens stays open after the backup and
// must take the user's click on "Schließen" while the structure window is still up.
TEST_F(ArchiveBackup, ProtocolCanBeClosedWhileTheModalStructureWindowIsOpen)
{
    window->hide();
    window->setWindowModality(Qt::ApplicationModal);
    showWindow();
    clickDirectory(dir);
    {
        ScriptedDialogs dialogs;
        runBackup(dialogs, currentMediumNumber());
    }
    ASSERT_TRUE(F_Protokoll->isVisible());
    ASSERT_NE(F_Protokoll->windowHandle(), nullptr);
    const QPoint button
        = F_Protokoll->B_Schliessen->mapTo(F_Protokoll, F_Protokoll->B_Schliessen->rect().center());
    // A click as the window system delivers it: a blocked window never gets it.
    QTest::mouseClick(F_Protokoll->windowHandle(), Qt::LeftButton, {}, button);
    QCoreApplication::processEvents();
    EXPECT_FALSE(F_Protokoll->isVisible());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ArchiveBackup, BackupRefusalsAndFailuresLeaveNoMedium)
{
    // A different file of the same name stays and its picture is not linked.
    writeAll(backupFolder() + "a.jpg", "anders");
    {
        ScriptedDialogs dialogs;
        runBackup(dialogs, 1);
    }
    EXPECT_EQ(readAll(backupFolder() + "a.jpg"), "anders");
    EXPECT_TRUE(QString::fromLatin1(readAll(backupFolder() + protocolName()))
                    .contains("a.jpg bereits vorhanden, abweichender Inhalt"));
    EXPECT_EQ(column("select B2AM_BID from BILD2AM"), QStringList({ QString::number(b) }));
    exec("delete from ARCHIVMEDIEN");
    QDir(backupFolder()).removeRecursively();

    // A copy that fails ends the backup with a message and without a medium row.
    const archive::FileOperations saved = archive::FileOps();
    archive::FileOps().copy = [](const QString &, const QString &) { return false; };
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal("TF_BackupDlg", [](QDialog *d) {
            static_cast<TF_BackupDlg *>(d)->B_Start->click();
            return d->result();
        });
        dialogs.expectMessage("konnte nicht gesichert werden");
        window->A_BackupExecute();
    }
    archive::FileOps() = saved;
    EXPECT_EQ(scalar("select count(*) from ARCHIVMEDIEN").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from BILD2AM").toInt(), 0);

    // A target inside the directory itself is refused before anything is copied.
    setup.setSettingPath(settings::PathSetting::Backup, root);
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal("TF_BackupDlg", [](QDialog *d) {
            static_cast<TF_BackupDlg *>(d)->B_Start->click();
            return d->result();
        });
        dialogs.expectMessage("Das Backupverzeichnis ist das Archivverzeichnis oder liegt darin");
        window->A_BackupExecute();
    }
    EXPECT_EQ(scalar("select count(*) from ARCHIVMEDIEN").toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(folder() + protocolName()));
}

// A disk that runs full is told once, by its cause and its folder, and ends the work at that
// file: a backup onto a full medium records no medium, a restore into a full archive leaves the
// directory erased.
TEST_F(ArchiveBackup, AFullDiskEndsBackupAndRestoreOnceByItsCause)
{
    struct FullBelow
    {
        FullBelow(const QString &folder, const QString &name)
        {
            paths::InjectedWriteError = [folder, name](const QString &path) {
                return path.startsWith(folder) && path.contains(name) ? ENOSPC : 0;
            };
        }
        ~FullBelow() { paths::InjectedWriteError = nullptr; }
    };
    {
        // The medium takes the first picture and is full at the second.
        FullBelow full(backupFolder(), "Mein Bild");
        ScriptedDialogs dialogs;
        dialogs.expectModal("TF_BackupDlg", [](QDialog *d) {
            static_cast<TF_BackupDlg *>(d)->B_Start->click();
            return d->result();
        });
        dialogs.expectMessage(
            "Der Datenträger des Ordners " + backupFolder().chopped(1) + " ist voll (noch ");
        window->A_BackupExecute();
        EXPECT_TRUE(dialogs.shownMessages().value(0).contains("Das Backup wurde abgebrochen"));
    }
    EXPECT_EQ(readAll(backupFolder() + "a.jpg"), readAll(folder() + "a.jpg"));
    EXPECT_EQ(scalar("select count(*) from ARCHIVMEDIEN").toInt(), 0);
    EXPECT_EQ(catalogue.countLogLines("[E08 0002] Backup abgebrochen: Die Datei "), 1);

    QDir(backupFolder()).removeRecursively();
    {
        ScriptedDialogs dialogs;
        runBackup(dialogs, 1);
    }
    exec(QStringLiteral("update DIRECTORIES set DIR_ERASED = 'Y' where DIR_ID = %1").arg(dir));
    QFile::remove(folder() + "a.jpg");
    QFile::remove(folder() + "Mein Bild.jpg");
    DM->IBDS_Dirs.close();
    DM->IBDS_Dirs.open();
    DM->IBDS_Dirs.locate("DIR_ID", dir);
    restoreMedium->DE_Quelle->setText(backupFolder());
    restoreMedium->ArchivmediumID = scalar("select AM_ID from ARCHIVMEDIEN").toInt();
    {
        // The archive is full from the first picture on.
        FullBelow full(folder(), ".jpg");
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Der Datenträger des Ordners " + folder().chopped(1) + " ist voll");
        restoreMedium->B_OK->click();
        EXPECT_TRUE(dialogs.shownMessages().value(0).contains("Der Restore wurde abgebrochen"));
    }
    EXPECT_EQ(restoreMedium->L_Result->text(),
        "0 von 2 Dateien wiederhergestellt, 1 nicht kopiert, abgebrochen");
    EXPECT_EQ(erasedMark(), "Y");
    EXPECT_EQ(catalogue.countLogLines("[E08 0008] Restore abgebrochen: "), 1);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList { "Archiv.htm" });
}

// The medium name goes into AM_CDNAME and DIR_CDTITEL: the dialog takes what they hold. A
// medium the catalogue refuses after the files were copied is told in German with what was
// done, in the message, the protocol and the log, and leaves no row behind.
TEST_F(ArchiveBackup, MediumNameFitsItsColumnAndARefusedMediumIsTold)
{
    const QString typed
        = QStringLiteral("Urlaub an der Nordsee, Tag 1 bis 14, alle Kameras und Handys");
    ASSERT_EQ(typed.size(), 60);
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal("TF_BackupDlg", [&](QDialog *d) {
            auto *dlg = static_cast<TF_BackupDlg *>(d);
            dlg->E_Name->clear();
            QTest::keyClicks(dlg->E_Name, typed);
            EXPECT_EQ(dlg->E_Name->text(), typed.left(50));
            dlg->B_Start->click();
            return d->result();
        });
        dialogs.expectMessage(
            QStringLiteral("Medium Nummer 1 wurde erstellt"), dialogs::Answer::Cancel);
        window->A_BackupExecute();
    }
    EXPECT_EQ(scalar("select AM_CDNAME from ARCHIVMEDIEN").toString(), typed.left(50));
    EXPECT_EQ(
        scalar(QStringLiteral("select DIR_CDTITEL from DIRECTORIES where DIR_ID = %1").arg(dir))
            .toString(),
        typed.left(50));
    exec("delete from ARCHIVMEDIEN");
    exec(QStringLiteral("update DIRECTORIES set DIR_CDTITEL = null where DIR_ID = %1").arg(dir));
    QDir(backupFolder()).removeRecursively();

    // The catalogue refuses the medium row only after the copy.
    exec("create exception PH_NO_MEDIUM 'kein Medium'");
    exec("create trigger PH_NO_MEDIUM for ARCHIVMEDIEN before insert as begin "
         "exception PH_NO_MEDIUM; end");
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal("TF_BackupDlg", [](QDialog *d) {
            static_cast<TF_BackupDlg *>(d)->B_Start->click();
            return d->result();
        });
        dialogs.expectMessage(
            QStringLiteral("2 von 2 Bildern wurden nach %1 gesichert").arg(backupFolder()));
        window->A_BackupExecute();
        ASSERT_EQ(dialogs.shownMessages().size(), 1);
        EXPECT_TRUE(dialogs.shownMessages()[0].contains(
            "Das Archivmedium Nummer 2 wurde nicht im Katalog eingetragen"));
        EXPECT_TRUE(dialogs.shownMessages()[0].contains("nicht zum Löschen nach Vergleich"));
    }
    EXPECT_EQ(readAll(backupFolder() + "a.jpg"), readAll(folder() + "a.jpg"));
    EXPECT_TRUE(QString::fromLatin1(readAll(backupFolder() + protocolName()))
                    .contains("wurde nicht im Katalog eingetragen"));
    for (const char *table : { "ARCHIVMEDIEN", "DIR2AM", "BILD2AM" })
        EXPECT_EQ(
            scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt(), 0)
            << table;
    EXPECT_TRUE(
        scalar(QStringLiteral("select DIR_CDTITEL from DIRECTORIES where DIR_ID = %1").arg(dir))
            .isNull());
    EXPECT_EQ(catalogue.countLogLines("[E08 0020]"), 1);
    EXPECT_EQ(catalogue.countLogLines("[M08 0005]"), 1);
}

TEST_F(ArchiveBackup, VerifiedDeletionRemovesOnlyComparedOriginals)
{
    {
        ScriptedDialogs dialogs;
        runBackup(dialogs, 1);
    }
    // A file the catalogue does not know, copied to the medium by hand: compared, but kept.
    writeAll(folder() + "fremd.txt", "bleibt");
    writeAll(backupFolder() + "fremd.txt", "bleibt");
    ScriptedDialogs dialogs;
    dialogs.expectModal("TF_ArchivCompare", runCompare())
        .expectMessage("Vergleich ist OK - das Verzeichnis wird gelöscht")
        .expectMessage("Alle archivierten Bilder wurden gelöscht");
    window->A_LoeschenExecute();
    EXPECT_FALSE(QFileInfo::exists(folder() + "a.jpg"));
    EXPECT_FALSE(QFileInfo::exists(folder() + "Mein Bild.jpg"));
    EXPECT_FALSE(QFileInfo::exists(folder() + "LoRes"));
    EXPECT_FALSE(QFileInfo::exists(folder() + "Archiv.htm"));
    EXPECT_EQ(readAll(folder() + "fremd.txt"), "bleibt");
    EXPECT_EQ(erasedMark(), "Y");
    EXPECT_EQ(TF_Archivstruktur::NodeImage(window->TV_Struktur->topLevelItem(0)->child(1)),
        TF_Archivstruktur::ImgErased);

    // Without the foreign file the folder itself goes too.
    exec(QStringLiteral("update DIRECTORIES set DIR_ERASED = 'N' where DIR_ID = %1").arg(dir));
    QFile::remove(folder() + "fremd.txt");
    QFile::remove(backupFolder() + "fremd.txt");
    writeAll(folder() + "a.jpg", readAll(backupFolder() + "a.jpg"));
    writeAll(folder() + "Mein Bild.jpg", readAll(backupFolder() + "Mein Bild.jpg"));
    DM->IBDS_Dirs.close();
    DM->IBDS_Dirs.open();
    DM->IBDS_Dirs.locate("DIR_ID", dir);
    dialogs.expectModal("TF_ArchivCompare", runCompare())
        .expectMessage("Bilder sind OK - HTML wurde geändert, Archiv Löschen?")
        .expectMessage("Alle archivierten Bilder wurden gelöscht");
    window->A_LoeschenExecute();
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(ArchiveBackup, AnyFaultInTheBackupDeletesNothing)
{
    {
        ScriptedDialogs dialogs;
        runBackup(dialogs, 1);
    }
    struct Case
    {
        const char *name;
        std::function<void()> damage;
        QString backupFolder; // null: the backup folder of the settings
        const char *message;
    };
    const QString b1 = backupFolder();
    const Case cases[] = {
        { "a byte changed",
            [&] {
                QByteArray bytes = readAll(b1 + "a.jpg");
                bytes[bytes.size() / 2] = char(~bytes[bytes.size() / 2]);
                writeAll(b1 + "a.jpg", bytes);
            },
            QString(), "verschieden: a.jpg" },
        { "truncated", [&] { writeAll(b1 + "a.jpg", readAll(b1 + "a.jpg").chopped(1)); },
            QString(), "verschieden: a.jpg" },
        { "missing", [&] { QFile::remove(b1 + "a.jpg"); }, QString(), "nur im Archiv: a.jpg" },
        { "backup folder is the archive folder", [] {}, folder(),
            "Das Backupverzeichnis ist das Archivverzeichnis oder liegt darin" },
        { "backup folder inside it", [&] { QDir().mkpath(folder() + "LoRes"); },
            folder() + "LoRes/", "Das Backupverzeichnis ist das Archivverzeichnis oder liegt darin" },
    };
    const QMap<QString, QByteArray> before = originals();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray saved = readAll(b1 + "a.jpg");
        c.damage();
        ScriptedDialogs dialogs;
        dialogs.expectModal("TF_ArchivCompare", runCompare(c.backupFolder))
            .expectMessage(QString::fromUtf8(c.message));
        window->A_LoeschenExecute();
        EXPECT_TRUE(dialogs.shownMessages().value(0).startsWith(
            "Vergleich fehlerhaft - Verzeichnis kann nicht gelöscht werden"));
        EXPECT_EQ(originals(), before);
        EXPECT_TRUE(QFileInfo::exists(folder() + "LoRes/a.JPG"));
        EXPECT_EQ(erasedMark(), "N");
        writeAll(b1 + "a.jpg", saved);
    }
    EXPECT_EQ(catalogue.countLogLines("[M08 0014]"), 5);
}

TEST_F(ArchiveBackup, RestoreFromAMediumWithAndWithoutItsSubFolder)
{
    {
        ScriptedDialogs dialogs;
        runBackup(dialogs, 1);
        dialogs.expectModal("TF_ArchivCompare", runCompare())
            .expectMessage("Vergleich ist OK")
            .expectMessage("Alle archivierten Bilder wurden gelöscht");
        window->A_LoeschenExecute();
    }
    ASSERT_EQ(erasedMark(), "Y");
    const int amId = scalar("select AM_ID from ARCHIVMEDIEN").toInt();

    // The backup folder holds the directory as a sub-folder: the restore folder is the medium.
    setup.setSettingPath(settings::PathSetting::Restore, backup);
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal("TF_RestoreDlg", [](QDialog *d) {
                   static_cast<TF_RestoreDlg *>(d)->B_OK->click();
                   return QDialog::Rejected;
               })
            .expectMessage("Restore abgeschlossen");
        window->A_RestoreExecute();
    }
    EXPECT_EQ(restoreDlg->L_Result->text(), "2 von 2 Dateien wiederhergestellt");
    EXPECT_EQ(restoreDlg->B_Cancel->text(), "ENDE");
    EXPECT_EQ(readAll(folder() + "a.jpg"), readAll(backupFolder() + "a.jpg"));
    EXPECT_TRUE(QFileInfo::exists(folder() + "LoRes/Mein Bild.JPG"));
    EXPECT_TRUE(QFileInfo::exists(folder() + "Archiv.htm"));
    EXPECT_EQ(erasedMark(), "N");

    // The medium's root is the directory's copy; a different file in the archive is asked for.
    writeAll(folder() + "a.jpg", "geändert");
    exec(QStringLiteral("update DIRECTORIES set DIR_ERASED = 'Y' where DIR_ID = %1").arg(dir));
    DM->IBDS_Dirs.close();
    DM->IBDS_Dirs.open();
    DM->IBDS_Dirs.locate("DIR_ID", dir);
    restoreMedium->DE_Quelle->setText(backupFolder());
    restoreMedium->ArchivmediumID = amId;
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Die Datei a.jpg ist im Archiv vorhanden und weicht ab. Überschreiben?",
                   dialogs::Answer::No)
            .expectMessage("Restore abgeschlossen");
        restoreMedium->B_OK->click();
    }
    EXPECT_EQ(readAll(folder() + "a.jpg"), "geändert");
    EXPECT_EQ(restoreMedium->L_Result->text(),
        "1 von 2 Dateien wiederhergestellt, 1 nicht überschrieben");
    EXPECT_EQ(restoreMedium->B_Cancel->text(), "Schließen");
    // The kept file is not the picture's original: the directory is still erased.
    EXPECT_EQ(erasedMark(), "Y");
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Die Datei a.jpg ist im Archiv vorhanden", dialogs::Answer::Yes)
            .expectMessage("Restore abgeschlossen");
        restoreMedium->B_OK->click();
    }
    EXPECT_EQ(readAll(folder() + "a.jpg"), readAll(backupFolder() + "a.jpg"));
    EXPECT_EQ(restoreMedium->L_Result->text(), "2 von 2 Dateien wiederhergestellt");
    EXPECT_EQ(erasedMark(), "N");
}

TEST_F(ArchiveBackup, ADeletionKilledAfterItsMarkIsSettledAtTheNextOpening)
{
    {
        ScriptedDialogs dialogs;
        runBackup(dialogs, 1);
    }
    struct Case
    {
        const char *name;
        std::function<void()> afterKill; // what happened before the next opening
        bool aStays, otherStays;
        const char *mark;
        QStringList told = {}; // lines of what the opening tells the user, if anything
    };
    const Case cases[] = {
        { "mark committed", [] {}, false, false, "Y" },
        // As if the process had died before the commit of the mark reached the catalogue.
        { "mark lost",
            [&] {
                exec(QStringLiteral("update DIRECTORIES set DIR_ERASED = 'N' where DIR_ID = %1")
                         .arg(dir));
            },
            true, true, "N" },
        // Only what is unchanged since the compare goes, and the directory is not erased.
        { "original changed since the compare", [&] { writeAll(folder() + "a.jpg", "neu"); }, true,
            false, "N", { "seit dem Vergleich geändert: a.jpg" } },
        // The medium changed between the kill and the opening: one copy removed, one altered.
        // Neither original may go, since neither would then be anywhere.
        { "medium changed after the kill",
            [&] {
                QFile::remove(backupFolder() + "a.jpg");
                writeAll(backupFolder() + "Mein Bild.jpg", "anders");
            },
            true, true, "N", { "nicht im Backup: a.jpg", "verschieden: Mein Bild.jpg" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(folder() + "a.jpg", readAll(backupFolder() + "a.jpg"));
        writeAll(folder() + "Mein Bild.jpg", readAll(backupFolder() + "Mein Bild.jpg"));
        exec(QStringLiteral("update DIRECTORIES set DIR_ERASED = 'N' where DIR_ID = %1").arg(dir));
        DM->IBDS_Dirs.close();
        DM->IBDS_Dirs.open();
        DM->IBDS_Dirs.locate("DIR_ID", dir);
        importsteps::Hook = [](const char *step) {
            if (QByteArray(step) == "marked")
                throw std::runtime_error("killed");
        };
        {
            ScriptedDialogs dialogs;
            dialogs.expectModal("TF_ArchivCompare", runCompare())
                .expectMessage(" OK - "); // with or without the index in the archive
            EXPECT_THROW(window->A_LoeschenExecute(), std::runtime_error);
        }
        importsteps::Hook = nullptr;
        // What the killed process had not committed is lost.
        DM->T_Bild.rollbackRetaining();
        EXPECT_EQ(erasedMark(), "Y");
        EXPECT_TRUE(QFileInfo::exists(folder() + "Mein Bild.jpg"));
        ASSERT_EQ(QDir(archive::ArchiveWorkFolder()).entryList(QDir::Files).size(), 1);
        c.afterKill();

        const QMap<QString, QByteArray> before = originals();
        {
            ScriptedDialogs dialogs;
            if (!c.told.isEmpty())
                dialogs.expectMessage("wurden nicht gelöscht");
            EXPECT_EQ(archive::SettleInterruptedArchiveWork(), 1);
            EXPECT_TRUE(dialogs.allAnswered());
            for (const QString &line : c.told)
                EXPECT_TRUE(dialogs.shownMessages().join('\n').contains(line))
                    << line.toStdString();
        }
        EXPECT_EQ(QFileInfo::exists(folder() + "a.jpg"), c.aStays);
        EXPECT_EQ(QFileInfo::exists(folder() + "Mein Bild.jpg"), c.otherStays);
        EXPECT_EQ(erasedMark(), c.mark);
        EXPECT_TRUE(QDir(archive::ArchiveWorkFolder()).entryList(QDir::Files).isEmpty());
        // What stays is the original as it was, byte for byte.
        for (const char *name : { "a.jpg", "Mein Bild.jpg" })
            if (QFileInfo::exists(folder() + name)) {
                EXPECT_EQ(readAll(folder() + name), before.value(name)) << name;
            }
    }
    EXPECT_EQ(catalogue.countLogLines("[M08 0058]"), 4);
    EXPECT_EQ(catalogue.countLogLines("[M08 0032] Datei nicht mehr im Backup, nicht gelöscht"), 1);
    EXPECT_EQ(
        catalogue.countLogLines("[M08 0032] Datei stimmt nicht mehr mit dem Backup überein"), 1);
}

// Without backup and restore folders in the settings the windows offer the user's home, never
// the root of the file system; a medium folder that is not there yet is made when the user
// agrees.
TEST_F(ArchiveBackup, EmptySettingsOfferTheHomeAndAMissingMediumFolderIsMade)
{
    const QString home = catalogue.home().home();
    setup.setSettingPath(settings::PathSetting::Backup, QString());
    setup.setSettingPath(settings::PathSetting::Restore, QString());
    const QString medium = home + "/Brennen/DVD 1";
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal("TF_BackupDlg", [&](QDialog *d) {
            auto *dlg = static_cast<TF_BackupDlg *>(d);
            EXPECT_EQ(dlg->DE_Ziel->text(), home + "/");
            dlg->DE_Ziel->setText(medium);
            dlg->B_Start->click();
            EXPECT_NE(d->result(), QDialog::Accepted);
            EXPECT_FALSE(QFileInfo::exists(medium));
            dlg->B_Start->click();
            return d->result();
        });
        dialogs.expectMessage("Der Ordner " + medium + " existiert nicht.", dialogs::Answer::No)
            .expectMessage("Der Ordner " + medium + " existiert nicht.", dialogs::Answer::Yes)
            .expectMessage("Medium Nummer 1 wurde erstellt. Cover drucken?", dialogs::Answer::Cancel);
        window->A_BackupExecute();
        EXPECT_TRUE(dialogs.allAnswered());
    }
    EXPECT_EQ(readAll(medium + "/" + kDir + "/a.jpg"), readAll(folder() + "a.jpg"));
    EXPECT_EQ(scalar("select count(*) from ARCHIVMEDIEN").toInt(), 1);

    // The restore of the directory and of the medium.
    clickDirectory(dir);
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal("TF_RestoreDlg", [&](QDialog *d) {
            EXPECT_EQ(static_cast<TF_RestoreDlg *>(d)->DE_Quelle->text(), home + "/");
            return int(QDialog::Rejected);
        });
        window->A_RestoreExecute();
        EXPECT_TRUE(dialogs.allAnswered());
    }
    QTreeWidgetItem *mediumNode = nullptr;
    for (QTreeWidgetItemIterator it(window->TV_Struktur); *it && !mediumNode; ++it)
        if (TF_Archivstruktur::NodeData(*it).NodeKind == 2)
            mediumNode = *it;
    ASSERT_NE(mediumNode, nullptr);
    window->TV_Struktur->setCurrentItem(mediumNode);
    window->TV_StrukturClick(mediumNode);
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal("TF_RestoreMedium", [&](QDialog *d) {
            EXPECT_EQ(static_cast<TF_RestoreMedium *>(d)->DE_Quelle->text(), home + "/");
            return int(QDialog::Rejected);
        });
        window->A_RestoreExecute();
        EXPECT_TRUE(dialogs.allAnswered());
    }
}

// A directory that gained a picture since its backup: no medium holds all of its pictures, but
// the restore offers every medium that holds some of them.
TEST_F(ArchiveBackup, TheRestoreListsEveryMediumThatHoldsPicturesOfTheDirectory)
{
    {
        ScriptedDialogs dialogs;
        runBackup(dialogs, 1);
    }
    addPicture(dir, kDir, "neu.jpg", 40, "2024-01-05T10:00:00");
    // A medium of another directory is not offered.
    const int other = addDirectory("bilder_23_01_01");
    exec(QStringLiteral("insert into ARCHIVMEDIEN (AM_ID, AM_DIR_ID, AM_CDNAME, AM_CDNUMMER) "
                        "values (900, %1, 'fremd', 9)")
             .arg(other));
    DM->T_Bild.commitRetaining();
    DM->IBDS_Dirs.close();
    DM->IBDS_Dirs.open();
    clickDirectory(dir);

    QStringList offered;
    bool emptyTextShown = true;
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal("TF_RestoreDlg", [&](QDialog *d) {
            auto *dlg = static_cast<TF_RestoreDlg *>(d);
            dlg->show();
            QAbstractItemModel *model = dlg->DBGrid1->model();
            while (model->canFetchMore({}))
                model->fetchMore({});
            for (int r = 0; r < model->rowCount(); ++r)
                offered << model->index(r, 0).data().toString() + " "
                        + model->index(r, 1).data().toString();
            emptyTextShown = dlg->L_KeineMedien->isVisible();
            dlg->hide();
            return int(QDialog::Rejected);
        });
        window->A_RestoreExecute();
    }
    EXPECT_EQ(offered, QStringList({ "1 " + kDir }));
    EXPECT_FALSE(emptyTextShown);
}

TEST_F(ArchiveBackup, RestoreRefusalsFailuresAndPartialMedia)
{
    {
        ScriptedDialogs dialogs;
        runBackup(dialogs, 1);
    }
    const int amId = scalar("select AM_ID from ARCHIVMEDIEN").toInt();
    // A folder without backup is refused, and so is the archive folder itself.
    for (const QString &source : { restore, folder() }) {
        restoreMedium->DE_Quelle->setText(source);
        restoreMedium->ArchivmediumID = amId;
        writeAll(folder() + "Archiv.htm", "index");
        ScriptedDialogs dialogs;
        dialogs.expectMessage(source == restore ? "Falsches Medium oder Quellverzeichnis"
                                                : "Die Quelle ist das Archivverzeichnis selbst");
        restoreMedium->B_OK->click();
    }

    // Originals deleted by hand; the medium only holds one of two pictures; a failing copy.
    exec(QStringLiteral("update DIRECTORIES set DIR_ERASED = 'Y' where DIR_ID = %1").arg(dir));
    exec(QStringLiteral("delete from BILD2AM where B2AM_BID = %1").arg(b));
    QFile::remove(folder() + "a.jpg");
    QFile::remove(folder() + "Mein Bild.jpg");
    DM->IBDS_Dirs.close();
    DM->IBDS_Dirs.open();
    DM->IBDS_Dirs.locate("DIR_ID", dir);
    restoreMedium->DE_Quelle->setText(backup);
    const archive::FileOperations saved = archive::FileOps();
    archive::FileOps().copy = [](const QString &, const QString &) { return false; };
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Restore abgeschlossen");
        restoreMedium->B_OK->click();
    }
    archive::FileOps() = saved;
    EXPECT_EQ(restoreMedium->L_Result->text(),
        "0 von 1 Dateien wiederhergestellt, 1 nicht kopiert; 2 Bilder fehlen noch im Archiv");
    EXPECT_EQ(erasedMark(), "Y");
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Restore abgeschlossen");
        restoreMedium->B_OK->click();
    }
    EXPECT_EQ(restoreMedium->L_Result->text(),
        "1 von 1 Dateien wiederhergestellt; 1 Bilder fehlen noch im Archiv");
    EXPECT_EQ(erasedMark(), "Y");
    EXPECT_TRUE(QFileInfo::exists(folder() + "a.jpg"));
}
