/*
 * Exercises THintText, the strip placed at the bottom of a dialog, inside a small window built by
 * StripWindow. The tests check the strip's default look and that the static ShowAllHints toggles
 * every strip at once. Each toggle shrinks or restores its window by the strip's height, including
 * windows not shown yet. The show and hide events act like setShowIt, and AutoSize sets the height
 * from the count of text lines. ShowAllHints is global state, so the fixture turns hints back on
 * after each test.
 */
#include "controls/thinttext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace {

// A window like the program's: some content, the strip at the bottom, a size from its form.
struct StripWindow
{
    std::unique_ptr<QDialog> window = std::make_unique<QDialog>();
    THintText *strip = nullptr;

    explicit StripWindow(int height = 300)
    {
        auto *layout = new QVBoxLayout(window.get());
        auto *body = new QLabel(QStringLiteral("Inhalt"), window.get());
        body->setMinimumHeight(100);
        layout->addWidget(body, 1);
        strip = new THintText(window.get());
        strip->setObjectName(QStringLiteral("HintText1"));
        layout->addWidget(strip);
        // This resize fixes the height the tests compare against; with hints on, the window keeps
        // it after being shown.
        window->resize(400, height);
    }
    int height() const { return window->height(); }
    void show()
    {
        window->show();
        QApplication::processEvents();
    }
};

class HintTextTest : public ::testing::Test
{
protected:
    // A new strip starts hidden while hints are off, as WindowLoadedWithHintsOff shows, so without
    // this a test that switches hints off would change later tests.
    void TearDown() override { THintText::ShowAllHints(true); }
};

TEST_F(HintTextTest, CreatedWithTheStripLook)
{
    StripWindow w;
    EXPECT_TRUE(w.strip->ShowIt());
    EXPECT_FALSE(w.strip->AutoSize());
    EXPECT_EQ(w.strip->LineColor(), QColor(197, 188, 163));
    EXPECT_EQ(w.strip->palette().color(QPalette::Window), QColor(245, 235, 211));
    EXPECT_EQ(w.strip->HintLabel->objectName(), QStringLiteral("HintLabel"));
    EXPECT_EQ(w.strip->HintLabel->buddy(), w.strip);
}

TEST_F(HintTextTest, TogglingAllStripsRestoresEveryWindowHeight)
{
    StripWindow shown(300);
    StripWindow notYetShown(250); // created at start, not on the screen yet
    shown.show();
    const int strip = shown.strip->height();
    // Before any toggling the strip has the class's default height, so hiding it should take
    // exactly DefaultHeight from the window.
    ASSERT_EQ(strip, THintText::DefaultHeight);
    ASSERT_EQ(shown.height(), 300);

    THintText::ShowAllHints(false);
    EXPECT_FALSE(shown.strip->isVisible());
    EXPECT_EQ(shown.height(), 300 - strip);
    // A window not yet on the screen only records the state here; its height is checked once it is
    // shown below.
    EXPECT_FALSE(notYetShown.strip->ShowIt());

    THintText::ShowAllHints(true);
    EXPECT_TRUE(shown.strip->isVisible());
    EXPECT_EQ(shown.height(), 300);

    notYetShown.show();
    // Hints were back on before it was shown, so it keeps its 250 pixels and nothing was taken
    // from it while hidden.
    EXPECT_EQ(notYetShown.height(), 250);
    EXPECT_TRUE(notYetShown.strip->isVisible());
}

TEST_F(HintTextTest, SettingTheCurrentStateChangesNothing)
{
    StripWindow w;
    w.show();
    // Setting the state the strip already has must not resize the window: the second
    // setShowIt(false) does not subtract the strip's height a second time.
    w.strip->setShowIt(true);
    EXPECT_EQ(w.height(), 300);
    w.strip->setShowIt(false);
    w.strip->setShowIt(false);
    EXPECT_EQ(w.height(), 300 - THintText::DefaultHeight);
}

TEST_F(HintTextTest, WindowLoadedWithHintsOffIsShorterAndGrowsWhenShown)
{
    THintText::ShowAllHints(false);
    StripWindow w(300);
    EXPECT_FALSE(w.strip->ShowIt());
    w.show();
    EXPECT_FALSE(w.strip->isVisible());
    // Loaded with hints off, the window appears without the strip at 300 - DefaultHeight; turning
    // hints on adds that height back.
    EXPECT_EQ(w.height(), 300 - THintText::DefaultHeight);

    THintText::ShowAllHints(true);
    EXPECT_TRUE(w.strip->isVisible());
    EXPECT_EQ(w.height(), 300);
}

TEST_F(HintTextTest, ShowAndHideMessages)
{
    StripWindow w;
    w.show();
    // The hide and show messages are event types sent straight to the strip; they change ShowIt
    // and the window height just as setShowIt does.
    QEvent hide(THintText::HideMessage);
    QApplication::sendEvent(w.strip, &hide);
    EXPECT_FALSE(w.strip->ShowIt());
    EXPECT_EQ(w.height(), 300 - THintText::DefaultHeight);
    QEvent show(THintText::ShowMessage);
    QApplication::sendEvent(w.strip, &show);
    EXPECT_TRUE(w.strip->ShowIt());
    EXPECT_EQ(w.height(), 300);
}

TEST_F(HintTextTest, AutoSizeCountsTextLinesWithoutWrapping)
{
    StripWindow w;
    w.strip->setAutoSize(true);
    const int line = QFontMetrics(w.strip->HintLabel->font()).height();
    struct Case
    {
        QString text;
        int lines;
    };
    const Case cases[] = {
        { QStringLiteral("Eine Zeile"), 1 },
        { QStringLiteral("Erste\r\nzweite\r\ndritte Zeile"), 3 },
        { QStringLiteral(
              "Eine sehr lange Zeile, die im Fenster nicht umbrochen wird, auch wenn sie "
              "weit über den rechten Rand hinausgeht und noch weiter"),
            1 },
    };
    for (const Case &c : cases) {
        w.strip->setHintText(c.text);
        // The height is the number of lines times the label's line height, plus 15. With a
        // 16-pixel line, the three-line text gives 3 * 16 + 15 = 63. The long text counts as one
        // line, so the label does not wrap it.
        EXPECT_EQ(w.strip->height(), c.lines * line + 15) << c.text.toStdString();
        EXPECT_EQ(w.strip->HintText(), c.text);
    }
    // HintText returns the text as it was given, CRLF included, while the label shows it without
    // carriage returns.
    EXPECT_FALSE(w.strip->HintLabel->text().contains(QLatin1Char('\r')));
}

TEST_F(HintTextTest, AutoSizedStripTakesItsRoomFromTheWindow)
{
    StripWindow w;
    w.strip->setHintText(QStringLiteral("a\nb\nc\nd"));
    // Turning AutoSize on after the text sizes the strip for four lines at once; that height, not
    // DefaultHeight, is what the window gives up and regains.
    w.strip->setAutoSize(true);
    const int stripHeight = w.strip->height();
    w.show();
    EXPECT_EQ(w.height(), 300);
    THintText::ShowAllHints(false);
    EXPECT_EQ(w.height(), 300 - stripHeight);
    THintText::ShowAllHints(true);
    EXPECT_EQ(w.height(), 300);
}

} // namespace
