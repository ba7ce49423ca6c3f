#pragma once

#include "platform/datetime.h"
#include "platform/imaging/imaging.h"

#include <QDomDocument>
#include <QString>

#include <functional>
#include <stdexcept>

// What the import reads out of a file's metadata and how it names and describes the new
// picture: plain rules without windows or catalogue, used by TF_Main::MovePicToDatabase.

// Where a rule writes its log lines: the log itself on the main thread, a list kept for the main
// thread on a worker.
using LogFunction = std::function<void(int Level, const QString &Text)>;

// A date text that does not convert (bad digits, an impossible date).
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "YYYY:MM:DD HH:MM:SS" (separators not checked) to a date-time; texts shorter than 19
// characters give 0 (no date). Logs the source text and the result (M01 0006, M01 0007).
// Raises EConvertError for parts that are no digits and for impossible dates.
TDateTime ExifDateToDateTime(const QString &Text, const LogFunction &Log = {});

// The keyword text of a picture's IPTC datasets: for each field of the IPTC field table in table
// order whose dataset is present, the label, ": " and the texts of all its entries in file
// order (also those with other datasets between them), joined by ","; CR LF after every field
// found (also when its first text was empty; then the label is left out too). Texts are UTF-8
// when Metadata.iptcUtf8 says so (imaging::iptcTextsAreUtf8), else Windows-1252.
QString IptcKeywordText(const imaging::Metadata &Metadata);

// The EXIF position in decimal degrees and metres. Minutes and seconds keep their fractions; a
// southern latitude and a western longitude are negative, and so is an altitude below sea level
// (reference 1). A position without its reference letters gives 0, 0, 0.
struct ExifPosition
{
    double Latitude = 0;
    double Longitude = 0;
    double Altitude = 0;
    bool isZero() const { return Latitude == 0 && Longitude == 0 && Altitude == 0; }
};
ExifPosition ExifPositionOf(const imaging::GpsData &Gps);

// The keyword text of a new picture: the file's words, then the CD import's folder words, then
// the defaults panel's words (panelWords empty when the panel field is hidden or blank), each
// joined with ","; with structured keywords the XML default document instead, its keyword element
// (named keywordTag; none when the tag is empty) receiving CR LF and the plain words. panelUsed
// tells whether the panel's words were taken.
QString MakeKeyWordsText(const QString &OrgWords, const QString &CdWords, const QString &PanelWords,
    bool Structured, const QString &KeywordTag, const QDomDocument &XmlDefaults,
    bool *PanelUsed = nullptr);

// The places a picture kept in its source folder is also looked for: the folder with drive, that
// folder without the root part of the source folders (rootPath, matched case-sensitively at the
// start), the folder part without drive minus that root, and the folder part; ";"-separated,
// each place once. Windows paths ("D:\Fotos\a.jpg") keep their form; other paths are native.
QString AlternativePlaces(const QString &FinalPath, const QString &RootPath);

// Picture name and series of a new picture (before the companion files may replace the name).
struct PictureNaming
{
    QString Name;
    QString Series;
    enum Source { FromCd, FromDefaults, FromFileName } From = FromFileName;
    // What name and series were before they were cut; empty where they fit.
    QString LongName;
    QString LongSeries;
};
// A CD import's series wins; else the defaults' name with the counter ("%.4d"; the counter then
// advances); else the placed file's name for both. Name and series are cut to the 100 characters
// the catalogue holds; what was cut is kept for the log.
PictureNaming NameAndSeries(
    const QString &CdSerie, const QString &Bildname, int &Zaehler, const QString &FileName);

// The catalogue holds names in Windows-1252: characters it cannot hold become "_", so the file
// placed in the archive and its row carry the same name.
QString CatalogueSafeFileName(const QString &Name);
// Whether a text survives the catalogue's code page unchanged.
bool FitsCatalogue(const QString &Text);

// Length of the catalogue's picture name and series columns.
inline constexpr int PictureNameLength = 100;
