// What the main window says about the rows on show, as a user drives it: the position text of
// the status bar and the checked mode button after a personal folder without pictures, a quick
// search without hits and imports shown as they come in; the current picture's size.
#include "../database/dbhelpers.h"
#include "mainwindow/tf_main.h"
#include "search/tf_suchen2.h"
#include "mainwindow/tf_persfolder.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/importsession.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The scripted dialogs, noting what the status bar said while each message was up.
class WatchingDialogs : public ScriptedDialogs
{
public:
    dialogs::Answer message(dialogs::MsgType type, const QString &text, dialogs::Buttons buttons,
        QWidget *parent) override
    {
        statusDuringMessage << F_Main->StatusText(3);
        return ScriptedDialogs::message(type, text, buttons, parent);
    }
    QStringList statusDuringMessage;
};

class ShownRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx.connect();
        PrepareImport(dir.filePath(QStringLiteral("Archiv")));
        F_Main->User_Allow_Insert = true;
        F_Main->BindPictureDataSource();
        for (const char *name : { "Hafen", "Leuchtturm", "Strand" })
            pictures << picture(QString::fromLatin1(name));
        withPictures = folder(QStringLiteral("Urlaub"));
        empty = folder(QStringLiteral("Noch leer"));
        for (int id : pictures.mid(0, 2))
            exec(QStringLiteral("insert into PICTURE_IN_FOLDER (PIF_ID, PIF_FOLDER_ID, PIF_BILD_ID) "
                                "values (gen_id(PIF_ID_GEN, 1), %1, %2)")
                     .arg(withPictures)
                     .arg(id));
        DM->T_Bild.commitRetaining();
        folders.setObjectName(QStringLiteral("F_PersFolder"));
    }

    static int picture(const QString &name)
    {
        const int id = scalar(QStringLiteral("select gen_id(B_ID_GEN, 1) from RDB$DATABASE")).toInt();
        exec(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_PICTUREDATE, "
                            "B_FILESIZE) values (%1, '%2.jpg', '%2', '2024-06-%3 12:00:00', %4)")
                 .arg(id)
                 .arg(name)
                 .arg(10 + id % 10)
                 .arg(10203859 + id));
        return id;
    }
    static int folder(const QString &name)
    {
        const int id = scalar(QStringLiteral("select gen_id(F_ID_GEN, 1) from RDB$DATABASE")).toInt();
        exec(QStringLiteral("insert into FOLDERS (F_ID, F_FOLDERNAME, F_FOLDERPARENT, F_FOLDERSORT) "
                            "values (%1, '%2', 0, %1)")
                 .arg(id)
                 .arg(name));
        return id;
    }
    // One picture through the import, with "Importierte Bilder sofort zeigen" on.
    void import(const QString &name)
    {
        const QString file = fixtures::writeFile(
            dir.filePath(QStringLiteral("Kamera/") + name), fixtures::jpeg({ 64, 48 }));
        F_Main->ShowImportDirect = true;
        F_Main->MovePicToDatabase(file, QFileInfo(file).size(), true, 0, TBildKeyWordItem());
    }
    // The mode buttons that are checked, by name.
    // Neither sizes nor the archive state of a picture, and the picture actions off.
    static void expectNoPictureShown()
    {
        EXPECT_EQ(F_Main->L_HiResSize->text(), QString());
        EXPECT_EQ(F_Main->L_LoResSize->text(), QString());
        EXPECT_EQ(F_Main->L_ArchivStatus->text(), QString());
        EXPECT_FALSE(F_Main->A_HiResView->isEnabled());
        EXPECT_FALSE(F_Main->A_HiResExport->isEnabled());
    }

    static QStringList checkedModes()
    {
        QStringList checked;
        for (QAction *a : { F_Main->A_ModeStandBy, F_Main->A_ModeAllPics, F_Main->A_ModeNewPics,
                 F_Main->A_ModeSearchPic, F_Main->A_ModeFolder })
            if (a->isChecked())
                checked << a->objectName();
        return checked;
    }
    static QString status() { return F_Main->StatusText(3); }

    CatalogueFixture fx;
    TF_Setup setup;
    QTemporaryDir dir;
    TF_PersFolder folders;
    QList<int> pictures;
    int withPictures = 0;
    int empty = 0;
};

} // namespace

