#include "relocationprotocol.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace relocation {

namespace {

const QByteArray Magic("PXR1");
// 32 letters and digits without I, O, 0 and 1, so that a code read aloud or copied by hand
// cannot be mistaken.
const char Alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

bool isCode(const QByteArray &code)
{
    return code.size() == 3 && (code[0] == 'S' || code[0] == 'R') && std::isdigit(code[1])
        && std::isdigit(code[2]);
}

void walk(const QString &root, const QString &relative, bool includeHidden,
    std::vector<TreeFile> &out)
{
    const QDir dir(relative.isEmpty() ? root : root + QLatin1Char('/') + relative);
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (includeHidden)
        filters |= QDir::Hidden;
    const QFileInfoList entries = dir.entryInfoList(filters, QDir::Name);
    for (const QFileInfo &e : entries) {
        if (!includeHidden && e.fileName().startsWith(QLatin1Char('.')))
            continue;
        const QString rel
            = relative.isEmpty() ? e.fileName() : relative + QLatin1Char('/') + e.fileName();
        if (e.isSymLink())
            continue; // never followed, never sent
        if (e.isDir())
            walk(root, rel, includeHidden, out);
        else if (e.isFile())
            out.push_back({ rel, e.size() });
    }
}

} // namespace

QByteArray sealDatagram(
    const crypto::SecretBytes &key, const DatagramHeader &header, const QJsonObject &payload)
{
    QByteArray ad = Magic + header.code + char(header.role) + header.session;
    char seq[4];
    qToBigEndian(header.sequence, seq);
    ad.append(seq, 4);
    if (header.code == "S01")
        ad += header.salt;
    const QByteArray nonce = crypto::randomBytes(crypto::NonceBytes);
    QByteArray plain = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    const QByteArray sealed = crypto::seal(key, nonce, plain, ad);
    crypto::memzero(plain);
    return ad + nonce + sealed;
}

std::optional<Datagram> parseDatagram(const QByteArray &bytes)
{
    constexpr int fixed = 4 + 3 + 1 + SessionIdBytes + 4;
    if (bytes.size() < fixed || !bytes.startsWith(Magic))
        return std::nullopt;
    Datagram d;
    d.header.code = bytes.mid(4, 3);
    const char role = bytes[7];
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
    if (bytes.size() < pos + int(crypto::NonceBytes + crypto::TagBytes))
        return std::nullopt;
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
    crypto::memzero(*plain);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString makePairingCode()
{
    QString code;
    for (int i = 0; i < PairingCodeLength; ++i)
        code += QLatin1Char(Alphabet[crypto::randomUniform(32)]);
    return code;
}

QString formatPairingCode(const QString &code)
{
    return code.left(PairingCodeLength / 2) + QLatin1Char('-') + code.mid(PairingCodeLength / 2);
}

QString normalizePairingCode(const QString &typed)
{
    QString code;
    for (const QChar c : typed) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        const QChar u = c.toUpper();
        if (u.unicode() > 127 || !std::strchr(Alphabet, char(u.unicode())))
            return {};
        code += u;
    }
    return code.size() == PairingCodeLength ? code : QString();
}

crypto::SecretBytes pairingKey(const QString &code, const QByteArray &salt)
{
    QByteArray text = code.toLatin1();
    crypto::SecretBytes key = crypto::deriveKey(
        { reinterpret_cast<const unsigned char *>(text.constData()), std::size_t(text.size()) },
        salt);
    crypto::memzero(text);
    return key;
}

std::vector<TreeFile> collectTree(const QString &root, bool includeHidden)
{
    std::vector<TreeFile> out;
    if (QFileInfo(root).isDir())
        walk(QDir::cleanPath(root), QString(), includeHidden, out);
    return out;
}

QByteArray writeManifest(const std::vector<ManifestEntry> &entries)
{
    QByteArray out;
    for (const ManifestEntry &e : entries)
        out += e.sha256Hex + ' ' + QByteArray::number(e.size) + ' ' + e.relativePath.toUtf8()
            + '\n';
    return out;
}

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
        if (a != 64 || b < 0 || b + 1 >= line.size())
            return std::nullopt;
        bool ok = false;
        ManifestEntry e { line.left(a), line.mid(a + 1, b - a - 1).toLongLong(&ok),
            QString::fromUtf8(line.mid(b + 1)) };
        if (!ok || e.size < 0)
            return std::nullopt;
        out.push_back(std::move(e));
    }
    return out;
}

QByteArray fileSha256Hex(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return {};
    return hash.result().toHex();
}

QString randomToken(int bytes)
{
    return QString::fromLatin1(crypto::randomBytes(std::size_t(bytes)).toHex());
}

} // namespace relocation
