/*
 * Implements the shared relocation helpers: it seals, splits and opens datagrams, derives pairing
 * and run keys, makes and normalizes pairing codes, scans an archive tree into files and problems,
 * and writes and reads the manifest. sealDatagram and parseDatagram agree on one byte layout, and
 * openDatagram authenticates what parseDatagram split. A run key comes from pairingKey first and
 * then runKey. scanTree applies transferNameProblem, the same check the receiving end makes, so a
 * name the receiver would refuse is reported before sending. writeManifest and parseManifest share
 * escapedInManifest, so a written manifest parses back to the same paths.
 */
#include "relocationprotocol.h"

#include "platform/crypto/secretstream.h"
#include "platform/paths/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace relocation {

namespace {

// Every datagram starts with these bytes, and they are part of the associated data, so they are
// authenticated along with the rest of the header.
const QByteArray Magic("PXR1");
// 32 letters and digits without I, O, 0 and 1, so that a code read aloud or copied by hand
// cannot be mistaken.
const char Alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// A step code as the header carries it: a role letter, then two digits, such as "S01" or "R90".
// parseDatagram refuses any other shape before a key is tried.
bool isCode(const QByteArray &code)
{
    return code.size() == 3 && (code[0] == 'S' || code[0] == 'R') && std::isdigit(code[1])
        && std::isdigit(code[2]);
}

// Lists the folder open at dirFd (which it closes) into out.
void walk(int dirFd, const QByteArray &relative, TreeScan &out)
{
    // The root has an empty relative path, so its entries get no leading "/", which
    // transferNameProblem would refuse as an empty component.
    const auto at = [&relative](const QByteArray &name) {
        return relative.isEmpty() ? name : relative + '/' + name;
    };
    // On success fdopendir takes over dirFd and the closedir at the end closes it; on failure the
    // descriptor is closed here.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        out.problems.push_back({ relative, QString::fromUtf8("Ordner kann nicht gelesen werden") });
        return;
    }
    std::vector<QByteArray> names;
    // readdir returns null both at the end and on an error; only errno, reset before each call,
    // tells the two apart.
    errno = 0;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    if (errno != 0)
        out.problems.push_back({ relative, QString::fromUtf8("Ordner kann nicht vollständig gelesen werden") });
    // Names are sorted within each folder and subfolders are entered in that order, so the same
    // tree always yields the same list.
    std::sort(names.begin(), names.end());
    const int fd = ::dirfd(dir);
    for (const QByteArray &name : names) {
        struct stat st {};
        // With AT_SYMLINK_NOFOLLOW a link is reported as a link, so neither branch below takes it.
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since it was listed: no longer a file of the tree.
            if (errno != ENOENT)
                out.problems.push_back({ at(name), paths::systemErrorText(errno) });
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes this fail if the entry was swapped for a link after fstatat. The
            // new descriptor passes to walk, which closes it.
            const int sub = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                out.problems.push_back({ at(name), QString::fromUtf8("Ordner kann nicht gelesen werden") });
            else
                walk(sub, at(name), out);
        } else if (S_ISREG(st.st_mode)) {
            if (::faccessat(fd, name.constData(), R_OK, 0) != 0)
                out.problems.push_back({ at(name), QString::fromUtf8("Datei kann nicht gelesen werden") });
            else if (const QString why = transferNameProblem(at(name)); !why.isEmpty())
                out.problems.push_back({ at(name), why });
            else
                out.files.push_back({ at(name), qint64(st.st_size) });
        }
        // Links are never followed; pipes, sockets and devices hold no file to send.
    }
    ::closedir(dir);
}

QString componentProblem(QByteArrayView c)
{
    if (c.isEmpty() || c == "." || c == "..")
        return QString::fromUtf8("leerer Namensteil, \".\" oder \"..\"");
    if (c.size() > 255)
        return QString::fromUtf8("Name länger als 255 Byte");
    // The characters refused in any component: < > : " | ? * and the backslash.
    static const QByteArrayView invalid("<>:\"|?*\\");
    bool blank = true;
    for (const char ch : c) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7f)
            return QString::fromUtf8("Steuerzeichen im Namen");
        if (invalid.contains(ch))
            return QString::fromUtf8("Zeichen %1 im Namen").arg(QLatin1Char(ch));
        // Stays true only while every byte is a space; for example, "  " is refused but " a"
        // passes.
        blank = blank && ch == ' ';
    }
    if (blank)
        return QString::fromUtf8("Name nur aus Leerzeichen");
    return {};
}

// '%' is escaped too, so a literal "%" in a path cannot be read back as the start of an escape.
// Because '\n' is a control character, no name can split a manifest line.
bool escapedInManifest(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7f || byte == '%';
}

} // namespace

