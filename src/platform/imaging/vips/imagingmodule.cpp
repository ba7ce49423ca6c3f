// The imaging module (pixelhorst-imaging): every use of libvips, behind the backend the program
// reaches through the module's one entry point.
#include "platform/imaging/backend.h"

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace imaging::detail {

namespace {

// Runs the libvips start-up once per process; every backend entry below calls it first. When
// VIPS_INIT fails, the exception leaves call_once without marking it done, so the next call tries
// to start libvips again.
void startVips()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("pixelhorst") != 0)
            throw ImagingError(QStringLiteral("libvips cannot start: ")
                + QString::fromUtf8(vips_error_buffer()));
        // Previews of thousands of different files gain nothing from the operation cache.
        vips_cache_set_max(0);
        // Damaged files are reported through the exceptions; libvips's own warnings about
        // them would only clutter the program's standard error.
        g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
            [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
    });
}

// Clears the libvips error buffer so that this failure's text does not pile up in front of the
// next error's message; the description comes first, then the exception's own text with
// surrounding whitespace trimmed.
[[noreturn]] void fail(const QString &what, const std::exception &error)
{
    vips_error_clear();
    throw ImagingError(what + QStringLiteral(": ") + QString::fromUtf8(error.what()).trimmed());
}

// For C calls that report failure by a null result rather than an exception: the buffer is read
// before it is cleared, so its text still reaches the message.
[[noreturn]] void failVips(const QString &what)
{
    const QString text = QString::fromUtf8(vips_error_buffer()).trimmed();
    vips_error_clear();
    throw ImagingError(what + QStringLiteral(": ") + text);
}

// The picture loaders the program accepts, by the class name libvips answers. Documents
// (PDF, SVG), scientific and raw-data formats stay out: they are no pictures to the archive,
// and several of those loaders are not meant for files from outside.
FileType typeOfLoader(const char *loader, const QByteArray &head)
{
    // A null name means libvips found no loader for these bytes at all.
    if (!loader)
        return FileType::Unknown;
    const QByteArray name(loader);
    if (name == "VipsForeignLoadJpegBuffer")
        return FileType::Jpeg;
    if (name == "VipsForeignLoadPngBuffer")
        return FileType::Png;
    if (name == "VipsForeignLoadTiffBuffer")
        return FileType::Tiff;
    if (name == "VipsForeignLoadNsgifBuffer" || name == "VipsForeignLoadGifBuffer")
        return FileType::Gif;
    if (name == "VipsForeignLoadWebpBuffer")
        return FileType::WebP;
    if (name == "VipsForeignLoadHeifBuffer")
        return FileType::Heif;
    if (name == "VipsForeignLoadJxlBuffer")
        return FileType::Jxl;
    // A JP2 file starts with a signature box whose type "jP  " sits at bytes 4 to 7 after the box
    // length; a bare codestream has no such box and counts as J2k.
    if (name == "VipsForeignLoadJp2kBuffer")
        return head.mid(4, 4) == "jP  " ? FileType::Jp2 : FileType::J2k;
    // The generic loader reads almost anything (documents and videos too); of its formats only
    // the Windows bitmap is taken.
    if (name == "VipsForeignLoadMagickBuffer" && head.startsWith("BM"))
        return FileType::Bmp;
    return FileType::Unknown;
}

// Keeps a buffer alive for as long as the picture made from it (and every picture derived from
// that one, which hold references to their sources) exists.
void keepAlive(const vips::VImage &image, const QByteArray &buffer)
{
    // The heap copy of the QByteArray shares the caller's bytes and is attached to the VipsImage
    // object; GLib calls the destroy function when that object is finalized, which releases the
    // copy and with it the memory the loader reads from.
    g_object_set_data_full(G_OBJECT(image.get_image()), "pixelhorst-source",
        new QByteArray(buffer), [](gpointer data) { delete static_cast<QByteArray *>(data); });
}

// Brings a picture to 8-bit samples in sRGB, but a grey (B_W) picture keeps its single band. Any
// other interpretation, for example a CMYK or 16-bit RGB picture, is converted first; the cast
// then catches a format the conversion left wider than a byte.
vips::VImage displayable(vips::VImage image)
{
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB
        && image.interpretation() != VIPS_INTERPRETATION_B_W)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    return image;
}

