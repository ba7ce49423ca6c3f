// What another window stores of a picture is what the main window shows at once, in every
// browsing mode: the preview, the strip, the sizes, the name, "Bildinformationen" and the GPS
// data; a picture deleted anywhere is gone from every list at once. The windows that live for
// the whole run list what the pictures (and tracks) hold now: the series window during an
// import, the keyword words, the track list, the GPX import.
#include "../database/dbhelpers.h"
#include "geo/gpximport.h"
#include "geo/tf_georeferencesingle.h"
#include "geo/tf_gps_daten.h"
#include "geo/tf_gpximport.h"
#include "geo/tf_gpxtracks.h"
#include "geo/tgeopositiondbedit.h"
#include "geo/timezones.h"
#include "keywords/keywordindex.h"
#include "keywords/tf_stichwortanalyse.h"
#include "mainwindow/tf_main.h"
#include "mainwindow/tf_persfolder.h"
#include "metadata/keywordtext.h"
#include "metadata/tf_bildinfos.h"
#include "platform/db/datasettablemodel.h"
#include "search/tf_bildserien.h"
#include "search/tf_dlgrename.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/importsession.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"
#include "viewer/tf_hires.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

// Whether the mark in the corner of a fixture picture (a quarter of each side) is drawn wider
// than high: a landscape picture turned by a quarter shows it upright. 0 when no mark is seen.
int markWide(const QImage &picture)
{
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                box |= QRect(x, y, 1, 1);
        }
    if (box.isEmpty())
        return 0;
    return box.width() > box.height() ? 1 : -1;
}

QVariant stored(int id, const char *column)
{
    return scalar(QStringLiteral("select %1 from BILDER where B_ID = %2")
                      .arg(QLatin1String(column))
                      .arg(id));
}

// A track through Hamburg on 2023-06-01, one point a minute from 11:00 to 14:00 local time.
QString writeTrack(const QString &path)
{
    QByteArray gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\"><trk>"
                     "<name>Hafen</name><trkseg>";
    for (int minute = 0; minute <= 180; ++minute) {
        const TDateTime local = EncodeDateTime(2023, 6, 1, 11) + minute / 1440.0;
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>5</ele><time>%3</time></trkpt>")
                   .arg(53.5 + minute / 1024.0, 0, 'f', 10)
                   .arg(9.9 + minute / 1024.0, 0, 'f', 10)
                   .arg(fromTDateTime(LocalToUtc(false, local))
                           .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")))
                   .toUtf8();
    }
    gpx += "</trkseg></trk></gpx>";
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gpx);
    return path;
}

