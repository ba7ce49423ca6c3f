// Helpers of the picture operations that need neither a catalogue nor a window: file sizes as
// text, the rotation arithmetic, the thumbnail strip's layout and the preview sizes.
#include "importer/pictureimport.h"
#include "mainwindow/tf_main.h"
#include "support/picturefixtures.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(FilesizeToString, GermanTexts)
{
    // The default locale is saved before switching to German so that the last line can put it
    // back; the expected texts use decimal commas, and later tests in the same process would
    // otherwise inherit them.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The switch to the next unit happens only above 1024 of the current one: 1024 stays in bytes,
    // 1025 / 1024 = 1.0009 prints as "1,00 KByte", 1048576 is still 1024,00 KByte, and one more
    // byte gives "1,00 MByte". Zero and negative sizes give empty text.
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {
        { 0, "" },
        { -1, "" },
        { 1, "1 Byte" },
        { 1024, "1024 Byte" },
        { 1025, "1,00 KByte" },
        { 1536, "1,50 KByte" },
        { 1048576, "1024,00 KByte" },
        { 1048577, "1,00 MByte" },
        { 3LL * 1024 * 1024 * 1024, "3,00 GByte" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(FilesizeToString(c.bytes).toStdString(), c.text) << c.bytes;
    QLocale::setDefault(previous);
}

// AddRotation keeps results in 0..270: 0 - 90 comes back as 270 and 270 + 90 as 0, so four left
// turns return to 0.
TEST(Rotation, QuarterTurnsFoldIntoZeroTo270)
{
    EXPECT_EQ(AddRotation(AddRotation(0, 90), 90), 180); // left twice
    EXPECT_EQ(AddRotation(0, -90), 270); // right
    EXPECT_EQ(AddRotation(270, 90), 0); // left from 270
    int viewer = 0;
    for (int i = 0; i < 4; ++i)
        viewer = AddRotation(viewer, 90);
    EXPECT_EQ(viewer, 0);
}

TEST(ScrollStrip, MarginsFollowTheStripWidth)
{
    const ThumbnailStripLayout layout = ScrollStripLayout(169, 123);
    EXPECT_EQ(layout.Margin, 23);
    EXPECT_EQ(layout.ThumbSize, 119);
}

// The longer side becomes 300 and the other keeps the aspect: 1200 x 800 is 3:2, so 300 x 200.
// Pictures smaller than that are enlarged, not left as they are.
TEST(Resample2Defaults, LongerSideBecomesThePreviewSize)
{
    const struct
    {
        int width, height, wantW, wantH;
    } cases[] = {
        { 1200, 800, 300, 200 }, // landscape
        { 800, 1200, 200, 300 }, // portrait
        { 60, 40, 300, 200 }, // smaller: enlarged
    };
    for (const auto &c : cases) {
        const imaging::Image picture = imaging::load(fixtures::jpeg({ c.width, c.height }));
        // Resample2Defaults writes the encoded preview into this buffer; the third argument is the
        // turn in degrees.
        QByteArray stream;
        Resample2Defaults(picture, stream, 0);
        const imaging::Image preview = imaging::load(stream);
        EXPECT_EQ(preview.width(), c.wantW) << c.width << "x" << c.height;
        EXPECT_EQ(preview.height(), c.wantH) << c.width << "x" << c.height;
    }
    QByteArray turned;
    // A 90° turn makes the 1200 x 800 landscape a portrait, so the preview's width is the shorter
    // side, 200.
    Resample2Defaults(imaging::load(fixtures::jpeg({ 1200, 800 })), turned, 90);
    EXPECT_EQ(imaging::load(turned).width(), 200);
}

} // namespace
