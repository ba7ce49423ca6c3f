#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <stdexcept>
#include <vector>

// The stored form of a keyword tree (KEYWORDTREES.KWT_TREE): a binary stream of the node texts
// followed by the nodes in pre-order with their state flags, check information and child counts.
// Catalogues hold such streams, so the layout is fixed to the byte.

// Node state flags as stored.
namespace kwt {
inline constexpr quint16 HasChildren = 0x0002;
inline constexpr quint16 OwnHeight = 0x0080;
inline constexpr quint16 HasCheckInfo = 0x0400;
// Check byte bits.
inline constexpr quint8 Checked = 0x01;
inline constexpr quint8 CheckGroup = 0x08; // the node's children have check boxes
inline constexpr quint8 RadioGroup = 0x10; // the node's children are radio buttons
} // namespace kwt

// One node: its text and everything the stream carries for it. ChildCount children follow it
// directly in the node list (pre-order).
struct KeywordTreeNode
{
    QString Text;
    quint16 State = 0;
    quint8 Check = 0;
    qint32 RowHeight = 0; // only stored with kwt::OwnHeight
    qint32 ChildCount = 0;
    std::array<qint32, 5> Images { 0, 0, -1, -1, -1 };
};

// A whole tree: the nodes in absolute order (pre-order, the invisible root left out) and the
// invisible root's own flags. Its children are the top-level nodes.
struct KeywordTree
{
    std::vector<KeywordTreeNode> Nodes;
    quint16 RootState = 0;
    quint8 RootCheck = 0;
    qint32 RootHeight = 0;
    qint32 TopLevelCount = 0;
};

// A stream that is not a keyword tree; what() is "Invalid stream format".
class KeywordTreeStreamError : public std::runtime_error
{
public:
    KeywordTreeStreamError();
};

// Reads a stream. Every count and length is checked against the bytes left before anything is
// taken from it, the hierarchy is rebuilt without recursion, and a stream that fails any check
// raises KeywordTreeStreamError.
KeywordTree ReadKeywordTree(const QByteArray &Stream);

// Writes a tree. HasChildren is set for a node with children, HasCheckInfo for a node with a
// check byte; neither is cleared, every other bit is written as the node carries it. The child
// counts must describe the node list (each node's children following it); the top-level count
// and the root's child count are taken from TopLevelCount.
QByteArray WriteKeywordTree(const KeywordTree &Tree);

// A new tree: the one top-level node "ROOT" without check group.
KeywordTree NewKeywordTreeWithRoot();
