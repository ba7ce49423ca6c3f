#include "archive/archivejournal.h"

#include "database/tdm.h"
#include "importer/archivedirectory.h"
#include "importer/placement.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace archive {

namespace {

const QString ErasureSuffix = QStringLiteral(".erasing");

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
    DM->T_Bild.commitRetaining();
}

// Finishes or drops one deletion record of a process that is gone.
void settleErasure(const QJsonObject &o)
{
    const int dirId = o.value(QStringLiteral("dirId")).toInt();
    const QString folder = field(o, "folder");
    if (erasedMark(dirId) != QLatin1String("Y")) {
        // The mark never became durable, so no original was deleted yet.
        say(0, QStringLiteral("[M08 0058] Abgebrochenes Löschen verworfen, nichts gelöscht: ")
                + folder);
        return;
    }
    QList<ErasedFile> files;
    for (const QJsonValue &v : o.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        files.append({ field(f, "name"),
            { field(f, "size").toLongLong(), field(f, "mtimeNs").toLongLong() } });
    }
    QStringList previews;
    for (const QJsonValue &v : o.value(QStringLiteral("previews")).toArray())
        previews << v.toString();
    if (EraseVerifiedFiles(folder, files, previews) > 0) {
        setErasedMark(dirId, QStringLiteral("N"));
        say(0, QStringLiteral("[M08 0058] Abgebrochenes Löschen beendet, Originale geändert, "
                              "Verzeichnis nicht als gelöscht markiert: ")
                + folder);
    } else {
        say(0, QStringLiteral("[M08 0058] Abgebrochenes Löschen beendet: ") + folder);
    }
}

} // namespace

QString ArchiveWorkFolder()
{
    return QDir(paths::appDataDir()).filePath(QStringLiteral("Archivpflege"));
}

// --- Deletion -----------------------------------------------------------------------------

ErasureRecord::ErasureRecord(
    int DirId, const QString &Folder, const QList<ErasedFile> &Files, const QStringList &Previews)
    : m_dirId(DirId)
    , m_folder(Folder)
    , m_files(Files)
    , m_previews(Previews)
{
    const QString folder = ArchiveWorkFolder();
    QDir().mkpath(folder);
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
            { QStringLiteral("mtimeNs"), QString::number(f.stamp.mtimeNs) } });
    WriteRecordDurably(m_file,
        QJsonObject { { QStringLiteral("dirId"), m_dirId }, { QStringLiteral("folder"), m_folder },
            { QStringLiteral("files"), files },
            { QStringLiteral("previews"), QJsonArray::fromStringList(m_previews) },
            { QStringLiteral("pid"), double(QCoreApplication::applicationPid()) } });
}

void ErasureRecord::remove() { RemoveFileDurably(m_file); }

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
    if (QFileInfo::exists(folder + QStringLiteral("Archiv.htm")))
        QFile::remove(folder + QStringLiteral("Archiv.htm"));
    if (IsDirEmpty(folder))
        QDir().rmdir(folder);
    return kept;
}

// --- Settling -------------------------------------------------------------------------------

int SettleInterruptedArchiveWork()
{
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
        if (RecordOwnerAlive(qint64(o.value(QStringLiteral("pid")).toDouble())))
            continue;
        if (!o.isEmpty())
            settleErasure(o);
        RemoveFileDurably(file.fileName());
        ++settled;
    }
    return settled;
}

} // namespace archive
