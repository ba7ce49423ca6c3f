// Two workstations on one catalogue of the server: two data modules with their own attachments,
// each driven through its own datasets. Nothing one of them writes may be lost without a word,
// and the keyword index must follow the texts whatever the order of their posts.
#include "dbhelpers.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"
#include "support/testserver.h"

#include "keywords/keywordindex.h"
#include "mainwindow/tf_main.h"
#include "search/tf_dlgrename.h"
#include "settings/setupstore.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TwoWorkstations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = TestServer::fromEnvironment();
        if (!server.available())
            GTEST_SKIP() << "PIXELHORST_TEST_FB_* not set: run through scripts/test";
        fx = std::make_unique<CatalogueFixture>();
        database = MakeServerCatalogue(*fx, server,
            QStringLiteral("twows") + QString::number(QRandomGenerator::global()->bounded(1000000)));
        a = DM;
        b = std::make_unique<TDM>();
        b->DB_Bild.setDatabaseName(database);
        b->DB_Bild.setParams({ QStringLiteral("user_name=SYSDBA"),
            QStringLiteral("password=") + server.password() });
        b->DB_Bild.open();
        for (int i = 1; i <= 50; ++i)
            pictures << addPicture(QStringLiteral("Bild%1").arg(i),
                QStringLiteral("Start Bild%1").arg(i));
    }

    void TearDown() override
    {
        if (b) {
            b->DB_Bild.close();
            b.reset();
        }
        if (DM)
            DM->DB_Bild.close();
        fx.reset();
    }

    // Runs body as the given workstation: the index code and the settings reach the catalogue
    // through the global data module, as in the program.
    template<typename Body>
    void at(TDM &dm, Body body)
    {
        TDM *const saved = DM;
        DM = &dm;
        try {
            body(dm);
        } catch (...) {
            DM = saved;
            throw;
        }
        DM = saved;
    }

    int addPicture(const QString &name, const QString &keywords)
    {
        db::Dataset &insert = a->IBDS_BildInsert;
        if (!insert.active())
            insert.open();
        insert.append();
        const int id = insert.fieldByName(QStringLiteral("B_ID")).asInteger();
        insert.fieldByName(QStringLiteral("B_PICTURENAME")).setString(name);
        insert.fieldByName(QStringLiteral("B_FILENAME")).setString(QStringLiteral("bild.jpg"));
        insert.fieldByName(QStringLiteral("B_BILDSERIE")).setString(QStringLiteral("Urlaub"));
        insert.fieldByName(QStringLiteral("B_PICTUREDATE"))
            .setDateTime(QDateTime(QDate(2024, 1, 1).addDays(id), QTime(12, 0)));
        insert.fieldByName(QStringLiteral("B_KEYWORDS")).setString(keywords);
        insert.post();
        return id;
    }

    // The browsing dataset of a workstation, opened and resting on the picture.
    static db::Dataset &browse(TDM &dm, int id)
    {
        db::Dataset &ds = dm.IBDS_AlleBilder;
        if (!ds.active()) {
            SetSessionVisibilityParams(ds);
            dm.DS_AlleBilder.setDataset(&ds);
            ds.open();
        }
        EXPECT_TRUE(ds.locate(QStringLiteral("B_ID"), id));
        return ds;
    }

    // An edit of one field of the current row; the post is left to the caller.
    static void change(db::Dataset &ds, const char *field, const QString &value)
    {
        if (ds.state() == db::Dataset::Browse)
            ds.edit();
        ds.fieldByName(QString::fromLatin1(field)).setString(value);
    }

    static QString stored(int id, const char *column)
    {
        return scalar(QStringLiteral("select %1 from BILDER where B_ID = %2")
                          .arg(QString::fromLatin1(column))
                          .arg(id))
            .toString();
    }

    static QStringList linkedWords(int id)
    {
        return column(QStringLiteral("select SWI_WORT from BILD_2_SWI join STICHWORTINDEX on "
                                     "B2S_SWIID = SWI_ID where B2S_BID = %1 order by 1")
                          .arg(id));
    }

    // The catalogue as the check tool sees it: every picture's links equal the words of its
    // text, no word twice. Returns what it named.
    QString indexCheck()
    {
        QProcess check;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_PASSWORD"), server.password());
        check.setProcessEnvironment(env);
        check.start(QStringLiteral(CATALOGUE_CHECK), { QStringLiteral("--index"), database });
        if (!check.waitForFinished(120000))
            return QStringLiteral("catalogue-check did not end");
        const QString out = QString::fromLocal8Bit(check.readAllStandardOutput())
            + QString::fromLocal8Bit(check.readAllStandardError());
        return check.exitCode() == 0 ? QString() : out + QStringLiteral(" (exit %1)").arg(check.exitCode());
    }

    TestServer server;
    QString database;
    std::unique_ptr<CatalogueFixture> fx;
    TDM *a = nullptr;
    std::unique_ptr<TDM> b;
    QList<int> pictures;
};

