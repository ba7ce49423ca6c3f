#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

// Placing an imported file in the archive so that a process killed at any moment leaves no row
// without its file and no moved original without its row: the copy is written under a hidden
// unique name in the target folder and flushed to disk, then given its final name without ever
// replacing a file (the next free name on a clash); the source of a move is deleted only after
// the row is committed. A pending-placement record in the application data folder says what was
// under way, so that the next session opening can settle it.

namespace importsteps {
// Called at the named steps of one import ("recorded", "created", "staged", "named",
// "published", "posting", "committed", "finished"; the first three on a worker thread when the
// copy is staged ahead; "restaging" once a copy staged on another file system than its target
// folder is removed, to be copied again beside its name), "opening" right before a file is
// opened, "opened" once it is open and checked, and "listed" when the hot folder hands a listed
// file to the import. Empty in the program; the kill test stops the process there.
inline std::function<void(const char *Step)> Hook;
inline void reached(const char *Step)
{
    if (Hook)
        Hook(Step);
}
} // namespace importsteps

// A copy that could not be made, with the system's reason (paths::systemErrorText), the
// system's error number and the path that failed.
class PlacementError : public std::runtime_error
{
public:
    PlacementError(const QString &message, const QString &reason, int error = 0,
        const QString &path = QString())
        : std::runtime_error(message.toStdString())
        , Reason(reason)
        , Error(error)
        , Path(path)
    { }
    QString Reason;
    int Error = 0;
    // The file written (or read, for an error reading the source).
    QString Path;
    // The failure lies with this one file (its name, reading it), not with the archive: the
    // import of the other files goes on.
    bool fileAlone() const;
};

// A file as the file system knows it, whatever name it has: device and inode; 0 and 0 when not
// known.
struct FileIdentity
{
    quint64 Device = 0;
    quint64 Inode = 0;
    bool known() const { return Device != 0 || Inode != 0; }
    bool operator==(const FileIdentity &) const = default;
};
// The identity of the entry at Path itself (a link is not followed); unknown when there is none.
FileIdentity IdentityOf(const QString &Path);

// One placement under way.
struct PendingRecord
{
    QString Source; // the original file
    QString Temporary; // the hidden staging name in the target folder
    QString Final; // the name the copy gets (or got)
    int DirId = 0; // DIR_ID of the archive directory
    bool Move = false; // the source goes once the row is committed
    QStringList Companions; // companion files applied to the row, deleted with a moved source
    qint64 Pid = 0; // the process that wrote the record
    // The picture's B_ID, recorded before the row is posted; 0 while none is drawn. -1 when the
    // record does not say (an older record): its row is then looked up by folder and name.
    int RowId = -1;
    // The staged copy's file identity (it keeps it when it is given its final name), so that
    // only this import's copy is ever removed; 0 and 0 when not recorded.
    quint64 Device = 0;
    quint64 Inode = 0;
    QString File; // where the record lies
};

// The record of one import call: written before the copy, updated when names are chosen,
// removed at the end. Every write replaces the file atomically and reaches the disk.
class PendingPlacement
{
public:
    explicit PendingPlacement(const QString &Folder);
    ~PendingPlacement() = default;
    PendingPlacement(const PendingPlacement &) = delete;
    PendingPlacement &operator=(const PendingPlacement &) = delete;

    PendingRecord &record() { return m_record; }
    void write();
    void remove();
    bool written() const { return m_written; }

    // The folder of the records below the application data folder.
    static QString folderIn(const QString &AppDataDir);
    static QList<PendingRecord> readAll(const QString &Folder);

private:
    PendingRecord m_record;
    bool m_written = false;
};

// A copy of a file under import written into the archive ahead of its turn: under a hidden
// staging name, flushed to disk, and named in a pending-placement record of its own before the
// staging file was created. Going out of scope without being named removes the staging file and
// then its record, so a picture passed over leaves nothing.
class StagedCopy
{
public:
    StagedCopy() = default;
    ~StagedCopy() { discard(); }
    StagedCopy(StagedCopy &&other) noexcept;
    StagedCopy &operator=(StagedCopy &&other) noexcept;
    StagedCopy(const StagedCopy &) = delete;
    StagedCopy &operator=(const StagedCopy &) = delete;

