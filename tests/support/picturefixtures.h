#pragma once

#include "platform/imaging/imaging.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

// Picture files made at run time for the tests: JPEGs (the imaging layer) with chosen EXIF, IPTC
// and GPS data (Exiv2), PNGs, a one-page PDF and short videos (the ffmpeg program).
namespace fixtures {

// The colour of a JPEG's marked corner and of the rest of its picture.
inline const QColor MarkColour(230, 20, 20);
inline const QColor PlainColour(40, 120, 200);

struct JpegSpec
{
    int width = 64;
    int height = 48;
    int quality = 90;
    // The top-left quarter (a quarter of each side) is MarkColour, the rest PlainColour, so a
    // test can tell where the picture's corner went after turning it.
    // Every member has its own default, so that a spec may name just its first members.
    QString dateTaken {}; // EXIF date taken, "YYYY:MM:DD HH:MM:SS"
    int orientation = 0; // EXIF orientation; 0 writes none
    imaging::GpsData gps {};
    QList<imaging::IptcEntry> iptc {}; // in this order; record 1 dataset 90 declares the charset
};

QByteArray jpeg(const JpegSpec &spec = {});
QByteArray png(int width, int height);
// Which corner of a picture made by jpeg() or tiff() carries the mark, as shown: 0 top-left,
// 1 top-right, 2 bottom-right, 3 bottom-left; -1 when none or several.
int markedCorner(const QImage &image);
// An uncompressed 8-bit RGB TIFF marked like jpeg(), laid out as many writers do it: the pixel
// data first, the directory at the end of the file (past the first 64 KiB from 150 x 150 on).
QByteArray tiff(int width, int height);
// A one-page document of 595 x 842 points with one filled rectangle.
QByteArray onePagePdf(const QByteArray &content = "0 0 1 rg 100 100 200 300 re f\n");
// A document of the given number of such pages.
QByteArray pdfWithPages(int pages);

// A GPS block from degrees, minutes and seconds with the reference letters.
imaging::GpsData gps(double latDeg, double latMin, double latSec, const QString &latRef,
    double lonDeg, double lonMin, double lonSec, const QString &lonRef);
// One IPTC record-2 dataset with a Windows-1252 (or, when utf8, UTF-8) text.
imaging::IptcEntry iptc(int dataset, const QString &text, bool utf8 = false);
// Record 1, dataset 90: "the IPTC texts are UTF-8".
imaging::IptcEntry iptcUtf8Marker();

// Writes bytes into a file (creating its folder) and returns the path.
QString writeFile(const QString &path, const QByteArray &bytes);

// A video of the given length (MPEG-4 in an MP4 container, 160 x 120, 10 frames a second)
// made by the ffmpeg program; returns false when ffmpeg is missing or fails.
bool makeVideo(const QString &path, double seconds = 2.0, int width = 160, int height = 120);
// The first part of a file's bytes (an MP4 cut this way lacks its index at the end).
QByteArray truncated(const QByteArray &bytes, double fraction = 0.3);

} // namespace fixtures
