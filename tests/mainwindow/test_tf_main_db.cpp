// The main window on a catalogue: the archive directory for new pictures, and the navigation
// over the shared picture data source by actions and by the arrow keys on the preview.
#include "../database/dbhelpers.h"
#include "database/tf_interbase.h"
#include "keywords/keywordindex.h"
#include "mainwindow/tf_main.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"
#include "users/tf_usergroups.h"
#include "users/tf_usersetup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>

#include <gtest/gtest.h>

#include <optional>

namespace {

class MainCatalogue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx.connect();
        F_Main->LogMemo1.setLevel(2);
    }
    // The pictures by name, shown through the shared picture data source.
    static void bindByName(db::Dataset &pictures)
    {
        pictures.setConnection(&DM->DB_Bild);
        pictures.setTransaction(&DM->T_Bild);
        pictures.setSelectSql({ QStringLiteral("select * from BILDER order by B_PICTURENAME") });
        DM->DS_AlleBilder.setDataset(&pictures);
    }
    CatalogueFixture fx;
    TF_Setup setup;
};

TEST_F(MainCatalogue, ActiveDirectoryIsTheNewestExistingDirectoryNotErased)
{
    const QString root = fx.file(QStringLiteral("archiv"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/2024/Sommer")));
    setup.setSettingPath(settings::PathSetting::ArchiveRoot, root);
    exec(QStringLiteral("delete from DIRECTORIES"));

    struct Case
    {
        const char *insert; // rows added before the call, in this order
        const char *expected;
        const char *logged;
    };
    const Case cases[] = {
        // A row with no erased mark does not count.
        { "insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY) values (1, '2023')", "",
            "[W01 0005] kein Verzeichnis in der Struktur vorhanden" },
        { "insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) "
          "values (2, '2024\\Sommer', 'N')",
            "2024\\Sommer", "[M01 0081] aktives Verzeichnis finden: 2024\\Sommer" },
        { "insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) "
          "values (3, '2025\\Winter', 'Y')",
            "2024\\Sommer", "[M01 0081] aktives Verzeichnis finden: 2024\\Sommer" },
        // The newest row's folder is missing under the archive root.
        { "insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) "
          "values (4, '2025\\Herbst', 'N')",
            "", "[M01 0081] aktives Verzeichnis finden: 2025\\Herbst" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.insert);
        exec(QString::fromUtf8(c.insert));
        const int before = fx.countLogLines(QString::fromUtf8(c.logged));
        EXPECT_EQ(F_Main->GetActiveDirectory(), QString::fromUtf8(c.expected));
        EXPECT_EQ(fx.countLogLines(QString::fromUtf8(c.logged)), before + 1);
    }
}

TEST_F(MainCatalogue, NavigationActionsAndArrowKeysMoveTheSharedPictureSource)
{
    for (int i = 1; i <= 3; ++i)
        exec(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_PICTUREDATE) "
                            "values (gen_id(B_ID_GEN, 1), 'p%1.jpg', 'Bild %1', '2024-01-0%1')")
                 .arg(i));
    db::Dataset pictures;
    bindByName(pictures);

    TF_Main &w = *F_Main;
    w.show();
    QApplication::processEvents();
    // Nothing to move in standby.
    for (QAction *a : { w.DataSetFirst1, w.DataSetPrior1, w.DataSetNext1, w.DataSetLast1 })
        EXPECT_FALSE(a->isEnabled());

    pictures.open();
    EXPECT_EQ(w.DBEdit2->text(), QStringLiteral("Bild 1"));
    EXPECT_FALSE(w.DataSetPrior1->isEnabled());
    EXPECT_TRUE(w.DataSetNext1->isEnabled());

    w.DataSetNext1->trigger();
    EXPECT_EQ(pictures.recNo(), 2);
    EXPECT_EQ(w.DBEdit2->text(), QStringLiteral("Bild 2"));

    const auto release = [&](Qt::Key key) {
        QKeyEvent e(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(w.IV_Bild, &e);
    };
    release(Qt::Key_Right);
    EXPECT_EQ(pictures.recNo(), 3);
    release(Qt::Key_Left);
    release(Qt::Key_Left);
    EXPECT_EQ(pictures.recNo(), 1);

    w.DataSetLast1->trigger();
    QApplication::processEvents();
    EXPECT_EQ(w.DBEdit2->text(), QStringLiteral("Bild 3"));
    EXPECT_FALSE(w.DataSetNext1->isEnabled());
    EXPECT_FALSE(w.DataSetLast1->isEnabled());
    EXPECT_TRUE(w.DataSetFirst1->isEnabled());

    // Edit state switches the post and cancel actions on.
    EXPECT_FALSE(w.DataSetPost1->isEnabled());
    w.DataSetEdit1->trigger();
    EXPECT_TRUE(w.DataSetPost1->isEnabled());
    EXPECT_TRUE(w.DataSetCancel1->isEnabled());
    w.DataSetCancel1->trigger();
    EXPECT_FALSE(w.DataSetPost1->isEnabled());

    DM->DS_AlleBilder.setDataset(nullptr);
    EXPECT_FALSE(w.DataSetFirst1->isEnabled());
}

// Picture rows come from an import only. Neither the navigator's "Einfügen" nor typing into a
// list without pictures (which starts a row there) stores a row without a file: the user is told
// in German, the list stays as it was, and the navigator goes on working.
TEST_F(MainCatalogue, NoPictureRowIsStoredWithoutAnImport)
{
    exec(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_REGISTERED) "
                        "values (gen_id(B_ID_GEN, 1), 'p1.jpg', 'Bild 1', 'Y')"));
    TF_Main &w = *F_Main;
    w.show();
    QApplication::processEvents();
    struct Case
    {
        const char *name;
        db::Dataset *dataset; // opened empty
        bool typing; // a picture name typed instead of "Einfügen"
    };
    const Case cases[] = {
        { "Einfügen, new pictures", &DM->IBDS_NeueBilder, false },
        { "Einfügen, imported pictures", &DM->IBDS_BildInsert, false },
        { "typed, new pictures", &DM->IBDS_NeueBilder, true },
        { "typed, imported pictures", &DM->IBDS_BildInsert, true },
        { "typed, search result", &DM->IBDS_SuchBilder, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db::Dataset &ds = *c.dataset;
        ds.close();
        if (&ds == &DM->IBDS_NeueBilder)
            SetSessionVisibilityParams(ds);
        if (&ds == &DM->IBDS_SuchBilder) // a search that found nothing
            ds.setSelectSql({ QStringLiteral("select * from BILDER LEFT JOIN USERGROUPS on"),
                QStringLiteral("B_USERGROUP_ID = UG_ID where B_KEYWORDS containing 'Nirgends'"),
                QStringLiteral("order by B_PICTUREDATE, B_PICTURENAME") });
        DM->DS_AlleBilder.setDataset(&ds);
        ds.open();
        ASSERT_TRUE(ds.isEmpty());
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("nur über einen Import"));
        if (c.typing) {
            ASSERT_FALSE(w.DBEdit2->isReadOnly());
            w.DBEdit2->setText(QStringLiteral("Neu"));
            Q_EMIT w.DBEdit2->textEdited(QStringLiteral("Neu"));
        } else {
            w.DataSetInsert1->trigger();
        }
        w.DataSetPost1->trigger();
        EXPECT_TRUE(dialogs.allAnswered());
        EXPECT_EQ(ds.state(), db::Dataset::Browse);
        EXPECT_TRUE(ds.isEmpty());
        EXPECT_EQ(scalar("select count(*) from BILDER").toInt(), 1);
        DM->DS_AlleBilder.setDataset(nullptr);
        ds.close();
    }

    // The rest of the navigator works on the stored picture.
    db::Dataset &all = DM->IBDS_AlleBilder;
    SetSessionVisibilityParams(all);
    DM->DS_AlleBilder.setDataset(&all);
    all.open();
    ScriptedDialogs none;
    w.DataSetEdit1->trigger();
    all.fieldByName(QStringLiteral("B_PICTURENAME")).setString(QStringLiteral("Hafen"));
    w.DataSetPost1->trigger();
    EXPECT_EQ(scalar("select B_PICTURENAME from BILDER").toString(), QStringLiteral("Hafen"));
    EXPECT_EQ(scalar("select count(*) from BILDER").toInt(), 1);
    DM->DS_AlleBilder.setDataset(nullptr);
}

