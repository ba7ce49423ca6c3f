#include "platform/imaging/imaging.h"

#include "platform/imaging/backend.h"
#include "platform/modules/modules.h"
#include "support/picturefixtures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <vips/vips8>

#include <vector>

using imaging::FileType;

namespace {

// True when the pixel is close to the colour (JPEG noise and resampling blur the edges).
bool near(const QImage &image, int x, int y, const QColor &colour)
{
    const QColor c = image.pixelColor(x, y);
    return std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
        && std::abs(c.blue() - colour.blue()) < 40;
}

// Which corner of a picture carries the mark: 0 top-left, 1 top-right, 2 bottom-right,
// 3 bottom-left; -1 when none or several.
int markedCorner(const imaging::Image &picture)
{
    const QImage image = picture.toQImage();
    const int w = image.width() - 2;
    const int h = image.height() - 2;
    const std::vector<QPoint> corners { { 1, 1 }, { w, 1 }, { w, h }, { 1, h } };
    int found = -1;
    for (int i = 0; i < 4; ++i) {
        if (near(image, corners[i].x(), corners[i].y(), fixtures::MarkColour)) {
            if (found >= 0)
                return -1;
            found = i;
        }
    }
    return found;
}

// A plain red picture encoded by Qt, so that making it loads none of the program's imaging.
QByteArray redPicture(int width, int height, const char *format)
{
    QImage red(width, height, QImage::Format_RGB888);
    red.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !red.save(&buffer, format))
        return {};
    return bytes;
}

} // namespace

TEST(Imaging, FileTypeIsDecidedByContentOnly)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(fixtures::makeVideo(video, 1.0));
    QFile videoFile(video);
    ASSERT_TRUE(videoFile.open(QIODevice::ReadOnly));

    const QByteArray jpeg = fixtures::jpeg();
    const struct
    {
        const char *what;
        QByteArray bytes;
        FileType type;
    } cases[] = {
        { "JPEG", jpeg, FileType::Jpeg },
        { "JPEG head only", jpeg.left(200), FileType::Jpeg },
        { "PNG", fixtures::png(10, 10), FileType::Png },
        { "PDF", fixtures::onePagePdf(), FileType::Unknown },
        { "MP4", videoFile.readAll(), FileType::Unknown },
        { "text", QByteArray("Urlaub am See\r\n"), FileType::Unknown },
        { "SVG", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                            "height=\"10\"/>"),
            FileType::Unknown },
        { "empty", QByteArray(), FileType::Unknown },
        // The directory lies past the head: the signature alone tells the type.
        { "TIFF head, directory at the end", fixtures::tiff(200, 200).left(65536),
            FileType::Tiff },
        { "big-endian TIFF head", QByteArray("MM\0*\0\0\0\x08", 8), FileType::Tiff },
    };
    for (const auto &c : cases)
        EXPECT_EQ(imaging::fileTypeOf(c.bytes), c.type) << c.what;
}

TEST(Imaging, TiffWithItsDirectoryAtTheEndIsReadWhole)
{
    const QByteArray tiff = fixtures::tiff(200, 200);
    ASSERT_GT(tiff.size(), 65536);
    const imaging::Image p = imaging::preview(tiff, 100);
    EXPECT_EQ(p.width(), 100);
    EXPECT_EQ(p.height(), 100);
    EXPECT_EQ(markedCorner(p), 0);
}

// A file the decoder cannot read to its end gives no preview: a picture grey below the cut
// would hide that the file is broken.
TEST(Imaging, PreviewOfAFileCutShortFails)
{
    fixtures::JpegSpec big;
    big.width = 640;
    big.height = 480;
    big.quality = 95;
    const struct
    {
        const char *what;
        QByteArray whole;
    } cases[] = {
        { "JPEG", fixtures::jpeg(big) },
        { "PNG", fixtures::png(640, 480) },
        { "TIFF", fixtures::tiff(200, 200) },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(imaging::preview(c.whole, 300).width(), 300) << c.what;
        for (const double kept : { 0.5, 0.9 }) {
            const QByteArray cut = fixtures::truncated(c.whole, kept);
            EXPECT_THROW(imaging::preview(cut, 300), imaging::ImagingError)
                << c.what << " cut to " << kept;
        }
    }
}

