#include "platform/imaging/imaging.h"

#include <QCryptographicHash>
#include <QFile>

#include <vips/vips8>

// Exiv2 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace imaging {

namespace {

void initLibraries()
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
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

[[noreturn]] void fail(const QString &what, const std::exception &error)
{
    vips_error_clear();
    throw ImagingError(what + QStringLiteral(": ") + QString::fromUtf8(error.what()).trimmed());
}

[[noreturn]] void failVips(const QString &what)
{
    const QString text = QString::fromUtf8(vips_error_buffer()).trimmed();
    vips_error_clear();
    throw ImagingError(what + QStringLiteral(": ") + text);
}

// The camera raw formats that libvips has no loader for and Exiv2 recognises by content.
bool isRawType(int exivType)
{
    namespace T = Exiv2::ImageType;
    return exivType == T::cr2 || exivType == T::crw || exivType == T::mrw || exivType == T::orf
        || exivType == T::raf || exivType == T::rw2;
}

int exivTypeOf(const QByteArray &bytes)
{
    try {
        return Exiv2::ImageFactory::getType(
            reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()));
    } catch (const std::exception &) {
        return Exiv2::ImageType::none;
    }
}

// The picture loaders the program accepts, by the class name libvips answers. Documents
// (PDF, SVG), scientific and raw-data formats stay out: they are no pictures to the archive,
// and several of those loaders are not meant for files from outside.
FileType typeOfLoader(const char *loader, const QByteArray &head)
{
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
    g_object_set_data_full(G_OBJECT(image.get_image()), "pixelhorst-source",
        new QByteArray(buffer), [](gpointer data) { delete static_cast<QByteArray *>(data); });
}

// The bytes libvips decodes for a file: a raw file's embedded preview, else the file itself.
QByteArray decodableBytes(const QByteArray &buffer, FileType &type)
{
    type = fileTypeOf(buffer);
    if (type == FileType::Raw) {
        const QByteArray embedded = embeddedPreview(buffer);
        if (embedded.isEmpty())
            throw ImagingError(QStringLiteral("camera raw file without embedded preview"));
        FileType inner = FileType::Unknown;
        QByteArray bytes = decodableBytes(embedded, inner);
        return bytes;
    }
    if (type == FileType::Unknown)
        throw ImagingError(QStringLiteral("not a picture format"));
    return buffer;
}

vips::VImage displayable(vips::VImage image)
{
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB
        && image.interpretation() != VIPS_INTERPRETATION_B_W)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    return image;
}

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

int roundedSide(double side) { return std::max(1, int(std::lround(side))); }

} // namespace

// --- File type ------------------------------------------------------------------------------

FileType fileTypeOf(const QByteArray &head)
{
    if (head.isEmpty())
        return FileType::Unknown;
    initLibraries();
    if (isRawType(exivTypeOf(head)))
        return FileType::Raw;
    const char *loader = vips_foreign_find_load_buffer(head.constData(), size_t(head.size()));
    vips_error_clear();
    return typeOfLoader(loader, head);
}

QByteArray readHead(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(size);
}

// --- Image ----------------------------------------------------------------------------------

struct Image::Private
{
    vips::VImage image;
};

Image::Image() = default;
Image::~Image() { delete d; }
Image::Image(const Image &other)
    : d(other.d ? new Private(*other.d) : nullptr)
{ }
Image &Image::operator=(const Image &other)
{
    if (this != &other) {
        delete d;
        d = other.d ? new Private(*other.d) : nullptr;
    }
    return *this;
}
Image::Image(Image &&other) noexcept
    : d(std::exchange(other.d, nullptr))
{ }
Image &Image::operator=(Image &&other) noexcept
{
    std::swap(d, other.d);
    return *this;
}
Image::Image(const vips::VImage &image)
    : d(new Private { image })
{ }

bool Image::isNull() const { return !d; }
int Image::width() const { return d ? d->image.width() : 0; }
int Image::height() const { return d ? d->image.height() : 0; }
int Image::bands() const { return d ? d->image.bands() : 0; }

