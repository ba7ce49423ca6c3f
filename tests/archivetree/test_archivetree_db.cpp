// The archive tree on a catalogue: choosing the receiving directory, starting a new one when the
// folder is missing or the medium would overflow, and finishing a full directory (previews,
// index, the row's statistics).
#include "database/dbhelpers.h"
#include "importer/archivedirectory.h"
#include "importer/importerrors.h"
#include "importer/tf_alternativeplacesdialog.h"
#include "importer/tf_msgfinalizedir.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace archive;

namespace {

// Builds the name the archive gives a directory started today: "bilder_" plus two-digit year,
// month and day, for example bilder_24_05_02 on 2 May 2024.
QString today()
{
    return QStringLiteral("bilder_") + QDate::currentDate().toString(QStringLiteral("yy_MM_dd"));
}

// Gives an empty array when the file cannot be opened, so a missing preview or index makes the
// comparison fail instead of the test stopping.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each byte is 'x', so the file's size equals bytes. ASSERT_TRUE in a void helper only leaves the
// helper, and the test itself goes on.
void writeFile(const QString &path, qsizetype bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

// Each test starts from a connected catalogue, an empty DIRECTORIES table and a fresh archive root
// inside a temporary folder.
class ArchiveTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        catalogue.connect();
        // With no rows left from an earlier test, the first GetArchivDir of each test has to start
        // a new tree.
        exec(QStringLiteral("delete from DIRECTORIES"));
        // The root lies one level below the temporary folder, so a test can point the setting at a
        // missing sibling and check that nothing is created outside.
        root = archiveDir.path() + QStringLiteral("/Archiv");
        ASSERT_TRUE(QDir().mkpath(root));
        setup.setSettingPath(settings::PathSetting::ArchiveRoot, root);
        // Reading the machine settings applied their log level; the debug lines are checked.
        F_Main->LogMemo1.setLevel(2);
    }

    // Draws the next id from B_ID_GEN and stores the file name as both file and picture name. It
    // commits with commitRetaining so that the code under test reads the row, then returns the new
    // id.
    int insertPicture(int dirId, const QString &fileName, const QString &date,
        const QByteArray &lores, const QString &keywords)
    {
        const int id = scalar("select gen_id(B_ID_GEN, 1) from RDB$DATABASE").toInt();
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_DIR_ID, "
                                "B_PICTUREDATE, B_LORES, B_KEYWORDS) values (:ID, :NAME, :NAME, "
                                ":DIR, :DATUM, :LORES, :KW)"));
        q.paramByName("ID").setInteger(id);
        q.paramByName("NAME").setString(fileName);
        q.paramByName("DIR").setInteger(dirId);
        // The date is an ISO string such as "2024-05-02T10:00:00".
        q.paramByName("DATUM").setDateTime(QDateTime::fromString(date, Qt::ISODate));
        q.paramByName("LORES").setBytes(lores);
        q.paramByName("KW").setString(keywords);
        q.execQuery();
        DM->T_Bild.commitRetaining();
        return id;
    }

    // Reads one column of one DIRECTORIES row. The column name is put into the SQL text as given,
    // so only the fixed names used below are passed.
    QVariant dirValue(int dirId, const char *column)
    {
        return scalar(QStringLiteral("select %1 from DIRECTORIES where DIR_ID = %2")
                          .arg(QString::fromLatin1(column))
                          .arg(dirId));
    }

    CatalogueFixture catalogue;
    TF_Setup setup;
    // Removes the whole archive tree when the fixture is destroyed.
    QTemporaryDir archiveDir;
    QString root;
};

} // namespace

