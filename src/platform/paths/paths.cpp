/*
 * Gathers file-name and file-system helpers for paths with '/' separators: conversion to and from
 * the catalogue's backslash form, splitting and rebuilding names, a private temporary folder per
 * process, names made fit for the file system, the umask-based file mode and German texts for
 * errno values. openPlainFile opens only regular files, refusing links when asked, and
 * readPlainFile reads such a file under a size limit, reporting refusals as exceptions. Most
 * helpers are pure string functions; tempDir keeps one shared folder under a mutex.
 */
#include "paths.h"

#include "platform/db/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <dirent.h>

namespace paths {

// Catalogue paths use backslashes: a\b\c.jpg becomes a/b/c.jpg, and nativeToCatalog does the
// reverse.
QString catalogToNative(const QString &relative)
{
    QString p = relative;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QString nativeToCatalog(const QString &relative)
{
    QString p = relative;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p;
}

QString joinCatalogPath(const QString &root, const QString &relative)
{
    QString rel = catalogToNative(relative);
    // Leading slashes are removed so the relative part stays under root: root /pics with
    // \trips\x.jpg gives /pics/trips/x.jpg.
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return withTrailingDelimiter(root) + rel;
}

PathParts splitPath(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the folder is empty and the whole text is the name;
    // /a/b.jpg gives folder /a/ and name b.jpg. The drive is always empty.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return { QString(), path.left(slash + 1), path.mid(slash + 1) };
}

QString fileDrive(const QString &path)
{
    return splitPath(path).drive;
}

QString fileFolder(const QString &path)
{
    return splitPath(path).folder;
}

QString fileName(const QString &path)
{
    return splitPath(path).fileName;
}

QString fileExtension(const QString &path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The extension keeps its dot and comes from the name alone: archive.tar.gz gives .gz, a/b.c/d
    // gives nothing, and .profile gives the whole name.
    return dot < 0 ? QString() : name.mid(dot);
}

QString changeFileExtension(const QString &path, const QString &extension)
{
    const QString ext = fileExtension(path);
    // Replaces the extension, or appends when there is none: x.jpg and x both become x.png with
    // .png.
    return path.left(path.size() - ext.size()) + extension;
}

QString withTrailingDelimiter(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString withoutTrailingDelimiter(const QString &folder)
{
    QString f = folder;
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f;
}

QString driveRoot(const QString &path)
{
    // QStorageInfo needs an existing path; walk up to the nearest one.
    QFileInfo fi(path);
    // The walk stops at the first existing ancestor or at the root; when no storage is found, / is
    // used.
    while (
        !fi.exists() && !fi.absolutePath().isEmpty() && fi.absoluteFilePath() != QLatin1String("/"))
        fi.setFile(fi.absolutePath());
    const QStorageInfo storage(fi.absoluteFilePath());
    return withTrailingDelimiter(storage.isValid() ? storage.rootPath() : QStringLiteral("/"));
}

QString appDataDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return (base.isEmpty() ? QString() : withTrailingDelimiter(base))
        + QStringLiteral("Pixelhorst/");
}

QString settingPath(const QString &text)
{
    if (text.isEmpty())
        return text;
    const db::DatabaseName name = db::DatabaseName::parse(text);
    // Remote database names and absolute paths come back unchanged; only a relative local path
    // goes under appDataDir, with cleanPath folding any .. parts.
    if (!name.isLocal() || !QFileInfo(name.path).isRelative())
        return text;
    return QDir::cleanPath(QDir(appDataDir()).filePath(name.path));
}

QString tempDir()
{
    // One folder per process under the system's temporary folder; its name is random, so no
    // other user or process can guess or pre-create it.
    // A folder that vanished under a running process (a cleaner of the temporary folder, or the
    // private home of a finished test) is made anew, so that later copies do not fail.
    static std::mutex guard;
    static std::unique_ptr<QTemporaryDir> dir;
    const std::lock_guard lock(guard);
    if (!dir || !dir->isValid() || !QFileInfo(dir->path()).isDir()) {
        // When the folder cannot be made, dir stays invalid, the system temporary folder is
        // returned and the next call tries again; with auto-remove the static's destructor at
        // process exit deletes the folder and its contents.
        dir = std::make_unique<QTemporaryDir>(
            QDir::tempPath() + QStringLiteral("/pixelhorst-XXXXXX"));
        dir->setAutoRemove(true);
    }
    return dir->isValid() ? withTrailingDelimiter(dir->path())
                          : withTrailingDelimiter(QDir::tempPath());
}

QString uniqueTempFile(const QString &name)
{
    const QString safe = safeFileName(name);
    // The six X become random characters and the safe name stays last so its extension survives:
    // photo.jpg becomes something like <temp>/k3Fq9Z-photo.jpg.
    QTemporaryFile probe(tempDir() + QStringLiteral("XXXXXX-") + safe);
    probe.setAutoRemove(false);
    if (probe.open()) {
        // The file stays (empty) so that the name remains reserved for the caller.
        return probe.fileName();
    }
    return tempDir() + safe;
}

QString userPicturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QString chooserStartFolder(const QString &remembered)
{
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    return userPicturesFolder();
}

unsigned currentUmask()
{
#ifdef Q_OS_LINUX
    // Read, not set and reset: umask() changes the mask of every thread for a moment.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The line reads like Umask: 0022 and is parsed as octal, so 022 gives 18.
                const unsigned mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mask;
            }
        }
    }
