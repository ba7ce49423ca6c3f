// The main window's geodata actions: the coordinates dialog, the map window and the
// georeferencing of the current picture.
#include "mainwindow/tf_main.h"

#include "database/tdm.h"
#include "geo/tf_georeferencesingle.h"
#include "geo/tf_gps_daten.h"
#include "geo/tf_map.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/dialogs/dialogs.h"

#include <QAction>

namespace {

// Returns the picture dataset only when the data module exists and the dataset is active and
// non-empty, so callers need to test just one pointer for "no current picture".
db::Dataset *currentPictureRow()
{
    db::Dataset *ds = DM ? DM->DS_AlleBilder.dataset() : nullptr;
    return ds && ds->active() && !ds->isEmpty() ? ds : nullptr;
}

// Shows the exception text as an error message with an OK button, using F_Main as the parent.
void reportFailure(const std::exception &e)
{
    dialogs::MessageDlg(
        QString::fromUtf8(e.what()), dialogs::MsgType::Error, dialogs::Buttons::Ok, F_Main);
}

} // namespace

void TF_Main::ConnectGeoActions()
{
    // Connects each action through a lambda that catches std::exception, so a throwing handler
    // shows an error dialog instead of letting the exception leave the slot.
    const auto on = [this](QAction *action, void (TF_Main::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception &e) {
                reportFailure(e);
            }
        });
    };
    on(A_GPSDaten, &TF_Main::A_GPSDatenExecute);
    on(A_ShowGeoposition, &TF_Main::A_ShowGeopositionExecute);
    on(A_GeoreferenceSinglePicture, &TF_Main::A_GeoreferenceSinglePictureExecute);
    // The geoposition action starts disabled.
    A_ShowGeoposition->setEnabled(false);
}

void TF_Main::A_GPSDatenExecute()
{
    if (F_GPS_Daten)
        dialogs::ExecModal(F_GPS_Daten);
}

void TF_Main::A_ShowGeopositionExecute()
{
    if (!F_Map)
        return;
    db::Dataset *ds = currentPictureRow();
    // Without a current row, default Fields are used; HasPosition below still requires ds, so they
    // are never read.
    const db::Field lat = ds ? ds->fieldByName(QStringLiteral("B_LATITUDE")) : db::Field();
    const db::Field lon = ds ? ds->fieldByName(QStringLiteral("B_LONGITUDE")) : db::Field();
    // A picture with only one coordinate has no position: never place it at 0.
    F_Map->HasPosition = ds && !lat.isNull() && !lon.isNull();
    // Both coordinates reset to 0 when there is no position, so values from a previous picture do
    // not remain.
    F_Map->Lat = F_Map->HasPosition ? lat.asDouble() : 0.0;
    F_Map->Lon = F_Map->HasPosition ? lon.asDouble() : 0.0;
    // A map that is already open gets FormShow called with the new coordinates before it is shown
    // again.
    if (F_Map->isVisible())
        F_Map->FormShow();
    dialogs::ShowWindow(F_Map, this);
}

void TF_Main::A_GeoreferenceSinglePictureExecute()
{
    if (!F_GeoreferenceSingle)
        return;
    db::Dataset *ds = currentPictureRow();
    if (!ds)
        return;
    QString fileName;
    // Stops if the hook is unset or reports failure; otherwise the hook fills fileName.
    if (!DM->Hooks.ThisPictureName || !DM->Hooks.ThisPictureName(fileName))
        return;
    // Clearing first leaves the current picture as the only entry.
    F_GeoreferenceSingle->BildRefList.Clear();
    F_GeoreferenceSingle->BildRefList.AddPicture(
        ds->fieldByName(QStringLiteral("B_ID")).asInteger(),
        toTDateTime(ds->fieldByName(QStringLiteral("B_PICTUREDATE")).asDateTime()), fileName);
    dialogs::ExecModal(F_GeoreferenceSingle);
}
