// The additional-words window on a catalogue: the personal and the shared list, keeping an added
// or deleted word, the double click on the current picture and where a drag may start.
#include "../database/dbhelpers.h"
#include "database/tf_interbase.h"
#include "keywords/keywordindex.h"
#include "keywords/tf_additionalwords.h"
#include "mainwindow/tf_main.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"
#include "users/datasetactions.h"

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class AdditionalWords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx.connect();
        F_Main->User_Name = QStringLiteral("SYSDBA");
        F_Main->User_Allow_AllKeyWords = false;
        window = std::make_unique<TF_AdditionalWords>();
    }
    void TearDown() override
    {
        window->hide();
        window.reset();
    }

    // A word as the given login would have created it (the trigger names the database user).
    void addWord(const QString &word, const QString &owner, bool withParent = false)
    {
        exec(QStringLiteral("insert into ADDITIONALWORDS (AW_ID, AW_WORD, AW_PARENTID) values "
                            "(gen_id(AW_ID_GEN, 1), '%1', %2)")
                 .arg(word, withParent ? QStringLiteral("1") : QStringLiteral("null")));
        exec(QStringLiteral("update ADDITIONALWORDS set AW_CREATEUSER = '%1' where AW_WORD = '%2'")
                 .arg(owner, word));
        DM->T_Bild.commitRetaining();
    }

    QStringList listedWords()
    {
        QStringList words;
        auto *model = window->cxtv_Stichworte->model();
        for (int row = 0; row < model->rowCount(); ++row)
            words << model->index(row, 0).data().toString();
        return words;
    }

    int insertPicture(const QString &keywords)
    {
        const int id = scalar("select gen_id(B_ID_GEN, 1) from RDB$DATABASE").toInt();
        exec(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_PICTUREDATE, "
                            "B_KEYWORDS) values (%1, 'p.jpg', 'Bild', '2024-01-01', '%2')")
                 .arg(id)
                 .arg(keywords));
        DM->T_Bild.commitRetaining();
        return id;
    }

    db::Dataset &openPictures()
    {
        db::Dataset &pictures = DM->IBDS_AlleBilder;
        pictures.close();
        SetSessionVisibilityParams(pictures);
        pictures.open();
        DM->DS_AlleBilder.setDataset(&pictures);
        return pictures;
    }

    void exec(const QString &sql)
    {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(sql);
        q.execQuery();
    }

    CatalogueFixture fx;
    ScriptedDialogs dialogs; // any message box is a failure
    std::unique_ptr<TF_AdditionalWords> window;
};

TEST_F(AdditionalWords, PersonalAndSharedListsAreReadAtEveryShow)
{
    addWord(QStringLiteral("Meer"), QStringLiteral("ANNA"));
    addWord(QStringLiteral("Berg"), QStringLiteral("BERND"));
    addWord(QStringLiteral("Ast"), QStringLiteral("anna"), true); // a tree node, never listed

    // Own words only, the login name compared case-insensitively.
    F_Main->User_Name = QStringLiteral("Anna");
    window->show();
    EXPECT_EQ(listedWords(), QStringList { QStringLiteral("Meer") });
    EXPECT_TRUE(F_Main->A_Stichworte->isChecked());
    EXPECT_FALSE(window->L_Empty->isVisible());
    window->hide();
    EXPECT_FALSE(DM->IBQ_AddWords.active());
    EXPECT_FALSE(F_Main->A_Stichworte->isChecked());

    // Shared: every word without parent, in word order.
    F_Main->User_Allow_AllKeyWords = true;
    window->show();
    EXPECT_EQ(listedWords(), (QStringList { QStringLiteral("Berg"), QStringLiteral("Meer") }));
    window->hide();

    // A user without words sees the empty text.
    F_Main->User_Allow_AllKeyWords = false;
    F_Main->User_Name = QStringLiteral("Carla");
    window->show();
    EXPECT_TRUE(listedWords().isEmpty());
    EXPECT_TRUE(window->L_Empty->isVisible());
    window->hide();

    EXPECT_EQ(fx.countLogLines("[M99 0005] Fenster Zusätzliche Stichworte geöffnet"), 3);
    EXPECT_EQ(fx.countLogLines("[M99 0006] Fenster Zusätzliche Stichworte geschlossen"), 3);
}

TEST_F(AdditionalWords, AddedAndDeletedWordsAreKeptWhenTheWindowCloses)
{
    window->show();
    ASSERT_TRUE(window->Actions);
    window->Actions->A_Insert->trigger();
    DM->IBQ_AddWords.fieldByName("AW_WORD").setString(QStringLiteral("Sonnenuntergang"));
    window->Actions->A_Post->trigger();
    // A word still in edit when the window closes is posted, not dropped.
    window->Actions->A_Insert->trigger();
    DM->IBQ_AddWords.fieldByName("AW_WORD").setString(QStringLiteral("Abendrot"));
    window->hide();
    DM->T_Bild.rollback(); // only what the close committed is left

    EXPECT_EQ(
        column("select AW_WORD from ADDITIONALWORDS where AW_PARENTID is null order by AW_WORD"),
        (QStringList { QStringLiteral("Abendrot"), QStringLiteral("Sonnenuntergang") }));
    EXPECT_EQ(
        column("select distinct AW_CREATEUSER from ADDITIONALWORDS where AW_PARENTID is null"),
        QStringList { QStringLiteral("SYSDBA") });

    window->show();
    EXPECT_EQ(listedWords(),
        (QStringList { QStringLiteral("Abendrot"), QStringLiteral("Sonnenuntergang") }));
    ASSERT_TRUE(DM->IBQ_AddWords.locate(QStringLiteral("AW_WORD"), QStringLiteral("Abendrot")));
    window->Actions->A_Delete->trigger();
    window->hide();
    DM->T_Bild.rollback();
    EXPECT_EQ(column("select AW_WORD from ADDITIONALWORDS where AW_PARENTID is null"),
        QStringList { QStringLiteral("Sonnenuntergang") });
}

