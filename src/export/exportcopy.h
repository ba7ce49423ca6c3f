#pragma once

#include "export/exportjobs.h"
#include "platform/imaging/imaging.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace db {
class Field;
}

// The work on one picture of an export that needs neither the catalogue nor a window: read the
// original, decode it shrunk on load, resample it to the job's size with the linear kernel (the
// triangle filter), stand it up (the mirror of its EXIF orientation, then the turn of CopyTurn),
// add the IPTC data mapped from the picture's XML document, and encode it as JPEG or, encrypted,
// as PNG. Safe to run on any thread; the exports run one such piece per core.
namespace exportcopy {

// Upper-case element name -> IPTC label, the shared settings of the user "IPTC".
using IptcMapping = QHash<QString, QString>;

struct Request
{
    QString source; // the original
    int breite = 0;
    int hoehe = 0;
    bool keepAspect = true;
    int quality = 80;
    // Degrees counter-clockwise, a multiple of 90, after the mirror of the EXIF orientation is
    // undone; none: as its EXIF orientation stands it upright (see CopyTurn).
    std::optional<int> rotation = 0;
    bool crypt = false;
    QString password;
    // The picture's XML document when its values go into the IPTC data; empty for none.
    QString xmlText;
    std::shared_ptr<const IptcMapping> mapping;
    // The original as the picture cache holds it, decoded in full; when set it is resampled
    // instead of decoding the file again (the file is still read for its metadata).
    imaging::Image cached;
};

struct Result
{
    bool ok = false;
    QString error; // German, for the export's summary
    QByteArray bytes; // the encoded copy
    bool png = false; // encrypted PNG, else JPEG
    int width = 0;
    int height = 0;
    bool iptcInjected = false;
};

// Makes the copy of one job. cancel (when given) is asked between the steps.
Result Make(const Request &request, const std::atomic_bool *cancel = nullptr);

// The counter-clockwise turn, after the mirror of exifOrientation is undone, that stands a copy
// the way the catalogue shows the picture: the turn its row stores, or, when the row stores
// none (an import that left the turning to the preview), the turn its EXIF orientation asks
// for, as the preview was made. 0..270.
int CopyTurn(const std::optional<int> &stored, int exifOrientation);

// The turn a row stores in B_ROTATION: none for a null value (or a missing column).
std::optional<int> StoredTurnOf(const db::Field &field);

// The request of an export job (the caller adds the XML text and mapping when they apply).
Request RequestOf(const TBildExportItem &job);

// The name a copy is sent under: name with the extension ".jpg", or ".png" when encrypted.
QString CopyFileName(const QString &name, bool png);

} // namespace exportcopy
