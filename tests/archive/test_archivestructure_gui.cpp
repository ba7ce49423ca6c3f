// The archive structure window on a catalogue: the tree's texts and images, which actions a
// node enables, a missing archive root, removing a medium, and the search for pictures without
// original.
#include "archivefixture.h"
#include "controls/formlookup.h"
#include "export/tf_galeriegrid.h"
#include "archive/archivewindows.h"
#include "importer/archivedirectory.h"
#include "importer/importerrors.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>

namespace {

// Takes the next id from AM_ID_GEN, inserts the medium with that id, links it to the directory in
// DIR2AM and returns the id for later links such as BILD2AM.
int addMedium(int dirId, const QString &name, int number)
{
    const int id = scalar("select gen_id(AM_ID_GEN, 1) from RDB$DATABASE").toInt();
    exec(QStringLiteral("insert into ARCHIVMEDIEN (AM_ID, AM_DIR_ID, AM_CDNAME, AM_CDNUMMER) "
                        "values (%1, %2, '%3', %4)")
             .arg(id)
             .arg(dirId)
             .arg(name)
             .arg(number));
    exec(QStringLiteral("insert into DIR2AM (DIR2AM_DIRID, DIR2AM_AMID) values (%1, %2)")
             .arg(dirId)
             .arg(id));
    return id;
}

// Column-0 texts of a node's direct children, in tree order.
QStringList childTexts(QTreeWidgetItem *node)
{
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

class ArchiveStructure : public ArchiveFixture
{
};

} // namespace

TEST_F(ArchiveStructure, TreeTextsImagesAndTheActionsEachNodeEnables)
{
    const int plain = addDirectory("bilder_22_01_01");
    const int erased = addDirectory("bilder_23_01_01", true, true);
    const int old = addDirectory("bilder_24_01_01");
    const int active = addDirectory("bilder_24_06_01");
    // 1024 is shown as "1024 Byte" and 1025 as "1,00 KB", so exactly 1024 still counts as bytes.
    exec(QStringLiteral("update DIRECTORIES set DIR_SIZE = 1024 where DIR_ID = %1").arg(plain));
    exec(QStringLiteral("update DIRECTORIES set DIR_SIZE = 1025 where DIR_ID = %1").arg(old));
    // Above 2 GiB the stored low 32 bits read as negative; they are shown unsigned.
    exec(QStringLiteral("update DIRECTORIES set DIR_SIZE = -1073741824 where DIR_ID = %1")
             .arg(erased));
    addMedium(erased, "Alt", 3);
    addMedium(old, "Urlaub", 7);
    addMedium(old, "", 8); // a medium without name has no node
    addMedium(active, "Neu", 9);
    writeAll(root + "/bilder_24_06_01/a.jpg", QByteArray(3000, 'a'));
    // Its preview, in the folder the archive keeps for them, is no picture of its own.
    writeAll(root + "/bilder_24_06_01/LoRes/a.JPG", QByteArray(300, 'p'));

    showWindow();
    // Directories are listed in descending order of their names, here also the reverse of the
    // order they were added.
    QTreeWidgetItem *top = window->TV_Struktur->topLevelItem(0);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->text(0), "*Pixelhorst*");
    EXPECT_EQ(TF_Archivstruktur::NodeImage(top), TF_Archivstruktur::ImgRoot);
    ASSERT_EQ(childTexts(top),
        QStringList({ "bilder_24_06_01", "bilder_24_01_01", "bilder_23_01_01",
            "bilder_22_01_01" }));
    EXPECT_EQ(TF_Archivstruktur::NodeImage(top->child(0)), TF_Archivstruktur::ImgDirectoryWithMedia);
    EXPECT_EQ(TF_Archivstruktur::NodeImage(top->child(2)), TF_Archivstruktur::ImgErased);
    EXPECT_EQ(TF_Archivstruktur::NodeImage(top->child(3)), TF_Archivstruktur::ImgDirectory);

