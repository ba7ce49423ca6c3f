#pragma once

#include <QString>

#include <optional>

namespace imaging {

// True when the file's content is a JPEG picture (its first bytes).
bool IsJpegFile(const QString &fileName);

// Writes a position into the EXIF GPS tags of a JPEG file: version 2.2.0.0, the hemisphere
// references and unsigned degrees, minutes and seconds (hundredths) as rationals; the other
// metadata and the picture data stay as they are (nothing is re-encoded). The tags go into a copy
// beside the file, which replaces it only once complete, so a failure leaves the original
// untouched. Returns false with a reason in error (English library text) when it cannot.
bool WriteExifGps(const QString &fileName, double latitude, double longitude, QString *error);
// The same with the altitude in metres (reference 0 and the value at or above sea level,
// reference 1 and the magnitude below it; hundredths of a metre); the copy is read back and must
// hold the written position before it replaces the file.
bool WriteExifGps(const QString &fileName, double latitude, double longitude,
    std::optional<double> altitude, QString *error);

} // namespace imaging
