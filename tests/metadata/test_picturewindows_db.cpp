// The record window "Bildinformationen" and the fields window "Datenbank Felder" on a catalogue:
// the backup media of the current picture as the main window reads them.
#include "../database/dbhelpers.h"
#include "keywords/keywordindex.h"
#include "mainwindow/tf_main.h"
#include "metadata/tf_bilddatenedit.h"
#include "metadata/tf_bildinfos.h"
#include "support/cataloguefixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

class PictureWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx.connect();
        F_Main->User_Name = QStringLiteral("SYSDBA");
        F_Main->BindPictureDataSource();
        exec("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) values (41, "
             "'bilder_24_01_01', 'N')");
        DM->IBDS_Dirs.close();
    }

    int insertPicture(const QString &name)
    {
        const int id = scalar("select gen_id(B_ID_GEN, 1) from RDB$DATABASE").toInt();
        exec(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_PICTUREDATE, "
                            "B_DIR_ID) values (%1, '%2.jpg', '%2', '2024-01-01', 41)")
                 .arg(id)
                 .arg(name));
        return id;
    }

    // A backup medium of the directory that holds the pictures given.
    void insertMedium(int amId, int number, const QList<int> &pictures)
    {
        exec(QStringLiteral("insert into ARCHIVMEDIEN (AM_ID, AM_DIR_ID, AM_CDNAME, AM_CDNUMMER) "
                            "values (%1, 41, 'DVD %2', %2)")
                 .arg(amId)
                 .arg(number));
        exec(QStringLiteral("insert into DIR2AM (DIR2AM_DIRID, DIR2AM_AMID) values (41, %1)")
                 .arg(amId));
        for (int id : pictures)
            exec(QStringLiteral("insert into BILD2AM (B2AM_BID, B2AM_AMID) values (%1, %2)")
                     .arg(id)
                     .arg(amId));
    }

    void showAll()
    {
        DM->T_Bild.commitRetaining();
        db::Dataset &pictures = DM->IBDS_AlleBilder;
        pictures.close();
        SetSessionVisibilityParams(pictures);
        DM->DS_AlleBilder.setDataset(&pictures);
        pictures.open();
    }

    CatalogueFixture fx;
};

} // namespace

// A picture on two media, one on none, and one of the same directory on one medium (the
// directory as a whole is on no medium): both windows say what the main window says.
TEST_F(PictureWindows, BothWindowsShowTheMediaRowsTheMainWindowReads)
{
    const int both = insertPicture(QStringLiteral("zwei"));
    const int none = insertPicture(QStringLiteral("keins"));
    const int one = insertPicture(QStringLiteral("eins"));
    insertMedium(801, 1, { both, one });
    insertMedium(802, 2, { both });
    showAll();

    TF_Bildinfos infos;
    TF_BildDatenEdit fields;
    infos.show();
    fields.show();
    const struct
    {
        int id;
        QStringList media; // "CD_NR Name", newest first
    } cases[] = {
        { both, { "2 DVD 2", "1 DVD 1" } },
        { none, {} },
        { one, { "1 DVD 1" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(DM->IBDS_AlleBilder.locate(QStringLiteral("B_ID"), c.id));
        const bool archived = !c.media.isEmpty();
        EXPECT_EQ(F_Main->L_ArchivStatus->text().contains(QStringLiteral("archiviert")), archived);

        QStringList shown;
        QAbstractItemModel *model = infos.DBGrid1->model();
        while (model->canFetchMore({}))
            model->fetchMore({});
        for (int r = 0; r < model->rowCount(); ++r)
            shown << model->index(r, 0).data().toString() + QLatin1Char(' ')
                    + model->index(r, 1).data().toString();
        EXPECT_EQ(shown, c.media);
        EXPECT_EQ(infos.L_KeineMedien->isVisible(), !archived);

        EXPECT_EQ(fields.DBArchiviert->isChecked(), archived);
    }
    // The box only shows; a click does not change it.
    EXPECT_TRUE(fields.DBArchiviert->testAttribute(Qt::WA_TransparentForMouseEvents));
}