TEST(Imaging, PreviewHasTheLongerSideExactlyAndTurnsOnlyWhenAsked)
{
    const struct
    {
        int w, h, longSide, rotation;
        int wantW, wantH;
        int corner;
    } cases[] = {
        { 600, 400, 300, 0, 300, 200, 0 },
        { 600, 400, 300, 270, 200, 300, 1 }, // EXIF orientation 6: a quarter turn clockwise
        { 600, 400, 300, 90, 200, 300, 3 }, // orientation 8
        { 600, 400, 300, 180, 300, 200, 2 },
        { 100, 50, 300, 0, 300, 150, 0 }, // small pictures are enlarged
        { 595, 842, 300, 0, 212, 300, 0 }, // rounded, not cut
        { 4000, 3, 300, 0, 300, 1, -1 }, // never below one pixel
    };
    for (const auto &c : cases) {
        fixtures::JpegSpec spec;
        spec.width = c.w;
        spec.height = c.h;
        spec.orientation = 6; // never applied by the preview itself
        const imaging::Image p = imaging::preview(fixtures::jpeg(spec), c.longSide, c.rotation);
        EXPECT_EQ(p.width(), c.wantW) << c.w << "x" << c.h << " turn " << c.rotation;
        EXPECT_EQ(p.height(), c.wantH) << c.w << "x" << c.h << " turn " << c.rotation;
        if (c.corner >= 0) {
            EXPECT_EQ(markedCorner(p), c.corner) << c.w << "x" << c.h << " turn " << c.rotation;
        }
    }
    EXPECT_EQ(imaging::preview(fixtures::png(595, 842), 300).width(), 212);
}

TEST(Imaging, EveryExifOrientationStandsUprightTheSameWayEverywhere)
{
    // The stored picture has its mark at the top left; where the mark must be once the picture
    // stands upright, and whether it then stands on its narrow side. The larger picture has
    // more rows than libvips keeps of a picture decoded as it is read, which a turn must not
    // read out of order.
    const struct
    {
        int orientation;
        int turn; // what the import stores as the rotation
        bool mirrors;
        int corner;
        bool sideways;
    } cases[] = {
        { 1, 0, false, 0, false },
        { 2, 0, true, 1, false },
        { 3, 180, false, 2, false },
        { 4, 180, true, 3, false },
        { 5, 90, true, 0, true },
        { 6, 270, false, 1, true },
        { 7, 270, true, 2, true },
        { 8, 90, false, 3, true },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(imaging::orientationTurn(c.orientation), c.turn) << c.orientation;
        EXPECT_EQ(imaging::orientationMirrors(c.orientation), c.mirrors) << c.orientation;
        for (const QSize stored : { QSize(64, 48), QSize(1600, 1200) }) {
            fixtures::JpegSpec spec;
            spec.width = stored.width();
            spec.height = stored.height();
            spec.orientation = c.orientation;
            const QByteArray bytes = fixtures::jpeg(spec);
            const QSize upright = c.sideways ? stored.transposed() : stored;
            const int side = stored.width();
            const struct
            {
                const char *path;
                imaging::Image picture;
            } paths[] = {
                { "loaded and turned", imaging::load(bytes).autoRotated() },
                { "oriented by the stored turn",
                    imaging::load(bytes).oriented(c.orientation, c.turn) },
                { "import preview", imaging::preview(bytes, side, c.turn, c.orientation) },
                { "fitted for the viewer", imaging::fitted(bytes, side, side, true) },
            };
            for (const auto &p : paths) {
                try {
                    EXPECT_EQ(QSize(p.picture.width(), p.picture.height()), upright)
                        << "orientation " << c.orientation << ", " << p.path << ", " << side;
                    EXPECT_EQ(markedCorner(p.picture), c.corner)
                        << "orientation " << c.orientation << ", " << p.path << ", " << side;
                } catch (const imaging::ImagingError &e) {
                    ADD_FAILURE() << "orientation " << c.orientation << ", " << p.path << ", "
                                  << side << ": " << e.what();
                }
            }
        }
    }
    // No orientation, or none the standard knows: as stored.
    for (int o : { 0, 9 }) {
        EXPECT_EQ(imaging::orientationTurn(o), 0);
        EXPECT_FALSE(imaging::orientationMirrors(o));
    }
}

