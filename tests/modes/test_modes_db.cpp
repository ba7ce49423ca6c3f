// Browsing modes of the main window on a catalogue with pictures of two users: which dataset the
// shared picture data source shows, with which visibility, and what leaving a mode closes.
#include "../database/dbhelpers.h"
#include "controls/formlookup.h"
#include "keywords/keywordindex.h"
#include "mainwindow/tf_main.h"
#include "platform/db/fieldlink.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSpinBox>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class BrowsingModes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx.connect();
        // ANNA: two pictures, one of them new; BERND: one new picture.
        anna1 = addPicture(QStringLiteral("ANNA"), true);
        anna2 = addPicture(QStringLiteral("ANNA"), false);
        bernd = addPicture(QStringLiteral("BERND"), false);
        DM->IBDS_BildInsert.close();
        DM->DS_AlleBilder.setDataset(nullptr);
        F_Main->BindPictureDataSource();
        login(QStringLiteral("anna"), false);
    }

    static void login(const QString &user, bool viewAll)
    {
        F_Main->User_Name = user;
        F_Main->User_ID = 4711; // member of no group
        F_Main->User_Allow_ViewAll = viewAll;
    }

    int addPicture(const QString &creator, bool registered)
    {
        db::Dataset &insert = DM->IBDS_BildInsert;
        if (!insert.active())
            insert.open();
        insert.append();
        const int id = insert.fieldByName(QStringLiteral("B_ID")).asInteger();
        insert.fieldByName(QStringLiteral("B_FILENAME")).setString(QStringLiteral("p.jpg"));
        insert.fieldByName(QStringLiteral("B_PICTURENAME"))
            .setString(creator + QString::number(id));
        insert.fieldByName(QStringLiteral("B_PICTUREDATE"))
            .setDateTime(QDateTime(QDate(2024, 1, 1).addDays(id), QTime(12, 0)));
        insert.post();
        exec(QStringLiteral("update BILDER set B_CREATEUSER = '%1', B_REGISTERED = %2 where "
                            "B_ID = %3")
                 .arg(creator, registered ? QStringLiteral("'Y'") : QStringLiteral("null"))
                 .arg(id));
        return id;
    }

    static QList<int> ids(db::Dataset &ds)
    {
        QList<int> result;
        for (ds.first(); !ds.eof(); ds.next())
            result << ds.fieldByName(QStringLiteral("B_ID")).asInteger();
        ds.first();
        return result;
    }

    static db::Dataset *bound() { return DM->DS_AlleBilder.dataset(); }

    CatalogueFixture fx;
    int anna1 = 0, anna2 = 0, bernd = 0;
};

