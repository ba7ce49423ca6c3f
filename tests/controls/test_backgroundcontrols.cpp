/*
 * Tests the colour rule and the two controls that use it. A control's window colour is the
 * parent's colour minus a change value per channel, wrapping modulo 256, and it applies only once
 * the control is switched on. The group box must paint nothing but its background and a caption
 * placed by its offsets.
 */
#include "controls/backgroundcolor.h"
#include "controls/tbackgroundgroupbox.h"
#include "controls/tbackgroundpanel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <memory>

namespace {

TEST(BackgroundColorRule, ChannelsWrapModulo256)
{
    struct Case
    {
        QColor parent;
        int change;
        QColor expected;
    };
    // Each channel is (parent - change) mod 256: 10 - 20 = -10 gives 246, and 250 - (-20) = 270
    // gives 14.
    const Case cases[] = {
        { QColor(10, 100, 200), 20, QColor(246, 80, 180) },
        { QColor(10, 100, 200), 0, QColor(10, 100, 200) },
        { QColor(240, 240, 240), 15, QColor(225, 225, 225) },
        { QColor(10, 100, 250), -20, QColor(30, 120, 14) }, // negative brightens, top wraps
        { QColor(10, 100, 200), 256 + 20, QColor(246, 80, 180) }, // only the low byte counts
    };
    for (const Case &c : cases)
        EXPECT_EQ(DeriveBackgroundColor(c.parent, c.change), c.expected)
            << c.parent.name().toStdString() << " " << c.change;
}

// An unparented widget whose window colour is the given one; controls created on it derive from
// that colour.
std::unique_ptr<QWidget> parentOfColor(const QColor &color)
{
    auto parent = std::make_unique<QWidget>();
    QPalette pal = parent->palette();
    pal.setColor(QPalette::Window, color);
    parent->setPalette(pal);
    parent->resize(200, 120);
    return parent;
}

TEST(BackgroundControls, DeriveTheirColourFromTheParentWhenSwitchedOn)
{
    auto parent = parentOfColor(QColor(10, 100, 200));
    // Owned by the parent through Qt's parent-child ownership and deleted with it.
    auto *box = new TBackgroundGroupBox(parent.get());
    auto *panel = new TBackgroundPanel(parent.get());
    const QColor boxBefore = box->palette().color(QPalette::Window);

    box->setColorChangeValue(20); // not yet switched on: colour unchanged
    EXPECT_EQ(box->palette().color(QPalette::Window), boxBefore);

    box->setUseBackgroundColor(true);
    panel->setUseBackgroundColor(true);
    panel->setColorChangeValue(20);
    // The order of switching on and setting the value does not matter: both controls end at (246,
    // 80, 180).
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(246, 80, 180));
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(246, 80, 180));
    EXPECT_TRUE(panel->autoFillBackground());

    // A later change of the parent's colour is not followed.
    QPalette pal = parent->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0));
    parent->setPalette(pal);
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(246, 80, 180));
}

QImage render(QWidget *w)
{
    // Prefilled with black, so any pixel the widget leaves unpainted differs from its background.
    QImage image(w->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    w->render(&image);
    return image;
}

TEST(BackgroundGroupBox, EmptyCaptionPaintsOnlyTheBackground)
{
    auto parent = parentOfColor(QColor(200, 210, 220));
    auto *box = new TBackgroundGroupBox(parent.get());
    box->setUseBackgroundColor(true);
    box->setColorChangeValue(25);
    box->resize(120, 60);
    EXPECT_TRUE(box->captionRect().isNull());

    const QImage image = render(box);
    // (200, 210, 220) minus 25 gives (175, 185, 195), checked on every pixel, so no frame or edge
    // is drawn.
    const QRgb background = QColor(175, 185, 195).rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), background) << x << "," << y;
}

TEST(BackgroundGroupBox, CaptionAtItsOffsetWithShadowAndRightToLeft)
{
    auto parent = parentOfColor(QColor(200, 200, 200));
    auto *box = new TBackgroundGroupBox(parent.get());
    box->resize(200, 80);
    box->setTitle(QStringLiteral("Ziel"));
    box->setTitelOffsetX(10);
    box->setTitelOffsetY(4);
    box->setTitleFontColor(Qt::black);
    box->setTitleFontShadow(true);

    const QRect caption = box->captionRect();
    EXPECT_EQ(caption.topLeft(), QPoint(10, 4));
    EXPECT_GT(caption.width(), 0);

    box->setDrawEgdes(true);
    // Drawing edges moves the caption down by 2 pixels, from 4 to 6.
    EXPECT_EQ(box->captionRect().top(), 6);
    box->setDrawEgdes(false);

    // Caption pixels in the title colour, its shadow in white; nothing outside the caption's box
    // (shifted one pixel down by the shadow) differs from the background.
    const QImage image = render(box);
    bool dark = false, white = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (!caption.adjusted(0, 0, 0, 1).contains(x, y)) {
                ASSERT_EQ(c, box->palette().color(QPalette::Window)) << x << "," << y;
                continue;
            }
            dark |= c.lightness() < 80;
            white |= c == QColor(Qt::white);
        }
    EXPECT_TRUE(dark);
    EXPECT_TRUE(white);

    box->setLayoutDirection(Qt::RightToLeft);
    // Right to left mirrors the X offset from the right edge: with width 200 and offset 10, the
    // caption's left is 200 - width - 10.
    EXPECT_EQ(box->captionRect().left(), 200 - caption.width() - 10);
}

} // namespace
