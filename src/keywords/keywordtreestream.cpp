/*
 * Converts a keyword tree between its in-memory form and a little-endian byte stream, with Reader
 * taking checked values off a borrowed byte array and Writer appending values to a buffer it owns.
 * The stream holds a header (format version, total length, section name, the number 1 and a value
 * type name), then the text records, then the nodes in pre-order, each naming its text by record
 * index, and last the invisible root's state. ReadKeywordTree throws KeywordTreeStreamError at the
 * first check that fails. WriteKeywordTree writes one UTF-16 record per node in node order and
 * patches the total length in at the end.
 */
#include "keywords/keywordtreestream.h"

#include "platform/codepage.h"

#include <QtEndian>

namespace {

// The reader compares the version, section name and value type with these constants exactly and
// rejects a stream with any other value.
constexpr qint32 kFormatVersion = 0x00050000;
const QByteArray kSectionName = QByteArrayLiteral("DataController1");
const QByteArray kValueType = QByteArrayLiteral("TcxStringValueType");
const QByteArray kUnicodeMark = QByteArrayLiteral("DXUFMT");
constexpr int kImageCount = 5;
// Record index, state flags and the image indexes: the least a node takes.
constexpr qsizetype kMinNodeBytes = 4 + 2 + 4 * kImageCount;

// Reads values in order from a byte array it only refers to, so the array must outlive the Reader;
// every read checks the bytes left first and throws KeywordTreeStreamError rather than reading
// past the end.
class Reader
{
public:
    explicit Reader(const QByteArray &data)
        : m_data(data)
    { }

    qsizetype left() const { return m_data.size() - m_pos; }