TEST_F(BrowsingModes, AllAndNewPicturesOpenTheirDatasetWithTheSessionsVisibility)
{
    struct Case
    {
        const char *name;
        QAction *TF_Main::*action;
        db::Dataset TDM::*dataset;
        int mode;
        bool viewAll;
        const char *caption;
        const char *doneLog;
    };
    const Case cases[] = {
        { "all, own", &TF_Main::A_ModeAllPics, &TDM::IBDS_AlleBilder, 1, false,
            "Galerie: Alle Bilder", "[M01 0053] Modus Alle Bilder - erfolgreich" },
        { "all, view all", &TF_Main::A_ModeAllPics, &TDM::IBDS_AlleBilder, 1, true,
            "Galerie: Alle Bilder", "[M01 0053] Modus Alle Bilder - erfolgreich" },
        { "new, own", &TF_Main::A_ModeNewPics, &TDM::IBDS_NeueBilder, 2, false,
            "Galerie: Neue Bilder", "[M01 0054] Modus Neue Bilder - erfolgreich" },
        { "new, view all", &TF_Main::A_ModeNewPics, &TDM::IBDS_NeueBilder, 2, true,
            "Galerie: Neue Bilder", "[M01 0054] Modus Neue Bilder - erfolgreich" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        F_Main->A_ModeStandBy->trigger();
        login(QStringLiteral("anna"), c.viewAll);
        const int logged = fx.countLogLines(QString::fromUtf8(c.doneLog));

        (F_Main->*c.action)->trigger();

        db::Dataset &ds = DM->*c.dataset;
        ASSERT_TRUE(ds.active());
        EXPECT_EQ(bound(), &ds);
        EXPECT_EQ(F_Main->DatasetMode, c.mode);
        EXPECT_TRUE((F_Main->*c.action)->isChecked());
        EXPECT_FALSE(F_Main->A_ModeStandBy->isChecked());
        EXPECT_EQ(ds.paramByName(QStringLiteral("User")).asString(), QStringLiteral("ANNA"));
        EXPECT_EQ(ds.paramByName(QStringLiteral("Access")).asString(),
            c.viewAll ? QStringLiteral("Y") : QStringLiteral("N"));
        EXPECT_EQ(ds.paramByName(QStringLiteral("UserID")).value().toInt(), 4711);

        QList<int> expected;
        if (c.mode == 1)
            expected = c.viewAll ? QList<int> { anna1, anna2, bernd } : QList<int> { anna1, anna2 };
        else
            expected = c.viewAll ? QList<int> { anna2, bernd } : QList<int> { anna2 };
        EXPECT_EQ(ids(ds), expected);
        EXPECT_EQ(F_Main->Ges_Bilder, expected.size());
        EXPECT_EQ(F_Main->Akt_Bild, 1);
        EXPECT_EQ(F_Main->GalerieCaption, QString::fromUtf8(c.caption));
        EXPECT_EQ(fx.countLogLines(QString::fromUtf8(c.doneLog)), logged + 1);
    }
}

TEST_F(BrowsingModes, ChoosingTheActiveModeAgainNeitherReopensNorRecounts)
{
    F_Main->A_ModeAllPics->trigger();
    db::Dataset &all = DM->IBDS_AlleBilder;
    all.next();
    const int at = all.fieldByName(QStringLiteral("B_ID")).asInteger();
    exec(QStringLiteral("update BILDER set B_CREATEUSER = 'ANNA'")); // would count 3 now

    F_Main->A_ModeAllPics->trigger();

    EXPECT_TRUE(all.active());
    EXPECT_EQ(all.fieldByName(QStringLiteral("B_ID")).asInteger(), at);
    EXPECT_EQ(F_Main->Ges_Bilder, 2);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0127] Modus Alle Bilder öffnen")), 1);
    EXPECT_EQ(
        fx.countLogLines(QStringLiteral("[M01 0048] Datenmenge \"Alle Bilder\" geschlossen")), 0);
}

TEST_F(BrowsingModes, SwitchingClosesThePreviousModeAndStandbyResetsTheWindow)
{
    F_Main->A_ModeAllPics->trigger();
    F_Main->A_ModeNewPics->trigger();
    EXPECT_FALSE(DM->IBDS_AlleBilder.active());
    EXPECT_FALSE(F_Main->A_ModeAllPics->isChecked());
    EXPECT_EQ(
        fx.countLogLines(QStringLiteral("[M01 0048] Datenmenge \"Alle Bilder\" geschlossen")), 1);

    F_Main->L_HiResSize->setText(QStringLiteral("3 MB"));
    F_Main->L_ArchivStatus->setText(QStringLiteral("archiviert"));
    F_Main->ShowXMLKeywords();

    F_Main->A_ModeStandBy->trigger();

    EXPECT_FALSE(DM->IBDS_NeueBilder.active());
    EXPECT_EQ(bound(), nullptr);
    EXPECT_EQ(F_Main->DatasetMode, 0);
    EXPECT_TRUE(F_Main->A_ModeStandBy->isChecked());
    EXPECT_EQ(F_Main->Akt_Bild, 0);
    EXPECT_EQ(F_Main->Ges_Bilder, 0);
    EXPECT_EQ(F_Main->StatusText(3), QStringLiteral("keine Bilder gewählt"));
    EXPECT_TRUE(F_Main->L_HiResSize->text().isEmpty());
    EXPECT_TRUE(F_Main->L_ArchivStatus->text().isEmpty());
    EXPECT_FALSE(F_Main->XMLVisible);
    EXPECT_TRUE(F_Main->BGB_XML->isHidden());
    EXPECT_FALSE(F_Main->BGB_Stichworte->isHidden());
    EXPECT_FALSE(F_Main->A_XMLTransform->isEnabled());
    EXPECT_FALSE(DM->IBDS_AssortedPic.active());
    for (QAction *a : { F_Main->DataSetFirst1, F_Main->DataSetPrior1, F_Main->DataSetNext1,
             F_Main->DataSetLast1 })
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(F_Main->GalerieCaption, QStringLiteral("Galerie: Keine Bilder"));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0052] Modus StandBy")), 1);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0047] Alle Datenmengen sind geschlossen")), 3);
}

