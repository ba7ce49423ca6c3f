// Re-distribution of the archive into new directories, the path correction and the re-creation
// of the folder tree, on a catalogue with real files.
#include "archivefixture.h"

#include "archive/archivefiles.h"
#include "archive/archivejournal.h"
#include "importer/placement.h"
#include "platform/paths/writefailure.h"

#include <QTextBlock>

#include <cerrno>
#include <tuple>

namespace {

// Fixture for the structure-change dialog: its helpers read single catalogue columns through
// scalar queries with the id spliced into the SQL, start a run with only the confirmation warning
// scripted, and inspect the dialog's memo line by line or by colour.
class ChangeStructure : public ArchiveFixture
{
protected:
    // Returns one column of the BILDER row whose B_ID is id; the column name is spliced into the
    // SQL unquoted, so it must be a plain column name such as B_DIR_ID.
    QVariant pictureValue(int id, const char *column)
    {
        return scalar(QStringLiteral("select %1 from BILDER where B_ID = %2")
                          .arg(QString::fromLatin1(column))
                          .arg(id));
    }
    // Same lookup for DIRECTORIES by DIR_ID; a null column comes back as a null QVariant, which is
    // how the tests see that DIR_MOVED_TO was never set.
    QVariant dirValue(int id, const char *column)
    {
        return scalar(QStringLiteral("select %1 from DIRECTORIES where DIR_ID = %2")
                          .arg(QString::fromLatin1(column))
                          .arg(id));
    }
    // Finds a directory by its DIR_DIRECTORY text; when no row matches, toInt of the empty result
    // gives 0, which is why callers assert the id is greater than 0.
    int dirIdOf(const QString &name)
    {
        return scalar(QStringLiteral("select DIR_ID from DIRECTORIES where DIR_DIRECTORY = '%1'")
                          .arg(name))
            .toInt();
    }
    // Only the "cannot be undone" warning is scripted here, so this helper suits runs that show no
    // further dialog; tests expecting a second message script both messages themselves.
    void start()
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Dieser Vorgang kann NICHT rückgängig gemacht werden");
        changeStructure->B_Start->click();
    }
    // Splitting on newlines lets contains() match whole memo lines exactly, while lineIsRed
    // matches substrings.
    QStringList memoLines() const
    {
        return changeStructure->Memo1->toPlainText().split('\n');
    }
    // Judges only the first memo block whose text contains part, by the foreground colour of that
    // block's first fragment; a later matching line is never looked at, and no match gives false.
    bool lineIsRed(const QString &part) const
    {
        for (QTextBlock block = changeStructure->Memo1->document()->begin(); block.isValid();
             block = block.next())
            if (block.text().contains(part))
                return block.begin().fragment().charFormat().foreground().color() == Qt::red;
        return false;
    }
};

} // namespace

// A single directory leaves nothing to redistribute: the picture keeps its directory and file, no
// directory is added, and the cancel button still turns to ENDE.
TEST_F(ChangeStructure, OneDirectoryChangesNothing)
{
    const int only = addDirectory("bilder_24_01_01");
    const int picture = addPicture(only, "bilder_24_01_01", "a.jpg", 1);
    start();
    EXPECT_TRUE(memoLines().contains("keine Änderung durchführbar, da nur ein Verzeichnis existiert"));
    // One directory is counted as one; the log keeps its coded line as it always read.
    EXPECT_TRUE(memoLines().contains("Strukturänderung: 1 Verzeichnis gefunden"));
    EXPECT_EQ(catalogue.countLogLines("[M08 0037] Strukturänderung: 1 Verzeichnisse gefunden"), 1);
    EXPECT_EQ(pictureValue(picture, "B_DIR_ID").toInt(), only);
    EXPECT_TRUE(QFileInfo::exists(root + "/bilder_24_01_01/a.jpg"));
    EXPECT_EQ(scalar("select count(*) from DIRECTORIES").toInt(), 1);
    EXPECT_EQ(changeStructure->B_Cancel->text(), "ENDE");
}

