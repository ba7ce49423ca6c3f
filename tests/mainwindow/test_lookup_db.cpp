// Where the lookup finds a picture's file, on real folders: the places in their order, the
// copy back to the source folder, and the single-picture and archive-medium helpers.
#include "../database/dbhelpers.h"
#include "archive/archivewindows.h"
#include "archive/tf_filesearch.h"
#include "importer/tf_copytoorglocation.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

class Lookup : public ::testing::Test
{
protected:
    // Each test gets an archive and a restore folder below a temporary root, with no virtual root
    // and no additional paths. Only the places a test sets up are searched.
    Lookup()
    {
        fx.connect();
        // Level 2, so the lookup's lines that the tests count are written.
        F_Main->LogMemo1.setLevel(2);
        root = QDir(tmp.path()).filePath(QStringLiteral("root"));
        archive = root + QStringLiteral("/Archiv");
        restore = root + QStringLiteral("/Restore");
        QDir().mkpath(archive);
        QDir().mkpath(restore);
        setup.setSettingPath(settings::PathSetting::ArchiveRoot, archive);
        setup.setSettingPath(settings::PathSetting::Restore, restore);
        setup.CB_DontMove->setChecked(false);
        setup.setSettingPath(settings::PathSetting::VirtualRoot, QString());
        setup.LB_DMAddtionalPaths->clear();
        // Directory 501 is live and 502 is marked erased. The tests use them to tell archive
        // places from restore-only places.
        exec(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) values "
                            "(501, 'bilder_17_06_01', 'N')"));
        exec(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) values "
                            "(502, 'cd_1', 'Y')"));
        // Closed so that the directory dataset picks up these rows when it is next opened.
        DM->IBDS_Dirs.close();
    }

    // Creates the file with its parent folders and four bytes of content, and returns the path.
    QString file(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
        return path;
    }

    // B_FILEPATH uses backslashes, alternatives is a list of folders separated by ";", and an
    // empty list is stored as NULL. The retaining commit makes the row visible to the
    // single-picture dataset.
    int row(int dir, const QString &filePath, const QString &alternatives = QString(),
        const QString &name = QStringLiteral("IMG_1.JPG"))
    {
        const int id = scalar(QStringLiteral("select gen_id(B_ID_GEN, 1) from RDB$DATABASE")).toInt();
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_FILEPATH, B_DIR_ID, "
                                "B_ALTERNATIVEFILEPATH, B_PICTURENAME) values (:ID, :NAME, :PATH, "
                                ":DIR, :ALT, 'Urlaub_0007')"));
        q.paramByName(QStringLiteral("ID")).setInteger(id);
        q.paramByName(QStringLiteral("NAME")).setString(name);
        q.paramByName(QStringLiteral("PATH")).setString(filePath);
        q.paramByName(QStringLiteral("DIR")).setInteger(dir);
        if (alternatives.isEmpty())
            q.paramByName(QStringLiteral("ALT")).setNull();
        else
            q.paramByName(QStringLiteral("ALT")).setString(alternatives);
        q.execQuery();
        q.close();
        DM->T_Bild.commitRetaining();
        return id;
    }

    // Looks the row up through the single-picture dataset; nullopt when not found.
    std::optional<QString> find(int id, bool checkOnly = true)
    {
        db::Dataset &single = DM->IBDS_SinglePicture;
        single.close();
        single.paramByName(QStringLiteral("BildID")).setInteger(id);
        single.open();
        QString name;
        if (!F_Main->ThisPictureAvailable(single, name, checkOnly))
            return std::nullopt;
        return name;
    }

    CatalogueFixture fx;
    // The lookup reads its folder settings from setup's widgets and fills copyBack's target field.
    TF_Setup setup;
    TF_CopyToOrgLocation copyBack;
    QTemporaryDir tmp;
    QString root, archive, restore;
};

