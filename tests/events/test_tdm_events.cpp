// The data module's picture dataset events on a catalogue: pictures are written through the
// module's own datasets, so the handlers run as they do in the program.
#include "../database/dbhelpers.h"
#include "keywords/keywordindex.h"
#include "mainwindow/tf_main.h"
#include "metadata/localedatetime.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Returns the child of F_Main with this object name, or makes one parented to F_Main so that
// handlers looking it up by name find it. Later calls in any test get the same object back, and
// F_Main owns it, so nothing deletes it here.
template<typename T>
T *mainChild(const QString &name)
{
    if (T *existing = F_Main->findChild<T *>(name))
        return existing;
    T *made = new T(F_Main);
    made->setObjectName(name);
    return made;
}

// Each test gets a fresh catalogue. Pictures are written and browsed only through DM's datasets,
// so the handlers under test run on every append, post, scroll, delete and open.
class PictureEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come first: every DM dataset used below needs the catalogue's connection.
        fx.connect();
        // Every test starts with the erase-all right granted. The rights test sets it again for
        // each of its cases.
        F_Main->User_Allow_EraseAll = true;
    }
    // Resets every hook to its default. Many tests install lambdas that capture their locals by
    // reference, and a hook left in place would call into a dead stack frame during a later test.
    void TearDown() override { DM->Hooks = TDM::PictureWindowHooks(); }

    // A picture appended through the import's dataset, which posts it like the import does.
    int addPicture(const QString &keywords, const QString &creator = QStringLiteral("SYSDBA"),
        const QVariant &fileType = QVariant())
    {
        // The insert dataset stays open between calls, so it is opened only on first use.
        db::Dataset &insert = DM->IBDS_BildInsert;
        if (!insert.active())
            insert.open();
        insert.append();
        // The id is read straight after append, before post, so the dataset has already assigned
        // it. It also seeds the picture date: id 3 gives 2024-01-04 12:00, so every picture gets
        // its own date.
        const int id = insert.fieldByName(QStringLiteral("B_ID")).asInteger();
        insert.fieldByName(QStringLiteral("B_FILENAME")).setString(QStringLiteral("p.jpg"));
        insert.fieldByName(QStringLiteral("B_PICTURENAME")).setString(QStringLiteral("Bild"));
        insert.fieldByName(QStringLiteral("B_PICTUREDATE"))
            .setDateTime(QDateTime(QDate(2024, 1, 1).addDays(id), QTime(12, 0)));
        insert.fieldByName(QStringLiteral("B_KEYWORDS")).setString(keywords);
        // A null QVariant leaves the file type empty; the rights test relies on this for its
        // untyped picture.
        insert.fieldByName(QStringLiteral("B_DATEITYP")).setValue(fileType);
        // This note is what the text card shows for a picture of type 1 in the rights test.
        insert.fieldByName(QStringLiteral("B_LORES")).setBytes("Notiz auf der Karte");
        // Posting runs the insert handlers, which build the keyword index and commit, as
        // PostRebuildsTheKeywordIndexAndCommits checks through a second attachment.
        insert.post();
        // The insert trigger records the connected user as the creator.
        if (creator != QLatin1String("SYSDBA"))
            exec(QStringLiteral("update BILDER set B_CREATEUSER = '%1' where B_ID = %2")
                     .arg(creator)
                     .arg(id));
        // Callers locate the picture by this id in the browsing dataset.
        return id;
    }

    // The all-pictures mode, bound to the shared data source as browsing binds it.
    db::Dataset &browse()
    {
        // Closed first so that the open below runs the open and scroll handlers again, with fresh
        // session parameters.
        db::Dataset &pictures = DM->IBDS_AlleBilder;
        pictures.close();
        SetSessionVisibilityParams(pictures);
        DM->DS_AlleBilder.setDataset(&pictures);
        // The mode is set before the open, so the handlers that run on open see it.
        F_Main->DatasetMode = 1;
        pictures.open();
        // The mode reports the count of this open, as the main window's modes do.
        F_Main->SetPictureCount(pictures, DM->QueryCountRecords(pictures));
        return pictures;
    }

    // What another attachment sees, i.e. what is committed.
    QStringList committed(const QString &sql)
    {
        // A second connection with its own transaction sees only committed rows. A match therefore
        // proves the handler committed, not just wrote inside DM's transaction. The connection
        // closes when the function returns.
        db::Connection other;
        other.setDatabaseName(fx.path());
        other.setParams({ QStringLiteral("user_name=SYSDBA") });
        other.open();
        db::Transaction read(&other);
        return column(sql, &other, &read);
    }

    CatalogueFixture fx;
};