TEST(Imaging, BrokenAndForeignBytesAreRefusedWithAnError)
{
    const QByteArray jpeg = fixtures::jpeg({ 600, 400 });
    for (const QByteArray &bytes : { fixtures::truncated(jpeg, 0.02), fixtures::onePagePdf(),
             QByteArray("kein Bild"), QByteArray() }) {
        EXPECT_THROW(imaging::preview(bytes, 300).toJpeg(50), imaging::ImagingError);
        EXPECT_THROW(imaging::load(bytes).toJpeg(50), imaging::ImagingError);
    }
}

TEST(Imaging, MetadataIsReadAsWrittenFractionsAndOrderKept)
{
    fixtures::JpegSpec spec;
    spec.dateTaken = QStringLiteral("2017:12:28 14:05:09");
    spec.orientation = 6;
    spec.gps = fixtures::gps(48, 8, 30.5, "N", 11, 34, 12.25, "W");
    spec.gps.hasAltitude = true;
    spec.gps.altitude = 12.5;
    spec.gps.altitudeRef = 1;
    spec.iptc = { fixtures::iptc(25, "Berg"), fixtures::iptc(25, "See"),
        fixtures::iptc(5, QStringLiteral("Bäume")), fixtures::iptc(25, "Wald") };
    const imaging::Metadata md = imaging::readMetadata(fixtures::jpeg(spec));

    EXPECT_EQ(md.dateTaken, spec.dateTaken);
    EXPECT_EQ(md.orientation, 6);
    ASSERT_TRUE(md.gps.hasPosition);
    EXPECT_EQ(md.gps.latitudeRef, "N");
    EXPECT_EQ(md.gps.longitudeRef, "W");
    EXPECT_DOUBLE_EQ(md.gps.latitude[2], 30.5);
    EXPECT_DOUBLE_EQ(md.gps.longitude[2], 12.25);
    EXPECT_DOUBLE_EQ(md.gps.latitude[0], 48);
    EXPECT_DOUBLE_EQ(md.gps.longitude[1], 34);
    EXPECT_TRUE(md.gps.hasAltitude);
    EXPECT_DOUBLE_EQ(md.gps.altitude, 12.5);
    EXPECT_EQ(md.gps.altitudeRef, 1);
    EXPECT_EQ(md.iptc, spec.iptc); // Windows-1252 bytes, file order, repeats kept
    EXPECT_FALSE(md.iptcUtf8);

    fixtures::JpegSpec utf8;
    utf8.iptc = { fixtures::iptcUtf8Marker(), fixtures::iptc(25, QStringLiteral("Bäume"), true) };
    const imaging::Metadata u = imaging::readMetadata(fixtures::jpeg(utf8));
    EXPECT_TRUE(u.iptcUtf8);
    EXPECT_EQ(u.iptc.last().value, QStringLiteral("Bäume").toUtf8());

    const imaging::Metadata none = imaging::readMetadata(fixtures::jpeg());
    EXPECT_TRUE(none.dateTaken.isEmpty());
    EXPECT_EQ(none.orientation, 0);
    EXPECT_FALSE(none.gps.hasPosition);
    EXPECT_TRUE(none.iptc.isEmpty());
    EXPECT_TRUE(imaging::readMetadata(QByteArray("kein Bild")).iptc.isEmpty());
}

TEST(Imaging, WritingMetadataKeepsThePictureData)
{
    const QByteArray plain = fixtures::jpeg({ 120, 80 });
    imaging::Metadata md;
    md.iptc = { fixtures::iptc(25, "Berg") };
    const QByteArray tagged = imaging::writeMetadata(plain, md);
    EXPECT_NE(tagged, plain);
    const QImage a = imaging::load(plain).toQImage();
    const QImage b = imaging::load(tagged).toQImage();
    EXPECT_EQ(a, b);
}

