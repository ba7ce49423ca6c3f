/*
 * Keeps a JSON record on disk of the folders and files a receiving run makes, so that what an
 * unfinished run leaves can be found and removed later. note, made and forget each change the item
 * list and then rewrite the record through write, which creates the record file on first use and
 * drops it through keep once the list is empty. remove and removeAbandoned share removeItems,
 * which checks each item against its noted device and inode, or, for an item never made, against
 * its type and emptiness, before deleting it with descriptor-relative calls that do not follow
 * links. activeRecords holds the record files of this process's live objects, and removeAbandoned
 * passes over those.
 */
#include "receiveddata.h"

#include "importer/placement.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace relocation {

namespace {

// Wraps the UTF-8 message literals below so their non-ASCII letters, such as the ä in the
// messages, arrive intact in the QString.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// Records of runs of this process that are still going on: never abandoned.
QSet<QString> &activeRecords()
{
    // One set per process, created on first use; objects add their record file when write creates
    // it and drop it when they keep, move or die.
    static QSet<QString> records;
    return records;
}

QString folderOrDefault(const QString &folder)
{
    // Example: an empty folder with an application data folder of /home/u/.local/share/app gives
    // /home/u/.local/share/app/Umzug.
    return folder.isEmpty() ? QDir(paths::appDataDir()).filePath(QStringLiteral("Umzug")) : folder;
}

const char *kindName(ReceivedData::Kind kind)
{
    switch (kind) {
    case ReceivedData::Kind::Inbox:
        return "inbox";
    case ReceivedData::Kind::Database:
        return "database";
    case ReceivedData::Kind::Archive:
        break;
    }
    // These names are parsed back by removeAbandoned, which turns any name other than inbox or
    // database into Archive.
    return "archive";
}

struct Tally
{
    qint64 bytes = 0;
    int files = 0;
};

// Everything below the folder open at dirFd (which it closes), links not followed.
void measure(int dirFd, Tally &tally)
{
    // On success fdopendir takes over dirFd and closedir closes it; on failure the descriptor is
    // still open and is closed here.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // A link is counted with its own size, not its target's; entries that vanish while the
        // folder is read are skipped.
        if (::fstatat(::dirfd(dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW means a folder swapped for a link between the stat and the open is not
            // entered; the recursive call closes sub.
            const int sub = ::openat(
                ::dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                measure(sub, tally);
        } else {
            // Example: a subfolder holding files of 1000 and 2000 bytes gives bytes 3000 and files
            // 2; folders themselves add nothing.
            tally.bytes += qint64(st.st_size);
            ++tally.files;
        }
    }
    ::closedir(dir);
}

// Removes the entry name below dirFd, a folder with everything in it, never following a link.
// Names are the file system's bytes: a name that is no valid UTF-8 goes as well. 0 or an errno.
int removeAt(int dirFd, const QByteArray &name)
{
    struct stat st {};
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name.constData(), 0) == 0 ? 0 : errno;
    const int sub = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0)
        return errno;
    DIR *dir = ::fdopendir(sub);
    if (!dir) {
        const int error = errno;
        ::close(sub);
        return error;
    }
    // All names are read before any is removed, because POSIX leaves unspecified whether readdir
    // still returns entries removed during the reading.
    std::vector<QByteArray> names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        if (entry != "." && entry != "..")
            names.push_back(entry);
    }
    // Removal goes on past a failure so that as much as possible goes; only the first errno is
    // returned, and the folder itself is left, since it would not be empty.
    int error = 0;
    for (const QByteArray &entry : names)
        if (const int e = removeAt(::dirfd(dir), entry); e != 0 && error == 0)
            error = e;
    ::closedir(dir);
    if (error != 0)
        return error;
    return ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int removePath(const QString &path)
{
    // Example: "/a/b/" is cleaned to "/a/b", giving parent "/a" and name "b"; "/x" has its slash
    // at index 0 and gets parent "/".
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray parent = slash <= 0 ? QByteArray("/") : native.left(slash);
    const int dirFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return errno == ENOENT ? 0 : errno;
    const int error = removeAt(dirFd, native.mid(slash + 1));
    ::close(dirFd);
    return error;
}

std::optional<struct stat> statOf(const QString &path)
{
    struct stat st {};
    // lstat describes a link itself, so the identity noted and compared is that of the entry at
    // the path, not of a link's target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

QString sizeText(qint64 bytes)
{
    // One decimal in the user's locale, with units like "MB", as in the "12,3 MB" of the header.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

ReceivedData::ReceivedData(const QString &recordFolder)
    : m_folder(folderOrDefault(recordFolder))
{
}

// Only the in-process mark goes; the record file stays on disk for a later removeAbandoned.
ReceivedData::~ReceivedData()
{
    if (!m_recordFile.isEmpty())
        activeRecords().remove(m_recordFile);
}

// Emptying other's record name keeps its destructor from unmarking the record that this object now
// owns.
ReceivedData::ReceivedData(ReceivedData &&other) noexcept
    : m_folder(std::move(other.m_folder))
    , m_recordFile(std::exchange(other.m_recordFile, QString()))
    , m_items(std::exchange(other.m_items, {}))
{
}

ReceivedData &ReceivedData::operator=(ReceivedData &&other) noexcept
{
    if (this != &other) {
        // The record this object held stays on disk, unmarked, as in the destructor.
        if (!m_recordFile.isEmpty())
            activeRecords().remove(m_recordFile);
        m_folder = std::move(other.m_folder);
        m_recordFile = std::exchange(other.m_recordFile, QString());
        m_items = std::exchange(other.m_items, {});
    }
    return *this;
}

ReceivedData ReceivedData::adopt(const QString &archive, const QString &databaseFile)
{
    ReceivedData data;
    // Adopted items count as made with device 0, which removeItems takes as the run's own without
    // an identity check; no record is written.
    if (!archive.isEmpty())
        data.m_items.push_back({ Kind::Archive, archive, false, true, 0, 0 });
    if (!databaseFile.isEmpty())
        data.m_items.push_back({ Kind::Database, databaseFile, false, true, 0, 0 });
    return data;
}

ReceivedData::Item *ReceivedData::find(Kind kind)
{
    for (Item &i : m_items)
        if (i.kind == kind)
            return &i;
    return nullptr;
}

void ReceivedData::note(Kind kind, const QString &path, bool serverSide)
{
    Item *item = find(kind);
    if (!item) {
        // An existing item of the same kind is replaced and its made flag and identity reset, so
        // there is at most one item per kind.
        m_items.push_back({ kind, path, serverSide, false, 0, 0 });
    } else {
        *item = { kind, path, serverSide, false, 0, 0 };
    }
    write();
}

void ReceivedData::made(Kind kind)
{
    Item *item = find(kind);
    if (!item)
        return;
    item->made = true;
    // When the stat fails, device and inode stay 0, and removeItems then removes the path on the
    // made flag alone.
    if (const auto st = statOf(item->path)) {
        item->device = quint64(st->st_dev);
        item->inode = quint64(st->st_ino);
    }
    write();
}

void ReceivedData::forget(Kind kind)
{
    // When this empties the list, write drops the record file through keep.
    std::erase_if(m_items, [kind](const Item &i) { return i.kind == kind; });
    write();
}

void ReceivedData::write()
{
    if (m_items.empty()) {
        keep();
        return;
    }
    if (m_recordFile.isEmpty()) {
        if (!QDir().mkpath(m_folder))
            throw std::runtime_error(
                text("Der Ordner %1 kann nicht angelegt werden").arg(m_folder).toStdString());
        // The result is not checked; the record is written either way.
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Example: pid 4711 and a random value of 0x1f give "empfang-4711-1f.json"; the hex part
        // is not padded.
        m_recordFile = QDir(m_folder).filePath(QStringLiteral("empfang-%1-%2.json")
                                                   .arg(QCoreApplication::applicationPid())
                                                   .arg(QRandomGenerator::global()->generate64(), 0, 16));
        activeRecords().insert(m_recordFile);
    }
    QJsonArray items;
    for (const Item &i : m_items)
        items.append(QJsonObject { { QStringLiteral("kind"), QString::fromLatin1(kindName(i.kind)) },
            { QStringLiteral("path"), i.path }, { QStringLiteral("server"), i.serverSide },
            { QStringLiteral("made"), i.made },
            { QStringLiteral("device"), QString::number(i.device) },
            { QStringLiteral("inode"), QString::number(i.inode) } });
    // The pid lets removeAbandoned tell whether the process that wrote the record may still be
    // running.
    const QJsonObject record { { QStringLiteral("pid"), QCoreApplication::applicationPid() },
        { QStringLiteral("items"), items } };
    // QSaveFile replaces the record only on commit, so a failed or interrupted write leaves the
    // previous record whole.
    QSaveFile file(m_recordFile);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(record).toJson()) < 0 || !file.commit())
        throw std::runtime_error(
            text("Die Notiz %1 kann nicht geschrieben werden").arg(m_recordFile).toStdString());
}

QString ReceivedData::describeItem(const Item &i)
{
    if (i.kind == Kind::Inbox)
        return {};
    if (i.serverSide)
        return text("Datenbank %1 auf dem Datenbankserver").arg(i.path);
    const auto st = statOf(i.path);
    if (!st)
        return {};
    if (i.kind == Kind::Database)
        return text("Datenbank %1 (%2)").arg(i.path, sizeText(qint64(st->st_size)));
    // measure closes fd; when the open fails, the tally stays at 0 files and 0 bytes.
    Tally tally;
    const int fd = ::open(QFile::encodeName(i.path).constData(),
        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        measure(fd, tally);
    const QString files = tally.files == 1 ? text("1 Datei") : text("%1 Dateien").arg(tally.files);
    return text("Archiv %1 (%2, %3)").arg(i.path, files, sizeText(tally.bytes));
}

QStringList ReceivedData::describe() const
{
    QStringList parts;
    for (const Item &i : m_items)
        if (const QString d = describeItem(i); !d.isEmpty())
            parts << d;
    return parts;
}

QStringList ReceivedData::remove()
{
    return removeItems(false);
}

// abandoned is true only from removeAbandoned, where a changed item that was never made is passed
// over in silence.
QStringList ReceivedData::removeItems(bool abandoned)
{
    QStringList lines;
    QStringList removed;
    for (const Item &i : m_items) {
        if (i.serverSide) {
            lines << text("Die Datenbank %1 liegt auf dem Datenbankserver; sie kann nur dort "
                          "entfernt werden.")
                         .arg(i.path);
            continue;
        }
        const auto st = statOf(i.path);
        if (!st)
            continue;
        // A path whose identity was noted is removed only while it is still that entry; one noted
        // but never made (the run ended in between) only when nothing can have come into it.
        const bool same = i.device == quint64(st->st_dev) && i.inode == quint64(st->st_ino);
        // Example: made, noted 8/1234 and now 8/1234 is ours; now 8/999 is not; device 0 is ours
        // whatever is there now.
        bool ours = i.made && (i.device == 0 || same);
        if (!i.made)
            ours = i.kind == Kind::Database ? S_ISREG(st->st_mode)
                                            : S_ISDIR(st->st_mode) && QDir(i.path).isEmpty();
        if (!ours) {
            if (!abandoned || i.made)
                lines << text("Nicht entfernt (inzwischen verändert): ") + i.path;
            continue;
        }
        const QString what = describeItem(i);
        if (const int error = removePath(i.path); error != 0) {
            lines << text("Nicht entfernt: %1 (%2)").arg(i.path, paths::systemErrorText(error));
            continue;
        }
        if (!what.isEmpty())
            removed << what;
    }
    if (!removed.isEmpty())
        lines.prepend(text("Entfernt: ") + removed.join(QStringLiteral(", ")));
    // Items left in place are not kept, and keep deletes the record, so the returned lines are all
    // that remains of them.
    m_items.clear();
    keep();
    return lines;
}

void ReceivedData::keep()
{
    m_items.clear();
    if (m_recordFile.isEmpty())
        return;
    QFile::remove(m_recordFile);
    activeRecords().remove(m_recordFile);
    m_recordFile.clear();
}

QStringList ReceivedData::removeAbandoned(const QString &recordFolder)
{
    const QString folder = folderOrDefault(recordFolder);
    QStringList lines;
    const QDir dir(folder);
    // Only plain files matching the record name, in name order.
    for (const QString &name : dir.entryList({ QStringLiteral("empfang-*.json") }, QDir::Files, QDir::Name)) {
        const QString file = dir.filePath(name);
        if (activeRecords().contains(file))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject record = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        // The pid was written as a JSON number, so it is read as a double.
        const qint64 pid = qint64(record.value(QStringLiteral("pid")).toDouble());
        // A record carrying this process's pid but absent from activeRecords belongs to no live
        // object here and is handled without asking RecordOwnerAlive.
        if (pid != QCoreApplication::applicationPid() && RecordOwnerAlive(pid))
            continue;
        ReceivedData left(folder);
        // Taking over the file lets removeItems, through keep, delete this record.
        left.m_recordFile = file;
        for (const QJsonValue &v : record.value(QStringLiteral("items")).toArray()) {
            const QJsonObject o = v.toObject();
            const QString kind = o.value(QStringLiteral("kind")).toString();
            Item item;
            item.kind = kind == QLatin1String("inbox") ? Kind::Inbox
                : kind == QLatin1String("database")    ? Kind::Database
                                                       : Kind::Archive;
            item.path = o.value(QStringLiteral("path")).toString();
            item.serverSide = o.value(QStringLiteral("server")).toBool();
            item.made = o.value(QStringLiteral("made")).toBool();
            item.device = o.value(QStringLiteral("device")).toString().toULongLong();
            item.inode = o.value(QStringLiteral("inode")).toString().toULongLong();
            // An item without a path is dropped, since there is nothing to check or remove.
            if (!item.path.isEmpty())
                left.m_items.push_back(item);
        }
        lines += left.removeItems(true);
    }
    if (lines.isEmpty())
        return lines;
    for (QString &l : lines) {
        say(1, QStringLiteral("[M10 0004] Umzug: ") + l);
        // The indent is added after logging, so the log line carries none.
        l.prepend(QStringLiteral("  "));
    }
    lines.prepend(text("Reste eines früheren, nicht abgeschlossenen Empfangs:"));
    return lines;
}

} // namespace relocation