// Checks the total length, then each slash-separated component. Examples: "/x", "x/" and "a//b"
// each contain an empty component and are refused.
QString transferNameProblem(QByteArrayView name)
{
    if (name.isEmpty())
        return QString::fromUtf8("leerer Name");
    if (name.size() > MaxTransferNameBytes)
        return QString::fromUtf8("Pfad länger als %1 Byte").arg(MaxTransferNameBytes);
    qsizetype from = 0;
    while (true) {
        const qsizetype slash = name.indexOf('/', from);
        const QByteArrayView part = name.sliced(from, (slash < 0 ? name.size() : slash) - from);
        if (const QString why = componentProblem(part); !why.isEmpty())
            return why;
        if (slash < 0)
            return {};
        from = slash + 1;
    }
}

// Splits only after the check, so every part is non-empty and is neither "." nor "..".
std::optional<QList<QByteArray>> transferNameParts(QByteArrayView name)
{
    if (!transferNameProblem(name).isEmpty())
        return std::nullopt;
    return name.toByteArray().split('/');
}

QByteArray aliveCode(Role role)
{
    return role == Role::Sender ? QByteArrayLiteral("S90") : QByteArrayLiteral("R90");
}

// Only the length and the last two bytes are compared.
bool isAliveCode(const QByteArray &code)
{
    return code.size() == 3 && code.endsWith("90");
}

QByteArray sealDatagram(
    const crypto::SecretBytes &key, const DatagramHeader &header, const QJsonObject &payload)
{
    // Layout: magic, code, role byte, session, big-endian sequence, and the salt only for "S01".
    // parseDatagram reads these back at fixed offsets, so session and salt must have exactly their
    // declared sizes.
    QByteArray ad = Magic + header.code + char(header.role) + header.session;
    char seq[4];
    qToBigEndian(header.sequence, seq);
    ad.append(seq, 4);
    if (header.code == "S01")
        ad += header.salt;
    // A fresh random nonce for each datagram.
    const QByteArray nonce = crypto::randomBytes(crypto::NonceBytes);
    QByteArray plain = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    const QByteArray sealed = crypto::seal(key, nonce, plain, ad);
    crypto::memzero(plain);
    // Wire form: the associated data in the clear, then the nonce, then the ciphertext with its
    // tag.
    return ad + nonce + sealed;
}

std::optional<Datagram> parseDatagram(const QByteArray &bytes)
{
    // With 16-byte sessions this is 28: magic 4, code 3, role 1, session 16, sequence 4.
    constexpr int fixed = 4 + 3 + 1 + SessionIdBytes + 4;
    if (bytes.size() < fixed || !bytes.startsWith(Magic))
        return std::nullopt;
    Datagram d;
    d.header.code = bytes.mid(4, 3);
    const char role = bytes[7];
    // The role byte must match the code's letter, so "S01" with role 'R' is refused.
    if (!isCode(d.header.code) || (role != 'S' && role != 'R') || role != d.header.code[0])
        return std::nullopt;
    d.header.role = Role(role);
    d.header.session = bytes.mid(8, SessionIdBytes);
    d.header.sequence = qFromBigEndian<quint32>(bytes.constData() + 8 + SessionIdBytes);
    int pos = fixed;
    if (d.header.code == "S01") {
        d.header.salt = bytes.mid(pos, int(crypto::SaltBytes));
        pos += int(crypto::SaltBytes);
    }
    // Requires at least a nonce and a tag. Anything shorter could never open.
    if (bytes.size() < pos + int(crypto::NonceBytes + crypto::TagBytes))
        return std::nullopt;
    // Exactly the bytes before the nonce, passed unchanged to open, so a changed header byte makes
    // authentication fail.
    d.associated = bytes.left(pos);
    d.nonce = bytes.mid(pos, int(crypto::NonceBytes));
    d.sealed = bytes.mid(pos + int(crypto::NonceBytes));
    return d;
}

std::optional<QJsonObject> openDatagram(const crypto::SecretBytes &key, const Datagram &datagram)
{
    std::optional<QByteArray> plain
        = crypto::open(key, datagram.nonce, datagram.sealed, datagram.associated);
    if (!plain)
        return std::nullopt;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(*plain, &error);
    // The decrypted bytes are wiped once parsed. A datagram that opens but holds no JSON object
    // still yields nothing.
    crypto::memzero(*plain);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Draws ten characters from the 32 characters of Alphabet, which gives 32^10 = 2^50 codes.
QString makePairingCode()
{
    QString code;
    for (int i = 0; i < PairingCodeLength; ++i)
        code += QLatin1Char(Alphabet[crypto::randomUniform(32)]);
    return code;
}

// Splits the code at half its length: "ABCDEFGHJK" becomes "ABCDE-FGHJK".
QString formatPairingCode(const QString &code)
{
    return code.left(PairingCodeLength / 2) + QLatin1Char('-') + code.mid(PairingCodeLength / 2);
}

// Example: " abcde-fghjk " becomes "ABCDEFGHJK". A look-alike such as O or 1 makes the whole
// result empty.
QString normalizePairingCode(const QString &typed)
{
    QString code;
    for (const QChar c : typed) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        const QChar u = c.toUpper();
        // Non-ASCII characters are refused before the cast to char, so a wide character cannot
        // truncate to an alphabet letter.
        if (u.unicode() > 127 || !std::strchr(Alphabet, char(u.unicode())))
            return {};
        code += u;
    }
    // Exactly PairingCodeLength characters must remain after blanks and dashes are dropped.
    return code.size() == PairingCodeLength ? code : QString();
}

