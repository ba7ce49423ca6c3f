/*
 * Keeps each registry hive as a text file of sections and parses it whole into a list of sections
 * with their entries for every call. Reads build a Hive, which loads the file in its constructor,
 * and search it. Changes go through change(), which takes a lock file beside the hive, loads it
 * afresh under that lock and runs a function that edits the sections and calls save(). A Key holds
 * only its root, normalized path and access, so each of its methods sees the file as it is at that
 * moment. Key paths and value names match without regard to case, and a key counts as present when
 * any key below it is present.
 */
#include "registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <unistd.h>

namespace registry {

namespace {

// One named value of a key; the name keeps the spelling it was first written with.
struct Entry
{
    QString name;
    Value value;
};

// One "[path]" block of the hive file; path is normalized and entries keep file order.
struct Section
{
    QString path;
    QList<Entry> entries;
};

// The hive file: "[key path]" lines, then "name=s:text" or "name=i:number" lines. Backslash,
// line breaks, "=" and "]" are escaped so that any name and any text fit on one line.
QString escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Example: the name "a=b]" is written as "a\eb\b", so a later "=" or "]" can only be the
    // line's own separator or bracket.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '=':
            out += QStringLiteral("\\e");
            break;
        case ']':
            out += QStringLiteral("\\b");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash as the very last character has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        // The default branch also turns "\\" back into one backslash, because text[i] is then the
        // second backslash.
        switch (text[++i].unicode()) {
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 'e':
            out += QLatin1Char('=');
            break;
        case 'b':
            out += QLatin1Char(']');
            break;
        default:
            out += text[i];
        }
    }
    return out;
}

// Position of the first unescaped "=".
qsizetype separatorOf(QStringView line)
{
    // An escaped character is skipped, so "\e" in a name is never taken as the separator.
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('\\'))
            ++i;
        else if (line[i] == QLatin1Char('='))
            return i;
    }
    return -1;
}

