/*
 * Wraps libsodium: one-time library start-up, a heap buffer for secrets that is wiped when
 * released, random bytes, Argon2id key derivation and XChaCha20-Poly1305 authenticated encryption.
 * Each function that calls into the library first calls ensureInitialized, so callers need no
 * setup step. deriveKey returns its key as SecretBytes, which seal and open take as their key;
 * seal appends the authentication tag to the ciphertext, and open checks it and gives nothing on
 * any mismatch.
 */
#include "crypto.h"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace crypto {

// The header's sizes must equal the library's, so buffers sized from them fit what the library
// reads and writes.
static_assert(SaltBytes == crypto_pwhash_SALTBYTES);
static_assert(KeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(NonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(TagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);

void ensureInitialized()
{
    static std::once_flag once;
    static bool ok = false;
    // call_once runs sodium_init once even across threads; a failed start-up is remembered, and
    // every later call throws.
    std::call_once(once, [] { ok = sodium_init() >= 0; });
    if (!ok)
        throw CryptoError("libsodium konnte nicht initialisiert werden");
}

// The buffer is zero-filled; size 0 allocates nothing and leaves the data null.
SecretBytes::SecretBytes(std::size_t size)
    : m_data(size ? new unsigned char[size]() : nullptr)
    , m_size(size)
{
}

SecretBytes SecretBytes::fromBytes(const QByteArray &bytes)
{
    SecretBytes s(static_cast<std::size_t>(bytes.size()));
    if (!bytes.isEmpty())
        std::memcpy(s.m_data, bytes.constData(), s.m_size);
    return s;
}

SecretBytes SecretBytes::copy() const
{
    SecretBytes s(m_size);
    if (m_size > 0)
        std::memcpy(s.m_data, m_data, m_size);
    return s;
}

SecretBytes::~SecretBytes() { release(); }

// The moved-from object is left empty, so its destructor wipes and frees nothing.
SecretBytes::SecretBytes(SecretBytes &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    // Without this check, self-assignment would wipe and free the buffer before taking it over.
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool SecretBytes::operator==(const SecretBytes &other) const
{
    // Sizes are compared first; sodium_memcmp takes the same time whatever the contents. Two empty
    // buffers are equal.
    return m_size == other.m_size && (m_size == 0 || sodium_memcmp(m_data, other.m_data, m_size) == 0);
}

void SecretBytes::release()
{
    if (m_data) {
        // Wiped before delete, so freed memory holds no secret.
        sodium_memzero(m_data, m_size);
        delete[] m_data;
    }
    m_data = nullptr;
    m_size = 0;
}

KdfLimits KdfLimits::interactive()
{
    return { crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE };
}

KdfLimits KdfLimits::moderate()
{
    return { crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE };
}

void randomBytes(void *buffer, std::size_t size)
{
    ensureInitialized();
    randombytes_buf(buffer, size);
}

QByteArray randomBytes(std::size_t size)
{
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    randomBytes(bytes.data(), size);
    return bytes;
}

quint32 randomUniform(quint32 upperBound)
{
    ensureInitialized();
    // Uniform in [0, upperBound) without modulo bias; an upperBound below 2 gives 0.
    return randombytes_uniform(upperBound);
}

void memzero(void *buffer, std::size_t size)
{
    if (buffer && size)
        sodium_memzero(buffer, size);
}

void memzero(QByteArray &bytes)
{
    // data() detaches first, so only this copy is wiped; callers keep a single copy of secrets.
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    // Cleared even when empty, so the array is empty afterwards in every case.
    bytes.clear();
}

SecretBytes deriveKey(std::span<const unsigned char> password, const QByteArray &salt,
    KdfLimits limits, std::size_t keyLength)
{
    ensureInitialized();
    // The salt length is checked before the key buffer is allocated.
    if (static_cast<std::size_t>(salt.size()) != SaltBytes)
        throw CryptoError("Schlüsselableitung: Salz hat die falsche Länge");
    SecretBytes key(keyLength);
    if (crypto_pwhash(key.data(), key.size(), reinterpret_cast<const char *>(password.data()),
            password.size(), reinterpret_cast<const unsigned char *>(salt.constData()),
            limits.opsLimit, limits.memLimit, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw CryptoError("Schlüsselableitung: nicht genug Speicher");
    return key;
}

QByteArray seal(const SecretBytes &key, const QByteArray &nonce, const QByteArray &plain,
    const QByteArray &associated)
{
    ensureInitialized();
    if (key.size() != KeyBytes || static_cast<std::size_t>(nonce.size()) != NonceBytes)
        throw CryptoError("Verschlüsselung: Schlüssel oder Nonce hat die falsche Länge");
    // The output is the plaintext length plus the tag; resize trims it to the length the library
    // reports.
    QByteArray out(plain.size() + static_cast<qsizetype>(TagBytes), Qt::Uninitialized);
    unsigned long long outLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char *>(out.data()),
        &outLength, reinterpret_cast<const unsigned char *>(plain.constData()),
        static_cast<unsigned long long>(plain.size()),
        reinterpret_cast<const unsigned char *>(associated.constData()),
        static_cast<unsigned long long>(associated.size()), nullptr,
        reinterpret_cast<const unsigned char *>(nonce.constData()), key.data());
    out.resize(static_cast<qsizetype>(outLength));
    return out;
}

std::optional<QByteArray> open(const SecretBytes &key, const QByteArray &nonce,
    const QByteArray &sealed, const QByteArray &associated)
{
    ensureInitialized();
    // Wrong key or nonce sizes, and texts shorter than the tag, give nullopt instead of throwing.
    if (key.size() != KeyBytes || static_cast<std::size_t>(nonce.size()) != NonceBytes
        || static_cast<std::size_t>(sealed.size()) < TagBytes)
        return std::nullopt;
    // A sealed text of 40 bytes gives at most 24 bytes of plaintext, the other 16 being the tag.
    QByteArray out(sealed.size() - static_cast<qsizetype>(TagBytes), Qt::Uninitialized);
    unsigned long long outLength = 0;
    // A failed tag check (wrong key, altered bytes or altered associated data) gives nullopt; the
    // partly written buffer is never returned.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(out.data()),
            &outLength, nullptr, reinterpret_cast<const unsigned char *>(sealed.constData()),
            static_cast<unsigned long long>(sealed.size()),
            reinterpret_cast<const unsigned char *>(associated.constData()),
            static_cast<unsigned long long>(associated.size()),
            reinterpret_cast<const unsigned char *>(nonce.constData()), key.data())
        != 0)
        return std::nullopt;
    out.resize(static_cast<qsizetype>(outLength));
    return out;
}

} // namespace crypto
