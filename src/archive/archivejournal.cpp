/*
 * Journals each deletion of archived originals in a file of the work folder and, at start, settles
 * the records and pending placements of processes no longer running. An ErasureRecord names its
 * file by process id and a random number; write() stores directory, folders, files with their
 * stamps and previews, and remove() deletes it. For a dead owner's record, settling trusts the
 * directory's DIR_ERASED mark: without a committed "Y" the record is dropped; with one, originals
 * are compared with the backup again and only unchanged, matching ones are deleted. Any that stay
 * reset the mark to "N" and are shown in a warning.
 */
#include "archive/archivejournal.h"

#include "archive/foldercompare.h"
#include "database/tdm.h"
#include "importer/archivedirectory.h"
#include "importer/placement.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

namespace archive {

namespace {

const QString ErasureSuffix = QStringLiteral(".erasing");

// A missing field gives an empty string, which converts to 0 for the numeric ones.
QString field(const QJsonObject &o, const char *name)
{
    return o.value(QLatin1String(name)).toString();
}

// The erased mark of a directory as committed; empty when the row is gone.
QString erasedMark(int dirId)
{
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(QStringList { QStringLiteral("select DIR_ERASED from DIRECTORIES"),
        QStringLiteral("where DIR_ID = :DirID") });
    q.paramByName(QStringLiteral("DirID")).setInteger(dirId);
    q.execQuery();
    // No row gives an empty mark, which the settling treats like an unset one.
    return q.eof() ? QString() : q.field(0).asString();
}

void setErasedMark(int dirId, const QString &mark)
{
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(QStringList { QStringLiteral("update DIRECTORIES set DIR_ERASED = :Mark"),
        QStringLiteral("where DIR_ID = :DirID") });
    q.paramByName(QStringLiteral("Mark")).setString(mark);
    q.paramByName(QStringLiteral("DirID")).setInteger(dirId);
    q.execQuery();
    // Committed at once, so the mark outlives a crash right after.
    DM->T_Bild.commitRetaining();
}

// The originals of a deletion record that may still go: each one still in folder and unchanged
// since the first compare is compared with its backup again, as the deletion compared it, and
// goes only while it matches. Those that stay are described in kept, one line each, and their
// names (case-folded) are added to keptNames.
QList<ErasedFile> StillVerified(const QString &folder, const QString &backupFolder,
    const QList<ErasedFile> &files, QStringList &kept, QSet<QString> &keptNames)
{
    // An empty backupName means the backup holds the file under its archive name.
    const auto backupOf = [&](const ErasedFile &f) {
        return f.backupName.isEmpty() ? f.name : f.backupName;
    };
    QList<CommonName> unchanged;
    // Only files whose stamp still equals the recorded one are compared again.
    for (const ErasedFile &f : files)
        if (StampOf(folder + f.name) == f.stamp)
            unchanged.append({ f.name, backupOf(f) });
    QHash<QString, FileStamp> equal;
    // A record without its backup folder (written before it was kept) cannot be checked: all
    // its originals stay.
    if (!unchanged.isEmpty() && !backupFolder.isEmpty()) {
        // The compare is started and waited for at once, so this call blocks; FCommonSims holds
        // the files found equal, each with the stamp it had then.
        TCompareFilesContents compare(folder, backupFolder, unchanged);
        compare.start();
        compare.wait();
        for (const EqualFile &e : std::as_const(compare.FCommonSims))
            equal.insert(e.name.archive, e.stamp);
    }
    QList<ErasedFile> verified;
    for (const ErasedFile &f : files) {
        const QString path = folder + f.name;
        // A file already gone counts as verified; EraseVerifiedFiles then finds nothing to remove.
        if (!QFileInfo::exists(path)) {
            verified.append(f); // deleted before the kill
            continue;
        }
        const auto it = equal.constFind(f.name);
        // Looked up by exact name; a file goes only when its stamp during the compare equals the
        // recorded one.
        if (it != equal.constEnd() && *it == f.stamp) {
            verified.append(f);
            continue;
        }
        QString line;
        // Reasons in order: changed now or during the compare, then backup gone, then unequal
        // bytes.
        if (StampOf(path) != f.stamp || it != equal.constEnd()) {
            line = QStringLiteral("seit dem Vergleich geändert: ") + f.name;
            say(1,
                QStringLiteral("[M08 0032] Datei seit dem Vergleich geändert, nicht gelöscht: ")
                    + path);
        } else if (backupFolder.isEmpty()
            || !QFileInfo::exists(QDir(backupFolder).filePath(backupOf(f)))) {
            line = QStringLiteral("nicht im Backup: ") + f.name;
            say(1,
                QStringLiteral("[M08 0032] Datei nicht mehr im Backup, nicht gelöscht: ") + path);
        } else {
            line = QStringLiteral("verschieden: ") + f.name;
            say(1,
                QStringLiteral("[M08 0032] Datei stimmt nicht mehr mit dem Backup überein, "
                               "nicht gelöscht: ")
                    + path);
        }
        kept << line;
        keptNames.insert(f.name.toCaseFolded());
    }
    return verified;
}

// Finishes or drops one deletion record of a process that is gone.
void settleErasure(const QJsonObject &o)
{
    const int dirId = o.value(QStringLiteral("dirId")).toInt();
    const QString folder = field(o, "folder");
    // Any other mark, also the empty one of a deleted row, drops the record.
    if (erasedMark(dirId) != QLatin1String("Y")) {
        // The mark never became durable, so no original was deleted yet.
        say(0, QStringLiteral("[M08 0058] Abgebrochenes Löschen verworfen, nichts gelöscht: ")
                + folder);
        return;
    }
    QList<ErasedFile> files;
    for (const QJsonValue &v : o.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        files.append(
            { field(f, "name"), { field(f, "size").toLongLong(), field(f, "mtimeNs").toLongLong() },
                field(f, "backup") });
    }
    QStringList previews;
    for (const QJsonValue &v : o.value(QStringLiteral("previews")).toArray())
        previews << v.toString();

    // The medium may have changed between the kill and now: what no longer matches it stays,
    // with its preview.
    QStringList kept;
    QSet<QString> keptNames;
    const QList<ErasedFile> verified
        = StillVerified(folder, field(o, "backupFolder"), files, kept, keptNames);
    QStringList keptPreviews;
    // A kept original keeps its preview; names are matched case-folded, as keptNames holds them.
    for (const QString &name : std::as_const(previews))
        if (!keptNames.contains(name.toCaseFolded()))
            keptPreviews << name;
    // Stamps are checked again right before each removal; files changed since the second compare
    // come back as this count.
    const int changed = EraseVerifiedFiles(folder, verified, keptPreviews);
    if (changed > 0)
        kept << QStringLiteral("%1 weitere seit dem Vergleich geändert").arg(changed);
    if (kept.isEmpty()) {
        say(0, QStringLiteral("[M08 0058] Abgebrochenes Löschen beendet: ") + folder);
        return;
    }
    // Resetting to "N" makes the directory count as not deleted, so a new compare is needed.
    setErasedMark(dirId, QStringLiteral("N"));
    say(0,
        QStringLiteral("[M08 0058] Abgebrochenes Löschen beendet, Originale geändert oder "
                       "abweichend vom Backup, Verzeichnis nicht als gelöscht markiert: ")
            + folder);
    // A long list would make the box taller than the screen.
    if (kept.size() > 10)
        kept = kept.mid(0, 10) << QStringLiteral("…");
    dialogs::MessageDlg(QStringLiteral("Das unterbrochene Löschen der archivierten Bilder in %1 "
                                       "wurde beendet. Bilder, die nicht mehr mit dem Backup "
                                       "übereinstimmen, wurden nicht gelöscht:\n%2\nDas "
                                       "Verzeichnis ist nicht als gelöscht markiert. Bitte "
                                       "vergleichen Sie erneut.")
                            .arg(folder, kept.join(QLatin1Char('\n'))),
        dialogs::MsgType::Warning, dialogs::Buttons::Ok);
}

} // namespace

// Holds the erasure records and the pending placements; the records and the settling both use it.
QString ArchiveWorkFolder()
{
    return QDir(paths::appDataDir()).filePath(QStringLiteral("Archivpflege"));
}

// --- Deletion -----------------------------------------------------------------------------

ErasureRecord::ErasureRecord(int DirId, const QString &Folder, const QString &BackupFolder,
    const QList<ErasedFile> &Files, const QStringList &Previews)
    : m_dirId(DirId)
    , m_folder(Folder)
    , m_backupFolder(BackupFolder)
    , m_files(Files)
    , m_previews(Previews)
{
    const QString folder = ArchiveWorkFolder();
    QDir().mkpath(folder);
    // Process id and a random 64-bit number in hex keep the names of concurrent runs apart; the
    // suffix is what the settling lists.
    m_file = QDir(folder).filePath(QStringLiteral("erase-%1-%2")
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(QRandomGenerator::global()->generate64(), 0, 16)
        + ErasureSuffix);
}

void ErasureRecord::write()
{
    QJsonArray files;
    for (const ErasedFile &f : std::as_const(m_files))
        files.append(QJsonObject { { QStringLiteral("name"), f.name },
            // As text: a JSON number (a double) would round the nanoseconds.
            { QStringLiteral("size"), QString::number(f.stamp.size) },
            { QStringLiteral("mtimeNs"), QString::number(f.stamp.mtimeNs) },
            { QStringLiteral("backup"), f.backupName } });
    WriteRecordDurably(m_file,
        QJsonObject { { QStringLiteral("dirId"), m_dirId }, { QStringLiteral("folder"), m_folder },
            { QStringLiteral("backupFolder"), m_backupFolder }, { QStringLiteral("files"), files },
            { QStringLiteral("previews"), QJsonArray::fromStringList(m_previews) },
            { QStringLiteral("pid"), double(QCoreApplication::applicationPid()) } });
}

// Once the record is deleted, settling finds nothing left of this deletion.
void ErasureRecord::remove() { RemoveFileDurably(m_file); }

// folder is joined with names without a delimiter, so it must end with one. Each file goes only
// while its stamp still matches; one that did not go and still exists is counted and logged, one
// already gone is not. Then named previews, LoRes when empty, Archiv.htm and the folder itself
// when empty are removed.
int EraseVerifiedFiles(
    const QString &folder, const QList<ErasedFile> &files, const QStringList &previews)
{
    int kept = 0;
    for (const ErasedFile &file : files) {
        const QString path = folder + file.name;
        const bool removed = StampOf(path) == file.stamp && RemoveFileDurably(path);
        if (!removed && QFileInfo::exists(path)) {
            ++kept;
            say(1, QStringLiteral("[M08 0032] Datei seit dem Vergleich geändert, nicht gelöscht: ")
                    + path);
        }
    }
    for (const QString &name : previews) {
        const QString preview = folder + QStringLiteral("LoRes/") + GetJPGName(name);
        if (QFileInfo::exists(preview))
            QFile::remove(preview);
    }
    if (IsDirEmpty(folder + QStringLiteral("LoRes")))
        QDir().rmdir(folder + QStringLiteral("LoRes"));
    // Archiv.htm is removed before the last empty test so that it does not keep the folder.
    if (QFileInfo::exists(folder + QStringLiteral("Archiv.htm")))
        QFile::remove(folder + QStringLiteral("Archiv.htm"));
    if (IsDirEmpty(folder))
        QDir().rmdir(folder);
    return kept;
}

// --- Settling -------------------------------------------------------------------------------

int SettleInterruptedArchiveWork()
{
    // Without a database neither marks nor rows can be checked, so nothing is settled.
    if (!DM || !DM->DB_Bild.connected())
        return 0;
    const QString folder = ArchiveWorkFolder();
    if (!QFileInfo(folder).isDir())
        return 0;

    // A moved picture's row is committed when it names the new directory and the new name (the
    // move records name no row id).
    const auto rowAtNewPlace = [](int dirId, const QString &fileName, int) {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringList { QStringLiteral("select count(*) from BILDER"),
            QStringLiteral("where B_DIR_ID = :DirID and B_FILENAME = :FileName") });
        q.paramByName(QStringLiteral("DirID")).setInteger(dirId);
        q.paramByName(QStringLiteral("FileName")).setString(fileName);
        q.execQuery();
        return !q.eof() && q.field(0).asInteger() > 0;
    };
    // Placements are settled before erasures; settled starts with their count.
    int settled = SettlePendingPlacements(folder, rowAtNewPlace,
        [](const QString &line) { say(0, QStringLiteral("[M08 0057] ") + line); });

    const QDir dir(folder);
    for (const QString &name :
        dir.entryList({ QStringLiteral("*") + ErasureSuffix }, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        // A record whose owning process still runs is left for it.
        if (RecordOwnerAlive(qint64(o.value(QStringLiteral("pid")).toDouble())))
            continue;
        // A record that does not parse gives an empty object: it is not settled but still deleted
        // and counted.
        if (!o.isEmpty())
            settleErasure(o);
        RemoveFileDurably(file.fileName());
        ++settled;
    }
    return settled;
}

} // namespace archive
