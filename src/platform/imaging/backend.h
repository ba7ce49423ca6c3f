#pragma once

// What the program and its imaging module (pixelhorst-imaging, the only part that links libvips)
// exchange. Both sides are built together from these declarations, so C++ types, shared pointers
// and the exceptions of imaging.h cross the boundary: the module raises ImagingError and the
// program catches it. The module stays loaded for the life of the process, so the program may
// drop the last share of a picture the module made.
#include "platform/imaging/imaging.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace imaging::detail {

// A side of a scaled picture: rounded to the nearest pixel, at least one.
inline int roundedSide(double side)
{
    return std::max(1, int(std::lround(side)));
}

class Decoder;

// A decoded picture, made and operated on by the module. It never changes once made; every
// operation gives a new one. The operations raise ImagingError.
class Picture
{
public:
    virtual ~Picture() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int bands() const = 0;
    virtual int orientation() const = 0;

    virtual PicturePtr rotated(int degrees) const = 0;
    virtual PicturePtr rotatedFreely(double degrees) const = 0;
    virtual PicturePtr resized(int width, int height, Image::Filter filter) const = 0;
    // Mirrored left to right.
    virtual PicturePtr mirrored() const = 0;
    virtual PicturePtr cropped(int x, int y, int width, int height) const = 0;
    virtual PicturePtr inMemory() const = 0;
    virtual std::shared_ptr<Decoder> decoder() const = 0;

    virtual QByteArray toJpeg(int quality, bool keepMetadata) const = 0;
    virtual QByteArray toPng() const = 0;
    virtual QImage toQImage() const = 0;
    virtual QByteArray rgbPixels(int &bands) const = 0;
};

// The cancellable decoding into memory behind imaging::Decoding.
class Decoder
{
public:
    virtual ~Decoder() = default;
    virtual PicturePtr run() = 0;
    virtual void cancel() = 0;
};

// The module's functions on a file's bytes. The program has already taken a camera raw file's
// embedded preview and refused bytes of no picture type, so `bytes` are what libvips decodes.
class Backend
{
public:
    virtual ~Backend() = default;

    // The type libvips's own loaders give the bytes: what fileTypeOf answers from the
    // signatures alone (camera raw files are told apart beforehand, by Exiv2).
    virtual FileType loaderType(const QByteArray &head) = 0;
    virtual PicturePtr load(const QByteArray &bytes) = 0;
    // Scaled to exactly longSide on the longer side, not turned.
    virtual PicturePtr preview(const QByteArray &bytes, int longSide) = 0;
    // Shrunk on load to fit the box, not turned.
    virtual PicturePtr fitted(const QByteArray &bytes, int boxWidth, int boxHeight) = 0;
    virtual PictureSize pictureSize(const QByteArray &bytes, bool autoRotate) = 0;
    // jpeg: the bytes are a JPEG, which may be decoded at a fraction of its size.
    virtual PicturePtr loadForSize(const QByteArray &bytes, bool jpeg, int width, int height) = 0;
    // Rows of width * bands bytes, 8-bit sRGB (bands 3) or sRGB with alpha (bands 4), copied.
    virtual PicturePtr fromPixels(const void *data, int width, int height, int bands) = 0;

    virtual void start() = 0;
    virtual void setConcurrency(int threads) = 0;
};

// The module's one entry point: the backend, alive as long as the process.
using BackendEntry = Backend *(*)();
inline constexpr const char *kBackendEntry = "pixelhorst_imaging_backend";

} // namespace imaging::detail
