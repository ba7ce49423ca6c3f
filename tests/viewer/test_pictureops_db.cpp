// The main window's picture operations and new-picture marks on a catalogue: deleting with its
// confirmations, versions, the marks, "Als Preview aktivieren" in every browsing mode, quality
// marks and the previews made anew.
#include "picturerows.h"

#include "cache/tbildcachelist.h"
#include "keywords/keywordindex.h"
#include "platform/db/connection.h"
#include "platform/db/transaction.h"
#include "support/scripteddialogs.h"
#include "viewer/tf_hires.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>

#include <memory>

namespace {

// Text of the first confirmation the delete action asks; every delete here scripts an answer to
// it.
const QString deleteQuestion = QStringLiteral("Bild(er) werden aus der !Datenbank! gelöscht");
// Text of the second question, about the original file. The case table shows it comes only after a
// Yes or Yes-to-all to the first question.
const QString originalQuestion = QStringLiteral("Originalbild(er) ebenfalls löschen");

// Adds mode-1 browsing with the new-picture count, and lookups of the version links kept in
// B_PARENT_ID.
class PictureOperations : public PictureRows
{
protected:
    // Mode 1 with the counts the session would show.
    void browse()
    {
        openAllPictures();
        // "is distinct from 'Y'" also counts rows whose B_REGISTERED is null, not only the 'N'
        // rows addRow writes. This copies the count the session shows, so tests can check how it
        // drops.
        F_Main->neueBilder = scalar(QStringLiteral(
            "select count(*) from BILDER where B_REGISTERED is distinct from 'Y'")).toInt();
    }
    // Returns ids in B_ID order, so a test can compare the result with a fixed list.
    static QList<int> versionsOf(int id)
    {
        QList<int> ids;
        for (const QString &v : column(QStringLiteral(
                 "select B_ID from BILDER where B_PARENT_ID = %1 order by B_ID").arg(id)))
            ids << v.toInt();
        return ids;
    }
    // Returned as a QVariant so that a row without a parent can be tested with isNull().
    static QVariant parentOf(int id)
    {
        return scalar(QStringLiteral("select B_PARENT_ID from BILDER where B_ID = %1").arg(id));
    }
};

// Each case scripts the answers and checks four results: the row, the original file, the total
// count and the new-picture count.
TEST_F(PictureOperations, DeleteFollowsTheConfirmations)
{
    struct Case
    {
        const char *name;
        dialogs::Answer answer;
        std::optional<dialogs::Answer> original; // the second question, when it comes
        bool rowGone;
        bool fileGone;
    };
    const Case cases[] = {
        { "cancel", dialogs::Answer::Cancel, std::nullopt, false, false },
        { "no", dialogs::Answer::No, std::nullopt, false, false },
        { "yes, original too", dialogs::Answer::Yes, dialogs::Answer::Yes, true, true },
        { "yes to all, original kept", dialogs::Answer::YesToAll, dialogs::Answer::No, true, false },
    };
    // Each pass adds fresh rows a and b and rewrites their files. At its end it closes the mode
    // and empties BILDER, so no case sees rows or counts left by the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int a = addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg());
        const int b = addRow(1, 0, QStringLiteral("b.jpg"), fixtures::jpeg());
        browse();
        // Deletes b, the later row, so that a success leaves a as the previous row to show.
        pictures().locate(QStringLiteral("B_ID"), b);
        // browse() does not set the total, so it is set by hand; a delete must lower it to 1.
        F_Main->Ges_Bilder = 2;
        const int newBefore = F_Main->neueBilder;
        {
            // The block keeps the scripted answers to this one delete.
            ScriptedDialogs dialogs;
            dialogs.expectMessage(deleteQuestion, c.answer);
            if (c.original)
                dialogs.expectMessage(originalQuestion, *c.original);
            // QAction::trigger() does nothing while the action is disabled, so it is enabled
            // first.
            F_Main->A_BildLoeschen->setEnabled(true);
            F_Main->A_BildLoeschen->trigger();
        }
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from BILDER where B_ID = %1").arg(b))
                      .toInt(),
            c.rowGone ? 0 : 1);
        EXPECT_EQ(QFile::exists(file(QStringLiteral("b.jpg"))), !c.fileGone);
        EXPECT_EQ(F_Main->Ges_Bilder, c.rowGone ? 1 : 2);
        // The deleted row was written with 'N', so it was one of the new pictures and the count
        // drops by exactly one.
        EXPECT_EQ(F_Main->neueBilder, newBefore - (c.rowGone ? 1 : 0));
        if (c.rowGone) {
            EXPECT_EQ(currentId(), a) << "the previous row is shown";
        }
        // Stand-by closes the datasets before the rows under them are deleted.
        F_Main->A_ModeStandByExecute();
        exec(QStringLiteral("delete from BILDER"));
    }
}

