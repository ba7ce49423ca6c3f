/*
 * Shows the current picture's latitude, longitude and altitude in three coordinate edits bound to
 * the picture columns of the shared picture data source. The format combo box drives how latitude
 * and longitude are shown. Outside EditPosition the edits stay read-only and OK just closes.
 * EditPosition puts the row into edit state, unlocks the edits and runs the dialog modally. accept
 * checks the texts and posts the row; any outcome other than a stored post cancels the row
 * afterwards.
 */
#include "geo/tf_gps_daten.h"

#include "controls/formplacement.h"
#include "database/tdm.h"
#include "geo/tgeopositiondbedit.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/dialogs/dialogs.h"
#include "session/session.h"
#include "settings/tf_setup.h"

#include "ui_tf_gps_daten.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHideEvent>
#include <QRegularExpression>
#include <QShowEvent>

#include <cmath>

TF_GPS_Daten *F_GPS_Daten = nullptr;

namespace {

const QString kPlacementSection = QStringLiteral("TF_GPS_Daten");

db::Dataset *currentPictures()
{
    return DM ? DM->DS_AlleBilder.dataset() : nullptr;
}

} // namespace

// Empty text has no digit and is refused at once; for example, latitude "91" parses to 91, which
// is above 90 and is refused.
bool GeoTextValid(const TGeoPositionDBEdit *edit)
{
    const QString text = edit->text();
    static const QRegularExpression digit(QStringLiteral("\\d"));
    static const QRegularExpression nonZeroDigit(QStringLiteral("[1-9]"));
    if (!text.contains(digit))
        return false;
    const double value = CoordinateFromText(text, edit->GeoFormat(), edit->GeoOrientation());
    if (!std::isfinite(value))
        return false;
    // The parsers give 0 for text they cannot read: 0 counts only where the text says 0.
    if (value == 0 && text.contains(nonZeroDigit))
        return false;
    // The final return covers orientation values outside the three cases; altitude accepts any
    // finite value that passed the zero check.
    switch (edit->GeoOrientation()) {
    case co_lat:
        return std::fabs(value) <= 90.0;
    case co_lon:
        return std::fabs(value) <= 180.0;
    case co_alt:
        return true;
    }
    return true;
}

TF_GPS_Daten::TF_GPS_Daten(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TF_GPS_Daten>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_GPS_Daten"));
    CB_Format = ui->CB_Format;
    E_Lat = ui->E_Lat;
    E_Lon = ui->E_Lon;
    E_Alt = ui->E_Alt;
    // Every edit starts read-only; latitude and longitude get cf_deg here, but CB_FormatChange
    // below replaces that with the combo box's format, while altitude keeps cf_alt.
    const struct
    {
        TGeoPositionDBEdit *edit;
        TCoorFormat format;
        TCoorOrientation orientation;
        const char *field;
    } bindings[] = { { E_Lat, cf_deg, co_lat, "B_LATITUDE" },
        { E_Lon, cf_deg, co_lon, "B_LONGITUDE" }, { E_Alt, cf_alt, co_alt, "B_ALTITUDE" } };
    for (const auto &b : bindings) {
        b.edit->SetGeoFormat(b.format);
        b.edit->SetGeoOrientation(b.orientation);
        b.edit->SetCheckOnExit(false);
        b.edit->SetReadOnly(true);
        b.edit->SetDataField(QString::fromLatin1(b.field));
        if (DM)
            b.edit->SetDataSource(&DM->DS_AlleBilder);
    }
    // The size is fixed to the layout's preferred size, but never smaller than 360×180.
    setFixedSize(sizeHint().expandedTo(QSize(360, 180)));
    connect(CB_Format, &QComboBox::currentIndexChanged, this, &TF_GPS_Daten::CB_FormatChange);
    connect(ui->BB_Buttons, &QDialogButtonBox::accepted, this, &TF_GPS_Daten::accept);
    connect(ui->BB_Buttons, &QDialogButtonBox::rejected, this, &TF_GPS_Daten::reject);
    // The settings window's format at this moment (nothing is stored, so its first item).
    if (F_Setup)
        CB_Format->setCurrentIndex(F_Setup->CB_CoorFormat->currentIndex());
    // Called directly because setCurrentIndex emits no change signal when the index is already
    // current, yet the edits must still take the combo box's format.
    CB_FormatChange();
    // Only the first dialog created becomes the global instance; the destructor clears it only for
    // that one.
    if (!F_GPS_Daten)
        F_GPS_Daten = this;
}