// Lanczos3 leaves the switch to the return after it, so an enum value outside the four also gets
// Lanczos3.
VipsKernel kernelOf(Image::Filter filter)
{
    switch (filter) {
    case Image::Filter::Nearest:
        return VIPS_KERNEL_NEAREST;
    case Image::Filter::Linear:
        return VIPS_KERNEL_LINEAR;
    case Image::Filter::Cubic:
        return VIPS_KERNEL_CUBIC;
    case Image::Filter::Lanczos3:
        break;
    }
    return VIPS_KERNEL_LANCZOS3;
}

// write_to_buffer hands back memory allocated by GLib; its bytes are copied into the QByteArray,
// and the GLib memory is then freed with g_free.
QByteArray encoded(const vips::VImage &image, const char *suffix, vips::VOption *options)
{
    void *data = nullptr;
    size_t size = 0;
    image.write_to_buffer(suffix, &data, &size, options);
    QByteArray bytes(static_cast<const char *>(data), qsizetype(size));
    g_free(data);
    return bytes;
}

// A blob that refers to the caller's bytes without copying them; released on every path.
class Blob
{
public:
    // The blob only points at the caller's bytes (no free function), so the QByteArray must
    // outlive every picture still reading through it: preview decodes into memory before the
    // blob's scope ends, and fitted attaches the bytes with keepAlive.
    explicit Blob(const QByteArray &bytes)
        : blob(vips_blob_new(nullptr, bytes.constData(), size_t(bytes.size())))
    { }
    ~Blob() { vips_area_unref(VIPS_AREA(blob)); }
    Blob(const Blob &) = delete;
    Blob &operator=(const Blob &) = delete;
    VipsBlob *get() const { return blob; }

private:
    VipsBlob *blob;
};

PicturePtr make(const vips::VImage &image);

// Wraps one VImage that is never changed: every operation returns a new picture through make, and
// each VError becomes an ImagingError carrying a short description of the step that failed.
class VipsPicture final : public Picture
{
public:
    explicit VipsPicture(vips::VImage image)
        : image(std::move(image))
    { }

    int width() const override { return image.width(); }
    int height() const override { return image.height(); }
    int bands() const override { return image.bands(); }

    int orientation() const override
    {
        // A type of 0 means the picture has no orientation field. A field that exists but cannot
        // be read as an integer throws; that error is cleared and answered with 0, as is any value
        // outside 1..8.
        if (image.get_typeof(VIPS_META_ORIENTATION) == 0)
            return 0;
        try {
            const int value = image.get_int(VIPS_META_ORIENTATION);
            return value >= 1 && value <= 8 ? value : 0;
        } catch (const vips::VError &) {
            vips_error_clear();
            return 0;
        }
    }

    PicturePtr rotated(int degrees) const override
    {
        // C++ % keeps the sign of the dividend, so the second modulo folds negative angles: -90
        // gives -90 + 360 = 270, and 450 gives 90.
        const int turn = ((degrees % 360) + 360) % 360;
        if (turn % 90 != 0)
            throw ImagingError(
                QStringLiteral("rotation by %1 degrees is no quarter turn").arg(degrees));
        // A whole turn never comes here. The program counts counter-clockwise, libvips clockwise.
        const VipsAngle angle
            = turn == 90 ? VIPS_ANGLE_D270 : (turn == 180 ? VIPS_ANGLE_D180 : VIPS_ANGLE_D90);
        try {
            // The turn is recorded in the libvips pipeline and done when the pixels are read.
            return make(image.rot(angle));
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot rotate picture"), e);
        }
    }

    PicturePtr rotatedFreely(double degrees) const override
    {
        try {
            return make(image.rotate(-degrees)); // libvips turns clockwise
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot rotate picture"), e);
        }
    }

