#pragma once

#include "archive/archivefiles.h"

#include <QList>
#include <QString>
#include <QStringList>

// Archive work that must survive a process killed in the middle: every step is recorded in the
// application data folder before it touches a file, and the next session opening settles what a
// killed run left. The moves of a re-distribution use the import's pending-placement records
// (the copy is made and checked first, the row committed, only then the old file goes); the
// deletion of a directory's verified originals has a record of its own.
namespace archive {

// The folder of these records below the application data folder.
QString ArchiveWorkFolder();

// One original of a verified deletion: its name in the directory's folder, the stamp the
// compare saw and the name of its copy in the backup folder. It is deleted only while the stamp
// is unchanged.
struct ErasedFile
{
    QString name;
    FileStamp stamp;
    QString backupName;
};

// The deletion of one directory's originals: written before the erased mark is committed and
// removed when the files are gone (or the mark was taken back). While it exists, the deletion is
// under way; a committed mark then means the user's verified deletion is to be finished.
class ErasureRecord
{
public:
    // BackupFolder: the folder the originals were compared with.
    ErasureRecord(int DirId, const QString &Folder, const QString &BackupFolder,
        const QList<ErasedFile> &Files, const QStringList &Previews);
    ErasureRecord(const ErasureRecord &) = delete;
    ErasureRecord &operator=(const ErasureRecord &) = delete;
    void write();
    void remove();

private:
    int m_dirId;
    QString m_folder;
    QString m_backupFolder;
    QList<ErasedFile> m_files;
    QStringList m_previews;
    QString m_file;
};

// Deletes the verified originals in folder (each only while its stamp is unchanged), the
// previews of the pictures named in previews from its "LoRes" folder, then "LoRes" when empty,
// "Archiv.htm", and the folder when empty. Returns the number of originals that stay because
// they changed since the compare or could not be deleted; each is logged.
int EraseVerifiedFiles(
    const QString &folder, const QList<ErasedFile> &files, const QStringList &previews);

// Settles, in the connected catalogue, what killed re-distributions and deletions left:
// a moved picture whose row was committed loses its old file, one whose row was not loses its
// new copy; a deletion whose erased mark was committed is finished, one whose mark was not
// leaves everything as it is. Before the deletion is finished, every original still there is
// compared with its backup again, as the deletion compared it: one that no longer matches (the
// medium changed, is missing or cannot be read, or the original changed) stays, the user is told
// and the erased mark is taken back. Records of a program still running stay. Returns the
// number of records settled.
int SettleInterruptedArchiveWork();

} // namespace archive