TEST_F(BrowsingModes, SearchModeWithoutResultEmptiesTheBrowserAndKeepsAnExistingResult)
{
    F_Main->A_ModeAllPics->trigger();
    F_Main->A_ModeSearchPic->trigger();
    EXPECT_FALSE(DM->IBDS_AlleBilder.active());
    EXPECT_EQ(bound(), &DM->IBDS_AlleBilder); // still names the closed dataset
    EXPECT_EQ(F_Main->DatasetMode, 3);
    EXPECT_TRUE(F_Main->A_ModeSearchPic->isChecked());
    EXPECT_EQ(F_Main->GalerieCaption, QStringLiteral("Galerie: Gesuchte Bilder"));

    // A search producer put its result in place; choosing the mode again keeps it.
    db::Dataset &found = DM->IBDS_SuchBilder;
    F_Main->ClosePicDatasets();
    found.paramByName(QStringLiteral("User")).setString(QStringLiteral("ANNA"));
    found.paramByName(QStringLiteral("Access")).setString(QStringLiteral("Y"));
    found.paramByName(QStringLiteral("UserID")).setInteger(4711);
    DM->DS_AlleBilder.setDataset(&found);
    found.open();
    F_Main->A_ModeSearchPic->trigger();
    EXPECT_TRUE(found.active());
    EXPECT_EQ(bound(), &found);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0055] Modus Gesuchte Bilder")), 2);

    // The track list and the other producers close through the same routine.
    F_Main->A_ModeStandBy->trigger();
    EXPECT_FALSE(found.active());
}

TEST_F(BrowsingModes, PersonalFolderDatasetBelongsToItsWindowOutsideModeFour)
{
    auto folders = std::make_unique<QWidget>();
    folders->setObjectName(FormObjectName(u"TF_PersFolder"));
    db::Dataset &inFolder = DM->IBDS_BildInOrdner;

    // The folder window opened its folder while mode 1 was on: switching modes keeps it.
    F_Main->A_ModeAllPics->trigger();
    F_Main->A_ModeNewPics->trigger();
    DM->IBDS_BildInOrdner.paramByName(QStringLiteral("F_ID")).setInteger(1);
    F_Main->User_Allow_ViewAll = true;
    inFolder.paramByName(QStringLiteral("User")).setString(QStringLiteral("ANNA"));
    inFolder.paramByName(QStringLiteral("Access")).setString(QStringLiteral("Y"));
    inFolder.paramByName(QStringLiteral("UserID")).setInteger(4711);
    inFolder.open();
    F_Main->A_ModeAllPics->trigger();
    EXPECT_TRUE(inFolder.active());

    F_Main->A_ModeFolder->trigger();
    EXPECT_TRUE(inFolder.active());
    EXPECT_FALSE(DM->IBDS_AlleBilder.active());
    EXPECT_EQ(bound(), &inFolder);
    EXPECT_EQ(F_Main->DatasetMode, 4);
    EXPECT_EQ(F_Main->Ges_Bilder, 0);
    EXPECT_EQ(F_Main->Akt_Bild, 0); // the folder holds no picture: none is current
    EXPECT_EQ(F_Main->StatusText(3), QStringLiteral("Bild 0 von 0"));
    EXPECT_TRUE(folders->isVisible());
    EXPECT_EQ(F_Main->GalerieCaption, QStringLiteral("Galerie: Persönliche Ordner"));

    // Leaving mode 4 closes the folder's pictures and hides the window.
    F_Main->A_ModeAllPics->trigger();
    EXPECT_FALSE(inFolder.active());
    EXPECT_FALSE(folders->isVisible());
    EXPECT_EQ(F_Main->DatasetMode, 1);
}