    // The active directory's figures are measured when the tree is built.
    const QStringList activeInfo = childTexts(top->child(0)->child(0));
    // Measured from disk: a.jpg's 3000 bytes / 1024 = 2.93 KB with one picture. Counting the
    // 300-byte preview would give 3.22 KB and two pictures.
    EXPECT_EQ(activeInfo.value(2), "(Größe) 2,93 KB");
    EXPECT_EQ(activeInfo.value(3), "(Anzahl) 1");
    EXPECT_EQ(childTexts(top->child(3)->child(0)).value(2), "(Größe) 1024 Byte");
    EXPECT_EQ(childTexts(top->child(1)->child(0)).value(2), "(Größe) 1,00 KB");
    EXPECT_EQ(childTexts(top->child(2)->child(0)).value(2), "(Größe) 3,00 GB");
    // Each directory's information node holds six lines: created at, created by, size, count,
    // first and last picture.
    const QStringList info = childTexts(top->child(1)->child(0));
    ASSERT_EQ(info.size(), 6);
    EXPECT_TRUE(info[0].startsWith("(erstellt am) "));
    EXPECT_EQ(info[1], "(erstellt von) SYSDBA");
    EXPECT_TRUE(info[4].startsWith("(Bilder ab) "));
    EXPECT_TRUE(info[5].startsWith("(Bilder bis) "));

    // The second child of a directory with media is its media branch; each medium shows as "CD
    // <number> (<name>)", and the unnamed medium 8 is missing.
    QTreeWidgetItem *media = top->child(1)->child(1);
    EXPECT_EQ(media->text(0), "Medien");
    EXPECT_EQ(TF_Archivstruktur::NodeImage(media), TF_Archivstruktur::ImgMediaBranch);
    ASSERT_EQ(childTexts(media), QStringList({ "CD 7 (Urlaub)" }));
    QTreeWidgetItem *medium = media->child(0);
    EXPECT_EQ(TF_Archivstruktur::NodeData(medium).NodeKind, 2);
    EXPECT_EQ(childTexts(medium).value(1), "(erstellt von) SYSDBA");
    // A directory without media has only its information node.
    EXPECT_EQ(top->child(3)->childCount(), 1); // no media branch

    struct Case
    {
        const char *name;
        QTreeWidgetItem *node;
        bool backup, restore, loeschen, removeCD, drucken;
    };
    const Case cases[] = {
        { "root", top, false, false, false, false, false },
        { "directory without media", top->child(3), true, false, false, false, false },
        { "older directory with media", top->child(1), true, true, true, false, false },
        { "its information line", top->child(1)->child(0)->child(2), true, true, true, false,
            false },
        { "active directory with media", top->child(0), true, true, false, false, false },
        { "erased directory", top->child(2), false, true, false, false, false },
        { "medium node", medium, true, true, true, true, true },
    };
    for (const Case &c : cases) {
        // A click recomputes the enabled actions; A_HTML always follows A_Backup, and creating the
        // structure stays off while the root exists.
        window->TV_StrukturClick(c.node);
        EXPECT_EQ(window->A_Backup->isEnabled(), c.backup) << c.name;
        EXPECT_EQ(window->A_HTML->isEnabled(), c.backup) << c.name;
        EXPECT_EQ(window->A_Restore->isEnabled(), c.restore) << c.name;
        EXPECT_EQ(window->A_Loeschen->isEnabled(), c.loeschen) << c.name;
        EXPECT_EQ(window->A_RemoveCD->isEnabled(), c.removeCD) << c.name;
        EXPECT_EQ(window->A_Drucken->isEnabled(), c.drucken) << c.name;
        EXPECT_FALSE(window->A_CreateStructure->isEnabled()) << c.name;
    }
    // The click made the node's directory the one the actions work on.
    window->TV_StrukturClick(top->child(3));
    // Clicking a directory node also moves IBDS_Dirs onto that directory's row.
    EXPECT_EQ(DM->IBDS_Dirs.fieldByName("DIR_ID").asInteger(), plain);
    EXPECT_EQ(catalogue.countLogLines("[M08 0002] Fenster Archivstruktur geöffnet"), 1);
    window->hide();
    // Hiding the window writes the closing line, exactly once.
    EXPECT_EQ(catalogue.countLogLines("[M08 0003] Fenster Archivstruktur geschlossen"), 1);
}

TEST_F(ArchiveStructure, MissingRootLeavesOnlyStructureCreation)
{
    const int dir = addDirectory("bilder_24_01_01");
    setup.setSettingPath(settings::PathSetting::ArchiveRoot, root + "/fehlt");
    ScriptedDialogs dialogs;
    // The missing root is announced once when the window opens; from then on only structure
    // creation is enabled.
    dialogs.expectMessage("Archivstruktur existiert nicht - Netzwerk- oder Setupproblem!!");
    showWindow();
    EXPECT_TRUE(window->StructureMissing);
    EXPECT_TRUE(window->A_CreateStructure->isEnabled());
    for (QAction *a : { window->A_Backup, window->A_Loeschen, window->A_Restore, window->A_HTML,
             window->A_Drucken, window->A_RemoveCD })
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // Clicking a directory does not bring the other actions back while the root is missing.
    clickDirectory(dir);
    EXPECT_FALSE(window->A_Backup->isEnabled());
    EXPECT_TRUE(window->A_CreateStructure->isEnabled());
    EXPECT_EQ(catalogue.countLogLines("[M08 0001]"), 1);
}