    bool valid() const { return bool(m_record); }
    const QString &path() const { return m_path; }
    FileIdentity identity() const { return m_identity; }
    // Whether the copy has reached the disk: only then may it be named.
    bool flushed() const { return m_fd < 0; }
    // Makes a copy staged without its flush reach the disk (any thread, no bytes needed). Raises
    // PlacementError when it cannot; the copy and its record are gone then.
    void flush();
    // The caller names the copy (PublishStaged) and owns the record from now on.
    std::unique_ptr<PendingPlacement> takeRecord();
    void discard();

private:
    friend StagedCopy StageCopy(const QString &, bool, const QByteArray *, int, const QString &,
        const QString &, QByteArray *, qint64 *, QByteArray *);
    QString m_path;
    FileIdentity m_identity;
    std::unique_ptr<PendingPlacement> m_record;
    int m_fd = -1; // the staging file while it waits for its flush
};

// Stages a copy in StagingFolder (any thread): writes the record first (Source, Move, the
// staging name), then creates the staging file, writes Content or, without it, what SourceFd
// holds from its start. Md5 and Written (optional) get the MD5 (hexadecimal, upper case) and
// the size of what was written. Release (optional, the buffer Content points at) is freed once
// written. The wait for the disk is left to StagedCopy::flush, so that a thread holding no
// bytes can do it; only a flushed copy may be named. Raises
// PlacementError (std::runtime_error when the record cannot be written); a failed stage leaves
// neither file nor record.
StagedCopy StageCopy(const QString &Source, bool Move, const QByteArray *Content, int SourceFd,
    const QString &StagingFolder, const QString &RecordFolder, QByteArray *Md5 = nullptr,
    qint64 *Written = nullptr, QByteArray *Release = nullptr);

// Gives a staged copy (Staged, of Identity) the free name in TargetFolder closest to FileName,
// never replacing a file; the record (when given) gets the final name and the identity (with whatever else
// the caller has set in it) and reaches the disk before the rename. Returns the final path.
// A target folder on another file system than the staged file gets a copy staged beside the
// name (PublishCopy, reading the staged file, which is removed first); the record follows.
// Raises PlacementError when the copy cannot be named; the staged file then stays for the caller.
QString PublishStaged(const QString &Staged, const FileIdentity &Identity,
    const QString &TargetFolder, const QString &FileName, PendingPlacement *Pending,
    const std::function<void(int)> &NameClash = {});

// The free name candidate n for a file name (FileName itself for 0, then stem + n + extension),
// shortened at the end of its stem so that it fits one name component of the file system.
QString CandidateName(const QString &FileName, int n);

// Copies the source (or its bytes already read) into TargetFolder under the free name closest
// to FileName (FileName, then stem + 1 + extension, ...), staged and flushed first; returns the
// final path. With a record the names are written into it before each step: the staging name
// before the staging file is made, the final name with the staging file's identity before the
// file gets it. Raises
// PlacementError when the copy cannot be made (std::runtime_error when the record cannot be
// written); a failed copy leaves nothing behind.
// SourceFd, when not -1, is read instead of opening Source by its name.
QString PublishCopy(const QString &Source, const QByteArray *Content, const QString &TargetFolder,
    const QString &FileName, PendingPlacement *Pending,
    const std::function<void(int)> &NameClash = {}, int SourceFd = -1);

// Makes the entries of a folder (files created, named or removed in it) reach the disk.
void SyncFolder(const QString &Folder);

// Deletes a file and makes the deletion durable; true when it is gone.
bool RemoveFileDurably(const QString &Path);

// Replaces File by the record atomically and makes it reach the disk, folder entry included.
// Raises PlacementError when it cannot be written.
void WriteRecordDurably(const QString &File, const QJsonObject &Record);

// True while another running process has the id (a record of this process counts as left over).
bool RecordOwnerAlive(qint64 Pid);

// Settles what killed imports left: for each record whose process is gone, RowExists(dirId,
// file name, row id) tells whether the catalogue holds its row: the row of that B_ID with that
// folder and name, or for an older record without an id any row of that folder and name; a
// record whose row id is 0 has no row and is not asked about. Row present: the staging copy goes
// and a moved source (with its companions) is deleted once the archive file is this import's
// copy and complete (same size and MD5 as the source). No row: the staging copy and the final
// copy (only when it is this import's copy: the recorded file identity, or for an older record
// the same content as the source) are removed, the source never. Several workstations share the
// archive, so a file or row of the same name may well be another's. Returns the number of
// records settled; a record that cannot be settled yet stays.
int SettlePendingPlacements(const QString &Folder,
    const std::function<bool(int DirId, const QString &FileName, int RowId)> &RowExists,
    const std::function<void(const QString &Line)> &Log = {});