// The imported pictures are counted on their own: the count of the mode browsed before is not
// theirs.
TEST_F(BrowsingModes, ImportModeShowsTheInsertedRowsWithTheirOwnCount)
{
    F_Main->A_ModeAllPics->trigger();
    ASSERT_EQ(F_Main->Ges_Bilder, 2);
    DM->IBDS_BildInsert.open();
    F_Main->ModeImportExecute();
    EXPECT_FALSE(DM->IBDS_AlleBilder.active());
    EXPECT_EQ(bound(), &DM->IBDS_BildInsert);
    EXPECT_TRUE(DM->IBDS_BildInsert.active()); // the import keeps appending to it
    EXPECT_EQ(F_Main->DatasetMode, 5);
    EXPECT_EQ(F_Main->Ges_Bilder, 0);
    EXPECT_EQ(F_Main->StatusText(3), QStringLiteral("Bild 0 von 0"));
    // The imported pictures have no mode button: none names the mode browsed before.
    EXPECT_FALSE(F_Main->A_ModeAllPics->isChecked());
    EXPECT_FALSE(F_Main->A_ModeStandBy->isChecked());
    EXPECT_EQ(F_Main->GalerieCaption, QStringLiteral("Galerie: Alle Bilder"));

    F_Main->ModeImportExecute();
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0115] Modus Importierte Bilder")), 1);
}

TEST_F(BrowsingModes, AssignDatasourceRebindsThePictureControls)
{
    F_Main->A_ModeAllPics->trigger();
    EXPECT_EQ(F_Main->DBEdit2->text(), QStringLiteral("ANNA%1").arg(anna1));

    db::DataSource gallery(&DM->IBDS_AlleBilder);
    F_Main->AssignDatasource(&gallery);
    for (QWidget *control : std::initializer_list<QWidget *> { F_Main->DBEdit2, F_Main->DBEdit3,
             F_Main->DBM_KeyWord, F_Main->DBCheckBox1, F_Main->IV_Bild }) {
        const auto links = control->findChildren<db::FieldLink *>();
        ASSERT_EQ(links.size(), 1) << control->objectName().toStdString();
        EXPECT_EQ(links.front()->dataSource(), &gallery);
    }

    F_Main->AssignDatasource(&DM->DS_AlleBilder);
    EXPECT_EQ(F_Main->DBEdit2->findChild<db::FieldLink *>()->dataSource(), &DM->DS_AlleBilder);
    DM->IBDS_AlleBilder.next();
    EXPECT_EQ(F_Main->DBEdit2->text(), QStringLiteral("ANNA%1").arg(anna2));
}

// Anything that closes the catalogue under a browsing mode (the administration window's
// validation, a database split, a new session) leaves the window in standby, not showing a
// position in rows that are gone.
TEST_F(BrowsingModes, ClosingTheCatalogueUnderAModeGoesToStandby)
{
    login(QStringLiteral("anna"), true);
    F_Main->A_ModeAllPics->trigger();
    ASSERT_EQ(F_Main->StatusText(3), QStringLiteral("Bild 1 von 3"));

    DM->DB_Bild.close();
    DM->DB_Bild.open();

    EXPECT_EQ(F_Main->DatasetMode, 0);
    EXPECT_EQ(bound(), nullptr);
    EXPECT_TRUE(F_Main->A_ModeStandBy->isChecked());
    EXPECT_EQ(F_Main->StatusText(3), QStringLiteral("keine Bilder gewählt"));
    EXPECT_EQ(F_Main->GalerieCaption, QStringLiteral("Galerie: Keine Bilder"));
    EXPECT_FALSE(F_Main->DataSetNext1->isEnabled());
    // The mode can be chosen again on the reconnected catalogue.
    if (!DM->T_Bild.inTransaction())
        DM->T_Bild.start();
    F_Main->A_ModeAllPics->trigger();
    EXPECT_EQ(F_Main->StatusText(3), QStringLiteral("Bild 1 von 3"));
}

// "Neu?" is ticked for a picture that counts as new (B_REGISTERED "N" or null), and the user's
// tick writes that meaning back.
TEST_F(BrowsingModes, NewMarkBoxIsTickedForNewPictures)
{
    login(QStringLiteral("anna"), true);
    exec(QStringLiteral("update BILDER set B_REGISTERED = 'N' where B_ID = %1").arg(bernd));
    F_Main->A_ModeAllPics->trigger();
    db::Dataset &pictures = DM->IBDS_AlleBilder;
    const struct
    {
        int id;
        bool ticked;
    } shown[] = { { anna1, false }, { anna2, true }, { bernd, true } };
    for (const auto &c : shown) {
        ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), c.id));
        EXPECT_EQ(F_Main->DBCheckBox1->isChecked(), c.ticked) << c.id;
    }

    ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), bernd));
    F_Main->DBCheckBox1->click(); // no longer new
    EXPECT_EQ(pictures.fieldByName(QStringLiteral("B_REGISTERED")).asString(), QStringLiteral("Y"));
    ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), anna1));
    F_Main->DBCheckBox1->click(); // new again
    EXPECT_EQ(pictures.fieldByName(QStringLiteral("B_REGISTERED")).asString(), QStringLiteral("N"));
    pictures.post();
    EXPECT_EQ(scalar(QStringLiteral("select B_REGISTERED from BILDER where B_ID = %1").arg(bernd))
                  .toString(),
        QStringLiteral("Y"));
}