TEST(Imaging, ChecksumsOfBufferAndOfFileAgree)
{
    EXPECT_EQ(imaging::md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    QTemporaryDir dir;
    // Larger than one read block, so the file is hashed in several pieces.
    QByteArray big(3 * 1024 * 1024 + 17, 'x');
    big[12345] = 'y';
    const QString path = fixtures::writeFile(dir.filePath("big.bin"), big);
    EXPECT_EQ(imaging::md5HexOfFile(path), imaging::md5Hex(big));
    EXPECT_EQ(imaging::md5HexOfFile(path),
        QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex().toUpper()));
    EXPECT_EQ(imaging::md5HexOfFile(dir.filePath("fehlt.bin")), QString());
}

TEST(Imaging, PicturesAreSharedTurnedResampledAndWritten)
{
    const imaging::Image original = imaging::load(fixtures::jpeg({ 200, 100 })).inMemory();
    ASSERT_FALSE(original.isNull());
    EXPECT_EQ(original.width(), 200);

    // One decoded picture used from several threads at once, as a cache hands it out.
    std::vector<QByteArray> results(4);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back(QThread::create([&, i] {
            results[i] = original.rotated(90 * i).resized(50, 50).toPng();
        }));
        threads.back()->start();
    }
    for (auto &t : threads)
        t->wait();
    for (int i = 0; i < 4; ++i) {
        const imaging::Image back = imaging::load(results[i]);
        EXPECT_EQ(back.width(), 50);
        EXPECT_EQ(imaging::fileTypeOf(results[i]), FileType::Png);
    }

    EXPECT_EQ(original.rotated(90).width(), 100);
    EXPECT_EQ(original.rotated(-90).height(), 200);
    EXPECT_EQ(original.rotated(360).width(), 200);
    EXPECT_THROW(original.rotated(45), imaging::ImagingError);
    EXPECT_EQ(markedCorner(original.rotated(90)), 3); // counter-clockwise
    EXPECT_EQ(markedCorner(original.rotated(270)), 1);

    for (auto filter : { imaging::Image::Filter::Nearest, imaging::Image::Filter::Linear,
             imaging::Image::Filter::Cubic, imaging::Image::Filter::Lanczos3 }) {
        const imaging::Image r = original.resized(77, 33, filter);
        EXPECT_EQ(r.width(), 77);
        EXPECT_EQ(r.height(), 33);
    }
    const imaging::Image scaled = original.scaledToLongSide(300);
    EXPECT_EQ(scaled.width(), 300);
    EXPECT_EQ(scaled.height(), 150);

    const QImage shown = original.toQImage();
    EXPECT_EQ(shown.size(), QSize(200, 100));
    EXPECT_TRUE(near(shown, 100, 80, fixtures::PlainColour));
    const imaging::Image again = imaging::Image::fromQImage(shown);
    EXPECT_EQ(again.width(), 200);

    const QByteArray q10 = original.toJpeg(10);
    const QByteArray q95 = original.toJpeg(95);
    EXPECT_LT(q10.size(), q95.size());
    EXPECT_EQ(imaging::fileTypeOf(q10), FileType::Jpeg);

    QTemporaryDir dir;
    original.saveJpeg(dir.filePath("a.jpg"), 80);
    EXPECT_EQ(imaging::loadFile(dir.filePath("a.jpg")).width(), 200);
    EXPECT_THROW(original.saveJpeg(dir.filePath("fehlt/a.jpg"), 80), imaging::ImagingError);
}

TEST(Imaging, PicturesWithAlphaBecomeJpegOnWhite)
{
    QImage transparent(20, 10, QImage::Format_RGBA8888);
    transparent.fill(Qt::transparent);
    const imaging::Image picture = imaging::Image::fromQImage(transparent);
    EXPECT_EQ(picture.bands(), 4);
    const QImage back = imaging::load(picture.toJpeg(90)).toQImage();
    EXPECT_TRUE(near(back, 5, 5, Qt::white));
}

TEST(Imaging, FilesWithoutEmbeddedPreviewsGiveNone)
{
    EXPECT_TRUE(imaging::embeddedPreview(fixtures::png(10, 10)).isEmpty());
    EXPECT_TRUE(imaging::embeddedPreview(QByteArray("kein Bild")).isEmpty());
}

