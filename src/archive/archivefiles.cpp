/*
 * Compares an archived original with its backup byte by byte, lists and matches two folders,
 * judges whether the originals may be deleted, and copies or moves one picture with a read-back
 * check. Copy and move go through the replaceable FileOps() pair. CopyPictureChecked writes a
 * "<target>.part" file, checks it with CompareFileContents and only then renames it, and the
 * cross-device branch of the default move calls CopyPictureChecked in turn. ListFolderFiles feeds
 * CompareFileLists, whose one-sided and differing names JudgeCompare weighs.
 */
#include "archivefiles.h"

#include "platform/paths/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {

namespace {

// Large blocks keep the read-ahead of both media busy; the compare is bound by the media.
constexpr qint64 CompareBlock = 1024 * 1024;

// Every POSIX call here takes the path in the local 8-bit file name encoding; each call encodes
// afresh.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Closes its descriptor when it leaves scope, so every early return of a compare closes both
// files; copying is deleted so that no descriptor is closed twice.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    { }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Reads until size bytes are there, the file ends or an error occurs; -1 on an error.
qint64 readFully(int fd, char *buffer, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file: the caller sees a count below size and treats the file as shorter than its
        // stat said.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// Flushes first because the kernel drops only pages already written back; both results are
// ignored.
void forgetCachedPages(int fd)
{
    // A read-only medium refuses the flush; its pages are clean anyway.
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

// Uses lstat, so a symbolic link counts even when it points nowhere, and a dangling link makes a
// target count as taken.
bool existsOrLink(const QString &path)
{
    struct stat st {};
    return ::lstat(encoded(path).constData(), &st) == 0;
}

// Appends relative names, prefix carrying the path from the listed root ("a/b/" two levels down).
// Only entries reported as folders are descended into, so a link to a folder is listed as a file.
// errno is reset before every readdir because only errno tells its end from an error.
bool listInto(const QString &folder, const QString &prefix, bool subFolders, QStringList &files)
{
    DIR *dir = ::opendir(encoded(folder).constData());
    if (!dir)
        return false;
    bool ok = true;
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            errno = 0;
            continue;
        }
        const QString fileName = QFile::decodeName(name);
        const QString path = folder + QLatin1Char('/') + fileName;
        bool isDir = entry->d_type == DT_DIR;
        // When the type is left open, lstat decides; if lstat fails, st stays zeroed, so the entry
        // is listed as a file and the listing reports failure.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat(encoded(path).constData(), &st) != 0)
                ok = false;
            isDir = S_ISDIR(st.st_mode);
        }
        if (!isDir)
            files << prefix + fileName;
        else if (subFolders)
            ok = listInto(path, prefix + fileName + QLatin1Char('/'), true, files) && ok;
        errno = 0;
    }
    if (errno != 0)
        ok = false;
    ::closedir(dir);
    return ok;
}

// Renames without replacing an existing target.
bool renameNoReplace(const QString &from, const QString &to)
{
    // With RENAME_NOREPLACE an existing target makes the call fail with EEXIST, both files left as
    // they were.
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(),
            RENAME_NOREPLACE)
        == 0)
        return true;
    // Only an unsupported flag or call falls back; any other error returns false with errno kept.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: the gap between the test and the rename is accepted.
    if (existsOrLink(to))
        return false;
    return ::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

struct DevIno
{
    dev_t dev;
    ino_t ino;
};

// stat follows links, so a link to a folder yields that folder's device and inode.
bool devIno(const QString &path, DevIno &out)
{
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) != 0)
        return false;
    out = { st.st_dev, st.st_ino };
    return true;
}

