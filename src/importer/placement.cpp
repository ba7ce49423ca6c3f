#include "importer/placement.h"

#include "platform/imaging/imaging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString folderOf(const QString &path) { return QFileInfo(path).absolutePath(); }

// Writes the bytes (or the source's content in blocks) into a new file and flushes it to disk.
void writeStaged(const QString &staged, const QString &source, const QByteArray *content)
{
    const QByteArray name = QFile::encodeName(staged);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + staged.toStdString());
    bool ok = true;
    const auto writeAll = [&](const char *data, qint64 size) {
        while (ok && size > 0) {
            const ssize_t n = ::write(fd, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            data += n;
            size -= n;
        }
    };
    if (content) {
        writeAll(content->constData(), content->size());
    } else {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            ok = false;
        } else {
            QByteArray block(1 << 20, Qt::Uninitialized);
            for (;;) {
                const qint64 n = in.read(block.data(), block.size());
                if (n < 0)
                    ok = false;
                if (n <= 0 || !ok)
                    break;
                writeAll(block.constData(), n);
            }
        }
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    ::close(fd);
    if (!ok) {
        ::unlink(name.constData());
        throw std::runtime_error("cannot write " + staged.toStdString());
    }
}

// Gives the staged file its final name unless that name exists. False on a clash.
bool publishNoReplace(const QString &staged, const QString &final)
{
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(final);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // File systems without the no-replace rename: a hard link fails on an existing name too.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    throw std::runtime_error("cannot name " + final.toStdString());
}

bool processAlive(qint64 pid)
{
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool sameContent(const QString &a, const QString &b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    return fa.isFile() && fb.isFile() && fa.size() == fb.size()
        && imaging::md5HexOfFile(a) == imaging::md5HexOfFile(b) && !imaging::md5HexOfFile(a).isEmpty();
}

} // namespace

// --- Records --------------------------------------------------------------------------------

PendingPlacement::PendingPlacement(const QString &Folder)
{
    QDir().mkpath(Folder);
    m_record.Pid = QCoreApplication::applicationPid();
    m_record.File = QDir(Folder).filePath(QStringLiteral("import-%1-%2.pending")
                                               .arg(m_record.Pid)
                                               .arg(QRandomGenerator::global()->generate64(), 0, 16));
}

void PendingPlacement::write()
{
    QJsonObject o;
    o[QStringLiteral("source")] = m_record.Source;
    o[QStringLiteral("temporary")] = m_record.Temporary;
    o[QStringLiteral("final")] = m_record.Final;
    o[QStringLiteral("dirId")] = m_record.DirId;
    o[QStringLiteral("move")] = m_record.Move;
    o[QStringLiteral("companions")] = QJsonArray::fromStringList(m_record.Companions);
    o[QStringLiteral("pid")] = m_record.Pid;
    WriteRecordDurably(m_record.File, o);
    m_written = true;
}

void WriteRecordDurably(const QString &File, const QJsonObject &Record)
{
    QSaveFile file(File);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(Record).toJson()) < 0 || !file.commit())
        throw std::runtime_error("cannot write the record " + File.toStdString());
    // QSaveFile flushes the file; the folder entry must reach the disk as well.
    syncFolder(folderOf(File));
}

bool RecordOwnerAlive(qint64 Pid)
{
    return processAlive(Pid);
}

void PendingPlacement::remove()
{
    if (m_written)
        RemoveFileDurably(m_record.File);
    m_written = false;
}

QString PendingPlacement::folderIn(const QString &AppDataDir)
{
    return QDir(AppDataDir).filePath(QStringLiteral("Importe"));
}