// The type of a file is told by its signature in the program itself; it must be what libvips's
// own loaders would say, for every picture format and for every head cut short.
TEST(Imaging, FileTypesFromSignaturesAgreeWithTheLoadersOfLibvips)
{
    const auto loaderType = reinterpret_cast<imaging::detail::BackendEntry>(
        modules::resolve(QStringLiteral("imaging"), imaging::detail::kBackendEntry,
            QStringLiteral("die Probe")))();
    ASSERT_TRUE(loaderType);
    VIPS_INIT("pixelhorst-tests");
    const QByteArray jpeg = fixtures::jpeg({ 40, 30 });
    const vips::VImage picture
        = vips::VImage::new_from_buffer(jpeg.constData(), size_t(jpeg.size()), "").copy_memory();
    std::vector<std::pair<std::string, QByteArray>> samples;
    for (const char *suffix : { ".jpg", ".png", ".tif", ".gif", ".webp", ".heic", ".avif", ".jxl",
             ".j2k", ".jp2" }) {
        try {
            void *data = nullptr;
            size_t size = 0;
            picture.write_to_buffer(suffix, &data, &size);
            samples.emplace_back(suffix, QByteArray(static_cast<const char *>(data), qsizetype(size)));
            g_free(data);
        } catch (const vips::VError &) {
            vips_error_clear(); // no encoder for this format here
        }
    }
    try {
        VipsBlob *blob = picture.magicksave_buffer(vips::VImage::option()->set("format", "bmp"));
        samples.emplace_back("bmp", QByteArray(static_cast<const char *>(VIPS_AREA(blob)->data),
                                        qsizetype(VIPS_AREA(blob)->length)));
        vips_area_unref(VIPS_AREA(blob));
    } catch (const vips::VError &) {
        vips_error_clear();
    }
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    if (fixtures::makeVideo(video, 1.0)) {
        QFile file(video);
        if (file.open(QIODevice::ReadOnly))
            samples.emplace_back("mp4", file.read(4096));
    }
    samples.emplace_back("pdf", fixtures::onePagePdf());
    samples.emplace_back("svg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
    samples.emplace_back("ppm", QByteArray("P6\n2 2\n255\n").append(12, '\x7f'));
    samples.emplace_back("text", QByteArray("BMW Isetta, Baujahr 1956\n"));
    samples.emplace_back("J2K codestream", QByteArray("\xff\x4f\xff\x51").append(40, '\0'));
    samples.emplace_back("JPEG XL container",
        QByteArray("\0\0\0\x0cJXL \r\n\x87\n", 12).append(40, '\0'));
    samples.emplace_back("heif box too long", QByteArray("\0\0\0\x8f" "typheic", 12).append(60, '\0'));
    EXPECT_GE(samples.size(), 16u);

    for (const auto &[what, bytes] : samples) {
        for (qsizetype cut = 1; cut <= bytes.size(); cut = cut < 40 ? cut + 1 : cut * 4) {
            const QByteArray head = bytes.left(cut);
            // A TIFF head is a TIFF to the program even where libtiff, which wants the
            // directory, does not take the head alone.
            const FileType expected = what == ".tif" && cut >= 4 ? FileType::Tiff
                                                                  : loaderType->loaderType(head);
            EXPECT_EQ(imaging::fileTypeOf(head), expected) << what << " cut to " << cut << " bytes";
        }
        EXPECT_EQ(imaging::fileTypeOf(bytes), loaderType->loaderType(bytes)) << what;
    }
}

TEST(Imaging, IptcTextsAreUtf8WhenDeclaredOrWhenTheyAreValidUtf8)
{
    using fixtures::iptc;
    const imaging::IptcEntry latin1Declared { 1, 90, QByteArray("\x1b.A") };
    const struct
    {
        const char *what;
        QList<imaging::IptcEntry> entries;
        bool utf8;
    } cases[] = {
        { "declared", { fixtures::iptcUtf8Marker(), iptc(25, QStringLiteral("Möwe"), true) }, true },
        { "undeclared, valid UTF-8", { iptc(25, "Meer"), iptc(25, QStringLiteral("Möwe"), true) },
            true },
        { "undeclared, Windows-1252", { iptc(25, QStringLiteral("Möwe")) }, false },
        { "undeclared, one text of each", { iptc(25, QStringLiteral("Möwe"), true),
                                              iptc(90, QStringLiteral("Köln")) },
            false },
        { "ASCII only", { iptc(25, "Meer") }, false },
        { "another charset declared", { latin1Declared, iptc(25, QStringLiteral("Möwe"), true) },
            false },
        { "none", {}, false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(imaging::iptcTextsAreUtf8(c.entries), c.utf8) << c.what;

    // As read from a file: the flag and the date taken as the camera stored it.
    fixtures::JpegSpec spec;
    spec.iptc = { iptc(25, QStringLiteral("Möwe"), true) };
    spec.dateTaken = QStringLiteral("    :  :     :  :  ");
    const imaging::Metadata md = imaging::readMetadata(fixtures::jpeg(spec));
    EXPECT_TRUE(md.iptcUtf8);
    EXPECT_EQ(md.dateTaken, spec.dateTaken);
}

// Every picture file the program offers to choose is one it reads: a file of each pattern,
// written by libvips's own encoder, gives a type and a preview.
TEST(Imaging, EveryOfferedPictureKindIsRead)
{
    VIPS_INIT("pixelhorst-tests");
    const QByteArray jpeg = fixtures::jpeg({ 40, 30 });
    const vips::VImage picture
        = vips::VImage::new_from_buffer(jpeg.constData(), size_t(jpeg.size()), "").copy_memory();
    const QStringList raw { "*.cr2", "*.crw", "*.mrw", "*.orf", "*.raf", "*.rw2" };
    int checked = 0;
    for (const QString &pattern : imaging::pictureFilePatterns()) {
        EXPECT_EQ(pattern, pattern.toLower());
        if (raw.contains(pattern))
            continue; // no encoder makes camera raw files; their previews are JPEGs
        QByteArray bytes;
        try {
            if (pattern == "*.bmp") {
                VipsBlob *blob
                    = picture.magicksave_buffer(vips::VImage::option()->set("format", "bmp"));
                bytes = QByteArray(static_cast<const char *>(VIPS_AREA(blob)->data),
                    qsizetype(VIPS_AREA(blob)->length));
                vips_area_unref(VIPS_AREA(blob));
            } else {
                const std::string suffix = pattern == "*.jpe" ? ".jpg" : pattern.mid(1).toStdString();
                void *data = nullptr;
                size_t size = 0;
                picture.write_to_buffer(suffix.c_str(), &data, &size);
                bytes = QByteArray(static_cast<const char *>(data), qsizetype(size));
                g_free(data);
            }
        } catch (const vips::VError &e) {
            ADD_FAILURE() << pattern.toStdString() << ": no encoder here: " << e.what();
            vips_error_clear();
            continue;
        }
        EXPECT_NE(imaging::fileTypeOf(bytes), FileType::Unknown) << pattern.toStdString();
        EXPECT_NO_THROW(EXPECT_EQ(imaging::preview(bytes, 20).width(), 20)) << pattern.toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 15);
}

// ctest runs every case in a process of its own: telling the type of a JPEG, or that a text is
// no picture, leaves the imaging module unloaded.
TEST(Imaging, TellingAFileTypeLoadsNoImagingModule)
{
    const QByteArray jpeg = redPicture(16, 8, "JPEG");
    ASSERT_FALSE(jpeg.isEmpty());
    EXPECT_EQ(imaging::fileTypeOf(jpeg), FileType::Jpeg);
    EXPECT_EQ(imaging::fileTypeOf(QByteArray("Urlaub am See")), FileType::Unknown);

    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("pixelhorst-imaging.so")); // (this test links libvips itself)
}

// ctest runs every case in a process of its own: here several threads are the first to decode,
// as the cache thread and the main thread can be, and the module is loaded once for all of them.
TEST(Imaging, ThreadsThatDecodeFirstTogetherShareOneLoadOfTheModule)
{
    const QByteArray png = redPicture(120, 80, "PNG");
    ASSERT_FALSE(png.isEmpty());

    std::vector<int> widths(4, 0);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back(QThread::create([&, i] {
            try {
                widths[i] = imaging::preview(png, 60).width();
            } catch (const imaging::ImagingError &) {
                widths[i] = -1;
            }
        }));
    }
    for (auto &t : threads)
        t->start();
    for (auto &t : threads)
        t->wait();
    EXPECT_EQ(widths, std::vector<int>(4, 60));
}

TEST(Imaging, ErrorsOfTheImagingModuleReachCallersAsImagingErrors)
{
    const imaging::Image picture = imaging::load(fixtures::jpeg({ 60, 40 }));
    try {
        picture.rotated(45); // refused inside the module
        FAIL() << "a turn by 45 degrees was taken as a quarter turn";
    } catch (const imaging::ImagingError &e) {
        EXPECT_NE(std::string(e.what()).find("45 degrees"), std::string::npos) << e.what();
    }
    const QByteArray broken = fixtures::truncated(fixtures::jpeg({ 600, 400 }), 0.02);
    EXPECT_THROW(imaging::preview(broken, 100).toJpeg(50), std::runtime_error);
    EXPECT_THROW(imaging::Image::fromPixels("abc", 1, 1, 2), imaging::ImagingError);
}

TEST(Imaging, DecodingIntoMemoryRunsOrIsCancelled)
{
    const imaging::Image source = imaging::load(fixtures::jpeg({ 300, 200 }));
    const imaging::Decoding decoding(source);
    const imaging::Image decoded = decoding.run();
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.width(), 300);
    EXPECT_TRUE(near(decoded.toQImage(), 250, 150, fixtures::PlainColour));

    // A cancel before or while the pixels are read leaves no picture behind.
    const imaging::Decoding cancelled(imaging::load(fixtures::jpeg({ 300, 200 })));
    cancelled.cancel();
    EXPECT_TRUE(cancelled.run().isNull());

    EXPECT_TRUE(imaging::Decoding(imaging::Image()).run().isNull());
}