// The insert's post splits "Alpen Rom" into two index words. An edit through the browsing dataset
// later replaces them instead of adding to them.
TEST_F(PictureEvents, PostRebuildsTheKeywordIndexAndCommits)
{
    const int id = addPicture(QStringLiteral("Alpen Rom"));
    // Ordered by the word, so the comparison does not depend on the order in which the index rows
    // were written.
    const QString words = QStringLiteral("select SWI_WORT from STICHWORTINDEX join BILD_2_SWI on "
                                         "B2S_SWIID = SWI_ID where B2S_BID = %1 order by 1")
                              .arg(id);
    EXPECT_EQ(committed(words), (QStringList { "Alpen", "Rom" }));
    EXPECT_EQ(
        fx.countLogLines(QStringLiteral("[M02 0032] Stichwortindex bearbeiten +Alpen Rom....")), 1);

    // A later edit through the browsing dataset replaces the picture's words.
    db::Dataset &pictures = browse();
    ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), id));
    pictures.edit();
    pictures.fieldByName(QStringLiteral("B_KEYWORDS")).setString(QStringLiteral("Rom Venedig"));
    pictures.post();
    EXPECT_EQ(committed(words), (QStringList { "Rom", "Venedig" }));
    // Two lines with this id: one from the insert's post and one from the edit's post.
    EXPECT_EQ(fx.countLogLines(
                  QStringLiteral("[M02 0033] Stichwortindex bearbeitet für BildID: %1").arg(id)),
        2);
}

TEST_F(PictureEvents, DeleteIsConfirmedAndOnlyYesDeletes)
{
    // One row per dialog answer. It gives whether the picture goes, the DeleteYesToAll flag
    // afterwards, and the number written to the confirmation log line for that answer.
    struct Case
    {
        dialogs::Answer answer;
        bool deleted;
        bool yesToAllAfter;
        int logged;
    };
    const Case cases[] = {
        { dialogs::Answer::No, false, false, 7 },
        { dialogs::Answer::Cancel, false, false, 2 },
        { dialogs::Answer::Yes, true, false, 6 },
        { dialogs::Answer::YesToAll, true, true, 10 },
    };
    // Each case deletes a new picture, so a row kept by an earlier case does not disturb the next.
    for (const Case &c : cases) {
        const int id = addPicture(QStringLiteral("x"));
        db::Dataset &pictures = browse();
        ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), id));
        // Cleared so the question is asked in every case. Once set, the flag skips it, as the tail
        // of this test shows.
        F_Main->DeleteYesToAll = false;
        ScriptedDialogs dlg;
        dlg.expectMessage(QStringLiteral("Bild(er) werden aus der !Datenbank! gelöscht"), c.answer);
        // Any answer but Yes or YesToAll aborts the delete by throwing db::Abort out of
        // deleteRecord.
        if (c.deleted)
            pictures.deleteRecord();
        else
            EXPECT_THROW(pictures.deleteRecord(), db::Abort);
        // Committed so that the second attachment in committed() can see whether the row is gone.
        DM->T_Bild.commitRetaining();
        EXPECT_EQ(
            committed(QStringLiteral("select B_ID from BILDER where B_ID = %1").arg(id)).size(),
            c.deleted ? 0 : 1);
        EXPECT_EQ(F_Main->DeleteYesToAll, c.yesToAllAfter);
        // The count is taken over the whole log, so only "at least one" is checked.
        EXPECT_GE(fx.countLogLines(
                      QStringLiteral("[M01 00xx] Bestätigung Bild löschen= %1").arg(c.logged)),
            1);
        EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0065] Bild löschen Bild ID: %1").arg(id)),
            c.deleted ? 1 : 0);
    }

    // After "Yes to all" the next picture goes without a question.
    const int id = addPicture(QStringLiteral("x"));
    db::Dataset &pictures = browse();
    ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), id));
    // No expectations are scripted, so the check below proves that no message box was shown at
    // all.
    ScriptedDialogs none;
    pictures.deleteRecord();
    EXPECT_TRUE(none.shownMessages().isEmpty());
}

