/*
 * Adds a GPS position to a JPEG without risking the original file. The file is first copied to a
 * hidden temporary file in the same directory, and Exiv2 edits that copy. The copy is then read
 * back and its latitude and longitude are compared with the text dmsRational produced for writing.
 * Only after that is the copy synced to disk, renamed over the original, and the directory synced.
 * Any failure before the rename returns through fail, and QTemporaryFile deletes the copy.
 */
#include "platform/imaging/exifgps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace imaging {

namespace {

// Degrees, minutes and hundredths of seconds of |value|, the hundredths carried into minutes
// and degrees, so that no "60" second is ever written.
QString dmsRational(double value)
{
    // Rounding to whole hundredths of a second before splitting carries any overflow upward.
    // Example: 48.8566 gives 17588376, so degrees 48, minutes 308376/6000 = 51 and hundredths
    // 2376, written as "48/1 51/1 2376/100".
    const std::int64_t total = std::llround(std::fabs(value) * 360000.0);
    const std::int64_t degrees = total / 360000;
    const std::int64_t minutes = (total % 360000) / 6000;
    const std::int64_t hundredths = total % 6000;
    return QStringLiteral("%1/1 %2/1 %3/100").arg(degrees).arg(minutes).arg(hundredths);
}

bool syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool IsJpegFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(3);
    // The first two bytes are the start-of-image marker and the third begins the next marker. A
    // file shorter than three bytes is not a JPEG.
    return head.size() == 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8
        && uchar(head[2]) == 0xFF;
}

bool WriteExifGps(const QString &fileName, double latitude, double longitude, QString *error)
{
    return WriteExifGps(fileName, latitude, longitude, std::nullopt, error);
}

bool WriteExifGps(const QString &fileName, double latitude, double longitude,
    std::optional<double> altitude, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // NaN and infinities fail isfinite, so they are rejected here. The altitude is checked only
    // when one is given.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90.0
        || std::fabs(longitude) > 180.0 || (altitude && !std::isfinite(*altitude)))
        return fail(QStringLiteral("position out of range"));
    if (!IsJpegFile(fileName))
        return fail(QStringLiteral("not a JPEG file"));

    const QFileInfo info(fileName);
    // Creating the copy beside the file keeps the rename on one filesystem. The leading dot hides
    // the copy while it is being built.
    QTemporaryFile copy(info.absolutePath() + QStringLiteral("/.") + info.fileName()
        + QStringLiteral(".gps-XXXXXX"));
    if (!copy.open())
        return fail(QStringLiteral("cannot create a copy beside the file: ") + copy.errorString());
    {
        QFile original(fileName);
        if (!original.open(QIODevice::ReadOnly))
            return fail(original.errorString());
        while (!original.atEnd()) {
            const QByteArray block = original.read(1 << 20);
            if (block.isEmpty() && original.error() != QFileDevice::NoError)
                return fail(original.errorString());
            if (copy.write(block) != block.size())
                return fail(copy.errorString());
        }
    }
    copy.close();
    // The copy must be closed before Exiv2 opens it by name. It takes the original's permissions,
    // so the replaced file keeps its mode.
    copy.setPermissions(QFile(fileName).permissions());

    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(copy.fileName()).toStdString());
        if (image.get() == nullptr)
            return fail(QStringLiteral("cannot open the picture"));
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        exif["Exif.GPSInfo.GPSVersionID"] = std::string("2 2 0 0");
        // A coordinate of exactly zero gets "S" or "W". The magnitude written is zero either way.
        exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string(latitude <= 0 ? "S" : "N");
        exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string(longitude <= 0 ? "W" : "E");
        // Rationals assigned as text get the standard tag type.
        exif["Exif.GPSInfo.GPSLatitude"] = dmsRational(latitude).toStdString();
        exif["Exif.GPSInfo.GPSLongitude"] = dmsRational(longitude).toStdString();
        if (altitude) {
            exif["Exif.GPSInfo.GPSAltitudeRef"] = std::string(*altitude < 0 ? "1" : "0");
            // For example, -250.5 metres gives reference "1" and "25050/100".
            exif["Exif.GPSInfo.GPSAltitude"]
                = std::to_string(std::llround(std::fabs(*altitude) * 100.0)) + "/100";
        }
        image->writeMetadata();

        // What the copy holds now is what replaces the original.
        auto check = Exiv2::ImageFactory::open(QFile::encodeName(copy.fileName()).toStdString());
        // Only latitude and longitude are compared, each against a fresh dmsRational text. The
        // altitude is not read back.
        check->readMetadata();
        const Exiv2::ExifData &written = check->exifData();
        const auto lat = written.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"));
        const auto lon = written.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"));
        if (lat == written.end() || lon == written.end()
            || QString::fromStdString(lat->toString()) != dmsRational(latitude)
            || QString::fromStdString(lon->toString()) != dmsRational(longitude))
            return fail(QStringLiteral("the position did not read back from the copy"));
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }

    // Syncing before the rename ensures the name never points at data that has not yet reached the
    // disk.
    if (!syncFile(copy.fileName()))
        return fail(QStringLiteral("cannot write the copy to disk"));
    if (::rename(QFile::encodeName(copy.fileName()).constData(),
            QFile::encodeName(info.absoluteFilePath()).constData())
        != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // The copy now is the file, so it must not be removed when copy is destroyed.
    copy.setAutoRemove(false);
    // This makes the rename itself durable. Its result is ignored because the file has already
    // been replaced.
    syncFile(info.absolutePath());
    return true;
}

} // namespace imaging