TEST_F(Lookup, PlacesAreTriedInTheirOrder)
{
    struct Case
    {
        const char *name;
        int dir;
        const char *filePath;
        QStringList existing; // below root
        const char *expected; // below root, empty for not found
    };
    // Backslashes in B_FILEPATH become folders, so "sub\\a" is tried as Archiv/sub/a/IMG_1.JPG
    // before the directory folder Archiv/bilder_17_06_01. For the erased directory 502 the archive
    // copies are ignored, and restore plus path wins over the restore folder alone. A path
    // containing ".." is never tried, even when the file exists.
    const Case cases[] = {
        { "archive + B_FILEPATH", 501, "sub\\a", { "/Archiv/sub/a/IMG_1.JPG",
              "/Archiv/bilder_17_06_01/IMG_1.JPG" }, "/Archiv/sub/a/IMG_1.JPG" },
        { "archive + directory", 501, "", { "/Archiv/bilder_17_06_01/IMG_1.JPG",
              "/Restore/IMG_1.JPG" }, "/Archiv/bilder_17_06_01/IMG_1.JPG" },
        { "erased directory: restore places only", 502, "x\\y", { "/Archiv/cd_1/IMG_1.JPG",
              "/Archiv/x/y/IMG_1.JPG", "/Restore/x/y/IMG_1.JPG" }, "/Restore/x/y/IMG_1.JPG" },
        { "restore folder + name", 502, "x\\y", { "/Restore/IMG_1.JPG" }, "/Restore/IMG_1.JPG" },
        { "nothing found", 501, "x", {}, "" },
        { "\"..\" not tried", 501, "..\\outside", { "/outside/IMG_1.JPG" }, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Folders are cleared between cases so an earlier case's files cannot answer a later one.
        // Each case looks up its own new row.
        QDir(archive).removeRecursively();
        QDir(restore).removeRecursively();
        QDir(root + QStringLiteral("/outside")).removeRecursively();
        for (const QString &f : c.existing)
            file(root + f);
        const int id = row(c.dir, QString::fromUtf8(c.filePath));
        const std::optional<QString> found = find(id);
        // A non-empty expected string means the lookup must succeed.
        if (*c.expected)
            EXPECT_EQ(found.value_or(QStringLiteral("<none>")), root + QString::fromUtf8(c.expected));
        else
            EXPECT_FALSE(found.has_value()) << found.value_or(QString()).toStdString();
    }
    // The skipped ".." path is logged as a warning, with the path as stored.
    EXPECT_GE(fx.countLogLines(QStringLiteral("[W01 0010] Pfad mit \"..\" wird nicht versucht: "
                                              "..\\outside")),
        1);
}

TEST_F(Lookup, OriginalsKeptInPlaceAreFoundUnderAnAdditionalRoot)
{
    setup.CB_DontMove->setChecked(true);
    setup.setSettingPath(settings::PathSetting::VirtualRoot, root + QStringLiteral("/oldroot"));
    setup.LB_DMAddtionalPaths->addItem(root + QStringLiteral("/newdrive"));
    const QString moved = file(root + QStringLiteral("/newdrive/media/fotos/2017/IMG_1.JPG"));
    // "/media/fotos/2017" does not exist as it stands, but the additional root newdrive with it
    // appended does, so the lookup returns that file.
    const int id = row(501, QString(), QStringLiteral("/media/fotos/2017;/gone/later"));
    EXPECT_EQ(find(id).value_or(QString()), moved);

    // The first list entry wins when the file is still there.
    const QString original = file(root + QStringLiteral("/src/IMG_1.JPG"));
    // Here the first list entry exists as given and is returned directly.
    const int direct = row(501, QString(), root + QStringLiteral("/src;/gone"));
    EXPECT_EQ(find(direct).value_or(QString()), original);
}

TEST_F(Lookup, FoundInTheArchiveWhileKeptInPlaceOffersTheCopyBack)
{
    setup.CB_DontMove->setChecked(true);
    // The picture exists only in the archive; its first alternative folder exists but lacks the
    // file.
    const QString inArchive = file(archive + QStringLiteral("/bilder_17_06_01/IMG_1.JPG"));
    const QString source = root + QStringLiteral("/src");
    QDir().mkpath(source);
    const int id = row(501, QString(), source + QStringLiteral(";/elsewhere"));

    // checkOnly: the proposal is prepared, no dialog is shown.
    EXPECT_EQ(find(id, true).value_or(QString()), inArchive);
    // The prepared target is the first alternative folder joined with the file name.
    EXPECT_EQ(copyBack.E_DestFile->text(), source + QStringLiteral("/IMG_1.JPG"));

    ScriptedDialogs dialogs;
    dialogs.expectModal(QStringLiteral("F_CopyToOrgLocation"), [](QDialog *) { return 1; });
    // Without checkOnly the dialog opens. Accepting it copies the file back, while the lookup
    // still returns the archive path.
    EXPECT_EQ(find(id, false).value_or(QString()), inArchive);
    EXPECT_TRUE(QFileInfo::exists(source + QStringLiteral("/IMG_1.JPG")));

    // A file at the target (a name the user typed into the dialog) is never replaced.
    QFile::remove(source + QStringLiteral("/IMG_1.JPG"));
    const QString other = file(root + QStringLiteral("/other.jpg"));
    QFile target(other);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
    target.write("mine");
    target.close();
    // The scripted dialog points the target at an existing file. The copy then fails, the message
    // names that target, and the file keeps its content.
    dialogs.expectModal(QStringLiteral("F_CopyToOrgLocation"), [other](QDialog *d) {
        static_cast<TF_CopyToOrgLocation *>(d)->E_DestFile->setText(other);
        return 1;
    });
    dialogs.expectMessage(QStringLiteral("Das Bild konnte nicht zurückkopiert werden: ") + other);
    EXPECT_EQ(find(id, false).value_or(QString()), inArchive);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("mine"));
}

