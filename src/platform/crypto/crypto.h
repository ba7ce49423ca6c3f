#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

// Encryption, key derivation and random numbers through libsodium: Argon2id for keys made from
// something a person typed, XChaCha20-Poly1305 for authenticated encryption. No secret handled
// here is ever logged; secret buffers are wiped when they go.
namespace crypto {

// Raised when libsodium cannot start or a derivation runs out of memory.
class CryptoError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t SaltBytes = 16; // Argon2id salt
inline constexpr std::size_t KeyBytes = 32; // XChaCha20-Poly1305 key
inline constexpr std::size_t NonceBytes = 24; // XChaCha20-Poly1305 nonce
inline constexpr std::size_t TagBytes = 16; // authentication tag added by seal()

// Starts libsodium once per process (safe to call from any thread, any number of times).
void ensureInitialized();

// Bytes that must not outlive their use: wiped on destruction and on move-from, never copied.
class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size);
    // Copies the bytes of text; the caller wipes its own copy.
    static SecretBytes fromBytes(const QByteArray &bytes);
    // A second owner's copy (a thread of its own, the other end of a transfer).
    SecretBytes copy() const;
    ~SecretBytes();
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    unsigned char *data() { return m_data; }
    const unsigned char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::span<const unsigned char> bytes() const { return { m_data, m_size }; }
    bool operator==(const SecretBytes &other) const;

private:
    void release();

    unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
};

// Work limits of the key derivation: interactive use (well under a second) or more.
struct KdfLimits
{
    unsigned long long opsLimit;
    std::size_t memLimit;
    static KdfLimits interactive();
    static KdfLimits moderate();
};

// Cryptographically random bytes.
void randomBytes(void *buffer, std::size_t size);
QByteArray randomBytes(std::size_t size);
// Uniform random number below upperBound (> 0).
quint32 randomUniform(quint32 upperBound);

// Wipes memory in a way the compiler cannot leave out.
void memzero(void *buffer, std::size_t size);
void memzero(QByteArray &bytes);

// Argon2id of password and salt (SaltBytes long) into a key of keyLength bytes. Raises
// CryptoError when the salt has the wrong size or the limits cannot be met.
SecretBytes deriveKey(std::span<const unsigned char> password, const QByteArray &salt,
    KdfLimits limits = KdfLimits::interactive(), std::size_t keyLength = KeyBytes);

// XChaCha20-Poly1305 (IETF): plain sealed under key and nonce (NonceBytes), with associated data
// that is authenticated but not encrypted. The result is the cipher text followed by the tag.
QByteArray seal(const SecretBytes &key, const QByteArray &nonce, const QByteArray &plain,
    const QByteArray &associated = {});
// The plain text, or nothing when the sealed bytes, the nonce, the associated data or the key do
// not belong together (any change of a single bit is refused).
std::optional<QByteArray> open(const SecretBytes &key, const QByteArray &nonce,
    const QByteArray &sealed, const QByteArray &associated = {});

} // namespace crypto