// The strip beside the preview: a black column of square previews with the picture names,
// drawn from the rows the shown dataset holds; it follows the cursor, and picking a preview
// moves the cursor there.
TEST_F(MainCatalogue, PictureStripShowsPreviewsAndMovesTheCursor)
{
    const QByteArray preview = fixtures::jpeg({ 120, 90 });
    for (int i = 1; i <= 3; ++i) {
        db::Query insert(&DM->DB_Bild, &DM->T_Bild);
        insert.setSql(QStringLiteral(
            "insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_PICTUREDATE, B_LORES) "
            "values (gen_id(B_ID_GEN, 1), 'p.jpg', :NAME, '2024-01-01', :LORES)"));
        insert.paramByName(QStringLiteral("NAME")).setString(QStringLiteral("Bild %1").arg(i));
        insert.paramByName(QStringLiteral("LORES")).setBytes(preview);
        insert.execQuery();
    }
    db::Dataset pictures;
    bindByName(pictures);
    TF_Main &w = *F_Main;
    w.resize(1200, 800);
    w.show();
    pictures.open();
    QApplication::processEvents();

    QListView *strip = w.ImageEnMView1;
    ASSERT_EQ(strip->model()->rowCount(), 3);
    // Beside the preview, not below it.
    const QRect picture(w.IV_Bild->mapTo(&w, QPoint(0, 0)), w.IV_Bild->size());
    const QRect column(w.P_Scroll->mapTo(&w, QPoint(0, 0)), w.P_Scroll->size());
    EXPECT_GE(column.left(), picture.right());
    EXPECT_GT(column.height(), 3 * column.width());

    // Square previews: the icon size is square and fits the strip.
    EXPECT_EQ(strip->iconSize().width(), strip->iconSize().height());
    EXPECT_LE(strip->iconSize().width(), strip->viewport()->width());
    EXPECT_GT(strip->iconSize().width(), 40);

    const QImage shot = strip->viewport()->grab().toImage();
    if (qEnvironmentVariableIsSet("PIXELHORST_GRAB_DIR"))
        w.grab().save(qEnvironmentVariable("PIXELHORST_GRAB_DIR") + QStringLiteral("/strip.png"));
    const QRect first = strip->visualRect(strip->model()->index(0, 0));
    const QColor inPreview = shot.pixelColor(first.center().x(), first.top() + first.width() / 2);
    EXPECT_GT(inPreview.blue(), 150) << inPreview.name().toStdString();
    EXPECT_LT(inPreview.red(), 100) << inPreview.name().toStdString();
    const QColor below = shot.pixelColor(2, shot.height() - 2); // below the last thumbnail
    EXPECT_EQ(below, QColor(Qt::black));

    // The strip follows the cursor ...
    pictures.next();
    EXPECT_EQ(strip->currentIndex().row(), 1);
    // ... and picking a preview moves it.
    strip->setCurrentIndex(strip->model()->index(2, 0));
    EXPECT_EQ(pictures.recNo(), 3);
    EXPECT_EQ(w.DBEdit2->text(), QStringLiteral("Bild 3"));

    w.hide();
    DM->DS_AlleBilder.setDataset(nullptr);
}