TEST_F(Lookup, CopyBackTargetFolderMustExist)
{
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("Der Pfad ist nicht vorhanden!"));
    // B_OKClick checks that the target's folder exists. A missing folder shows the message and
    // leaves result 0; an existing one accepts the dialog.
    copyBack.E_DestFile->setText(root + QStringLiteral("/missing/IMG_1.JPG"));
    copyBack.setResult(0);
    copyBack.B_OKClick();
    EXPECT_EQ(copyBack.result(), 0);
    copyBack.E_DestFile->setText(root + QStringLiteral("/IMG_1.JPG"));
    copyBack.B_OKClick();
    EXPECT_EQ(copyBack.result(), int(QDialog::Accepted));
}

TEST_F(Lookup, SinglePictureByIdAndTheCurrentPicturesFacts)
{
    QString name = QStringLiteral("x");
    EXPECT_FALSE(F_Main->APictureDataViaID(999999, name));
    const int missing = row(501, QStringLiteral("nowhere"));
    // A known row whose file is nowhere returns true with an empty name. Once the archive file
    // exists, the name is filled.
    EXPECT_TRUE(F_Main->APictureDataViaID(missing, name));
    EXPECT_TRUE(name.isEmpty());
    const QString there = file(archive + QStringLiteral("/bilder_17_06_01/IMG_1.JPG"));
    EXPECT_TRUE(F_Main->APictureDataViaID(missing, name));
    EXPECT_EQ(name, there);

    // The current picture of the shared data source.
    DM->DS_AlleBilder.setDataset(&DM->IBDS_SinglePicture);
    EXPECT_TRUE(F_Main->ThisPictureName(name));
    EXPECT_EQ(name, there);
    // Built from the picture name and the extension of the stored file name: Urlaub_0007 plus
    // .JPG.
    EXPECT_EQ(F_Main->ThisPictureNewFileName(), QStringLiteral("Urlaub_0007.JPG"));
    // True while no DIR2AM row links directory 501 to a medium, and false once one does.
    EXPECT_TRUE(F_Main->ThisPictureArchived());
    exec(QStringLiteral("insert into ARCHIVMEDIEN (AM_ID, AM_CDNUMMER) values (1, 1)"));
    exec(QStringLiteral("insert into DIR2AM (DIR2AM_DIRID, DIR2AM_AMID) values (501, 1)"));
    EXPECT_FALSE(F_Main->ThisPictureArchived());
    // Reset so the shared data source does not keep pointing at this dataset.
    DM->DS_AlleBilder.setDataset(nullptr);
}