// What the user edits in the picture the window shows is stored in BILDER, whichever list
// shows it: every dataset the shared data source is bound to (the search result stands for the
// search, series, keyword analysis, gallery and track windows, which all fill it), left by a
// move, a mode switch or the end of the session; the keyword index follows the stored text.
TEST_F(BrowsingModes, PictureEditsAreStoredWhicheverListShowsThem)
{
    login(QStringLiteral("anna"), true);
    F_Main->User_Allow_Insert = true;
    auto folders = std::make_unique<QWidget>();
    folders->setObjectName(FormObjectName(u"TF_PersFolder"));
    exec(QStringLiteral("insert into FOLDERS (F_ID, F_FOLDERNAME) values (1, 'Hafen')"));
    for (int id : { anna1, anna2 })
        exec(QStringLiteral("insert into PICTURE_IN_FOLDER (PIF_ID, PIF_FOLDER_ID, PIF_BILD_ID) "
                            "values (gen_id(PIF_ID_GEN, 1), 1, %1)")
                 .arg(id));

    using Bind = std::function<void()>;
    const std::pair<db::Dataset *, Bind> lists[] = {
        { &DM->IBDS_AlleBilder, [] { F_Main->A_ModeAllPics->trigger(); } },
        { &DM->IBDS_NeueBilder, [] { F_Main->A_ModeNewPics->trigger(); } },
        { &DM->IBDS_SuchBilder,
            [] {
                // As the search producers put their result in place.
                db::Dataset &found = DM->IBDS_SuchBilder;
                F_Main->ClosePicDatasets();
                F_Main->EnterSearchMode();
                SetSessionVisibilityParams(found);
                DM->DS_AlleBilder.setDataset(&found);
                found.open();
            } },
        { &DM->IBDS_BildInOrdner,
            [] {
                DM->IBDS_BildInOrdner.paramByName(QStringLiteral("F_ID")).setInteger(1);
                F_Main->A_ModeFolder->trigger();
            } },
        { &DM->IBDS_BildInsert,
            [this] {
                addPicture(QStringLiteral("ANNA"), false);
                addPicture(QStringLiteral("ANNA"), false);
                F_Main->ModeImportExecute();
            } },
    };
    // Every list the windows can show is in the table.
    std::vector<db::Dataset *> covered;
    for (const auto &list : lists)
        covered.push_back(list.first);
    EXPECT_EQ(covered, DM->ShownPictureDatasets());

    enum class Leave { Move, ModeSwitch, End };
    int n = 0;
    for (const auto &[dataset, bind] : lists) {
        for (Leave leave : { Leave::Move, Leave::ModeSwitch, Leave::End }) {
            ++n;
            SCOPED_TRACE("case " + std::to_string(n)); // 3 per list, in the table's order
            F_Main->A_ModeStandBy->trigger();
            DM->IBDS_BildInsert.close();
            exec(QStringLiteral(
                "update BILDER set B_ROTATION = null, B_QUALITY = null, B_REGISTERED = null"));
            bind();
            ASSERT_EQ(bound(), dataset);
            db::Dataset &ds = *dataset;
            ds.first();
            const int id = ds.fieldByName(QStringLiteral("B_ID")).asInteger();
            ASSERT_GT(ds.moveBy(1), 0) << "a second row to move to";
            ds.first();

            // The turn is posted by its action; the other edits wait for the way out.
            F_Main->A_RotateLeftExecute();
            const int turn = F_Main->rotation;
            const QString keywords = QStringLiteral("Elbe, Kran%1").arg(n);
            const QString name = QStringLiteral("Bild %1").arg(n);
            const QDateTime date(QDate(2020, 5, n), QTime(10, 30));
            const int quality = 1 + n % 5;
            F_Main->DBM_KeyWord->setPlainText(keywords);
            F_Main->DBEdit2->setText(name);
            Q_EMIT F_Main->DBEdit2->textEdited(name);
            F_Main->DBEdit3->setDateTime(date);
            F_Main->E_Quality->setValue(quality);
            const QString wasNew = ds.fieldByName(QStringLiteral("B_REGISTERED")).asString();
            F_Main->DBCheckBox1->click();
            const QString isNew = ds.fieldByName(QStringLiteral("B_REGISTERED")).asString();
            ASSERT_NE(isNew, wasNew);
            ASSERT_EQ(ds.state(), db::Dataset::Edit);

            switch (leave) {
            case Leave::Move:
                ds.next();
                break;
            case Leave::ModeSwitch:
                F_Main->A_ModeStandBy->trigger();
                break;
            case Leave::End: // as the close and a session re-opening end it
                F_Main->PostPictureEdits(true);
                DM->DB_Bild.close();
                DM->DB_Bild.open();
                if (!DM->T_Bild.inTransaction())
                    DM->T_Bild.start();
                break;
            }

            const auto stored = [id](const char *column) {
                return scalar(QStringLiteral("select %1 from BILDER where B_ID = %2")
                                  .arg(QLatin1String(column))
                                  .arg(id));
            };
            EXPECT_EQ(stored("B_KEYWORDS").toString(), keywords);
            EXPECT_EQ(stored("B_PICTURENAME").toString(), name);
            EXPECT_EQ(stored("B_PICTUREDATE").toDateTime(), date);
            EXPECT_EQ(stored("B_QUALITY").toInt(), quality);
            EXPECT_EQ(stored("B_REGISTERED").toString().trimmed(), isNew);
            EXPECT_EQ(stored("B_ROTATION").toInt(), turn);
            EXPECT_EQ(column(QStringLiteral("select SWI_WORT from BILD_2_SWI join STICHWORTINDEX "
                                            "on B2S_SWIID = SWI_ID where B2S_BID = %1 order by 1")
                                 .arg(id)),
                (QStringList { QStringLiteral("Elbe"), QStringLiteral("Kran%1").arg(n) }));
        }
    }
    F_Main->A_ModeStandBy->trigger();
    DM->IBDS_BildInsert.close();
}