const vips::VImage &Image::vipsImage() const
{
    static const vips::VImage none;
    return d ? d->image : none;
}

Image Image::rotated(int degrees) const
{
    if (!d)
        return {};
    const int turn = ((degrees % 360) + 360) % 360;
    if (turn % 90 != 0)
        throw ImagingError(QStringLiteral("rotation by %1 degrees is no quarter turn").arg(degrees));
    if (turn == 0)
        return *this;
    // The program counts counter-clockwise, libvips clockwise.
    const VipsAngle angle
        = turn == 90 ? VIPS_ANGLE_D270 : (turn == 180 ? VIPS_ANGLE_D180 : VIPS_ANGLE_D90);
    try {
        return Image(d->image.rot(angle));
    } catch (const vips::VError &e) {
        fail(QStringLiteral("cannot rotate picture"), e);
    }
}

Image Image::resized(int width, int height, Filter filter) const
{
    if (!d)
        return {};
    if (width < 1 || height < 1)
        throw ImagingError(QStringLiteral("invalid size %1 x %2").arg(width).arg(height));
    if (width == this->width() && height == this->height())
        return *this;
    try {
        vips::VImage out = d->image.resize(double(width) / this->width(),
            vips::VImage::option()
                ->set("vscale", double(height) / this->height())
                ->set("kernel", kernelOf(filter)));
        // The scale factors can land one pixel off the wanted size; trim or extend the edge.
        if (out.width() != width || out.height() != height) {
            if (out.width() < width || out.height() < height)
                out = out.embed(0, 0, std::max(width, out.width()), std::max(height, out.height()),
                    vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
            out = out.extract_area(0, 0, width, height);
        }
        return Image(out);
    } catch (const vips::VError &e) {
        fail(QStringLiteral("cannot resample picture"), e);
    }
}

Image Image::scaledToLongSide(int longSide, Filter filter) const
{
    if (!d)
        return {};
    const double factor = double(std::max(width(), height())) / longSide;
    return resized(roundedSide(width() / factor), roundedSide(height() / factor), filter);
}

Image Image::autoRotated() const
{
    if (!d || orientation() <= 1)
        return *this;
    try {
        return Image(d->image.autorot());
    } catch (const vips::VError &e) {
        fail(QStringLiteral("cannot turn picture upright"), e);
    }
}

int Image::orientation() const
{
    if (!d || d->image.get_typeof(VIPS_META_ORIENTATION) == 0)
        return 0;
    try {
        const int value = d->image.get_int(VIPS_META_ORIENTATION);
        return value >= 1 && value <= 8 ? value : 0;
    } catch (const vips::VError &) {
        vips_error_clear();
        return 0;
    }
}

Image Image::cropped(int x, int y, int width, int height) const
{
    if (!d)
        return {};
    const int left = std::clamp(x, 0, this->width());
    const int top = std::clamp(y, 0, this->height());
    const int right = std::clamp(x + width, 0, this->width());
    const int bottom = std::clamp(y + height, 0, this->height());
    if (right <= left || bottom <= top)
        throw ImagingError(QStringLiteral("empty region %1,%2 %3 x %4").arg(x).arg(y).arg(width).arg(height));
    try {
        return Image(d->image.extract_area(left, top, right - left, bottom - top));
    } catch (const vips::VError &e) {
        fail(QStringLiteral("cannot cut region"), e);
    }
}

Image Image::inMemory() const
{
    if (!d)
        return {};
    try {
        return Image(d->image.copy_memory());
    } catch (const vips::VError &e) {
        fail(QStringLiteral("cannot decode picture"), e);
    }
}

QByteArray Image::toJpeg(int quality, bool keepMetadata) const
{
    if (!d)
        throw ImagingError(QStringLiteral("no picture to write"));
    try {
        vips::VImage image = d->image;
        if (image.has_alpha())
            image = image.flatten(vips::VImage::option()->set("background", std::vector<double> { 255 }));
        image = displayable(image);
        void *data = nullptr;
        size_t size = 0;
        image.write_to_buffer(".jpg", &data, &size,
            vips::VImage::option()
                ->set("Q", std::clamp(quality, 1, 100))
                ->set("strip", !keepMetadata));
        QByteArray bytes(static_cast<const char *>(data), qsizetype(size));
        g_free(data);
        return bytes;
    } catch (const vips::VError &e) {
        fail(QStringLiteral("cannot write JPEG"), e);
    }
}

QByteArray Image::toPng() const
{
    if (!d)
        throw ImagingError(QStringLiteral("no picture to write"));
    try {
        void *data = nullptr;
        size_t size = 0;
        displayable(d->image).write_to_buffer(".png", &data, &size);
        QByteArray bytes(static_cast<const char *>(data), qsizetype(size));
        g_free(data);
        return bytes;
    } catch (const vips::VError &e) {
        fail(QStringLiteral("cannot write PNG"), e);
    }
}

namespace {
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes) != bytes.size() || !file.flush())
        throw ImagingError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}
} // namespace