// Imported pictures (each of another shape, all new, keywords "Hamburg, Hafen"), taken on
// 2023-06-01 from 12:00 on, a minute apart, with the windows that store picture rows and the
// record window on the screen.
class StoredRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx.connect();
        PrepareImport(QDir(work.path()).filePath(QStringLiteral("Archiv")));
        setup.setSettingPath(settings::PathSetting::Catalogue, fx.path());
        setup.CB_CachingEnabled->setChecked(false);
        setup.CB_ManuellesDrehen->setChecked(true);
        setup.CB_WriteGeoTagToEXIF->setChecked(false);
        setup.E_TimeDiffHours->setValue(0);
        setup.E_TimeDiffMinutes->setValue(0);
        setup.E_TimeDiffSeconds->setValue(0);
        setup.E_Aberration->setValue(45);
        F_Main->User_ID = -1;
        F_Main->User_Allow_Insert = true;
        F_Main->User_Allow_ViewAll = true;
        F_Main->gestartet = true;
        F_Main->dtpVorgaben->setDate(QDate(2023, 6, 1));
        F_Main->E_KeyWord->setText(QStringLiteral("Hamburg, Hafen"));
        F_Main->CB_New->setChecked(true);
        F_Main->BindPictureDataSource();
    }

    void TearDown() override
    {
        if (F_Main)
            F_Main->StopCaching();
    }

    int importPicture(const QString &series, const QString &name, int width, int height)
    {
        F_Main->E_PicName->setText(series);
        fixtures::JpegSpec spec;
        spec.width = width;
        spec.height = height;
        const QString file = fixtures::writeFile(
            QDir(work.path()).filePath(QStringLiteral("Quelle/") + name), fixtures::jpeg(spec));
        const int id = F_Main->MovePicToDatabase(file, QFileInfo(file).size(), true, 0, {});
        EXPECT_GT(id, 0) << name.toStdString();
        return id;
    }

    void importHarbour()
    {
        const int ids[] = { importPicture(QStringLiteral("Hafen"), QStringLiteral("kran.jpg"), 64, 48),
            importPicture(QStringLiteral("Hafen"), QStringLiteral("schiff.jpg"), 48, 64),
            importPicture(QStringLiteral("Hafen"), QStringLiteral("kai.jpg"), 80, 40) };
        for (int i = 0; i < 3; ++i)
            exec(QStringLiteral("update BILDER set B_PICTUREDATE = '2023-06-01 12:%1:00' where "
                                "B_ID = %2")
                     .arg(i, 2, 10, QLatin1Char('0'))
                     .arg(ids[i]));
        first = ids[0];
        exec(QStringLiteral("insert into FOLDERS (F_ID, F_FOLDERNAME) values (1, 'Hafen')"));
        for (const int id : ids)
            exec(QStringLiteral("insert into PICTURE_IN_FOLDER (PIF_ID, PIF_FOLDER_ID, "
                                "PIF_BILD_ID) values (gen_id(PIF_ID_GEN, 1), 1, %1)")
                     .arg(id));
        F_Main->resize(1200, 800);
        F_Main->show();
    }

    static db::Dataset &pictures() { return *DM->DS_AlleBilder.dataset(); }
    static int currentId() { return pictures().fieldByName(QStringLiteral("B_ID")).asInteger(); }

    // The mark as the strip draws the current picture.
    static int stripMarkWide()
    {
        QListView *strip = F_Main->ImageEnMView1;
        QApplication::processEvents();
        const QRect row = strip->visualRect(strip->currentIndex());
        return markWide(strip->viewport()->grab(row).toImage());
    }

    // Everything the windows show of the current picture is what the catalogue holds.
    void expectShowsStoredRow()
    {
        QApplication::processEvents();
        const int id = currentId();
        const QByteArray preview = stored(id, "B_LORES").toByteArray();
        // The picture is a landscape one: turned by a quarter it stands upright, as every export
        // makes it from the stored turn; the previews stand as the copies do.
        const int wide = stored(id, "B_ROTATION").toInt() % 180 == 90 ? -1 : 1;
        EXPECT_EQ(markWide(QImage::fromData(preview)), wide) << "stored preview";
        EXPECT_EQ(markWide(F_Main->IV_Bild->pixmap().toImage()), wide) << "preview";
        EXPECT_EQ(stripMarkWide(), wide) << "strip";
        EXPECT_EQ(F_Main->L_LoResSize->text(), FilesizeToString(preview.size()));
        EXPECT_EQ(infos.L_LoResSize->text(), FilesizeToString(preview.size()));
        EXPECT_EQ(infos.DBText4->text(), stored(id, "B_ROTATION").toString());
        EXPECT_EQ(F_Main->DBEdit2->text(), stored(id, "B_PICTURENAME").toString());
        const QVariant latitude = stored(id, "B_LATITUDE");
        EXPECT_EQ(F_Main->A_ShowGeoposition->isEnabled(), !latitude.isNull());
        if (!latitude.isNull()) {
            EXPECT_NEAR(gps.E_Lat->GeoCoordinate(), latitude.toDouble(), 1e-4);
        }
        EXPECT_EQ(F_Main->XMLVisible, IsXmlKeywordText(stored(id, "B_KEYWORDS").toString()));
    }

    CatalogueFixture fx;
    TF_Setup setup;
    QTemporaryDir work;
    TF_Bildinfos infos;
    TF_HiRes viewer;
    TF_GPS_Daten gps;
    TF_GeoreferenceSingle georeference;
    int first = 0;
    ScriptedDialogs unexpected; // any message fails the test rather than wait for a click
};

// As the search windows put their result in place (here: every visible picture).
void showSearchResult()
{
    db::Dataset &found = DM->IBDS_SuchBilder;
    F_Main->ClosePicDatasets();
    F_Main->EnterSearchMode();
    SetSessionVisibilityParams(found);
    DM->DS_AlleBilder.setDataset(&found);
    found.open();
    F_Main->SetPictureCount(found, DM->QueryCountRecords(found));
}

