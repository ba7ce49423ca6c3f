/*
 * Reads the EXIF fields of a picture file with Exiv2, working on the file's bytes loaded once into
 * memory, so the picture itself is never decoded. Small helpers look up one key each and turn its
 * first value into trimmed text, a decimal number or an integer, each falling back to empty or a
 * default when the tag is missing. Exiv2 errors are rethrown as ImagingError naming the path, and
 * GPS and IPTC data come afterwards from readMetadata on the same bytes.
 */
#include "platform/imaging/exiffields.h"

#include <QFile>

#include <exiv2/exiv2.hpp>

namespace imaging {

namespace {

// Gives null both for a missing key and for a tag that holds no values, so the callers' reads of
// value 0 always have a value to read.
const Exiv2::Exifdatum *find(const Exiv2::ExifData &exif, const char *key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() || it->count() == 0 ? nullptr : &*it;
}

QString text(const Exiv2::ExifData &exif, const char *key)
{
    const Exiv2::Exifdatum *d = find(exif, key);
    if (!d)
        return {};
    // Text tags hold 8-bit text; a terminating zero is no part of it.
    QByteArray bytes(int(d->size()), Qt::Uninitialized);
    d->copy(reinterpret_cast<Exiv2::byte *>(bytes.data()), Exiv2::littleEndian);
    // Tags of any other type are turned into text by Exiv2's own conversion, because their raw
    // bytes are not 8-bit text.
    if (d->typeId() != Exiv2::asciiString && d->typeId() != Exiv2::undefined)
        return QString::fromLatin1(d->toString().c_str()).trimmed();
    // Cuts at the first zero byte, so "Canon\0\0" becomes "Canon" and any padding after the
    // terminator is dropped.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLatin1(bytes).trimmed();
}

double number(const Exiv2::ExifData &exif, const char *key)
{
    const Exiv2::Exifdatum *d = find(exif, key);
    if (!d)
        return 0;
    const Exiv2::Rational r = d->toRational(0);
    // Rationals are divided here so that a zero denominator gives 0 rather than infinity or NaN;
    // for example, 28/10 gives 2.8.
    if (d->typeId() == Exiv2::unsignedRational || d->typeId() == Exiv2::signedRational)
        return r.second == 0 ? 0.0 : double(r.first) / double(r.second);
    return double(d->toFloat(0));
}

// The missing value lets Flash report -1 for an absent tag, since 0 is itself a valid Flash value
// (no flash fired).
int integer(const Exiv2::ExifData &exif, const char *key, int missing = 0)
{
    const Exiv2::Exifdatum *d = find(exif, key);
    return d ? int(d->toLong(0)) : missing;
}

} // namespace

ExifFields readExifFields(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImagingError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    init();
    ExifFields f;
    try {
        // Opens the bytes already in memory, so the file is read only once and the same bytes feed
        // readMetadata below.
        auto image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()));
        if (!image.get())
            throw ImagingError(QStringLiteral("unknown file format: ") + path);
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        f.ImageDescription = text(exif, "Exif.Image.ImageDescription");
        f.Make = text(exif, "Exif.Image.Make");
        f.Model = text(exif, "Exif.Image.Model");
        f.Software = text(exif, "Exif.Image.Software");
        f.Copyright = text(exif, "Exif.Image.Copyright");
        f.Orientation = integer(exif, "Exif.Image.Orientation");
        f.XResolution = number(exif, "Exif.Image.XResolution");
        f.YResolution = number(exif, "Exif.Image.YResolution");
        f.ResolutionUnit = integer(exif, "Exif.Image.ResolutionUnit");
        f.DateTimeOriginal = text(exif, "Exif.Photo.DateTimeOriginal");
        f.DateTimeDigitized = text(exif, "Exif.Photo.DateTimeDigitized");
        f.DateTime = text(exif, "Exif.Image.DateTime");
        f.WhitePoint = number(exif, "Exif.Image.WhitePoint");
        f.PrimaryChromaticities = number(exif, "Exif.Image.PrimaryChromaticities");
        f.YCbCrCoefficients = number(exif, "Exif.Image.YCbCrCoefficients");
        f.YCbCrPositioning = integer(exif, "Exif.Image.YCbCrPositioning");
        f.ExposureTime = number(exif, "Exif.Photo.ExposureTime");
        f.FNumber = number(exif, "Exif.Photo.FNumber");
        f.ExposureProgram = integer(exif, "Exif.Photo.ExposureProgram");
        f.ISOSpeedRatings = integer(exif, "Exif.Photo.ISOSpeedRatings");
        f.ExifVersion = text(exif, "Exif.Photo.ExifVersion");
        f.CompressedBitsPerPixel = number(exif, "Exif.Photo.CompressedBitsPerPixel");
        f.ShutterSpeedValue = number(exif, "Exif.Photo.ShutterSpeedValue");
        f.ApertureValue = number(exif, "Exif.Photo.ApertureValue");
        f.SubjectDistance = number(exif, "Exif.Photo.SubjectDistance");
        f.Flash = integer(exif, "Exif.Photo.Flash", -1);
        f.FocalLength = number(exif, "Exif.Photo.FocalLength");
        f.PixelXDimension = integer(exif, "Exif.Photo.PixelXDimension");
        f.PixelYDimension = integer(exif, "Exif.Photo.PixelYDimension");
    } catch (const Exiv2::AnyError &e) {
        throw ImagingError(QStringLiteral("cannot read the metadata of %1: %2")
                               .arg(path, QString::fromLocal8Bit(e.what())));
    }
    // Called outside the try block, so any error readMetadata raises reaches the caller unchanged.
    f.metadata = readMetadata(bytes);
    return f;
}

} // namespace imaging