void Image::saveJpeg(const QString &path, int quality, bool keepMetadata) const
{
    writeFile(path, toJpeg(quality, keepMetadata));
}

void Image::savePng(const QString &path) const { writeFile(path, toPng()); }

QImage Image::toQImage() const
{
    if (!d)
        return {};
    try {
        vips::VImage image = displayable(d->image);
        const bool alpha = image.has_alpha();
        if (image.bands() < 3) // grey, grey with alpha
            image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        image = image.extract_band(0, vips::VImage::option()->set("n", alpha ? 4 : 3));
        size_t size = 0;
        void *data = image.write_to_memory(&size);
        const int bytesPerLine = image.width() * (alpha ? 4 : 3);
        QImage result(static_cast<const uchar *>(data), image.width(), image.height(),
            bytesPerLine, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        QImage copy = result.copy(); // detaches from the libvips memory
        g_free(data);
        return copy;
    } catch (const vips::VError &e) {
        fail(QStringLiteral("cannot convert picture"), e);
    }
}

Image Image::fromQImage(const QImage &source)
{
    if (source.isNull())
        return {};
    initLibraries();
    const bool alpha = source.hasAlphaChannel();
    const QImage image
        = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int bands = alpha ? 4 : 3;
    QByteArray packed;
    packed.reserve(qsizetype(image.width()) * image.height() * bands);
    for (int y = 0; y < image.height(); ++y)
        packed.append(reinterpret_cast<const char *>(image.constScanLine(y)),
            qsizetype(image.width()) * bands);
    VipsImage *out = vips_image_new_from_memory_copy(packed.constData(), size_t(packed.size()),
        image.width(), image.height(), bands, VIPS_FORMAT_UCHAR);
    if (!out)
        failVips(QStringLiteral("cannot take over picture"));
    vips::VImage wrapped(out);
    wrapped = wrapped.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    return Image(wrapped);
}

// --- Loading and previews -------------------------------------------------------------------

Image load(const QByteArray &buffer)
{
    initLibraries();
    FileType type = FileType::Unknown;
    const QByteArray bytes = decodableBytes(buffer, type);
    try {
        vips::VImage image
            = vips::VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "");
        keepAlive(image, bytes);
        return Image(image);
    } catch (const vips::VError &e) {
        fail(QStringLiteral("cannot read picture"), e);
    }
}

Image loadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImagingError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return load(file.readAll());
}

