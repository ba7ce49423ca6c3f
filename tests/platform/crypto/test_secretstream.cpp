/*
 * Tests the chunked stream format. StreamSealingReader pulls plain bytes from a QIODevice, emits a
 * header followed by sealed chunks and can feed the plain bytes into a hash. StreamOpener takes
 * sealed bytes in pieces of any size through feed and gives its verdict for the whole stream only
 * at finish. The tests cover round trips at chunk edges, refusal of changed, reordered, cut or
 * extended streams and of a wrong key or name, and subkeys and keyed hashes.
 */
#include "platform/crypto/secretstream.h"

#include <QBuffer>
#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

using crypto::StreamChunkBytes;

crypto::SecretBytes newKey()
{
    return crypto::SecretBytes::fromBytes(crypto::randomBytes(crypto::KeyBytes));
}

QByteArray plainOf(qint64 size)
{
    // Left uninitialised because the loop writes every byte.
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char((i * 7 + i / 251) & 0xff);
    return out;
}

// Seals through the reader, taking it in pieces of readSize bytes.
QByteArray sealStream(const crypto::SecretBytes &key, const QByteArray &plain, const QByteArray &ad,
    qint64 readSize = 4096, QCryptographicHash *hash = nullptr)
{
    QBuffer source;
    source.setData(plain);
    source.open(QIODevice::ReadOnly);
    // The reader is told the total plain size up front, and it updates the hash when one is given.
    crypto::StreamSealingReader reader(&source, plain.size(), key, ad, hash);
    QByteArray out;
    while (true) {
        const QByteArray piece = reader.read(readSize);
        // An empty read marks the end of the sealed stream.
        if (piece.isEmpty())
            break;
        out += piece;
    }
    return out;
}

// Opens in pieces of feedSize bytes; nothing when any step refuses.
std::optional<QByteArray> openStream(const crypto::SecretBytes &key, const QByteArray &sealed,
    const QByteArray &ad, qsizetype feedSize = 1000)
{
    crypto::StreamOpener opener(key, ad);
    QByteArray plain;
    // mid gives a short last piece when the size is not a multiple of feedSize.
    for (qsizetype at = 0; at < sealed.size(); at += feedSize)
        if (!opener.feed(sealed.mid(at, feedSize), plain))
            return std::nullopt;
    // A stream counts as accepted only if finish also agrees, because a cut-off stream can pass
    // every feed.
    if (!opener.finish(plain))
        return std::nullopt;
    return plain;
}

TEST(SecretStream, RoundTripAtChunkEdges)
{
    const crypto::SecretBytes key = newKey();
    // The sizes are empty, one byte, one short of a chunk, exactly one chunk, one over, and
    // several chunks plus a remainder.
    const qint64 sizes[] = { 0, 1, StreamChunkBytes - 1, StreamChunkBytes, StreamChunkBytes + 1,
        3 * StreamChunkBytes + 5 };
    for (const qint64 size : sizes) {
        const QByteArray plain = plainOf(size);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // A read size of 5000 does not line up with chunk boundaries, so the reader must carry
        // partial chunks between reads.
        const QByteArray sealed = sealStream(key, plain, "bilder/a.jpg", 5000, &hash);
        EXPECT_EQ(sealed.size(), crypto::sealedStreamSize(size)) << size;
        // The hash sees the plain bytes, not the sealed ones.
        EXPECT_EQ(hash.result(), QCryptographicHash::hash(plain, QCryptographicHash::Sha256));
        if (size >= 64) {
            // No 64-byte run of plain text may appear anywhere in the sealed output.
            EXPECT_FALSE(sealed.contains(plain.mid(0, 64))) << size;
        }
        // A feed of 7 bytes splits the header and tags across calls, while 100000 hands over large
        // pieces at once.
        for (const qsizetype feed : { qsizetype(7), qsizetype(100000) })
            EXPECT_EQ(openStream(key, sealed, "bilder/a.jpg", feed), plain) << size << " " << feed;
    }
}

TEST(SecretStream, RefusesWhatWasNotSealedSoForThisName)
{
    const crypto::SecretBytes key = newKey();
    const QByteArray plain = plainOf(2 * StreamChunkBytes + 100);
    const QByteArray sealed = sealStream(key, plain, "a.jpg");
    // One complete sealed chunk is a plain chunk plus its tag, so chunk k starts at
    // StreamHeaderBytes + k * full.
    const qsizetype full = StreamChunkBytes + crypto::StreamTagBytes;
    QByteArray flipped = sealed;
    // Flips one bit inside the first sealed chunk.
    flipped[crypto::StreamHeaderBytes + 10] = char(flipped[crypto::StreamHeaderBytes + 10] ^ 1);
    // Builds header, second chunk, first chunk, then the rest: the same chunks in the wrong order.
    QByteArray swapped = sealed.left(crypto::StreamHeaderBytes);
    swapped += sealed.mid(crypto::StreamHeaderBytes + full, full);
    swapped += sealed.mid(crypto::StreamHeaderBytes, full);
    swapped += sealed.mid(crypto::StreamHeaderBytes + 2 * full);

    struct Case
    {
        const char *what;
        QByteArray bytes;
        QByteArray ad;
        bool otherKey;
    };
    // Every case must make openStream return nothing.
    const Case cases[] = {
        { "one bit changed", flipped, "a.jpg", false },
        { "last byte missing", sealed.chopped(1), "a.jpg", false },
        { "last chunk missing", sealed.left(crypto::StreamHeaderBytes + 2 * full), "a.jpg", false },
        { "chunks swapped", swapped, "a.jpg", false },
        { "bytes after the end", sealed + "x", "a.jpg", false },
        { "sealed for another name", sealed, "b.jpg", false },
        { "another key", sealed, "a.jpg", true },
        { "header only", sealed.left(crypto::StreamHeaderBytes), "a.jpg", false },
        { "nothing", QByteArray(), "a.jpg", false },
    };
    const crypto::SecretBytes other = newKey();
    for (const Case &c : cases)
        EXPECT_FALSE(openStream(c.otherKey ? other : key, c.bytes, c.ad)) << c.what;
}

TEST(SecretStream, SubkeysAndKeyedHashesDependOnEveryInput)
{
    const crypto::SecretBytes master = newKey();
    const crypto::SecretBytes a = crypto::deriveSubkey(master, 1, "PxTest01");
    EXPECT_EQ(a.size(), crypto::KeyBytes);
    EXPECT_TRUE(a == crypto::deriveSubkey(master, 1, "PxTest01"));
    EXPECT_FALSE(a == crypto::deriveSubkey(master, 2, "PxTest01"));
    EXPECT_FALSE(a == crypto::deriveSubkey(master, 1, "PxTest02"));
    EXPECT_FALSE(a == master);
    // The requested length of 16 sets the size of the keyed hash.
    EXPECT_EQ(crypto::keyedHash(a, "x", 16).size(), 16);
    EXPECT_EQ(crypto::keyedHash(a, "x"), crypto::keyedHash(a, "x"));
    EXPECT_NE(crypto::keyedHash(a, "x"), crypto::keyedHash(a, "y"));
    // The same message under a different subkey gives a different hash.
    EXPECT_NE(crypto::keyedHash(a, "x"), crypto::keyedHash(crypto::deriveSubkey(master, 2, "PxTest01"), "x"));
}

} // namespace
