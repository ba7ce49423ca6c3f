#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// Placing an imported file in the archive so that a process killed at any moment leaves no row
// without its file and no moved original without its row: the copy is written under a hidden
// unique name in the target folder and flushed to disk, then given its final name without ever
// replacing a file (the next free name on a clash); the source of a move is deleted only after
// the row is committed. A pending-placement record in the application data folder says what was
// under way, so that the next session opening can settle it.

namespace importsteps {
// Called at the named steps of one import ("staged", "published", "posting", "committed",
// "finished"). Empty in the program; the kill test stops the process there.
inline std::function<void(const char *Step)> Hook;
inline void reached(const char *Step)
{
    if (Hook)
        Hook(Step);
}
} // namespace importsteps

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
// final path. With a record the names are written into it before each step. Raises
// std::runtime_error when the copy cannot be made; a failed copy leaves nothing behind.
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

// Settles what killed imports left: for each record whose process is gone, rowExists(dirId,
// file name) tells whether the catalogue holds its row. Row present: the staging copy goes and a
// moved source (with its companions) is deleted once the archive file is complete (same size and
// MD5 as the source). No row: the staging copy and the final copy (only when it is this import's
// copy, the same content as the source) are removed, the source never. Returns the number of
// records settled; a record that cannot be settled yet stays.
int SettlePendingPlacements(const QString &Folder,
    const std::function<bool(int DirId, const QString &FileName)> &RowExists,
    const std::function<void(const QString &Line)> &Log = {});