TEST_F(ArchiveTree, FirstFileStartsTheTreeAndLaterFilesStayInIt)
{
    // The first call creates today's directory below the root. The returned path ends in a slash,
    // so file names are appended directly.
    const QString first = GetArchivDir(1000, false, 650, QString());
    EXPECT_EQ(first, root + "/" + today() + "/");
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_EQ(catalogue.countLogLines("[M01 0038] Archivverzeichnis angelegt - Erstes oder "
                                      "Reparatur: "
                  + today()),
        1);
    // The new row becomes the active one, and its folder and display name are both today's name.
    const int id = F_Main->Akt_Dir_ID;
    EXPECT_EQ(F_Main->Active_Directory, today());
    EXPECT_EQ(dirValue(id, "DIR_DIRECTORY").toString(), today());
    EXPECT_EQ(dirValue(id, "DIR_NAME").toString(), today());
    EXPECT_EQ(dirValue(id, "DIR_ERASED").toString(), "N");
    EXPECT_TRUE(dirValue(id, "DIR_BILDER_AB_DATUM").isValid());

    // Clearing the id makes the next call look the active directory up in the catalogue again. It
    // has to find the same row, so the table still holds one row and lookup message 0040 is logged
    // once.
    F_Main->Akt_Dir_ID = 0;
    EXPECT_EQ(GetArchivDir(1000, false, 650, QString()), first);
    EXPECT_EQ(F_Main->Akt_Dir_ID, id);
    EXPECT_EQ(catalogue.countLogLines("[M01 0040] aktuelles Archivverzeichnis ermittelt: "), 1);
    EXPECT_EQ(scalar("select count(*) from DIRECTORIES").toInt(), 1);
}

TEST_F(ArchiveTree, MissingFolderStartsARepairDirectoryAndMissingRootFails)
{
    // With no rows in DIRECTORIES there is no active directory, and the warning is logged.
    EXPECT_EQ(GetActiveDirectory(), QString());
    EXPECT_EQ(catalogue.countLogLines("[W01 0005] kein Verzeichnis in der Struktur vorhanden"), 1);

    const QString first = GetArchivDir(0, false, 650, QString());
    const int firstId = F_Main->Akt_Dir_ID;
    // Once the folder is gone the row no longer counts. The next call makes a new row with the
    // same name, so it returns the same path with a different id and logs creation message 0038 a
    // second time.
    ASSERT_TRUE(QDir(first).removeRecursively());
    EXPECT_EQ(GetActiveDirectory(), QString());

    EXPECT_EQ(GetArchivDir(0, false, 650, QString()), first);
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_NE(F_Main->Akt_Dir_ID, firstId);
    EXPECT_EQ(catalogue.countLogLines("[M01 0038]"), 2);

    // A row marked erased no longer receives files.
    exec(QStringLiteral("update DIRECTORIES set DIR_ERASED = 'Y'"));
    EXPECT_EQ(GetActiveDirectory(), QString());

    // Against a missing root, GetArchivDir throws EPictureError and leaves the root uncreated.
    setup.setSettingPath(settings::PathSetting::ArchiveRoot, root + "/fehlt");
    EXPECT_THROW(GetArchivDir(0, false, 650, QString()), EPictureError);
    EXPECT_FALSE(QFileInfo::exists(root + "/fehlt"));
}

