/*
 * Restores the pictures of the directory selected in the structure window from a backup folder,
 * leaving the work and its reporting to the archive restore helpers through the widgets Controls()
 * hands out. Showing the window resets those widgets, reopens the media of that directory and
 * restores the position; hiding saves the position and closes the media dataset.
 */
#include "tf_restoredlg.h"

#include "archive/archivewindows.h"
#include "archive/restorework.h"
#include "controls/formplacement.h"
#include "database/tdm.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"

#include <QShowEvent>

TF_RestoreDlg *F_RestoreDlg = nullptr;

TF_RestoreDlg::TF_RestoreDlg(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    // The media grid is bound only when the data module exists.
    if (DM)
        archive::BindMediaGrid(DBGrid1, L_KeineMedien, &DM->DS_MedienDesVerzeichnisses);
    archive::ConnectRestoreWindow(
        this, DE_Quelle_Button, Controls(), B_OK, [this] { B_OKClick(); });
}

// Built anew on each call; the same widgets serve the connection made in the constructor, the
// reset on show and each run.
archive::RestoreControls TF_RestoreDlg::Controls()
{
    return { this, DE_Quelle, L_Result, Panel1, Label4, ProgressBar1, B_Cancel };
}

TF_RestoreDlg::~TF_RestoreDlg()
{
    if (F_RestoreDlg == this)
        F_RestoreDlg = nullptr;
}

void TF_RestoreDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    archive::ResetRestoreWindow(Controls());
    // The media follow the directory selected in the structure window.
    if (DM && DM->DB_Bild.connected()) {
        // Close then open re-runs the query, so the media shown belong to the directory selected
        // now.
        DM->IBDS_MedienDesVerzeichnisses.close();
        DM->IBDS_MedienDesVerzeichnisses.open();
    }
    RestoreFormPlacement(this, QStringLiteral("TF_RestoreDlg"), Placement::PositionOnly);
    say(2, QStringLiteral("[M08 0029] Fenster Restore geöffnet"));
}

void TF_RestoreDlg::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    SaveFormPlacement(this, QStringLiteral("TF_RestoreDlg"), Placement::PositionOnly);
    if (DM)
        DM->IBDS_MedienDesVerzeichnisses.close();
    say(2, QStringLiteral("[M08 0028] Fenster Restore geschlossen"));
}

void TF_RestoreDlg::B_OKClick()
{
    // Read at click time, so the names restored are those of the directory selected when OK is
    // pressed.
    const int dirId = archive::CurrentDirId();
    const QStringList names
        = archive::RestoreFileNames(DM->IBQ_SingleDir, QStringLiteral("VerzeichnissID"), dirId);
    archive::RunRestore(Controls(), names,
        { QStringLiteral("Verzeichnis existiert nicht"),
            QStringLiteral("[M08 0033] Restore: Verzeichnis existiert nicht"),
            QStringLiteral("[M08 0030] Restore Verzeichnis ID: ") + QString::number(dirId)
                + QStringLiteral(" gestartet"),
            QStringLiteral("ENDE"), false });
}
