#pragma once

#include "export/exportjobs.h"
#include "platform/imaging/imaging.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <memory>

// The work on one picture of an export that needs neither the catalogue nor a window: read the
// original, decode it shrunk on load, resample it to the job's size with the linear kernel (the
// triangle filter), stand it up (the mirror of its EXIF orientation, then the stored rotation),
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
    int rotation = 0; // degrees counter-clockwise, a multiple of 90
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

// The request of an export job (the caller adds the XML text and mapping when they apply).
Request RequestOf(const TBildExportItem &job);

// The name a copy is sent under: name with the extension ".jpg", or ".png" when encrypted.
QString CopyFileName(const QString &name, bool png);

} // namespace exportcopy