TEST_F(ArchiveTree, AFileThatPassesNineTenthsOfTheMediumFinishesTheDirectory)
{
    // The limit used below is nine tenths of 650 × 1,048,576 bytes, that is 613,416,960.
    const QString full = GetArchivDir(0, false, 650, QString());
    const int fullId = F_Main->Akt_Dir_ID;
    {
        // 613,000,000 bytes without using the disk.
        QFile big(full + "big.tif");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(613000000));
    }
    // Two catalogue rows for the directory. The keywords carry markup to check the index escaping,
    // and the second name carries "../" to check where its preview is written.
    insertPicture(fullId, "Mein Bild.jpg", "2024-05-02T10:00:00", "LORES-1",
        "<script>alert(1)</script> Baum & Haus");
    insertPicture(fullId, "../../flucht.jpg", "2023-01-01T08:00:00", "LORES-2", "See");

    // 613,400,000 bytes stay below the limit of 613,416,960.
    EXPECT_EQ(GetArchivDir(400000, false, 650, QString()), full);
    // The directory stays active below the limit and is not finished, so no preview folder exists
    // yet.
    EXPECT_FALSE(QFileInfo::exists(full + "LoRes"));

    // The finish reports through the global F_MsgFinalizeDir. It is reset right after the call, so
    // nothing refers to this stack object once it is gone.
    TF_MsgFinalizeDir progress;
    F_MsgFinalizeDir = &progress;
    // 613,000,000 + 500,000 = 613,500,000 passes 613,416,960. The full directory is finished, and
    // a new one is started under "#1" because today's name is taken.
    const QString next = GetArchivDir(500000, false, 650, QString());
    F_MsgFinalizeDir = nullptr;
    // The bar counts the directory's two catalogue rows and ends at 2, and the dialog is hidden
    // again.
    EXPECT_EQ(progress.ProgressBar1->maximum(), 2);
    EXPECT_EQ(progress.ProgressBar1->value(), 2);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(next, root + "/" + today() + "#1/");
    EXPECT_TRUE(QFileInfo(next).isDir());
    EXPECT_NE(F_Main->Akt_Dir_ID, fullId);
    EXPECT_EQ(F_Main->Active_Directory, today() + "#1");
    // Each of the four finishing messages is logged once.
    for (const char *code : { "[M01 0034]", "[M01 0033]", "[M01 0035]", "[M01 0039]" })
        EXPECT_EQ(catalogue.countLogLines(code), 1) << code;

    // Previews from the catalogue, under safe names inside the directory only.
    EXPECT_EQ(readFile(full + "LoRes/Mein Bild.JPG"), "LORES-1");
    // Only the base name of "../../flucht.jpg" is kept, so its preview lands in LoRes like the
    // other one.
    EXPECT_EQ(readFile(full + "LoRes/flucht.JPG"), "LORES-2");
    EXPECT_FALSE(QFileInfo::exists(root + "/flucht.JPG"));
    EXPECT_FALSE(QFileInfo::exists(archiveDir.path() + "/flucht.JPG"));

    // The index is read as Latin-1.
    const QString html = QString::fromLatin1(readFile(full + "Archiv.htm"));
    EXPECT_TRUE(
        html.startsWith("<title>Pixelhorst:  Inhalt des Backupmediums</title>\r\n<style>\r\n"));
    EXPECT_TRUE(html.contains("<Table Width=\"95%\" CellSpacing=1 CellPadding=1 Border=1><Caption "
                              ">PIXELHORST - BACKUP<br></Caption>\r\n"
                              "<TR><TH>Bild</TH><TH>Verwaltung</TH><TH>Stichworte</TH></TR>\r\n"));
    // The image link uses a backslash and the %20-encoded preview name that GetHtmlJPGName
    // produces.
    EXPECT_TRUE(html.contains("<TD WIDTH=300 ALIGN=right><img src=LoRes\\Mein%20Bild.JPG></TD>"));
    EXPECT_TRUE(html.contains("<br><br><b>Bildname </b><br>Mein Bild.jpg<br><br><br>"
                              "<a href=Mein%20Bild.jpg> HiRes </a></TD>"));
    // The keywords appear HTML-escaped, so no raw tag reaches the index.
    EXPECT_TRUE(html.contains("<TD Align=\"left\" VAlign=\"top\">&lt;script&gt;alert(1)&lt;/"
                              "script&gt; Baum &amp; Haus</TD>"));
    EXPECT_FALSE(html.contains("<script>"));
    // The rows are ordered by picture date, so the 2023 picture comes before the 2024 one.
    EXPECT_LT(html.indexOf("flucht.JPG"), html.indexOf("Mein%20Bild.JPG")); // oldest first
    EXPECT_TRUE(html.endsWith("</TR>\r\n</Table>\r\n"));

    // The row keeps the statistics of the finished folder: its one picture big.tif, and the size
    // with Archiv.htm.
    auto stamp = [&](const char *column) {
        // Formatting to the minute compares the stored dates without seconds.
        return dirValue(fullId, column).toDateTime().toString("yyyy-MM-dd hh:mm");
    };
    EXPECT_EQ(stamp("DIR_BILDER_AB_DATUM"), "2023-01-01 08:00");
    EXPECT_EQ(stamp("DIR_BILDER_BIS_DATUM"), "2024-05-02 10:00");
    // The size holds big.tif and Archiv.htm but not the two 7-byte previews inside LoRes.
    EXPECT_EQ(dirValue(fullId, "DIR_SIZE").toLongLong(),
        613000000 + QFileInfo(full + "Archiv.htm").size());
    // The catalogue rows have no files in the folder, so the count is 1 for big.tif alone.
    EXPECT_EQ(dirValue(fullId, "DIR_ANZBILDER").toInt(), 1);
}