// The folder list stays open with its window while another mode is browsed; entering mode 4
// then shows that list's current picture, not what the previous mode showed last.
TEST_F(BrowsingModes, EnteringFolderModeShowsTheFoldersCurrentPicture)
{
    login(QStringLiteral("anna"), true);
    exec(QStringLiteral("update BILDER set B_FILESIZE = 1000, B_KEYWORDS = 'Strand' where B_ID = %1")
             .arg(anna1));
    exec(QStringLiteral("update BILDER set B_FILESIZE = 5000000, B_KEYWORDS = "
                        "'<?xml version=\"1.0\"?><Bild><Ort>Siena</Ort></Bild>' where B_ID = %1")
             .arg(bernd));
    exec(QStringLiteral("insert into FOLDERS (F_ID, F_FOLDERNAME) values (1, 'Hafen')"));
    exec(QStringLiteral("insert into PICTURE_IN_FOLDER (PIF_ID, PIF_FOLDER_ID, PIF_BILD_ID) "
                        "values (1, 1, %1)")
             .arg(bernd));
    auto folders = std::make_unique<QWidget>();
    folders->setObjectName(FormObjectName(u"TF_PersFolder"));
    F_Main->A_ModeAllPics->trigger();
    const QString allSize = F_Main->L_HiResSize->text();
    ASSERT_FALSE(F_Main->XMLVisible);
    db::Dataset &inFolder = DM->IBDS_BildInOrdner;
    SetSessionVisibilityParams(inFolder);
    inFolder.paramByName(QStringLiteral("F_ID")).setInteger(1);
    inFolder.open(); // by the folder window, e.g. after a drop

    F_Main->A_ModeFolder->trigger();

    EXPECT_NE(F_Main->L_HiResSize->text(), allSize);
    EXPECT_EQ(F_Main->L_HiResSize->text(), FilesizeToString(5000000));
    EXPECT_TRUE(F_Main->XMLVisible);
    EXPECT_EQ(F_Main->StatusText(3), QStringLiteral("Bild 1 von 1"));
}

