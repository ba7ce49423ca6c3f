#include "export/exportcopy.h"

#include "export/picturecrypt.h"
#include "metadata/iptcmapping.h"
#include "platform/db/field.h"
#include "platform/imaging/imaging.h"
#include "settings/setupstore.h"

#include <QFile>
#include <QFileInfo>

namespace exportcopy {

namespace {

Result failed(const QString &error)
{
    Result r;
    r.error = error;
    return r;
}

bool cancelled(const std::atomic_bool *cancel)
{
    return cancel && cancel->load();
}

// The copy's pixels as the encryption takes them: 8-bit RGB, or RGBA with alpha.
picturecrypt::Pixels pixelsOf(const imaging::Image &image)
{
    picturecrypt::Pixels p;
    p.data = image.rgbPixels(p.bands);
    p.width = image.width();
    p.height = image.height();
    return p;
}

} // namespace

QString CopyFileName(const QString &name, bool png)
{
    const QFileInfo info(name);
    const QString base = info.suffix().isEmpty()
        ? name
        : name.left(name.size() - info.suffix().size() - 1);
    return base + (png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

int CopyTurn(const std::optional<int> &stored, int exifOrientation)
{
    const int turn = stored ? *stored : imaging::orientationTurn(exifOrientation);
    return ((turn % 360) + 360) % 360;
}

std::optional<int> StoredTurnOf(const db::Field &field)
{
    if (!field.isValid() || field.isNull())
        return std::nullopt;
    return field.asInteger();
}

Request RequestOf(const TBildExportItem &job)
{
    Request r;
    r.source = job.Highres_FileName;
    r.breite = job.Breite;
    r.hoehe = job.Hoehe;
    r.keepAspect = job.KeepAspect;
    r.quality = job.JPGCompression;
    r.rotation = job.Rotation;
    r.crypt = job.Crypt;
    r.password = job.Password;
    return r;
}

Result Make(const Request &request, const std::atomic_bool *cancel)
{
    if (cancelled(cancel))
        return failed(QStringLiteral("abgebrochen"));
    if (request.crypt && request.password.isEmpty())
        return failed(picturecrypt::EmptyPasswordText());
    QFile file(request.source);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("Das Original kann nicht gelesen werden (%1)")
                          .arg(file.errorString()));
    const QByteArray original = file.readAll();
    file.close();
    if (cancelled(cancel))
        return failed(QStringLiteral("abgebrochen"));
    // Only pictures are resampled: a document or an unknown file is named as such, not with the
    // imaging library's English reason.
    if (request.cached.isNull() && imaging::fileTypeOf(original) == imaging::FileType::Unknown)
        return failed(QStringLiteral("Die Datei ist kein Bild, das umgerechnet werden kann"));
    try {
        imaging::Metadata metadata;
        try {
            metadata = imaging::readMetadata(original);
        } catch (const imaging::ImagingError &) {
            metadata = {}; // a damaged block: the copy carries only the mapped values, unmirrored
        }
        const imaging::Image probe = request.cached.isNull() ? imaging::load(original) : request.cached;
        const int turn = CopyTurn(request.rotation, metadata.orientation);
        const bool sideways = turn == 90 || turn == 270;
        const int w = sideways ? probe.height() : probe.width();
        const int h = sideways ? probe.width() : probe.height();
        const TPictureDimensions size
            = GetResizeValues(request.breite, request.hoehe, request.keepAspect, w, h);
        if (size.Width <= 0 || size.Height <= 0)
            return failed(QStringLiteral("Das Bild hat keine Breite oder Höhe"));
        // Resampled before turning: a quarter turn of the small copy costs nothing.
        const int tw = sideways ? size.Height : size.Width;
        const int th = sideways ? size.Width : size.Height;
        const imaging::Image source
            = request.cached.isNull() ? imaging::loadForSize(original, tw, th) : request.cached;
        // The turn stands the picture upright once the mirror its EXIF orientation records is
        // undone; the copy says orientation 1, so its pixels must stand that way.
        imaging::Image image = source.resized(tw, th, imaging::Image::Filter::Linear)
                                   .inMemory()
                                   .oriented(metadata.orientation, turn);
        if (cancelled(cancel))
            return failed(QStringLiteral("abgebrochen"));

        Result r;
        r.width = image.width();
        r.height = image.height();
        if (request.crypt) {
            QString error;
            std::optional<QByteArray> png
                = picturecrypt::EncryptToPngBytes(pixelsOf(image), request.password, &error);
            if (!png)
                return failed(error);
            r.bytes = *png;
            r.png = true;
        } else {
            QList<imaging::IptcEntry> iptc = metadata.iptc;
            if (!request.xmlText.isEmpty() && request.mapping) {
                const std::shared_ptr<const IptcMapping> mapping = request.mapping;
                r.iptcInjected = InjectIPTCFromXMLText(request.xmlText, iptc,
                    [mapping](const QString &element) {
                        // Long element names are stored under their shortened key.
                        return mapping->value(SetupFieldKey(element).toUpper());
                    });
            }
            r.bytes = imaging::writeExportMetadata(image.toJpeg(request.quality), original, iptc);
        }
        r.ok = true;
        return r;
    } catch (const std::exception &) {
        // The library's reason is English and tells the user nothing he could act on.
        return failed(QStringLiteral("Das Bild kann nicht gelesen oder umgerechnet werden "
                                     "(beschädigte oder unvollständige Datei)"));
    }
}

} // namespace exportcopy