TEST_F(AdditionalWords, DoubleClickTogglesTheWordOnTheCurrentPicture)
{
    addWord(QStringLiteral("Pisa"), QStringLiteral("SYSDBA"));
    const int id = insertPicture(QStringLiteral("Rom"));
    db::Dataset &pictures = openPictures();
    ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), id));
    window->show();
    ASSERT_EQ(window->CurrentWord(), QStringLiteral("Pisa"));

    window->cxtv_StichworteDblClick();
    EXPECT_EQ(pictures.state(), db::Dataset::Edit);
    EXPECT_EQ(pictures.fieldByName("B_KEYWORDS").asString(), QStringLiteral("Rom, Pisa"));
    window->cxtv_StichworteDblClick();
    EXPECT_EQ(pictures.fieldByName("B_KEYWORDS").asString(), QStringLiteral("Rom"));
    pictures.cancel();

    // Without a current picture nothing is edited and no empty picture row appears.
    exec(QStringLiteral("delete from BILDER"));
    DM->T_Bild.commitRetaining();
    openPictures();
    window->cxtv_StichworteDblClick();
    EXPECT_EQ(pictures.state(), db::Dataset::Browse);
    EXPECT_EQ(scalar("select count(*) from BILDER").toInt(), 0);
}

TEST_F(AdditionalWords, DragStartsOnlyWithTheLeftButtonBelowTheHeader)
{
    window->show();
    // An empty list has no word to drag.
    EXPECT_FALSE(window->cxtv_StichworteMouseDown(Qt::LeftButton, QPoint(20, 40)));
    window->hide();

    addWord(QStringLiteral("Pisa"), QStringLiteral("SYSDBA"));
    window->show();
    EXPECT_FALSE(window->cxtv_StichworteMouseDown(Qt::LeftButton, QPoint(20, 10)));
    EXPECT_FALSE(window->cxtv_StichworteMouseDown(Qt::LeftButton, QPoint(20, 16)));
    EXPECT_FALSE(window->cxtv_StichworteMouseDown(Qt::RightButton, QPoint(20, 40)));
    EXPECT_TRUE(window->cxtv_StichworteMouseDown(Qt::LeftButton, QPoint(20, 40)));
    // A move shorter than the drag distance does not start it; releasing ends it.
    EXPECT_FALSE(window->cxtv_StichworteMouseMove(QPoint(21, 40)));
    window->cxtv_StichworteMouseUp();
    EXPECT_FALSE(window->dragPending());
    EXPECT_FALSE(window->cxtv_StichworteMouseMove(QPoint(80, 90)));
}

TEST_F(AdditionalWords, ANewWordIsStoredAsTypedAndAnEmptyOneNotAtAll)
{
    addWord(QStringLiteral("Meer"), QStringLiteral("SYSDBA"));
    window->show();
    ASSERT_TRUE(window->Actions);

    // "Neu", the word typed, "Speichern": the keys go where the word is taken.
    window->Actions->A_Insert->trigger();
    EXPECT_EQ(window->focusWidget(), window->E_Word);
    QTest::keyClicks(window->focusWidget(), QStringLiteral("Abendrot"));
    window->Actions->A_Post->trigger();
    EXPECT_EQ(listedWords(), (QStringList { QStringLiteral("Abendrot"), QStringLiteral("Meer") }));

    // A new word left empty (or only blanks) is not stored: the user is told, the row stays
    // open for the word.
    for (const QString &typed : { QString(), QStringLiteral("   ") }) {
        window->Actions->A_Insert->trigger();
        QTest::keyClicks(window->focusWidget(), typed);
        dialogs.expectMessage(QStringLiteral("Bitte ein Stichwort eingeben"));
        window->Actions->A_Post->trigger();
        EXPECT_TRUE(dialogs.allAnswered());
        EXPECT_EQ(DM->IBQ_AddWords.state(), db::Dataset::Insert);
        window->Actions->A_Cancel->trigger();
    }
    // Nor when the window closes on it; a word emptied keeps what it was.
    window->Actions->A_Insert->trigger();
    window->hide();
    window->show();
    ASSERT_TRUE(DM->IBQ_AddWords.locate(QStringLiteral("AW_WORD"), QStringLiteral("Meer")));
    window->Actions->A_Edit->trigger();
    window->E_Word->selectAll();
    QTest::keyClick(window->E_Word, Qt::Key_Delete);
    window->hide();
    DM->T_Bild.rollback();
    EXPECT_EQ(
        column("select AW_WORD from ADDITIONALWORDS where AW_PARENTID is null order by AW_WORD"),
        (QStringList { QStringLiteral("Abendrot"), QStringLiteral("Meer") }));
}

TEST_F(AdditionalWords, TheShownListIsReadAgainWhenTheCatalogueIsBack)
{
    addWord(QStringLiteral("Meer"), QStringLiteral("SYSDBA"));
    window->show();
    ASSERT_EQ(listedWords(), QStringList { QStringLiteral("Meer") });
    // The diagnosis has the database to itself for a while.
    TF_InterBase administration;
    administration.B_DiagnoseClick();
    EXPECT_EQ(listedWords(), QStringList { QStringLiteral("Meer") });
    EXPECT_FALSE(window->L_Empty->isVisible());
}

} // namespace
