/*
 * Reads and writes INI files as whole lists of lines. Every read loads the file, or parses the
 * given content, and searches its lines; every write loads the file, changes one line or section,
 * and saves the whole file again. Section and key names match regardless of case, and the first
 * matching section and key are the ones used. A DeferredWrites scope, counted in a process-wide
 * static, keeps changed files in memory so that reads inside it see the pending changes; the
 * outermost scope writes them all at the end. Files are read as UTF-8, falling back to the ANSI
 * code page, and always written as UTF-8 with their own line ending.
 */
#include "inifile.h"

#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <QMap>

#include <limits>
#include <optional>
#include <utility>

namespace {

struct Lines
{
    QStringList lines;
    bool crlf = false;
    // crlf chooses the line ending used when writing; ownerOnly asks for owner-only permissions on
    // that write.
    bool ownerOnly = false; // written readable by its owner alone
};

// Files changed while writes are deferred, by name.
struct Deferred
{
    // depth counts the nested DeferredWrites scopes. files holds pending content keyed by the name
    // exactly as passed, so two spellings of the same path are kept apart.
    int depth = 0;
    QMap<QString, Lines> files;
};

Deferred &deferred()
{
    static Deferred d;
    return d;
}

Lines loadFile(const QString &fileName);
void saveFile(const QString &fileName, const Lines &content);

Lines load(const QString &fileName)
{
    Deferred &d = deferred();
    // Inside a deferred scope the pending content of a file comes before what is on disk.
    if (d.depth > 0) {
        const auto it = d.files.constFind(fileName);
        if (it != d.files.cend())
            return *it;
    }
    return loadFile(fileName);
}

void save(const QString &fileName, const Lines &content)
{
    Deferred &d = deferred();
    // Inside a scope saving only records the content; the disk is not touched and errors surface
    // only when the scope commits.
    if (d.depth > 0) {
        d.files.insert(fileName, content);
        return;
    }
    saveFile(fileName, content);
}

Lines parse(const QByteArray &bytes);

Lines loadFile(const QString &fileName)
{
    QFile f(fileName);
    // A missing or unreadable file reads as empty without an error, so the first write creates it.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parse(f.readAll());
}

// The lines of a file, or of the text it was made from.
Lines loadFor(const QString &fileName, const std::optional<QByteArray> &content)
{
    return content ? parse(*content) : load(fileName);
}

Lines parse(const QByteArray &bytes)
{
    Lines out;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Invalid UTF-8 makes the whole file be decoded with the ANSI code page instead.
    if (utf8.hasError())
        text = codepage::fromAnsi(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // A single CRLF anywhere makes the whole file be written back with CRLF.
    out.crlf = text.contains(QStringLiteral("\r\n"));
    out.lines = text.split(QLatin1Char('\n'));
    // A closing line break yields an empty last element, which is dropped: "a\nb\n" gives ["a",
    // "b"].
    if (!out.lines.isEmpty() && out.lines.last().isEmpty())
        out.lines.removeLast();
    for (QString &l : out.lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return out;
}

void saveFile(const QString &fileName, const Lines &content)
{
    // Every line gets the line ending, the last one too, and the text is always UTF-8 without a
    // BOM.
    const QString eol = content.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const QString &l : content.lines)
        text += l + eol;
    if (content.ownerOnly) {
        // The new content replaces the file with the file's own mode; made owner-only first,
        // it is never readable by others, not even for a moment.
        QFile existing(fileName);
        // Creates an empty file when none exists, so its permissions can be set before QSaveFile
        // takes them over.
        if (!existing.exists() && existing.open(QIODevice::WriteOnly))
            existing.close();
        QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw IniFile::WriteError(QStringLiteral("INI-Datei %1 kann nicht geschrieben werden: %2")
                                      .arg(QDir::toNativeSeparators(fileName), f.errorString())
                                      .toStdString());
}

// The name inside "[...]", or nullopt for a line that is no section header.
std::optional<QString> sectionName(const QString &line)
{
    // After trimming, a header starts with '['; anything after the first ']' is ignored, so
    // "[Main] ;x" gives "Main". A line without ']' is no header.
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype end = t.indexOf(QLatin1Char(']'));
    if (end < 0)
        return std::nullopt;
    return t.mid(1, end - 1).trimmed();
}

std::optional<QString> keyName(const QString &line)
{
    const QString t = line.trimmed();
    // Lines starting with ';' and lines without '=' are no keys; "=x" yields an empty key name.
    if (t.startsWith(QLatin1Char(';')))
        return std::nullopt;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return line.left(eq).trimmed();
}

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Line range [begin, end) of the first section with this name (begin = header line), or -1.
std::pair<qsizetype, qsizetype> findSection(const QStringList &lines, const QString &section)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (!name || !same(*name, section))
            continue;
        // The section ends before the next header, or at the end of the lines.
        qsizetype end = i + 1;
        while (end < lines.size() && !sectionName(lines[end]))
            ++end;
        return { i, end };
    }
    return { -1, -1 };
}

qsizetype findKey(
    const QStringList &lines, std::pair<qsizetype, qsizetype> range, const QString &key)
{
    if (range.first < 0)
        return -1;
    // Only the lines after the header are searched; a range of -1 gives -1.
    for (qsizetype i = range.first + 1; i < range.second; ++i) {
        const auto name = keyName(lines[i]);
        if (name && same(*name, key))
            return i;
    }
    return -1;
}

std::optional<QString> rawValue(const QString &fileName, const std::optional<QByteArray> &content,
    const QString &section, const QString &key)
{
    const Lines l = loadFor(fileName, content);
    const qsizetype i = findKey(l.lines, findSection(l.lines, section), key);
    if (i < 0)
        return std::nullopt;
    // The value is the text after the first '=', trimmed. A pair of matching quotes is removed, so
    // "\"a b\"" gives "a b"; a single quote character is kept.
    QString v = l.lines[i].mid(l.lines[i].indexOf(QLatin1Char('=')) + 1).trimmed();
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\''))
        && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

} // namespace