// A new archive whose root is missing: said, offered, made; closing an active directory that
// does not exist is neither offered nor asked about.
TEST_F(ArchiveStructure, MissingRootOfAnArchiveWithoutDirectoriesIsMadeOnRequest)
{
    // Two levels are missing here, so creating the root must make its parent too.
    const QString missing = root + "/fehlt/Archiv";
    setup.setSettingPath(settings::PathSetting::ArchiveRoot, missing);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Archivstruktur existiert nicht - Netzwerk- oder Setupproblem!!");
        showWindow();
    }
    EXPECT_TRUE(window->StructureMissing);
    EXPECT_TRUE(window->A_CreateStructure->isEnabled());
    EXPECT_FALSE(window->A_ForceNewDirectory->isEnabled());
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Archivstruktur existiert nicht - Netzwerk- oder Setupproblem!!");
        // Forcing the action on while the root is missing only repeats the message and creates
        // nothing.
        window->A_ForceNewDirectory->setEnabled(true);
        window->A_ForceNewDirectory->trigger();
    }
    EXPECT_FALSE(QFileInfo::exists(missing));

    // "Ja" makes the folder; with no directory to re-create, the window stays open.
    {
        ScriptedDialogs dialogs;
        // Answering "Ja" creates the folder and clears the missing state, which enables a new
        // active directory.
        dialogs.expectMessage("Der Archivordner existiert nicht", dialogs::Answer::Yes);
        window->A_CreateStructure->trigger();
    }
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->StructureMissing);
    EXPECT_FALSE(window->A_CreateStructure->isEnabled());
    EXPECT_TRUE(window->A_ForceNewDirectory->isEnabled());
    EXPECT_EQ(catalogue.countLogLines("[M08 0059] Archivordner angelegt: "), 1);

    // No active directory: the question is about a new one, which is then started.
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Es gibt noch kein aktives Verzeichnis");
        window->A_ForceNewDirectory->trigger();
        // With no active directory there is nothing to close, so no question about free space is
        // asked.
        EXPECT_FALSE(dialogs.shownMessages().join('\n').contains("Platz"));
    }
    // The new directory is recorded, its folder exists under the root, and the tree shows it as
    // its only directory.
    EXPECT_EQ(scalar("select count(*) from DIRECTORIES").toInt(), 1);
    const QString created = scalar("select DIR_DIRECTORY from DIRECTORIES").toString();
    EXPECT_TRUE(QFileInfo(missing + "/" + created).isDir());
    EXPECT_EQ(window->TV_Struktur->topLevelItem(0)->childCount(), 1);
}

// With directories recorded, the made root gets their folders back through the structure dialog.
TEST_F(ArchiveStructure, MissingRootWithDirectoriesIsMadeAndFilledWithTheirFolders)
{
    addDirectory("bilder_24_01_01");
    addDirectory("bilder_24_06_01");
    const QString missing = root + "/neu";
    setup.setSettingPath(settings::PathSetting::ArchiveRoot, missing);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Archivstruktur existiert nicht");
        showWindow();
    }
    ScriptedDialogs dialogs;
    dialogs.expectMessage("Der Archivordner existiert nicht", dialogs::Answer::Yes)
        .expectModal("TF_StructureCreate", [](QDialog *d) {
            d->show(); // shows the archive root it offers
            d->findChild<QPushButton *>("B_Erzeugen")->click();
            return d->result();
        })
        .expectMessage("Struktur wiederhergestellt");
    window->A_CreateStructure->trigger();
    EXPECT_TRUE(QFileInfo(missing + "/bilder_24_01_01").isDir());
    EXPECT_TRUE(QFileInfo(missing + "/bilder_24_06_01").isDir());
    // Restoring the folders leaves the configured archive root unchanged.
    EXPECT_EQ(setup.settingPath(settings::PathSetting::ArchiveRoot), missing);
}

