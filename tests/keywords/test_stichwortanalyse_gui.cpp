// The keyword analysis window on screen (offscreen): type-ahead in the word list, Backspace, the
// timer that ends the typed prefix, Enter for the search, and the main window's action.
#include "../database/dbhelpers.h"
#include "keywords/tf_stichwortanalyse.h"
#include "mainwindow/tf_main.h"
#include "support/cataloguefixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// sendEvent delivers the press and release synchronously, so the grid has handled both before this
// returns, without an event loop.
void key(QWidget *target, int code, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

void type(QWidget *target, const QString &text)
{
    // Qt key codes for letters are the uppercase code points, while the event text keeps the case
    // as typed.
    for (const QChar c : text)
        key(target, c.toUpper().unicode(), QString(c));
}

class AnalysisWindow : public ::testing::Test
{
protected:
    // Each word gets a picture, an index row with the same ID and a link row joining the two. The
    // generators are set to 100, so later IDs start above 1 to 5.
    void SetUp() override
    {
        fx.connect();
        int id = 0;
        for (const char *w : { "Rad", "rom", "Rose", "Zebra", "Äpfel" }) {
            ++id;
            exec(QStringLiteral("insert into BILDER (B_ID, B_KEYWORDS) values (%1, '%2')")
                     .arg(id)
                     .arg(QString::fromUtf8(w)));
            exec(QStringLiteral("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (%1, '%2')")
                     .arg(id)
                     .arg(QString::fromUtf8(w)));
            exec(QStringLiteral("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (%1, %1)")
                     .arg(id));
        }
        exec("set generator SWI_ID_GEN to 100");
        exec("set generator B_ID_GEN to 100");
    }

    // Reads the word of the index dataset's current row, which the type-ahead moves.
    QString currentWord()
    {
        return DM->IBDS_Stichwortindex.fieldByName(QStringLiteral("SWI_WORT")).asString();
    }

    CatalogueFixture fx;
};

TEST_F(AnalysisWindow, TypingMovesToTheFirstWordWithThePrefix)
{
    TF_StichwortAnalyse window;
    EXPECT_EQ(F_StichwortAnalyse, &window);
    F_Main->A_SearchKeyWords->trigger(); // opens the list and shows the window
    ASSERT_TRUE(window.isVisible());
    ASSERT_TRUE(DM->IBDS_Stichwortindex.active());
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M05 0012] Fenster Stichwortanalyse geöffnet")), 1);
    QTableView *grid = window.cxtv_Stichworte;

    type(grid, QStringLiteral("RO"));
    EXPECT_EQ(window.alphapos, QStringLiteral("RO"));
    EXPECT_EQ(window.StatusPanel->text(), QStringLiteral("RO"));
    // "rom" comes before "Rose", so it is the first match for "RO" once case is ignored.
    EXPECT_EQ(currentWord(), QStringLiteral("rom")); // without regard to case
    // The grid's current row has to follow the dataset's cursor.
    EXPECT_EQ(grid->currentIndex().row(), DM->IBDS_Stichwortindex.currentRow());
    type(grid, QStringLiteral("s"));
    EXPECT_EQ(currentWord(), QStringLiteral("Rose"));
    // A blank and an umlaut lie outside "0" to "z" and are not typed ahead.
    type(grid, QStringLiteral(" ä"));
    EXPECT_EQ(window.alphapos, QStringLiteral("ROs"));

    // Backspace clears the whole prefix, not just its last letter.
    key(grid, Qt::Key_Backspace);
    EXPECT_TRUE(window.alphapos.isEmpty());
    EXPECT_TRUE(window.StatusPanel->text().isEmpty());
    type(grid, QStringLiteral("z"));
    EXPECT_EQ(currentWord(), QStringLiteral("Zebra"));
    EXPECT_EQ(window.StatusPanel->text(), QStringLiteral("z"));
}

TEST_F(AnalysisWindow, TimerEndsThePrefixAndEnterSearches)
{
    TF_StichwortAnalyse window;
    window.show();
    QTableView *grid = window.cxtv_Stichworte;
    EXPECT_EQ(window.Timer1->interval(), 2000);

    type(grid, QStringLiteral("r"));
    EXPECT_TRUE(window.Timer1->isActive());
    window.Timer1->start(5); // the same timer, run out sooner
    QElapsedTimer waited;
    waited.start();
    while (!window.alphapos.isEmpty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(window.alphapos.isEmpty());
    EXPECT_TRUE(window.StatusPanel->text().isEmpty());
    window.Timer1->setInterval(2000);

    // The next letters start a new prefix.
    type(grid, QStringLiteral("ZE"));
    EXPECT_EQ(currentWord(), QStringLiteral("Zebra"));
    // Return runs the search for the current word, and the search dataset then holds the picture
    // whose keyword text is "Zebra".
    key(grid, Qt::Key_Return);
    ASSERT_TRUE(DM->IBDS_SuchBilder.active());
    EXPECT_EQ(DM->IBDS_SuchBilder.fieldByName(QStringLiteral("B_KEYWORDS")).asString(),
        QStringLiteral("Zebra"));
    EXPECT_EQ(F_Main->DatasetMode, 3);

    // A rebuild while the window shows the list reads the list again.
    exec("update BILDER set B_KEYWORDS = 'Zebra Yak' where B_ID = 4");
    // After the update, the rebuild adds "Yak" to the index and also clears the typed prefix.
    window.Analyse(nullptr);
    ASSERT_TRUE(DM->IBDS_Stichwortindex.active());
    EXPECT_TRUE(DM->IBDS_Stichwortindex.locate(QStringLiteral("SWI_WORT"), QStringLiteral("Yak")));
    EXPECT_TRUE(window.alphapos.isEmpty());

    // Closing by the button hides the window, closes the index dataset and logs the close exactly
    // once.
    window.ToolButton1->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(DM->IBDS_Stichwortindex.active());
    EXPECT_EQ(
        fx.countLogLines(QStringLiteral("[M05 0013] Fenster Stichwortanalyse geschlossen")), 1);
}

} // namespace
