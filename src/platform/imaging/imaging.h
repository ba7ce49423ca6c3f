#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// Pictures as the program handles them: the file's type decided by its content, a decoded
// picture that can be shared, turned, resampled and written, the preview made straight from the
// file's bytes with shrink-on-load, and the EXIF and IPTC data read from (and written into) the
// same bytes. Everything here works on buffers, so a file is read once and then hashed,
// inspected and previewed from memory.
//
// The decoding and encoding of pixels (libvips) lives in the module pixelhorst-imaging, loaded
// the first time a picture is decoded, so that starting the program does not load libvips and
// its several dozen libraries. When the module is missing, the functions that need it raise
// ImagingError with the German text that says so.
namespace imaging {

namespace detail {
class Picture;
class Decoder;
using PicturePtr = std::shared_ptr<const Picture>;
} // namespace detail

// Raised when a picture cannot be decoded, turned, resampled or written. The message is the
// library's own text behind a short English description (the callers log it and show their
// German message).
class ImagingError : public std::runtime_error
{
public:
    explicit ImagingError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
};

// EXIF orientations 2, 4, 5 and 7 store the picture mirrored.
bool orientationMirrors(int exifOrientation);
// The counter-clockwise quarter turn that, after the mirror of orientationMirrors, stands a
// picture of that EXIF orientation upright: 180 for 3 and 4, 90 for 5 and 8, 270 for 6 and 7,
// 0 for 1, 2 and anything that is no orientation.
int orientationTurn(int exifOrientation);

// File types by content. The numbers are those the program has always logged and stored with
// a loaded picture (1 TIFF, 3 JPEG, 13 and 14 JPEG 2000, 20 camera raw); 0 is a file that is no
// picture (video, PDF, text, a broken file).
enum class FileType : int {
    Unknown = 0,
    Tiff = 1,
    Gif = 2,
    Jpeg = 3,
    Bmp = 5,
    Png = 8,
    Jp2 = 13,
    J2k = 14,
    Raw = 20,
    WebP = 30,
    Heif = 31,
    Jxl = 32,
};

// The type of a file from its first bytes (a few kilobytes suffice; the whole file is fine).
// Only formats of pictures are answered; documents, vector drawings, scientific formats and
// everything else give Unknown.
FileType fileTypeOf(const QByteArray &head);
// The name patterns of the picture files this layer reads ("*.jpg", lower case), for every
// place that offers picture files to choose: the types fileTypeOf answers, by their usual
// extensions. Formats it does not read (PCX, TGA, Windows metafiles) are not among them.
QStringList pictureFilePatterns();
// The first bytes of a file for fileTypeOf; empty when it cannot be read.
QByteArray readHead(const QString &path, qint64 size = 65536);

// A decoded picture. Copies are cheap and share the pixels; a picture never changes once made,
// every operation gives a new one, so one picture can be handed to several users (a cache and
// the windows that show it, a worker thread and the main thread) without locking.
class Image
{
public:
    Image();
    ~Image();
    Image(const Image &);
    Image &operator=(const Image &);
    Image(Image &&) noexcept;
    Image &operator=(Image &&) noexcept;
    // A picture the imaging module made (for this layer itself).
    explicit Image(detail::PicturePtr picture);

    bool isNull() const;
    int width() const;
    int height() const;
    int bands() const;