// Each loop pass deletes a picture whose hooks report it as archived and name a real temporary
// file. The second question decides the file: Cancel keeps it, Yes removes it. The database row
// goes in both passes.
TEST_F(PictureEvents, OriginalIsDeletedOnlyWhenArchivedAndConfirmed)
{
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("p.jpg"));
    for (const auto answer : { dialogs::Answer::Cancel, dialogs::Answer::Yes }) {
        // The file is created afresh each pass because the Yes pass removes it.
        QFile f(original);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        DM->Hooks.ThisPictureArchived = [] {
            return true;
        };
        DM->Hooks.ThisPictureName = [&](QString &name) {
            name = original;
            return true;
        };
        const int id = addPicture(QStringLiteral("x"));
        db::Dataset &pictures = browse();
        ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), id));
        // Both flags are cleared, so neither question is skipped.
        F_Main->DeleteYesToAll = F_Main->DeleteYesToAllHiRes = false;
        ScriptedDialogs dlg;
        dlg.expectMessage(QStringLiteral("Bild(er) werden"), dialogs::Answer::Yes)
            .expectMessage(QStringLiteral("Originalbild(er) ebenfalls löschen"), answer);
        pictures.deleteRecord();
        EXPECT_EQ(QFile::exists(original), answer != dialogs::Answer::Yes);
        EXPECT_TRUE(
            column(QStringLiteral("select B_ID from BILDER where B_ID = %1").arg(id)).isEmpty());
    }
    // Exactly one line across both passes, since only the Yes pass removes the file.
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0066] HiRes gelöscht:") + original), 1);

    // Taking a picture out of a personal folder keeps the picture and its file.
    QFile f(original);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const int id = addPicture(QStringLiteral("x"));
    exec(QStringLiteral("insert into FOLDERS (F_ID, F_FOLDERNAME) values (1, 'Urlaub')"));
    exec(QStringLiteral("insert into PICTURE_IN_FOLDER (PIF_ID, PIF_FOLDER_ID, PIF_BILD_ID) "
                        "values (1, 1, %1)")
             .arg(id));
    db::Dataset &inFolder = DM->IBDS_BildInOrdner;
    SetSessionVisibilityParams(inFolder);
    // Binds the folder dataset to the folder inserted above, id 1.
    inFolder.paramByName(QStringLiteral("F_ID")).setInteger(1);
    inFolder.open();
    ScriptedDialogs dlg;
    dlg.expectMessage(QStringLiteral("Bild aus dem Ordner entfernen?"), dialogs::Answer::Yes);
    inFolder.deleteRecord();
    EXPECT_TRUE(QFile::exists(original));
    // The picture row is still there, so only the folder link went.
    EXPECT_EQ(column(QStringLiteral("select B_ID from BILDER where B_ID = %1").arg(id)).size(), 1);
}