// Accepts an optional sign and a 0x or $ prefix. Unsigned hex up to 0xFFFFFFFF keeps its bit
// pattern, so 0xFFFFFFFF gives -1 and 0x80000000 gives INT_MIN. Other values must fit in qint32:
// "-0x10" gives -16, while "4294967296", an empty text or trailing junk give nullopt.
std::optional<qint32> parseProfileInteger(const QString &text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1Char('+'))) {
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    } else if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    }
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    const qint64 signedValue = negative ? -v : v;
    // Hexadecimal text may name the full 32-bit pattern (0xFFFFFFFF is -1).
    if (base == 16 && !negative && v <= 0xFFFFFFFFLL)
        return qint32(quint32(v));
    if (signedValue < std::numeric_limits<qint32>::min()
        || signedValue > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(signedValue);
}

IniFile::IniFile(QString fileName, Mode mode)
    : m_fileName(std::move(fileName))
    , m_ownerOnly(mode == Mode::OwnerOnly)
{ }

IniFile IniFile::fromContent(QString fileName, const QByteArray &content)
{
    // With content set, every read parses that content and every write throws through
    // checkWritable().
    IniFile ini(std::move(fileName));
    ini.m_content = content;
    return ini;
}

void IniFile::checkWritable() const
{
    if (m_content)
        throw WriteError(QStringLiteral("INI-Datei %1 wird nur gelesen")
                             .arg(QDir::toNativeSeparators(m_fileName))
                             .toStdString());
}

QString IniFile::readString(
    const QString &section, const QString &key, const QString &defaultValue) const
{
    return rawValue(m_fileName, m_content, section, key).value_or(defaultValue);
}