crypto::SecretBytes pairingKey(const QString &code)
{
    static const QByteArray salt("PxUmzugKopplung1");
    // Ensures at compile time that the fixed salt has the length deriveKey expects.
    static_assert(sizeof("PxUmzugKopplung1") - 1 == crypto::SaltBytes);
    QByteArray text = code.toLatin1();
    crypto::SecretBytes key = crypto::deriveKey(
        { reinterpret_cast<const unsigned char *>(text.constData()), std::size_t(text.size()) },
        salt);
    crypto::memzero(text);
    return key;
}

crypto::SecretBytes runKey(
    const crypto::SecretBytes &pairing, const QByteArray &salt, const QByteArray &session)
{
    // A labelled keyed hash of salt and session under the pairing key, so each run's salt and
    // session give a different key from the same code. The temporary bytes are wiped.
    QByteArray bytes = crypto::keyedHash(pairing, QByteArrayLiteral("PXR1run") + salt + session,
        crypto::KeyBytes);
    crypto::SecretBytes key = crypto::SecretBytes::fromBytes(bytes);
    crypto::memzero(bytes);
    return key;
}

TreeScan scanTree(const QString &root)
{
    TreeScan out;
    // The root itself is opened without O_NOFOLLOW; only entries below it are never followed.
    const int fd = ::open(QFile::encodeName(QDir::cleanPath(root)).constData(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        out.problems.push_back({ QByteArray(), paths::systemErrorText(errno) });
    else
        walk(fd, QByteArray(), out);
    return out;
}

std::vector<TreeFile> collectTree(const QString &root)
{
    // Problems are dropped here; callers that must refuse an incomplete tree use scanTree.
    return scanTree(root).files;
}

QStringList problemLines(const std::vector<TreeProblem> &problems)
{
    QStringList out;
    for (const TreeProblem &p : problems)
        out << QStringLiteral("  ")
                + (p.relativePath.isEmpty() ? QStringLiteral("/") : paths::escapedFileName(p.relativePath))
                + QStringLiteral(": ") + p.reason;
    return out;
}

// One line per entry. Example: a hash, size 12 and path "a%b" become "<64 hex> 12 a%25b". A
// newline byte becomes "%0a".
QByteArray writeManifest(const std::vector<ManifestEntry> &entries)
{
    QByteArray out;
    for (const ManifestEntry &e : entries) {
        out += e.sha256Hex + ' ' + QByteArray::number(e.size) + ' ';
        for (const char c : e.relativePath) {
            if (escapedInManifest(static_cast<unsigned char>(c)))
                out += '%' + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
        out += '\n';
    }
    return out;
}

// An empty text, or one that ends with a newline, yields no trailing entry; an empty line anywhere
// else fails.
std::optional<std::vector<ManifestEntry>> parseManifest(const QByteArray &text)
{
    std::vector<ManifestEntry> out;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.isEmpty() && i == lines.size() - 1)
            break;
        const qsizetype a = line.indexOf(' ');
        const qsizetype b = a < 0 ? -1 : line.indexOf(' ', a + 1);
        // The first space must be at byte 64, the length of a SHA-256 hex digest. A second space
        // and a non-empty path must follow.
        if (a != 64 || b < 0 || b + 1 >= line.size())
            return std::nullopt;
        bool ok = false;
        ManifestEntry e { line.left(a), line.mid(a + 1, b - a - 1).toLongLong(&ok), {} };
        if (!ok || e.size < 0)
            return std::nullopt;
        for (qsizetype k = b + 1; k < line.size(); ++k) {
            if (line[k] != '%') {
                e.relativePath += line[k];
                continue;
            }
            // Two characters must follow '%', and they must encode a byte that writeManifest
            // escapes, so "%41" is refused and each path has only one spelling.
            const int byte = k + 2 < line.size() ? line.mid(k + 1, 2).toInt(&ok, 16) : -1;
            if (byte < 0 || !ok || !escapedInManifest(static_cast<unsigned char>(byte)))
                return std::nullopt;
            e.relativePath += char(byte);
            k += 2;
        }
        out.push_back(std::move(e));
    }
    return out;
}

QByteArray fileSha256Hex(const QString &path)
{
    return fileSha256Hex(QFile::encodeName(path));
}

QByteArray fileSha256Hex(const QByteArray &nativePath)
{
    // On success QFile closes the descriptor through AutoCloseHandle; if QFile cannot take it, it
    // is closed here. Empty means unreadable, while an empty file still gets a digest.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    QFile f;
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return {};
    return hash.result().toHex();
}

QString randomToken(int bytes)
{
    // Hex doubles the length: 16 bytes give 32 characters.
    return QString::fromLatin1(crypto::randomBytes(std::size_t(bytes)).toHex());
}

} // namespace relocation
