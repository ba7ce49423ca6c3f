/*
 * Reads the EXIF fields of the file named in BildDateiName into a two-column list and lets the
 * user change the picture's GPS position. ExifRows turns the fields into caption and value rows
 * with German texts. GetExifInfo fills the list and keeps the parsed GPS parts and pointers to the
 * last three rows in public members. GPS_Click opens the GPS editor, may write the result into the
 * file through WriteGpsToExif, then rewrites those members and rows. GetExifInfo must have run
 * first, since GPS_Click sets texts on the rows it stored.
 */
#include "metadata/tf_exifinfo.h"

#include "controls/formplacement.h"
#include "database/tdm.h"
#include "geo/coordinates.h"
#include "geo/tf_gps_daten.h"
#include "geo/tgeopositiondbedit.h"
#include "metadata/floatmask.h"
#include "platform/dialogs/dialogs.h"
#include "platform/imaging/exifgps.h"
#include "platform/log/log.h"
#include "session/session.h"
#include "settings/tf_setup.h"

#include <QFileInfo>
#include <QLocale>
#include <QHideEvent>
#include <QShowEvent>

#include <cmath>

TF_EXIFInfo *F_EXIFInfo = nullptr;

namespace {

const QString kSection = QStringLiteral("TF_EXIFInfo");

QString orientationText(int o)
{
    static const char *const texts[] = { "(1) Oben links", "(2) Oben rechts",
        "(3) Unten rechts", "(4) Unten links", "(5) Linke Seite oben", "(6) Rechte Seite oben",
        "(7) Rechte Seite unten", "(8) Linke Seite unten" };
    // Orientation codes 1 to 8 map to their texts; any other code gives an empty value.
    return o >= 1 && o <= 8 ? QString::fromUtf8(texts[o - 1]) : QString();
}

QString resolutionText(double value, int unit)
{
    // Units 1 to 3 get a unit text; any other unit leaves only the number and a trailing space.
    const QString units = unit == 1 ? QStringLiteral("???")
        : unit == 2                 ? QStringLiteral("dpi")
        : unit == 3                 ? QStringLiteral("dpc")
                                    : QString();
    return FormatFloatMask(value, QStringLiteral("####.###")) + QLatin1Char(' ') + units;
}

QString flashText(int flash)
{
    // Only these four flash codes are named; every other code shows empty.
    switch (flash) {
    case 0:
        return QStringLiteral("Kein Blitz");
    case 1:
        return QStringLiteral("Blitz");
    case 5:
        return QStringLiteral("Blitz, Vorblitz nicht erkannt");
    case 7:
        return QStringLiteral("Blitz, Vorblitz erkannt");
    default:
        return {};
    }
}

QString twoDigits(double v, int width)
{
    // Rounds to the nearest whole number and pads with zeros: 7.6 at width 2 gives 08, 8.3 at
    // width 3 gives 008.
    return QStringLiteral("%1").arg(qlonglong(std::llround(v)), width, 10, QLatin1Char('0'));
}

QString positionText(const QString &ref, const double (&dms)[3], int degreeWidth)
{
    // For example, ref N with {48, 8, 12.4} at degree width 2 gives N 48° 08' 12".
    return ref + QLatin1Char(' ') + twoDigits(dms[0], degreeWidth) + QStringLiteral("° ")
        + twoDigits(dms[1], 2) + QStringLiteral("' ") + twoDigits(dms[2], 2) + QLatin1Char('"');
}

// For example, 123.456 with reference 0 gives 123.46 m über NN in a locale whose decimal point is
// a comma, after the comma replaces the dot.
QString altitudeText(double altitude, int reference)
{
    // Fixed notation with the regional decimal separator and no thousands separators.
    return QString::number(altitude, 'f', 2).replace(QLatin1Char('.'), QLocale().decimalPoint())
        + QStringLiteral(" m ")
        + (reference == 1 ? QStringLiteral("unter NN") : QStringLiteral("über NN"));
}

// Signed decimal degrees from degrees, minutes and seconds with their fractions.
double decimalOf(const QString &ref, double d, double m, double s, TCoorOrientation o)
{
    // For example, 48, 8 and 24 give 48 + 0.1333 + 0.0067 = 48.14; an empty reference leaves the
    // value unsigned, otherwise HemisphereSign of its first letter and the axis sets the sign.
    const double value = d + m / 60.0 + s / 3600.0;
    return ref.isEmpty() ? value : HemisphereSign(ref.at(0), o) * value;
}

} // namespace