Image preview(const QByteArray &buffer, int longSide, int rotation)
{
    initLibraries();
    if (longSide < 1)
        throw ImagingError(QStringLiteral("invalid preview size %1").arg(longSide));
    FileType type = FileType::Unknown;
    const QByteArray bytes = decodableBytes(buffer, type);
    try {
        // The header alone tells the proportions the preview must keep.
        const vips::VImage header
            = vips::VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "");
        const int w = header.width();
        const int h = header.height();
        const double factor = double(std::max(w, h)) / longSide;
        const int wantW = roundedSide(w / factor);
        const int wantH = roundedSide(h / factor);

        VipsBlob *blob = vips_blob_new(nullptr, bytes.constData(), size_t(bytes.size()));
        vips::VImage thumb;
        try {
            thumb = vips::VImage::thumbnail_buffer(blob, wantW,
                vips::VImage::option()
                    ->set("height", wantH)
                    ->set("size", VIPS_SIZE_BOTH)
                    ->set("no_rotate", true));
        } catch (...) {
            vips_area_unref(VIPS_AREA(blob));
            throw;
        }
        vips_area_unref(VIPS_AREA(blob));
        keepAlive(thumb, bytes);
        Image result(thumb);
        if (result.width() != wantW || result.height() != wantH)
            result = result.resized(wantW, wantH);
        return result.rotated(rotation);
    } catch (const vips::VError &e) {
        fail(QStringLiteral("cannot make preview"), e);
    }
}

Image fitted(const QByteArray &buffer, int boxWidth, int boxHeight, bool autoRotate, FileType *type)
{
    initLibraries();
    if (boxWidth < 1 || boxHeight < 1)
        throw ImagingError(QStringLiteral("invalid box %1 x %2").arg(boxWidth).arg(boxHeight));
    FileType found = FileType::Unknown;
    const QByteArray bytes = decodableBytes(buffer, found);
    if (type)
        *type = found;
    VipsBlob *blob = vips_blob_new(nullptr, bytes.constData(), size_t(bytes.size()));
    try {
        vips::VImage thumb = vips::VImage::thumbnail_buffer(blob, boxWidth,
            vips::VImage::option()
                ->set("height", boxHeight)
                ->set("size", VIPS_SIZE_DOWN)
                ->set("no_rotate", !autoRotate));
        vips_area_unref(VIPS_AREA(blob));
        keepAlive(thumb, bytes);
        return Image(thumb);
    } catch (const vips::VError &e) {
        vips_area_unref(VIPS_AREA(blob));
        fail(QStringLiteral("cannot read picture"), e);
    }
}

PictureSize pictureSize(const QByteArray &buffer, bool autoRotate)
{
    initLibraries();
    FileType type = FileType::Unknown;
    const QByteArray bytes = decodableBytes(buffer, type);
    try {
        const vips::VImage header
            = vips::VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "");
        PictureSize size { header.width(), header.height(), 0 };
        if (header.get_typeof(VIPS_META_ORIENTATION) != 0) {
            const int orientation = header.get_int(VIPS_META_ORIENTATION);
            if (orientation >= 1 && orientation <= 8)
                size.orientation = orientation;
            if (autoRotate && orientation >= 5 && orientation <= 8)
                std::swap(size.width, size.height);
        }
        return size;
    } catch (const vips::VError &e) {
        fail(QStringLiteral("cannot read picture"), e);
    }
}

Image loadForSize(const QByteArray &buffer, int width, int height)
{
    initLibraries();
    FileType type = FileType::Unknown;
    const QByteArray bytes = decodableBytes(buffer, type);
    try {
        const vips::VImage header
            = vips::VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "");
        int shrink = 1;
        if (fileTypeOf(bytes) == FileType::Jpeg && width > 0 && height > 0) {
            const double factor
                = std::min(double(header.width()) / width, double(header.height()) / height);
            shrink = factor >= 16 ? 8 : factor >= 8 ? 4 : factor >= 4 ? 2 : 1;
        }
        vips::VOption *options
            = vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL);
        if (shrink > 1)
            options->set("shrink", shrink);
        vips::VImage image
            = vips::VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "", options);
        keepAlive(image, bytes);
        return Image(image);
    } catch (const vips::VError &e) {
        fail(QStringLiteral("cannot read picture"), e);
    }
}

// --- Metadata -------------------------------------------------------------------------------

namespace {

using ExivImage = Exiv2::Image::AutoPtr;

ExivImage openExiv(const QByteArray &bytes)
{
    initLibraries();
    ExivImage image = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()));
    if (!image.get())
        throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType);
    return image;
}