// Two edits of one picture from rows read before either was posted, in both orders: what the
// second one changes differently from the first is refused with the German message that names
// the typed text, the row shown is the stored one; an edit of other columns goes through and
// leaves the first one's columns as they were.
TEST_F(TwoWorkstations, EditsOfOnePictureAreMergedOrRefusedWithAMessage)
{
    struct Case
    {
        const char *name;
        bool bFirst; // B posts first, A second
        const char *firstField;
        const char *firstValue;
        const char *secondField;
        const char *secondValue;
        bool conflict;
        bool secondInFolder = false; // the second edit is made in a personal folder's list
    };
    const Case cases[] = {
        { "same column", false, "B_KEYWORDS", "Start Rot", "B_KEYWORDS", "Start Blau", true },
        { "same column, other order", true, "B_KEYWORDS", "Start Rot", "B_KEYWORDS",
            "Start Blau", true },
        { "name then keywords", false, "B_PICTURENAME", "Neuer Name", "B_KEYWORDS",
            "Start Blau", false },
        { "keywords then name", true, "B_KEYWORDS", "Start Rot", "B_PICTURENAME", "Neuer Name",
            false },
        { "same column, in a folder", false, "B_KEYWORDS", "Start Rot", "B_KEYWORDS",
            "Start Blau", true, true },
        { "name then keywords, in a folder", false, "B_PICTURENAME", "Neuer Name", "B_KEYWORDS",
            "Start Blau", false, true },
    };
    exec(QStringLiteral("insert into FOLDERS (F_ID, F_FOLDERNAME) values (1, 'Urlaub')"));
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int id = pictures.at(n++);
        TDM &first = c.bFirst ? *b : *a;
        TDM &second = c.bFirst ? *a : *b;
        db::Dataset TDM::*secondList = &TDM::IBDS_AlleBilder;
        at(first, [&](TDM &dm) { browse(dm, id); });
        if (c.secondInFolder) {
            exec(QStringLiteral("insert into PICTURE_IN_FOLDER (PIF_ID, PIF_FOLDER_ID, "
                                "PIF_BILD_ID) values (gen_id(PIF_ID_GEN, 1), 1, %1)")
                     .arg(id));
            secondList = &TDM::IBDS_BildInOrdner;
            at(second, [&](TDM &dm) {
                // Shown as mode 4 shows it: the windows and the picture's links follow it.
                db::Dataset &inFolder = dm.IBDS_BildInOrdner;
                inFolder.close();
                dm.DS_AlleBilder.setDataset(&inFolder);
                SetSessionVisibilityParams(inFolder);
                inFolder.paramByName(QStringLiteral("F_ID")).setInteger(1);
                inFolder.open();
                EXPECT_TRUE(inFolder.locate(QStringLiteral("B_ID"), id));
            });
        } else {
            at(second, [&](TDM &dm) { browse(dm, id); });
        }
        at(first, [&](TDM &dm) {
            db::Dataset &ds = dm.IBDS_AlleBilder;
            change(ds, c.firstField, QString::fromUtf8(c.firstValue));
            ds.post();
        });
        ScriptedDialogs dialogs;
        if (c.conflict)
            dialogs.expectMessage(QStringLiteral("an einem anderen Arbeitsplatz geändert"));
        at(second, [&](TDM &dm) {
            db::Dataset &ds = dm.*secondList;
            change(ds, c.secondField, QString::fromUtf8(c.secondValue));
            if (c.conflict) {
                EXPECT_THROW(ds.post(), db::Abort);
                // The row shown is the stored one, and nothing is half edited.
                EXPECT_EQ(ds.state(), db::Dataset::Browse);
                EXPECT_EQ(ds.fieldByName(QString::fromLatin1(c.firstField)).asString(),
                    QString::fromUtf8(c.firstValue));
            } else {
                EXPECT_NO_THROW(ds.post());
            }
        });
        EXPECT_TRUE(dialogs.allAnswered());
        if (c.conflict) {
            ASSERT_EQ(dialogs.shownMessages().size(), 1);
            const QString text = dialogs.shownMessages().first();
            // The typed text is kept for the user; the engine's English is not shown.
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.secondValue))) << qPrintable(text);
            EXPECT_FALSE(text.contains(QStringLiteral("transaction"))) << qPrintable(text);
            EXPECT_EQ(stored(id, c.firstField), QString::fromUtf8(c.firstValue));
        } else {
            EXPECT_EQ(stored(id, c.firstField), QString::fromUtf8(c.firstValue));
            EXPECT_EQ(stored(id, c.secondField), QString::fromUtf8(c.secondValue));
        }
        QStringList words = stored(id, "B_KEYWORDS").split(QLatin1Char(' '));
        words.sort();
        EXPECT_EQ(linkedWords(id), words) << "index of the stored text";
    }
    EXPECT_EQ(indexCheck(), QString());
}