// Three pictures a, b, c are browsed in order, and the FillCache hook records each (current,
// neighbour) pair the prefetch asks for.
TEST_F(PictureEvents, ScrollUpdatesThePositionOncePerMoveAndPrefetchesTheNeighbour)
{
    const int a = addPicture(QStringLiteral("a"));
    const int b = addPicture(QStringLiteral("b"));
    const int c = addPicture(QStringLiteral("c"));
    QStringList panel3;
    QList<QPair<int, int>> cached;
    DM->Hooks.DoCaching = [] {
        return true;
    };
    DM->Hooks.FillCache = [&](int thisId, int nextId) {
        cached << qMakePair(thisId, nextId);
    };
    // Counts the scroll handler's runs through its log line. Values are taken as differences from
    // a baseline because the log keeps lines from earlier work.
    const auto scrolls = [&] {
        return fx.countLogLines(
            QStringLiteral("[M02 0009] IBDS_AlleBilderAfterScroll - LoRes Bild laden ID: "));
    };
    const int before = scrolls();

    db::Dataset &pictures = browse();
    panel3 << F_Main->StatusText(3);
    EXPECT_EQ(scrolls() - before, 1) << "open runs the display once";
    EXPECT_EQ(F_Main->Akt_Bild, 1);
    pictures.next();
    panel3 << F_Main->StatusText(3);
    EXPECT_EQ(scrolls() - before, 2) << "the prefetch moves run no handler";
    EXPECT_EQ(F_Main->Akt_Bild, 2);
    EXPECT_EQ(pictures.fieldByName(QStringLiteral("B_ID")).asInteger(), b);
    // On the last row the neighbour is the previous row, hence the pair (c, b).
    pictures.next(); // onto the last row
    panel3 << F_Main->StatusText(3);
    // last() on the last row runs the handler again, giving a fourth pair and an unchanged "Bild 3
    // von 3".
    pictures.last(); // reports its end
    panel3 << F_Main->StatusText(3);
    EXPECT_EQ(F_Main->Akt_Bild, 3);
    EXPECT_EQ(pictures.fieldByName(QStringLiteral("B_ID")).asInteger(), c);
    EXPECT_EQ(
        panel3, (QStringList { "Bild 1 von 3", "Bild 2 von 3", "Bild 3 von 3", "Bild 3 von 3" }));
    EXPECT_EQ(cached, (QList<QPair<int, int>> { { a, b }, { b, c }, { c, b }, { c, b } }));
    EXPECT_EQ(scrolls() - before, 4);

    // Looking at the neighbour leaves the end marks alone: a walk up to eof ends.
    int walked = 0;
    // The cap of 10 stops the loop if eof never came; exactly three steps shows the prefetch left
    // the end marks intact.
    for (pictures.first(); !pictures.eof() && walked < 10; pictures.next())
        ++walked;
    EXPECT_EQ(walked, 3);
    EXPECT_TRUE(pictures.eof());

    // A dataset of one row looks at that row again.
    cached.clear();
    DM->IBDS_AlleBilder.close();
    exec(QStringLiteral("delete from BILDER where B_ID <> %1").arg(a));
    // The dataset is reopened directly rather than through browse(), which would query the count,
    // so the total is set by hand.
    F_Main->Ges_Bilder = 1;
    DM->IBDS_AlleBilder.open();
    EXPECT_EQ(cached, (QList<QPair<int, int>> { { a, a } }));

    // An empty one still brings the display in line, once.
    DM->IBDS_AlleBilder.close();
    exec(QStringLiteral("delete from BILDER"));
    const int emptyBefore = scrolls();
    // A stale position, so the check below shows the empty open resets it to 0.
    F_Main->Akt_Bild = 7;
    DM->IBDS_AlleBilder.open();
    EXPECT_EQ(scrolls() - emptyBefore, 1);
    EXPECT_EQ(F_Main->Akt_Bild, 0);
}