double rationalAt(const Exiv2::Exifdatum &datum, long n)
{
    const Exiv2::Rational r = datum.toRational(n);
    return r.second == 0 ? 0.0 : double(r.first) / double(r.second);
}

bool readTriple(const Exiv2::ExifData &exif, const char *key, double (&out)[3])
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 3)
        return false;
    for (long i = 0; i < 3; ++i)
        out[i] = rationalAt(*it, i);
    return true;
}

QString textOf(const Exiv2::ExifData &exif, const char *key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end())
        return {};
    return QString::fromLatin1(it->toString().c_str()).trimmed();
}

// A decimal number as the rational text Exiv2 turns into the tag's own type.
std::string rationalText(double value)
{
    const long long scaled = std::llround(std::fabs(value) * 10000.0);
    return std::to_string(scaled) + "/10000";
}

std::string tripleText(const double (&values)[3])
{
    return rationalText(values[0]) + " " + rationalText(values[1]) + " " + rationalText(values[2]);
}

} // namespace

Metadata readMetadata(const QByteArray &buffer)
{
    Metadata md;
    ExivImage image;
    try {
        image = openExiv(buffer);
    } catch (const std::exception &) {
        return md; // no format the metadata library knows
    }
    try {
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        md.dateTaken = textOf(exif, "Exif.Photo.DateTimeOriginal");
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end() && orientation->count() > 0)
            md.orientation = int(orientation->toLong());

        GpsData &gps = md.gps;
        gps.latitudeRef = textOf(exif, "Exif.GPSInfo.GPSLatitudeRef");
        gps.longitudeRef = textOf(exif, "Exif.GPSInfo.GPSLongitudeRef");
        gps.hasPosition = readTriple(exif, "Exif.GPSInfo.GPSLatitude", gps.latitude)
            & readTriple(exif, "Exif.GPSInfo.GPSLongitude", gps.longitude);
        const auto altitude = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitude"));
        if (altitude != exif.end() && altitude->count() > 0) {
            gps.hasAltitude = true;
            gps.altitude = rationalAt(*altitude, 0);
        }
        const auto altitudeRef = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitudeRef"));
        if (altitudeRef != exif.end() && altitudeRef->count() > 0)
            gps.altitudeRef = int(altitudeRef->toLong());

        for (const Exiv2::Iptcdatum &datum : image->iptcData()) {
            const Exiv2::Value &value = datum.value();
            QByteArray bytes(int(value.size()), Qt::Uninitialized);
            if (value.typeId() == Exiv2::string || value.typeId() == Exiv2::undefined) {
                value.copy(reinterpret_cast<Exiv2::byte *>(bytes.data()), Exiv2::bigEndian);
            } else {
                bytes = QByteArray::fromStdString(value.toString());
            }
            md.iptc.append({ int(datum.record()), int(datum.tag()), bytes });
            if (datum.record() == 1 && datum.tag() == 90 && bytes == "\x1b%G")
                md.iptcUtf8 = true;
        }
    } catch (const std::exception &e) {
        fail(QStringLiteral("cannot read metadata"), e);
    }
    return md;
}

namespace {

Exiv2::IptcData iptcDataOf(const QList<IptcEntry> &entries)
{
    Exiv2::IptcData data;
    for (const IptcEntry &entry : entries) {
        Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::string);
        value->read(entry.value.toStdString());
        data.add(Exiv2::IptcKey(uint16_t(entry.dataset), uint16_t(entry.record)), value.get());
    }
    return data;
}

// Writes the image's metadata into its memory buffer and returns the whole file.
QByteArray writtenBytes(Exiv2::Image &image)
{
    image.writeMetadata();
    Exiv2::BasicIo &io = image.io();
    io.open();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf data = io.read(long(io.size()));
    io.close();
    return QByteArray(reinterpret_cast<const char *>(data.pData_), int(data.size_));
}

} // namespace