TEST_F(Lookup, NotFoundAnywhereTheSearchWindowForMediaIsTheLastResort)
{
    TF_FileSearch search;
    // The lookup opens its search through the global F_FileSearch, so the local window is
    // installed here and removed again at the end.
    F_FileSearch = &search;
    const int missing = row(501, QStringLiteral("nowhere"));
    QString name;
    ASSERT_TRUE(F_Main->APictureDataViaID(missing, name)); // positions the single picture
    DM->DS_AlleBilder.setDataset(&DM->IBDS_SinglePicture);
    const QString onMedium = file(root + QStringLiteral("/Medium/IMG_1.JPG"));
    {
        ScriptedDialogs dialogs;
        // With the file found nowhere, the search window shows the file name, the restore folder
        // with a trailing slash as the source, and a hint that the archive was searched. The path
        // it returns in BildMitPfad becomes the picture's name and is logged.
        dialogs.expectModal(QStringLiteral("TF_FileSearch"), [&](QDialog *) {
            EXPECT_EQ(search.L_BildName->text(), QStringLiteral("IMG_1.JPG"));
            EXPECT_EQ(search.DE_Quelle->text(), restore + QLatin1Char('/'));
            EXPECT_EQ(search.L_Hinweis->text(),
                QStringLiteral("Das Bild konnte im Archiv nicht gefunden werden"));
            search.BildMitPfad = onMedium;
            return int(QDialog::Accepted);
        });
        EXPECT_TRUE(F_Main->ThisPictureName(name));
        EXPECT_TRUE(dialogs.allAnswered());
    }
    EXPECT_EQ(name, onMedium);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0062] Bild auf Archivmedium gefunden: ")
                  + onMedium),
        1);
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal(QStringLiteral("TF_FileSearch"), [](QDialog *) { return 0; });
        // A rejected search makes the by-id lookup fail.
        EXPECT_FALSE(F_Main->APictureNameViaID(DM->IBDS_SinglePicture, missing, name));
    }
    // A picture of an erased directory was never looked for in the archive: no such hint.
    const int onCd = row(502, QStringLiteral("nowhere"));
    ASSERT_TRUE(F_Main->APictureDataViaID(onCd, name));
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal(QStringLiteral("TF_FileSearch"), [&](QDialog *) {
            EXPECT_TRUE(search.L_Hinweis->text().isEmpty());
            return 0;
        });
        EXPECT_FALSE(F_Main->ThisPictureName(name));
    }
    DM->DS_AlleBilder.setDataset(nullptr);
    // Cleared before the local search window is destroyed.
    F_FileSearch = nullptr;
}

TEST_F(Lookup, TheArchiveWindowsLookThroughTheMainWindow)
{
    const int id = row(501, QStringLiteral("nowhere"));
    const QString restored = file(restore + QStringLiteral("/IMG_1.JPG"));
    QString name;
    ASSERT_TRUE(F_Main->APictureDataViaID(id, name));
    // Once the hooks are connected, archive::ThisPictureAvailable() hands out a lookup that finds
    // the restored file just as the main window's own lookup does.
    F_Main->ConnectDataModuleHooks();
    EXPECT_TRUE(archive::ThisPictureAvailable()(DM->IBDS_SinglePicture, name, true));
    EXPECT_EQ(name, restored);
}

} // namespace
