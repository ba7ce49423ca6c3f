#pragma once

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class TF_GPS_Daten;
}
class QComboBox;
class QHideEvent;
class QShowEvent;
class TGeoPositionDBEdit;

// "GPS Daten": latitude, longitude and altitude of the current picture in a chosen coordinate
// format, bound to the shared picture data source. Shown by the main window it only shows them;
// EditPosition lets a user who may edit pictures change and store them.
class TF_GPS_Daten : public QDialog
{
    Q_OBJECT

public:
    struct Position
    {
        double lat = 0;
        double lon = 0;
        double alt = 0;
    };

    explicit TF_GPS_Daten(QWidget *parent = nullptr);
    ~TF_GPS_Daten() override;

    void FormShow();
    void FormHide();
    void CB_FormatChange();

    // Puts the current picture into edit state and shows the dialog with editable values (the
    // preset filled in when given). OK checks the texts and posts the row; true then. Cancel, an
    // empty picture list or a user without the right to edit pictures give false (the latter
    // after showing the values read-only).
    bool EditPosition(const std::optional<Position> &preset = std::nullopt);

    void accept() override;
    void reject() override;

    QComboBox *CB_Format;
    TGeoPositionDBEdit *E_Lat;
    TGeoPositionDBEdit *E_Lon;
    TGeoPositionDBEdit *E_Alt;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setEditable(bool on);
    bool textsValid() const;

    std::unique_ptr<Ui::TF_GPS_Daten> ui;
    bool m_editing = false;
    bool m_posted = false;
};

// True when the text of a coordinate edit holds a readable value of its orientation and format
// (latitude within ±90°, longitude within ±180°, an altitude with at least one digit).
bool GeoTextValid(const TGeoPositionDBEdit *edit);

extern TF_GPS_Daten *F_GPS_Daten;