    // Turned counter-clockwise by a multiple of 90 degrees (negative and 360 fold into 0..270);
    // any other angle raises ImagingError.
    Image rotated(int degrees) const;
    // Turned counter-clockwise by any angle: the picture grows to hold the turned one and the
    // corners it gains are black.
    Image rotatedFreely(double degrees) const;
    // Resampled to exactly width x height with the given filter.
    enum class Filter { Nearest, Linear, Cubic, Lanczos3 };
    Image resized(int width, int height, Filter filter = Filter::Lanczos3) const;
    // Scaled (down or up) so that the longer side is exactly longSide and the other side keeps
    // the proportion, rounded to the nearest pixel (at least 1).
    Image scaledToLongSide(int longSide, Filter filter = Filter::Lanczos3) const;
    // The one way a picture is stood upright: mirrored left to right when the EXIF orientation
    // stores it mirrored (orientationMirrors), then turned counter-clockwise by rotation degrees
    // (a quarter turn exactly, any other angle freely). With rotation = orientationTurn of the
    // orientation the picture stands upright; the catalogue's stored rotation holds that turn
    // from the import on, plus the turns the user gave it since.
    Image oriented(int exifOrientation, int rotation) const;
    // Turned upright by the EXIF orientation the picture was loaded with (a picture without
    // one, or one already upright, comes back unchanged): oriented(o, orientationTurn(o)).
    Image autoRotated() const;
    // The EXIF orientation the picture was loaded with (1..8); 0 when it has none.
    int orientation() const;
    // The rectangle x, y, width, height of the picture (clipped to it; raises for an empty one).
    Image cropped(int x, int y, int width, int height) const;
    // The same picture fully decoded into memory: later operations no longer read the source
    // and the picture costs nothing to keep but its pixels (what a cache should hold).
    Image inMemory() const;

    // Encoded copies. Quality 1..100. The metadata of the source is dropped unless keepMetadata.
    QByteArray toJpeg(int quality, bool keepMetadata = false) const;
    QByteArray toPng() const;
    // The same written to a file (replaced when present); raises ImagingError on failure.
    void saveJpeg(const QString &path, int quality, bool keepMetadata = false) const;
    void savePng(const QString &path) const;

    // For showing: an 8-bit RGB (or RGBA with alpha) copy.
    QImage toQImage() const;
    static Image fromQImage(const QImage &image);
    // The pixels in sRGB, 8 bits a sample, rows without padding: 3 bytes a pixel, or 4 (RGBA)
    // when the picture has alpha; bands receives 3 or 4. Grey pictures come out as RGB.
    QByteArray rgbPixels(int &bands) const;
    // A picture from such rows (bands 3 or 4), copied.
    static Image fromPixels(const void *data, int width, int height, int bands);

private:
    friend class Decoding;
    detail::PicturePtr d;
};

// Decoding a picture fully into memory (as inMemory does) in a way another thread can stop: a
// cache that reads ahead is told the picture is no longer wanted. Copies share one decoding.
class Decoding
{
public:
    explicit Decoding(const Image &source);

