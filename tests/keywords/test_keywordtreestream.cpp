// The stored form of keyword trees: what is written reads back unchanged, the example layout
// has its exact size, and broken or mutated streams are refused without harm.
#include "keywords/keywordtreestream.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <random>

namespace {

// Sets the fields one node record carries into the stream; RowHeight and Images keep their
// defaults unless a test sets them afterwards.
KeywordTreeNode node(const QString &text, quint16 state, quint8 check, int children)
{
    KeywordTreeNode n;
    n.Text = text;
    n.State = state;
    n.Check = check;
    n.ChildCount = children;
    return n;
}

// ROOT (radio group) with "Sommer" and "Winter" (check group) below, "Winter" with "Schnee"
// (check group) and "Eis", "Schnee" with "Tiefschnee".
KeywordTree sixNodes()
{
    // TopLevelCount 1 makes ROOT the only top-level node, and the ChildCount values below then
    // place the other five nodes in pre-order.
    KeywordTree tree;
    tree.TopLevelCount = 1;
    tree.RootState = 0x040A;
    tree.RootCheck = kwt::CheckGroup;
    tree.Nodes = {
        node(QStringLiteral("ROOT"), 0x0612, kwt::RadioGroup, 2),
        node(QStringLiteral("Sommer"), 0x0008, 0, 0),
        node(QStringLiteral("Winter"), 0x0412, kwt::CheckGroup, 2),
        node(QStringLiteral("Schnee"), 0x0412, kwt::CheckGroup, 1),
        node(QStringLiteral("Tiefschnee"), 0x0008, 0, 0),
        node(QStringLiteral("Eis"), 0x0008, 0, 0),
    };
    return tree;
}

// Leaves out State and RootState, because the writer forces layout bits into State; tests compare
// those fields on their own. The ASSERT on the size ends the check early, so the loop never
// indexes past the shorter list.
void expectSameTree(const KeywordTree &a, const KeywordTree &b)
{
    ASSERT_EQ(a.Nodes.size(), b.Nodes.size());
    EXPECT_EQ(a.TopLevelCount, b.TopLevelCount);
    EXPECT_EQ(a.RootCheck, b.RootCheck);
    for (std::size_t i = 0; i < a.Nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.Nodes[i].Text, b.Nodes[i].Text);
        EXPECT_EQ(a.Nodes[i].Check, b.Nodes[i].Check);
        EXPECT_EQ(a.Nodes[i].ChildCount, b.Nodes[i].ChildCount);
        EXPECT_EQ(a.Nodes[i].RowHeight, b.Nodes[i].RowHeight);
        EXPECT_EQ(a.Nodes[i].Images, b.Nodes[i].Images);
    }
}

// Reads a 32-bit little-endian integer at a byte offset, so single header fields can be checked
// against their expected values.
qint32 int32At(const QByteArray &data, int offset)
{
    return qFromLittleEndian<qint32>(data.constData() + offset);
}

} // namespace

TEST(KeywordTreeStream, SixNodeExampleHasTheDocumentedLayout)
{
    const QByteArray stream = WriteKeywordTree(sixNodes());
    // Header, section, one column, six records, the nodes with their check bytes and child
    // counts, the invisible root.
    const int texts = 2 * (4 + 6 + 6 + 6 + 10 + 3);
    // The texts add up to 35 characters, or 70 bytes; with the other parts, 57 + 72 + 70 + 4 + 156
    // + 5 + 5 + 5 + 7 gives 381.
    EXPECT_EQ(stream.size(), 57 + 6 * 12 + texts + 4 + 6 * 26 + 5 + 5 + 5 + 7);
    EXPECT_EQ(stream.size(), 381);
    EXPECT_EQ(int32At(stream, 0), 0x00050000);
    // The length field at offset 4 holds the stream's own total size.
    EXPECT_EQ(int32At(stream, 4), 381);
    EXPECT_EQ(stream.mid(12, 15), QByteArray("DataController1"));
    EXPECT_EQ(stream.mid(35, 18), QByteArray("TcxStringValueType"));
    // The section name fills bytes 12 to 26 and the type name fills bytes 35 to 52, so the record
    // count sits at offset 53 and the first record starts at 57.
    EXPECT_EQ(int32At(stream, 53), 6);
    EXPECT_EQ(stream.mid(57, 6), QByteArray("DXUFMT"));

    const KeywordTree back = ReadKeywordTree(stream);
    expectSameTree(back, sixNodes());
    EXPECT_EQ(back.Nodes[0].State, 0x0612);
    EXPECT_EQ(back.Nodes[2].State, 0x0412);
    EXPECT_EQ(back.RootState, 0x040A);
    EXPECT_EQ(back.Nodes[0].Check & kwt::RadioGroup, kwt::RadioGroup);
}

