#pragma once

#include <QString>

#include <exception>
#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class QWidget;
namespace db {
class DataSource;
class Dataset;
} // namespace db

// Pieces the archive maintenance windows share: the grid of backup media, the folder choosers,
// the figures of the directory the structure window selected, and the picture lookup.
namespace archive {

// Shows the media of a data source in a read-only grid with the columns "CD_NR", "Name",
// "Archiviert von" and "Archiviert am"; emptyLabel ("Keine Medien vorhanden") shows while the
// grid has no row.
void BindMediaGrid(QTableView *grid, QLabel *emptyLabel, db::DataSource *source);

// The button beside a folder field opens the folder chooser at the field's folder.
void ConnectFolderButton(QToolButton *button, QLineEdit *field, QWidget *parent);

// A click on button runs body; a failure is shown in an error box after cleanUp ran.
void OnClickReported(QAbstractButton *button, QWidget *window, const std::function<void()> &body,
    const std::function<void()> &cleanUp = {});

// The text of an action's failure for the error box; the archive's own failures that carry no
// text of their own say that the archive structure is missing.
QString FailureText(const std::exception &e);

// Rewrites the previews and "Archiv.htm" of the current IBDS_Dirs row in the archive while the
// progress window shows.
void RewriteIndexWithProgress();

// The medium size of the settings in MB.
int SettingsMediaSize();
// The backup and the restore folder settings, with trailing delimiter; the user's home folder
// when the setting is empty.
QString BackupFolderSetting();
QString RestoreFolderSetting();
void SetRestoreFolderSetting(const QString &folder);

// The current row of IBDS_Dirs: its id, its folder name as stored and as one safe name, and its
// folder below the archive root with trailing delimiter.
int CurrentDirId();
QString CurrentDirDirectory();
QString CurrentDirFolderName();
QString CurrentDirFolder();

// The DIR_DIRECTORY of the active directory (newest not marked erased), empty when there is none.
QString ActiveDirectoryName();

// Finds the original of the picture at the dataset's current row: true and its path in
// fileName when found; with checkOnly the user is never asked. The main window's picture
// lookup when it exists; else the archive folder of the picture's directory is looked at.
using PictureLookup = std::function<bool(db::Dataset &pictures, QString &fileName, bool checkOnly)>;
PictureLookup &ThisPictureAvailable();
// The lookup that only looks into the picture's archive folder.
bool ArchiveFolderLookup(db::Dataset &pictures, QString &fileName, bool checkOnly);

} // namespace archive
