// The picture cache with real JPEGs: prefetching through the scroll handler, what is (and is not)
// cached, how threads are replaced, and the lookup taking the cached file.
#include "../database/dbhelpers.h"
#include "cache/tbildcachelist.h"
#include "export/tf_galeriegrid.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Starts caching with a limit of 10 files and a delay of 100, and adds two directories: 501 'd1'
// in use and 502 'cd' marked erased.
class Cache : public ::testing::Test
{
protected:
    Cache()
    {
        fx.connect();
        F_Main->LogMemo1.setLevel(2);
        archive = QDir(tmp.path()).filePath(QStringLiteral("Archiv"));
        setup.setSettingPath(settings::PathSetting::ArchiveRoot, archive);
        setup.CB_CachingEnabled->setChecked(true);
        setup.E_CachingFiles->setValue(10);
        setup.E_CachingDelay->setValue(100);
        exec(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) values "
                            "(501, 'd1', 'N')"));
        exec(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) values "
                            "(502, 'cd', 'Y')"));
    }
    // Stops caching so that no thread outlives the fixture and its catalogue.
    ~Cache() override { F_Main->StopCaching(); }

    // A picture row; with a file, a real JPEG in the archive directory.
    int picture(int dir = 501, bool withFile = true, int type = 0,
        const QString &filePath = QString())
    {
        const int id = scalar(QStringLiteral("select gen_id(B_ID_GEN, 1) from RDB$DATABASE")).toInt();
        // Naming the file after the id gives each picture its own file.
        const QString name = QStringLiteral("IMG_%1.JPG").arg(id);
        // B_FILEPATH stays empty unless given. Type 3 is used below for a video.
        exec(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_FILEPATH, B_DIR_ID, "
                            "B_DATEITYP, B_PICTURENAME, B_PICTUREDATE) values (%1, '%2', '%3', "
                            "%4, %5, 'Bild', '2020-01-01')")
                 .arg(id)
                 .arg(name, filePath)
                 .arg(dir)
                 .arg(type));
        if (withFile)
            fixtures::writeFile(archive + QStringLiteral("/d1/") + name, fixtures::jpeg());
        return id;
    }

    void settle()
    {
        // Waits up to 20 seconds for the cache thread, then runs the event loop five more times so
        // that results the thread has queued reach the list.
        const QDeadlineTimer deadline(20000);
        while (F_Main->CacheBusy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    int lines(const QString &part) const { return fx.countLogLines(part); }

    CatalogueFixture fx;
    TF_Setup setup;
    QTemporaryDir tmp;
    QString archive;
};

TEST_F(Cache, PrefetchesTheCurrentAndTheNextPictureAndTheLookupTakesThem)
{
    const int a = picture();
    const int b = picture();
    // Prefetches the current picture a and its neighbour b.
    F_Main->FillCache(a, b);
    settle();
    TBildCacheList &list = *F_Main->CacheList;
    ASSERT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.IsPictureCachedByID(a));
    const QString fileA = archive + QStringLiteral("/d1/IMG_%1.JPG").arg(a);
    EXPECT_EQ(list.GetPictureNameByID(a), fileA);
    EXPECT_EQ(list.GetPictureTypeByName(fileA), int(imaging::FileType::Jpeg));
    // The fixture JPEG is 64 pixels wide, so the stored image is the decoded picture.
    EXPECT_EQ(list.GetCachedPictureByID(b).width(), 64);
    EXPECT_EQ(lines(QStringLiteral("[M01 0165] HighRes Bild im Cache ID: ")), 2);
    EXPECT_EQ(lines(QStringLiteral("ID:1 [M01 0161] Caching: %1").arg(a)), 1);

    // The cached picture is found even when its folder is gone.
    ASSERT_TRUE(QDir(archive).removeRecursively());
    db::Dataset &single = DM->IBDS_SinglePicture;
    single.close();
    single.paramByName(QStringLiteral("BildID")).setInteger(a);
    single.open();
    QString found;
    EXPECT_TRUE(F_Main->ThisPictureAvailable(single, found, true));
    EXPECT_EQ(found, fileA);

    // Both cached: no thread is started.
    F_Main->FillCache(a, b);
    // Both ids are already cached, so each is logged as such and no thread is started.
    EXPECT_FALSE(F_Main->CacheBusy());
    EXPECT_EQ(lines(QStringLiteral("[M01 0157] BildID: %1  breits im Cache").arg(a)), 1);
    EXPECT_EQ(lines(QStringLiteral("[M01 0160] BildID: %1  breits im Cache").arg(b)), 1);
}

