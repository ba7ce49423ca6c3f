// Browsing modes of the main window: which picture dataset the shared data source DS_AlleBilder
// shows, and the closing of all picture datasets before another one is chosen.
#include "mainwindow/tf_main.h"

#include "controls/formlookup.h"
#include "database/tdm.h"
#include "platform/db/databaseerror.h"
#include "platform/dialogs/dialogs.h"
#include "keywords/keywordindex.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/fieldlink.h"

#include <QAction>
#include <QApplication>
#include <QSignalBlocker>
#include <QWidget>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// The search dialog, the personal folders window and the gallery are windows of their own; they
// are looked up by class name so that the modes work whether or not they were created.
QWidget *namedWindow(const char *name)
{
    return FindForm(QString::fromLatin1(name));
}

void hideWindow(const char *name)
{
    if (QWidget *w = namedWindow(name); w && w->isVisible())
        w->hide();
}

void showWindow(const char *name)
{
    dialogs::ShowWindow(namedWindow(name), F_Main);
}

} // namespace

void TF_Main::SetGalerieCaption(const QString &Caption)
{
    GalerieCaption = Caption;
    if (QWidget *gallery = namedWindow("TF_GalerieGrid"))
        gallery->setWindowTitle(Caption);
}

void TF_Main::PostPictureEdits(bool AllDatasets)
{
    if (!DM)
        return;
    std::vector<db::Dataset *> datasets { &DM->IBDS_AlleBilder, &DM->IBDS_NeueBilder,
        &DM->IBDS_SuchBilder };
    // Outside mode 4 the personal-folder dataset stays open with its window; the insert dataset
    // is closed by no mode.
    if (AllDatasets || DatasetMode == 4)
        datasets.push_back(&DM->IBDS_BildInOrdner);
    if (AllDatasets)
        datasets.push_back(&DM->IBDS_BildInsert);
    // The picture the window shows, whatever mode shows it, may hold a change that is still only
    // on the screen (the XML document of the inspector).
    db::Dataset *shown = DM->DS_AlleBilder.dataset();
    if (shown && std::find(datasets.begin(), datasets.end(), shown) == datasets.end())
        datasets.push_back(shown);
    for (db::Dataset *ds : datasets) {
        if (ds != shown && ds->state() != db::Dataset::Edit && ds->state() != db::Dataset::Insert)
            continue;
        try {
            // What the window shows goes into the row, then the picture events' after-post work
            // runs: keyword index, commit.
            DM->PostPictureRow(*ds);
        } catch (const db::Abort &) {
            throw;
        } catch (const std::exception &e) {
            const QString reason = QString::fromUtf8(e.what());
            say(0, QStringLiteral("[E01 0005] Datenbankfehler: ") + reason);
            // A conflict with another workstation is told in German; the engine's text is logged.
            const auto *dbError = dynamic_cast<const db::DatabaseError *>(&e);
            dialogs::MessageDlg(
                QStringLiteral("Die Änderungen am aktuellen Bild konnten nicht gespeichert "
                               "werden:\n")
                    + (dbError ? db::UserMessage(*dbError) : reason),
                dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
            // A mode action is checked before its handler runs: the mode stays, so does its mark.
            CheckModeAction();
            throw db::Abort();
        }
    }
}

void TF_Main::ClosePicDatasets(db::Dataset *Keep)
{
    // What the user changed in the current picture is kept, not dropped with the dataset.
    PostPictureEdits(false);
    say(2, QStringLiteral("[M01 0046] Alle Datenmengen werden geschlossen"));
    if (DM) {
        if (DM->IBDS_AlleBilder.active()) {
            DM->IBDS_AlleBilder.close();
            say(2, QStringLiteral("[M01 0048] Datenmenge \"Alle Bilder\" geschlossen"));
        }
        if (DM->IBDS_NeueBilder.active()) {
            DM->IBDS_NeueBilder.close();
            say(2, QStringLiteral("[M01 0049] Datenmenge \"Neue Bilder\" geschlossen"));
        }
        if (DM->IBDS_SuchBilder.active() && Keep != &DM->IBDS_SuchBilder) {
            DM->IBDS_SuchBilder.close();
            say(2, QStringLiteral("[M01 0050] Datenmenge \"Suchergebnis\" geschlossen"));
        }
        if (DM->IBDS_BildInOrdner.active()) {
            // Outside mode 4 the dataset belongs to the open personal folders window.
            if (DatasetMode == 4) {
                hideWindow("TF_PersFolder");
                DM->IBDS_BildInOrdner.close();
            }
            say(2, QStringLiteral("[M01 0051] Datenmenge \"Pers. Ordner\" geschlossen"));
        }
    }
    if (!Keep)
        hideWindow("TF_Suchen2");
    say(2, QStringLiteral("[M01 0047] Alle Datenmengen sind geschlossen"));
}

void TF_Main::CheckModeAction()
{
    // The mode buttons name the mode on show. The imported pictures have no button of their
    // own: none stays checked rather than the mode browsed before the import.
    const std::array<QAction *, 5> modeActions { A_ModeStandBy, A_ModeAllPics, A_ModeNewPics,
        A_ModeSearchPic, A_ModeFolder };
    if (DatasetMode >= 0 && DatasetMode < int(modeActions.size())) {
        modeActions[std::size_t(DatasetMode)]->setChecked(true);
    } else {
        for (QAction *a : modeActions)
            a->setChecked(false);
    }
}

void TF_Main::A_ModeStandByExecute()
{
    ClosePicDatasets();
    ShowStandBy();
}

void TF_Main::CatalogueClosing()
{
    // The browsing datasets close with the connection and nothing reopens them afterwards
    // (administration, database split, a new session): the window must not go on showing a
    // position in rows it no longer has. The import's dataset (mode 5) is reopened by the
    // import itself when it reconnects.
    if (m_closed || DatasetMode < 1 || DatasetMode > 4)
        return; // after the close the program is ending: nothing is shown any more
    try {
        ClosePicDatasets();
    } catch (const std::exception &) {
        // A change that could not be saved was shown to the user; the disconnect goes on.
    }
    ShowStandBy();
}

void TF_Main::ShowStandBy()
{
    A_ModeStandBy->setChecked(true);
    DatasetMode = 0;
    if (DM)
        DM->DS_AlleBilder.setDataset(nullptr);

    SetGalerieCaption(QStringLiteral("Galerie: Keine Bilder"));
    Akt_Bild = 0;
    Ges_Bilder = 0;
    ShowPicturePosition();
    L_HiResSize->clear();
    L_LoResSize->clear();
    L_ArchivStatus->clear();

    if (XMLVisible) {
        ShowPlainKeywords();
        A_XMLTransform->setEnabled(false);
    }

    if (DM) {
        // The data module reopens the versions on every change its data source reports, the
        // close itself included; in standby there is no picture whose versions it could show.
        const QSignalBlocker quiet(&DM->DS_AssortedPic);
        DM->IBDS_AssortedPic.close();
    }
    for (QAction *a : { DataSetFirst1, DataSetPrior1, DataSetNext1, DataSetLast1 })
        a->setEnabled(false);
    say(1, QStringLiteral("[M01 0052] Modus StandBy"));
}

void TF_Main::OpenPictureMode(db::Dataset &Pictures, QAction *Action, int Mode, const char *OpenLog,
    const char *OpenedLog, const char *Caption, const char *DoneLog)
{
    // Choosing the active mode again keeps its rows (no refresh).
    if (Pictures.active())
        return;
    ClosePicDatasets();
    Action->setChecked(true);
    say(1, QString::fromUtf8(OpenLog));
    SetSessionVisibilityParams(Pictures);
    DM->DS_AlleBilder.setDataset(&Pictures);
    // The first screen, shown while the rows open, already names this mode; a failed open
    // keeps the mode that was on.
    const int previous = std::exchange(DatasetMode, Mode);
    try {
        Pictures.open();
    } catch (...) {
        DatasetMode = previous;
        throw;
    }
    // Counting scans every row of the set; the first screen is shown before it runs, and the
    // position follows once the count is known. The thumbnail list lays its rows out on a timer
    // of its own, which one pass of the event loop may run only after the window has painted:
    // its layout is done here, so that this pass paints the list together with the preview.
    ImageEnMView1->doItemsLayout();
    dialogs::LetScreenCatchUp();
    const int count = DM->QueryCountRecords(Pictures);
    say(1, QString::fromUtf8(OpenedLog));
    SetPictureCount(Pictures, count);
    SetGalerieCaption(QString::fromUtf8(Caption));
    say(1, QString::fromUtf8(DoneLog));
}

void TF_Main::A_ModeAllPicsExecute()
{
    if (!DM)
        return;
    OpenPictureMode(DM->IBDS_AlleBilder, A_ModeAllPics, 1, "[M01 0127] Modus Alle Bilder öffnen",
        "[M01 0128] Modus Alle Bilder geöffnet", "Galerie: Alle Bilder",
        "[M01 0053] Modus Alle Bilder - erfolgreich");
}

void TF_Main::A_ModeNewPicsExecute()
{
    if (!DM)
        return;
    OpenPictureMode(DM->IBDS_NeueBilder, A_ModeNewPics, 2, "[M01 0125] Modus Neue Bilder öffnen",
        "[M01 0126] Modus Neue Bilder geöffnet", "Galerie: Neue Bilder",
        "[M01 0054] Modus Neue Bilder - erfolgreich");
}

void TF_Main::A_ModeSearchPicExecute()
{
    if (DM && DM->IBDS_SuchBilder.active()) {
        // A search result exists: only the dialog comes up again. The rows browsed stay those
        // of the mode that is on (the action was checked before this handler ran), until a
        // search from the dialog makes the result the list.
        showWindow("TF_Suchen2");
        CheckModeAction();
    } else {
        ClosePicDatasets();
        DatasetMode = 3;
        SetGalerieCaption(QStringLiteral("Galerie: Gesuchte Bilder"));
        showWindow("TF_Suchen2");
        A_ModeSearchPic->setChecked(true);
        // No rows until a search runs: nothing of the picture shown before is left.
        ShowPicturePosition();
        ShowPictureRow(PictureRowDisplay { .LoResSize = QString() });
    }
    QApplication::beep();
    say(1, QStringLiteral("[M01 0055] Modus Gesuchte Bilder"));
}

void TF_Main::A_ModeFolderExecute()
{
    if (!DM)
        return;
    db::Dataset &folder = DM->IBDS_BildInOrdner;
    if (DM->DS_AlleBilder.dataset() != &folder) {
        ClosePicDatasets();
        DM->DS_AlleBilder.setDataset(&folder);
        if (!folder.active()) {
            SetSessionVisibilityParams(folder);
            folder.open();
        }
        DatasetMode = 4;
        SetPictureCount(folder, DM->DataSetCountRecords(folder));
        SetGalerieCaption(QStringLiteral("Galerie: Persönliche Ordner"));
    }
    A_ModeFolder->setChecked(true);
    say(1, QStringLiteral("[M01 0056] Modus Persönliche Ordner"));
    if (QWidget *folders = namedWindow("TF_PersFolder"); folders && folders->isHidden())
        dialogs::ShowWindow(folders, this);
}

void TF_Main::ModeImportExecute()
{
    if (DatasetMode == 5 || !DM)
        return;
    ClosePicDatasets();
    db::Dataset &imported = DM->IBDS_BildInsert;
    DM->DS_AlleBilder.setDataset(&imported);
    DatasetMode = 5;
    // The position text counts this mode's own rows (all of them in the buffer), not the set
    // that was browsed before.
    ShowPicturePosition();
    say(1, QStringLiteral("[M01 0115] Modus Importierte Bilder"));
}

void TF_Main::AssignDatasource(db::DataSource *Value)
{
    BindPictureDataSource(); // the links exist once the window was bound to the data module
    for (QWidget *control :
        std::initializer_list<QWidget *> { DBEdit2, DBEdit3, DBM_KeyWord, DBCheckBox1, IV_Bild }) {
        for (db::FieldLink *link :
            control->findChildren<db::FieldLink *>(QString(), Qt::FindDirectChildrenOnly))
            link->setDataSource(Value);
    }
}