TEST(Imaging, FreeTurnsAndRawPixels)
{
    const imaging::Image square = imaging::load(fixtures::jpeg({ 100, 100 })).inMemory();
    const imaging::Image turned = square.rotatedFreely(45);
    EXPECT_NEAR(turned.width(), 141, 2);
    EXPECT_NEAR(turned.height(), 141, 2);
    EXPECT_TRUE(near(turned.toQImage(), 2, 2, Qt::black)); // a corner it gained
    EXPECT_EQ(square.rotatedFreely(90).width(), 100);

    int bands = 0;
    const QByteArray rgb = square.rgbPixels(bands);
    EXPECT_EQ(bands, 3);
    ASSERT_EQ(rgb.size(), 100 * 100 * 3);
    const imaging::Image back = imaging::Image::fromPixels(rgb.constData(), 100, 100, 3);
    EXPECT_EQ(back.toQImage(), square.toQImage());

    QImage grey(8, 4, QImage::Format_Grayscale8);
    grey.fill(128);
    const imaging::Image fromGrey = imaging::load(imaging::Image::fromQImage(grey).toPng());
    EXPECT_EQ(fromGrey.rgbPixels(bands).size(), 8 * 4 * 3);
    EXPECT_EQ(bands, 3);

    QImage transparent(5, 3, QImage::Format_RGBA8888);
    transparent.fill(Qt::transparent);
    EXPECT_EQ(imaging::Image::fromQImage(transparent).rgbPixels(bands).size(), 5 * 3 * 4);
    EXPECT_EQ(bands, 4);
}

#ifdef PIXELHORST_PROGRAM
// The program loads libvips only with its imaging module, so that its start does not bind it.
TEST(Imaging, TheProgramItselfLinksNoLibvips)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), { QStringLiteral(PIXELHORST_PROGRAM) });
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(libraries.contains(QStringLiteral("libQt6Core"))) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(QStringLiteral("libvips"))) << libraries.toStdString();
}
#endif