// The first row has no previous row, so the next one must become current. The deleted row's
// versions must lose their parent instead of being deleted with it.
TEST_F(PictureOperations, DeletingTheFirstRowShowsTheNextAndUnlinksVersions)
{
    const int a = addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg());
    const int b = addRow(1, 0, QStringLiteral("b.jpg"), fixtures::jpeg());
    const int version = addRow(2, 0, QStringLiteral("v.jpg"), fixtures::jpeg());
    // Makes `version` a version of a, the row about to be deleted.
    exec(QStringLiteral("update BILDER set B_PARENT_ID = %1 where B_ID = %2").arg(a).arg(version));
    browse();
    ASSERT_EQ(currentId(), a);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(deleteQuestion, dialogs::Answer::Yes);
        dialogs.expectMessage(originalQuestion, dialogs::Answer::No);
        // Calls the handler directly; the action's enabled state plays no part here.
        F_Main->A_BildLoeschenExecute();
    }
    EXPECT_EQ(currentId(), b);
    EXPECT_TRUE(parentOf(version).isNull()) << "the version became a main picture";
    F_Main->A_ModeStandByExecute();
    F_Main->A_ModeAllPicsExecute();
    // After reopening, b and the former version remain.
    EXPECT_EQ(DM->QueryCountRecords(pictures()), 2);
}

// A delete the server refuses must leave the row, the original file and the total as they were.
TEST_F(PictureOperations, ALockedRowKeepsItsRowAndFile)
{
    addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg());
    const int b = addRow(1, 0, QStringLiteral("b.jpg"), fixtures::jpeg());
    browse();
    pictures().locate(QStringLiteral("B_ID"), b);
    F_Main->Ges_Bilder = 2;

    // A second workstation edits the row and has not committed yet.
    db::Connection other;
    // A second connection to the same catalogue file. Its uncommitted update holds b's row, so the
    // delete from the main connection meets a conflict.
    other.setDatabaseName(fx.path());
    other.setUserName(QStringLiteral("SYSDBA"));
    other.open();
    db::Transaction otherTransaction(&other);
    otherTransaction.setParams({ QStringLiteral("read_committed"), QStringLiteral("rec_version"),
        QStringLiteral("nowait") });
    otherTransaction.start();
    db::Query edit(&other, &otherTransaction);
    edit.setSql(QStringLiteral("update BILDER set B_PICTURENAME = 'anders' where B_ID = %1").arg(b));
    edit.execQuery();

    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(deleteQuestion, dialogs::Answer::Yes);
        dialogs.expectMessage(originalQuestion, dialogs::Answer::Yes);
        dialogs.expectMessage(QString()); // the server's refusal
        F_Main->A_BildLoeschen->setEnabled(true);
        F_Main->A_BildLoeschen->trigger();
    }
    // The rollback releases the row only after the refused delete, so the later checks see b
    // unchanged.
    otherTransaction.rollback();
    other.close();
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("b.jpg"))));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from BILDER where B_ID = %1").arg(b)).toInt(), 1);
    // The total stays at 2 because the refused delete must not count as a removal.
    EXPECT_EQ(F_Main->Ges_Bilder, 2);

    // The next delete of another row does not take the refused row's file with it.
    pictures().first();
    // The refused attempt had answered Yes to deleting the original. This delete of a answers No,
    // so b.jpg must survive it.
    ScriptedDialogs dialogs;
    dialogs.expectMessage(deleteQuestion, dialogs::Answer::Yes);
    dialogs.expectMessage(originalQuestion, dialogs::Answer::No);
    F_Main->A_BildLoeschenExecute();
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("b.jpg"))));
}