// The catalogue holds an in-place imported medium "/" renamed 'CD Urlaub', two directories in use
// from January and February 2024 that both contain a.jpg, and an erased directory whose picture is
// kept only on a medium; the February folder also holds a file that is not catalogued.
TEST_F(ChangeStructure, PicturesMoveIntoNewDirectoriesAndOldOnesAreMerged)
{
    const int slash = addDirectory("/", false, true);
    const int cd = addPicture(slash, "/", "cd.jpg", 1, "2023-12-01T10:00:00", false);
    exec(QStringLiteral("update DIRECTORIES set DIR_NAME = 'CD Urlaub' where DIR_ID = %1").arg(slash));
    const int d1 = addDirectory("bilder_24_01_01");
    const int p1 = addPicture(d1, "bilder_24_01_01", "a.jpg", 2, "2024-01-05T10:00:00");
    const int erased = addDirectory("bilder_24_01_20", true, true);
    const int pe = addPicture(erased, "bilder_24_01_20", "x.jpg", 3, "2024-01-20T10:00:00", false);
    const int d2 = addDirectory("bilder_24_02_01");
    const int p2 = addPicture(d2, "bilder_24_02_01", "a.jpg", 4, "2024-02-05T10:00:00");
    writeAll(root + "/bilder_24_02_01/fremd.txt", "bleibt");
    // Medium ids come from AM_ID_GEN; 'Alt' is tied to the erased directory both by AM_DIR_ID and
    // by a DIR2AM row, while 'Gesichert' names d1 only through AM_DIR_ID, yet the test later
    // expects a DIR2AM row linking it to the new directory.
    const int medium = scalar("select gen_id(AM_ID_GEN, 1) from RDB$DATABASE").toInt();
    exec(QStringLiteral("insert into ARCHIVMEDIEN (AM_ID, AM_DIR_ID, AM_CDNAME, AM_CDNUMMER) values "
                        "(%1, %2, 'Alt', 1)")
             .arg(medium)
             .arg(erased));
    exec(QStringLiteral("insert into DIR2AM (DIR2AM_DIRID, DIR2AM_AMID) values (%1, %2)")
             .arg(erased)
             .arg(medium));
    const int medium1 = scalar("select gen_id(AM_ID_GEN, 1) from RDB$DATABASE").toInt();
    exec(QStringLiteral("insert into ARCHIVMEDIEN (AM_ID, AM_DIR_ID, AM_CDNAME, AM_CDNUMMER) values "
                        "(%1, %2, 'Gesichert', 2)")
             .arg(medium1)
             .arg(d1));
    // The contents are captured before the run so that the moved and renamed files can be compared
    // byte for byte afterwards.
    const QByteArray a1 = readAll(root + "/bilder_24_01_01/a.jpg");
    const QByteArray a2 = readAll(root + "/bilder_24_02_01/a.jpg");

    start();

    // The first new directory is named after the newest picture of the oldest directory.
    const QString N = QStringLiteral("bilder_23_12_01");
    // Worked example: the oldest directory is the "/" medium, whose only picture is dated
    // 2023-12-01, which gives bilder_23_12_01, even though that medium itself is then skipped.
    const int newId = dirIdOf(N);
    ASSERT_GT(newId, 0);
    EXPECT_TRUE(memoLines().contains("Erstes neues Strukturverzeichnis: " + root + "/" + N + "/"));
    // A medium imported in place is left alone.
    EXPECT_TRUE(memoLines().contains("CD Urlaub - überspringe importiertes Medium"));
    EXPECT_EQ(pictureValue(cd, "B_DIR_ID").toInt(), slash);
    EXPECT_TRUE(dirValue(slash, "DIR_MOVED_TO").isNull());

    EXPECT_EQ(readAll(root + "/" + N + "/a.jpg"), a1);
    // Both directories in use bring an a.jpg; the second one to arrive is renamed a1.jpg with
    // counter 1, as the memo line and its B_FILENAME confirm.
    EXPECT_EQ(readAll(root + "/" + N + "/a1.jpg"), a2);
    EXPECT_TRUE(memoLines().contains("Datei existiert, Zähler erhöhen: 1"));
    EXPECT_EQ(pictureValue(p1, "B_DIR_ID").toInt(), newId);
    // B_FILEPATH is stored relative to the archive root and ends in a backslash.
    EXPECT_EQ(pictureValue(p1, "B_FILEPATH").toString(), N + "\\");
    EXPECT_EQ(pictureValue(p2, "B_FILENAME").toString(), "a1.jpg");
    EXPECT_EQ(pictureValue(p2, "B_DIR_ID").toInt(), newId);
    // A directory whose originals live only on its media stays as it was: its pictures, its
    // erased mark and its media, said in red.
    EXPECT_EQ(pictureValue(pe, "B_DIR_ID").toInt(), erased);
    EXPECT_EQ(pictureValue(pe, "B_FILENAME").toString(), "x.jpg");
    EXPECT_TRUE(dirValue(erased, "DIR_MOVED_TO").isNull());
    EXPECT_EQ(dirValue(erased, "DIR_ERASED").toString(), "Y");
    // Counts the DIR2AM rows that join one directory to one medium; 1 means linked and 0 means
    // not.
    const auto links = [](int dirId, int amId) {
        return scalar(QStringLiteral("select count(*) from DIR2AM where DIR2AM_DIRID = %1 and "
                                     "DIR2AM_AMID = %2")
                          .arg(dirId)
                          .arg(amId))
            .toInt();
    };
    EXPECT_EQ(links(erased, medium), 1);
    EXPECT_EQ(links(newId, medium), 0);
    EXPECT_TRUE(lineIsRed("bilder_24_01_20 - Verzeichnis wurde nach dem Backup gelöscht"));
    // The media of a directory in use go with it.
    EXPECT_EQ(links(newId, medium1), 1);

    // Both merged directories point DIR_MOVED_TO at the new one; the streamed id names the one
    // that fails.
    for (int old : { d1, d2 })
        EXPECT_EQ(dirValue(old, "DIR_MOVED_TO").toInt(), newId) << old;
    // The emptied January folder is removed, but the February folder survives because fremd.txt is
    // not a catalogued picture; only its picture and its LoRes subfolder are gone.
    EXPECT_FALSE(QFileInfo::exists(root + "/bilder_24_01_01"));
    // A folder with a foreign file stays, said in red.
    EXPECT_EQ(readAll(root + "/bilder_24_02_01/fremd.txt"), "bleibt");
    EXPECT_FALSE(QFileInfo::exists(root + "/bilder_24_02_01/a.jpg"));
    EXPECT_FALSE(QFileInfo::exists(root + "/bilder_24_02_01/LoRes"));
    EXPECT_TRUE(lineIsRed("bilder_24_02_01 - HiRes Verzeichnis NICHT gelöscht"));
    EXPECT_FALSE(lineIsRed("Datei logisch verschoben"));
    EXPECT_EQ(memoLines().last(), "Strukturänderung abgeschlossen");
    // The log keeps its own spelling "Stukturänderung" under code M08 0049, unlike the memo text.
    EXPECT_EQ(catalogue.countLogLines("[M08 0049] Stukturänderung abgeschlossen"), 1);
    EXPECT_EQ(changeStructure->B_Cancel->text(), "ENDE");
    EXPECT_EQ(catalogue.countLogLines("[M08 0043]"), 2);
    // Every move was settled in the run itself.
    EXPECT_TRUE(QDir(archive::ArchiveWorkFolder()).entryList(QDir::Files).isEmpty());
}