// Every window that stores picture rows, in every browsing mode: what it stored of the current
// picture is shown at once (the turn of the viewer in the preview and the strip, the position of
// the GPS data and the georeferencing, the names of a renamed series).
TEST_F(StoredRows, WhatAWindowStoresIsShownAtOnceInEveryMode)
{
    importHarbour();
    ImportGpxFile(writeTrack(fx.file(QStringLiteral("hafen.gpx"))), [](const QString &) {});
    infos.show();

    struct Mode
    {
        const char *name;
        std::function<void()> bind;
    };
    const Mode modes[] = {
        { "Alle Bilder", [] { F_Main->A_ModeAllPics->trigger(); } },
        { "Neue Bilder", [] { F_Main->A_ModeNewPics->trigger(); } },
        { "Suchergebnis", showSearchResult },
        { "Persönlicher Ordner",
            [] {
                DM->IBDS_BildInOrdner.paramByName(QStringLiteral("F_ID")).setInteger(1);
                F_Main->A_ModeFolder->trigger();
            } },
        { "Importierte Bilder", [] { F_Main->ModeImportExecute(); } },
    };

    int n = 0;
    int modeIndex = 0;
    struct Writer
    {
        const char *name;
        std::function<void()> store;
    };
    const Writer writers[] = {
        { "Betrachter: Drehung",
            [this, &modeIndex] {
                QString file;
                ASSERT_TRUE(F_Main->ThisPictureName(file));
                viewer.LoadHiRes(file);
                // Once (a quarter) in one mode, twice (upside down) in the next: each mode
                // starts from a turn the picture did not have.
                for (int i = 0; i <= modeIndex % 2; ++i)
                    viewer.A_DrehenLinksExecute();
            } },
        { "GPS-Daten des EXIF-Fensters",
            [this, &n] {
                ScriptedDialogs dialogs;
                dialogs.expectModal(QStringLiteral("F_GPS_Daten"), [&n](QDialog *d) {
                    auto *g = static_cast<TF_GPS_Daten *>(d);
                    g->E_Lat->SetGeoCoordinate(53.0 + n / 64.0);
                    g->E_Lon->SetGeoCoordinate(10.0);
                    g->E_Alt->SetGeoCoordinate(3.0);
                    d->accept();
                    return d->result();
                });
                ASSERT_TRUE(gps.EditPosition());
                EXPECT_TRUE(dialogs.allAnswered());
            } },
        { "Bildserie umbenennen",
            [&n] {
                const QString series = stored(currentId(), "B_BILDSERIE").toString();
                TF_DlgRename::RenameSeries(
                    series, QStringLiteral("Hafen%1").arg(n), true, false, {});
            } },
        { "Georeferenzierung",
            [this, &n] {
                georeference.BildRefList.Clear();
                georeference.BildRefList.AddPicture(currentId(),
                    toTDateTime(stored(currentId(), "B_PICTUREDATE").toDateTime()), QString());
                georeference.show();
                // Another camera offset each time: another point of the track.
                georeference.E_TimeDiffMinutes->setValue(-(n % 30));
                georeference.B_StartClick();
                georeference.hide();
            } },
    };

    for (const Mode &mode : modes) {
        ++modeIndex;
        mode.bind();
        ASSERT_TRUE(DM->DS_AlleBilder.dataset() && pictures().active()) << mode.name;
        ASSERT_TRUE(pictures().locate(QStringLiteral("B_ID"), first)) << mode.name;
        for (const Writer &writer : writers) {
            ++n;
            SCOPED_TRACE(std::string(mode.name) + " / " + writer.name);
            ASSERT_NO_FATAL_FAILURE(writer.store());
            ASSERT_EQ(currentId(), first);
            expectShowsStoredRow();
        }
    }
}

