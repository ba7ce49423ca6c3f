/*
 * Builds test inputs in memory and hands them back as bytes. JPEGs, PNGs and TIFFs start from a
 * QImage filled by markedPicture. JPEGs go through the imaging layer, with metadata written only
 * when the spec asks for some. The TIFF is assembled byte by byte with the little-endian writers
 * putShort and putLong. PDFs are assembled as text objects with a computed cross-reference table.
 * Videos are made by running ffmpeg into a file, while writeFile and truncated turn the byte
 * results into files and damaged copies.
 */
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

namespace {

// The top-left quarter in MarkColour, the rest in PlainColour.
QImage markedPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(PlainColour);
    QPainter painter(&picture);
    // std::max keeps at least one marked pixel on tiny pictures: a 2 x 2 picture gets a 1 x 1
    // mark, while the default 64 x 48 gets 16 x 12.
    painter.fillRect(0, 0, std::max(1, width / 4), std::max(1, height / 4), MarkColour);
    return picture;
}

void putShort(QByteArray &out, quint16 value)
{
    // Low byte first, so 0x1234 becomes the bytes 34 12.
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void putLong(QByteArray &out, quint32 value)
{
    // Low half first, so 0x12345678 becomes 78 56 34 12, matching putShort's order.
    putShort(out, quint16(value & 0xffff));
    putShort(out, quint16(value >> 16));
}

} // namespace

QByteArray jpeg(const JpegSpec &spec)
{
    const QImage picture = markedPicture(spec.width, spec.height);
    QByteArray bytes = imaging::Image::fromQImage(picture).toJpeg(spec.quality);
    imaging::Metadata md;
    md.dateTaken = spec.dateTaken;
    md.orientation = spec.orientation;
    md.gps = spec.gps;
    md.iptc = spec.iptc;
    // With no field set, the encoder's bytes are returned untouched, so default specs carry no
    // written metadata.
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

QByteArray tiff(int width, int height)
{
    const QImage picture = markedPicture(width, height);
    // Three bytes per pixel for 8-bit RGB; scan lines are copied without any row padding.
    const quint32 pixelBytes = quint32(width) * quint32(height) * 3;
    QByteArray out("II*\0", 4);
    // The directory follows the pixels at an even offset. For 3 x 3, pixelBytes is 27, so the
    // directory sits at 8 + 27 + 1 = 36, after one pad byte.
    const quint32 directory = 8 + pixelBytes + (pixelBytes % 2); // word aligned
    putLong(out, directory);
    for (int y = 0; y < height; ++y)
        out.append(reinterpret_cast<const char *>(picture.constScanLine(y)), width * 3);
    if (pixelBytes % 2)
        out.append('\0');
    struct Entry
    {
        quint16 tag, type;
        quint32 count, value;
    };
    enum : quint16 { Short = 3, Long = 4 };
    constexpr int entries = 10;
    // Each entry takes 12 bytes, with 2 for the count before the entries and 4 for the
    // next-directory link after them. For the 3 x 3 case, the bits-per-sample shorts land at 36 +
    // 2 + 120 + 4 = 162.
    const quint32 bitsPerSample = directory + 2 + entries * 12 + 4; // three shorts after it
    const Entry directoryEntries[entries] = {
        { 256, Long, 1, quint32(width) }, // image width
        { 257, Long, 1, quint32(height) }, // image length
        { 258, Short, 3, bitsPerSample }, // bits per sample: 8, 8, 8
        { 259, Short, 1, 1 }, // no compression
        { 262, Short, 1, 2 }, // RGB
        { 273, Long, 1, 8 }, // the one strip starts after the header
        { 277, Short, 1, 3 }, // samples per pixel
        { 278, Long, 1, quint32(height) }, // rows per strip
        { 279, Long, 1, pixelBytes }, // strip byte count
        { 284, Short, 1, 1 }, // chunky planar configuration
    };
    putShort(out, entries);
    for (const Entry &e : directoryEntries) {
        putShort(out, e.tag);
        putShort(out, e.type);
        putLong(out, e.count);
        // A single Short fits in the 4-byte value field and is placed in its first two bytes,
        // padded with zero. Other entries store a Long value or, for the three shorts, an offset.
        if (e.type == Short && e.count == 1) {
            putShort(out, quint16(e.value));
            putShort(out, 0);
        } else {
            putLong(out, e.value);
        }
    }
    putLong(out, 0); // no further directory
    // These three 8s are the bits-per-sample values that offset points to; they must come right
    // after the next-directory link for the computed offset to hold.
    for (int i = 0; i < 3; ++i)
        putShort(out, 8);
    return out;
}

namespace {

// A document of 595 x 842-point pages, one per content stream; cross-reference offsets are
// computed as it is written.
QByteArray pdfOf(const QList<QByteArray> &contents)
{
    // Object numbers are fixed by position: 1 is the catalog, 2 the page tree, and page i is 3 +
    // 2i with its content 4 + 2i. With two pages, the kids are "3 0 R 5 0 R".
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
        // The length is the content's byte count, so content should end with its own newline
        // before "endstream".
        objects << "<< /Length " + QByteArray::number(contents[i].size()) + " >>\nstream\n"
                + contents[i] + "endstream";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Each object's offset is the byte count written before it, which the cross-reference
        // table lists in object order.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count is one more than the objects because entry 0 is the free head entry; offsets are
    // zero-padded to 10 digits.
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
        // Characters outside Windows-1252 cannot be kept in this encoding; pass utf8 together with
        // iptcUtf8Marker for such text.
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
    // Returns an empty string when the file cannot be opened or not every byte was written, so
    // callers can test the result.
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
    // Waits at most 60 seconds; a timeout counts as failure.
    if (!ffmpeg.waitForFinished(60000))
        return false;
    // Success needs a normal exit with code 0 and a non-empty output file.
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0
        && QFileInfo(path).size() > 0;
}

QByteArray truncated(const QByteArray &bytes, double fraction)
{
    // The cut length is truncated toward zero: 1000 bytes at the default 0.3 keep the first 300.
    return bytes.left(qsizetype(bytes.size() * fraction));
}

} // namespace fixtures