QList<QPair<QString, QString>> ExifRows(const imaging::ExifFields &f)
{
    const auto num = [](double v, const char *mask) {
        return FormatFloatMask(v, QString::fromLatin1(mask));
    };
    // The order is fixed, and the three GPS rows must stay last: GetExifInfo finds them by
    // counting back from the end of the list.
    QList<QPair<QString, QString>> rows = {
        { QStringLiteral("Beschreibung"), f.ImageDescription },
        { QStringLiteral("Hersteller"), f.Make },
        { QStringLiteral("Kamera Modell"), f.Model },
        { QStringLiteral("Interne Software Version"), f.Software },
        { QStringLiteral("Copyright"), f.Copyright },
        { QStringLiteral("Ausrichtung"), orientationText(f.Orientation) },
        { QStringLiteral("Auflösung X"), resolutionText(f.XResolution, f.ResolutionUnit) },
        { QStringLiteral("Auflösung Y"), resolutionText(f.YResolution, f.ResolutionUnit) },
        { QStringLiteral("Original Datum / Zeit"), f.DateTimeOriginal },
        { QStringLiteral("Digitalisiert Datum / Zeit"), f.DateTimeDigitized },
        { QStringLiteral("Geändert Datum"), f.DateTime },
        { QStringLiteral("Weißpunkt"), num(f.WhitePoint, "#.####") },
        { QStringLiteral("Primary Chromaticities"), num(f.PrimaryChromaticities, "#0.####") },
        { QStringLiteral("YCbCrCoefficients"), num(f.YCbCrCoefficients, "#0.####") },
        { QStringLiteral("YCbCrPositioning"), QString::number(f.YCbCrPositioning) },
        { QStringLiteral("Belichtungszeit (sec.)"), num(f.ExposureTime, "#0.#####") },
        { QStringLiteral("F-Nummer"), num(f.FNumber, "#0.#####") },
        { QStringLiteral("Belichtungsprogramm"), QString::number(f.ExposureProgram) },
        { QStringLiteral("ISO Empfindlichkeit"), QString::number(f.ISOSpeedRatings) },
        { QStringLiteral("EXIF Version"), f.ExifVersion },
        { QStringLiteral("JPG Compression"), num(f.CompressedBitsPerPixel, "#0.#####") },
        { QStringLiteral("Shutter Speed"), num(f.ShutterSpeedValue, "###0.#####") },
        { QStringLiteral("Blende"), num(f.ApertureValue, "###0.#####") },
        { QStringLiteral("Entfernung [m]"), num(f.SubjectDistance, "####.####") },
        { QStringLiteral("Blitz"), flashText(f.Flash) },
        { QStringLiteral("Brennweite [mm]"), num(f.FocalLength, "####.####") },
        { QStringLiteral("Bildbreite [pix]"), QString::number(f.PixelXDimension) },
        { QStringLiteral("Bildhöhe [pix]"), QString::number(f.PixelYDimension) },
        { QString(), QString() },
        { QStringLiteral("GPS-Infos"), QString() },
    };
    const imaging::GpsData &gps = f.metadata.gps;
    rows << qMakePair(QStringLiteral("Latitude"), positionText(gps.latitudeRef.trimmed(), gps.latitude, 2))
         << qMakePair(
                QStringLiteral("Longitude"), positionText(gps.longitudeRef.trimmed(), gps.longitude, 3))
         << qMakePair(QStringLiteral("Altitude"), altitudeText(gps.altitude, gps.altitudeRef));
    return rows;
}

bool WriteGpsToExif(const QString &FileName, double Latitude, double Longitude, double Altitude,
    QString *Message)
{
    // A null Message only suppresses the text; the result is still false.
    const auto fail = [&](const QString &text) {
        if (Message)
            *Message = text;
        return false;
    };
    if (!imaging::IsJpegFile(FileName))
        return fail(QStringLiteral("Die GPS-Daten können nur in JPEG-Dateien geschrieben werden: %1")
                        .arg(FileName));
    const QFileInfo info(FileName);
    // The folder must be writable as well, since the write goes through a copy beside the file.
    if (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable())
        return fail(QStringLiteral("Die Datei %1 ist schreibgeschützt.").arg(FileName));
    QString error;
    if (!imaging::WriteExifGps(FileName, Latitude, Longitude, Altitude, &error))
        return fail(QStringLiteral("Die GPS-Daten konnten nicht in die Datei %1 geschrieben "
                                   "werden (%2).")
                        .arg(FileName, error));
    return true;
}

TF_EXIFInfo::TF_EXIFInfo(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(QStringLiteral("F_EXIFInfo"));
    FormCreate();
    if (!F_EXIFInfo)
        F_EXIFInfo = this;
}

TF_EXIFInfo::~TF_EXIFInfo()
{
    if (F_EXIFInfo == this)
        F_EXIFInfo = nullptr;
}