// The fourth picture is made a version of b through B_PARENT_ID. The test checks that the versions
// dataset holds only the current picture's versions and is opened exactly once per move, however
// often the prefetch moves the cursor.
TEST_F(PictureEvents, VersionsAreReadOncePerMoveAndClosingTheCatalogueOpensNothing)
{
    const int a = addPicture(QStringLiteral("a"));
    const int b = addPicture(QStringLiteral("b"));
    addPicture(QStringLiteral("c"));
    const int version = addPicture(QStringLiteral("v"));
    exec(QStringLiteral("update BILDER set B_PARENT_ID = %1 where B_ID = %2").arg(b).arg(version));
    // The main window's prefetch looks at the neighbour on every move.
    QList<QPair<int, int>> cached;
    DM->Hooks.DoCaching = [] {
        return true;
    };
    DM->Hooks.FillCache = [&](int thisId, int nextId) {
        cached << qMakePair(thisId, nextId);
    };
    int versionOpens = 0;
    QObject::connect(&DM->IBDS_AssortedPic, &db::Dataset::afterOpen,
        [&versionOpens](db::Dataset *) { ++versionOpens; });

    db::Dataset &pictures = browse();
    EXPECT_EQ(pictures.fieldByName(QStringLiteral("B_ID")).asInteger(), a);
    // The open of the browsing dataset may or may not open the versions dataset, so at most one
    // open is allowed.
    EXPECT_LE(versionOpens, 1);
    EXPECT_TRUE(DM->IBDS_AssortedPic.isEmpty());
    versionOpens = 0;
    pictures.next();
    EXPECT_EQ(versionOpens, 1);
    ASSERT_EQ(DM->IBDS_AssortedPic.recordCount(), 1);
    EXPECT_EQ(DM->IBDS_AssortedPic.fieldByName(QStringLiteral("B_ID")).asInteger(), version);
    versionOpens = 0;
    pictures.next();
    EXPECT_EQ(versionOpens, 1);
    EXPECT_TRUE(DM->IBDS_AssortedPic.isEmpty());
    // One prefetch per position shown: the open and the two moves.
    EXPECT_EQ(cached.size(), 3);

    // Closing the catalogue with the mode open closes every dataset and opens none.
    versionOpens = 0;
    int mediaOpens = 0;
    QObject::connect(&DM->IBDS_ZeigeMedien, &db::Dataset::afterOpen,
        [&mediaOpens](db::Dataset *) { ++mediaOpens; });
    // Precondition: browsing left the media dataset open. Otherwise the later check that it is
    // closed would prove nothing.
    ASSERT_TRUE(DM->IBDS_ZeigeMedien.active());
    EXPECT_NO_THROW(DM->DB_Bild.close());
    EXPECT_FALSE(DM->DB_Bild.connected());
    EXPECT_FALSE(pictures.active());
    EXPECT_FALSE(DM->IBDS_AssortedPic.active());
    EXPECT_FALSE(DM->IBDS_ZeigeMedien.active());
    // No afterOpen fired on either dataset while the catalogue was closing.
    EXPECT_EQ(versionOpens + mediaOpens, 0);
    // Unbinds the shared data source from the closed dataset.
    DM->DS_AlleBilder.setDataset(nullptr);
}

TEST_F(PictureEvents, ScrollSetsRightsDependentActionsAndTheTextCardDisplay)
{
    QAction *erase = mainChild<QAction>(QStringLiteral("A_BildLoeschen"));
    QAction *hiRes = mainChild<QAction>(QStringLiteral("A_HiResView"));
    QTextEdit *text = mainChild<QTextEdit>(QStringLiteral("RichEdit1"));
    // Three pictures: one the connected user created with file type 1, one another user created
    // with type 0, and one by that other user with no type.
    const int own = addPicture(QStringLiteral("x"), QStringLiteral("SYSDBA"), 1);
    const int other = addPicture(QStringLiteral("x"), QStringLiteral("ANNA"), 0);
    const int untyped = addPicture(QStringLiteral("x"), QStringLiteral("ANNA"));

    struct Case
    {
        bool erase, eraseAll;
        int picture;
        bool enabled;
    };
    // The erase action is on when the user may erase and owns the picture, or may erase all
    // pictures; otherwise it is off.
    const Case cases[] = {
        { true, false, own, true },
        { true, false, other, false },
        { false, true, other, true },
        { false, false, own, false },
    };
    for (const Case &c : cases) {
        F_Main->User_Allow_Erase = c.erase;
        F_Main->User_Allow_EraseAll = c.eraseAll;
        db::Dataset &pictures = browse();
        ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), c.picture));
        EXPECT_EQ(erase->isEnabled(), c.enabled) << c.picture;
    }

    db::Dataset &pictures = browse();
    ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), own));
    // For type 1 the high-resolution view stays off and the text card shows the note stored in
    // B_LORES as plain text. For type 0 and no type the view is on and the card is hidden.
    EXPECT_FALSE(hiRes->isEnabled());
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Notiz auf der Karte"));
    EXPECT_FALSE(text->isHidden());
    for (const int picture : { other, untyped }) {
        ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), picture));
        EXPECT_TRUE(hiRes->isEnabled());
        EXPECT_TRUE(text->isHidden());
    }

    // On an empty dataset even the erase-all right leaves the action off.
    pictures.close();
    exec(QStringLiteral("delete from BILDER"));
    pictures.open();
    EXPECT_FALSE(erase->isEnabled());
}