namespace {

// The B_ID of every row a list holds (0 for a row without a picture), all rows read.
QList<int> listedIds(db::Dataset &list)
{
    list.fetchAll();
    QList<int> ids;
    for (int row = 0; row < list.recordCount(); ++row)
        ids << list.valueAt(row, list.fieldIndex(QStringLiteral("B_ID"))).toInt();
    return ids;
}

// What the list's statement gives when it is read anew. A folder keeps its entry of a deleted
// picture, which it lists empty when it is read again; the open list has let go of it.
QList<int> idsReadAgain(db::Dataset &list)
{
    db::Dataset fresh(&DM->DB_Bild, &DM->T_Bild);
    fresh.setSelectSql(list.selectSql());
    for (int i = 0; i < list.params().count(); ++i)
        fresh.paramByName(list.params()[i].name()).setValue(list.params()[i].value());
    fresh.open();
    QList<int> ids = listedIds(fresh);
    if (&list == &DM->IBDS_BildInOrdner)
        ids.removeAll(0);
    return ids;
}

} // namespace

// A picture deleted through one list (the shown one of "Alle Bilder", or the picture lookup)
// leaves every other open list at once, the personal folder's list that its window keeps open
// and the imported pictures included: the shown picture, the position and the count follow,
// and in each mode entered afterwards the picture is not listed and an edit is stored without a
// word about a conflict. An edit that was pending in the deleted picture is told as lost, with
// the cause being a delete on this workstation.
TEST_F(StoredRows, ADeletedPictureLeavesEveryOpenListAtOnce)
{
    F_Main->show();
    infos.show();
    TF_PersFolder folders;
    exec(QStringLiteral("insert into FOLDERS (F_ID, F_FOLDERNAME) values (1, 'Hafen')"));

    struct List
    {
        const char *name;
        db::Dataset *dataset;
        std::function<void()> enter;
    };
    const List lists[] = {
        { "Alle Bilder", &DM->IBDS_AlleBilder, [] { F_Main->A_ModeAllPics->trigger(); } },
        { "Neue Bilder", &DM->IBDS_NeueBilder, [] { F_Main->A_ModeNewPics->trigger(); } },
        { "Suchergebnis", &DM->IBDS_SuchBilder,
            [] {
                if (DM->DS_AlleBilder.dataset() != &DM->IBDS_SuchBilder
                    || !DM->IBDS_SuchBilder.active())
                    showSearchResult();
            } },
        { "Persönlicher Ordner", &DM->IBDS_BildInOrdner, [] { F_Main->A_ModeFolder->trigger(); } },
        { "Importierte Bilder", &DM->IBDS_BildInsert, [] { F_Main->ModeImportExecute(); } },
    };
    enum class Deleter { AllPictures, Lookup, LookupWhileEdited };
    const std::pair<Deleter, const char *> deleters[] = {
        { Deleter::AllPictures, "gelöscht in \"Alle Bilder\"" },
        { Deleter::Lookup, "gelöscht über die Bildsuche nach ID" },
        { Deleter::LookupWhileEdited, "gelöscht über die Bildsuche, während es bearbeitet wird" },
    };

    // The shown list, if any, stands on a stored picture that the window shows, at the right
    // position of the right count, and no open list holds the deleted picture.
    const auto expectListsWithout = [this](int victim) {
        for (db::Dataset *list : DM->ShownPictureDatasets()) {
            if (list->active()) {
                EXPECT_FALSE(listedIds(*list).contains(victim)) << list->objectName().toStdString();
            }
        }
        db::Dataset *shown = DM->DS_AlleBilder.dataset();
        if (!shown || !shown->active() || F_Main->DatasetMode == 0)
            return;
        // The imported pictures and the folder list that its window holds are their own count.
        const int rows = shown == &DM->IBDS_BildInsert || shown == &DM->IBDS_BildInOrdner
            ? shown->recordCount()
            : int(idsReadAgain(*shown).size());
        EXPECT_EQ(F_Main->StatusText(3),
            QStringLiteral("Bild %1 von %2").arg(shown->recNo()).arg(rows));
        if (shown->isEmpty())
            return;
        EXPECT_NE(currentId(), victim);
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from BILDER where B_ID = %1")
                             .arg(currentId()))
                      .toInt(),
            1);
        expectShowsStoredRow();
    };

    // The viewer, as if it played a video of the shown picture: leaving that picture stops it,
    // whichever list the delete went through.
    int videoStops = 0;
    const auto hooks = DM->Hooks;
    DM->Hooks.HiResVisible = [] { return true; };
    DM->Hooks.StopVideo = [&videoStops] { ++videoStops; };
    const auto restoreHooks = qScopeGuard([&hooks] { DM->Hooks = hooks; });

    int n = 0;
    for (const List &list : lists) {
        for (const auto &[deleter, how] : deleters) {
            ++n;
            SCOPED_TRACE(std::string(list.name) + ", " + how);
            F_Main->A_ModeStandBy->trigger();
            // Three landscape pictures of a day of their own, the middle one to be deleted, all
            // in the folder that the folder window shows (and keeps open in every mode).
            int ids[3];
            for (int i = 0; i < 3; ++i) {
                ids[i] = importPicture(QStringLiteral("Hafen"),
                    QStringLiteral("bild%1_%2.jpg").arg(n).arg(i), 64 + 8 * i, 48);
                exec(QStringLiteral("update BILDER set B_PICTUREDATE = '2023-07-%1 12:%2:00' "
                                    "where B_ID = %3")
                         .arg(n, 2, 10, QLatin1Char('0'))
                         .arg(i, 2, 10, QLatin1Char('0'))
                         .arg(ids[i]));
                exec(QStringLiteral("insert into PICTURE_IN_FOLDER (PIF_ID, PIF_FOLDER_ID, "
                                    "PIF_BILD_ID) values (gen_id(PIF_ID_GEN, 1), 1, %1)")
                         .arg(ids[i]));
            }
            const int victim = ids[1];
            DM->IBDS_BildInOrdner.close();
            folders.hide();
            folders.show();
            ASSERT_TRUE(DM->IBDS_BildInOrdner.active());
            ASSERT_TRUE(DM->IBDS_BildInOrdner.locate(QStringLiteral("B_ID"), victim));
            ASSERT_TRUE(DM->IBDS_BildInsert.locate(QStringLiteral("B_ID"), victim));

            const bool background = deleter == Deleter::AllPictures
                && (list.dataset == &DM->IBDS_BildInOrdner || list.dataset == &DM->IBDS_BildInsert);
            if (!background) {
                list.enter();
                ASSERT_EQ(DM->DS_AlleBilder.dataset(), list.dataset);
                ASSERT_TRUE(pictures().locate(QStringLiteral("B_ID"), victim));
            }
            const int newBefore = F_Main->neueBilder; // the victim is one of them
            videoStops = 0;
            if (deleter == Deleter::AllPictures) {
                F_Main->A_ModeAllPics->trigger();
                ASSERT_TRUE(pictures().locate(QStringLiteral("B_ID"), victim));
                ScriptedDialogs dialogs;
                dialogs.expectMessage(QStringLiteral("Bild(er) werden aus der !Datenbank! gelöscht"),
                    dialogs::Answer::Yes);
                dialogs.expectMessage(
                    QStringLiteral("Originalbild(er) ebenfalls löschen"), dialogs::Answer::No);
                F_Main->A_BildLoeschenExecute();
            } else {
                const QString typed = QStringLiteral("Kranhaus %1").arg(n);
                ScriptedDialogs dialogs;
                if (deleter == Deleter::LookupWhileEdited) {
                    F_Main->DBEdit2->setText(typed);
                    Q_EMIT F_Main->DBEdit2->textEdited(typed);
                    ASSERT_EQ(pictures().state(), db::Dataset::Edit);
                    dialogs.expectMessage(QStringLiteral("an diesem Arbeitsplatz gelöscht"));
                }
                QString file;
                ASSERT_TRUE(F_Main->APictureDataViaID(victim, file));
                DM->IBDS_SinglePicture.deleteRecord();
                if (deleter == Deleter::LookupWhileEdited) {
                    ASSERT_EQ(dialogs.shownMessages().size(), 1);
                    EXPECT_TRUE(dialogs.shownMessages().first().contains(typed));
                    EXPECT_FALSE(dialogs.shownMessages().first().contains(
                        QStringLiteral("anderen Arbeitsplatz")));
                }
            }
            ASSERT_EQ(stored(victim, "B_ID"), QVariant());
            EXPECT_GE(videoStops, 1) << "the video of the deleted picture plays on";
            EXPECT_EQ(F_Main->StatusText(0), QStringLiteral("%1 neue Bilder").arg(newBefore - 1));
            {
                SCOPED_TRACE("nach dem Löschen");
                expectListsWithout(victim);
            }

            list.enter();
            ASSERT_EQ(DM->DS_AlleBilder.dataset(), list.dataset);
            {
                SCOPED_TRACE("im Modus der Liste");
                expectListsWithout(victim);
                if (list.dataset != &DM->IBDS_BildInsert) {
                    QList<int> listed = listedIds(pictures());
                    if (list.dataset == &DM->IBDS_BildInOrdner)
                        listed.removeAll(0);
                    EXPECT_EQ(listed, idsReadAgain(pictures()));
                }
            }
            if (list.dataset == &DM->IBDS_BildInOrdner && deleter == Deleter::AllPictures
                && qEnvironmentVariableIsSet("PIXELHORST_GRAB_DIR")) {
                QApplication::processEvents();
                F_Main->grab().save(qEnvironmentVariable("PIXELHORST_GRAB_DIR")
                    + QStringLiteral("/folder-after-delete.png"));
            }
            ASSERT_FALSE(pictures().isEmpty());
            // An edit of the picture now shown is stored as any other, without a word.
            const int now = currentId();
            const QString name = QStringLiteral("Speicher %1").arg(n);
            F_Main->DBEdit2->setText(name);
            Q_EMIT F_Main->DBEdit2->textEdited(name);
            F_Main->A_ModeStandBy->trigger();
            EXPECT_EQ(stored(now, "B_PICTURENAME").toString(), name);
        }
    }

    // Taking a picture out of a folder takes only its place there: the other lists keep it.
    F_Main->A_ModeAllPics->trigger();
    DM->IBDS_BildInOrdner.close();
    folders.hide();
    folders.show();
    db::Dataset &inFolder = DM->IBDS_BildInOrdner;
    ASSERT_FALSE(inFolder.isEmpty());
    inFolder.last(); // entries of deleted pictures come first
    const int kept = inFolder.fieldByName(QStringLiteral("B_ID")).asInteger();
    const QString position = F_Main->StatusText(3);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Bild aus dem Ordner entfernen?"), dialogs::Answer::Yes);
        folders.A_B_LoeschenExecute();
    }
    EXPECT_FALSE(listedIds(inFolder).contains(kept));
    EXPECT_TRUE(listedIds(DM->IBDS_AlleBilder).contains(kept));
    EXPECT_TRUE(listedIds(DM->IBDS_BildInsert).contains(kept));
    EXPECT_EQ(stored(kept, "B_ID").toInt(), kept);
    EXPECT_EQ(F_Main->StatusText(3), position);
}

