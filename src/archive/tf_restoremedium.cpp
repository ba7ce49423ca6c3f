/*
 * Restores every picture recorded on the archive medium ArchivmediumID from a backup folder, with
 * the same restore helpers and widget set as the directory restore window. Showing the window only
 * resets those widgets; it neither restores the placement nor logs.
 */
#include "tf_restoremedium.h"

#include "archive/archivewindows.h"
#include "archive/restorework.h"
#include "database/tdm.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"

#include <QShowEvent>

TF_RestoreMedium *F_RestoreMedium = nullptr;

TF_RestoreMedium::TF_RestoreMedium(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    archive::ConnectRestoreWindow(
        this, DE_Quelle_Button, Controls(), B_OK, [this] { B_OKClick(); });
}

archive::RestoreControls TF_RestoreMedium::Controls()
{
    return { this, DE_Quelle, L_Result, Panel1, Label4, ProgressBar1, B_Cancel };
}

TF_RestoreMedium::~TF_RestoreMedium()
{
    if (F_RestoreMedium == this)
        F_RestoreMedium = nullptr;
}

void TF_RestoreMedium::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    archive::ResetRestoreWindow(Controls());
}

void TF_RestoreMedium::B_OKClick()
{
    // ArchivmediumID is read when OK is clicked, so it must be set before then.
    const QStringList names = archive::RestoreFileNames(
        DM->IBQ_BilderAufMedium, QStringLiteral("ArchivmediumID"), ArchivmediumID);
    // Only the texts and the last flag differ from the directory restore window's call.
    archive::RunRestore(Controls(), names,
        { QStringLiteral("Falsches Medium oder Quellverzeichnis"),
            QStringLiteral("[M08 0033] Restore: Falsche Backupquelle"),
            QStringLiteral("[M08 0055] Restore Medium ID: ") + QString::number(ArchivmediumID)
                + QStringLiteral(" gestartet"),
            QStringLiteral("Schließen"), true });
}
