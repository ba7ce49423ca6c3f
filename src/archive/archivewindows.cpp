/*
 * Helpers that the archive maintenance windows share. BindMediaGrid builds a table model over a
 * data source and keeps the grid and its empty label in step through the model's reset and row
 * signals. OnClickReported wraps a click handler so that any std::exception ends in cleanUp and an
 * error box, whose text FailureText picks. The current-directory functions all read the current
 * row of DM->IBDS_Dirs, so their results follow that dataset's position. ArchiveFolderLookup moves
 * that dataset to find a picture's folder and returns to the earlier row while its bookmark is
 * still valid.
 */
#include "archivewindows.h"

#include "database/tdm.h"
#include "importer/archivedirectory.h"
#include "importer/importerrors.h"
#include "importer/tf_msgfinalizedir.h"
#include "platform/db/datasettablemodel.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "settings/settingpaths.h"
#include "settings/tf_setup.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>

#include <exception>

namespace archive {

void BindMediaGrid(QTableView *grid, QLabel *emptyLabel, db::DataSource *source)
{
    // Passing grid as the parent ties the model's lifetime to the grid.
    auto *model = new db::DataSetTableModel(source, grid);
    // The first list names the dataset fields shown and the second their headers, matched by
    // position.
    model->setColumns({ QStringLiteral("AM_CDNUMMER"), QStringLiteral("AM_CDNAME"),
                          QStringLiteral("AM_CREATEUSER"), QStringLiteral("AM_CREATEDATE") },
        { QStringLiteral("CD_NR"), QStringLiteral("Name"), QStringLiteral("Archiviert von"),
            QStringLiteral("Archiviert am") });
    grid->setModel(model);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Runs once now and again after each reset, insertion or removal, so an empty source shows
    // only the label and a filled one only the grid.
    const auto update = [grid, emptyLabel, model] {
        const bool empty = model->rowCount() == 0;
        emptyLabel->setVisible(empty);
        grid->setVisible(!empty);
        // A medium's name ("Archiv 2026-12-14 …") is longer than a default column: every
        // column is as wide as its texts, the last one takes what is left.
        if (!empty) {
            grid->resizeColumnsToContents();
            // Sizing to the contents took the last column's stretch; it fills the rest again.
            grid->horizontalHeader()->setStretchLastSection(false);
            grid->horizontalHeader()->setStretchLastSection(true);
        }
    };
    // The label is the context object, so these connections end when it is destroyed and update
    // never reaches a deleted label.
    QObject::connect(model, &QAbstractItemModel::modelReset, emptyLabel, update);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, emptyLabel, update);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, emptyLabel, update);
    update();
}

void ConnectFolderButton(QToolButton *button, QLineEdit *field, QWidget *parent)
{
    // The parent window is the connection's context, so the handler goes away with the window.
    QObject::connect(button, &QToolButton::clicked, parent, [field, parent] {
        const QString folder = dialogs::DialogService::instance().chooseFolder(
            QStringLiteral("Ordner wählen"), field->text(), parent);
        // An empty choice leaves the field unchanged; a chosen folder gets a trailing delimiter,
        // as the folder settings have.
        if (!folder.isEmpty()) {
            field->setText(paths::withTrailingDelimiter(folder));
            field->setFocus();
        }
    });
}

void OnClickReported(QAbstractButton *button, QWidget *window, const std::function<void()> &body,
    const std::function<void()> &cleanUp)
{
    // body and cleanUp are captured by copy, so the caller's function objects need not outlive
    // this call. Only std::exception is caught, and cleanUp runs before the box so the window is
    // tidied while the user reads the message.
    QObject::connect(button, &QAbstractButton::clicked, window, [window, body, cleanUp] {
        try {
            body();
        } catch (const std::exception &e) {
            if (cleanUp)
                cleanUp();
            dialogs::MessageDlg(FailureText(e), dialogs::MsgType::Error,
                dialogs::Buttons::Ok, window);
        }
    });
}

QString FailureText(const std::exception &e)
{
    // The exception's own text wins, and only an empty what() lets its type decide. Example: an
    // EPictureError with an empty what() and Reason "x" gives the structure-missing text, a line
    // break, then "x".
    const QString text = QString::fromUtf8(e.what());
    if (!text.isEmpty())
        return text;
    if (const auto *picture = dynamic_cast<const EPictureError *>(&e))
        return picture->Reason.isEmpty()
            ? StructureMissingText()
            : StructureMissingText() + QLatin1Char('\n') + picture->Reason;
    // Any other exception without text.
    return QStringLiteral("Unbekannter Fehler");
}

