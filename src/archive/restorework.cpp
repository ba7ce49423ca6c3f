/*
 * Restores a directory's pictures from a backup folder into its archive folder.
 * RestoreSourceFolder picks the folder that holds the backup: a subfolder named after the
 * directory, or else the chosen folder itself. RunRestore copies each named file with a checked
 * copy, asks before replacing a file that differs, and ends the run at the first write failure.
 * Afterwards it rewrites the index, counts the pictures still missing and clears the erased mark
 * only when every picture's own file is back. The window helpers wire the folder chooser, the OK
 * action with error reporting and the close button; RestoreFileNames collects the safe file names
 * a query returns.
 */
#include "restorework.h"

#include "archive/archivefiles.h"
#include "archive/archivewindows.h"
#include "database/tdm.h"
#include "importer/archivedirectory.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/paths/writefailure.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <cerrno>
#include <sys/stat.h>

namespace archive {

namespace {

bool holdsBackup(const QString &folder)
{
    // A folder holds a backup when it has an index, or at least one file that IsBackupProtocolName
    // accepts.
    if (!QFileInfo(folder).isDir())
        return false;
    if (QFileInfo(folder + QStringLiteral("Archiv.htm")).isFile())
        return true;
    // Backups written before the index was copied beside the protocol hold only the protocol.
    const QStringList protocols = QDir(folder).entryList(
        { QStringLiteral("Backup_*.txt") }, QDir::Files | QDir::Hidden);
    for (const QString &name : protocols)
        if (IsBackupProtocolName(name))
            return true;
    return false;
}

void logFile(const QString &reason, const QString &name)
{
    say(1, QStringLiteral("[M08 0032] Restore: ") + reason + QStringLiteral(": ") + name);
}

} // namespace

QString RestoreSourceFolder(const QString &source, const QString &folderName)
{
    // A source of only spaces counts as blank and gives no folder, so RunRestore refuses it.
    if (source.trimmed().isEmpty())
        return QString();
    const QString base = paths::withTrailingDelimiter(source);
    // The subfolder named after the directory is preferred: source "/b" and name "x" try "/b/x/"
    // before "/b/".
    if (holdsBackup(base + folderName + QLatin1Char('/')))
        return base + folderName + QLatin1Char('/');
    if (holdsBackup(base))
        return base;
    return QString();
}

void RunRestore(const RestoreControls &c, const QStringList &names, const RestoreTexts &t)
{
    // The id is kept so that the directory's row can be located again after the copy loop, for the
    // index rewrite and the erased mark.
    const int dirId = CurrentDirId();
    const QString A = CurrentDirFolder();
    const QString S = RestoreSourceFolder(c.source->text(), CurrentDirFolderName());
    if (S.isEmpty()) {
        dialogs::MessageDlg(t.refusal, dialogs::MsgType::Warning, dialogs::Buttons::Ok, c.window);
        say(1, t.refusalLog);
        return;
    }
    // When each folder lies in the other they are the same folder, and restoring onto itself is
    // refused. The check only runs when the archive folder exists.
    if (QFileInfo(A).isDir() && FolderIsOrInside(S, A) && FolderIsOrInside(A, S)) {
        dialogs::MessageDlg(QStringLiteral("Die Quelle ist das Archivverzeichnis selbst"),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, c.window);
        say(1, QStringLiteral("[M08 0033] Restore: Quelle ist das Archivverzeichnis"));
        return;
    }
    say(0, t.startLog);
    // A write into the archive that fails ends the restore, told once by its cause: every
    // further file would fail alike on a full disk.
    const auto writeFailed = [&](const QString &what, const paths::WriteFailure &failure) {
        say(0,
            QStringLiteral("[E08 0008] Restore abgebrochen: ") + what + QStringLiteral(" - ")
                + failure.text());
        dialogs::MessageDlg(what + QLatin1Char('\n') + failure.text()
                + QStringLiteral("\nDer Restore wurde abgebrochen."),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, c.window);
    };
    if (!QFileInfo(A).isDir()) {
        // Only the last level is created, not missing parents. errno is saved at once, before
        // other calls can change it, and is classified for the message.
        if (::mkdir(QFile::encodeName(A).constData(), 0777) != 0) {
            const int error = errno;
            writeFailed(QStringLiteral("Das Archivverzeichnis kann nicht angelegt werden: ") + A,
                paths::classifyWriteFailure(A, error));
            return;
        }
    }

    c.panel->show();
    c.fileLabel->clear();
    // At least 1, so an empty name list still gives the bar a valid range.
    c.progress->setMaximum(qMax(1, int(names.size())));
    c.progress->setValue(0);
    int restored = 0, missing = 0, failed = 0, skipped = 0;
    // After Yes to all, later files that differ are replaced without asking.
    bool replaceAll = false;
    bool cancelled = false;
    // CopyPictureChecked fills this when a write into the archive fails; it is checked after every
    // file.
    paths::WriteFailure stopped;
    for (const QString &name : names) {
        c.fileLabel->setText(name);
        // repaint draws the name now, inside this blocking loop, before the copy starts.
        c.fileLabel->repaint();
        const QString from = S + name;
        const QString to = A + name;
        // A file missing from the backup is counted and logged, and the run goes on.
        if (!QFileInfo(from).isFile()) {
            ++missing;
            logFile(QStringLiteral("Datei nicht im Backup"), name);
        } else {
            // The first attempt replaces a differing file only after Yes to all; otherwise it
            // returns ExistsDifferent and the user is asked.
            CopyOutcome outcome = CopyPictureChecked(from, to, replaceAll, &stopped);
            if (outcome == CopyOutcome::ExistsDifferent) {
                switch (dialogs::MessageDlg(
                    QStringLiteral("Die Datei %1 ist im Archiv vorhanden und weicht ab. "
                                   "Überschreiben?")
                        .arg(name),
                    dialogs::MsgType::Confirmation, dialogs::Buttons::YesNoCancelYesToAll,
                    c.window)) {
                // Yes to all sets the flag and falls through to the same forced copy as Yes.
                case dialogs::Answer::YesToAll:
                    replaceAll = true;
                    [[fallthrough]];
                case dialogs::Answer::Yes:
                case dialogs::Answer::Ok:
                    outcome = CopyPictureChecked(from, to, true, &stopped);
                    break;
                // No keeps the archive's file: the outcome stays ExistsDifferent and is counted as
                // skipped.
                case dialogs::Answer::No:
                    break;
                // Cancel, and Ignore with it, stops the loop before this file is counted or the
                // bar moves on.
                case dialogs::Answer::Cancel:
                case dialogs::Answer::Ignore:
                    cancelled = true;
                    break;
                }
            }
            if (cancelled)
                break;
            switch (outcome) {
            case CopyOutcome::Copied:
            case CopyOutcome::AlreadyEqual:
                ++restored;
                break;
            case CopyOutcome::ExistsDifferent:
                ++skipped;
                logFile(QStringLiteral("abweichende Datei im Archiv behalten"), name);
                break;
            case CopyOutcome::SourceMissing:
            case CopyOutcome::Failed:
                ++failed;
                logFile(QStringLiteral("Datei konnte nicht kopiert werden"), name);
                break;
            }
            // A write failure ends the run even though this file was already counted. It is
            // reported once and treated as a cancel, so the index rewrite and the erased mark are
            // skipped.
            if (stopped.failed()) {
                writeFailed(
                    QStringLiteral("Die Datei %1 konnte nicht wiederhergestellt werden.").arg(name),
                    stopped);
                cancelled = true;
                break;
            }
        }
        c.progress->setValue(c.progress->value() + 1);
        dialogs::LetScreenCatchUp();
    }

    // The index rewrite and the erased mark below act on the current row, so the dataset returns
    // to the restored directory.
    db::Dataset &dirs = DM->IBDS_Dirs;
    dirs.locate(QStringLiteral("DIR_ID"), dirId);
    int stillMissing = 0;
    // A cancelled run leaves the index, the previews and the erased mark as they were.
    if (!cancelled) {
        // Index and previews come from the catalogue, so they match the restored pictures.
        RewriteIndexWithProgress();
        db::Query &pictures = DM->IBQ_SingleDir;
        pictures.close();
        pictures.paramByName(QStringLiteral("VerzeichnissID")).setValue(dirId);
        // Counts every picture of the directory whose safe file name has no file in the archive
        // folder, whichever files this run copied.
        for (pictures.execQuery(); !pictures.eof(); pictures.next())
            if (!QFileInfo(A
                    + paths::safeFileName(
                        pictures.fieldByName(QStringLiteral("B_FILENAME")).asString()))
                     .isFile())
                ++stillMissing;
        pictures.close();
        // A file the user chose to keep is not the picture's original: the directory stays
        // erased until every picture's own file is back.
        if (stillMissing == 0 && skipped == 0 && failed == 0) {
            dirs.edit();
            dirs.fieldByName(QStringLiteral("DIR_ERASED")).setString(QStringLiteral("N"));
            dirs.post();
        }
        dialogs::MessageDlg(QStringLiteral("Restore abgeschlossen"), dialogs::MsgType::Information,
            dialogs::Buttons::Ok, c.window);
    }

    // Example: 10 names, 7 restored, 2 missing and 1 kept give "7 von 10 Dateien
    // wiederhergestellt, 2 fehlen im Backup, 1 nicht überschrieben".
    QString result = QStringLiteral("%1 von %2 Dateien wiederhergestellt")
                         .arg(restored)
                         .arg(names.size());
    if (missing)
        result += QStringLiteral(", %1 fehlen im Backup").arg(missing);
    if (failed)
        result += QStringLiteral(", %1 nicht kopiert").arg(failed);
    if (skipped)
        result += QStringLiteral(", %1 nicht überschrieben").arg(skipped);
    // A cancelled run shows no still-missing count, because none was taken.
    if (cancelled)
        result += QStringLiteral(", abgebrochen");
    else if (stillMissing)
        result += QStringLiteral("; %1 Bilder fehlen noch im Archiv").arg(stillMissing);
    // logBeforeResult only decides whether the closing log line comes before or after the result
    // text appears.
    if (t.logBeforeResult)
        say(1, QStringLiteral("[M08 0031] Restore abgeschlossen"));
    c.result->setText(result);
    c.result->show();
    c.close->setText(t.closeCaption);
    if (!t.logBeforeResult)
        say(1, QStringLiteral("[M08 0031] Restore abgeschlossen"));
    c.panel->hide();
}

void ConnectRestoreWindow(QDialog *window, QToolButton *folderButton,
    const RestoreControls &controls, QAbstractButton *ok, const std::function<void()> &onOk)
{
    ConnectFolderButton(folderButton, controls.source, window);
    QWidget *panel = controls.panel;
    // cleanUp hides the progress panel when onOk throws, so no stale panel stays behind the error
    // box.
    OnClickReported(ok, window, onOk, [panel] { panel->hide(); });
    // Close rejects the dialog; RunRestore changes its caption to the close caption after a run.
    QObject::connect(controls.close, &QPushButton::clicked, window, &QDialog::reject);
}

void ResetRestoreWindow(const RestoreControls &controls)
{
    controls.result->hide();
    // Back to the state before a run: no result shown, and the close button labelled to cancel.
    controls.close->setText(QStringLiteral("Abbrechen"));
}

QStringList RestoreFileNames(db::Query &query, const QString &param, int value)
{
    // The query is closed before the parameter is set so that the new value applies to the next
    // run, and closed after so that no cursor stays open.
    query.close();
    query.paramByName(param).setValue(value);
    QStringList names;
    for (query.execQuery(); !query.eof(); query.next())
        names << paths::safeFileName(query.fieldByName(QStringLiteral("B_FILENAME")).asString());
    query.close();
    return names;
}

} // namespace archive
