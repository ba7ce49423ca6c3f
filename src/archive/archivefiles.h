#pragma once

#include "platform/paths/writefailure.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// File work of the archive maintenance windows, without widgets or catalogue: comparing an
// archived original with its copy on a backup medium, listing and matching two folders, the
// verdict that allows the originals to be deleted, and the checked copy and move of one picture.
//
// All paths are native; folders may be given with or without their trailing delimiter.
namespace archive {

// --- Comparing one file with its backup copy -------------------------------------------------

enum class FileCompare {
    Equal,
    Different, // the contents differ, or the backup is no independent copy of the original
    Unreadable // a side could not be opened or read to its end, or is no regular file
};

// Sizes first, then both files read to their end in large blocks and every byte compared. The
// backup file is flushed and dropped from the page cache before it is read, so a fresh copy is
// read from its medium and not from memory. A backup that is a symbolic link, or the very file of
// the original (same device and inode), counts as different.
FileCompare CompareFileContents(const QString &original, const QString &backup);

// The original's size and modification time as the compare saw them; the deletion removes a
// file only while both are unchanged.
struct FileStamp
{
    qint64 size = -1;
    qint64 mtimeNs = 0;
    bool operator==(const FileStamp &) const = default;
};
// The stamp of a regular file; size -1 when it is none.
FileStamp StampOf(const QString &path);

// Writes the file's dirty pages to its medium (a refusal, as on read-only media, is ignored)
// and asks the kernel to forget its cached pages. False when the file cannot be opened.
bool DropFromPageCache(const QString &path);

// --- Listing and matching two folders -------------------------------------------------------

// The names of the files directly in a folder (with subFolders also those below it, as
// relative paths with "/"), sub-folders themselves left out. False when the folder or one of
// its sub-folders cannot be read; files then holds what was read.
bool ListFolderFiles(const QString &folder, bool subFolders, QStringList &files);

// A name both folders hold, each in its own spelling.
struct CommonName
{
    QString archive;
    QString backup;
};

// Splits two listings into names only in the first, names only in the second and common
// names. Names match without regard to letter case; an exact spelling is preferred when a
// side holds several spellings of one name.
void CompareFileLists(const QStringList &files1, const QStringList &files2,
    QStringList &additionals1, QStringList &additionals2, QList<CommonName> &commons);

// --- The verdict of a folder compare --------------------------------------------------------

struct CompareVerdict
{
    bool ok = false;
    bool htmlOld = false; // the index "Archiv.htm" differs or is on one side only
    // The names that failed the verdict, by the list they were in.
    QStringList archiveOnly;
    QStringList backupOnly;
    QStringList different;
};

// The verdict over the one-sided and the differing names. A listing or compare that did not
// finish fails. Tolerated, by exact name with the letter case ignored, and never for a name the
// catalogue gives a picture of the directory (cataloguedNames, any case): "Archiv.htm" on one
// side or different, and a backup protocol "Backup_" + eight digits + ".txt" on the backup side
// only.
CompareVerdict JudgeCompare(const QStringList &archiveOnly, const QStringList &backupOnly,
    const QStringList &different, bool complete, const QStringList &cataloguedNames);

// True when the backup protocol's file name pattern matches the name.
bool IsBackupProtocolName(const QString &name);

// True when inner is the folder outer or lies inside it (canonical paths, device and inode).
bool FolderIsOrInside(const QString &inner, const QString &outer);

// True when the two folders are the same folder or one lies inside the other (by their
// canonical paths and by device and inode of every parent). Both must exist.
bool FoldersOverlap(const QString &folder1, const QString &folder2);

// --- Copying and moving one picture ---------------------------------------------------------

// The one place where the program copies or moves a picture's bytes; a test replaces them to
// make one fail. copy fails when the target exists; move may cross file systems. A failure
// leaves the system's error number in errno (0 when it is not known).
struct FileOperations
{
    std::function<bool(const QString &from, const QString &to)> copy;
    std::function<bool(const QString &from, const QString &to)> move;
};
FileOperations &FileOps();
// The operations the program uses unless a test replaced them.
FileOperations DefaultFileOps();

enum class CopyOutcome {
    Copied, // copied and read back equal
    AlreadyEqual, // the target held the same bytes already
    ExistsDifferent, // the target holds other bytes and was left as it is
    SourceMissing, // no regular file at the source
    Failed // the copy failed or did not read back equal; the target is as it was
};

// Copies source to target through a "<target>.part" file, reads it back against the source and
// only then gives it the target's name. An existing target with the same bytes counts as copied;
// one with other bytes is replaced only with replaceDifferent. When the copy failed because the
// target's folder could not take it (a full disk, a read-only medium, no rights), writeFailure
// (when given) gets that cause; a source that could not be read leaves it empty.
CopyOutcome CopyPictureChecked(const QString &source, const QString &target, bool replaceDifferent,
    paths::WriteFailure *writeFailure = nullptr);

// Moves a picture to a target name that must not exist yet; true when the target then holds
// the file and the source is gone.
bool MovePictureChecked(const QString &source, const QString &target);

// --- Names and sizes ----------------------------------------------------------------------

// The path with the archive root removed when the path begins with it (letter case ignored,
// "\" and "/" alike, only at a folder boundary); other paths unchanged.
QString StripRootPrefix(const QString &path, const QString &root);

// The size a picture occupies on a medium: whole blocks of 2048 bytes, one more than it fills
// (2047 counts 2048, 2048 counts 4096).
qint64 RoundedPictureSize(qint64 size);

} // namespace archive