TEST_F(MainCatalogue, AdministrationActionsOpenTheirWindowsModally)
{
    TF_InterBase interbase;
    TF_UserSetup users;
    TF_Usergroups groups;
    struct Case
    {
        QAction *action;
        QDialog *window;
    };
    const Case cases[] = { { F_Main->A_Datenbank, &interbase },
        { F_Main->A_Userverwaltung, &users }, { F_Main->A_Usergroups, &groups } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action->objectName().toStdString());
        ScriptedDialogs dialogs;
        QDialog *opened = nullptr;
        dialogs.expectModal(c.window->objectName(), [&](QDialog *d) {
            opened = d;
            return int(QDialog::Rejected);
        });
        c.action->setEnabled(true);
        c.action->trigger();
        EXPECT_EQ(opened, c.window);
    }
}

TEST_F(MainCatalogue, XMLDefaultsStoreEveryNonBlankLeafForTheUser)
{
    F_Main->User_Name = QStringLiteral("anna");
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral("<Bild><Ueberschrift>Alpen</Ueberschrift>"
                                              "<Ort>  </Ort><Person><Name>Eva Maier</Name>"
                                              "</Person><Fotograf/></Bild>")));
    F_Main->StoreXMLDefaults(doc);

    const auto stored = [](const char *name) {
        return GlobalSetupReadString(
            QString::fromUtf8(name), QStringLiteral("anna"), QStringLiteral("<fehlt>"));
    };
    EXPECT_EQ(stored("Ueberschrift"), QStringLiteral("Alpen"));
    EXPECT_EQ(stored("Name"), QStringLiteral("Eva Maier"));
    EXPECT_EQ(stored("Ort"), QStringLiteral("<fehlt>"));
    EXPECT_EQ(stored("Fotograf"), QStringLiteral("<fehlt>"));
    EXPECT_EQ(stored("Person"), QStringLiteral("<fehlt>"));
    // Another user's defaults are untouched.
    EXPECT_EQ(GlobalSetupReadString(QStringLiteral("Ueberschrift"), QStringLiteral("bert"),
                  QStringLiteral("<fehlt>")),
        QStringLiteral("<fehlt>"));
}

} // namespace
