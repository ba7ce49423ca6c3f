#include "export/picturecrypt.h"

#include "platform/crypto/crypto.h"
#include "platform/paths/writefailure.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace picturecrypt {

namespace {

const QString kChunk = QStringLiteral("PixelhorstCrypt");
constexpr int kVersion = 1;
const QString kKdf = QStringLiteral("argon2id13");
const QString kCipher = QStringLiteral("xchacha20poly1305-ietf");

struct Header
{
    int version = kVersion;
    QString kdf = kKdf;
    QString cipher = kCipher;
    qint64 opsLimit = 0;
    qint64 memLimit = 0;
    QByteArray salt;
    QByteArray nonce;
    int width = 0;
    int height = 0;
    int bands = 0;
    QByteArray tag;
};

// The associated data: every header field but the tag, in a fixed order.
QByteArray associatedData(const Header &h)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
        .arg(h.version)
        .arg(h.kdf, h.cipher)
        .arg(h.opsLimit)
        .arg(h.memLimit)
        .arg(QString::fromLatin1(h.salt.toBase64()), QString::fromLatin1(h.nonce.toBase64()))
        .arg(h.width)
        .arg(h.height)
        .arg(h.bands)
        .toUtf8();
}

QString headerText(const Header &h)
{
    QJsonObject o;
    o.insert(QStringLiteral("version"), h.version);
    o.insert(QStringLiteral("kdf"), h.kdf);
    o.insert(QStringLiteral("cipher"), h.cipher);
    o.insert(QStringLiteral("ops"), QString::number(h.opsLimit));
    o.insert(QStringLiteral("mem"), QString::number(h.memLimit));
    o.insert(QStringLiteral("salt"), QString::fromLatin1(h.salt.toBase64()));
    o.insert(QStringLiteral("nonce"), QString::fromLatin1(h.nonce.toBase64()));
    o.insert(QStringLiteral("width"), h.width);
    o.insert(QStringLiteral("height"), h.height);
    o.insert(QStringLiteral("bands"), h.bands);
    o.insert(QStringLiteral("tag"), QString::fromLatin1(h.tag.toBase64()));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<Header> parseHeader(const QString &text)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Header h;
    h.version = o.value(QStringLiteral("version")).toInt(-1);
    h.kdf = o.value(QStringLiteral("kdf")).toString();
    h.cipher = o.value(QStringLiteral("cipher")).toString();
    bool opsOk = false;
    bool memOk = false;
    h.opsLimit = o.value(QStringLiteral("ops")).toString().toLongLong(&opsOk);
    h.memLimit = o.value(QStringLiteral("mem")).toString().toLongLong(&memOk);
    h.salt = QByteArray::fromBase64(o.value(QStringLiteral("salt")).toString().toLatin1());
    h.nonce = QByteArray::fromBase64(o.value(QStringLiteral("nonce")).toString().toLatin1());
    h.width = o.value(QStringLiteral("width")).toInt();
    h.height = o.value(QStringLiteral("height")).toInt();
    h.bands = o.value(QStringLiteral("bands")).toInt();
    h.tag = QByteArray::fromBase64(o.value(QStringLiteral("tag")).toString().toLatin1());
    if (!opsOk || !memOk)
        return std::nullopt;
    return h;
}

// Limits a file may ask for: what the program writes, and nothing that could exhaust memory.
bool limitsAcceptable(const Header &h)
{
    const crypto::KdfLimits ours = crypto::KdfLimits::interactive();
    return h.opsLimit >= 1 && h.opsLimit <= qint64(ours.opsLimit) * 4 && h.memLimit >= 8192
        && h.memLimit <= qint64(ours.memLimit) * 4;
}

crypto::SecretBytes keyFor(const QString &password, const Header &h)
{
    QByteArray utf8 = password.toUtf8();
    crypto::SecretBytes key = crypto::deriveKey(
        std::span<const unsigned char>(reinterpret_cast<const unsigned char *>(utf8.constData()),
            std::size_t(utf8.size())),
        h.salt, crypto::KdfLimits { (unsigned long long)h.opsLimit, std::size_t(h.memLimit) });
    crypto::memzero(utf8);
    return key;
}

