/*
 * Looks for the original of the current picture in a folder the user names, first in that folder's
 * subfolder for the current archive directory and then directly in the folder, and puts the full
 * path found in BildMitPfad before accepting. The folder is stored as the restore folder setting
 * when editing ends and again before each search. Showing the window restores its position, clears
 * the last result and opens the media dataset behind the grid; hiding it saves the position.
 */
#include "tf_filesearch.h"

#include "archive/archivewindows.h"
#include "controls/formplacement.h"
#include "database/tdm.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"

#include <QFileInfo>
#include <QShowEvent>

TF_FileSearch *F_FileSearch = nullptr;

namespace {

// Settings section under which the window position is saved and restored.
const QString kSection = QStringLiteral("TF_FileSearch");

// The B_ID of the current row of all pictures, for the log lines; "0" when there is no data
// module, the dataset is closed or it has no rows.
QString currentPictureId()
{
    db::Dataset *pictures = DM ? DM->DS_AlleBilder.dataset() : nullptr;
    if (!pictures || !pictures->active() || pictures->isEmpty())
        return QStringLiteral("0");
    return pictures->fieldByName(QStringLiteral("B_ID")).asString();
}

} // namespace

TF_FileSearch::TF_FileSearch(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    archive::ConnectFolderButton(DE_Quelle_Button, DE_Quelle, this);
    // The media grid is bound only when the data module exists.
    if (DM) {
        auto *media = new db::DataSource(&DM->IBDS_ZeigeMedien, this);
        archive::BindMediaGrid(DBGrid1, L_KeineMedien, media);
    }
    connect(DE_Quelle, &QLineEdit::editingFinished, this, &TF_FileSearch::DE_QuelleExit);
    connect(B_OK, &QPushButton::clicked, this, &TF_FileSearch::B_OKClick);
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TF_FileSearch::~TF_FileSearch()
{
    if (F_FileSearch == this)
        F_FileSearch = nullptr;
}

void TF_FileSearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Placement, the cleared result and the media dataset are handled only for shows the program
    // asks for, not for spontaneous ones from the window system.
    if (event->spontaneous())
        return;
    RestoreFormPlacement(this, kSection, Placement::PositionOnly);
    // Cleared so that a path from an earlier search is not returned after a cancel.
    BildMitPfad.clear();
    if (DM && !DM->IBDS_ZeigeMedien.active())
        DM->IBDS_ZeigeMedien.open();
    say(2, QStringLiteral("[M09 0003] Fenster HiRes Suche geöffnet"));
}

void TF_FileSearch::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    SaveFormPlacement(this, kSection, Placement::PositionOnly);
    say(2, QStringLiteral("[M09 0005] Fenster HiRes Such geschlossen"));
}

void TF_FileSearch::DE_QuelleExit()
{
    // Both forms are compared, so "E:/b" and "E:/b/" against a stored "E:/b/" count as unchanged
    // and neither rewrite the setting nor log.
    if (DE_Quelle->text() == archive::RestoreFolderSetting()
        || paths::withTrailingDelimiter(DE_Quelle->text()) == archive::RestoreFolderSetting())
        return;
    archive::SetRestoreFolderSetting(DE_Quelle->text());
    say(2, QStringLiteral("[M09 0004] HiRes Quelle geändert ->") + DE_Quelle->text());
}

void TF_FileSearch::B_OKClick()
{
    // Stores the folder even when OK is clicked before editing of the field finished.
    DE_QuelleExit();
    BildMitPfad.clear();
    // Names from the catalogue never leave the chosen folder.
    const QString Q = paths::withTrailingDelimiter(DE_Quelle->text());
    const QString name = paths::safeFileName(L_BildName->text());
    // Example: Q "E:/b/", directory folder "F1", name "x.jpg" gives "E:/b/F1/x.jpg".
    const QString inFolder = Q + archive::CurrentDirFolderName() + QLatin1Char('/') + name;
    // An empty folder field never matches, so no path relative to the working directory is tried.
    if (!DE_Quelle->text().isEmpty() && QFileInfo(inFolder).isFile()) {
        BildMitPfad = inFolder;
        accept();
        return;
    }
    // Fallback to the file lying directly in the chosen folder; only this case logs a success
    // line.
    if (!DE_Quelle->text().isEmpty() && QFileInfo(Q + name).isFile()) {
        say(2, QStringLiteral("[M09 0001] HiRes geladen - Bild ID: ") + currentPictureId());
        BildMitPfad = Q + name;
        accept();
        return;
    }
    // On failure the dialog stays open with BildMitPfad empty.
    say(1, QStringLiteral("[M09 0002] HiRes nicht gefunden - Bild ID: ") + currentPictureId());
    dialogs::MessageDlg(QStringLiteral("Bild konnte im angegebenen Pfad nicht gefunden werden"),
        dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
}