// "Serie öffnen" shows the first picture of the series at once: its sizes in the main window
// and in "Bildinformationen", not those of the picture shown before.
TEST_F(StoredRows, OpeningASeriesShowsItsFirstPictureAtOnce)
{
    const int big = importPicture(QStringLiteral("Kran"), QStringLiteral("kran1.jpg"), 640, 480);
    importPicture(QStringLiteral("Kran"), QStringLiteral("kran2.jpg"), 640, 480);
    const int small = importPicture(QStringLiteral("Boot"), QStringLiteral("boot1.jpg"), 40, 30);
    importPicture(QStringLiteral("Boot"), QStringLiteral("boot2.jpg"), 40, 30);
    F_Main->show();
    F_Main->A_ModeAllPics->trigger();
    ASSERT_TRUE(pictures().locate(QStringLiteral("B_ID"), big));
    infos.show();
    TF_BildSerien series;
    series.show();
    ASSERT_TRUE(DM->IBQ_Serien.locate(QStringLiteral("B_BILDSERIE"), QStringLiteral("Boot")));

    series.A_OpenExecute();

    ASSERT_EQ(currentId(), small);
    const QString preview = FilesizeToString(stored(small, "B_LORES").toByteArray().size());
    ASSERT_NE(preview, FilesizeToString(stored(big, "B_LORES").toByteArray().size()));
    EXPECT_EQ(infos.L_LoResSize->text(), preview);
    EXPECT_EQ(F_Main->L_LoResSize->text(), preview);
    EXPECT_EQ(F_Main->L_HiResSize->text(), FilesizeToString(stored(small, "B_FILESIZE").toLongLong()));
    EXPECT_EQ(F_Main->StatusText(3), QStringLiteral("Bild 1 von 2"));
    EXPECT_EQ(markWide(F_Main->IV_Bild->pixmap().toImage()), 1);
}