TEST_F(ShownRows, CountAndModeDescribeTheRowsOnShow)
{
    F_Main->A_ModeAllPics->trigger();
    DM->IBDS_AlleBilder.next();
    ASSERT_EQ(status(), QStringLiteral("Bild 2 von 3"));
    // The original's size reads as the other sizes do, not as a bare byte count.
    const qint64 size = DM->IBDS_AlleBilder.fieldByName(QStringLiteral("B_FILESIZE")).asInt64();
    EXPECT_EQ(F_Main->L_HiResSize->text(), FilesizeToString(size));
    EXPECT_TRUE(F_Main->L_HiResSize->text().endsWith(QStringLiteral(" MByte")));

    // The personal folders window on a folder without pictures, then its mode.
    folders.show();
    folders.SelectFolder(empty);
    F_Main->A_ModeFolder->trigger();
    EXPECT_EQ(F_Main->DatasetMode, 4);
    EXPECT_EQ(status(), QStringLiteral("Bild 0 von 0"));
    EXPECT_EQ(checkedModes(), QStringList { QStringLiteral("A_ModeFolder") });
    // Another folder in the same mode, and back to the empty one.
    folders.SelectFolder(withPictures);
    EXPECT_EQ(status(), QStringLiteral("Bild 1 von 2"));
    folders.SelectFolder(empty);
    EXPECT_EQ(status(), QStringLiteral("Bild 0 von 0"));
    EXPECT_EQ(F_Main->Akt_Bild, 0);
    EXPECT_EQ(F_Main->Ges_Bilder, 0);
    // An empty list shows nothing of the picture shown before and offers nothing to do with one.
    expectNoPictureShown();
    folders.SelectFolder(withPictures);
    EXPECT_FALSE(F_Main->L_ArchivStatus->text().isEmpty());
    EXPECT_TRUE(F_Main->A_HiResView->isEnabled());

    // A quick search without hits: nothing is counted while the message is up, standby after it.
    {
        WatchingDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Es wurden keine Dokumente /Bilder gefunden"));
        F_Main->E_Schnellsuche->setText(QStringLiteral("Gletscher"));
        F_Main->B_SchnellsucheClick();
        ASSERT_EQ(dialogs.statusDuringMessage.size(), 1);
        EXPECT_EQ(dialogs.statusDuringMessage.front(), QStringLiteral("Bild 0 von 0"));
    }
    EXPECT_EQ(F_Main->DatasetMode, 0);
    EXPECT_EQ(status(), QStringLiteral("keine Bilder gewählt"));
    EXPECT_EQ(checkedModes(), QStringList { QStringLiteral("A_ModeStandBy") });

    // An import shown at once, from standby: its own rows, and no mode button that names another
    // mode.
    import(QStringLiteral("Mole.jpg"));
    EXPECT_EQ(F_Main->DatasetMode, 5);
    EXPECT_EQ(status(), QStringLiteral("Bild 1 von 1"));
    EXPECT_EQ(checkedModes(), QStringList());

    // A quick search with hits, then the next import.
    F_Main->E_Schnellsuche->setText(QStringLiteral("Leuchtturm"));
    F_Main->B_SchnellsucheClick();
    EXPECT_EQ(F_Main->DatasetMode, 3);
    EXPECT_EQ(status(), QStringLiteral("Bild 1 von 1"));
    EXPECT_EQ(checkedModes(), QStringList { QStringLiteral("A_ModeSearchPic") });
    import(QStringLiteral("Boje.jpg"));
    EXPECT_EQ(F_Main->DatasetMode, 5);
    EXPECT_EQ(status(), QStringLiteral("Bild 2 von 2"));
    EXPECT_EQ(checkedModes(), QStringList());

    // All pictures again: five now, the first of them shown.
    F_Main->A_ModeAllPics->trigger();
    EXPECT_EQ(status(), QStringLiteral("Bild 1 von 5"));
    EXPECT_EQ(checkedModes(), QStringList { QStringLiteral("A_ModeAllPics") });

    // "Modus: Bildsuche" before any search empties the browser, and says so.
    F_Main->A_ModeSearchPic->trigger();
    EXPECT_EQ(status(), QStringLiteral("keine Bilder gewählt"));
    EXPECT_EQ(checkedModes(), QStringList { QStringLiteral("A_ModeSearchPic") });
    expectNoPictureShown();
    // The search window closed without a search: standby, with its mark.
    TF_Suchen2 search;
    search.show();
    search.close();
    EXPECT_EQ(F_Main->DatasetMode, 0);
    EXPECT_EQ(status(), QStringLiteral("keine Bilder gewählt"));
    EXPECT_EQ(checkedModes(), QStringList { QStringLiteral("A_ModeStandBy") });
}
