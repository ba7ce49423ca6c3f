/*
 * Classifies failed writes into a cause and turns that into one German sentence naming the folder,
 * and provides low-level writes that hand back the system's error number instead of losing it: a
 * full write loop, an atomic save through a hidden file renamed over the target, an exclusive copy
 * and a level-by-level folder creation. Every write first asks injectedWriteError for the target
 * path, so a test hook can fail it before anything is touched. classifyWriteFailure maps a given
 * error number directly and only probes the folder and its file system when the writer reported 0.
 */
#include "writefailure.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace paths {

namespace {

// The local 8-bit form of the file name that QFile uses, needed by the POSIX calls below.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The folder a write went into: the path itself when it is a folder, else the folder it names a
// file (or a folder still to be made) in.
QString writtenFolder(const QString &folderOrFile)
{
    // Example: "/a/b/x.jpg" gives "/a/b", an existing folder "/a/b" gives itself, and a not yet
    // made folder "/a/new" gives "/a", since it is not a folder yet.
    const QFileInfo info(folderOrFile);
    if (info.isDir())
        return QDir::cleanPath(info.absoluteFilePath());
    return QDir::cleanPath(info.absolutePath());
}

// EACCES and EPERM both count as missing rights, and ENOENT and ENOTDIR both as a missing folder;
// any other number stays Other, so text() appends the system's own reason.
WriteCause causeOf(int error)
{
    switch (error) {
    case ENOSPC:
        return WriteCause::NoSpace;
    case EDQUOT:
        return WriteCause::Quota;
    case EROFS:
        return WriteCause::ReadOnly;
    case EACCES:
    case EPERM:
        return WriteCause::NoRights;
    case ENOENT:
    case ENOTDIR:
        return WriteCause::MissingFolder;
    default:
        return WriteCause::Other;
    }
}

// What the folder and its file system say now, for a writer that kept its error to itself.
WriteCause probedCause(const QString &folder, qint64 available, qint64 needed)
{
    // The checks run in this order, so a missing folder wins over a read-only mount, which wins
    // over missing rights, which win over a lack of space.
    if (!QFileInfo(folder).isDir())
        return WriteCause::MissingFolder;
    struct statvfs fs
    {
    };
    // A failing statvfs is not an answer; the access test below still runs.
    if (::statvfs(encoded(folder).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return WriteCause::ReadOnly;
    // Writing a file needs both write and search rights on the folder; access can itself report
    // EROFS.
    if (::access(encoded(folder).constData(), W_OK | X_OK) != 0)
        return errno == EROFS ? WriteCause::ReadOnly : WriteCause::NoRights;
    // available -1 (unknown) never counts as full; with needed 0 only exactly 0 free bytes does.
    // Example: available 500, needed 1000 gives NoSpace; available 500, needed 0 does not.
    if (available == 0 || (available >= 0 && needed > 0 && available < needed))
        return WriteCause::NoSpace;
    return WriteCause::Other;
}

// A hidden name beside path for its new content; short, so that a long file name still fits.
QString hiddenSibling(const QString &path)
{
    // The leading dot hides the file from listings, the random 64-bit hex part keeps names apart,
    // and the same folder keeps the later rename on one file system.
    return QFileInfo(path).absolutePath() + QStringLiteral("/.pixelhorst-")
        + QString::number(QRandomGenerator::global()->generate64(), 16) + QStringLiteral(".tmp");
}

} // namespace

int injectedWriteError(const QString &path)
{
    // An empty std::function tests false, so without a hook every write proceeds.
    return InjectedWriteError ? InjectedWriteError(path) : 0;
}

qint64 availableBytes(const QString &path)
{
    // Example: for "/mnt/card/new/sub" where only "/mnt/card" exists, the loop climbs to
    // "/mnt/card"; at "/" the parent equals the path and the loop stops.
    QString existing = QFileInfo(path).absoluteFilePath();
    // A folder still to be made lies on the file system of its nearest existing parent.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            break;
        existing = parent;
    }
    struct statvfs fs
    {
    };
    if (existing.isEmpty() || ::statvfs(encoded(existing).constData(), &fs) != 0)
        return -1;
    // f_bavail counts the blocks free to an unprivileged user, f_frsize their size in bytes.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

WriteFailure classifyWriteFailure(const QString &folderOrFile, int error, qint64 needed)
{
    WriteFailure failure;
    failure.error = error;
    failure.folder = writtenFolder(folderOrFile);
    // Computed even when an error number is given, so text() can show the free space for a full
    // disk.
    failure.available = availableBytes(failure.folder);
    failure.cause
        = error != 0 ? causeOf(error) : probedCause(failure.folder, failure.available, needed);
    return failure;
}

QString WriteFailure::text() const
{
    const QString where = QDir::toNativeSeparators(folder);
    switch (cause) {
    case WriteCause::NoSpace:
        // Free space is shown only when it is known, in SI units with one decimal.
        if (available >= 0)
            return QStringLiteral("Der Datenträger des Ordners %1 ist voll (noch %2 frei).")
                .arg(where, QLocale().formattedDataSize(available, 1, QLocale::DataSizeSIFormat));
        return QStringLiteral("Der Datenträger des Ordners %1 ist voll.").arg(where);
    case WriteCause::Quota:
        return QStringLiteral("Ihr Speicherkontingent auf dem Datenträger des Ordners %1 ist "
                              "ausgeschöpft.")
            .arg(where);
    case WriteCause::ReadOnly:
        return QStringLiteral("Der Ordner %1 liegt auf einem schreibgeschützten Datenträger.")
            .arg(where);
    case WriteCause::NoRights:
        return QStringLiteral("Keine Berechtigung, in den Ordner %1 zu schreiben.").arg(where);
    case WriteCause::MissingFolder:
        return QStringLiteral("Der Ordner %1 ist nicht vorhanden.").arg(where);
    case WriteCause::Other:
        break;
    }
    if (error != 0)
        return QStringLiteral("In den Ordner %1 kann nicht geschrieben werden: %2.")
            .arg(where, systemErrorText(error));
    return QStringLiteral("In den Ordner %1 kann nicht geschrieben werden.").arg(where);
}

int writeFully(int fd, const char *data, qint64 size, const QString &path)
{
    if (const int injected = injectedWriteError(path))
        return injected;
    // Short writes continue from where the last one stopped; an interrupted write is retried.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC; // a write that takes nothing without an error: the device is full
        data += n;
        size -= n;
    }
    return 0;
}

int saveFileAtomically(const QString &path, const QByteArray &content, bool durable)
{
    if (const int injected = injectedWriteError(path))
        return injected;
    struct stat existing
    {
    };
    // Only an existing target has a mode to carry over to the new content.
    const bool replacing = ::stat(encoded(path).constData(), &existing) == 0;
    const QString temporary = hiddenSibling(path);
    const QByteArray name = encoded(temporary);
    // O_EXCL refuses to reuse anything already at the random name; mode 0666 less the umask gives
    // the mode of any new file.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    // The injection hook is asked for the target path, not the hidden name.
    int error = writeFully(fd, content.constData(), content.size(), path);
    if (error == 0 && replacing)
        ::fchmod(fd, existing.st_mode & 07777);
    if (error == 0 && durable && ::fsync(fd) != 0)
        error = errno;
    // A close error is kept only when nothing failed before, so the first error is returned.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // rename replaces an existing path in one step, so readers see either the old or the new
    // content.
    if (error == 0 && ::rename(name.constData(), encoded(path).constData()) != 0)
        error = errno;
    // The hidden file goes on any failure, also after a failed rename.
    if (error != 0)
        ::unlink(name.constData());
    return error;
}

int copyNewFile(const QString &from, const QString &to, bool *sourceFailed)
{
    if (sourceFailed)
        *sourceFailed = false;
    const auto sourceError = [sourceFailed](int error) {
        if (sourceFailed)
            *sourceFailed = true;
        return error;
    };
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return sourceError(errno);
    // Checked after the source opened, so a missing source is still reported as a source failure;
    // the open source must be closed here.
    if (const int injected = injectedWriteError(to)) {
        ::close(in);
        return injected;
    }
    const QByteArray target = encoded(to);
    // O_EXCL makes an existing target fail with EEXIST; that file is left untouched since nothing
    // below unlinks it.
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    bool readFailed = false;
    // A 1 MiB block per read.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, block.data(), size_t(block.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            readFailed = true;
            break;
        }
        if (n == 0)
            break;
        error = writeFully(out, block.constData(), n, to);
        if (error != 0)
            break;
    }
    ::close(in);
    if (::close(out) != 0 && error == 0)
        error = errno;
    // Only reached after the target was created here, so unlinking it removes only the partial
    // copy.
    if (error != 0) {
        ::unlink(target.constData());
        // A read failure sets sourceFailed; a write or close failure on the target does not.
        return readFailed ? sourceError(error) : error;
    }
    return 0;
}

int makeFolders(const QString &folder)
{
    // An existing folder returns 0 before the injection hook is asked.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(path).isDir())
        return 0;
    if (const int injected = injectedWriteError(path))
        return injected;
    // Each missing level in turn, so that the error is the one of the level that failed.
    QString made;
    // Builds "/a", "/a/b", ... in turn; a level that already exists as a folder is passed over.
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        made += QLatin1Char('/') + part;
        if (::mkdir(encoded(made).constData(), 0777) == 0)
            continue;
        const int error = errno;
        if (error == EEXIST && QFileInfo(made).isDir())
            continue;
        // A parent that exists but may not be listed (another user's home) still lets the
        // level below it be made.
        if (error == EACCES && QFileInfo(made).isDir())
            continue;
        // EEXIST with no folder there means a file occupies the level, reported as ENOTDIR.
        return error == EEXIST ? ENOTDIR : error;
    }
    return 0;
}

} // namespace paths
