#include "platform/video/video.h"
#include "support/picturefixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Video, FrameOfAVideoAndRefusalsOfEverythingElse)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(fixtures::makeVideo(clip, 2.0, 160, 120));
    const imaging::Image frame = video::grabFrame(clip);
    EXPECT_EQ(frame.width(), 160);
    EXPECT_EQ(frame.height(), 120);
    EXPECT_FALSE(frame.toJpeg(50).isEmpty());

    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const struct
    {
        const char *name;
        QByteArray bytes;
    } refused[] = {
        { "cut.mp4", fixtures::truncated(bytes) },
        { "notiz.txt", QByteArray("Urlaub am See\r\nBerge\r\n") },
        { "liesmich.nfo", QByteArray(4000, 'x') },
        { "daten.bin", QByteArray(4000, '\0') },
        { "bild.jpg", fixtures::jpeg() },
        { "kaputt.jpg", fixtures::truncated(fixtures::jpeg({ 300, 200 }), 0.5) },
        { "brief.pdf", fixtures::onePagePdf() },
    };
    for (const auto &r : refused) {
        const QString path = fixtures::writeFile(dir.filePath(r.name), r.bytes);
        EXPECT_THROW(video::grabFrame(path), video::VideoError) << r.name;
    }
    EXPECT_THROW(video::grabFrame(dir.filePath("fehlt.mp4")), video::VideoError);
}

TEST(Video, OnlyVideoContainersAreTaken)
{
    for (const char *name :
        { "mov,mp4,m4a,3gp,3g2,mj2", "avi", "matroska,webm", "mpeg", "mpegts", "asf", "flv" })
        EXPECT_TRUE(video::isVideoContainer(QString::fromLatin1(name))) << name;
    for (const char *name : { "image2", "jpeg_pipe", "tty", "mp3", "bin", "mpegvideo", "" })
        EXPECT_FALSE(video::isVideoContainer(QString::fromLatin1(name))) << name;
}
