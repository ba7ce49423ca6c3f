#pragma once

#include "platform/imaging/imaging.h"

#include <QString>

namespace imaging {

// The EXIF fields of a picture file that a viewer of its data shows, as stored (texts trimmed,
// rationals as decimal numbers, the first value of multi-valued tags); numbers are 0 and texts
// empty when a tag is missing, Flash is -1 then. GPS and IPTC as readMetadata gives them.
struct ExifFields
{
    QString ImageDescription;
    QString Make;
    QString Model;
    QString Software;
    QString Copyright;
    int Orientation = 0;
    double XResolution = 0;
    double YResolution = 0;
    int ResolutionUnit = 0;
    QString DateTimeOriginal;
    QString DateTimeDigitized;
    QString DateTime;
    double WhitePoint = 0;
    double PrimaryChromaticities = 0;
    double YCbCrCoefficients = 0;
    int YCbCrPositioning = 0;
    double ExposureTime = 0;
    double FNumber = 0;
    int ExposureProgram = 0;
    int ISOSpeedRatings = 0;
    QString ExifVersion;
    double CompressedBitsPerPixel = 0;
    double ShutterSpeedValue = 0;
    double ApertureValue = 0;
    double SubjectDistance = 0;
    int Flash = -1;
    double FocalLength = 0;
    int PixelXDimension = 0;
    int PixelYDimension = 0;
    Metadata metadata; // GPS position and IPTC datasets
};

// Reads the fields of a file without decoding its picture. Raises ImagingError when the file
// cannot be read or holds no format the metadata library knows.
ExifFields readExifFields(const QString &path);

} // namespace imaging