// Leaving a picture while the XML inspector is shown and reports a change stores the inspector's
// document, trimmed, as that picture's keywords. The keyword index is rebuilt from it, as the word
// "Neapel" shows.
TEST_F(PictureEvents, LeavingAPictureWritesBackTheEditedXmlDocument)
{
    const int first = addPicture(QStringLiteral("Alt"));
    addPicture(QStringLiteral("b"));
    db::Dataset &pictures = browse();
    ASSERT_EQ(pictures.fieldByName(QStringLiteral("B_ID")).asInteger(), first);
    EXPECT_FALSE(F_Main->XMLVisible) << "plain keywords show the keyword memo";
    const QString edited = QStringLiteral("<Bild>\n  <Ort>Neapel</Ort>\n</Bild>\n");
    DM->Hooks.XMLInspectorModified = [] {
        return true;
    };
    DM->Hooks.XMLInspectorDocument = [&] {
        return edited;
    };

    // Set by hand so that the leave handler takes the XML path.
    F_Main->XMLVisible = true;
    pictures.next();
    EXPECT_FALSE(F_Main->XMLChanged);
    EXPECT_EQ(committed(QStringLiteral("select B_KEYWORDS from BILDER where B_ID = %1").arg(first)),
        QStringList { edited.trimmed() });
    EXPECT_EQ(committed(QStringLiteral("select SWI_WORT from STICHWORTINDEX join BILD_2_SWI on "
                                       "B2S_SWIID = SWI_ID where B2S_BID = %1")
                            .arg(first)),
        QStringList { "Neapel" });

    // Without a change in the inspector nothing is written.
    DM->Hooks.XMLInspectorModified = [] {
        return false;
    };
    // The index log line marks a keyword post, so an unchanged count means nothing was written.
    const int posts = fx.countLogLines(QStringLiteral("[M02 0032]"));
    F_Main->XMLVisible = true;
    pictures.prior();
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 0032]")), posts);
}

// The setup checkbox is set off and then on. A pending viewer rotation is written to the picture
// left only when the box is checked; otherwise LoResNeu never runs and the flag stays set.
TEST_F(PictureEvents, LeavingAPictureStoresTheViewersRotationOnlyWhenPreviewsTurnWithIt)
{
    for (const bool turnPreview : { false, true }) {
        // The setup object is built in each pass and destroyed at its end, so each pass reads only
        // its own checkbox state.
        TF_Setup setup;
        setup.CB_ManuellesDrehen->setChecked(turnPreview);
        // Each pass adds two new pictures and locates its own first one, so rows from the earlier
        // pass do not matter.
        const int first = addPicture(QStringLiteral("a"));
        addPicture(QStringLiteral("b"));
        db::Dataset &pictures = browse();
        ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), first));
        bool newRotation = true;
        DM->Hooks.HiResNewRotation = [&] {
            return newRotation;
        };
        // Stands in for the preview update: it writes 90 into the row being left and clears the
        // pending flag, which the checks below use to see whether it ran.
        DM->Hooks.LoResNeu = [&](db::Dataset &row) {
            row.fieldByName(QStringLiteral("B_ROTATION")).setInteger(90);
            newRotation = false;
        };
        pictures.next();
        EXPECT_EQ(committed(QStringLiteral("select coalesce(B_ROTATION, 0) from BILDER where "
                                           "B_ID = %1")
                                .arg(first)),
            QStringList { turnPreview ? "90" : "0" });
        EXPECT_EQ(newRotation, !turnPreview);
        // The hooks hold this iteration's flag: they must not outlive it.
        DM->Hooks.HiResNewRotation = nullptr;
        DM->Hooks.LoResNeu = nullptr;
    }
}