#endif
#ifdef Q_OS_UNIX
    // When /proc cannot be read, umask is read by setting it and putting the old value back at
    // once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return unsigned(mask);
#else
    return 0;
#endif
}

bool applyUsualFileMode(const QString &path)
{
#ifdef Q_OS_UNIX
    // With umask 022 the mode is 0666 & ~022 = 0644, as for a newly created file.
    const mode_t mode = mode_t(0666 & ~currentUmask());
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
#else
    Q_UNUSED(path);
    return true;
#endif
}

bool invalidNameCharacter(QChar c)
{
    // Control characters would break listings and logs.
    static const QString invalid = QStringLiteral("<>:\"|?*");
    // Rejects control characters, DEL and the seven characters <>:"|?*.
    return c.unicode() < 0x20 || c.unicode() == 0x7f || invalid.contains(c);
}

QString safeFileName(const QString &outside)
{
    // Only the last component of whatever separators the text uses.
    QString name = outside;
    const qsizetype cut
        = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    for (QChar &c : name)
        if (invalidNameCharacter(c))
            c = QLatin1Char('_');
    name = name.trimmed();
    // Trailing dots and spaces go after trimming, so "name. ." becomes name; a name with nothing
    // left becomes _.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    if (name.isEmpty())
        return QStringLiteral("_");
    // File systems limit a name to 255 bytes; keep the extension when shortening.
    while (name.toUtf8().size() > 255) {
        // Each round drops the stem's last character; once the stem has at most one character,
        // characters come off the end instead. The limit counts UTF-8 bytes, so 200 two-byte
        // characters are shortened until they fit.
        const QString ext = fileExtension(name);
        const QString stem = name.left(name.size() - ext.size());
        name = (stem.size() > 1 ? stem.left(stem.size() - 1) : QString()) + ext;
        if (stem.size() <= 1)
            name = name.left(name.size() - 1);
    }
    return name;
}

QString newFileName(const QString &outside)
{
    const QString safe = safeFileName(outside);
    if (!safe.startsWith(QLatin1Char('.')))
        return safe;
    // A name that would be hidden, such as .profile, becomes _.profile; shortening removes the
    // characters after the underscore, a surrogate pair at once.
    QString named = QLatin1Char('_') + safe;
    // Too long with the stem: the name gives up its beginning, so its extension stays.
    while (named.toUtf8().size() > 255)
        named.remove(1, named.at(1).isHighSurrogate() && named.size() > 2 ? 2 : 1);
    return named;
}