TF_GPS_Daten::~TF_GPS_Daten()
{
    if (F_GPS_Daten == this)
        F_GPS_Daten = nullptr;
}

void TF_GPS_Daten::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show and hide events come from the window system, for example on minimising, and
    // leave the stored placement alone.
    if (!event->spontaneous())
        FormShow();
}

void TF_GPS_Daten::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TF_GPS_Daten::FormShow()
{
    RestoreFormPlacement(this, kPlacementSection);
}

void TF_GPS_Daten::FormHide()
{
    SaveFormPlacement(this, kPlacementSection);
}

void TF_GPS_Daten::CB_FormatChange()
{
    const int index = CB_Format->currentIndex();
    // An empty combo box gives -1, and the edits keep their format. The item index is cast
    // straight to TCoorFormat, so the item order must follow that enum.
    if (index < 0)
        return;
    E_Lat->SetGeoFormat(TCoorFormat(index));
    E_Lon->SetGeoFormat(TCoorFormat(index));
}

void TF_GPS_Daten::setEditable(bool on)
{
    for (TGeoPositionDBEdit *edit : { E_Lat, E_Lon, E_Alt })
        edit->SetReadOnly(!on);
}

bool TF_GPS_Daten::textsValid() const
{
    return GeoTextValid(E_Lat) && GeoTextValid(E_Lon) && GeoTextValid(E_Alt);
}

bool TF_GPS_Daten::EditPosition(const std::optional<Position> &preset)
{
    db::Dataset *pictures = currentPictures();
    // A missing, closed or empty picture list returns before any row is put into edit state.
    if (!pictures || !pictures->active() || pictures->isEmpty())
        return false;
    if (!CurrentSession || !CurrentSession->User_Allow_Insert) {
        // Without the insert right the dialog still opens, but m_editing is false, so OK only
        // closes it and nothing is posted.
        dialogs::ExecModal(this);
        return false;
    }
    // The row is put into edit state before the edits are unlocked; the edits become writable only
    // while their dataset is in Edit or Insert state.
    pictures->edit();
    m_editing = true;
    setEditable(true);
    if (preset) {
        E_Lat->SetGeoCoordinate(preset->lat);
        E_Lon->SetGeoCoordinate(preset->lon);
        E_Alt->SetGeoCoordinate(preset->alt);
    }
    // Reset before each run so that only a post made during this run counts as stored.
    m_posted = false;
    const bool stored = dialogs::ExecModal(this) == QDialog::Accepted && m_posted;
    m_editing = false;
    setEditable(false);
    // Cancel, a closed window or a failed post could leave the row pending; cancelling it drops
    // the typed values.
    if (!stored && pictures->active()
        && (pictures->state() == db::Dataset::Edit || pictures->state() == db::Dataset::Insert))
        pictures->cancel();
    return stored;
}

void TF_GPS_Daten::accept()
{
    if (!m_editing) {
        QDialog::accept();
        return;
    }
    if (!textsValid()) {
        dialogs::MessageDlg(QStringLiteral("Ungültiges Eingabeformat"),
            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
        return;
    }
    db::Dataset *pictures = currentPictures();
    try {
        // Posting fires the dataset's beforePost, and each coordinate edit writes its typed value
        // into the row at that moment.
        if (pictures)
            pictures->post();
    } catch (const db::Abort &) {
        // The picture was changed or deleted at another workstation: the data module has said
        // so; the typed position stays in the dialog.
        return;
    } catch (const std::exception &error) {
        dialogs::MessageDlg(QString::fromUtf8(error.what()), dialogs::MsgType::Error,
            dialogs::Buttons::Ok, this);
        return;
    }
    m_posted = true;
    QDialog::accept();
}

void TF_GPS_Daten::reject()
{
    QDialog::reject();
}