TEST(ArchiveFailureText, FailuresWithoutTextOfTheirOwnStillSaySomething)
{
    const QString missing = archive::StructureMissingText();
    // An EPictureError without a message falls back to the missing-structure text; a second
    // argument is appended on a new line, and a first argument is the whole text.
    EXPECT_EQ(archive::FailureText(EPictureError()), missing);
    EXPECT_EQ(archive::FailureText(EPictureError({}, "Kein Platz auf dem Gerät")),
        missing + "\nKein Platz auf dem Gerät");
    EXPECT_EQ(archive::FailureText(EPictureError("Datei fehlt")), "Datei fehlt");
    // Any other exception with an empty message still gets a fixed text.
    EXPECT_EQ(archive::FailureText(std::runtime_error("")), "Unbekannter Fehler");
}

TEST_F(ArchiveStructure, MissingActiveFolderStartsANewActiveDirectory)
{
    addDirectory("bilder_24_01_01", false, true);
    showWindow();
    // Opening the window logs [M08 0034] once and leaves two directories in the tree, with no
    // missing-structure state.
    EXPECT_EQ(catalogue.countLogLines("[M08 0034]"), 1);
    EXPECT_EQ(window->TV_Struktur->topLevelItem(0)->childCount(), 2);
    EXPECT_FALSE(window->StructureMissing);
}

TEST_F(ArchiveStructure, RemovingTheOnlyMediumAsksOnceMore)
{
    const int dir = addDirectory("bilder_24_01_01");
    addDirectory("bilder_24_06_01");
    const int medium = addMedium(dir, "Urlaub", 4);
    const int picture = addPicture(dir, "bilder_24_01_01", "a.jpg", 1);
    exec(QStringLiteral("insert into BILD2AM (B2AM_BID, B2AM_AMID) values (%1, %2)")
             .arg(picture)
             .arg(medium));
    showWindow();
    // bilder_24_01_01 sorts second, so it is child 1; its media branch is child 1 and the medium
    // the first entry there.
    QTreeWidgetItem *dirNode = window->TV_Struktur->topLevelItem(0)->child(1);
    QTreeWidgetItem *node = dirNode->child(1)->child(0);
    // The remove action works on the tree's current item, so it is selected first.
    window->TV_Struktur->setCurrentItem(node);

    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("endgültig aus der Datenbank gelöscht")
            .expectMessage("Dies ist das einzige Archivmedium, wirklich löschen??",
                dialogs::Answer::Cancel);
        // Cancelling the second question leaves the medium in the database.
        window->A_RemoveCDExecute();
    }
    EXPECT_EQ(scalar("select count(*) from ARCHIVMEDIEN").toInt(), 1);

    ScriptedDialogs dialogs;
    dialogs.expectMessage("endgültig aus der Datenbank gelöscht")
        .expectMessage("Dies ist das einzige Archivmedium, wirklich löschen??")
        .expectMessage("Das Löschen kann nicht rückgängig gemacht werden, fortfahren");
    // After all three confirmations, the medium, its directory link and its picture links are
    // deleted, and its node leaves the tree.
    window->A_RemoveCDExecute();
    EXPECT_EQ(scalar("select count(*) from ARCHIVMEDIEN").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from DIR2AM").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from BILD2AM").toInt(), 0);
    EXPECT_EQ(dirNode->child(1)->childCount(), 0);
    EXPECT_EQ(catalogue.countLogLines("[M08 0012]"), 1);
}