// B's edit refused by the check (A changed the same text first) leaves the picture free at
// once: a third workstation, a fresh session, edits and posts it right after, and so does B
// once it shows the stored row.
TEST_F(TwoWorkstations, AnEditRefusedByTheCheckLeavesThePictureFreeForOthers)
{
    const int id = pictures.at(30);
    at(*a, [&](TDM &dm) { browse(dm, id); });
    at(*b, [&](TDM &dm) { browse(dm, id); });
    at(*a, [&](TDM &dm) {
        change(dm.IBDS_AlleBilder, "B_KEYWORDS", QStringLiteral("Start Rot"));
        dm.IBDS_AlleBilder.post();
    });
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("an einem anderen Arbeitsplatz geändert"));
        at(*b, [&](TDM &dm) {
            change(dm.IBDS_AlleBilder, "B_KEYWORDS", QStringLiteral("Start Blau"));
            EXPECT_THROW(dm.IBDS_AlleBilder.post(), db::Abort);
        });
        EXPECT_TRUE(dialogs.allAnswered());
    }

    TDM c;
    c.DB_Bild.setDatabaseName(database);
    c.DB_Bild.setParams({ QStringLiteral("user_name=SYSDBA"),
        QStringLiteral("password=") + server.password() });
    c.DB_Bild.open();
    ScriptedDialogs none;
    at(c, [&](TDM &dm) {
        db::Dataset &ds = browse(dm, id);
        EXPECT_EQ(ds.fieldByName(QStringLiteral("B_KEYWORDS")).asString(), "Start Rot");
        change(ds, "B_KEYWORDS", QStringLiteral("Start Gruen"));
        try {
            ds.post();
        } catch (const db::DatabaseError &e) {
            ADD_FAILURE() << "third workstation refused: " << db::UserMessage(e).toStdString();
        }
    });
    EXPECT_EQ(stored(id, "B_KEYWORDS"), QStringLiteral("Start Gruen"));
    // B, shown the row as stored before, reads it again and edits it.
    at(*b, [&](TDM &dm) {
        dm.IBDS_AlleBilder.close();
        db::Dataset &ds = browse(dm, id);
        change(ds, "B_KEYWORDS", QStringLiteral("Start Blau"));
        EXPECT_NO_THROW(ds.post());
    });
    EXPECT_EQ(stored(id, "B_KEYWORDS"), QStringLiteral("Start Blau"));
    c.DB_Bild.close();
    EXPECT_EQ(indexCheck(), QString());
}