// Three pictures: no coordinates, only a latitude of 0, and both coordinates. With the map shown,
// the geoposition action and the map hooks follow whichever picture is current.
TEST_F(PictureEvents, GeodataAndPictureActionsFollowTheCurrentPicture)
{
    QAction *geo = mainChild<QAction>(QStringLiteral("A_ShowGeoposition"));
    QAction *exif = mainChild<QAction>(QStringLiteral("A_EXIF"));
    QAction *erase = mainChild<QAction>(QStringLiteral("A_BildLoeschen"));
    const int none = addPicture(QStringLiteral("x"));
    const int half = addPicture(QStringLiteral("x"));
    const int both = addPicture(QStringLiteral("x"));
    exec(QStringLiteral("update BILDER set B_LATITUDE = 0 where B_ID = %1").arg(half));
    exec(QStringLiteral("update BILDER set B_LATITUDE = 48.5, B_LONGITUDE = 9.25 where B_ID = %1")
             .arg(both));
    QStringList map;
    DM->Hooks.MapVisible = [] {
        return true;
    };
    DM->Hooks.ShowNoGeoDataPanel = [&](bool show) {
        map << (show ? "leer" : "Karte");
    };
    DM->Hooks.SetNewPosition = [&](double lat, double lon) {
        // QString::arg(double) uses the shortest form, so 48.5 and 9.25 come out as "48.5/9.25".
        map << QStringLiteral("%1/%2").arg(lat).arg(lon);
    };

    db::Dataset &pictures = browse();
    EXPECT_TRUE(exif->isEnabled()) << "an open picture list switches the picture actions on";
    const struct
    {
        int picture;
        bool geoposition;
        QStringList map;
    } cases[] = {
        { none, false, { "leer" } },
        // One coordinate is no position: the panel, and the map stays where it was.
        { half, true, { "leer" } },
        { both, true, { "Karte", "48.5/9.25" } },
    };
    for (const auto &c : cases) {
        map.clear();
        ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), c.picture));
        EXPECT_EQ(geo->isEnabled(), c.geoposition) << c.picture;
        EXPECT_EQ(map, c.map) << c.picture;
    }

    // Closing the list switches the picture actions off and sets the menu-disabled flag. Reopening
    // undoes both.
    pictures.close();
    EXPECT_FALSE(exif->isEnabled());
    EXPECT_FALSE(erase->isEnabled());
    EXPECT_TRUE(DM->Menu_disabled);
    pictures.open();
    EXPECT_TRUE(exif->isEnabled());
    EXPECT_FALSE(DM->Menu_disabled);
}

// The first post stores whatever the stream hook returns, so the "alt" bytes set before it are
// replaced by "ROOT". The second post runs with the hook cleared and stores no tree, which the
// load hook then receives as a null pointer.
TEST_F(PictureEvents, KeywordTreeRowsLoadOrClearTheTreeLists)
{
    exec(QStringLiteral("insert into KEYWORDTREES (KWT_ID, KWT_NAME) values (100, 'Orte')"));
    db::Dataset &trees = DM->IBDS_AddWordsTree;
    trees.open();
    trees.edit();
    trees.fieldByName(QStringLiteral("KWT_TREE")).setBytes(QByteArray("alt"));
    DM->Hooks.KeywordTreeStream = [] {
        return QByteArray("ROOT");
    };
    trees.post();
    // Committed before the append, so the first tree's post is kept apart from the second.
    DM->T_Bild.commitRetaining();
    trees.append();
    trees.fieldByName(QStringLiteral("KWT_NAME")).setString(QStringLiteral("ohne"));
    DM->Hooks.KeywordTreeStream = {};
    trees.post();

    QList<QByteArray> loaded;
    DM->Hooks.LoadKeywordTrees = [&](const QByteArray *tree) {
        loaded << (tree ? *tree : QByteArray("(leer)"));
    };
    // Set before the moves; the scroll handler clears it once the lists are loaded.
    F_Main->KeyWordTreeChanged = true;
    trees.first();
    trees.next();
    EXPECT_EQ(loaded, (QList<QByteArray> { "ROOT", "(leer)" }))
        << "the tree list is stored on post";
    EXPECT_FALSE(F_Main->KeyWordTreeChanged);
    trees.close();
}