TEST_F(Cache, OnlyTheMissingNeighbourIsFetchedAndNoNeighbourMeansNone)
{
    const int a = picture();
    const int b = picture();
    // Neighbour 0 counts as already cached, so no thread is created for it.
    F_Main->FillCache(a, 0);
    settle();
    EXPECT_EQ(lines(QStringLiteral("[M01 0160] BildID: 0  breits im Cache")), 1);
    EXPECT_EQ(lines(QStringLiteral("[M01 0159]")), 0);
    // a is cached and b is not, so a second thread fetches only b.
    F_Main->FillCache(a, b);
    settle();
    EXPECT_EQ(lines(QStringLiteral("[M01 0156]")), 1);
    EXPECT_EQ(lines(QStringLiteral("[M01 0159] 2  Thread create")), 1);
    EXPECT_EQ(F_Main->CacheList->Count(), 2);
}

TEST_F(Cache, OneKeptEntryIsRemovedBeforeEachPrefetch)
{
    // With room for one entry, a is removed before b is prefetched.
    setup.E_CachingFiles->setValue(1);
    const int a = picture();
    const int b = picture();
    F_Main->FillCache(a, 0);
    settle();
    F_Main->FillCache(b, 0);
    settle();
    EXPECT_EQ(lines(QStringLiteral("[M01 0167] BildCache gelöscht ID: %1").arg(a)), 1);
    EXPECT_EQ(F_Main->CacheList->Count(), 1);
    EXPECT_TRUE(F_Main->CacheList->IsPictureCachedByID(b));
}

TEST_F(Cache, AThreadReplacedWithinItsDelayNeverReads)
{
    // A delay of 2000 is longer than the 1500 ms checked below. Replacing the thread must not wait
    // the delay out, and thread 1 logs its abort without ever logging 0162 or 0161.
    setup.E_CachingDelay->setValue(2000);
    const int a = picture();
    const int b = picture();
    QDeadlineTimer quick(1500);
    F_Main->FillCache(a, 0);
    F_Main->FillCache(b, 0); // scrolled on at once
    EXPECT_FALSE(quick.hasExpired()) << "the replaced thread's delay was waited out";
    settle();
    EXPECT_EQ(lines(QStringLiteral("ID:1 [M01 0166] Cache Abbruch: %1").arg(a)), 1);
    EXPECT_EQ(lines(QStringLiteral("[M01 0155] 1  Thread Beendet")), 1);
    EXPECT_EQ(lines(QStringLiteral("ID:1 [M01 0164] Terminated vor Timeout")), 1);
    EXPECT_EQ(lines(QStringLiteral("ID:1 [M01 0162]")), 0);
    EXPECT_EQ(lines(QStringLiteral("ID:1 [M01 0161]")), 0);
    EXPECT_FALSE(F_Main->CacheList->IsPictureCachedByID(a));
    EXPECT_TRUE(F_Main->CacheList->IsPictureCachedByID(b));
}