void RewriteIndexWithProgress()
{
    // Shown is a guard: its constructor shows the progress window and its destructor hides it, so
    // the window also goes away when WriteHTMLDirecory throws. Both check F_MsgFinalizeDir, so the
    // rewrite still runs when that window does not exist.
    struct Shown
    {
        Shown()
        {
            if (F_MsgFinalizeDir) {
                F_MsgFinalizeDir->L_Hinweis->clear();
                dialogs::PlaceAboveProgramWindows(F_MsgFinalizeDir);
                F_MsgFinalizeDir->show();
            }
        }
        ~Shown()
        {
            if (F_MsgFinalizeDir)
                F_MsgFinalizeDir->hide();
        }
    } shown;
    WriteHTMLDirecory(ArchiveRoot(), CurrentDirDirectory());
}

int SettingsMediaSize()
{
    // 650 MB when the setup window does not exist.
    return F_Setup ? F_Setup->E_MediaSize->value() : 650;
}

namespace {

// A folder setting as the backup and restore windows offer it: an empty setting offers the
// user's home folder, never the root of the file system.
QString folderOrHome(const QString &folder)
{
    return paths::withTrailingDelimiter(folder.isEmpty() ? QDir::homePath() : folder);
}

} // namespace

QString BackupFolderSetting()
{
    return folderOrHome(settings::settingPath(settings::PathSetting::Backup));
}

QString RestoreFolderSetting()
{
    return folderOrHome(settings::settingPath(settings::PathSetting::Restore));
}

void SetRestoreFolderSetting(const QString &folder)
{
    settings::setSettingPath(settings::PathSetting::Restore, folder);
}

int CurrentDirId()
{
    // Reads whatever row IBDS_Dirs is on, so callers position the dataset first.
    return DM->IBDS_Dirs.fieldByName(QStringLiteral("DIR_ID")).asInteger();
}

QString CurrentDirDirectory()
{
    return DM->IBDS_Dirs.fieldByName(QStringLiteral("DIR_DIRECTORY")).asString();
}

QString CurrentDirFolderName()
{
    return paths::safeFileName(CurrentDirDirectory());
}

QString CurrentDirFolder()
{
    return ArchiveRoot() + CurrentDirFolderName() + QLatin1Char('/');
}

QString ActiveDirectoryName()
{
    // Closing before and after makes each call rerun the query and leave no open cursor; no row
    // gives an empty name.
    db::Query &query = DM->IBQ_ActiveDirectory;
    query.close();
    query.execQuery();
    const QString name
        = query.eof() ? QString() : query.fieldByName(QStringLiteral("DIR_DIRECTORY")).asString();
    query.close();
    return name;
}

bool ArchiveFolderLookup(db::Dataset &pictures, QString &fileName, bool)
{
    const int dirId = pictures.fieldByName(QStringLiteral("B_DIR_ID")).asInteger();
    db::Dataset &dirs = DM->IBDS_Dirs;
    if (!dirs.active())
        dirs.open();
    // Locating a directory moves IBDS_Dirs, which the current-directory functions read. The
    // bookmark returns the dataset to the caller's row.
    const db::Dataset::Bookmark mark = dirs.bookmark();
    QString folder;
    // CurrentDirFolder reads the row that locate just moved to; a directory id that is not found
    // leaves folder empty.
    if (dirs.locate(QStringLiteral("DIR_ID"), dirId))
        folder = CurrentDirFolder();
    if (mark && dirs.bookmarkValid(mark))
        dirs.gotoBookmark(mark);
    // fileName is set even when the lookup fails: then it holds only the safe picture name, or a
    // path to no file.
    fileName = folder
        + paths::safeFileName(pictures.fieldByName(QStringLiteral("B_FILENAME")).asString());
    return !folder.isEmpty() && QFileInfo(fileName).isFile();
}

PictureLookup &ThisPictureAvailable()
{
    // A function-local static: one lookup for the whole program, made on first use. Callers can
    // assign another lookup through the returned reference.
    static PictureLookup lookup = ArchiveFolderLookup;
    return lookup;
}

} // namespace archive