// A series renamed at A while B has one of its pictures open: B's later post of the keywords
// leaves the new series and name in place.
TEST_F(TwoWorkstations, SeriesRenameSurvivesAnotherWorkstationsPost)
{
    const int id = pictures.at(3);
    at(*b, [&](TDM &dm) { browse(dm, id); });
    TF_DlgRename::RenameSeries(QStringLiteral("Urlaub"), QStringLiteral("Reise"), true, false, {});
    ASSERT_EQ(stored(id, "B_BILDSERIE"), QStringLiteral("Reise"));
    const QString renamed = stored(id, "B_PICTURENAME");
    ScriptedDialogs none;
    at(*b, [&](TDM &dm) {
        db::Dataset &ds = dm.IBDS_AlleBilder;
        change(ds, "B_KEYWORDS", QStringLiteral("Start Strand"));
        ds.post();
    });
    EXPECT_EQ(stored(id, "B_BILDSERIE"), QStringLiteral("Reise"));
    EXPECT_EQ(stored(id, "B_PICTURENAME"), renamed);
    EXPECT_EQ(stored(id, "B_KEYWORDS"), QStringLiteral("Start Strand"));
    EXPECT_EQ(scalar("select count(*) from BILDER where B_BILDSERIE = 'Urlaub'").toInt(), 0);
    EXPECT_EQ(indexCheck(), QString());
}

// A picture deleted at A and then posted at B: B is told in German, the picture leaves B's
// list, and B goes on with the next one.
TEST_F(TwoWorkstations, PostOfAPictureDeletedElsewhereDropsItFromTheList)
{
    const int gone = pictures.at(5);
    const int next = pictures.at(6);
    at(*b, [&](TDM &dm) { browse(dm, gone); });
    const int rowsBefore = [&] {
        b->IBDS_AlleBilder.fetchAll();
        return b->IBDS_AlleBilder.recordCount();
    }();
    at(*b, [&](TDM &dm) { browse(dm, gone); });
    exec(QStringLiteral("delete from BILDER where B_ID = %1").arg(gone));
    a->T_Bild.commitRetaining();

    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("an einem anderen Arbeitsplatz gelöscht"));
    at(*b, [&](TDM &dm) {
        db::Dataset &ds = dm.IBDS_AlleBilder;
        change(ds, "B_KEYWORDS", QStringLiteral("Start Verloren"));
        EXPECT_THROW(ds.post(), db::Abort);
        EXPECT_EQ(ds.state(), db::Dataset::Browse);
        EXPECT_EQ(ds.recordCount(), rowsBefore - 1);
        EXPECT_FALSE(ds.locate(QStringLiteral("B_ID"), gone));
        // And on: the next picture is edited as usual.
        ASSERT_TRUE(ds.locate(QStringLiteral("B_ID"), next));
        change(ds, "B_KEYWORDS", QStringLiteral("Start Weiter"));
        EXPECT_NO_THROW(ds.post());
    });
    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    EXPECT_TRUE(dialogs.shownMessages().first().contains(QStringLiteral("Start Verloren")));
    EXPECT_FALSE(dialogs.shownMessages().first().contains(QStringLiteral("FOREIGN")));
    EXPECT_EQ(stored(next, "B_KEYWORDS"), QStringLiteral("Start Weiter"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from BILD_2_SWI where B2S_BID = %1")
                         .arg(gone))
                  .toInt(),
        0);
    EXPECT_EQ(indexCheck(), QString());
}

// A word new to both sessions, posted by each in turn, stands in the index once; a word the
// other workstation removed with its last link is linked to a row that exists.
TEST_F(TwoWorkstations, AWordBothWorkstationsAddStandsOnce)
{
    // Both sessions have read their word lists before either adds the word.
    at(*a, [](TDM &) { SessionKeywordWords(); });
    at(*b, [](TDM &) { SessionKeywordWords(); });
    for (TDM *dm : { a, b.get() }) {
        const int id = pictures.at(dm == a ? 10 : 11);
        at(*dm, [&](TDM &ws) {
            db::Dataset &ds = browse(ws, id);
            change(ds, "B_KEYWORDS", QStringLiteral("Start Leuchtturm"));
            ds.post();
        });
    }
    EXPECT_EQ(scalar("select count(*) from STICHWORTINDEX where SWI_WORT = 'Leuchtturm'").toInt(),
        1);

    // "Bild12" has one link; A removes it (and the trigger the word) while B's list holds it.
    const int only = pictures.at(12);
    at(*a, [&](TDM &ws) {
        db::Dataset &ds = browse(ws, only);
        change(ds, "B_KEYWORDS", QStringLiteral("Start"));
        ds.post();
    });
    ASSERT_EQ(scalar("select count(*) from STICHWORTINDEX where SWI_WORT = 'Bild12'").toInt(), 0);
    at(*b, [&](TDM &ws) {
        db::Dataset &ds = browse(ws, pictures.at(13));
        change(ds, "B_KEYWORDS", QStringLiteral("Start Bild13 Bild12"));
        ds.post();
    });
    EXPECT_EQ(linkedWords(pictures.at(13)),
        (QStringList { QStringLiteral("Bild12"), QStringLiteral("Bild13"), QStringLiteral("Start") }));
    EXPECT_EQ(indexCheck(), QString());
}

