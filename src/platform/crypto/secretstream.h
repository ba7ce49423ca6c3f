#pragma once

#include "platform/crypto/crypto.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>

#include <memory>

class QCryptographicHash;

// Files sealed as a stream (libsodium's secretstream, XChaCha20-Poly1305): a 24-byte header,
// then the plain bytes in chunks of StreamChunkBytes, each sealed with its 17 bytes of tag and
// the associated data given for the whole stream; the last chunk (which may be empty) is marked
// final, so a shortened stream is refused as surely as a changed, reordered or swapped one.
namespace crypto {

inline constexpr qint64 StreamChunkBytes = 64 * 1024;
inline constexpr qint64 StreamHeaderBytes = 24;
inline constexpr qint64 StreamTagBytes = 17;

// The number of sealed bytes for a given number of plain bytes.
qint64 sealedStreamSize(qint64 plainSize);

// A key of its own for one purpose (id and an eight-character context) made from a master key,
// so that one secret never serves two purposes.
SecretBytes deriveSubkey(const SecretBytes &master, quint64 id, const char (&context)[9]);

// A keyed hash (BLAKE2b) of message, bytes long (16 to 64).
QByteArray keyedHash(const SecretBytes &key, const QByteArray &message, std::size_t bytes = 32);

// Reads a plain source and gives its sealed stream. The source stays the caller's; the hash
// (when given) gets every plain byte read.
class StreamSealingReader : public QIODevice
{
public:
    StreamSealingReader(QIODevice *source, qint64 plainSize, const SecretBytes &key,
        const QByteArray &associated, QCryptographicHash *plainHash = nullptr);
    ~StreamSealingReader() override;

    bool isSequential() const override { return true; }
    qint64 size() const override { return sealedStreamSize(m_plainSize); }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool refill();

    struct State;
    std::unique_ptr<State> d;
    QIODevice *m_source;
    qint64 m_plainSize;
    qint64 m_plainRead = 0;
    QByteArray m_associated;
    QCryptographicHash *m_hash;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_finished = false;
};

// Opens a sealed stream fed in pieces of any size.
class StreamOpener
{
public:
    StreamOpener(const SecretBytes &key, const QByteArray &associated);
    ~StreamOpener();
    StreamOpener(const StreamOpener &) = delete;
    StreamOpener &operator=(const StreamOpener &) = delete;

    // Appends what could be opened so far to plain; false when the bytes do not belong to the
    // key and the associated data, or continue after the final chunk.
    bool feed(QByteArrayView sealed, QByteArray &plain);
    // The end of the sealed bytes: true only when the stream ended with its final chunk.
    bool finish(QByteArray &plain);

private:
    bool openChunk(QByteArrayView chunk, QByteArray &plain, bool mustBeFinal);

    struct State;
    std::unique_ptr<State> d;
    SecretBytes m_key;
    QByteArray m_associated;
    QByteArray m_pending;
    bool m_headerRead = false;
    bool m_failed = false;
    bool m_final = false;
};

} // namespace crypto