    // Decodes every pixel: the picture in memory, or a null picture when the decoding was
    // cancelled or the pixels turned out to be broken.
    Image run() const;
    // Stops a decoding in progress, or the one still to come, from any thread.
    void cancel() const;

private:
    std::shared_ptr<detail::Decoder> d;
};

// Loads a picture from a file's bytes: the whole picture, not turned by its EXIF orientation.
// A camera raw file gives its largest embedded preview. Raises ImagingError when the bytes are
// no picture this layer reads (see fileTypeOf).
Image load(const QByteArray &buffer);
// The same from a file.
Image loadFile(const QString &path);

// The preview of a picture file's bytes: shrunk while decoding (a JPEG is decoded at a
// fraction of its size), scaled so that the longer side is exactly longSide (small pictures are
// enlarged), then stood up as Image::oriented does with exifOrientation and rotation (0 and 0:
// as stored in the file). The picture is decoded by the call. Raises ImagingError for bytes
// that are no picture and for a file the decoder cannot read to its end (cut short).
Image preview(const QByteArray &buffer, int longSide, int rotation = 0, int exifOrientation = 0);

// A picture file's bytes decoded for showing in a box of boxWidth x boxHeight pixels: shrunk
// while decoding so that it fits the box (a smaller picture keeps its size), turned upright by
// its EXIF orientation when autoRotate. type receives the file's type. Raises ImagingError for
// bytes that are no picture.
Image fitted(const QByteArray &buffer, int boxWidth, int boxHeight, bool autoRotate,
    FileType *type = nullptr);
// The size of the picture a file's bytes hold as it would be shown (width and height swapped
// for EXIF orientations 5 to 8 when autoRotate), read from the header alone.
struct PictureSize
{
    int width = 0;
    int height = 0;
    int orientation = 0; // EXIF orientation 1..8, 0 when none
};
PictureSize pictureSize(const QByteArray &buffer, bool autoRotate);

// Loads a picture file's bytes for resampling to width x height (sides of the unturned
// picture): a JPEG is decoded at the largest fraction (1/2, 1/4, 1/8) that still leaves at least
// twice the target size for the resampling, so quality stays while most of the decoding is
// saved. Not turned by its EXIF orientation; pixels are read once, top to bottom (resample before
// turning). Raises ImagingError for bytes that are no picture.
Image loadForSize(const QByteArray &buffer, int width, int height);

// The largest preview a camera raw file (or any file with embedded previews) carries, as the
// encoded bytes (usually a JPEG); empty when it has none.
QByteArray embeddedPreview(const QByteArray &buffer);

// One IPTC dataset as stored: record, dataset number and the raw bytes of its value.
struct IptcEntry
{
    int record = 2;
    int dataset = 0;
    QByteArray value;
    bool operator==(const IptcEntry &) const = default;
};

// A GPS position as the EXIF GPS tags hold it: degrees, minutes and seconds as the rationals
// give them (fractions kept), the reference letters, the altitude in metres and its reference
// (0 above, 1 below sea level).
struct GpsData
{
    bool hasPosition = false;
    QString latitudeRef;
    QString longitudeRef;
    double latitude[3] = { 0, 0, 0 };
    double longitude[3] = { 0, 0, 0 };
    bool hasAltitude = false;
    double altitude = 0;
    int altitudeRef = 0;
};

// What the program reads of a picture's metadata.
struct Metadata
{
    QString dateTaken; // EXIF date taken as stored ("YYYY:MM:DD HH:MM:SS"); empty when none
    int orientation = 0; // EXIF orientation 1..8; 0 when none
    GpsData gps;
    QList<IptcEntry> iptc; // in file order
    bool iptcUtf8 = false; // the IPTC texts are UTF-8 (iptcTextsAreUtf8)
};

// Whether the texts of a file's IPTC datasets are UTF-8. Dataset 1:90 decides when the file has
// one (ESC % G is UTF-8, anything else is not). Without it, many programs write UTF-8 all the
// same: the texts count as UTF-8 when one of them has bytes beyond ASCII and every such text is
// valid UTF-8; otherwise they are Windows-1252.
bool iptcTextsAreUtf8(const QList<IptcEntry> &iptc);

// Reads the metadata from a file's bytes. A file without metadata, or one the metadata library
// cannot parse, gives an empty record; a damaged block raises ImagingError.
Metadata readMetadata(const QByteArray &buffer);

// Writes metadata into a picture file's bytes without touching the picture data and returns the
// new bytes: the date taken when not empty, the orientation when above 0, the GPS tags when
// hasPosition, and the IPTC datasets (replacing all there were) when the list is not empty.
// Raises ImagingError when the bytes are no file the metadata library can write.
QByteArray writeMetadata(const QByteArray &file, const Metadata &metadata);

// Metadata of an exported JPEG copy: the EXIF data of the source file's bytes without its
// thumbnail, with orientation 1 (the copy is turned already) and the copy's pixel size, and the
// IPTC datasets given (an empty list writes none). A source whose metadata cannot be read gives
// the copy no EXIF data. Returns the new bytes of the copy; raises ImagingError when the copy
// cannot be written.
QByteArray writeExportMetadata(
    const QByteArray &jpeg, const QByteArray &sourceFile, const QList<IptcEntry> &iptc);

// The MD5 of a buffer as 32 hexadecimal digits with upper-case letters.
QString md5Hex(const QByteArray &buffer);
// The MD5 of a file read in blocks (for videos and documents that are never held whole);
// empty when the file cannot be read.
QString md5HexOfFile(const QString &path);
// The same of an open file, read from its start whatever its offset (the offset stays); empty
// when it cannot be read.
QString md5HexOfDescriptor(int fd);

// Loads the imaging module and starts libvips and Exiv2 once per process (every function here
// does it when needed; benchmarks call it before they start timing).
void init();

// Number of threads libvips uses per operation (0: its default). Benchmarks compare at 1.
void setConcurrency(int threads);

} // namespace imaging