// A shared setting new to the catalogue written by both workstations is one row that holds the
// later value; a change at one workstation is read by the other without a new session.
TEST_F(TwoWorkstations, ASharedSettingIsOneRowThatBothReadCurrent)
{
    const QString name = QStringLiteral("SE_TestZweiPlaetze");
    // Both read the settings before the setting exists.
    at(*a, [&](TDM &) { EXPECT_EQ(GlobalSetupReadString(name, "GLOBAL", "leer"), "leer"); });
    at(*b, [&](TDM &) { EXPECT_EQ(GlobalSetupReadString(name, "GLOBAL", "leer"), "leer"); });
    at(*a, [&](TDM &) { GlobalSetupWriteString(name, QStringLiteral("von A"), "GLOBAL"); });
    at(*b, [&](TDM &) { GlobalSetupWriteString(name, QStringLiteral("von B"), "GLOBAL"); });
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from SETUPFIELDS where SF_NAME = '%1'")
                         .arg(name))
                  .toInt(),
        1);
    at(*a, [&](TDM &) { EXPECT_EQ(GlobalSetupReadString(name, "GLOBAL", "leer"), "von B"); });
    at(*a, [&](TDM &) { GlobalSetupWriteInteger(name, 7, "GLOBAL"); });
    at(*b, [&](TDM &) { EXPECT_EQ(GlobalSetupReadInteger(name, "GLOBAL", 0), 7); });
    // A fresh session reads the later write too.
    db::Connection fresh;
    fresh.setDatabaseName(database);
    fresh.setParams({ QStringLiteral("user_name=SYSDBA"),
        QStringLiteral("password=") + server.password() });
    fresh.open();
    db::Transaction t(&fresh);
    EXPECT_EQ(scalar(QStringLiteral("select SF_VALUE from SETUPFIELDS where SF_NAME = '%1'")
                         .arg(name),
                  &fresh, &t)
                  .toString(),
        QStringLiteral("7"));
    t.commit();
    fresh.close();
}

// A row another workstation is changing right now (not yet committed): the post is refused
// with the German sentence alone, and goes through once the other side has committed.
TEST_F(TwoWorkstations, ARowLockedElsewhereIsRefusedInGerman)
{
    const int id = pictures.at(20);
    at(*b, [&](TDM &dm) { browse(dm, id); });
    db::Query pending(&a->DB_Bild, &a->T_Bild);
    pending.setSql(QStringLiteral("update BILDER set B_QUALITY = 3 where B_ID = %1").arg(id));
    pending.execQuery();
    at(*b, [&](TDM &dm) {
        db::Dataset &ds = dm.IBDS_AlleBilder;
        change(ds, "B_KEYWORDS", QStringLiteral("Start Gesperrt"));
        try {
            ds.post();
            ADD_FAILURE() << "post went through a locked row";
        } catch (const db::DatabaseError &e) {
            const QString shown = db::UserMessage(e);
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Die Daten sind gesperrt"))) << qPrintable(shown);
            EXPECT_FALSE(shown.contains(QStringLiteral("lock"))) << qPrintable(shown);
        }
        EXPECT_EQ(ds.state(), db::Dataset::Edit); // the typed text is still there
    });
    a->T_Bild.commitRetaining();
    at(*b, [&](TDM &dm) { EXPECT_NO_THROW(dm.IBDS_AlleBilder.post()); });
    EXPECT_EQ(stored(id, "B_KEYWORDS"), QStringLiteral("Start Gesperrt"));
    EXPECT_EQ(stored(id, "B_QUALITY"), QStringLiteral("3"));
    EXPECT_EQ(indexCheck(), QString());
}

} // namespace