TEST_F(PictureOperations, NewMarks)
{
    const int a = addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg());
    const int b = addRow(1, 0, QStringLiteral("b.jpg"), fixtures::jpeg());
    browse();
    const int newBefore = F_Main->neueBilder;

    // A function key marks the picture once.
    F_Main->E_F5->setText(QStringLiteral("Berg"));
    // Pressing twice: the log line and the drop in the count show that the second press marks
    // nothing again.
    F_Main->A_F5Execute();
    F_Main->A_F5Execute();
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0068] Bild beschlagwortet Bild ID: ")), 1);
    EXPECT_EQ(F_Main->neueBilder, newBefore - 1);
    // The mark is only in the edited row until post() writes it, so the select after this sees
    // 'Y'.
    pictures().post();
    EXPECT_EQ(scalar(QStringLiteral("select B_REGISTERED from BILDER where B_ID = %1").arg(a))
                  .toString(),
        QStringLiteral("Y"));

    // Moving on marks the picture seen, when so set up.
    setup.CB_FirstViewNotNew->setChecked(true);
    // Going first then next moves from a to b. a is already 'Y', so leaving it logs nothing.
    pictures().first();
    F_Main->DataSetNext1Execute(); // a is marked already
    EXPECT_EQ(currentId(), b);
    // Leaving b marks it seen. The log count of 1 shows that only b was marked automatically.
    F_Main->DataSetPrior1Execute();
    EXPECT_EQ(scalar(QStringLiteral("select B_REGISTERED from BILDER where B_ID = %1").arg(b))
                  .toString(),
        QStringLiteral("Y"));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0129] Automatisch: Nicht Neu ID")), 1);

    // Not in the pictures of an import.
    const int c = addRow(2, 0, QStringLiteral("c.jpg"), fixtures::jpeg());
    // In import mode the browsed dataset is IBDS_BildInsert; its query is cut down to row c alone.
    F_Main->ModeImportExecute();
    DM->IBDS_BildInsert.close();
    DM->IBDS_BildInsert.selectSql() = QStringList { QStringLiteral("select * from BILDER where B_ID = ")
        + QString::number(c) };
    DM->IBDS_BildInsert.open();
    // Moving on from an imported picture must leave its B_REGISTERED as it was ('N' from addRow).
    F_Main->DataSetNext1Execute();
    EXPECT_NE(scalar(QStringLiteral("select B_REGISTERED from BILDER where B_ID = %1").arg(c))
                  .toString(),
        QStringLiteral("Y"));
}

TEST_F(PictureOperations, QualityMarksFromBothWindows)
{
    const int a = addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg());
    browse();
    // The row starts at quality 3 from addRow. The main window and the viewer both write to the
    // current row, so 5 then 8 are stored.
    F_Main->A_Qulität5->trigger();
    EXPECT_EQ(stored("B_QUALITY", a), 5);
    TF_HiRes viewer;
    viewer.A_Qulität8->trigger();
    EXPECT_EQ(stored("B_QUALITY", a), 8);
}

