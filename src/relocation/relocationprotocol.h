#pragma once

#include "platform/crypto/crypto.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The wire format of the relocation and the helpers both ends share.
//
// A datagram: "PXR1", the three-character step code ("S01" ... "R99"), the sender's role ('S'
// or 'R'), the session id the sender made for this run (16 bytes), the sequence number of its
// direction (32 bits, big-endian), for "S01" the key-derivation salt (16 bytes), then a 24-byte
// nonce and the payload (a small JSON object) sealed with XChaCha20-Poly1305 under the key both
// ends derived from the pairing code. Everything before the nonce is authenticated as associated
// data, so no byte of a datagram can change unnoticed. "S00" and "R00" acknowledge the datagram
// of the partner whose sequence number they carry (they use no number of their own). The first
// datagram of each end names the addresses of its sender ("as"); the partner pairs only with a
// datagram that comes from one of them.
namespace relocation {

inline constexpr quint16 DefaultUdpPort = 49999;
inline constexpr int SessionIdBytes = 16;
inline constexpr int PairingCodeLength = 10;

enum class Role : char { Sender = 'S', Receiver = 'R' };

struct DatagramHeader
{
    QByteArray code; // "S01", "R02", ...
    Role role = Role::Sender;
    QByteArray session; // SessionIdBytes
    quint32 sequence = 0;
    QByteArray salt; // only with "S01"
};

struct Datagram
{
    DatagramHeader header;
    QByteArray associated; // the header bytes as sent
    QByteArray nonce;
    QByteArray sealed;
};

// Builds a sealed datagram.
QByteArray sealDatagram(
    const crypto::SecretBytes &key, const DatagramHeader &header, const QJsonObject &payload);
// Splits a datagram into its parts; nothing when its shape is not ours (the contents are not
// authenticated yet).
std::optional<Datagram> parseDatagram(const QByteArray &bytes);
// The payload when the datagram opens under the key.
std::optional<QJsonObject> openDatagram(const crypto::SecretBytes &key, const Datagram &datagram);

// A new pairing code of PairingCodeLength characters from an alphabet without look-alikes.
QString makePairingCode();
// "XXXXX-XXXXX".
QString formatPairingCode(const QString &code);
// What a person typed, without blanks and dashes, in upper case; empty when it cannot be a code.
QString normalizePairingCode(const QString &typed);
// The key of a pairing code and salt (Argon2id, interactive limits).
crypto::SecretBytes pairingKey(const QString &code, const QByteArray &salt);

// A regular file of the archive tree: its path relative to the root ("/"-separated) and size.
struct TreeFile
{
    QString relativePath;
    qint64 size = 0;
};
// Regular files below root, sorted, symbolic links never followed. Without includeHidden,
// entries whose name starts with "." (files and folders) are left out.
std::vector<TreeFile> collectTree(const QString &root, bool includeHidden);

// One manifest line per file: SHA-256 (hex), size, relative path.
struct ManifestEntry
{
    QByteArray sha256Hex;
    qint64 size = 0;
    QString relativePath;
};
QByteArray writeManifest(const std::vector<ManifestEntry> &entries);
// Nothing when a line is malformed.
std::optional<std::vector<ManifestEntry>> parseManifest(const QByteArray &text);
// SHA-256 of a file as hex; empty when it cannot be read.
QByteArray fileSha256Hex(const QString &path);

// A random text of the given number of bytes of entropy (hex), for one-time FTP accounts.
QString randomToken(int bytes = 16);

} // namespace relocation
