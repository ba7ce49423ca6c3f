#pragma once

#include "platform/imaging/exiffields.h"
#include "ui_tf_exifinfo.h"

#include <QDialog>

class QHideEvent;
class QShowEvent;
class QTreeWidgetItem;

// "EXIF Bild Informationen": the EXIF data of a picture file, and the change of its GPS
// position (stored in the picture row and, when the settings say so, written into the file).
class TF_EXIFInfo
    : public QDialog
    , public Ui::TF_EXIFInfo
{
    Q_OBJECT

public:
    explicit TF_EXIFInfo(QWidget *parent = nullptr);
    ~TF_EXIFInfo() override;

    void FormCreate();
    void FormShow();
    void FormHide();
    // Reads BildDateiName and fills the list; false (with a German message naming the file)
    // when its metadata cannot be read.
    bool GetExifInfo();
    // "GPS-Daten ändern".
    void GPS_Click();
    void BitBtn1Click();

    QString BildDateiName;
    imaging::ExifFields ReadPictureIO;
    QString GPS_LatRef;
    QString GPS_LonRef;
    double GPS_LatD = 0, GPS_LatM = 0, GPS_LatS = 0;
    double GPS_LonD = 0, GPS_LonM = 0, GPS_LonS = 0;
    QString GPS_Latitude;
    QString GPS_Longitude;
    QString GPS_Altitude;
    double GPS_AltFloat = 0;
    QTreeWidgetItem *GPSLatListItem = nullptr;
    QTreeWidgetItem *GPSLonListItem = nullptr;
    QTreeWidgetItem *GPSAltListItem = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTreeWidgetItem *addRow(const QString &Caption, const QString &Value);
};

// The rows of the EXIF window (caption, value) for a file's fields, GPS rows included.
QList<QPair<QString, QString>> ExifRows(const imaging::ExifFields &Fields);

// Writes a position into the EXIF GPS tags of a JPEG file (a copy in the same folder, read
// back, renamed over the original). False with a German message text when the file is no JPEG
// or cannot be written; the file keeps its bytes then.
bool WriteGpsToExif(const QString &FileName, double Latitude, double Longitude, double Altitude,
    QString *Message);

extern TF_EXIFInfo *F_EXIFInfo;