TEST_F(Cache, AThreadReplacedWhileDecodingStoresNothing)
{
    setup.E_CachingDelay->setValue(100);
    // A 4000 × 3000 JPEG takes long enough that thread 1 can be replaced after it has logged 0162.
    const int big = picture(501, false);
    fixtures::JpegSpec spec;
    spec.width = 4000;
    spec.height = 3000;
    fixtures::writeFile(archive + QStringLiteral("/d1/IMG_%1.JPG").arg(big), fixtures::jpeg(spec));
    const int small = picture();
    F_Main->FillCache(big, 0);
    const QDeadlineTimer deadline(20000);
    while (lines(QStringLiteral("ID:1 [M01 0162]")) == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(lines(QStringLiteral("ID:1 [M01 0162]")), 1);
    F_Main->FillCache(small, 0); // the decode is killed or its result dropped
    settle();
    EXPECT_EQ(lines(QStringLiteral("ID:1 [M01 0165]")), 0);
    EXPECT_FALSE(F_Main->CacheList->IsPictureCachedByID(big));
    EXPECT_TRUE(F_Main->CacheList->IsPictureCachedByID(small));
}

TEST_F(Cache, NothingIsCachedFromErasedDirectoriesVideosOrTheWorkingDirectory)
{
    const int erased = picture(502, false);
    fixtures::writeFile(archive + QStringLiteral("/cd/IMG_%1.JPG").arg(erased), fixtures::jpeg());
    const int video = picture(501, true, 3);
    // A picture kept in place whose folder is relative: a same-named file below the working
    // directory must not count as its original.
    const int kept = picture(501, false, 0, QStringLiteral("rel\\dir"));
    QTemporaryDir work;
    fixtures::writeFile(work.filePath(QStringLiteral("rel/dir/IMG_%1.JPG").arg(kept)),
        fixtures::jpeg());
    const QString before = QDir::currentPath();
    // The working directory changes to the folder holding that file and is restored afterwards.
    QDir::setCurrent(work.path());
    for (const int id : { erased, video, kept }) {
        F_Main->FillCache(id, 0);
        settle();
    }
    QDir::setCurrent(before);
    EXPECT_EQ(F_Main->CacheList->Count(), 0);
    // Two of the three log the warning, none reaches 0162, and the list stays empty.
    EXPECT_EQ(lines(QStringLiteral("[W01 0009] Nichts zum cachen gefunden")), 2);
    EXPECT_EQ(lines(QStringLiteral("[M01 0162]")), 0);
}

TEST_F(Cache, ScrollingPrefetchesOnlyWhileCachingIsOn)
{
    const int a = picture();
    const int b = picture();
    // Binding as SYSDBA lets A_ModeAllPicsExecute open IBDS_AlleBilder.
    F_Main->User_Name = QStringLiteral("SYSDBA");
    F_Main->BindPictureDataSource();

    // With caching off, opening the list starts no prefetch.
    setup.CB_CachingEnabled->setChecked(false);
    F_Main->A_ModeAllPicsExecute();
    EXPECT_EQ(lines(QStringLiteral("[M01 0154]")), 0);

    setup.CB_CachingEnabled->setChecked(true);
    // Disabling works as a counter: two disables and one enable leave caching off, so moving to
    // the last row starts nothing. Two more enables bring the counter back to 0 and leave it
    // there.
    F_Main->DisableCache();
    F_Main->DisableCache();
    F_Main->EnableCache();
    EXPECT_FALSE(F_Main->DoCaching());
    DM->IBDS_AlleBilder.last();
    EXPECT_EQ(lines(QStringLiteral("[M01 0154]")), 0);
    F_Main->EnableCache();
    F_Main->EnableCache(); // never below 0
    EXPECT_EQ(F_Main->FCacheEnabled, 0);
    EXPECT_EQ(lines(QStringLiteral("[M01 0169] Cache enabled. Counter: 0")), 2);

    // At the last row the neighbour is the row before.
    DM->IBDS_AlleBilder.first();
    // The moves to the first and to the last row each start a prefetch, so both pictures end up
    // cached.
    DM->IBDS_AlleBilder.last();
    settle();
    EXPECT_EQ(lines(QStringLiteral("[M01 0154]")), 2);
    EXPECT_TRUE(F_Main->CacheList->IsPictureCachedByID(a));
    EXPECT_TRUE(F_Main->CacheList->IsPictureCachedByID(b));

    // While the gallery is shown (and active) scrolling starts no prefetch.
    TF_GalerieGrid gallery;
    // While the gallery is shown and active, DoCaching is false. Hiding it turns caching back on
    // with the counter unchanged.
    gallery.show();
    gallery.activateWindow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(F_Main->DoCaching());
    DM->IBDS_AlleBilder.first();
    EXPECT_EQ(lines(QStringLiteral("[M01 0154]")), 2);
    gallery.hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(F_Main->DoCaching());
    EXPECT_EQ(F_Main->FCacheEnabled, 0);
}

} // namespace
