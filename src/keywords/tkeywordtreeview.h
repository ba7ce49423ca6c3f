#pragma once

#include "keywords/keywordtreestream.h"

#include <QTreeWidget>

// A keyword tree on the screen: one text column, and per node the kind of its children's check
// elements (none, check boxes or radio buttons, of which one at a time is checked). It reads and
// writes the stored stream and keeps every state bit a node brought along.
class TKeywordTreeView : public QTreeWidget
{
    Q_OBJECT

public:
    enum class GroupType { None, Check, Radio };

    explicit TKeywordTreeView(QWidget *parent = nullptr);

    // Loads a stream and expands every node; a stream that fails a check raises
    // KeywordTreeStreamError and leaves the view as it was.
    void loadStream(const QByteArray &Stream);
    void loadTree(const KeywordTree &Tree);
    KeywordTree tree() const;
    QByteArray stream() const { return WriteKeywordTree(tree()); }
    // Removes every node.
    void clearTree();
    // A fresh tree: the node "ROOT" without check group, focused.
    void newTree();

    // Nodes in absolute order (pre-order, the invisible root left out).
    QList<QTreeWidgetItem *> nodesInOrder() const;
    int nodeCount() const { return int(nodesInOrder().size()); }

    // The check-element kind of a node's children (item null: the invisible root's).
    GroupType groupType(const QTreeWidgetItem *Item) const;
    void setGroupType(QTreeWidgetItem *Item, GroupType Type);
    bool isChecked(const QTreeWidgetItem *Item) const;
    void setChecked(QTreeWidgetItem *Item, bool Checked);

    // The checked leaves' texts in pre-order joined by ","; inner nodes never count.
    QString parseTree() const;
    // One character per node in absolute order: "1" checked, "0" not.
    QString checkStates() const;
    // Applies such a string to the nodes it reaches; the others keep their state.
    void applyCheckStates(const QString &States);

    // Setup mode: nodes can be added, renamed and removed.
    void setEditable(bool Editable);
    bool editable() const { return m_editable; }
    // A new empty child of Item's parent (nothing for a top-level item), or of Item itself.
    QTreeWidgetItem *addSibling(QTreeWidgetItem *Item);
    QTreeWidgetItem *addChild(QTreeWidgetItem *Item);

Q_SIGNALS:
    // Any change of a text, a check state, a group type or the nodes.
    void treeChanged();

private:
    void itemEdited(QTreeWidgetItem *item, int column);
    void refreshIndicators(QTreeWidgetItem *parent);
    QTreeWidgetItem *makeItem(QTreeWidgetItem *parent, const KeywordTreeNode &node);

    quint16 m_rootState = 0;
    quint8 m_rootCheck = 0;
    qint32 m_rootHeight = 0;
    bool m_editable = false;
    int m_filling = 0;
};