QByteArray writeMetadata(const QByteArray &file, const Metadata &metadata)
{
    try {
        ExivImage image = openExiv(file);
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        if (!metadata.dateTaken.isEmpty())
            exif["Exif.Photo.DateTimeOriginal"] = metadata.dateTaken.toStdString();
        if (metadata.orientation > 0)
            exif["Exif.Image.Orientation"] = uint16_t(metadata.orientation);
        const GpsData &gps = metadata.gps;
        if (gps.hasPosition) {
            exif["Exif.GPSInfo.GPSVersionID"] = std::string("2 2 0 0");
            exif["Exif.GPSInfo.GPSLatitudeRef"] = gps.latitudeRef.toStdString();
            exif["Exif.GPSInfo.GPSLatitude"] = tripleText(gps.latitude);
            exif["Exif.GPSInfo.GPSLongitudeRef"] = gps.longitudeRef.toStdString();
            exif["Exif.GPSInfo.GPSLongitude"] = tripleText(gps.longitude);
        }
        if (gps.hasAltitude) {
            exif["Exif.GPSInfo.GPSAltitudeRef"] = std::to_string(gps.altitudeRef);
            exif["Exif.GPSInfo.GPSAltitude"] = rationalText(gps.altitude);
        }
        if (!metadata.iptc.isEmpty()) {
            image->setIptcData(iptcDataOf(metadata.iptc));
        }
        return writtenBytes(*image);
    } catch (const std::exception &e) {
        fail(QStringLiteral("cannot write metadata"), e);
    }
}

QByteArray writeExportMetadata(
    const QByteArray &jpeg, const QByteArray &sourceFile, const QList<IptcEntry> &iptc)
{
    Exiv2::ExifData exif;
    try {
        ExivImage source = openExiv(sourceFile);
        source->readMetadata();
        exif = source->exifData();
    } catch (const std::exception &) {
        exif.clear(); // a source without readable metadata: the copy gets none
    }
    try {
        ExivImage image = openExiv(jpeg);
        image->readMetadata();
        if (!exif.empty()) {
            Exiv2::ExifThumb(exif).erase();
            exif["Exif.Image.Orientation"] = uint16_t(1);
            const vips::VImage header
                = vips::VImage::new_from_buffer(jpeg.constData(), size_t(jpeg.size()), "");
            for (const char *key : { "Exif.Photo.PixelXDimension", "Exif.Image.ImageWidth" })
                if (exif.findKey(Exiv2::ExifKey(key)) != exif.end())
                    exif[key] = uint32_t(header.width());
            for (const char *key : { "Exif.Photo.PixelYDimension", "Exif.Image.ImageLength" })
                if (exif.findKey(Exiv2::ExifKey(key)) != exif.end())
                    exif[key] = uint32_t(header.height());
            image->setExifData(exif);
        }
        image->setIptcData(iptcDataOf(iptc));
        return writtenBytes(*image);
    } catch (const std::exception &e) {
        fail(QStringLiteral("cannot write metadata"), e);
    }
}

QByteArray embeddedPreview(const QByteArray &buffer)
{
    try {
        ExivImage image = openExiv(buffer);
        image->readMetadata();
        Exiv2::PreviewManager previews(*image);
        const Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
        if (list.empty())
            return {};
        // The list is ordered by size; the last one is the largest.
        const Exiv2::PreviewImage largest = previews.getPreviewImage(list.back());
        return QByteArray(reinterpret_cast<const char *>(largest.pData()), int(largest.size()));
    } catch (const std::exception &) {
        return {};
    }
}

// --- Checksums and settings -----------------------------------------------------------------

QString md5Hex(const QByteArray &buffer)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(buffer, QCryptographicHash::Md5).toHex().toUpper());
}

QString md5HexOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            return {};
        if (n == 0)
            break;
        hash.addData(QByteArrayView(block.constData(), n));
    }
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

void init() { initLibraries(); }

void setConcurrency(int threads)
{
    initLibraries();
    vips_concurrency_set(threads);
}

} // namespace imaging

#pragma GCC diagnostic pop