    PicturePtr resized(int width, int height, Image::Filter filter) const override
    {
        try {
            // The horizontal and vertical scale are given separately, so the proportions can
            // change: 4000x3000 to 1333x1000 uses 0.33325 across and 0.3333… down.
            vips::VImage out = image.resize(double(width) / image.width(),
                vips::VImage::option()
                    ->set("vscale", double(height) / image.height())
                    ->set("kernel", kernelOf(filter)));
            // The scale factors can land one pixel off the wanted size; trim or extend the edge.
            if (out.width() != width || out.height() != height) {
                // Worked case: a wanted 1333x1000 that comes out 1332x1000 is first extended to
                // 1333x1000 by copying the edge pixels, and the extract is then exact; an output
                // of 1334 wide is trimmed by the extract alone. The max keeps embed from shrinking
                // a side that is already too large.
                if (out.width() < width || out.height() < height)
                    out = out.embed(0, 0, std::max(width, out.width()),
                        std::max(height, out.height()),
                        vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
                out = out.extract_area(0, 0, width, height);
            }
            return make(out);
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot resample picture"), e);
        }
    }

    PicturePtr mirrored() const override
    {
        try {
            // A left-right flip: each row is reversed and the rows stay in place.
            return make(image.flip(VIPS_DIRECTION_HORIZONTAL));
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot mirror picture"), e);
        }
    }

    PicturePtr cropped(int x, int y, int width, int height) const override
    {
        try {
            // A rectangle that reaches outside the picture makes libvips fail, which raises
            // "cannot cut region" here.
            return make(image.extract_area(x, y, width, height));
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot cut region"), e);
        }
    }

    PicturePtr inMemory() const override
    {
        try {
            // copy_memory renders every pixel into a memory image, so later operations read that
            // memory instead of running the loader chain again.
            return make(image.copy_memory());
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot decode picture"), e);
        }
    }

    // A decoder rather than inMemory, so that a Decoding can stop the rendering from another
    // thread.
    std::shared_ptr<Decoder> decoder() const override;

    QByteArray toJpeg(int quality, bool keepMetadata) const override
    {
        try {
            vips::VImage out = image;
            // JPEG holds no alpha: the picture is laid onto white (a single background value
            // serves every band) before it is reduced to 8-bit sRGB.
            if (out.has_alpha())
                out = out.flatten(
                    vips::VImage::option()->set("background", std::vector<double> { 255 }));
            // The quality is clamped, so 0 becomes 1 and 150 becomes 100; strip drops the source's
            // metadata unless keepMetadata.
            return encoded(displayable(out), ".jpg",
                vips::VImage::option()
                    ->set("Q", std::clamp(quality, 1, 100))
                    ->set("strip", !keepMetadata));
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot write JPEG"), e);
        }
    }

    QByteArray toPng() const override
    {
        try {
            // Unlike JPEG, a PNG keeps alpha and a grey picture keeps one band; only the depth and
            // colour space are reduced by displayable.
            return encoded(displayable(image), ".png", nullptr);
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot write PNG"), e);
        }
    }

    QImage toQImage() const override
    {
        try {
            vips::VImage out = displayable(image);
            const bool alpha = out.has_alpha();
            // alpha is taken before this conversion, so a grey picture with alpha (2 bands)
            // becomes 4-band RGBA and a plain grey one 3-band RGB; extract_band then drops any
            // band beyond those.
            if (out.bands() < 3) // grey, grey with alpha
                out = out.colourspace(VIPS_INTERPRETATION_sRGB);
            out = out.extract_band(0, vips::VImage::option()->set("n", alpha ? 4 : 3));
            size_t size = 0;
            void *data = out.write_to_memory(&size);
            // The rows from write_to_memory carry no padding, so the line length is passed
            // explicitly: a picture 641 pixels wide in RGB has 1923 bytes a row, which is not a
            // multiple of four.
            const int bytesPerLine = out.width() * (alpha ? 4 : 3);
            QImage result(static_cast<const uchar *>(data), out.width(), out.height(),
                bytesPerLine, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
            QImage copy = result.copy(); // detaches from the libvips memory
            g_free(data);
            return copy;
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot convert picture"), e);
        }
    }

    QByteArray rgbPixels(int &bands) const override
    {
        try {
            vips::VImage v = image;
            // B_W is converted here as well, which is how grey pictures come out as RGB.
            if (v.interpretation() != VIPS_INTERPRETATION_sRGB)
                v = v.colourspace(VIPS_INTERPRETATION_sRGB);
            if (v.format() != VIPS_FORMAT_UCHAR)
                v = v.cast(VIPS_FORMAT_UCHAR);
            const bool alpha = v.has_alpha();
            v = v.extract_band(0, vips::VImage::option()->set("n", alpha ? 4 : 3));
            size_t size = 0;
            // The bands count is set only after the pixels were written, so a failure leaves the
            // caller's variable unchanged.
            void *data = v.write_to_memory(&size);
            QByteArray bytes(static_cast<const char *>(data), qsizetype(size));
            g_free(data);
            bands = alpha ? 4 : 3;
            return bytes;
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot convert picture"), e);
        }
    }

    // Copies of a VImage are references to the same libvips image; keeping it const is what lets
    // one picture serve several threads.
    const vips::VImage image;
};

// Every picture this module hands out is created here.
PicturePtr make(const vips::VImage &image) { return std::make_shared<const VipsPicture>(image); }

// Decodes into a memory picture that exists before the decoding starts, so that a kill can
// reach both ends of the pipeline while it runs.
class VipsDecoder final : public Decoder
{
public:
    // The memory target exists before run starts, so cancel can set the kill flag on both ends of
    // the pipeline even while the write is in progress.
    explicit VipsDecoder(vips::VImage source)
        : source(std::move(source))
        , memory(vips::VImage::new_memory())
    { }

    // The write pulls every pixel from the source into memory; a kill flag or damaged pixel data
    // throws, and either becomes a null picture with the error cleared.
    PicturePtr run() override
    {
        try {
            source.write(memory);
            return make(memory);
        } catch (const vips::VError &) {
            vips_error_clear();
            return {}; // killed or broken while decoding
        }
    }

    void cancel() override
    {
        // The flags stay set after this call, so a cancel made before run makes the later write
        // fail at once.
        vips_image_set_kill(source.get_image(), TRUE);
        vips_image_set_kill(memory.get_image(), TRUE);
    }

private:
    vips::VImage source;
    vips::VImage memory;
};

// The decoder's source refers to this picture's image; the decoding goes into its own memory
// image, and this picture's VImage is not replaced.
std::shared_ptr<Decoder> VipsPicture::decoder() const
{
    return std::make_shared<VipsDecoder>(image);
}

class VipsBackend final : public Backend
{
public:
    // When no loader matches, vips_foreign_find_load_buffer leaves an error in the buffer; it is
    // cleared so that its text stays out of the next failure's message.
    FileType loaderType(const QByteArray &head) override
    {
        startVips();
        const char *loader = vips_foreign_find_load_buffer(head.constData(), size_t(head.size()));
        vips_error_clear();
        return typeOfLoader(loader, head);
    }

    PicturePtr load(const QByteArray &bytes) override
    {
        startVips();
        try {
            // Loaded with no options: the full picture, not turned, with pixels read on demand
            // from the bytes kept alive below.
            vips::VImage image
                = vips::VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "");
            keepAlive(image, bytes);
            return make(image);
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot read picture"), e);
        }
    }

    PicturePtr preview(const QByteArray &bytes, int longSide) override
    {
        startVips();
        try {
            // The header alone tells the proportions the preview must keep.
            const vips::VImage header
                = vips::VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "");
            const int w = header.width();
            const int h = header.height();
            // Worked case: 4000x3000 at longSide 1000 gives factor 4, so 1000x750. A small picture
            // enlarges: 500x400 at 1000 gives factor 0.5, so 1000x800.
            const double factor = double(std::max(w, h)) / longSide;
            const int wantW = roundedSide(w / factor);
            const int wantH = roundedSide(h / factor);
            const Blob blob(bytes);
            // A file cut short decodes to a picture grey below the cut: as a preview it would
            // hide that the file is broken, so the loader fails on it instead.
            vips::VImage thumb = vips::VImage::thumbnail_buffer(blob.get(), wantW,
                vips::VImage::option()
                    ->set("height", wantH)
                    ->set("size", VIPS_SIZE_BOTH)
                    ->set("no_rotate", true)
                    ->set("option_string", "fail_on=truncated"));
            // Decoded now, so that a broken file fails here and not when the preview is written.
            thumb = thumb.copy_memory();
            // The thumbnail can differ by a pixel from the wanted size; resampling the decoded
            // thumbnail with Lanczos3 makes the size exact.
            if (thumb.width() != wantW || thumb.height() != wantH)
                return VipsPicture(thumb).resized(wantW, wantH, Image::Filter::Lanczos3);
            return make(thumb);
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot make preview"), e);
        }
    }