// Swaps the copy entry of the global FileOps table for one that always fails, so every physical
// move in the run fails, then restores the saved table after the click.
TEST_F(ChangeStructure, AFailingMoveKeepsTheRowAndItsDirectory)
{
    const int d1 = addDirectory("bilder_24_01_01");
    const int p1 = addPicture(d1, "bilder_24_01_01", "a.jpg", 2, "2024-01-05T10:00:00");
    const int missingFolder = addDirectory("bilder_24_01_10", false, true);
    const int pm = addPicture(missingFolder, "bilder_24_01_10", "m.jpg", 5, "2024-01-10T10:00:00", false);
    addDirectory("bilder_24_02_01");
    const archive::FileOperations saved = archive::FileOps();
    archive::FileOps().copy = [](const QString &, const QString &) { return false; };
    start();
    archive::FileOps() = saved;
    // With copying failing, a.jpg stays in its folder, its row keeps d1, d1 is not merged and the
    // work folder keeps no leftover entry.
    EXPECT_TRUE(QFileInfo::exists(root + "/bilder_24_01_01/a.jpg"));
    EXPECT_EQ(pictureValue(p1, "B_DIR_ID").toInt(), d1);
    EXPECT_TRUE(dirValue(d1, "DIR_MOVED_TO").isNull());
    EXPECT_TRUE(lineIsRed("a.jpg - Datei konnte nicht verschoben werden"));
    EXPECT_TRUE(QDir(archive::ArchiveWorkFolder()).entryList(QDir::Files).isEmpty());
    // A directory in use whose folder is missing stays unmerged with its pictures.
    EXPECT_TRUE(lineIsRed("bilder_24_01_10 - Verzeichnis nicht vorhanden"));
    EXPECT_EQ(pictureValue(pm, "B_DIR_ID").toInt(), missingFolder);
    EXPECT_TRUE(dirValue(missingFolder, "DIR_MOVED_TO").isNull());
}

