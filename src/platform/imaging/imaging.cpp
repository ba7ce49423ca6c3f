#include "platform/imaging/imaging.h"

#include "platform/imaging/backend.h"
#include "platform/modules/modules.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>

// Exiv2 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include <unistd.h>

namespace imaging {

namespace {

// The XMP toolkit inside Exiv2 is not safe on several threads at once (the import's workers
// and the picture cache read metadata side by side) unless it is given a lock to take.
void lockXmp(void *data, bool lock)
{
    auto *mutex = static_cast<std::mutex *>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

void startExiv2()
{
    static std::once_flag once;
    static std::mutex xmpLock;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize(lockXmp, &xmpLock);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

// The imaging module, loaded by the first caller (the cache thread and the main thread may both
// be first: the static is made once, and a failed load is tried again by the next call). A
// missing module is an imaging failure like any other, with the German text that says why.
detail::Backend &backend()
{
    static detail::Backend *const instance = [] {
        try {
            const auto entry = modules::entry<detail::BackendEntry>(QStringLiteral("imaging"),
                detail::kBackendEntry, QStringLiteral("das Lesen und Schreiben von Bildern"));
            detail::Backend *backend = entry();
            backend->start();
            return backend;
        } catch (const modules::ModuleError &e) {
            throw ImagingError(e.text());
        }
    }();
    return *instance;
}

[[noreturn]] void fail(const QString &what, const std::exception &error)
{
    throw ImagingError(what + QStringLiteral(": ") + QString::fromUtf8(error.what()).trimmed());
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

// The bytes libvips decodes for a file: a raw file's embedded preview, else the file itself.
// type receives the file's type, inner the type of the bytes returned.
QByteArray decodableBytes(const QByteArray &buffer, FileType &type, FileType *inner = nullptr)
{
    type = fileTypeOf(buffer);
    if (type == FileType::Raw) {
        const QByteArray embedded = embeddedPreview(buffer);
        if (embedded.isEmpty())
            throw ImagingError(QStringLiteral("camera raw file without embedded preview"));
        FileType embeddedType = FileType::Unknown;
        QByteArray bytes = decodableBytes(embedded, embeddedType, inner);
        return bytes;
    }
    if (type == FileType::Unknown)
        throw ImagingError(QStringLiteral("not a picture format"));
    if (inner)
        *inner = type;
    return buffer;
}

// The picture formats the program takes from libvips, told by the signatures its loaders look
// for (and with the same number of bytes they need), so that knowing the type of a JPEG, PNG,
// TIFF, GIF, WebP, HEIF, JPEG XL or JPEG 2000 file, or that a file is none, does not load the
// imaging module. Documents, scientific and raw-data formats, which libvips also reads, are no pictures
// to the archive; of the generic loader's formats only the Windows bitmap is taken.
FileType signatureType(const QByteArray &head)
{
    const auto at = [&head](qsizetype offset, std::string_view magic) {
        return head.size() >= offset + qsizetype(magic.size())
            && std::string_view(head.constData() + offset, magic.size()) == magic;
    };
    using namespace std::string_view_literals;
    if (at(0, "\xff\xd8"sv))
        return FileType::Jpeg;
    if (at(0, "\x89PNG\r\n\x1a\n"sv))
        return FileType::Png;
    // A TIFF is told by its byte order mark alone: its first directory may lie anywhere in the
    // file (writers often put it after the pixel data), so the head cannot show whether libtiff
    // will read it. The decoder, which gets the whole file, decides that.
    if (at(0, "II*\0"sv) || at(0, "II+\0"sv) || at(0, "MM\0*"sv) || at(0, "MM\0+"sv))
        return FileType::Tiff;
    if (at(0, "GIF8"sv))
        return FileType::Gif;
    if (at(0, "RIFF"sv) && at(8, "WEBP"sv))
        return FileType::WebP;
    if (head.size() >= 12) {
        // An ISO media file of a still-picture brand; its first box is short.
        const auto *p = reinterpret_cast<const unsigned char *>(head.constData());
        const quint32 box = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
        if (box <= 64 && box % 4 == 0)
            for (std::string_view brand : { "heic"sv, "heix"sv, "hevc"sv, "heim"sv, "heis"sv,
                     "hevm"sv, "hevs"sv, "mif1"sv, "msf1"sv, "avif"sv })
                if (at(4, "ftyp"sv) && at(8, brand))
                    return FileType::Heif;
        if (at(0, "\xff\x0a"sv) || at(0, "\0\0\0\x0cJXL \r\n\x87\n"sv))
            return FileType::Jxl;
        if (at(0, "\0\0\0\x0cjP  \r\n\x87\n"sv))
            return FileType::Jp2;
        if (at(0, "\xff\x4f\xff\x51"sv))
            return FileType::J2k;
    }
    // The generic loader's sniffing decides on a bitmap.
    if (at(0, "BM"sv))
        return backend().loaderType(head);
    return FileType::Unknown;
}

// Whether a JPEG holds its whole picture: the marker segments are walked to the end of image,
// through every scan (a progressive file has several). libjpeg makes up the rows of a file cut
// short, and libvips does not notice a cut inside the last rows it decodes, so the structure
// tells it. Bytes after the end marker do not matter.
bool jpegComplete(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 2; // past the start marker
    bool inScan = false;
    while (i < n) {
        if (inScan) {
            // Entropy-coded data: a 0xFF is followed by 0x00 (a stuffed byte) or a restart
            // marker, anything else is the next marker.
            const void *ff = std::memchr(p + i, 0xff, size_t(n - i));
            if (!ff)
                return false;
            i = static_cast<const unsigned char *>(ff) - p;
            if (i + 1 >= n)
                return false;
            const unsigned char next = p[i + 1];
            if (next == 0x00 || (next >= 0xd0 && next <= 0xd7) || next == 0xff) {
                i += next == 0xff ? 1 : 2;
                continue;
            }
            inScan = false;
            continue;
        }
        if (p[i] != 0xff) {
            // Stray bytes between segments, which libjpeg passes over with a warning.
            ++i;
            continue;
        }
        while (i < n && p[i] == 0xff)
            ++i; // fill bytes before a marker
        if (i >= n)
            return false;
        const unsigned char marker = p[i++];
        if (marker == 0xd9)
            return true;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // markers without a length
        if (i + 2 > n)
            return false;
        const qsizetype length = qsizetype(p[i]) << 8 | p[i + 1];
        if (length < 2)
            return false;
        i += length;
        if (marker == 0xda)
            inScan = true;
    }
    return false;
}

} // namespace

// --- File type ------------------------------------------------------------------------------

FileType fileTypeOf(const QByteArray &head)
{
    if (head.isEmpty())
        return FileType::Unknown;
    startExiv2();
    if (isRawType(exivTypeOf(head)))
        return FileType::Raw;
    return signatureType(head);
}

QStringList pictureFilePatterns()
{
    return {
        QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.jpe"),
        QStringLiteral("*.tif"), QStringLiteral("*.tiff"), QStringLiteral("*.png"),
        QStringLiteral("*.gif"), QStringLiteral("*.bmp"), QStringLiteral("*.webp"),
        QStringLiteral("*.heic"), QStringLiteral("*.heif"), QStringLiteral("*.avif"),
        QStringLiteral("*.jxl"), QStringLiteral("*.jp2"), QStringLiteral("*.j2k"),
        // Camera raw files, read through their embedded previews.
        QStringLiteral("*.cr2"), QStringLiteral("*.crw"), QStringLiteral("*.mrw"),
        QStringLiteral("*.orf"), QStringLiteral("*.raf"), QStringLiteral("*.rw2"),
    };
}

QByteArray readHead(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(size);
}

// --- Image ----------------------------------------------------------------------------------

Image::Image() = default;
Image::~Image() = default;
Image::Image(const Image &) = default;
Image &Image::operator=(const Image &) = default;
Image::Image(Image &&) noexcept = default;
Image &Image::operator=(Image &&) noexcept = default;
Image::Image(detail::PicturePtr picture)
    : d(std::move(picture))
{ }

bool Image::isNull() const { return !d; }
int Image::width() const { return d ? d->width() : 0; }
int Image::height() const { return d ? d->height() : 0; }
int Image::bands() const { return d ? d->bands() : 0; }

Image Image::rotated(int degrees) const
{
    if (!d)
        return {};
    if (((degrees % 360) + 360) % 360 == 0)
        return *this;
    return Image(d->rotated(degrees));
}

Image Image::rotatedFreely(double degrees) const
{
    return d ? Image(d->rotatedFreely(degrees)) : Image();
}

Image Image::resized(int width, int height, Filter filter) const
{
    if (!d)
        return {};
    if (width < 1 || height < 1)
        throw ImagingError(QStringLiteral("invalid size %1 x %2").arg(width).arg(height));
    if (width == this->width() && height == this->height())
        return *this;
    return Image(d->resized(width, height, filter));
}

Image Image::scaledToLongSide(int longSide, Filter filter) const
{
    if (!d)
        return {};
    const double factor = double(std::max(width(), height())) / longSide;
    return resized(
        detail::roundedSide(width() / factor), detail::roundedSide(height() / factor), filter);
}

bool orientationMirrors(int exifOrientation)
{
    return exifOrientation == 2 || exifOrientation == 4 || exifOrientation == 5
        || exifOrientation == 7;
}

int orientationTurn(int exifOrientation)
{
    switch (exifOrientation) {
    case 3:
    case 4:
        return 180;
    case 5:
    case 8:
        return 90;
    case 6:
    case 7:
        return 270;
    default:
        return 0;
    }
}

Image Image::oriented(int exifOrientation, int rotation) const
{
    if (!d)
        return {};
    const bool mirrors = orientationMirrors(exifOrientation);
    const int turn = ((rotation % 360) + 360) % 360;
    if (!mirrors && turn == 0)
        return *this;
    // A picture decoded as it is read (a shrunk or sequential load) gives its rows top to
    // bottom once; a turn or a mirror reads them in another order, so it works on the decoded
    // picture.
    const Image decoded = inMemory();
    const Image plain = mirrors ? Image(decoded.d->mirrored()) : decoded;
    return turn % 90 == 0 ? plain.rotated(turn) : plain.rotatedFreely(turn);
}

Image Image::autoRotated() const
{
    const int o = orientation();
    return oriented(o, orientationTurn(o));
}

int Image::orientation() const { return d ? d->orientation() : 0; }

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
    return Image(d->cropped(left, top, right - left, bottom - top));
}

Image Image::inMemory() const { return d ? Image(d->inMemory()) : Image(); }

QByteArray Image::toJpeg(int quality, bool keepMetadata) const
{
    if (!d)
        throw ImagingError(QStringLiteral("no picture to write"));
    return d->toJpeg(quality, keepMetadata);
}

QByteArray Image::toPng() const
{
    if (!d)
        throw ImagingError(QStringLiteral("no picture to write"));
    return d->toPng();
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

QImage Image::toQImage() const { return d ? d->toQImage() : QImage(); }

QByteArray Image::rgbPixels(int &bands) const
{
    bands = 0;
    return d ? d->rgbPixels(bands) : QByteArray();
}

Image Image::fromPixels(const void *data, int width, int height, int bands)
{
    if (width < 1 || height < 1 || (bands != 3 && bands != 4))
        throw ImagingError(QStringLiteral("invalid pixels %1 x %2 x %3").arg(width).arg(height).arg(bands));
    return Image(backend().fromPixels(data, width, height, bands));
}

Image Image::fromQImage(const QImage &source)
{
    if (source.isNull())
        return {};
    const bool alpha = source.hasAlphaChannel();
    const QImage image
        = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int bands = alpha ? 4 : 3;
    QByteArray packed;
    packed.reserve(qsizetype(image.width()) * image.height() * bands);
    for (int y = 0; y < image.height(); ++y)
        packed.append(reinterpret_cast<const char *>(image.constScanLine(y)),
            qsizetype(image.width()) * bands);
    return fromPixels(packed.constData(), image.width(), image.height(), bands);
}

// --- Decoding into memory -------------------------------------------------------------------

Decoding::Decoding(const Image &source)
    : d(source.isNull() ? nullptr : source.d->decoder())
{ }

Image Decoding::run() const { return d ? Image(d->run()) : Image(); }

void Decoding::cancel() const
{
    if (d)
        d->cancel();
}

// --- Loading and previews -------------------------------------------------------------------

Image load(const QByteArray &buffer)
{
    FileType type = FileType::Unknown;
    const QByteArray bytes = decodableBytes(buffer, type);
    return Image(backend().load(bytes));
}

Image loadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImagingError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return load(file.readAll());
}

Image preview(const QByteArray &buffer, int longSide, int rotation, int exifOrientation)
{
    if (longSide < 1)
        throw ImagingError(QStringLiteral("invalid preview size %1").arg(longSide));
    FileType type = FileType::Unknown;
    FileType inner = FileType::Unknown;
    const QByteArray bytes = decodableBytes(buffer, type, &inner);
    if (inner == FileType::Jpeg && !jpegComplete(bytes))
        throw ImagingError(QStringLiteral("cannot make preview: JPEG file cut short"));
    return Image(backend().preview(bytes, longSide)).oriented(exifOrientation, rotation);
}

Image fitted(const QByteArray &buffer, int boxWidth, int boxHeight, bool autoRotate, FileType *type)
{
    if (boxWidth < 1 || boxHeight < 1)
        throw ImagingError(QStringLiteral("invalid box %1 x %2").arg(boxWidth).arg(boxHeight));
    FileType found = FileType::Unknown;
    const QByteArray bytes = decodableBytes(buffer, found);
    if (type)
        *type = found;
    if (!autoRotate)
        return Image(backend().fitted(bytes, boxWidth, boxHeight));
    // Fitted as stored, so the box is turned with the picture, then stood upright.
    const int o = backend().pictureSize(bytes, false).orientation;
    const bool sideways = orientationTurn(o) % 180 == 90;
    return Image(backend().fitted(bytes, sideways ? boxHeight : boxWidth,
                     sideways ? boxWidth : boxHeight))
        .oriented(o, orientationTurn(o));
}

PictureSize pictureSize(const QByteArray &buffer, bool autoRotate)
{
    FileType type = FileType::Unknown;
    const QByteArray bytes = decodableBytes(buffer, type);
    return backend().pictureSize(bytes, autoRotate);
}

Image loadForSize(const QByteArray &buffer, int width, int height)
{
    FileType type = FileType::Unknown;
    FileType inner = FileType::Unknown;
    const QByteArray bytes = decodableBytes(buffer, type, &inner);
    return Image(backend().loadForSize(bytes, inner == FileType::Jpeg, width, height));
}

// --- Metadata -------------------------------------------------------------------------------

namespace {

using ExivImage = Exiv2::Image::AutoPtr;

ExivImage openExiv(const QByteArray &bytes)
{
    startExiv2();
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
        // Not trimmed: a camera without a clock writes blanks and colons, which is no date
        // and must be seen as one that does not convert.
        const auto taken = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        if (taken != exif.end())
            md.dateTaken = QString::fromLatin1(taken->toString().c_str());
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
        }
        md.iptcUtf8 = iptcTextsAreUtf8(md.iptc);
    } catch (const std::exception &e) {
        fail(QStringLiteral("cannot read metadata"), e);
    }
    return md;
}

bool iptcTextsAreUtf8(const QList<IptcEntry> &iptc)
{
    for (const IptcEntry &entry : iptc)
        if (entry.record == 1 && entry.dataset == 90)
            return entry.value.contains("\x1b%G");
    bool beyondAscii = false;
    for (const IptcEntry &entry : iptc) {
        if (entry.record != 2)
            continue;
        if (std::all_of(entry.value.cbegin(), entry.value.cend(),
                [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            continue;
        beyondAscii = true;
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(entry.value); // decodes only when converted
        if (utf8.hasError())
            return false;
    }
    return beyondAscii;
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
            const PictureSize header = backend().pictureSize(jpeg, false);
            for (const char *key : { "Exif.Photo.PixelXDimension", "Exif.Image.ImageWidth" })
                if (exif.findKey(Exiv2::ExifKey(key)) != exif.end())
                    exif[key] = uint32_t(header.width);
            for (const char *key : { "Exif.Photo.PixelYDimension", "Exif.Image.ImageLength" })
                if (exif.findKey(Exiv2::ExifKey(key)) != exif.end())
                    exif[key] = uint32_t(header.height);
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
    return md5HexOfDescriptor(file.handle());
}

QString md5HexOfDescriptor(int fd)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, block.data(), size_t(block.size()), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        hash.addData(QByteArrayView(block.constData(), n));
        offset += n;
    }
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

void init()
{
    startExiv2();
    backend();
}

void setConcurrency(int threads) { backend().setConcurrency(threads); }

} // namespace imaging

#pragma GCC diagnostic pop