bool samePath(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The character after the parent must be a backslash: with parent "Software", "Software\A" is
// below it but "SoftwareX" is not. An empty parent is the root, which has every path below it.
bool isBelow(const QString &path, const QString &parent)
{
    return parent.isEmpty()
        || (path.size() > parent.size() && path.at(parent.size()) == QLatin1Char('\\')
            && samePath(path.left(parent.size()), parent));
}

// A hive file parsed into memory; it is loaded at construction and written only by save().
class Hive
{
public:
    explicit Hive(Root root)
        : m_file(hiveFile(root))
        , m_ownerOnly(root == Root::CurrentUser)
    {
        load();
    }

    // An index stays usable after further appends, which may move the list's elements.
    qsizetype indexOf(const QString &path) const
    {
        for (qsizetype i = 0; i < m_sections.size(); ++i)
            if (samePath(m_sections[i].path, path))
                return i;
        return -1;
    }

    Section *find(const QString &path)
    {
        for (Section &s : m_sections)
            if (samePath(s.path, path))
                return &s;
        return nullptr;
    }

    // A key exists when it was created or when a key below it exists, as in the registry
    // where a subkey cannot exist without its parent.
    bool exists(const QString &path) const
    {
        for (const Section &s : m_sections)
            if (samePath(s.path, path) || isBelow(s.path, path))
                return true;
        // The empty path is the root key, which exists even in an empty or missing hive.
        return path.isEmpty();
    }

    Section &create(const QString &path)
    {
        if (Section *s = find(path))
            return *s;
        // The reference returned by create() points into m_sections and can be moved by a later
        // append, so it must not be kept across another create().
        m_sections.append({ path, {} });
        return m_sections.last();
    }

    bool remove(const QString &path)
    {
        const auto before = m_sections.size();
        // Removes the key and every key below it, whose sections are separate blocks of the file.
        m_sections.removeIf(
            [&](const Section &s) { return samePath(s.path, path) || isBelow(s.path, path); });
        return m_sections.size() != before;
    }

    QStringList subKeys(const QString &path) const
    {
        QStringList out;
        for (const Section &s : m_sections) {
            if (!isBelow(s.path, path))
                continue;
            // Example: for path "A", sections "A\B\C" and "a\b" both give the child "B"; the
            // second is dropped as a case-insensitive duplicate and the first spelling is kept.
            const QString rest = path.isEmpty() ? s.path : s.path.mid(path.size() + 1);
            const QString child = rest.section(QLatin1Char('\\'), 0, 0);
            if (!out.contains(child, Qt::CaseInsensitive))
                out << child;
        }
        return out;
    }

    void save() const
    {
        // The folder may not exist yet on a first save.
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        // Two processes of the same user may change the hive at the same moment; the lock keeps
        // one read-modify-write from undoing the other.
        QString text;
        // Each section is a header, one line per entry with an "s:" or "i:" type prefix, then a
        // blank line.
        for (const Section &s : m_sections) {
            text += QLatin1Char('[') + escape(s.path) + QStringLiteral("]\n");
            for (const Entry &e : s.entries) {
                text += escape(e.name) + QLatin1Char('=');
                if (const auto *str = std::get_if<QString>(&e.value))
                    text += QStringLiteral("s:") + escape(*str);
                else
                    text += QStringLiteral("i:") + QString::number(std::get<qint32>(e.value));
                text += QLatin1Char('\n');
            }
            text += QLatin1Char('\n');
        }
        if (m_ownerOnly) {
            // The user's settings may hold an FTP target with its password. The new content
            // takes over the file's mode, so the file is made owner-only before it is written.
            QFile existing(m_file);
            // A missing file is created empty first, so that its mode can be set before any
            // content is written.
            if (!existing.exists() && existing.open(QIODevice::WriteOnly))
                existing.close();
            QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QSaveFile out(m_file);
        // A machine hive the administrator opened for a group may lie in a folder that only root
        // may write: then the file itself is rewritten in place.
        out.setDirectWriteFallback(true);
        // Any failure in opening, writing or committing becomes a HiveError that names the file
        // and the reason.
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
            throw HiveError(QStringLiteral("Einstellungen können nicht gespeichert werden: %1 (%2)")
                                .arg(m_file, out.errorString())
                                .toStdString());
    }

private:
    void load()
    {
        QFile in(m_file);
        if (!in.open(QIODevice::ReadOnly))
            return;
        // A missing or unreadable file leaves the hive empty, which is how a new hive starts.
        const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
        qsizetype current = -1;
        for (QString line : lines) {
            // Files with CRLF line ends are read like LF files.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            // A "]" inside a path is written escaped, so only the header's own bracket can end the
            // line.
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                const QString path
                    = normalizedPath(unescape(QStringView(line).mid(1, line.size() - 2)));
                // A header repeated in the file merges into the first section with that path,
                // since create() returns an existing section.
                create(path);
                current = indexOf(path);
                continue;
            }
            const qsizetype eq = separatorOf(line);
            // Lines before the first header and lines without "=" (blank lines among them) are
            // skipped.
            if (current < 0 || eq < 0)
                continue;
            const QString name = unescape(QStringView(line).left(eq));
            const QStringView data = QStringView(line).mid(eq + 1);
            Entry e { name, QString() };
            // An "i:" value that is not a valid integer, and any value without a known prefix, is
            // dropped rather than read as text.
            if (data.startsWith(QLatin1String("i:"))) {
                bool ok = false;
                e.value = data.mid(2).toInt(&ok);
                if (!ok)
                    continue;
            } else if (data.startsWith(QLatin1String("s:"))) {
                e.value = unescape(data.mid(2));
            } else {
                continue;
            }
            m_sections[current].entries.append(e);
        }
    }

    QString m_file;
    bool m_ownerOnly = false;
    QList<Section> m_sections;
};

// Runs one change of a hive under the hive's lock and saves it.
template<typename F>
auto change(Root root, F &&f)
{
    // The lock file lies beside the hive, so its folder has to exist before locking.
    const QString file = hiveFile(root);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QLockFile lock(file + QStringLiteral(".lock"));
    // A lock older than ten seconds is taken as left behind by a process that ended and may be
    // broken.
    lock.setStaleLockTime(10000);
    lock.tryLock(5000); // without the lock the change still happens, as the registry would do
    // The hive is loaded only after locking, so changes saved by another process while this one
    // waited are kept. The lock is released when this function returns, after f has saved.
    Hive hive(root);
    return f(hive);
}

// A null section, as from find() on a missing key, simply yields no entry.
const Entry *findEntry(const Section *s, const QString &name)
{
    if (!s)
        return nullptr;
    for (const Entry &e : s->entries)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

bool isWritablePath(const QString &path)
{
    // access() decides by the process's real user and group, so a file owned by root reads as not
    // writable for an ordinary user.
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

QString normalizedPath(const QString &path)
{
    // Empty parts are dropped, so doubled, leading and trailing backslashes vanish; "" and "\"
    // both give the root "". Letter case is kept.
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

QString hiveFile(Root root)
{
    if (root == Root::LocalMachine) {
        // The environment variable, when set, replaces the default folder of the machine hive.
        const QString dir
            = qEnvironmentVariable("PIXELHORST_MACHINE_DIR", QStringLiteral("/etc/xdg/Pixelhorst"));
        return dir + QStringLiteral("/machine.hive");
    }
    QString dir = qEnvironmentVariable("PIXELHORST_USER_DIR");
    // Without the user variable, the hive lies in a subfolder of the platform's generic
    // configuration folder.
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Pixelhorst");
    return dir + QStringLiteral("/user.hive");
}

bool hiveWritable(Root root)
{
    if (root == Root::CurrentUser)
        return true;
    // The environment variable can make the machine hive read-only even where its file could be
    // written.
    if (qEnvironmentVariable("PIXELHORST_MACHINE_READONLY") == QLatin1String("1"))
        return false;
    QFileInfo file(hiveFile(root));
    if (file.exists())
        return isWritablePath(file.absoluteFilePath());
    // The nearest existing folder decides whether the hive file can be made.
    QDir dir = file.absoluteDir();
    // Climbs to the parent folder until one exists or the filesystem root is reached; e.g. with
    // the default path and its last folder missing, /etc/xdg decides.
    while (!dir.exists() && !dir.isRoot())
        dir.setPath(QFileInfo(dir.absolutePath()).absolutePath());
    return isWritablePath(dir.absolutePath());
}

Key::Key(Root root, QString path, Access access)
    : m_root(root)
    , m_path(std::move(path))
    , m_access(access)
{ }

std::optional<Key> Key::open(Root root, const QString &path, Access access, bool create)
{
    const QString p = normalizedPath(path);
    // Write access is refused for an unwritable hive even when the key exists, so the caller can
    // turn to the user hive.
    if (access == Access::Write && !hiveWritable(root))
        return std::nullopt;
    // An existing key is opened without touching the file.
    if (Hive(root).exists(p))
        return Key(root, p, access);
    if (access != Access::Write || !create)
        return std::nullopt;
    // A created key is written as an empty section, so it exists in the file before any value is
    // set.
    change(root, [&](Hive &h) {
        h.create(p);
        h.save();
        return 0;
    });
    return Key(root, p, access);
}

bool Key::exists(Root root, const QString &path)
{
    return Hive(root).exists(normalizedPath(path));
}

bool Key::remove(Root root, const QString &path)
{
    const QString p = normalizedPath(path);
    // The root path is refused, so the whole hive can never be removed at once.
    if (p.isEmpty() || !hiveWritable(root) || !exists(root, p))
        return false;
    return change(root, [&](Hive &h) {
        const bool removed = h.remove(p);
        h.save();
        return removed;
    });
}

bool Key::copyValues(Root fromRoot, const QString &fromPath, Root toRoot, const QString &toPath)
{
    // The source must exist; the target is created when missing, and either failure returns false
    // before anything is written.
    auto from = open(fromRoot, fromPath, Access::Read);
    if (!from)
        return false;
    auto to = open(toRoot, toPath, Access::Write, true);
    if (!to)
        return false;
    // The values are read before the target's lock is taken, as one fresh snapshot of the source.
    Hive source(fromRoot);
    const Section *s = source.find(from->path());
    const QList<Entry> entries = s ? s->entries : QList<Entry>();
    change(toRoot, [&](Hive &h) {
        Section &target = h.create(to->path());
        for (const Entry &e : entries) {
            // A value of the same name is replaced: the old one is removed and the copy appended
            // at the end. A source key that exists only as the parent of subkeys has no section,
            // so nothing is copied but the target is still created.
            target.entries.removeIf(
                [&](const Entry &t) { return t.name.compare(e.name, Qt::CaseInsensitive) == 0; });
            target.entries.append(e);
        }
        h.save();
        return 0;
    });
    return true;
}

std::optional<Value> Key::value(const QString &name) const
{
    // The hive is read afresh for each value, so a change by another process shows at once.
    Hive h(m_root);
    if (const Entry *e = findEntry(h.find(m_path), name))
        return e->value;
    return std::nullopt;
}

std::optional<QString> Key::readString(const QString &name) const
{
    const auto v = value(name);
    // A value of the other type counts as missing.
    if (v && std::holds_alternative<QString>(*v))
        return std::get<QString>(*v);
    return std::nullopt;
}

std::optional<qint32> Key::readInteger(const QString &name) const
{
    const auto v = value(name);
    if (v && std::holds_alternative<qint32>(*v))
        return std::get<qint32>(*v);
    return std::nullopt;
}

QStringList Key::valueNames() const
{
    Hive h(m_root);
    QStringList out;
    // Names come in file order, which is the order they were first written.
    if (const Section *s = h.find(m_path))
        for (const Entry &e : s->entries)
            out << e.name;
    return out;
}

QStringList Key::subKeyNames() const
{
    // Only immediate children are returned, including those that exist only because a key below
    // them does.
    return Hive(m_root).subKeys(m_path);
}

void Key::writeString(const QString &name, const QString &text)
{
    writeValue(name, text);
}

void Key::writeInteger(const QString &name, qint32 number)
{
    writeValue(name, number);
}

void Key::writeValue(const QString &name, const Value &value)
{
    // A read-only key throws before the file is touched.
    if (m_access != Access::Write)
        throw HiveError("key opened read-only");
    change(m_root, [&](Hive &h) {
        // The section is created if another process removed the key since it was opened.
        Section &s = h.create(m_path);
        // An existing value keeps its place and the spelling of its name; only its value changes.
        for (Entry &e : s.entries) {
            if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
                e.value = value;
                h.save();
                return 0;
            }
        }
        // A new value is added at the end of its key.
        s.entries.append({ name, value });
        h.save();
        return 0;
    });
}

bool Key::deleteValue(const QString &name)
{
    // Unlike writeValue(), a read-only key reports false instead of throwing.
    if (m_access != Access::Write)
        return false;
    return change(m_root, [&](Hive &h) {
        // A key that has no section, or was removed meanwhile, has no value to delete.
        Section *s = h.find(m_path);
        if (!s)
            return false;
        const bool removed = s->entries.removeIf([&](const Entry &e) {
            return e.name.compare(name, Qt::CaseInsensitive) == 0;
        }) > 0;
        // The file is written only when a value was actually removed.
        if (removed)
            h.save();
        return removed;
    });
}

} // namespace registry