// inner is outer or lies below it.
bool sameOrInside(const QString &inner, const QString &outer)
{
    // Canonical paths resolve links and ".."; a path that does not exist gives an empty string and
    // so false.
    const QString in = QFileInfo(inner).canonicalFilePath();
    const QString out = QFileInfo(outer).canonicalFilePath();
    if (in.isEmpty() || out.isEmpty())
        return false;
    // The added delimiter keeps "/data/ab" from counting as inside "/data/a"; the test on out's
    // own slash covers the root "/".
    if (in == out || in.startsWith(out.endsWith(QLatin1Char('/')) ? out : out + QLatin1Char('/')))
        return true;
    // A bind mount shows one folder under two paths: compare the folders themselves.
    DevIno target {};
    if (!devIno(out, target))
        return false;
    QString path = in;
    // Walks up from inner: for "/mnt/x/y" it checks /mnt/x/y, /mnt/x, /mnt and /, stopping at the
    // first that is outer. lastIndexOf gives 0 for "/mnt", which steps to "/".
    for (;;) {
        DevIno here {};
        if (devIno(path, here) && here.dev == target.dev && here.ino == target.ino)
            return true;
        if (path == QLatin1String("/") || path.isEmpty())
            return false;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        path = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    }
}

} // namespace

// The backup is examined with lstat before it is opened, so a link is judged without being
// followed; O_NOFOLLOW turns a link that appears between the two calls into ELOOP, again
// Different.
FileCompare CompareFileContents(const QString &original, const QString &backup)
{
    struct stat linkInfo {};
    if (::lstat(encoded(backup).constData(), &linkInfo) != 0)
        return FileCompare::Unreadable;
    if (S_ISLNK(linkInfo.st_mode))
        return FileCompare::Different;
    if (!S_ISREG(linkInfo.st_mode))
        return FileCompare::Unreadable;

    FileDescriptor a(::open(encoded(original).constData(), O_RDONLY | O_CLOEXEC));
    if (!a.valid())
        return FileCompare::Unreadable;
    FileDescriptor b(::open(encoded(backup).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!b.valid())
        return errno == ELOOP ? FileCompare::Different : FileCompare::Unreadable;
    struct stat sa {}, sb {};
    // fstat checks the very files that will be read, not the paths again.
    if (::fstat(a.get(), &sa) != 0 || ::fstat(b.get(), &sb) != 0 || !S_ISREG(sa.st_mode)
        || !S_ISREG(sb.st_mode))
        return FileCompare::Unreadable;
    // A hard link or the same path twice is no backup at all.
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return FileCompare::Different;
    if (sa.st_size != sb.st_size)
        return FileCompare::Different;

    forgetCachedPages(b.get());
    ::posix_fadvise(a.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(b.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    // At least one byte so the buffers exist for an empty file, which then skips the loop and is
    // Equal. A 2.5 MiB file is read in blocks of 1 MiB, 1 MiB and 0.5 MiB.
    const qint64 block = std::min<qint64>(CompareBlock, std::max<qint64>(sa.st_size, 1));
    std::unique_ptr<char[]> bufferA(new char[static_cast<size_t>(block)]);
    std::unique_ptr<char[]> bufferB(new char[static_cast<size_t>(block)]);
    qint64 remaining = sa.st_size;
    while (remaining > 0) {
        const qint64 n = std::min(block, remaining);
        // A short read means a side shrank or failed after fstat: Unreadable, not Different.
        if (readFully(a.get(), bufferA.get(), n) != n || readFully(b.get(), bufferB.get(), n) != n)
            return FileCompare::Unreadable;
        if (std::memcmp(bufferA.get(), bufferB.get(), static_cast<size_t>(n)) != 0)
            return FileCompare::Different;
        remaining -= n;
    }
    // Leave no trace of the backup in memory either: the next compare reads it afresh.
    ::posix_fadvise(b.get(), 0, 0, POSIX_FADV_DONTNEED);
    return FileCompare::Equal;
}

// Modification time in nanoseconds: 2 s and 5 ns give 2000000005. A missing or non-regular file
// gives the default stamp.
FileStamp StampOf(const QString &path)
{
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return { static_cast<qint64>(st.st_size),
        static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec };
}

bool DropFromPageCache(const QString &path)
{
    FileDescriptor fd(::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    forgetCachedPages(fd.get());
    return true;
}

// Trailing delimiters are cut but never below one character: "/data//" lists "/data", "/" stays
// "/".
bool ListFolderFiles(const QString &folder, bool subFolders, QStringList &files)
{
    files.clear();
    QString root = folder;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    const bool ok = listInto(root, QString(), subFolders, files);
    std::sort(files.begin(), files.end(),
        [](const QString &x, const QString &y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
    return ok;
}

// Indexes files2 by case-folded name; each name of files1 takes an untaken entry of the same
// folded name, the exact spelling when one is untaken, else the first met. With "A.jpg" then
// "a.jpg" on the left and only "a.jpg" on the right, "A.jpg" takes it and "a.jpg" goes to
// additionals1.
void CompareFileLists(const QStringList &files1, const QStringList &files2,
    QStringList &additionals1, QStringList &additionals2, QList<CommonName> &commons)
{
    additionals1.clear();
    additionals2.clear();
    commons.clear();
    QMultiHash<QString, qsizetype> byFolded;
    for (qsizetype i = 0; i < files2.size(); ++i)
        byFolded.insert(files2[i].toCaseFolded(), i);
    QList<bool> taken(files2.size(), false);
    for (const QString &name : files1) {
        qsizetype match = -1;
        for (auto it = byFolded.constFind(name.toCaseFolded());
             it != byFolded.constEnd() && it.key() == name.toCaseFolded(); ++it) {
            if (taken[it.value()])
                continue;
            if (files2[it.value()] == name) {
                match = it.value();
                break;
            }
            if (match < 0)
                match = it.value();
        }
        if (match < 0) {
            additionals1 << name;
            continue;
        }
        taken[match] = true;
        commons.append({ name, files2[match] });
    }
    for (qsizetype i = 0; i < files2.size(); ++i)
        if (!taken[i])
            additionals2 << files2[i];
}

bool IsBackupProtocolName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^Backup_[0-9]{8}\\.txt$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

// An unfinished compare returns the default verdict: ok false, no names. htmlOld is reported only
// when nothing else failed.
CompareVerdict JudgeCompare(const QStringList &archiveOnly, const QStringList &backupOnly,
    const QStringList &different, bool complete, const QStringList &cataloguedNames)
{
    CompareVerdict verdict;
    if (!complete)
        return verdict;
    QSet<QString> catalogued;
    for (const QString &name : cataloguedNames)
        catalogued.insert(name.toCaseFolded());
    bool htmlOld = false;
    // The catalogue is checked first, so a catalogued "Archiv.htm" or protocol-like name always
    // fails.
    const auto tolerated = [&](const QString &name, bool backupSide) {
        if (catalogued.contains(name.toCaseFolded()))
            return false;
        if (name.compare(QLatin1String("Archiv.htm"), Qt::CaseInsensitive) == 0) {
            htmlOld = true;
            return true;
        }
        return backupSide && IsBackupProtocolName(name);
    };
    for (const QString &name : archiveOnly)
        if (!tolerated(name, false))
            verdict.archiveOnly << name;
    for (const QString &name : backupOnly)
        if (!tolerated(name, true))
            verdict.backupOnly << name;
    for (const QString &name : different)
        if (!tolerated(name, false))
            verdict.different << name;
    verdict.ok
        = verdict.archiveOnly.isEmpty() && verdict.backupOnly.isEmpty() && verdict.different.isEmpty();
    verdict.htmlOld = verdict.ok && htmlOld;
    return verdict;
}

bool FolderIsOrInside(const QString &inner, const QString &outer)
{
    return sameOrInside(inner, outer);
}

bool FoldersOverlap(const QString &folder1, const QString &folder2)
{
    return sameOrInside(folder1, folder2) || sameOrInside(folder2, folder1);
}

FileOperations DefaultFileOps()
{
    FileOperations ops;
    ops.copy = [](const QString &from, const QString &to) {
        // An existing file or link is refused with EEXIST before copyNewFile runs.
        if (existsOrLink(to)) {
            errno = EEXIST;
            return false;
        }
        bool sourceFailed = false;
        const int error = paths::copyNewFile(from, to, &sourceFailed);
        // The side that failed: a source that cannot be read is no failed write.
        errno = sourceFailed ? 0 : error;
        return error == 0;
    };
    // The cross-device branch copies through FileOps().copy, so a replaced copy affects moves too.
    ops.move = [](const QString &from, const QString &to) {
        if (renameNoReplace(from, to))
            return true;
        if (errno != EXDEV)
            return false;
        // Another file system: a checked copy, then the original goes.
        return CopyPictureChecked(from, to, false) == CopyOutcome::Copied && QFile::remove(from);
    };
    return ops;
}

// Built on first use; the reference is writable, so a replacement lasts until it is changed again.
FileOperations &FileOps()
{
    static FileOperations ops = DefaultFileOps();
    return ops;
}

CopyOutcome CopyPictureChecked(const QString &source, const QString &target, bool replaceDifferent,
    paths::WriteFailure *writeFailure)
{
    if (writeFailure)
        *writeFailure = {};
    if (!QFileInfo(source).isFile())
        return CopyOutcome::SourceMissing;
    // Equal bytes in an existing target end here without a copy.
    if (existsOrLink(target)) {
        if (CompareFileContents(source, target) == FileCompare::Equal)
            return CopyOutcome::AlreadyEqual;
        if (!replaceDifferent)
            return CopyOutcome::ExistsDifferent;
    }
    const QString part = target + QStringLiteral(".part");
    // A leftover part file is removed because copy refuses an existing target.
    if (existsOrLink(part))
        QFile::remove(part);
    const auto fail = [&] {
        QFile::remove(part);
        return CopyOutcome::Failed;
    };
    // A write into the target's folder that failed, told by its cause.
    const auto failedWrite = [&](int error) {
        if (writeFailure)
            *writeFailure = paths::classifyWriteFailure(target, error, QFileInfo(source).size());
        return fail();
    };
    errno = 0;
    if (!FileOps().copy(source, part)) {
        // No error number: the source could not be read, or the cause is not known.
        const int error = errno;
        return error == 0 ? fail() : failedWrite(error);
    }
    if (CompareFileContents(source, part) != FileCompare::Equal)
        return fail();
    // Without replaceDifferent, a target that appeared since the check fails the rename with
    // EEXIST, which counts as a plain failure with no write cause.
    const bool renamed = replaceDifferent
        ? ::rename(encoded(part).constData(), encoded(target).constData()) == 0
        : renameNoReplace(part, target);
    if (!renamed)
        return errno == EEXIST ? fail() : failedWrite(errno);
    // The copy carries the mode of its source (a private temporary file, a camera card's
    // owner-only file); in the archive it is for every user of it.
    paths::applyUsualFileMode(target);
    return CopyOutcome::Copied;
}

// Size -1 means the source is no regular file. Success needs the target's size to equal the
// source's former size and the source to be gone, whatever move reported.
bool MovePictureChecked(const QString &source, const QString &target)
{
    const FileStamp before = StampOf(source);
    if (before.size < 0 || existsOrLink(target))
        return false;
    if (!FileOps().move(source, target))
        return false;
    return StampOf(target).size == before.size && !existsOrLink(source);
}

// Compares with forward slashes but cuts the given path, whose length the swap keeps. Root
// "C:\Arch" with "c:/arch/2024/a.jpg" gives "2024/a.jpg"; "C:/Arch" gives an empty string;
// "C:/Archiv/a.jpg" stays.
QString StripRootPrefix(const QString &path, const QString &root)
{
    const auto forward = [](QString s) { return s.replace(QLatin1Char('\\'), QLatin1Char('/')); };
    QString prefix = forward(root);
    if (prefix.isEmpty())
        return path;
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    const QString p = forward(path);
    if (p.startsWith(prefix, Qt::CaseInsensitive))
        return path.mid(prefix.size());
    if ((p + QLatin1Char('/')).compare(prefix, Qt::CaseInsensitive) == 0)
        return QString();
    return path;
}

// Integer division drops the partial block and one is added: 5000 gives (2 + 1) × 2048 = 6144, and
// 0 gives 2048.
qint64 RoundedPictureSize(qint64 size)
{
    return (size / 2048 + 1) * 2048;
}

} // namespace archive