QImage imageOf(const Pixels &p, const QByteArray &data)
{
    QImage image(p.width, p.height, p.bands == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int rowBytes = p.width * p.bands;
    for (int y = 0; y < p.height; ++y)
        std::memcpy(image.scanLine(y), data.constData() + qsizetype(y) * rowBytes, std::size_t(rowBytes));
    return image;
}

QByteArray bytesOf(const QImage &image, int bands)
{
    const QImage converted
        = image.convertToFormat(bands == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int rowBytes = converted.width() * bands;
    QByteArray data;
    data.resize(qsizetype(rowBytes) * converted.height());
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(data.data() + qsizetype(y) * rowBytes, converted.constScanLine(y), std::size_t(rowBytes));
    return data;
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString EmptyPasswordText()
{
    return QStringLiteral("Bitte ein Kennwort eingeben.");
}

QString WrongPasswordText()
{
    return QStringLiteral("Das Kennwort ist falsch oder die Datei wurde verändert.");
}

QString NotEncryptedText()
{
    return QStringLiteral("Die Datei ist kein verschlüsseltes Pixelhorst-Bild.");
}

QString DamagedText()
{
    return QStringLiteral("Die verschlüsselte Datei ist unvollständig oder beschädigt.");
}

std::optional<QByteArray> EncryptToPngBytes(
    const Pixels &picture, const QString &password, QString *error)
{
    if (password.isEmpty()) {
        fail(error, EmptyPasswordText());
        return std::nullopt;
    }
    if (picture.width <= 0 || picture.height <= 0 || (picture.bands != 3 && picture.bands != 4)
        || picture.data.size() != qsizetype(picture.width) * picture.height * picture.bands) {
        fail(error, QStringLiteral("Das Bild kann nicht verschlüsselt werden."));
        return std::nullopt;
    }
    crypto::ensureInitialized();
    const crypto::KdfLimits limits = crypto::KdfLimits::interactive();
    Header h;
    h.opsLimit = qint64(limits.opsLimit);
    h.memLimit = qint64(limits.memLimit);
    h.salt = crypto::randomBytes(crypto::SaltBytes);
    h.nonce = crypto::randomBytes(crypto::NonceBytes);
    h.width = picture.width;
    h.height = picture.height;
    h.bands = picture.bands;
    const crypto::SecretBytes key = keyFor(password, h);
    const QByteArray sealed = crypto::seal(key, h.nonce, picture.data, associatedData(h));
    // Sealed bytes are the cipher text followed by the tag; the cipher text replaces the pixels.
    h.tag = sealed.right(qsizetype(crypto::TagBytes));
    QImage image = imageOf(picture, sealed.left(sealed.size() - qsizetype(crypto::TagBytes)));
    image.setText(kChunk, headerText(h));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        fail(error, QStringLiteral("Das verschlüsselte Bild kann nicht geschrieben werden."));
        return std::nullopt;
    }
    return bytes;
}

bool EncryptToPng(const Pixels &picture, const QString &password, const QString &pngFile, QString *error)
{
    const std::optional<QByteArray> bytes = EncryptToPngBytes(picture, password, error);
    if (!bytes)
        return false;
    if (const int written = paths::saveFileAtomically(pngFile, *bytes))
        return fail(error,
            QStringLiteral("Die Datei kann nicht geschrieben werden: ") + pngFile
                + QLatin1Char('\n')
                + paths::classifyWriteFailure(pngFile, written, bytes->size()).text());
    return true;
}

bool IsEncryptedPng(const QString &pngFile)
{
    QImageReader reader(pngFile, "png");
    return reader.canRead() && !reader.text(kChunk).isEmpty();
}

std::optional<Pixels> DecryptPng(const QString &pngFile, const QString &password, QString *error)
{
    if (password.isEmpty()) {
        fail(error, EmptyPasswordText());
        return std::nullopt;
    }
    QImageReader reader(pngFile, "png");
    if (!reader.canRead()) {
        fail(error, NotEncryptedText());
        return std::nullopt;
    }
    const QString text = reader.text(kChunk);
    const QImage image = reader.read();
    if (text.isEmpty()) {
        fail(error, NotEncryptedText());
        return std::nullopt;
    }
    // The header came through but the pixels did not: a copy cut short or damaged in transit.
    if (image.isNull()) {
        fail(error, DamagedText());
        return std::nullopt;
    }
    const std::optional<Header> h = parseHeader(text);
    if (!h || h->version != kVersion || h->kdf != kKdf || h->cipher != kCipher
        || h->salt.size() != qsizetype(crypto::SaltBytes) || h->nonce.size() != qsizetype(crypto::NonceBytes)
        || h->tag.size() != qsizetype(crypto::TagBytes) || (h->bands != 3 && h->bands != 4)
        || h->width != image.width() || h->height != image.height() || !limitsAcceptable(*h)) {
        fail(error, WrongPasswordText());
        return std::nullopt;
    }
    crypto::ensureInitialized();
    const crypto::SecretBytes key = keyFor(password, *h);
    const QByteArray sealed = bytesOf(image, h->bands) + h->tag;
    std::optional<QByteArray> plain = crypto::open(key, h->nonce, sealed, associatedData(*h));
    if (!plain) {
        fail(error, WrongPasswordText());
        return std::nullopt;
    }
    return Pixels { h->width, h->height, h->bands, std::move(*plain) };
}

} // namespace picturecrypt