QList<PendingRecord> PendingPlacement::readAll(const QString &Folder)
{
    QList<PendingRecord> records;
    const QDir dir(Folder);
    for (const QString &name :
        dir.entryList({ QStringLiteral("*.pending") }, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        if (o.isEmpty())
            continue;
        PendingRecord r;
        r.Source = o.value(QStringLiteral("source")).toString();
        r.Temporary = o.value(QStringLiteral("temporary")).toString();
        r.Final = o.value(QStringLiteral("final")).toString();
        r.DirId = o.value(QStringLiteral("dirId")).toInt();
        r.Move = o.value(QStringLiteral("move")).toBool();
        for (const QJsonValue &c : o.value(QStringLiteral("companions")).toArray())
            r.Companions.append(c.toString());
        r.Pid = qint64(o.value(QStringLiteral("pid")).toDouble());
        r.File = file.fileName();
        records.append(r);
    }
    return records;
}

// --- Copies ---------------------------------------------------------------------------------

bool RemoveFileDurably(const QString &Path)
{
    if (!QFileInfo::exists(Path) && !QFileInfo(Path).isSymLink())
        return true;
    if (!QFile::remove(Path))
        return false;
    syncFolder(folderOf(Path));
    return true;
}

QString PublishCopy(const QString &Source, const QByteArray *Content, const QString &TargetFolder,
    const QString &FileName, PendingPlacement *Pending, const std::function<void(int)> &NameClash)
{
    const QString folder = QDir::cleanPath(TargetFolder) + QLatin1Char('/');
    const QString staged = folder + QStringLiteral(".") + FileName
        + QStringLiteral(".%1.importing").arg(QRandomGenerator::global()->generate64(), 0, 16);
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? FileName.left(dot) : FileName;
    const QString ext = dot > 0 ? FileName.mid(dot) : QString();

    QString target = FileName;
    int n = 0;
    const auto nextFree = [&] {
        while (QFileInfo::exists(folder + target) || QFileInfo(folder + target).isSymLink()) {
            ++n;
            if (NameClash)
                NameClash(n);
            target = stem + QString::number(n) + ext;
        }
    };
    nextFree();
    if (Pending) {
        Pending->record().Temporary = staged;
        Pending->record().Final = folder + target;
        Pending->write();
    }
    writeStaged(staged, Source, Content);
    importsteps::reached("staged");
    try {
        for (;;) {
            if (publishNoReplace(staged, folder + target))
                break;
            // Someone took the name meanwhile: the next free one, recorded before it is used.
            nextFree();
            if (Pending) {
                Pending->record().Final = folder + target;
                Pending->write();
            }
        }
    } catch (...) {
        RemoveFileDurably(staged);
        throw;
    }
    syncFolder(folder);
    importsteps::reached("published");
    return folder + target;
}

// --- Settling ---------------------------------------------------------------------------------

int SettlePendingPlacements(const QString &Folder,
    const std::function<bool(int DirId, const QString &FileName)> &RowExists,
    const std::function<void(const QString &Line)> &Log)
{
    int settled = 0;
    const auto log = [&](const QString &line) {
        if (Log)
            Log(line);
    };
    for (const PendingRecord &r : PendingPlacement::readAll(Folder)) {
        if (processAlive(r.Pid))
            continue; // another running program is still at it
        const bool hasRow = !r.Final.isEmpty() && RowExists(r.DirId, QFileInfo(r.Final).fileName());
        if (!r.Temporary.isEmpty())
            RemoveFileDurably(r.Temporary);
        if (hasRow) {
            if (r.Move && QFileInfo::exists(r.Source)) {
                if (!sameContent(r.Source, r.Final)) {
                    log(QStringLiteral("Archivdatei unvollständig, Quelle bleibt: ") + r.Source);
                } else {
                    for (const QString &companion : r.Companions)
                        RemoveFileDurably(companion);
                    RemoveFileDurably(r.Source);
                    log(QStringLiteral("Verschobene Quelle nach Abbruch gelöscht: ") + r.Source);
                }
            }
        } else if (!r.Final.isEmpty() && sameContent(r.Source, r.Final)) {
            // The name was free when it was recorded; only a file with the source's content is
            // this import's copy (another program may have taken the name meanwhile).
            RemoveFileDurably(r.Final);
            log(QStringLiteral("Archivkopie ohne Datenbankeintrag entfernt: ") + r.Final);
        }
        RemoveFileDurably(r.File);
        ++settled;
    }
    return settled;
}