// Deleting b.jpg after it is catalogued makes the pre-check find a row without its file; a second
// dialog names the file, and the run ends before any picture or directory changes.
TEST_F(ChangeStructure, AMissingOriginalStopsTheRunBeforeAnythingMoves)
{
    const int d1 = addDirectory("bilder_24_01_01");
    const int p1 = addPicture(d1, "bilder_24_01_01", "a.jpg", 2, "2024-01-05T10:00:00");
    const int d2 = addDirectory("bilder_24_02_01");
    const int p2 = addPicture(d2, "bilder_24_02_01", "b.jpg", 3, "2024-02-05T10:00:00");
    QFile::remove(root + "/bilder_24_02_01/b.jpg");
    // The directory count is taken before the run so the test can prove that no new structure
    // directory was created.
    const int directories = scalar("select count(*) from DIRECTORIES").toInt();
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Dieser Vorgang kann NICHT rückgängig gemacht werden")
            .expectMessage("Die Datei " + root + "/bilder_24_02_01/b.jpg ist nicht vorhanden. "
                "Die Strukturänderung wird abgebrochen");
        changeStructure->B_Start->click();
    }
    EXPECT_TRUE(lineIsRed("Datei nicht vorhanden " + root + "/bilder_24_02_01/b.jpg"));
    EXPECT_TRUE(lineIsRed("Strukturänderung abgebrochen: Datei nicht vorhanden"));
    EXPECT_TRUE(QFileInfo::exists(root + "/bilder_24_01_01/a.jpg"));
    for (const auto &[picture, dir] : { std::pair { p1, d1 }, std::pair { p2, d2 } })
        EXPECT_EQ(pictureValue(picture, "B_DIR_ID").toInt(), dir);
    EXPECT_TRUE(dirValue(d2, "DIR_MOVED_TO").isNull());
    EXPECT_EQ(scalar("select count(*) from DIRECTORIES").toInt(), directories);
    // The button stays at Abbruch because nothing changed; compare the later abort after a partial
    // move, which leaves ENDE.
    EXPECT_EQ(changeStructure->B_Cancel->text(), "Abbruch");
}

// d1 holds a.jpg dated 2024-01-06 and b.jpg dated 2024-01-05; the test expects a.jpg to be handled
// first.
TEST_F(ChangeStructure, AnOriginalGoneDuringTheRunStopsItAtThatPicture)
{
    const int d1 = addDirectory("bilder_24_01_01");
    const int first = addPicture(d1, "bilder_24_01_01", "a.jpg", 2, "2024-01-06T10:00:00");
    const int second = addPicture(d1, "bilder_24_01_01", "b.jpg", 3, "2024-01-05T10:00:00");
    addDirectory("bilder_24_02_01");
    const QString gone = root + "/bilder_24_01_01/b.jpg";
    // The global hook receives import step names; on each "finished" step it deletes b.jpg, so the
    // picture handled after the first move finds its original gone, and later deletions find
    // nothing to remove.
    importsteps::Hook = [&](const char *step) {
        if (QByteArray(step) == "finished")
            QFile::remove(gone);
    };
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Dieser Vorgang kann NICHT rückgängig gemacht werden")
            .expectMessage("Die Datei " + gone + " ist nicht vorhanden");
        changeStructure->B_Start->click();
    }
    // The hook is global, so it is cleared before the assertions to keep it out of later tests.
    importsteps::Hook = nullptr;
    // The picture moved before stays moved; the one without its file keeps its row.
    EXPECT_NE(pictureValue(first, "B_DIR_ID").toInt(), d1);
    EXPECT_EQ(pictureValue(second, "B_DIR_ID").toInt(), d1);
    EXPECT_TRUE(dirValue(d1, "DIR_MOVED_TO").isNull());
    EXPECT_TRUE(lineIsRed("Strukturänderung abgebrochen: Datei nicht vorhanden " + gone));
    EXPECT_FALSE(memoLines().contains("Strukturänderung abgeschlossen"));
    // What moved is in the catalogue: the structure window rebuilds its tree.
    EXPECT_EQ(changeStructure->B_Cancel->text(), "ENDE");
}