TEST(KeywordTreeStream, RoundTripKeepsEveryBitAndForcesOnlyTheLayoutBits)
{
    KeywordTree tree = sixNodes();
    // Sommer has no children and check byte 0, so the writer sets neither layout bit, and every
    // other bit has to come back as written.
    tree.Nodes[1].State = 0x7FF9 & ~(kwt::HasChildren | kwt::HasCheckInfo); // unknown bits, height
    tree.Nodes[1].RowHeight = 33;
    tree.Nodes[1].Images = { 1, 2, 3, 4, 5 };
    // The emoji is a surrogate pair, so the text covers characters outside the Basic Multilingual
    // Plane as well as Latin-1 and the euro sign.
    tree.Nodes[4].Text = QStringLiteral("Ümlaut ß € 😀");
    tree.Nodes[3].State = 0; // has children and a check byte: both bits are set on writing
    tree.Nodes[4].State = kwt::HasChildren | kwt::HasCheckInfo; // neither is cleared
    const KeywordTree back = ReadKeywordTree(WriteKeywordTree(tree));
    expectSameTree(back, tree);
    EXPECT_EQ(back.Nodes[1].State, tree.Nodes[1].State);
    EXPECT_EQ(back.Nodes[3].State, kwt::HasChildren | kwt::HasCheckInfo);
    EXPECT_EQ(back.Nodes[4].State, kwt::HasChildren | kwt::HasCheckInfo);
    EXPECT_EQ(back.Nodes[4].ChildCount, 0);
}

TEST(KeywordTreeStream, LargeTreeRoundTrips)
{
    // A chain 2,000 levels deep followed by 3,000 siblings: no recursion by depth.
    KeywordTree tree;
    // The first chain node plus 3,000 siblings gives 3,001 top-level nodes; each chain node except
    // the last has exactly one child.
    tree.TopLevelCount = 3001;
    for (int i = 0; i < 2000; ++i)
        tree.Nodes.push_back(node(QStringLiteral("Tiefe %1").arg(i), 0, kwt::CheckGroup,
            i < 1999 ? 1 : 0));
    for (int i = 0; i < 3000; ++i)
        tree.Nodes.push_back(node(QStringLiteral("Wort %1").arg(i), 0, i % 2, 0));
    const KeywordTree back = ReadKeywordTree(WriteKeywordTree(tree));
    expectSameTree(back, tree);
}

TEST(KeywordTreeStream, AnsiRecordsWithoutTheMarkAreRead)
{
    QByteArray stream = WriteKeywordTree(NewKeywordTreeWithRoot());
    // Replace the one UTF-16 record by an 8-bit one ("Käse" in Windows-1252).
    const int record = 57;
    QByteArray ansi;
    ansi.append('\0').append('\0');
    char count[4];
    qToLittleEndian<qint32>(4, count);
    ansi.append(count, 4).append("K\xE4se", 4);
    stream.replace(record, 6 + 1 + 1 + 4 + 8, ansi);
    qToLittleEndian<qint32>(qint32(stream.size()), stream.data() + 4);
    EXPECT_EQ(ReadKeywordTree(stream).Nodes.at(0).Text, QStringLiteral("Käse"));
}

