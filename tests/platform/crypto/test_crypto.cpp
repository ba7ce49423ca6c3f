/*
 * Tests the crypto layer: password key derivation, sealing with a nonce and associated data, and
 * the SecretBytes holder. keyOf turns a C string into the byte span that deriveKey takes. The
 * tests check that equal inputs give equal keys, that one changed character or salt gives another
 * key, and that open refuses any changed byte.
 */
#include "platform/crypto/crypto.h"

#include <gtest/gtest.h>

namespace {

crypto::SecretBytes keyOf(const char *code, const QByteArray &salt)
{
    const QByteArray pw(code);
    return crypto::deriveKey(
        { reinterpret_cast<const unsigned char *>(pw.constData()), size_t(pw.size()) }, salt);
}

TEST(Crypto, KeyDerivationDependsOnPasswordAndSalt)
{
    const QByteArray salt = crypto::randomBytes(crypto::SaltBytes);
    const QByteArray otherSalt = crypto::randomBytes(crypto::SaltBytes);
    ASSERT_NE(salt, otherSalt);
    const crypto::SecretBytes a = keyOf("ABCDE-FGHJK", salt);
    EXPECT_EQ(a.size(), crypto::KeyBytes);
    EXPECT_TRUE(a == keyOf("ABCDE-FGHJK", salt));
    EXPECT_FALSE(a == keyOf("ABCDE-FGHJL", salt));
    EXPECT_FALSE(a == keyOf("ABCDE-FGHJK", otherSalt));
    // deriveKey refuses this input, an 8-byte salt with a one-character password, by throwing
    // CryptoError instead of returning a key.
    EXPECT_THROW(keyOf("x", QByteArray(8, 'a')), crypto::CryptoError);
}

TEST(Crypto, SealOpensOnlyUnchanged)
{
    const crypto::SecretBytes key = keyOf("code", QByteArray(16, 's'));
    const QByteArray nonce = crypto::randomBytes(crypto::NonceBytes);
    const QByteArray header("header bytes");
    const QByteArray plain("S03 1234 abcdef");
    const QByteArray sealed = crypto::seal(key, nonce, plain, header);
    // Sealed output is the cipher text plus a TagBytes tag, so these 15 plain bytes give 15 +
    // TagBytes.
    ASSERT_EQ(sealed.size(), plain.size() + qsizetype(crypto::TagBytes));
    // The leading plain.size() bytes differ from the plain text, so it is not passed through
    // unchanged.
    EXPECT_NE(sealed.left(plain.size()), plain);
    EXPECT_EQ(crypto::open(key, nonce, sealed, header), plain);
    // An empty plain text still seals and opens to an empty array rather than to nothing.
    EXPECT_EQ(crypto::open(key, nonce, crypto::seal(key, nonce, {}, header), header), QByteArray());

    // Any flipped byte of cipher text, tag, nonce or associated data is refused.
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        QByteArray changed = sealed;
        // Flips only the lowest bit, the smallest change open must still detect.
        changed[i] = char(changed[i] ^ 0x01);
        EXPECT_FALSE(crypto::open(key, nonce, changed, header)) << "byte " << i;
    }
    QByteArray otherHeader = header;
    otherHeader[0] = 'H';
    EXPECT_FALSE(crypto::open(key, nonce, sealed, otherHeader));
    QByteArray otherNonce = nonce;
    otherNonce[5] = char(otherNonce[5] ^ 0x80);
    EXPECT_FALSE(crypto::open(key, otherNonce, sealed, header));
    EXPECT_FALSE(crypto::open(keyOf("code2", QByteArray(16, 's')), nonce, sealed, header));
    // A cut-off input is refused like a changed one.
    EXPECT_FALSE(crypto::open(key, nonce, sealed.left(5), header));
}

TEST(Crypto, SecretBytesWipeAndMove)
{
    crypto::SecretBytes a = crypto::SecretBytes::fromBytes("geheim");
    // The moved-from holder is left empty, not holding a copy.
    crypto::SecretBytes b = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.size(), 6u);
    QByteArray text("geheim");
    // memzero leaves a QByteArray empty, not merely filled with zeros.
    crypto::memzero(text);
    EXPECT_TRUE(text.isEmpty());
    // randomUniform(n) gives a value below n.
    EXPECT_LT(crypto::randomUniform(32), 32u);
}

} // namespace