// The forced new directory takes the given name as "bilder_17_12_28". The old, empty directory is
// still finished: it gets an index and, having no pictures, 30 December 1899 for both dates.
TEST_F(ArchiveTree, ForcedNewDirectoryFinishesAnEmptyOneWithTheEmptyDate)
{
    const QString old = GetArchivDir(0, false, 650, QString());
    const int oldId = F_Main->Akt_Dir_ID;
    EXPECT_EQ(GetArchivDir(0, true, 650, "17_12_28"), root + "/bilder_17_12_28/");
    EXPECT_EQ(dirValue(oldId, "DIR_BILDER_AB_DATUM").toDateTime().date(), QDate(1899, 12, 30));
    EXPECT_EQ(dirValue(oldId, "DIR_BILDER_BIS_DATUM").toDateTime().date(), QDate(1899, 12, 30));
    EXPECT_EQ(dirValue(oldId, "DIR_ANZBILDER").toInt(), 0); // LoRes and Archiv.htm hold no picture
    EXPECT_TRUE(QFileInfo(old + "Archiv.htm").isFile());
}

// A plain file named LoRes stands where the preview folder must be made, so the forced finish
// fails. The user sees the message, error 0006 is logged with the root path, EPictureError is
// passed on and closing message 0039 never appears.
TEST_F(ArchiveTree, AFinishThatCannotWriteThePreviewsIsReportedAndPassedOn)
{
    const QString active = GetArchivDir(0, false, 650, QString());
    writeFile(active + "LoRes", 10); // a file where the preview folder belongs
    // Answers the expected message box, so the test does not block on it.
    ScriptedDialogs dialogs;
    dialogs.expectMessage("Archivstruktur existiert nicht - Netzwerk- oder Setupproblem!!");
    EXPECT_THROW(GetArchivDir(0, true, 650, QString()), EPictureError);
    EXPECT_EQ(catalogue.countLogLines(
                  "[E01 0006] Problem beim abschließen des Archivverzeichnisses " + root + "/"),
        1);
    EXPECT_EQ(catalogue.countLogLines("[M01 0039]"), 0);
}

namespace {

// Adds a source folder outside the hot folder, a hot folder with a sub-folder, and a sibling
// "Import2" whose name begins like the hot folder.
class PlacingFiles : public ArchiveTree
{
protected:
    void SetUp() override
    {
        ArchiveTree::SetUp();
        // Both flags are globals that outlive a test, so an earlier answer or cancel would
        // otherwise carry over.
        AlternPlacesYesToAll = false;
        set_break = false;
        source = archiveDir.path() + "/Quelle/";
        hot = archiveDir.path() + "/Import";
        ASSERT_TRUE(QDir().mkpath(source));
        ASSERT_TRUE(QDir().mkpath(hot + "/Urlaub"));
        ASSERT_TRUE(QDir().mkpath(hot + "2"));
        setup.setSettingPath(settings::PathSetting::HotFolder, hot);
        // With all three options off, files are copied into the archive.
        setup.CB_DontMove->setChecked(false);
        setup.CB_DMAddtionalCopy->setChecked(false);
        setup.CB_DMShowCopyDialog->setChecked(false);
    }

    // Writes a 100-byte file, matching the size passed to MovePicOnFilesystem below, and returns
    // its path.
    QString original(const QString &path)
    {
        writeFile(path, 100);
        return path;
    }

    QString source;
    QString hot;
};

} // namespace

