#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

// A write that failed, told by its cause. Every job of the program that writes files (imports,
// backups, restores, the re-distribution of the archive, exports) names a failed write with the
// one text made here, and stops at the first one: once a disk is full, every further file would
// fail for the same reason.
namespace paths {

enum class WriteCause {
    NoSpace, // the file system is full
    Quota, // the user's quota on it is used up
    ReadOnly, // it is mounted read-only (a burnt medium, a write-protected card)
    NoRights, // the user may not write into the folder
    MissingFolder, // the folder is not there (an unplugged disk, a removed share)
    Other
};

struct WriteFailure
{
    WriteCause cause = WriteCause::Other;
    int error = 0; // the system's error number; 0 when the writer gave none
    QString folder; // the folder written into; empty when nothing failed
    qint64 available = -1; // bytes still free there, -1 when not known
    bool failed() const { return !folder.isEmpty(); }
    // What the user reads (and the log keeps): one German sentence that names the folder, for a
    // full disk with the space still free there.
    QString text() const;
};

// Classifies a failed write into folder (the folder written into, or the file written: its
// folder is named then). error is the system's error number the write met; with 0 (a writer that
// keeps it to itself) the cause is read from the folder and its file system as they are now,
// where a disk with less than needed bytes free counts as full.
WriteFailure classifyWriteFailure(const QString &folderOrFile, int error, qint64 needed = 0);

// The free bytes of the file system that holds path, for an ordinary user; -1 when not known.
qint64 availableBytes(const QString &path);

// --- Writes that keep their cause ----------------------------------------------------------
// Each returns 0 when it worked, else the system's error number.

// Writes all bytes into the descriptor of the file path (short writes continued; a write that
// takes nothing counts as a full disk).
int writeFully(int fd, const char *data, qint64 size, const QString &path);
// Writes content as the file path: under a hidden name in the same folder first, then renamed
// over path, so a failed write never leaves a half file under the name; durable waits for the
// content to reach the disk before the rename (files of the archive, records), an export does
// not. A file replaced keeps its mode; a new one gets the mode of any new file of the user.
int saveFileAtomically(const QString &path, const QByteArray &content, bool durable = true);
// Copies the file from into the new file to (an existing to is never replaced: EEXIST). A failed
// copy leaves no file to. sourceFailed (optional) tells whether reading from failed, not the
// write.
int copyNewFile(const QString &from, const QString &to, bool *sourceFailed = nullptr);
// Makes a folder with its missing parents.
int makeFolders(const QString &folder);

// Tests make writes fail here without filling a disk: called with every path these writes (and
// the import's own copies) are about to create or write, it returns the error number to fail
// with, 0 to write. Empty in the program.
inline std::function<int(const QString &path)> InjectedWriteError;
// The error number InjectedWriteError gives for path; 0 without one.
int injectedWriteError(const QString &path);

} // namespace paths