TEST_F(PictureOperations, AlsPreviewAktivierenInEveryMode)
{
    // Modes 1 and 2 have their own open actions. Modes 3 and 4 get their datasets by hand below.
    for (int mode : { 1, 2, 3, 4 }) {
        SCOPED_TRACE(mode);
        // Each pass clears the rows and folder links so that ids and version links start fresh.
        exec(QStringLiteral("delete from BILDER"));
        exec(QStringLiteral("delete from PICTURE_IN_FOLDER"));
        const int m = addRow(0, 0, QStringLiteral("m.jpg"), fixtures::jpeg());
        const int a = addRow(1, 0, QStringLiteral("a.jpg"), fixtures::jpeg());
        const int v = addRow(2, 0, QStringLiteral("v.jpg"), fixtures::jpeg());
        // m is the main picture, and a and v are its versions; v is the one made the preview
        // below.
        exec(QStringLiteral("update BILDER set B_PARENT_ID = %1 where B_ID in (%2, %3)")
                 .arg(m)
                 .arg(a)
                 .arg(v));
        F_Main->BindPictureDataSource();
        // Stand-by closes whatever the previous pass left open before a new mode is chosen.
        F_Main->A_ModeStandByExecute();
        db::Dataset *list = nullptr;
        switch (mode) {
        case 1:
            F_Main->A_ModeAllPicsExecute();
            break;
        case 2:
            F_Main->A_ModeNewPicsExecute();
            break;
        case 3:
            list = &DM->IBDS_SuchBilder;
            break;
        case 4:
            exec(QStringLiteral("insert into FOLDERS (F_ID, F_FOLDERNAME) values (9, 'Mappe')"));
            exec(QStringLiteral("insert into PICTURE_IN_FOLDER (PIF_ID, PIF_FOLDER_ID, "
                                "PIF_BILD_ID) values (gen_id(PIF_ID_GEN, 1), 9, %1)")
                     .arg(m));
            list = &DM->IBDS_BildInOrdner;
            // With no data source the F_ID parameter is not taken from a master dataset, so the
            // value 9 set by hand holds. Folder 9 holds only m.
            list->setDataSource(nullptr);
            list->paramByName(QStringLiteral("F_ID")).setInteger(9);
            break;
        }
        // Modes 3 and 4 are put in place the way the session would do it: visibility parameters,
        // the shared data source and DatasetMode.
        if (list) {
            SetSessionVisibilityParams(*list);
            DM->DS_AlleBilder.setDataset(list);
            list->open();
            F_Main->DatasetMode = mode;
        }
        ASSERT_TRUE(pictures().locate(QStringLiteral("B_ID"), m));
        db::Dataset &versions = DM->IBDS_AssortedPic;
        // The versions list of the current row (m) is opened if needed, and v is chosen in it.
        if (!versions.active())
            versions.open();
        ASSERT_TRUE(versions.locate(QStringLiteral("B_ID"), v));
        F_Main->AlsPreviewAktivieren1Click();
        EXPECT_TRUE(parentOf(v).isNull());
        EXPECT_EQ(parentOf(m).toInt(), v);
        EXPECT_EQ(parentOf(a).toInt(), v);
        // v becomes the main picture, and the former main m joins a as its version. The ids were
        // taken in insertion order, so [m, a] is the B_ID order.
        EXPECT_EQ(versionsOf(v), (QList<int> { m, a }));
        // The browsed dataset must still be open after the change, in every mode.
        EXPECT_TRUE(pictures().active());
        if (mode == 4) {
            exec(QStringLiteral("delete from FOLDERS"));
            DM->IBDS_BildInOrdner.close();
        }
        DM->IBDS_AssortedPic.close();
        // Closes all picture datasets so the next mode starts from stand-by.
        F_Main->ClosePicDatasets();
    }
}

TEST_F(PictureOperations, RotatingThePreview)
{
    // With the original: a new preview of the original turned by the whole stored angle.
    const int withFile = addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg({ 600, 400 }));
    // Without: the stored preview is turned.
    const int missing = addRow(1, 0, QStringLiteral("gone.jpg"));
    {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringLiteral("update BILDER set B_LORES = :L where B_ID = :ID"));
        // The row without an original gets a stored 60x40 preview. addRow wrote no file for it,
        // since no bytes were given.
        q.paramByName(QStringLiteral("L")).setBytes(fixtures::jpeg({ 60, 40 }));
        q.paramByName(QStringLiteral("ID")).setInteger(missing);
        q.execQuery();
        DM->T_Bild.commitRetaining();
    }
    browse();
    const auto preview = [](int id) {
        return imaging::load(scalar(QStringLiteral("select B_LORES from BILDER where B_ID = %1")
                                        .arg(id))
                                 .toByteArray());
    };

    // Each left turn adds 90 degrees: 0 to 90 to 180, then 270, and a fourth turn wraps to 0.
    F_Main->A_RotateLeftExecute();
    F_Main->A_RotateLeftExecute();
    EXPECT_EQ(stored("B_ROTATION", withFile), 180);
    F_Main->A_RotateLeftExecute();
    EXPECT_EQ(stored("B_ROTATION", withFile), 270);
    // At 270 the 600x400 original becomes 400x600. The new preview is 200x300, the same 2:3 ratio.
    EXPECT_EQ(preview(withFile).width(), 200);
    EXPECT_EQ(preview(withFile).height(), 300);
    F_Main->A_RotateLeftExecute();
    EXPECT_EQ(stored("B_ROTATION", withFile), 0);

    pictures().locate(QStringLiteral("B_ID"), missing);
    // A right turn from 0 wraps to 270. Having no file, the stored 60x40 preview is itself turned
    // to 40x60.
    F_Main->A_RotateRightExecute();
    EXPECT_EQ(stored("B_ROTATION", missing), 270);
    EXPECT_EQ(preview(missing).width(), 40);
    EXPECT_EQ(preview(missing).height(), 60);
}