TEST(KeywordTreeStream, BrokenStreamsAreRefused)
{
    const QByteArray good = WriteKeywordTree(sixNodes());
    // Copies the good stream and overwrites one field, leaving the length field intact, so the
    // read fails only on the field under test.
    const auto withInt = [&](int offset, qint32 value) {
        QByteArray s = good;
        qToLittleEndian<qint32>(value, s.data() + offset);
        return s;
    };
    // Rewrites the length field to the shortened size, so the read has to notice the missing bytes
    // themselves.
    const auto truncated = [&](int size) {
        QByteArray s = good.left(size);
        qToLittleEndian<qint32>(qint32(s.size()), s.data() + 4);
        return s;
    };
    // 57 + 72 + 70 = 199, the offset just past the six records; the first node's child count lies
    // eleven bytes further on.
    const int nodeSection = 57 + 6 * 12 + 2 * 35; // top-level count
    const struct
    {
        const char *what;
        QByteArray stream;
    } cases[] = {
        { "empty", QByteArray() },
        { "header only", good.left(8) },
        { "wrong version", withInt(0, 0x00040000) },
        { "length field differs", withInt(4, 380) },
        { "truncated in the records", truncated(100) },
        { "truncated in the nodes", truncated(nodeSection + 30) },
        { "wrong section name length", withInt(8, 14) },
        { "two columns", withInt(27, 2) },
        { "wrong type name length", withInt(31, 17) },
        { "negative record count", withInt(53, -1) },
        { "record count beyond the bytes", withInt(53, 1 << 30) },
        { "string length beyond the bytes", withInt(57 + 8, 1 << 29) },
        { "negative string length", withInt(57 + 8, -2) },
        { "top-level count beyond the nodes", withInt(nodeSection, 7) },
        { "negative top-level count", withInt(nodeSection, -1) },
        { "record index out of range", withInt(nodeSection + 4, 6) },
        { "negative record index", withInt(nodeSection + 4, -1) },
        { "child count beyond the nodes", withInt(nodeSection + 4 + 4 + 2 + 1, 6) },
        { "negative child count", withInt(nodeSection + 4 + 4 + 2 + 1, -3) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(ReadKeywordTree(c.stream), KeywordTreeStreamError);
    }
    // Same length, one changed letter, so only the name comparison can refuse it.
    QByteArray name = good;
    name[12] = 'X';
    EXPECT_THROW(ReadKeywordTree(name), KeywordTreeStreamError);
    try {
        ReadKeywordTree(QByteArray());
    } catch (const KeywordTreeStreamError &e) {
        EXPECT_STREQ(e.what(), "Invalid stream format");
    }
}

TEST(KeywordTreeStream, MutatedStreamsNeverCrash)
{
    const QByteArray good = WriteKeywordTree(sixNodes());
    // A fixed seed makes every run apply the same mutations, so a failure can be repeated.
    std::mt19937 random(20261212);
    int read = 0;
    for (int round = 0; round < 2000; ++round) {
        QByteArray s = good;
        const int changes = 1 + int(random() % 4);
        for (int c = 0; c < changes; ++c)
            s[int(random() % s.size())] = char(random() % 256);
        // The other two thirds of the rounds mostly fail at the length check already.
        if (round % 3 == 0) // keep the length field right so that the deeper checks run
            qToLittleEndian<qint32>(qint32(s.size()), s.data() + 4);
        try {
            const KeywordTree tree = ReadKeywordTree(s);
            // A mutated six-node stream that still reads may yield at most 15 nodes.
            ASSERT_LE(tree.Nodes.size(), 15u);
            ++read;
        } catch (const KeywordTreeStreamError &) {
        }
    }
    // At least one of the 2,000 mutated streams has to read, so the successful path runs as well
    // as the refusals.
    EXPECT_GT(read, 0);
}