    PicturePtr fitted(const QByteArray &bytes, int boxWidth, int boxHeight) override
    {
        startVips();
        try {
            const Blob blob(bytes);
            // The width and the height form a box the picture is fitted into with its proportions
            // kept; size DOWN never enlarges a smaller picture, and no_rotate leaves the
            // orientation untouched.
            const vips::VImage thumb = vips::VImage::thumbnail_buffer(blob.get(), boxWidth,
                vips::VImage::option()
                    ->set("height", boxHeight)
                    ->set("size", VIPS_SIZE_DOWN)
                    ->set("no_rotate", true));
            keepAlive(thumb, bytes);
            return make(thumb);
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot read picture"), e);
        }
    }

    PictureSize pictureSize(const QByteArray &bytes, bool autoRotate) override
    {
        startVips();
        try {
            const vips::VImage header
                = vips::VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "");
            PictureSize size { header.width(), header.height(), 0 };
            // The orientation is looked at only when the field exists; a value that cannot be read
            // as an integer throws and ends in "cannot read picture".
            if (header.get_typeof(VIPS_META_ORIENTATION) != 0) {
                const int orientation = header.get_int(VIPS_META_ORIENTATION);
                if (orientation >= 1 && orientation <= 8)
                    size.orientation = orientation;
                // A value outside 1..8 neither sets the orientation nor swaps the sides;
                // orientation 6 on 6000x4000 gives 4000x6000.
                if (autoRotate && orientation >= 5 && orientation <= 8)
                    std::swap(size.width, size.height);
            }
            return size;
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot read picture"), e);
        }
    }

    PicturePtr loadForSize(const QByteArray &bytes, bool jpeg, int width, int height) override
    {
        startVips();
        try {
            const vips::VImage header
                = vips::VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "");
            int shrink = 1;
            if (jpeg && width > 0 && height > 0) {
                // The smaller of the two ratios decides, so both sides keep at least twice the
                // target. Worked case: 6000x4000 for 500x400 has ratios 12 and 10, factor 10,
                // shrink 4, so 1500x1000 is decoded, still at least 1000x800.
                const double factor
                    = std::min(double(header.width()) / width, double(header.height()) / height);
                shrink = factor >= 16 ? 8 : factor >= 8 ? 4 : factor >= 4 ? 2 : 1;
            }
            vips::VOption *options
                = vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL);
            if (shrink > 1)
                options->set("shrink", shrink);
            vips::VImage image = vips::VImage::new_from_buffer(
                bytes.constData(), size_t(bytes.size()), "", options);
            keepAlive(image, bytes);
            return make(image);
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot read picture"), e);
        }
    }

    PicturePtr fromPixels(const void *data, int width, int height, int bands) override
    {
        startVips();
        // The pixels are copied, so the caller's buffer may go away after this call; a null result
        // is reported through the error buffer, hence failVips.
        VipsImage *out = vips_image_new_from_memory_copy(
            data, size_t(width) * size_t(height) * size_t(bands), width, height, bands,
            VIPS_FORMAT_UCHAR);
        if (!out)
            failVips(QStringLiteral("cannot take over picture"));
        try {
            const vips::VImage wrapped(out);
            // Tagging the bands as sRGB keeps displayable and rgbPixels from converting pixels
            // that are already RGB or RGBA.
            return make(wrapped.copy(
                vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
        } catch (const vips::VError &e) {
            fail(QStringLiteral("cannot take over picture"), e);
        }
    }

    void start() override { startVips(); }

    void setConcurrency(int threads) override
    {
        startVips();
        // 0 gives libvips's own default number of threads.
        vips_concurrency_set(threads);
    }
};

} // namespace

} // namespace imaging::detail

// The module's one entry point: C linkage and default visibility let the program find it by this
// name in the loaded module. The function-local static creates a single backend on the first call,
// and that backend serves the whole process.
extern "C" __attribute__((visibility("default"))) imaging::detail::Backend *
pixelhorst_imaging_backend()
{
    static imaging::detail::VipsBackend backend;
    return &backend;
}