TEST_F(PictureOperations, NewDefaultPreviewFromTheFile)
{
    // The stored angle of 90 turns the 900x600 original to 600x900. The new preview of 200x300
    // keeps that ratio.
    const int id = addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg({ 900, 600 }), 90);
    browse();
    F_Main->A_ResampleDefault->trigger();
    const imaging::Image preview = imaging::load(
        scalar(QStringLiteral("select B_LORES from BILDER where B_ID = %1").arg(id)).toByteArray());
    EXPECT_EQ(preview.width(), 200) << "turned by B_ROTATION";
    EXPECT_EQ(preview.height(), 300);
}

// A row without a stored turn (an import with "NeueBilderLoRes drehen" off) has its preview
// stood upright by the EXIF orientation: a new preview keeps it so, and a turn starts from there.
TEST_F(PictureOperations, PreviewsOfARowWithoutAStoredTurnStartUpright)
{
    fixtures::JpegSpec spec;
    spec.width = 600;
    spec.height = 400;
    // EXIF orientation 6 stands the 600x400 stored picture upright as 400 x 600.
    spec.orientation = 6; // a phone's portrait: upright 400 x 600
    const int id = addRow(0, 0, QStringLiteral("hoch.jpg"), fixtures::jpeg(spec));
    // Clears the angle addRow stored, so the row has no stored turn.
    exec(QStringLiteral("update BILDER set B_ROTATION = null where B_ID = %1").arg(id));
    DM->T_Bild.commitRetaining();
    browse();
    const auto preview = [id] {
        return imaging::load(
            scalar(QStringLiteral("select B_LORES from BILDER where B_ID = %1").arg(id))
                .toByteArray())
            .toQImage();
    };

    F_Main->A_ResampleDefault->trigger();
    EXPECT_EQ(preview().size(), QSize(200, 300));
    EXPECT_EQ(fixtures::markedCorner(preview()), 1); // the stored top-left corner, stood up
    // Making the preview anew must not write an angle into the row.
    EXPECT_TRUE(
        scalar(QStringLiteral("select B_ROTATION from BILDER where B_ID = %1").arg(id)).isNull());

    // Turned left from upright: lying as the camera stored it.
    F_Main->A_RotateLeftExecute();
    // Left turns add 90 in the test above. Ending on 0 here means the upright start counts as 270.
    EXPECT_EQ(stored("B_ROTATION", id), 0);
    EXPECT_EQ(preview().size(), QSize(300, 200));
    EXPECT_EQ(fixtures::markedCorner(preview()), 0);
}

TEST_F(PictureOperations, NewDefaultPreviewFromTheCache)
{
    const int id = addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg({ 900, 600 }));
    browse();
    // The cache still holds the picture read from the original, which is gone since; the
    // cached picture differs from the file, so the preview tells where it came from.
    auto entry = std::make_unique<TBildCacheItem>();
    entry->LastUsed = QDateTime::currentDateTime();
    entry->BildID = id;
    entry->Bild = imaging::load(fixtures::jpeg({ 1200, 400 }));
    entry->Filename = file(QStringLiteral("a.jpg"));
    entry->FileType = int(imaging::FileType::Jpeg);
    F_Main->CacheList->Add(std::move(entry));
    // With the original removed, the cache entry is the only source left for the picture.
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("a.jpg"))));

    F_Main->A_ResampleDefault->trigger();
    const imaging::Image preview = imaging::load(
        scalar(QStringLiteral("select B_LORES from BILDER where B_ID = %1").arg(id)).toByteArray());
    EXPECT_EQ(preview.width(), 300);
    EXPECT_EQ(preview.height(), 100);
    // The cache list belongs to the main window, so its entry is cleared here.
    F_Main->CacheList->Clear();
}

} // namespace
