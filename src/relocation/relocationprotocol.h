#pragma once

#include "platform/crypto/crypto.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The wire format of the relocation and the helpers both ends share.
//
// A datagram: "PXR1", the three-character step code ("S01" ... "R99"), the sender's role ('S'
// or 'R'), the session id the sender made for this run (16 bytes), the sequence number of its
// direction (32 bits, big-endian), for "S01" the sender's fresh salt of this run (16 bytes), then a
// 24-byte nonce and the payload (a small JSON object) sealed with XChaCha20-Poly1305 under the key
// of the run: the pairing key, which each end makes from the pairing code once before its first
// datagram, bound to the sender's salt and session by a keyed hash. So whatever arrives, no
// datagram makes an end run the costly derivation, and a search from anyone is checked at the cost
// of a hash. Everything before the nonce is authenticated as associated data, so no byte of a
// datagram can change unnoticed. "S00" and "R00" acknowledge the datagram
// of the partner whose sequence number they carry (they use no number of their own). The first
// datagram of each end names the addresses of its sender ("as"); the partner pairs only with a
// datagram that comes from one of them. "S90" and "R90" are signs of life: an end busy with a
// long step of its own (a backup, a restore, a check) sends one every little while, so that its
// partner can tell it from one that is gone; their sequence numbers count on their own, and a
// number that is not higher than the last one taken is refused as a copy.
namespace relocation {

inline constexpr quint16 DefaultUdpPort = 49999;
inline constexpr int SessionIdBytes = 16;
inline constexpr int PairingCodeLength = 10;
// The longest relative name a transfer carries.
inline constexpr int MaxTransferNameBytes = 4096;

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

// The sign of life of an end, and whether a code is one.
QByteArray aliveCode(Role role);
bool isAliveCode(const QByteArray &code);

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
// The key of a pairing code (Argon2id, interactive limits). Its salt is fixed: both ends need the
// key before they have heard of each other, and a salt taken from a datagram would let anyone who
// can send one make the receiver derive again. (A code is fresh random for each run: a table made
// ahead would have to hold the key of each of its 2^50 values.)
crypto::SecretBytes pairingKey(const QString &code);
// The key of one run: the pairing key bound to the sender's salt and session (a keyed hash).
crypto::SecretBytes runKey(
    const crypto::SecretBytes &pairing, const QByteArray &salt, const QByteArray &session);

// A regular file of the archive tree: its path relative to the root ("/"-separated) as the
// file system holds it (bytes: a name need not be valid UTF-8), and its size.
struct TreeFile
{
    QByteArray relativePath;
    qint64 size = 0;
};
// An entry of the tree that cannot be sent, and why (German).
struct TreeProblem
{
    QByteArray relativePath;
    QString reason;
};
struct TreeScan
{
    std::vector<TreeFile> files;
    std::vector<TreeProblem> problems;
};
// Every regular file below root, whatever its name (names beginning with "." too), sorted by
// their bytes; symbolic links are never followed and neither links nor special files (pipes,
// devices) are files of the tree. A folder or file that cannot be read, and a file whose name the
// receiving end would not store, is a problem: the tree cannot be sent completely.
TreeScan scanTree(const QString &root);
// The files of scanTree().
std::vector<TreeFile> collectTree(const QString &root);
// The problems of a scan as protocol lines, one per entry ("  name: reason").
QStringList problemLines(const std::vector<TreeProblem> &problems);

// Why a relative name ("/"-separated bytes) cannot be stored below a folder as it is; empty when
// every component keeps its exact bytes. Refused are what could leave the folder or hide a path
// ("", ".", "..", a leading "/", a NUL byte), names longer than a file system allows, and the
// characters no file name of the archive may hold (control characters, "\" and those Windows
// workstations sharing the archive cannot show). Bytes above 127 are kept as they are, valid
// UTF-8 or not.
QString transferNameProblem(QByteArrayView name);
// The components of a name that transferNameProblem() passes; nothing otherwise.
std::optional<QList<QByteArray>> transferNameParts(QByteArrayView name);

// One manifest line per file: SHA-256 (hex), size, relative path (bytes; "%", control
// characters and "\x7f" written as "%XX", so that any name fits on one line).
struct ManifestEntry
{
    QByteArray sha256Hex;
    qint64 size = 0;
    QByteArray relativePath;
};
QByteArray writeManifest(const std::vector<ManifestEntry> &entries);
// Nothing when a line is malformed.
std::optional<std::vector<ManifestEntry>> parseManifest(const QByteArray &text);
// SHA-256 of a file as hex; empty when it cannot be read. The second form takes the path as the
// file system's bytes and never follows a link.
QByteArray fileSha256Hex(const QString &path);
QByteArray fileSha256Hex(const QByteArray &nativePath);

// A random text of the given number of bytes of entropy (hex), for one-time FTP accounts.
QString randomToken(int bytes = 16);

} // namespace relocation