// Changing B_REGISTERED changes the new-picture count and status panel 0 at once, before any post.
// "Y" takes one off and "N" adds it back, and each change writes one log line.
TEST_F(PictureEvents, RegisteredMarkCountsNewPictures)
{
    const int id = addPicture(QStringLiteral("x"));
    db::Dataset &pictures = browse();
    ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), id));
    QStringList panel0;
    F_Main->neueBilder = 5;
    pictures.edit();
    pictures.fieldByName(QStringLiteral("B_REGISTERED")).setString(QStringLiteral("Y"));
    EXPECT_EQ(F_Main->neueBilder, 4);
    panel0 << F_Main->StatusText(0);
    pictures.fieldByName(QStringLiteral("B_REGISTERED")).setString(QStringLiteral("N"));
    EXPECT_EQ(F_Main->neueBilder, 5);
    panel0 << F_Main->StatusText(0);
    pictures.post();
    EXPECT_EQ(panel0, (QStringList { "4 neue Bilder", "5 neue Bilder" }));
    EXPECT_EQ(
        fx.countLogLines(QStringLiteral("[M02 0017] Bild ID: %1 verschlagwortet").arg(id)), 2);
}

// Two waypoint times are stored and the track shows its first and last as local time. Berlin is
// one hour ahead of UTC in January and two in July, so 23:30 UTC on 15 July becomes 01:30 on 16
// July.
TEST_F(PictureEvents, TrackTimesAreShownInLocalTime)
{
    exec(QStringLiteral("insert into GPSTRACKS (GPST_ID, GPST_NAME, GPST_CREATEUSER) "
                        "values (1, 'Runde', 'SYSDBA')"));
    exec(QStringLiteral("insert into GPSWAYPOINTS (GPSW_ID, GPSW_GPSTID, GPSW_TIME) values "
                        "(1, 1, '2024-01-15 10:00:00')"));
    exec(QStringLiteral("insert into GPSWAYPOINTS (GPSW_ID, GPSW_GPSTID, GPSW_TIME) values "
                        "(2, 1, '2024-07-15 23:30:00')"));
    // A zone away from UTC, so that a missing conversion shows.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library reads TZ only through tzset, so it is called after every change to the
    // variable.
    tzset();
    db::Dataset &tracks = DM->IBDS_GPSTracks;
    SetSessionVisibilityParams(tracks);
    tracks.open();
    const auto local = [](QDate date, QTime time) {
        return LocaleDateTimeToString(QDateTime(date, time, Qt::UTC).toLocalTime(), QLocale());
    };
    EXPECT_EQ(tracks.fieldByName(QStringLiteral("MinTimeLocal")).asString(),
        local(QDate(2024, 1, 15), QTime(10, 0)));
    EXPECT_EQ(tracks.fieldByName(QStringLiteral("MaxTimeLocal")).asString(),
        local(QDate(2024, 7, 15), QTime(23, 30)));
    // Checks the day rollover explicitly, independent of the conversion the helper lambda makes.
    EXPECT_EQ(tracks.fieldByName(QStringLiteral("MaxTimeLocal")).asString(),
        LocaleDateTimeToString(QDateTime(QDate(2024, 7, 16), QTime(1, 30)), QLocale()));
    tracks.close();
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

} // namespace