TEST_F(ArchiveStructure, MissingOriginalsBecomeASearchResult)
{
    const int dir = addDirectory("bilder_24_01_01");
    const int erased = addDirectory("bilder_23_01_01", true, true);
    addPicture(dir, "bilder_24_01_01", "da.jpg", 1);
    // Pictures of an erased directory live on their media and are never counted.
    addPicture(erased, "bilder_23_01_01", "ausgelagert.jpg", 2, "2023-01-01T00:00:00", false);
    showWindow();
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Alle Originaldateien wurden gefunden");
        // With only da.jpg counted, every original is found and the search ends with a message.
        window->A_DeleteMissingPicturesExecute();
    }
    // More than one IN list of the server can hold.
    exec(QStringLiteral("execute block as declare i int = 0; begin while (i < 1600) do begin "
                        "insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_DIR_ID, "
                        "B_CREATEUSER) values (gen_id(B_ID_GEN, 1), 'fehlt' || :i || '.jpg', "
                        "'fehlt', %1, 'SYSDBA'); i = i + 1; end end")
             .arg(dir));
    // The gallery follows the result when the settings ask for it.
    setup.CB_GalerieAfterSearch->setChecked(true);
    TF_GalerieGrid gallery;
    gallery.setObjectName(FormObjectName(u"TF_GalerieGrid"));
    ScriptedDialogs dialogs;
    // All 1600 inserted rows have no file and are found at once, then opened as a search result
    // after confirmation.
    dialogs.expectMessage("1600 Bilder gefunden - aktivieren?")
        .expectMessage("Bilder ohne Originaldatei als Suchergebnis geöffnet");
    window->A_DeleteMissingPicturesExecute();
    EXPECT_TRUE(gallery.isVisible());
    // The gallery is switched to IBDS_SuchBilder with mode 3, counts all 1600 pictures and starts
    // at the first; Backup is disabled.
    EXPECT_EQ(F_Main->GalerieCaption, "Galerie: Gesuchte Bilder");
    EXPECT_EQ(DM->DS_AlleBilder.dataset(), &DM->IBDS_SuchBilder);
    EXPECT_TRUE(DM->IBDS_SuchBilder.active());
    EXPECT_EQ(F_Main->DatasetMode, 3);
    EXPECT_EQ(F_Main->Ges_Bilder, 1600);
    EXPECT_EQ(F_Main->StatusText(3), "Bild 1 von 1600");
    EXPECT_FALSE(window->A_Backup->isEnabled());
    // The gallery is hidden and the search dataset closed so neither reaches later tests.
    gallery.hide();
    DM->IBDS_SuchBilder.close();
}

TEST_F(ArchiveStructure, FileSearchFindsTheOriginalOnEitherKindOfMedium)
{
    const int dir = addDirectory("bilder_24_01_01", true, true);
    addPicture(dir, "bilder_24_01_01", "a.jpg", 1, "2024-01-01T00:00:00", false);
    DM->IBDS_Dirs.open();
    ASSERT_TRUE(DM->IBDS_Dirs.locate("DIR_ID", dir));
    writeAll(restore + "/medium1/bilder_24_01_01/a.jpg", "unter dem Verzeichnis");
    writeAll(restore + "/medium2/a.jpg", "an der Wurzel");

    fileSearch->L_BildName->setText("a.jpg");
    fileSearch->DE_Quelle->setText(restore + "/medium1/");
    fileSearch->show();
    // The notice about missing media is shown for this directory.
    EXPECT_FALSE(fileSearch->L_KeineMedien->isHidden());
    fileSearch->B_OK->click();
    EXPECT_EQ(fileSearch->result(), QDialog::Accepted);
    // The original is looked for in the chosen folder under the directory's name first.
    EXPECT_EQ(fileSearch->BildMitPfad, restore + "/medium1/bilder_24_01_01/a.jpg");

    // The folder chosen last is the restore folder of the next search.
    fileSearch->show();
    // Showing the dialog again clears the previous result.
    EXPECT_TRUE(fileSearch->BildMitPfad.isEmpty());
    fileSearch->DE_Quelle->setText(restore + "/medium2");
    // Finishing the edit stores the folder as the restore setting for the next search.
    Q_EMIT fileSearch->DE_Quelle->editingFinished();
    EXPECT_EQ(setup.settingPath(settings::PathSetting::Restore), restore + "/medium2");
    fileSearch->B_OK->click();
    // Here the file lies at the medium's root and is found there; the successful load is logged
    // once in all.
    EXPECT_EQ(fileSearch->BildMitPfad, restore + "/medium2/a.jpg");
    EXPECT_EQ(catalogue.countLogLines("[M09 0001] HiRes geladen"), 1);

    // A folder without the file keeps the dialog open; a name from the catalogue stays inside it.
    fileSearch->show();
    // Although medium2/a.jpg exists, a name reaching outside the chosen folder with ".." is not
    // followed.
    fileSearch->L_BildName->setText("../medium2/a.jpg");
    QDir().mkpath(restore + "/leer");
    fileSearch->DE_Quelle->setText(restore + "/leer/");
    ScriptedDialogs dialogs;
    dialogs.expectMessage("Bild konnte im angegebenen Pfad nicht gefunden werden");
    // The result is reset first, so the following checks show the dialog stayed open without
    // accepting.
    fileSearch->setResult(0);
    fileSearch->B_OK->click();
    EXPECT_TRUE(fileSearch->BildMitPfad.isEmpty());
    EXPECT_TRUE(fileSearch->isVisible());
    EXPECT_EQ(catalogue.countLogLines("[M09 0002] HiRes nicht gefunden"), 1);
    fileSearch->hide();
}