// Path correction cuts the archive root from the front of B_FILEPATH. Example: "<ROOT in upper
// case>\bilder_24_01_01\" becomes "bilder_24_01_01\", so the match ignores case and accepts a
// backslash after the root; a relative path stays as it is, and a path that only contains the root
// further in is left whole.
TEST_F(ChangeStructure, PathCorrectionStripsOnlyTheLeadingRoot)
{
    const int dir = addDirectory("bilder_24_01_01");
    const int upper = addPicture(dir, "bilder_24_01_01", "a.jpg", 1);
    const int relative = addPicture(dir, "bilder_24_01_01", "b.jpg", 2);
    const int elsewhere = addPicture(dir, "bilder_24_01_01", "c.jpg", 3);
    const auto setPath = [](int id, const QString &path) {
        exec(QStringLiteral("update BILDER set B_FILEPATH = '%1' where B_ID = %2").arg(path).arg(id));
    };
    setPath(upper, root.toUpper() + "\\bilder_24_01_01\\");
    setPath(relative, "bilder_24_01_01\\");
    setPath(elsewhere, "/anderswo" + root + "/bilder_24_01_01\\");
    changeStructure->B_PfadKorrigieren->click();
    EXPECT_EQ(scalar(QStringLiteral("select B_FILEPATH from BILDER where B_ID = %1").arg(upper)),
        "bilder_24_01_01\\");
    EXPECT_EQ(scalar(QStringLiteral("select B_FILEPATH from BILDER where B_ID = %1").arg(relative)),
        "bilder_24_01_01\\");
    EXPECT_EQ(
        scalar(QStringLiteral("select B_FILEPATH from BILDER where B_ID = %1").arg(elsewhere)),
        "/anderswo" + root + "/bilder_24_01_01\\");
    // After the correction the all-pictures dataset is left closed.
    EXPECT_FALSE(DM->IBDS_AlleBilder.active());
}

