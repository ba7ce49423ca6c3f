// The session's calls that change what the main window shows.

#include "mainwindow/tf_main.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QSpinBox>

QWidget *TF_Main::HostWindow()
{
    return this;
}

void TF_Main::RefreshDisplay()
{
    // repaint() paints at once, not later from the event loop as update() would.
    repaint();
}

int TF_Main::SearchQuality() const
{
    return E_SearchQuality->value();
}

bool TF_Main::OwnPicturesOnly() const
{
    return CB_EigeneBilderSchnell->isChecked();
}

QDate TF_Main::DefaultPictureDate() const
{
    return dtpVorgaben->date();
}

void TF_Main::CloseHostWindow()
{
    close();
}

void TF_Main::AdditionalWordsShown(bool Shown)
{
    // A QAction that is not checkable ignores setChecked, so it is made checkable first, or the
    // shown state would be lost.
    A_Stichworte->setCheckable(true);
    A_Stichworte->setChecked(Shown);
}

void TF_Main::RunCDImport()
{
    guardedImport([this] { StartCDImport(); });
}

QObject *TF_Main::SettingControl(const QString &Name)
{
    // findChild searches all descendants, not only direct children, and returns the first object
    // with that name, or null when there is none.
    return findChild<QObject *>(Name);
}

void TF_Main::ApplyLogSettings(bool Active, int Level, int KeepDays)
{
    LogMemo1.setLevel(Level);
    LogMemo1.setKeepDays(KeepDays);
    LogMemo1.setActive(Active);
}

void TF_Main::EnablePictureActions(bool Enabled)
{
    // Every listed action must exist: each one is dereferenced as it is.
    for (QAction *action : { A_HiResView, A_Decrypt, A_Galerie, A_HiResExport, A_ExportResample,
             A_ExportPress, A_MailTo, A_BildInfos, A_Drucken, A_Open, A_LoResExport,
             A_CopyHiToClipboard, A_CopyLoToClipboard, A_EXIF, A_IPTC })
        action->setEnabled(Enabled);
}

void TF_Main::DisablePictureRowActions()
{
    // This only switches actions off; ShowPictureRow turns A_BildLoeschen back on by the row's
    // Deletable flag.
    for (QAction *action : { A_BildLoeschen, A_ShowXML, A_XMLSchemaChange, A_XMLTransform })
        action->setEnabled(false);
}

void TF_Main::ShowPictureRow(const PictureRowDisplay &Row)
{
    A_BildLoeschen->setEnabled(Row.Deletable);
    A_ShowGeoposition->setEnabled(Row.HasPosition);
    // Without a low-res size the label keeps its previous text, while the other two labels are
    // always overwritten.
    if (Row.LoResSize)
        L_LoResSize->setText(*Row.LoResSize);
    L_HiResSize->setText(Row.HiResSize);
    L_ArchivStatus->setText(Row.ArchiveStatus);
}