QList<QByteArray> undecodableNames(const QString &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        // Names whose bytes do not survive decoding and re-encoding with the local file-name
        // encoding cannot be reached through a QString; they are returned raw and sorted, and an
        // unreadable folder gives an empty list.
        if (QFile::encodeName(QFile::decodeName(raw)) != raw)
            names << raw;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

QString systemErrorText(int error)
{
    const char *german = nullptr;
    // Listed numbers get a German text with the system's text in brackets; any other number gives
    // Systemfehler with the number and the system's text.
    switch (error) {
    case ENOSPC:
        german = "Kein Platz auf dem Gerät";
        break;
    case EDQUOT:
        german = "Speicherkontingent überschritten";
        break;
    case EFBIG:
        german = "Datei zu groß";
        break;
    case EACCES:
    case EPERM:
        german = "Keine Berechtigung";
        break;
    case EROFS:
        german = "Nur lesbares Dateisystem";
        break;
    case EIO:
        german = "Ein-/Ausgabefehler";
        break;
    case ENOENT:
        german = "Datei oder Verzeichnis nicht gefunden";
        break;
    case ENAMETOOLONG:
        german = "Dateiname zu lang";
        break;
    default:
        break;
    }
    char buffer[256] = {};
    // The GNU strerror_r returns its text, which need not be in the buffer.
    const QString system = QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
    if (!german)
        return QStringLiteral("Systemfehler %1 (%2)").arg(error).arg(system);
    return QString::fromUtf8(german) + QStringLiteral(" (") + system + QLatin1Char(')');
}

QString escapedFileName(const QByteArray &raw)
{
    const auto escaped = [](unsigned char byte) {
        return QStringLiteral("\\x") + QString::number(byte, 16).rightJustified(2, QLatin1Char('0')).toUpper();
    };
    QString out;
    qsizetype i = 0;
    while (i < raw.size()) {
        const auto byte = static_cast<unsigned char>(raw[i]);
        if (byte < 0x80) {
            // Printable ASCII stays; control bytes, DEL and backslash become \xNN, so 0x0A gives
            // \x0A and a real backslash is never read as an escape.
            out += byte < 0x20 || byte == 0x7f || byte == '\\' ? escaped(byte)
                                                                 : QString(QLatin1Char(char(byte)));
            ++i;
            continue;
        }
        // The shortest run that decodes to one character and encodes back to the same bytes.
        bool decoded = false;
        // For é (bytes C3 A9) length 2 decodes and encodes back to the same bytes and is kept; a
        // lone 0xFF fails each length and becomes \xFF.
        for (qsizetype length = 2; length <= 4 && i + length <= raw.size(); ++length) {
            const QByteArray piece = raw.mid(i, length);
            const QString text = QString::fromUtf8(piece);
            if (!text.contains(QChar::ReplacementCharacter) && text.toUtf8() == piece) {
                out += text;
                i += length;
                decoded = true;
                break;
            }
        }
        if (!decoded) {
            out += escaped(byte);
            ++i;
        }
    }
    return out;
}

int openPlainFile(const QString &path, bool noFollow, struct ::stat *status,
    PlainFileRefusal *refusal)
{
    const auto refuse = [&](PlainFileRefusal why) {
        if (refusal)
            *refusal = why;
        return -1;
    };
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer and is cleared once the file
    // is known to be regular; O_CLOEXEC keeps the descriptor out of child processes.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    // With O_NOFOLLOW, ELOOP means the last path component is a symbolic link.
    if (fd < 0)
        return refuse(errno == ELOOP && noFollow ? PlainFileRefusal::Link
                                                 : PlainFileRefusal::CannotOpen);
    struct ::stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        // errno is put back after close, so the caller's text describes the fstat failure.
        errno = error;
        return refuse(PlainFileRefusal::CannotOpen);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(PlainFileRefusal::NotRegular);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (status)
        *status = st;
    if (refusal)
        *refusal = PlainFileRefusal::None;
    // The caller owns the descriptor and closes it; a refusal returns -1 with nothing left open.
    return fd;
}

QByteArray readPlainFile(const QString &path, qint64 maxSize)
{
    const auto fail = [&](const QString &reason) {
        throw std::runtime_error((reason + QStringLiteral(": ") + path).toStdString());
    };
    PlainFileRefusal refusal = PlainFileRefusal::None;
    struct ::stat st {};
    const int fd = openPlainFile(path, true, &st, &refusal);
    if (fd < 0) {
        // Each fail call throws, so only one message is raised; for CannotOpen errno still holds
        // the error of open or fstat.
        if (refusal == PlainFileRefusal::Link)
            fail(QStringLiteral("Datei ist eine Verknüpfung und wird nicht gelesen"));
        if (refusal == PlainFileRefusal::NotRegular)
            fail(QStringLiteral("Keine reguläre Datei, wird nicht gelesen"));
        fail(QStringLiteral("Datei kann nicht gelesen werden (") + systemErrorText(errno)
            + QLatin1Char(')'));
    }
    QByteArray bytes;
    char block[1 << 16];
    for (;;) {
        // Reads in 64 KiB blocks held on the stack, trying again after EINTR.
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            fail(QStringLiteral("Datei kann nicht gelesen werden (") + systemErrorText(error)
                + QLatin1Char(')'));
        }
        if (n == 0)
            break;
        // The limit is checked before appending: with maxSize 100 a 100-byte file is read and a
        // 101-byte one throws.
        if (bytes.size() + n > maxSize) {
            ::close(fd);
            fail(QStringLiteral("Datei ist zu groß (höchstens %1 Bytes)").arg(maxSize));
        }
        bytes.append(block, n);
    }
    ::close(fd);
    return bytes;
}

} // namespace paths