// The series window and the keyword analysis stay open while pictures come in or are stored
// elsewhere: they list what the pictures hold now, without being opened again.
TEST_F(StoredRows, ListsMadeFromThePicturesFollowWhileTheyAreOpen)
{
    TF_BildSerien series;
    series.show();
    TF_StichwortAnalyse words;
    words.show();
    QApplication::processEvents();
    ASSERT_TRUE(series.L_Empty->isVisible()) << "<Keine Bildserien>";

    // A series comes in while the windows are open.
    importPicture(QStringLiteral("Fleet"), QStringLiteral("fleet1.jpg"), 64, 48);
    importPicture(QStringLiteral("Fleet"), QStringLiteral("fleet2.jpg"), 64, 48);
    const auto listed = [](db::Dataset &list, const char *field, const QString &value) {
        if (!list.active())
            return false;
        list.fetchAll();
        for (int row = 0; row < list.recordCount(); ++row)
            if (list.valueAt(row, list.fieldIndex(QLatin1String(field))).toString() == value)
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return listed(DM->IBQ_Serien, "B_BILDSERIE", QStringLiteral("Fleet")); }, 10000));
    EXPECT_FALSE(series.L_Empty->isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return listed(DM->IBDS_Stichwortindex, "SWI_WORT", QStringLiteral("Hafen")); },
        10000));

    // A word typed in the main window and stored there reaches the word list.
    F_Main->A_ModeAllPics->trigger();
    F_Main->DBM_KeyWord->setPlainText(QStringLiteral("Hamburg, Speicherstadt"));
    F_Main->DataSetNext1->trigger();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return listed(DM->IBDS_Stichwortindex, "SWI_WORT", QStringLiteral("Speicherstadt")); },
        10000));
}

