/*
 * Seals and opens files as libsodium secretstreams and derives subkeys and keyed hashes from a
 * master key. StreamSealingReader is a read-only sequential QIODevice: its buffer first holds the
 * header written by init_push, then each refill() reads one chunk of plain bytes from the source,
 * passes it to the optional hash and replaces the buffer with that chunk sealed, while readData
 * drains the buffer and refills it on demand. StreamOpener goes the other way: feed() gathers
 * bytes in m_pending, starts the pull state once the header is complete and opens each full chunk
 * that cannot be the last, and finish() opens the remainder as the final chunk. Both classes keep
 * the libsodium state in a State that wipes it on destruction.
 */
#include "secretstream.h"

#include <QCryptographicHash>

#include <sodium.h>

#include <cstring>

namespace crypto {

// The header keeps these sizes as plain numbers; the build fails here if they ever differ from
// libsodium's own.
static_assert(StreamHeaderBytes == crypto_secretstream_xchacha20poly1305_HEADERBYTES);
static_assert(StreamTagBytes == crypto_secretstream_xchacha20poly1305_ABYTES);

qint64 sealedStreamSize(qint64 plainSize)
{
    // Each chunk carries one tag, and an empty plain text still gets one empty final chunk: 0
    // bytes give 24 + 17 = 41, 65536 bytes one full chunk, 24 + 65536 + 17 = 65577, and 65537
    // bytes two chunks, 24 + 65537 + 34 = 65595.
    const qint64 chunks = plainSize == 0 ? 1 : (plainSize + StreamChunkBytes - 1) / StreamChunkBytes;
    return StreamHeaderBytes + plainSize + chunks * StreamTagBytes;
}

SecretBytes deriveSubkey(const SecretBytes &master, quint64 id, const char (&context)[9])
{
    ensureInitialized();
    static_assert(crypto_kdf_CONTEXTBYTES == 8);
    // The KDF reads eight context bytes; the ninth array element is the terminating zero of the
    // literal.
    if (master.size() != crypto_kdf_KEYBYTES)
        throw CryptoError("Schlüssel hat die falsche Länge");
    SecretBytes out(KeyBytes);
    if (crypto_kdf_derive_from_key(out.data(), out.size(), id, context, master.data()) != 0)
        throw CryptoError("Schlüssel kann nicht abgeleitet werden");
    return out;
}

QByteArray keyedHash(const SecretBytes &key, const QByteArray &message, std::size_t bytes)
{
    ensureInitialized();
    QByteArray out(qsizetype(bytes), Qt::Uninitialized);
    if (crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), bytes,
            reinterpret_cast<const unsigned char *>(message.constData()), message.size(),
            key.data(), key.size())
        != 0)
        throw CryptoError("Prüfsumme kann nicht berechnet werden");
    return out;
}

struct StreamSealingReader::State
{
    crypto_secretstream_xchacha20poly1305_state state;
    ~State() { sodium_memzero(&state, sizeof state); }
};

StreamSealingReader::StreamSealingReader(QIODevice *source, qint64 plainSize,
    const SecretBytes &key, const QByteArray &associated, QCryptographicHash *plainHash)
    : d(std::make_unique<State>())
    , m_source(source)
    , m_plainSize(plainSize)
    , m_associated(associated)
    , m_hash(plainHash)
{
    ensureInitialized();
    // The buffer starts out as the header from init_push, so the first bytes read are the header;
    // the key is not kept after this.
    m_buffer.resize(StreamHeaderBytes);
    crypto_secretstream_xchacha20poly1305_init_push(
        &d->state, reinterpret_cast<unsigned char *>(m_buffer.data()), key.data());
    open(QIODevice::ReadOnly);
}

StreamSealingReader::~StreamSealingReader() = default;

qint64 StreamSealingReader::bytesAvailable() const
{
    // Bytes still in the source are not counted, since their sealed form does not exist yet.
    return m_buffer.size() - m_pos + QIODevice::bytesAvailable();
}