void TF_EXIFInfo::FormCreate()
{
    ListView1->header()->setStretchLastSection(true);
    // The click runs inside guardedAction.
    connect(B_GPS, &QPushButton::clicked, this, [this] { guardedAction([this] { GPS_Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, &TF_EXIFInfo::BitBtn1Click);
}

void TF_EXIFInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_EXIFInfo::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TF_EXIFInfo::FormShow()
{
    RestoreFormPlacement(this, kSection);
    say(2, QStringLiteral("[M03 0036] Fenster EXIF Infos geöffnet"));
}

void TF_EXIFInfo::FormHide()
{
    SaveFormPlacement(this, kSection);
    say(2, QStringLiteral("[M03 0037] Fenster EXIF Infos geschlossen"));
}

QTreeWidgetItem *TF_EXIFInfo::addRow(const QString &Caption, const QString &Value)
{
    auto *item = new QTreeWidgetItem(ListView1, { Caption, Value });
    return item;
}

bool TF_EXIFInfo::GetExifInfo()
{
    try {
        // On a read error the message is shown and the list, ReadPictureIO and the GPS members
        // keep their previous contents.
        ReadPictureIO = imaging::readExifFields(BildDateiName);
    } catch (const imaging::ImagingError &) {
        dialogs::MessageDlg(
            QStringLiteral("Die EXIF-Daten der Datei %1 können nicht gelesen werden.")
                .arg(BildDateiName),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return false;
    }
    ListView1->clear();
    const auto rows = ExifRows(ReadPictureIO);
    for (const auto &[caption, value] : rows)
        addRow(caption, value);
    // The captions are read whole; the values take the rest of the width.
    ListView1->resizeColumnToContents(0);
    const int count = ListView1->topLevelItemCount();
    // These are the Latitude, Longitude and Altitude rows appended last by ExifRows.
    GPSLatListItem = ListView1->topLevelItem(count - 3);
    GPSLonListItem = ListView1->topLevelItem(count - 2);
    GPSAltListItem = ListView1->topLevelItem(count - 1);

    const imaging::GpsData &gps = ReadPictureIO.metadata.gps;
    GPS_LatRef = gps.latitudeRef.trimmed();
    GPS_LonRef = gps.longitudeRef.trimmed();
    GPS_LatD = gps.latitude[0];
    GPS_LatM = gps.latitude[1];
    GPS_LatS = gps.latitude[2];
    GPS_LonD = gps.longitude[0];
    GPS_LonM = gps.longitude[1];
    GPS_LonS = gps.longitude[2];
    // Reference 1 marks below sea level, so 12.5 with reference 1 is kept as -12.5.
    GPS_AltFloat = gps.altitudeRef == 1 ? -gps.altitude : gps.altitude;
    GPS_Latitude = GPSLatListItem->text(1);
    GPS_Longitude = GPSLonListItem->text(1);
    GPS_Altitude = GPSAltListItem->text(1);
    return true;
}

void TF_EXIFInfo::GPS_Click()
{
    // Needs the GPS editor, the data module and a current picture row; otherwise the click does
    // nothing.
    if (!F_GPS_Daten || !DM)
        return;
    db::Dataset *pictures = DM->DS_AlleBilder.dataset();
    if (!pictures || !pictures->active() || pictures->isEmpty())
        return;
    std::optional<TF_GPS_Daten::Position> preset;
    // The file's position is offered as a preset only when the row has no latitude yet.
    if (pictures->fieldByName(QStringLiteral("B_LATITUDE")).isNull()) {
        // The file's own position, with the fractions of its degrees, minutes and seconds.
        preset = TF_GPS_Daten::Position {
            decimalOf(GPS_LatRef, GPS_LatD, GPS_LatM, GPS_LatS, co_lat),
            decimalOf(GPS_LonRef, GPS_LonD, GPS_LonM, GPS_LonS, co_lon), GPS_AltFloat };
    }
    // A cancelled edit changes neither the file nor the list.
    if (!F_GPS_Daten->EditPosition(preset))
        return;
    // The edited position is read back from the row's columns, not from the editor.
    const double lat = pictures->fieldByName(QStringLiteral("B_LATITUDE")).asDouble();
    const double lon = pictures->fieldByName(QStringLiteral("B_LONGITUDE")).asDouble();
    const double alt = pictures->fieldByName(QStringLiteral("B_ALTITUDE")).asDouble();

    // The file is written only when the setup asks for it.
    if (F_Setup && F_Setup->CB_WriteGeoTagToEXIF->isChecked()) {
        QString message;
        if (!WriteGpsToExif(BildDateiName, lat, lon, alt, &message)) {
            // The list keeps the file's values: they are what the file still holds.
            dialogs::MessageDlg(message, dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
            return;
        }
    }
    // The members are rebuilt from the new decimals so they describe the stored position, not the
    // file's old one.
    DecimalToDms(co_lat, lat, GPS_LatRef, GPS_LatD, GPS_LatM, GPS_LatS);
    DecimalToDms(co_lon, lon, GPS_LonRef, GPS_LonD, GPS_LonM, GPS_LonS);
    GPS_AltFloat = alt;
    GPS_Latitude = CoorDmsToText(lat, co_lat);
    GPS_Longitude = CoorDmsToText(lon, co_lon);
    GPS_Altitude = F_GPS_Daten->E_Alt->text();
    GPSLatListItem->setText(1, GPS_Latitude);
    GPSLonListItem->setText(1, GPS_Longitude);
    GPSAltListItem->setText(1, GPS_Altitude);
}

void TF_EXIFInfo::BitBtn1Click()
{
    // accept gives exec the Accepted result.
    accept();
}
