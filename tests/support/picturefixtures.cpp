#include "support/picturefixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>

namespace fixtures {

QByteArray jpeg(const JpegSpec &spec)
{
    QImage picture(spec.width, spec.height, QImage::Format_RGB888);
    picture.fill(PlainColour);
    {
        QPainter painter(&picture);
        painter.fillRect(0, 0, std::max(1, spec.width / 4), std::max(1, spec.height / 4),
            MarkColour);
    }
    QByteArray bytes = imaging::Image::fromQImage(picture).toJpeg(spec.quality);
    imaging::Metadata md;
    md.dateTaken = spec.dateTaken;
    md.orientation = spec.orientation;
    md.gps = spec.gps;
    md.iptc = spec.iptc;
    if (!md.dateTaken.isEmpty() || md.orientation > 0 || md.gps.hasPosition
        || md.gps.hasAltitude || !md.iptc.isEmpty())
        bytes = imaging::writeMetadata(bytes, md);
    return bytes;
}

QByteArray png(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(PlainColour);
    return imaging::Image::fromQImage(picture).toPng();
}

QByteArray onePagePdf(const QByteArray &content)
{
    // Cross-reference offsets are computed as the document is written.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
            + "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
        + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

imaging::GpsData gps(double latDeg, double latMin, double latSec, const QString &latRef,
    double lonDeg, double lonMin, double lonSec, const QString &lonRef)
{
    imaging::GpsData g;
    g.hasPosition = true;
    g.latitudeRef = latRef;
    g.longitudeRef = lonRef;
    g.latitude[0] = latDeg;
    g.latitude[1] = latMin;
    g.latitude[2] = latSec;
    g.longitude[0] = lonDeg;
    g.longitude[1] = lonMin;
    g.longitude[2] = lonSec;
    return g;
}

imaging::IptcEntry iptc(int dataset, const QString &text, bool utf8)
{
    QByteArray bytes;
    if (utf8) {
        bytes = text.toUtf8();
    } else {
        QStringEncoder encoder("windows-1252");
        bytes = encoder.encode(text);
    }
    return { 2, dataset, bytes };
}

imaging::IptcEntry iptcUtf8Marker() { return { 1, 90, QByteArray("\x1b%G") }; }

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

bool makeVideo(const QString &path, double seconds, int width, int height)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=duration=%1:size=%2x%3:rate=10")
                .arg(seconds)
                .arg(width)
                .arg(height),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
            QStringLiteral("mpeg4"), path });
    if (!ffmpeg.waitForFinished(60000))
        return false;
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0
        && QFileInfo(path).size() > 0;
}

QByteArray truncated(const QByteArray &bytes, double fraction)
{
    return bytes.left(qsizetype(bytes.size() * fraction));
}

} // namespace fixtures
