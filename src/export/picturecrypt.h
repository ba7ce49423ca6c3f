#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Encrypted picture copies: the 8-bit pixels (RGB or RGBA, row by row) are sealed with
// XChaCha20-Poly1305 under a key made from the password by Argon2id. The sealed bytes take the
// pixels' place, so the copy stays a PNG of grey noise; a text chunk "PixelhorstCrypt" carries
// what decryption needs (version, algorithms, key limits, salt, nonce, size, bands, tag). All of
// it but the tag is authenticated with the pixels, so a changed header is refused as well.
namespace picturecrypt {

// Raw 8-bit pixels: width * bands bytes per row, rows top to bottom, no padding.
struct Pixels
{
    int width = 0;
    int height = 0;
    int bands = 3; // 3: RGB, 4: RGBA
    QByteArray data;
};

// German texts the callers show.
QString EmptyPasswordText(); // "Bitte ein Kennwort eingeben."
QString WrongPasswordText(); // "Das Kennwort ist falsch oder die Datei wurde verändert."
QString NotEncryptedText(); // "Die Datei ist kein verschlüsseltes Pixelhorst-Bild."
QString DamagedText(); // "Die verschlüsselte Datei ist unvollständig oder beschädigt."

// The encrypted copy as the bytes of a PNG file; nothing with a German reason in error.
std::optional<QByteArray> EncryptToPngBytes(
    const Pixels &picture, const QString &password, QString *error);
// Writes the encrypted copy as PNG to pngFile. False with a German reason in error.
bool EncryptToPng(const Pixels &picture, const QString &password, const QString &pngFile,
    QString *error);

// Reads an encrypted PNG file and returns its pixels, or nothing with a German reason.
std::optional<Pixels> DecryptPng(const QString &pngFile, const QString &password, QString *error);

// True when the file is a PNG that carries the encryption chunk.
bool IsEncryptedPng(const QString &pngFile);

} // namespace picturecrypt