// A drag this program started (here the preview's, which offers the picture's file while the
// personal folders window is hidden) is never imported again when it is released in the main
// window; a file dragged in from elsewhere still is.
TEST_F(BrowsingModes, TheProgramsOwnPictureDragIsNotImported)
{
    F_Main->A_ModeAllPics->trigger();
    const std::unique_ptr<QMimeData> own(F_Main->PictureDragMimeData(false));
    ASSERT_TRUE(own);
    ASSERT_TRUE(own->hasUrls());
    const int pictures = scalar(QStringLiteral("select count(*) from BILDER")).toInt();
    ScriptedDialogs dialogs; // an import would speak; nothing may

    QDragEnterEvent enter(
        QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, own.get(), Qt::LeftButton, {});
    QApplication::sendEvent(F_Main, &enter);
    EXPECT_FALSE(enter.isAccepted());
    // Even a drop that arrives without an accepted enter imports nothing.
    QDropEvent drop(
        QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, own.get(), Qt::LeftButton, {});
    static_cast<QObject *>(F_Main)->event(&drop);
    EXPECT_FALSE(drop.isAccepted());
    QApplication::processEvents(); // where the import would run
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from BILDER")).toInt(), pictures);

    QMimeData foreign;
    foreign.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/fremd.jpg")) });
    QDragEnterEvent outside(
        QPoint(20, 20), Qt::CopyAction, &foreign, Qt::LeftButton, {});
    QApplication::sendEvent(F_Main, &outside);
    EXPECT_TRUE(outside.isAccepted());
}

} // namespace

// Keyword changes left unposted in the current picture (a function-key word, an additional word,
// text typed into the memo) are saved when a mode switch, standby or the close closes the
// picture datasets; a save that fails keeps the mode and the change.
TEST_F(BrowsingModes, PendingKeywordEditsAreSavedBeforeTheDatasetsClose)
{
    login(QStringLiteral("anna"), true);
    const auto keywordsOf = [](int id) {
        return scalar(QStringLiteral("select B_KEYWORDS from BILDER where B_ID = %1").arg(id))
            .toString();
    };
    const auto current = [] {
        return DM->DS_AlleBilder.dataset()->fieldByName(QStringLiteral("B_ID")).asInteger();
    };

    F_Main->A_ModeAllPics->trigger();
    F_Main->E_F5->setText(QStringLiteral("Urlaub"));
    F_Main->A_F5->trigger();
    const int first = current();
    ASSERT_EQ(DM->IBDS_AlleBilder.state(), db::Dataset::Edit);
    F_Main->A_ModeNewPics->trigger();
    EXPECT_EQ(keywordsOf(first), QStringLiteral("Urlaub"));
    EXPECT_EQ(F_Main->DatasetMode, 2);

    // Text typed into the memo, then standby (as a configuration switch does first).
    F_Main->DBM_KeyWord->setPlainText(QStringLiteral("Strand, Meer"));
    const int second = current();
    F_Main->A_ModeStandBy->trigger();
    EXPECT_EQ(keywordsOf(second), QStringLiteral("Strand, Meer"));

    // A word of the additional-words window, then the program closes.
    F_Main->A_ModeAllPics->trigger();
    F_Main->togglekeyword(QStringLiteral("Berge"), true);
    const int third = current();
    EXPECT_TRUE(F_Main->FormClose());
    EXPECT_TRUE(keywordsOf(third).contains(QStringLiteral("Berge")));
}

TEST_F(BrowsingModes, AFailingSaveKeepsTheModeAndTheChange)
{
    login(QStringLiteral("anna"), true);
    F_Main->A_ModeAllPics->trigger();
    db::Dataset &all = DM->IBDS_AlleBilder;
    all.edit();
    // Longer than the column takes: the server refuses the row.
    all.fieldByName(QStringLiteral("B_PICTURENAME")).setString(QString(400, QLatin1Char('x')));
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("konnten nicht gespeichert werden"));
        F_Main->A_ModeNewPics->trigger();
    }
    EXPECT_EQ(F_Main->DatasetMode, 1);
    EXPECT_TRUE(F_Main->A_ModeAllPics->isChecked());
    EXPECT_TRUE(all.active());
    EXPECT_EQ(all.state(), db::Dataset::Edit);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("konnten nicht gespeichert werden"));
        EXPECT_FALSE(F_Main->FormClose());
    }
    all.cancel();
}

