#include "support/picturefixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <iterator>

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

int markedCorner(const QImage &image)
{
    if (image.width() < 5 || image.height() < 5)
        return -1;
    const QPoint corners[] = { { 2, 2 }, { image.width() - 3, 2 },
        { image.width() - 3, image.height() - 3 }, { 2, image.height() - 3 } };
    int found = -1;
    for (int i = 0; i < 4; ++i) {
        const QColor c = image.pixelColor(corners[i]);
        if (c.red() > 180 && c.blue() < 80) {
            if (found >= 0)
                return -1;
            found = i;
        }
    }
    return found;
}

QByteArray tiff(int width, int height)
{
    QByteArray bytes;
    const auto put16 = [&bytes](quint16 v) { bytes.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto put32 = [&](quint32 v) {
        put16(quint16(v & 0xffff));
        put16(quint16(v >> 16));
    };
    const quint32 pixelBytes = quint32(width) * quint32(height) * 3;
    const quint32 bitsAt = 8 + pixelBytes + (pixelBytes % 2);
    const quint32 directoryAt = bitsAt + 6;
    bytes.append("II");
    put16(42);
    put32(directoryAt);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool mark = x < std::max(1, width / 4) && y < std::max(1, height / 4);
            const QColor c = mark ? MarkColour : PlainColour;
            bytes.append(char(c.red())).append(char(c.green())).append(char(c.blue()));
        }
    if (pixelBytes % 2)
        bytes.append('\0');
    put16(8);
    put16(8);
    put16(8);
    const struct
    {
        quint16 tag, type;
        quint32 value;
    } entries[] = {
        { 256, 4, quint32(width) }, { 257, 4, quint32(height) }, { 258, 3, bitsAt },
        { 259, 3, 1 }, { 262, 3, 2 }, { 273, 4, 8 }, { 277, 3, 3 },
        { 278, 4, quint32(height) }, { 279, 4, pixelBytes }, { 284, 3, 1 },
    };
    put16(quint16(std::size(entries)));
    for (const auto &e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.tag == 258 ? 3 : 1);
        if (e.type == 3 && e.tag != 258) {
            put16(quint16(e.value)); // a short stands left-justified in the value field
            put16(0);
        } else {
            put32(e.value);
        }
    }
    put32(0);
    return bytes;
}

namespace {

// A document of 595 x 842-point pages, one per content stream; cross-reference offsets are
// computed as it is written.
QByteArray pdfOf(const QList<QByteArray> &contents)
{
    const int pages = int(contents.size());
    QList<QByteArray> objects = { "<< /Type /Catalog /Pages 2 0 R >>" };
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count "
            + QByteArray::number(pages) + " >>";
    for (int i = 0; i < pages; ++i) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents "
                + QByteArray::number(4 + 2 * i) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(contents[i].size()) + " >>\nstream\n"
                + contents[i] + "endstream";
    }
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

} // namespace

QByteArray onePagePdf(const QByteArray &content)
{
    return pdfOf({ content });
}

QByteArray pdfWithPages(int pages)
{
    QList<QByteArray> contents;
    for (int i = 0; i < pages; ++i)
        contents << "0 0 1 rg " + QByteArray::number(100 + 20 * i) + " 100 200 300 re f\n";
    return pdfOf(contents);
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