TEST_F(PlacingFiles, CopiesUnderAFreeNameAndMovesOnlyFromTheHotFolder)
{
    const QString archive = GetArchivDir(0, false, 650, QString());
    const QString a = original(source + "a.jpg");
    // On a name clash a counter is put before the extension: a.jpg, a1.jpg, a2.jpg. The third copy
    // tries 1 before 2, so counter 1 is logged twice.
    EXPECT_EQ(MovePicOnFilesystem(a, 100), archive + "a.jpg");
    EXPECT_EQ(MovePicOnFilesystem(a, 100), archive + "a1.jpg");
    EXPECT_EQ(MovePicOnFilesystem(a, 100), archive + "a2.jpg");
    EXPECT_TRUE(QFileInfo::exists(a)); // copied, the source stays
    EXPECT_EQ(catalogue.countLogLines("[M01 0041] Datei existiert, Zähler erhöhen: 1"), 2);
    EXPECT_EQ(catalogue.countLogLines("[M01 0043] Bild kopiert: " + a), 3);

    // Keeping in place does not apply to the hot folder and its sub-folders.
    setup.CB_DontMove->setChecked(true);
    const QString fromHot = original(hot + "/Urlaub/h.jpg");
    // Even with keeping in place on, a file from a hot-folder sub-folder is moved: the archive
    // path comes back and the source is gone.
    EXPECT_EQ(MovePicOnFilesystem(fromHot, 100), archive + "h.jpg");
    EXPECT_FALSE(QFileInfo::exists(fromHot));
    EXPECT_EQ(catalogue.countLogLines("[M01 0042] Bild verschoben: " + fromHot), 1);

    // A neighbour whose name merely begins like the hot folder is not part of it.
    const QString neighbour = original(hot + "2/n.jpg");
    // The file in Import2 is kept where it is, its own path comes back, and nothing is written to
    // the archive.
    EXPECT_EQ(MovePicOnFilesystem(neighbour, 100), neighbour);
    EXPECT_TRUE(QFileInfo::exists(neighbour));
    EXPECT_FALSE(QFileInfo::exists(archive + "n.jpg"));
}

TEST_F(PlacingFiles, KeepInPlaceDialogDecidesAndOkForAllIsRemembered)
{
    const QString archive = GetArchivDir(0, false, 650, QString());
    setup.CB_DontMove->setChecked(true);
    setup.CB_DMShowCopyDialog->setChecked(true);
    ScriptedDialogs dialogs;
    // The first dialog chooses item 1 and answers YesToAll. That answer is remembered, so c is
    // handled without a second dialog.
    dialogs.expectModal("TF_AlternativePlacesDialog", [](QDialog *dialog) {
        static_cast<TF_AlternativePlacesDialog *>(dialog)->setItemIndex(1);
        return TF_AlternativePlacesDialog::YesToAll;
    });
    const QString b = original(source + "b.jpg");
    const QString c = original(source + "c.jpg");
    // A kept file returns its own path, yet a copy is also placed in the archive.
    EXPECT_EQ(MovePicOnFilesystem(b, 100), b);
    EXPECT_EQ(MovePicOnFilesystem(c, 100), c); // not asked again
    EXPECT_TRUE(QFileInfo::exists(archive + "b.jpg"));
    EXPECT_TRUE(QFileInfo::exists(archive + "c.jpg"));
    EXPECT_EQ(catalogue.countLogLines("[M01 0xxx] Bild kopiert: "), 2);

    // A new sequence asks again; choice 2 outside the hot folder copies and keeps the source.
    AlternPlacesYesToAll = false;
    // After the flag is reset the dialog comes again. Choice 2, accepted, returns the archive path
    // and leaves the source in place.
    dialogs.expectModal("TF_AlternativePlacesDialog", [](QDialog *dialog) {
        static_cast<TF_AlternativePlacesDialog *>(dialog)->setItemIndex(2);
        return int(QDialog::Accepted);
    });
    const QString d = original(source + "d.jpg");
    EXPECT_EQ(MovePicOnFilesystem(d, 100), archive + "d.jpg");
    EXPECT_TRUE(QFileInfo::exists(d));

    // Rejecting the dialog throws ECancelError, sets set_break and leaves no copy.
    dialogs.expectModal(
        "TF_AlternativePlacesDialog", [](QDialog *) { return int(QDialog::Rejected); });
    const QString e = original(source + "e.jpg");
    EXPECT_THROW(MovePicOnFilesystem(e, 100), ECancelError);
    EXPECT_TRUE(set_break);
    EXPECT_FALSE(QFileInfo::exists(archive + "e.jpg"));
}
