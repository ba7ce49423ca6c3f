#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// Placing an imported file in the archive so that a process killed at any moment leaves no row
// without its file and no moved original without its row: the copy is written under a hidden
// unique name in the target folder and flushed to disk, then given its final name without ever
// replacing a file (the next free name on a clash); the source of a move is deleted only after
// the row is committed. A pending-placement record in the application data folder says what was
// under way, so that the next session opening can settle it.

namespace importsteps {
// Called at the named steps of one import ("created", "staged", "published", "posting",
// "committed", "finished"). Empty in the program; the kill test stops the process there.
inline std::function<void(const char *Step)> Hook;
inline void reached(const char *Step)
{
    if (Hook)
        Hook(Step);
}
} // namespace importsteps

// A copy that could not be made, with the system's reason (paths::systemErrorText).
class PlacementError : public std::runtime_error
{
public:
    PlacementError(const QString &message, const QString &reason)
        : std::runtime_error(message.toStdString())
        , Reason(reason)
    { }
    QString Reason;
};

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

// Copies the source (or its bytes already read) into TargetFolder under the free name closest
// to FileName (FileName, then stem + 1 + extension, ...), staged and flushed first; returns the
// final path. With a record the names are written into it before each step: the staging name
// before the staging file is made, the final name with the staging file's identity before the
// file gets it. Raises
// PlacementError when the copy cannot be made (std::runtime_error when the record cannot be
// written); a failed copy leaves nothing behind.
QString PublishCopy(const QString &Source, const QByteArray *Content, const QString &TargetFolder,
    const QString &FileName, PendingPlacement *Pending,
    const std::function<void(int)> &NameClash = {});

// Deletes a file and makes the deletion durable; true when it is gone.
bool RemoveFileDurably(const QString &Path);

// Replaces File by the record atomically and makes it reach the disk, folder entry included.
// Raises std::runtime_error when it cannot be written.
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