// The track list on the screen lists a track imported meanwhile (the import may be started
// from the main window), and the import dialog starts every opening as a new import.
TEST_F(StoredRows, TheTrackListAndTheGpxImportShowWhatIsStoredNow)
{
    TF_GPXTracks tracks;
    TF_GPXImport import;
    tracks.show();
    QApplication::processEvents();
    ASSERT_TRUE(DM->IBDS_GPSTracks.active());
    EXPECT_TRUE(DM->IBDS_GPSTracks.isEmpty());

    const QString track = writeTrack(fx.file(QStringLiteral("hafen.gpx")));
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal(QStringLiteral("F_GPXImport"), [&](QDialog *d) {
            auto *dialog = static_cast<TF_GPXImport *>(d);
            dialog->JvFilenameEdit2->setText(track);
            dialog->B_OKClick();
            return int(QDialog::Rejected);
        });
        F_Main->A_ImportGPXExecute();
        EXPECT_TRUE(dialogs.allAnswered());
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return DM->IBDS_GPSTracks.active() && DM->IBDS_GPSTracks.recordCount() == 1; },
        10000));
    EXPECT_EQ(DM->IBDS_GPSTracks.fieldByName(QStringLiteral("GPST_NAME")).asString(),
        QStringLiteral("Hafen"));

    // Opened again, the dialog holds neither the file nor the lines of the import before, and
    // what the user types goes into the file field.
    ASSERT_FALSE(import.Memo1->toPlainText().isEmpty());
    ASSERT_EQ(import.B_Cancel->text(), QStringLiteral("ENDE"));
    import.show();
    QApplication::setActiveWindow(&import);
    QApplication::processEvents();
    EXPECT_TRUE(import.Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(import.JvFilenameEdit2->text().isEmpty());
    EXPECT_EQ(import.B_Cancel->text(), QStringLiteral("Abbruch"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("/tmp/elbe.gpx"));
    EXPECT_EQ(import.JvFilenameEdit2->text(), QStringLiteral("/tmp/elbe.gpx"));
    import.hide();
}

} // namespace
