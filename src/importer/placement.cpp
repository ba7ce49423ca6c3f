#include "importer/placement.h"

#include "platform/imaging/imaging.h"
#include "platform/paths/paths.h"
#include "platform/paths/writefailure.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <climits>
#include <fcntl.h>
#include <stdexcept>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A failed step of the placement with the system's reason, so that a full disk is told apart
// from a missing folder in the log.
[[noreturn]] void failed(const char *what, const QString &path, int error)
{
    const QString reason = paths::systemErrorText(error);
    throw PlacementError(
        QString::fromUtf8(what) + path + QStringLiteral(": ") + reason, reason, error, path);
}

// A failure reading the source is the source's alone.
[[noreturn]] void sourceFailed(const QString &source, int error)
{
    const QString reason = paths::systemErrorText(error);
    throw PlacementError(QStringLiteral("Datei kann nicht gelesen werden: ") + source
            + QStringLiteral(": ") + reason,
        reason, -error, source);
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString folderOf(const QString &path) { return QFileInfo(path).absolutePath(); }

// Creates the new, empty staging file; its descriptor.
int createStaged(const QString &staged)
{
    if (const int injected = paths::injectedWriteError(staged))
        failed("Kopie kann nicht angelegt werden: ", staged, injected);
    const int fd
        = ::open(QFile::encodeName(staged).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        failed("Kopie kann nicht angelegt werden: ", staged, errno);
    return fd;
}

// Makes the staging file reach the disk and closes it; a copy that cannot is removed.
void flushStaged(int fd, const QString &staged)
{
    int error = 0;
    if (::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(QFile::encodeName(staged).constData());
        failed("Kopie kann nicht geschrieben werden: ", staged, error);
    }
}

// Writes the bytes (or what the source descriptor holds from its start) into the staging file;
// the descriptor stays open for flushStaged. A failed copy is closed and removed. Md5 gets the
// digest of what was written.
void writeStaged(int fd, const QString &staged, const QString &source, const QByteArray *content,
    int sourceFd, QCryptographicHash *md5, qint64 *written, QByteArray *release)
{
    const QByteArray name = QFile::encodeName(staged);
    bool ok = true;
    int error = EIO;
    int readError = 0;
    qint64 total = 0;
    const auto writeAll = [&](const char *data, qint64 size) {
        if (md5)
            md5->addData(QByteArrayView(data, size));
        total += size;
        if (!ok)
            return;
        error = paths::writeFully(fd, data, size, staged);
        ok = error == 0;
    };
    if (content) {
        writeAll(content->constData(), content->size());
        // Written: the memory goes before the wait for the disk.
        if (release && ok)
            *release = QByteArray();
    } else {
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (off_t offset = 0;;) {
            const ssize_t n = ::pread(sourceFd, block.data(), size_t(block.size()), offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                readError = errno;
                ok = false;
            }
            if (n <= 0 || !ok)
                break;
            offset += n;
            writeAll(block.constData(), n);
        }
    }
    if (!ok) {
        ::close(fd);
        ::unlink(name.constData());
        if (readError != 0)
            sourceFailed(source, readError);
        failed("Kopie kann nicht geschrieben werden: ", staged, error);
    }
    if (written)
        *written = total;
}

// Creates the staging file, fills and flushes it (writeStaged); the identity of the new file.
// With unflushed, the flush is left to the caller, who gets the open descriptor there.
FileIdentity makeStaged(const QString &staged, const QString &source, const QByteArray *content,
    int sourceFd, QCryptographicHash *md5, qint64 *written, QByteArray *release,
    int *unflushed = nullptr)
{
    const int fd = createStaged(staged);
    importsteps::reached("created");
    FileIdentity identity;
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        identity = { quint64(st.st_dev), quint64(st.st_ino) };
    writeStaged(fd, staged, source, content, sourceFd, md5, written, release);
    if (unflushed)
        *unflushed = fd;
    else
        flushStaged(fd, staged);
    return identity;
}

// A short hidden staging name: the file's own name may already fill a name component.
QString stagingName(const QString &folder)
{
    return QDir::cleanPath(folder) + QStringLiteral("/.import-%1.tmp")
                                         .arg(QRandomGenerator::global()->generate64(), 16, 16,
                                             QLatin1Char('0'));
}

// What became of giving a staged file its final name.
enum class Naming {
    Named,
    Taken, // the name exists
    OtherFileSystem, // the target folder lies on another file system than the staged file
};

// Gives the staged file its final name unless that name exists.
Naming publishNoReplace(const QString &staged, const QString &final)
{
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(final);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return Naming::Named;
    if (errno == EEXIST)
        return Naming::Taken;
    if (errno == EXDEV)
        return Naming::OtherFileSystem;
    // File systems without the no-replace rename: a hard link fails on an existing name too.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return Naming::Named;
    }
    if (errno == EEXIST)
        return Naming::Taken;
    if (errno == EXDEV)
        return Naming::OtherFileSystem;
    failed("Kopie kann nicht benannt werden: ", final, errno);
}

bool entryExists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool processAlive(qint64 pid)
{
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Whether the file at path is the one of the recorded identity.
bool sameFile(const QString &path, quint64 device, quint64 inode)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && quint64(st.st_dev) == device
        && quint64(st.st_ino) == inode;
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
    o[QStringLiteral("rowId")] = m_record.RowId;
    o[QStringLiteral("device")] = QString::number(m_record.Device);
    o[QStringLiteral("inode")] = QString::number(m_record.Inode);
    WriteRecordDurably(m_record.File, o);
    m_written = true;
}

void WriteRecordDurably(const QString &File, const QJsonObject &Record)
{
    if (const int error = paths::saveFileAtomically(File, QJsonDocument(Record).toJson()))
        failed("Vermerk kann nicht geschrieben werden: ", File, error);
    // The file reached the disk; its folder entry must as well.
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
        r.RowId = o.value(QStringLiteral("rowId")).toInt(-1);
        r.Device = o.value(QStringLiteral("device")).toString().toULongLong();
        r.Inode = o.value(QStringLiteral("inode")).toString().toULongLong();
        r.File = file.fileName();
        records.append(r);
    }
    return records;
}