qint32 IniFile::readInteger(const QString &section, const QString &key, qint32 defaultValue) const
{
    const auto v = rawValue(m_fileName, m_content, section, key);
    if (!v)
        return defaultValue;
    // A value that does not parse as an integer gives the default, the same as a missing key.
    return parseProfileInteger(*v).value_or(defaultValue);
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any non-zero integer is true; a text such as "yes" does not parse and gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return rawValue(m_fileName, m_content, section, key).has_value();
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(loadFor(m_fileName, m_content).lines, section).first >= 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const QString &l : loadFor(m_fileName, m_content).lines)
        if (const auto name = sectionName(l); name && !out.contains(*name, Qt::CaseInsensitive))
            out << *name;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    const Lines l = loadFor(m_fileName, m_content);
    const auto range = findSection(l.lines, section);
    QStringList out;
    if (range.first < 0)
        return out;
    for (qsizetype i = range.first + 1; i < range.second; ++i)
        if (const auto name = keyName(l.lines[i]); name && !name->isEmpty())
            out << *name;
    return out;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    checkWritable();
    QString oneLine = value;
    // The value is cut at the first CR or LF so it stays on one line: "a\nb" is stored as "a".
    const qsizetype br = oneLine.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (br >= 0)
        oneLine.truncate(br);
    Lines l = load(m_fileName);
    const QString entry = key + QLatin1Char('=') + oneLine;
    const auto range = findSection(l.lines, section);
    const qsizetype i = findKey(l.lines, range, key);
    if (i >= 0) {
        // Keep the spelling of the existing key name.
        l.lines[i] = *keyName(l.lines[i]) + QLatin1Char('=') + oneLine;
    } else if (range.first >= 0) {
        // After the section's last non-blank line, before the blank line that separates it.
        qsizetype at = range.second;
        // Steps back over blank lines at the section's end; for the lines [S], a=1, blank, the new
        // entry goes between a=1 and the blank line.
        while (at > range.first + 1 && l.lines[at - 1].trimmed().isEmpty())
            --at;
        l.lines.insert(at, entry);
    } else {
        // A new section is added at the end of the file, after a blank line that separates it.
        if (!l.lines.isEmpty() && !l.lines.last().trimmed().isEmpty())
            l.lines << QString();
        l.lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    }
    // Creates the folder so that a file in a folder that does not exist yet can be saved.
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    // Content from disk always starts without owner-only, but pending content inside a deferred
    // scope keeps the flag once any writer set it.
    l.ownerOnly = l.ownerOnly || m_ownerOnly;
    save(m_fileName, l);
}

void IniFile::writeInteger(const QString &section, const QString &key, qint32 value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    checkWritable();
    Lines l = load(m_fileName);
    const qsizetype i = findKey(l.lines, findSection(l.lines, section), key);
    // A missing key changes nothing and writes nothing.
    if (i < 0)
        return;
    l.lines.removeAt(i);
    l.ownerOnly = l.ownerOnly || m_ownerOnly;
    save(m_fileName, l);
}

void IniFile::eraseSection(const QString &section)
{
    checkWritable();
    Lines l = load(m_fileName);
    auto range = findSection(l.lines, section);
    if (range.first < 0)
        return;
    // Every section of that name goes, as with the Windows profile functions.
    while (range.first >= 0) {
        // Removes the header together with its lines, then searches again until no section of that
        // name is left.
        l.lines.remove(range.first, range.second - range.first);
        range = findSection(l.lines, section);
    }
    l.ownerOnly = l.ownerOnly || m_ownerOnly;
    save(m_fileName, l);
}

IniFile::DeferredWrites::DeferredWrites()
{
    // Scopes nest; only the one that brings depth back from 1 writes.
    ++deferred().depth;
}

IniFile::DeferredWrites::~DeferredWrites()
{
    try {
        // Write errors are swallowed here; the pending changes are lost all the same, because
        // commit() has already taken them out.
        commit();
    } catch (const WriteError &) {
        // Reported to whoever called commit(); going away must not throw.
    }
    --deferred().depth;
}

void IniFile::DeferredWrites::commit()
{
    Deferred &d = deferred();
    // Only the outermost scope writes; an inner one leaves its changes to it.
    if (d.depth != 1)
        return;
    // Empties the pending map before writing; every file is tried in key order, and only the first
    // error is raised afterwards, so failed content is not kept for another try.
    const QMap<QString, Lines> files = std::exchange(d.files, {});
    std::optional<WriteError> first;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        try {
            saveFile(it.key(), it.value());
        } catch (const WriteError &e) {
            if (!first)
                first = e;
        }
    }
    if (first)
        throw *first;
}