bool StreamSealingReader::refill()
{
    if (m_finished)
        return false;
    const qint64 want = std::min(StreamChunkBytes, m_plainSize - m_plainRead);
    QByteArray plain(qsizetype(want), Qt::Uninitialized);
    qint64 got = 0;
    // read() may return fewer bytes than asked, so the chunk is collected until complete; every
    // chunk but the last must hold exactly StreamChunkBytes for the opener's chunk boundaries to
    // match.
    while (got < want) {
        const qint64 n = m_source->read(plain.data() + got, want - got);
        if (n <= 0) {
            // The file became shorter than announced: what was sent cannot be completed.
            setErrorString(QStringLiteral("Datei ist kürzer geworden"));
            return false;
        }
        got += n;
    }
    m_plainRead += want;
    // The hash sees the plain bytes in source order before sealing, so after the final chunk it
    // covers the whole plain text.
    if (m_hash)
        m_hash->addData(plain);
    // The chunk that reaches plainSize carries TAG_FINAL; for plainSize 0 that is the first, empty
    // chunk.
    const bool last = m_plainRead == m_plainSize;
    m_buffer.resize(plain.size() + StreamTagBytes);
    m_pos = 0;
    crypto_secretstream_xchacha20poly1305_push(&d->state,
        reinterpret_cast<unsigned char *>(m_buffer.data()), nullptr,
        reinterpret_cast<const unsigned char *>(plain.constData()), plain.size(),
        reinterpret_cast<const unsigned char *>(m_associated.constData()), m_associated.size(),
        last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
    memzero(plain);
    m_finished = last;
    return true;
}

qint64 StreamSealingReader::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize) {
        if (m_pos == m_buffer.size() && !refill())
            break;
        const qint64 n = std::min(maxSize - done, qint64(m_buffer.size() - m_pos));
        std::memcpy(data + done, m_buffer.constData() + m_pos, size_t(n));
        m_pos += n;
        done += n;
    }
    // With m_finished set an empty read is the normal end and returns 0. Bytes copied before a
    // source failure are still returned, and the next call gives -1.
    if (done == 0 && !m_finished)
        return -1; // the source failed
    return done;
}

struct StreamOpener::State
{
    crypto_secretstream_xchacha20poly1305_state state;
    ~State() { sodium_memzero(&state, sizeof state); }
};

StreamOpener::StreamOpener(const SecretBytes &key, const QByteArray &associated)
    : d(std::make_unique<State>())
    , m_associated(associated)
{
    ensureInitialized();
    m_pending.reserve(StreamHeaderBytes);
    // The key is needed once the header has arrived; it is copied into the state then.
    m_key = SecretBytes(key.size());
    // A SecretBytes of its own, wiped with the opener, so the caller's key need not outlive this
    // constructor.
    std::memcpy(m_key.data(), key.data(), key.size());
}

StreamOpener::~StreamOpener() = default;

bool StreamOpener::openChunk(QByteArrayView chunk, QByteArray &plain, bool mustBeFinal)
{
    // Opened bytes go after what plain already holds; on any refusal plain is cut back to at, so
    // it never keeps bytes that failed authentication.
    const qsizetype at = plain.size();
    plain.resize(at + chunk.size() - StreamTagBytes);
    unsigned long long length = 0;
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&d->state,
            reinterpret_cast<unsigned char *>(plain.data() + at), &length, &tag,
            reinterpret_cast<const unsigned char *>(chunk.data()), chunk.size(),
            reinterpret_cast<const unsigned char *>(m_associated.constData()), m_associated.size())
        != 0) {
        plain.resize(at);
        return false;
    }
    const bool final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    // A FINAL chunk where more must follow, or a last chunk without FINAL (a cut-off stream), is
    // refused like a forged one.
    if (final != mustBeFinal) {
        plain.resize(at);
        return false;
    }
    m_final = final;
    return true;
}

bool StreamOpener::feed(QByteArrayView sealed, QByteArray &plain)
{
    // m_final is set only by finish(), so this refuses bytes fed after a successful finish; an
    // empty feed there still returns true.
    if (m_final && !sealed.isEmpty())
        m_failed = true; // nothing may follow the final chunk
    if (m_failed || m_final)
        return !m_failed;
    m_pending.append(sealed);
    if (!m_headerRead) {
        if (m_pending.size() < StreamHeaderBytes)
            return true;
        if (crypto_secretstream_xchacha20poly1305_init_pull(&d->state,
                reinterpret_cast<const unsigned char *>(m_pending.constData()), m_key.data())
            != 0)
            return m_failed = true, false;
        m_headerRead = true;
        m_pending.remove(0, StreamHeaderBytes);
    }
    // Every chunk but the last is full; the last may be full too, so a full chunk is opened only
    // when more bytes follow it.
    constexpr qsizetype full = StreamChunkBytes + StreamTagBytes;
    qsizetype used = 0;
    // With 65553 bytes pending (one full chunk) the loop waits, since that chunk may be the final
    // one; at 65554 it opens one chunk and keeps 1 byte.
    while (m_pending.size() - used > full) {
        if (!openChunk(QByteArrayView(m_pending).sliced(used, full), plain, false))
            return m_failed = true, false;
        used += full;
    }
    m_pending.remove(0, used);
    return true;
}

bool StreamOpener::finish(QByteArray &plain)
{
    if (m_failed)
        return false;
    if (m_final)
        return true;
    // No header, fewer than 17 remaining bytes or a remainder without FINAL all mean the stream
    // was cut off or altered.
    if (!m_headerRead || m_pending.size() < StreamTagBytes
        || !openChunk(QByteArrayView(m_pending), plain, true))
        return m_failed = true, false;
    m_pending.clear();
    return true;
}

} // namespace crypto
