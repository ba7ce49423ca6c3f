#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace db {
class Query;
}
class QAbstractButton;
class QDialog;
class QLabel;
class QToolButton;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// The restore of pictures from a backup folder into the archive directory of the current
// IBDS_Dirs row, shared by the directory restore and the medium restore.
namespace archive {

struct RestoreControls
{
    QWidget *window;
    QLineEdit *source; // DE_Quelle
    QLabel *result; // L_Result
    QWidget *panel; // Panel1
    QLabel *fileLabel; // Label4
    QProgressBar *progress;
    QPushButton *close; // B_Cancel
};

struct RestoreTexts
{
    QString refusal; // warning when the folder holds no backup
    QString refusalLog;
    QString startLog;
    QString closeCaption; // caption of the close button afterwards
    bool logBeforeResult;
};

// The folder that holds the backup of the directory folderName: the folder below source of
// that name when it holds a backup (its "Archiv.htm" or a backup protocol), else source itself
// when it does; empty when neither does.
QString RestoreSourceFolder(const QString &source, const QString &folderName);

// Restores the files named in names (safe names). Never overwrites a different file without
// asking; copies go through "<name>.part" and are read back before they count. The erased mark
// of the directory goes only when every picture of it then has its file in the archive and no
// copy of this run failed or was declined (a kept different file is not the picture's original).
void RunRestore(
    const RestoreControls &controls, const QStringList &names, const RestoreTexts &texts);

// What both restore windows do on creation: the source folder button, OK running onOk (a failure
// reported and the progress panel hidden) and the cancel button closing the window.
void ConnectRestoreWindow(QDialog *window, QToolButton *folderButton,
    const RestoreControls &controls, QAbstractButton *ok, const std::function<void()> &onOk);

// What both do when shown: no result yet, the close button is a cancel button again.
void ResetRestoreWindow(const RestoreControls &controls);

// The safe file names of the pictures query selects with its parameter param set to value.
QStringList RestoreFileNames(db::Query &query, const QString &param, int value);

} // namespace archive