// --- Copies ---------------------------------------------------------------------------------

void SyncFolder(const QString &Folder) { syncFolder(Folder); }

bool PlacementError::fileAlone() const
{
    // A negative number is an error reading the source; a name too long is the name's.
    return Error < 0 || Error == ENAMETOOLONG;
}

FileIdentity IdentityOf(const QString &Path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(Path).constData(), &st) != 0)
        return {};
    return { quint64(st.st_dev), quint64(st.st_ino) };
}

bool RemoveFileDurably(const QString &Path)
{
    if (!QFileInfo::exists(Path) && !QFileInfo(Path).isSymLink())
        return true;
    if (!QFile::remove(Path))
        return false;
    syncFolder(folderOf(Path));
    return true;
}

QString CandidateName(const QString &FileName, int n)
{
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? FileName.left(dot) : FileName;
    const QString ext = dot > 0 ? FileName.mid(dot) : QString();
    const QString number = n > 0 ? QString::number(n) : QString();
    constexpr qsizetype NameMax = NAME_MAX;
    while (!stem.isEmpty()
        && QFile::encodeName(stem + number + ext).size() > NameMax) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + number + ext;
}

StagedCopy::StagedCopy(StagedCopy &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_identity(other.m_identity)
    , m_record(std::move(other.m_record))
    , m_fd(std::exchange(other.m_fd, -1))
{
}

StagedCopy &StagedCopy::operator=(StagedCopy &&other) noexcept
{
    if (this != &other) {
        discard();
        m_path = std::move(other.m_path);
        m_identity = other.m_identity;
        m_record = std::move(other.m_record);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void StagedCopy::flush()
{
    if (m_fd < 0)
        return;
    try {
        flushStaged(std::exchange(m_fd, -1), m_path);
    } catch (...) {
        // The copy is gone already; its record follows it.
        m_record->remove();
        m_record.reset();
        throw;
    }
    importsteps::reached("staged");
}

std::unique_ptr<PendingPlacement> StagedCopy::takeRecord() { return std::move(m_record); }

void StagedCopy::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_record)
        return;
    // The file first: a record left alone names nothing that could be lost.
    RemoveFileDurably(m_path);
    m_record->remove();
    m_record.reset();
}

StagedCopy StageCopy(const QString &Source, bool Move, const QByteArray *Content, int SourceFd,
    const QString &StagingFolder, const QString &RecordFolder, QByteArray *Md5, qint64 *Written,
    QByteArray *Release)
{
    StagedCopy copy;
    auto record = std::make_unique<PendingPlacement>(RecordFolder);
    const QString staged = stagingName(StagingFolder);
    {
        // The staging name is on record before the file exists: a process killed right after
        // creating it leaves a file the next opening knows of and removes.
        PendingRecord &r = record->record();
        r.Source = Source;
        r.Move = Move;
        r.RowId = 0; // no row yet
        r.Temporary = staged;
        record->write();
    }
    importsteps::reached("recorded");
    QCryptographicHash md5(QCryptographicHash::Md5);
    try {
        copy.m_identity = makeStaged(staged, Source, Content, SourceFd, Md5 ? &md5 : nullptr,
            Written, Release, &copy.m_fd);
    } catch (...) {
        record->remove();
        throw;
    }
    if (Md5)
        *Md5 = md5.result().toHex().toUpper();
    copy.m_path = staged;
    copy.m_record = std::move(record);
    return copy;
}

namespace {

// A staged copy whose target folder lies on another file system (a disk mounted into the
// archive, a folder that links to another disk) cannot be renamed there: it is copied again,
// staged beside its final name, from the staged copy itself, which goes first. The source stays
// untouched until the row is committed, so a process killed between the two copies loses
// nothing: the record names either the first staging file or the second one.
QString restageBeside(const QString &Staged, const FileIdentity &Identity, const QString &Folder,
    const QString &FileName, PendingPlacement *Pending, const std::function<void(int)> &NameClash)
{
    struct stat st {};
    paths::PlainFileRefusal refusal = paths::PlainFileRefusal::None;
    const int fd = paths::openPlainFile(Staged, true, &st, &refusal);
    if (fd < 0)
        failed("Kopie kann nicht gelesen werden: ", Staged,
            refusal == paths::PlainFileRefusal::CannotOpen ? errno : ESTALE);
    if (quint64(st.st_dev) != Identity.Device || quint64(st.st_ino) != Identity.Inode) {
        ::close(fd);
        failed("Kopie kann nicht gelesen werden: ", Staged, ESTALE);
    }
    // Read through the descriptor from here on: the name may go before the new copy exists.
    RemoveFileDurably(Staged);
    importsteps::reached("restaging");
    try {
        const QString final = PublishCopy(Staged, nullptr, Folder, FileName, Pending, NameClash, fd);
        ::close(fd);
        return final;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

} // namespace

QString PublishStaged(const QString &Staged, const FileIdentity &Identity,
    const QString &TargetFolder, const QString &FileName, PendingPlacement *Pending,
    const std::function<void(int)> &NameClash)
{
    const QString folder = QDir::cleanPath(TargetFolder) + QLatin1Char('/');
    int n = 0;
    QString target = CandidateName(FileName, 0);
    const auto nextFree = [&] {
        while (entryExists(folder + target)) {
            ++n;
            if (NameClash)
                NameClash(n);
            target = CandidateName(FileName, n);
        }
    };
    nextFree();
    for (;;) {
        // The final name and the copy's identity are on record before the copy gets the name:
        // only this import's own copy is ever taken back.
        if (Pending) {
            PendingRecord &r = Pending->record();
            r.Temporary = Staged;
            r.Final = folder + target;
            r.Device = Identity.Device;
            r.Inode = Identity.Inode;
            Pending->write();
            importsteps::reached("named");
        }
        const Naming naming = publishNoReplace(Staged, folder + target);
        if (naming == Naming::Named)
            break;
        if (naming == Naming::OtherFileSystem)
            return restageBeside(Staged, Identity, folder, FileName, Pending, NameClash);
        // Someone took the name meanwhile: the next free one.
        nextFree();
    }
    syncFolder(folder);
    importsteps::reached("published");
    return folder + target;
}

QString PublishCopy(const QString &Source, const QByteArray *Content, const QString &TargetFolder,
    const QString &FileName, PendingPlacement *Pending, const std::function<void(int)> &NameClash,
    int SourceFd)
{
    const QString folder = QDir::cleanPath(TargetFolder) + QLatin1Char('/');
    const QString staged = stagingName(folder);
    if (Pending) {
        // The staging name is on record before the file exists. No final name yet, so that
        // nothing but the staging file is ever taken for this import's.
        PendingRecord &r = Pending->record();
        if (r.RowId < 0)
            r.RowId = 0; // no row yet
        r.Temporary = staged;
        r.Final.clear();
        r.Device = 0;
        r.Inode = 0;
        Pending->write();
        importsteps::reached("recorded");
    }
    int source = SourceFd;
    bool ownSource = false;
    if (!Content && source < 0) {
        source = ::open(QFile::encodeName(Source).constData(), O_RDONLY | O_CLOEXEC);
        if (source < 0)
            sourceFailed(Source, errno);
        ownSource = true;
    }
    const auto closeSource = [&] {
        if (ownSource)
            ::close(source);
        ownSource = false;
    };
    FileIdentity identity;
    try {
        identity = makeStaged(staged, Source, Content, source, nullptr, nullptr, nullptr);
    } catch (...) {
        closeSource();
        throw;
    }
    closeSource();
    importsteps::reached("staged");
    try {
        return PublishStaged(staged, identity, folder, FileName, Pending, NameClash);
    } catch (...) {
        RemoveFileDurably(staged);
        throw;
    }
}

// --- Settling ---------------------------------------------------------------------------------

int SettlePendingPlacements(const QString &Folder,
    const std::function<bool(int DirId, const QString &FileName, int RowId)> &RowExists,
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
        const bool hasRow = !r.Final.isEmpty() && r.RowId != 0
            && RowExists(r.DirId, QFileInfo(r.Final).fileName(), r.RowId);
        // Whether the final name holds this import's copy: by the recorded identity, or for an
        // older record by content alone.
        const bool identified = r.Device != 0 || r.Inode != 0;
        const bool ownCopy = !r.Final.isEmpty()
            && (identified ? sameFile(r.Final, r.Device, r.Inode) : sameContent(r.Source, r.Final));
        if (!r.Temporary.isEmpty())
            RemoveFileDurably(r.Temporary);
        if (hasRow) {
            if (r.Move && QFileInfo::exists(r.Source)) {
                if (!ownCopy || !sameContent(r.Source, r.Final)) {
                    log(QStringLiteral("Archivdatei unvollständig, Quelle bleibt: ") + r.Source);
                } else {
                    for (const QString &companion : r.Companions)
                        RemoveFileDurably(companion);
                    RemoveFileDurably(r.Source);
                    log(QStringLiteral("Verschobene Quelle nach Abbruch gelöscht: ") + r.Source);
                }
            }
        } else if (ownCopy) {
            // The name was free when it was recorded, but another workstation may have taken it
            // meanwhile, even for the same picture: only this import's own copy goes.
            RemoveFileDurably(r.Final);
            log(QStringLiteral("Archivkopie ohne Datenbankeintrag entfernt: ") + r.Final);
        }
        RemoveFileDurably(r.File);
        ++settled;
    }
    return settled;
}