// The new directories' disk runs full: the run ends at that picture, told once by the cause;
// what moved so far stays moved, the picture and the directories after it stay as they were.
// The re-creation of the folder tree on a full disk is told by the cause alike.
TEST_F(ChangeStructure, AFullDiskEndsTheRunOnceByItsCause)
{
    const int d1 = addDirectory("bilder_24_01_01");
    const int pa = addPicture(d1, "bilder_24_01_01", "a.jpg", 2, "2024-01-06T10:00:00");
    const int pb = addPicture(d1, "bilder_24_01_01", "b.jpg", 3, "2024-01-05T10:00:00");
    const int d2 = addDirectory("bilder_24_02_01");
    const int pc = addPicture(d2, "bilder_24_02_01", "c.jpg", 4, "2024-02-05T10:00:00");
    // The injected hook returns an errno for each written path: ENOSPC only for b.jpg under the
    // new folder bilder_24_01_06, named after a.jpg of 2024-01-06, the newest picture of the
    // oldest directory; so a.jpg lands, b.jpg fails as disk full and c.jpg is never reached.
    paths::InjectedWriteError = [this](const QString &path) {
        return path.startsWith(root + "/bilder_24_01_06") && path.contains("b.jpg") ? ENOSPC : 0;
    };
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Dieser Vorgang kann NICHT rückgängig gemacht werden")
            .expectMessage("Der Datenträger des Ordners " + root + "/bilder_24_01_06 ist voll");
        changeStructure->B_Start->click();
        // The second message shown (index 1) also carries the abort wording next to the disk-full
        // cause; value() gives an empty string if fewer messages appeared.
        EXPECT_TRUE(
            dialogs.shownMessages().value(1).contains("Die Strukturänderung wird abgebrochen"));
    }
    paths::InjectedWriteError = nullptr;
    const int newId = dirIdOf("bilder_24_01_06");
    EXPECT_EQ(pictureValue(pa, "B_DIR_ID").toInt(), newId);
    EXPECT_TRUE(QFileInfo::exists(root + "/bilder_24_01_06/a.jpg"));
    // The failed picture and the untouched directory after it keep their rows and files, and
    // neither old directory is merged.
    for (const auto &[picture, dirId, file] : { std::tuple { pb, d1, "bilder_24_01_01/b.jpg" },
             std::tuple { pc, d2, "bilder_24_02_01/c.jpg" } }) {
        EXPECT_EQ(pictureValue(picture, "B_DIR_ID").toInt(), dirId) << file;
        EXPECT_TRUE(QFileInfo::exists(root + "/" + file)) << file;
        EXPECT_TRUE(dirValue(dirId, "DIR_MOVED_TO").isNull()) << file;
    }
    EXPECT_TRUE(lineIsRed("b.jpg - Datei konnte nicht verschoben werden: Der Datenträger"));
    // The E08 0004 failure is logged exactly once, not once for each remaining picture.
    EXPECT_EQ(
        catalogue.countLogLines("[E08 0004] b.jpg - Datei konnte nicht verschoben werden: "), 1);
    EXPECT_EQ(changeStructure->B_Cancel->text(), "ENDE");
    EXPECT_TRUE(QDir(archive::ArchiveWorkFolder()).entryList(QDir::Files).isEmpty());
    // No file matching *.part remains in the new folder after the failed write.
    EXPECT_TRUE(QDir(root + "/bilder_24_01_06").entryList({ "*.part" }, QDir::Files).isEmpty());

    // Second half: the folder tree is re-created under a fresh root, where writes to any path
    // containing bilder_24_02_01 report ENOSPC.
    const QString fresh = catalogue.home().root() + "/NeuePlatte";
    QDir().mkpath(fresh);
    // Closing and reopening IBDS_Dirs reloads the directory rows, now including bilder_24_01_06,
    // before the creation dialog runs.
    DM->IBDS_Dirs.close();
    DM->IBDS_Dirs.open();
    structureCreate->E_Archivpfad->setText(fresh);
    paths::InjectedWriteError = [](const QString &path) {
        return path.contains("bilder_24_02_01") ? ENOSPC : 0;
    };
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Der Datenträger des Ordners " + fresh + " ist voll");
        structureCreate->B_Erzeugen->click();
    }
    paths::InjectedWriteError = nullptr;
    EXPECT_EQ(catalogue.countLogLines("[E08 0009] Struktur erzeugen: "), 1);
    // A failed creation leaves the dialog not accepted.
    EXPECT_NE(structureCreate->result(), QDialog::Accepted);
}

// Of the three directories (bilder_24_01_01, the erased bilder_24_02_01 and "/"), exactly two
// folders are expected: the erased one still gets its folder, while "/" gets none.
TEST_F(ChangeStructure, StructureCreationMakesEveryFolderUnderTheNewRoot)
{
    addDirectory("bilder_24_01_01", false, true);
    addDirectory("bilder_24_02_01", true, true);
    addDirectory("/", false, true);
    const QString fresh = catalogue.home().root() + "/NeuePlatte";
    QDir().mkpath(fresh);
    DM->IBDS_Dirs.close();
    DM->IBDS_Dirs.open();
    // A path that does not exist is refused with a message first; the valid root is set only
    // afterwards.
    structureCreate->E_Archivpfad->setText(fresh + "/fehlt");
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Angegebener Pfad nicht erreichbar");
        structureCreate->B_Erzeugen->click();
    }
    structureCreate->E_Archivpfad->setText(fresh);
    ScriptedDialogs dialogs;
    dialogs.expectMessage("Struktur wiederhergestellt, Daten können jetzt restored werden.");
    structureCreate->B_Erzeugen->click();
    EXPECT_TRUE(QFileInfo(fresh + "/bilder_24_01_01").isDir());
    EXPECT_TRUE(QFileInfo(fresh + "/bilder_24_02_01").isDir());
    EXPECT_EQ(QDir(fresh).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    // Success also stores the new root as the ArchiveRoot setting and accepts the dialog.
    EXPECT_EQ(setup.settingPath(settings::PathSetting::ArchiveRoot), fresh);
    EXPECT_EQ(structureCreate->result(), QDialog::Accepted);
}