    void need(qsizetype n) const
    {
        // The negative test keeps a size computed from a bad count from passing; need(-4) throws
        // instead of moving the position back.
        if (n < 0 || n > left())
            throw KeywordTreeStreamError();
    }
    qint32 int32()
    {
        need(4);
        const qint32 v = qFromLittleEndian<qint32>(m_data.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    // A count that must not be negative and whose items, each at least minBytes long, must fit
    // into what is left.
    qint32 count(qsizetype minBytes)
    {
        const qint32 n = int32();
        // The product is taken in qsizetype, so a count near the qint32 limit cannot wrap.
        // Example: a node count of 10 with minBytes 26 needs at least 260 bytes left, so a huge
        // count in a short stream is rejected before anything is reserved or looped over.
        if (n < 0 || qsizetype(n) * minBytes > left())
            throw KeywordTreeStreamError();
        return n;
    }
    quint16 uint16()
    {
        need(2);
        const quint16 v = qFromLittleEndian<quint16>(m_data.constData() + m_pos);
        m_pos += 2;
        return v;
    }
    quint8 byte()
    {
        need(1);
        return quint8(m_data.at(m_pos++));
    }
    QByteArray bytes(qsizetype n)
    {
        need(n);
        const QByteArray out = m_data.mid(m_pos, n);
        m_pos += n;
        return out;
    }
    bool peek(const QByteArray &mark) const
    {
        // Looks without moving the position; false when fewer bytes remain than the mark is long.
        return left() >= mark.size() && m_data.mid(m_pos, mark.size()) == mark;
    }
    void skip(qsizetype n)
    {
        need(n);
        m_pos += n;
    }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

// data() hands out the buffer itself, so the length field can be patched in place after everything
// is written.
class Writer
{
public:
    void int32(qint32 v)
    {
        char buf[4];
        qToLittleEndian<qint32>(v, buf);
        m_data.append(buf, 4);
    }
    void uint16(quint16 v)
    {
        char buf[2];
        qToLittleEndian<quint16>(v, buf);
        m_data.append(buf, 2);
    }
    void byte(quint8 v) { m_data.append(char(v)); }
    void raw(const QByteArray &b) { m_data.append(b); }
    // A length prefix followed by the bytes, the form the reader checks for the section name and
    // the value type.
    void counted(const QByteArray &b)
    {
        int32(qint32(b.size()));
        raw(b);
    }
    QByteArray &data() { return m_data; }

private:
    QByteArray m_data;
};

// A record is an optional unicode mark, a record-present byte and a not-null byte (each must be 0
// to go on), then either a count of UTF-16 units or a count of codepage bytes. A nonzero flag byte
// returns an empty QString with nothing more read for that record.
QString readRecord(Reader &in)
{
    const bool unicode = in.peek(kUnicodeMark);
    if (unicode)
        in.skip(kUnicodeMark.size());
    if (in.byte() != 0)
        return {}; // no record
    if (in.byte() != 0)
        return {}; // null value
    if (unicode) {
        // count(2) checks that chars units of two bytes each fit; 3 chars need 6 bytes left.
        const qint32 chars = in.count(2);
        const QByteArray utf16 = in.bytes(qsizetype(chars) * 2);
        QString text(chars, Qt::Uninitialized);
        // Each unit is copied as it is, so surrogate pairs pass through unchanged.
        for (qint32 i = 0; i < chars; ++i)
            text[i] = QChar(qFromLittleEndian<quint16>(utf16.constData() + 2 * i));
        return text;
    }
    const qint32 size = in.count(1);
    return codepage::fromAnsi(in.bytes(size));
}

// The flags, check byte, height and child count of a node or the invisible root.
void readNodeState(Reader &in, quint16 &state, quint8 &check, qint32 &height, qint32 &children,
    qsizetype nodesLeft)
{
    // The optional fields follow the flags in this order, each only when its bit is set: check
    // byte, own height, child count; writeNodeState writes them in the same order.
    state = in.uint16();
    check = (state & kwt::HasCheckInfo) ? in.byte() : 0;
    height = (state & kwt::OwnHeight) ? in.int32() : 0;
    children = 0;
    if (state & kwt::HasChildren) {
        children = in.int32();
        // A child count above nodesLeft is rejected before it can drive the node loop.
        if (children < 0 || children > nodesLeft)
            throw KeywordTreeStreamError();
    }
}

void writeNodeState(Writer &out, quint16 state, quint8 check, qint32 height, qint32 children)
{
    // The two presence bits are only ever set from the values, never cleared, so a state that
    // already has HasChildren with zero children still writes a count of 0, which the reader
    // accepts.
    if (children > 0)
        state |= kwt::HasChildren;
    if (check != 0)
        state |= kwt::HasCheckInfo;
    out.uint16(state);
    if (state & kwt::HasCheckInfo)
        out.byte(check);
    if (state & kwt::OwnHeight)
        out.int32(height);
    if (state & kwt::HasChildren)
        out.int32(children);
}

} // namespace

KeywordTreeStreamError::KeywordTreeStreamError()
    : std::runtime_error("Invalid stream format")
{ }

KeywordTree ReadKeywordTree(const QByteArray &Stream)
{
    Reader in(Stream);
    if (in.int32() != kFormatVersion)
        throw KeywordTreeStreamError();
    // The stored total length must equal the real size, so a truncated or padded stream fails
    // here.
    if (in.int32() != Stream.size())
        throw KeywordTreeStreamError();
    if (in.int32() != kSectionName.size() || in.bytes(kSectionName.size()) != kSectionName)
        throw KeywordTreeStreamError();
    if (in.int32() != 1)
        throw KeywordTreeStreamError();
    if (in.int32() != kValueType.size() || in.bytes(kValueType.size()) != kValueType)
        throw KeywordTreeStreamError();

    // Each record takes at least its flag byte.
    const qint32 recordCount = in.count(1);
    std::vector<QString> texts;
    // The reserve is bounded: count(1) has already checked that recordCount bytes remain.
    texts.reserve(std::size_t(recordCount));
    for (qint32 i = 0; i < recordCount; ++i)
        texts.push_back(readRecord(in));

    KeywordTree tree;
    tree.TopLevelCount = in.count(kMinNodeBytes);
    // Each node takes one record's place in the budget checked below, so more top-level nodes than
    // records cannot be valid.
    if (tree.TopLevelCount > recordCount)
        throw KeywordTreeStreamError();
    // Children still to come per open level (the bottom entry is the invisible root's), and
    // their sum, which may never exceed the records not yet used by a node.
    std::vector<qint32> open { tree.TopLevelCount };
    qsizetype pending = tree.TopLevelCount;
    // Example: 2 top-level nodes, the first with 1 child. open goes {2} to {1}, the child count
    // pushes {1,1}, the child leaves {1,0}, which is popped to {1}, the second node leaves {0},
    // which is popped, and the loop ends with 3 nodes read.
    while (!open.empty()) {
        if (open.back() == 0) {
            open.pop_back();
            continue;
        }
        --open.back();
        --pending;
        // The records after this one: with 3 records, the first node has 2 left.
        const qsizetype nodesLeft = qsizetype(recordCount) - qsizetype(tree.Nodes.size()) - 1;
        in.need(kMinNodeBytes);
        KeywordTreeNode node;
        const qint32 index = in.int32();
        // Only the range is checked, so several nodes may name the same record.
        if (index < 0 || index >= recordCount)
            throw KeywordTreeStreamError();
        node.Text = texts[std::size_t(index)];
        readNodeState(in, node.State, node.Check, node.RowHeight, node.ChildCount, nodesLeft);
        pending += node.ChildCount;
        // Example: 3 records and 1 top-level node with 2 children. pending drops to 0, rises to 2
        // and equals nodesLeft 2, so it is accepted; 3 children would fail.
        if (pending > nodesLeft)
            throw KeywordTreeStreamError();
        for (qint32 &image : node.Images)
            image = in.int32();
        const qint32 children = node.ChildCount;
        tree.Nodes.push_back(std::move(node));
        if (children > 0)
            open.push_back(children);
    }
    // The root's state is optional: a stream that ends right after the nodes leaves the root
    // fields at zero. The root's child count is only checked against the nodes read, then dropped,
    // since TopLevelCount already gives the top level.
    if (in.left() > 0) {
        qint32 rootChildren = 0;
        readNodeState(in, tree.RootState, tree.RootCheck, tree.RootHeight, rootChildren,
            qsizetype(tree.Nodes.size()));
    }
    return tree;
}

QByteArray WriteKeywordTree(const KeywordTree &Tree)
{
    Writer out;
    out.int32(kFormatVersion);
    out.int32(0); // total length, set at the end
    out.counted(kSectionName);
    out.int32(1);
    out.counted(kValueType);
    // One record per node, so record i holds node i's text and the node indexes written below are
    // 0, 1, 2 and so on.
    out.int32(qint32(Tree.Nodes.size()));
    for (const KeywordTreeNode &node : Tree.Nodes) {
        out.raw(kUnicodeMark);
        out.byte(0); // record present
        out.byte(0); // value not null
        out.int32(qint32(node.Text.size()));
        // Writes UTF-16 units, matching the unit count just written and the reader's unicode
        // branch.
        for (const QChar c : node.Text)
            out.uint16(c.unicode());
    }
    out.int32(Tree.TopLevelCount);
    for (qsizetype i = 0; i < qsizetype(Tree.Nodes.size()); ++i) {
        const KeywordTreeNode &node = Tree.Nodes[std::size_t(i)];
        out.int32(qint32(i));
        writeNodeState(out, node.State, node.Check, node.RowHeight, node.ChildCount);
        for (const qint32 image : node.Images)
            out.int32(image);
    }
    // The root's child count is written from TopLevelCount as well.
    writeNodeState(out, Tree.RootState, Tree.RootCheck, Tree.RootHeight, Tree.TopLevelCount);
    QByteArray &data = out.data();
    // The length goes at offset 4, right after the version; a 300-byte stream stores 300 there,
    // which the reader compares with the stream's size.
    qToLittleEndian<qint32>(qint32(data.size()), data.data() + 4);
    return data;
}

KeywordTree NewKeywordTreeWithRoot()
{
    KeywordTree tree;
    tree.TopLevelCount = 1;
    KeywordTreeNode root;
    root.Text = QStringLiteral("ROOT");
    tree.Nodes.push_back(root);
    return tree;
}
