/*
 * Shows a KeywordTree in a one-column QTreeWidget and builds one back from it. Each node keeps its
 * stored values in item roles: state, check byte, row height and image numbers; the invisible root
 * keeps its three values in members. The group bits of a node's check byte decide what its
 * children show: nothing, check boxes, or radio buttons painted by RadioDelegate, and
 * refreshIndicators carries that down the tree. Changes made by the code raise m_filling so that
 * itemEdited ignores the itemChanged signals they cause; edits by the user update the Checked bit,
 * keep one member checked per radio group and emit treeChanged. nodesInOrder gives the pre-order
 * that tree, parseTree, checkStates and applyCheckStates all use.
 */
#include "keywords/tkeywordtreeview.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Roles above Qt::UserRole keep the stored node values next to the item's text.
constexpr int StateRole = Qt::UserRole + 1;
constexpr int CheckRole = Qt::UserRole + 2;
constexpr int HeightRole = Qt::UserRole + 3;
constexpr int ImagesRole = Qt::UserRole + 4;
constexpr int RadioRole = Qt::UserRole + 5; // the item is one of a radio group
// Mask of the group bits, cleared before setGroupType puts in the new ones.
constexpr quint8 kGroupBits = kwt::CheckGroup | kwt::RadioGroup;

// Draws the check indicator of radio-group members as a radio button.
class RadioDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        // The default painting runs first; for radio members the check box area is then painted
        // over with the background and a radio indicator.
        QStyledItemDelegate::paint(painter, option, index);
        if (!index.data(RadioRole).toBool())
            return;
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        // Filling with the highlight or the base brush hides the square box already painted under
        // it.
        painter->fillRect(box, opt.palette.brush(
                                   opt.state & QStyle::State_Selected ? QPalette::Highlight
                                                                       : QPalette::Base));
        QStyleOptionButton radio;
        radio.rect = box;
        radio.state = QStyle::State_Enabled
            | (opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, painter, widget);
    }
};

// Copies each image number of the node into a list that can be stored in ImagesRole.
QVariantList imagesOf(const KeywordTreeNode &node)
{
    QVariantList images;
    for (const qint32 i : node.Images)
        images << i;
    return images;
}

} // namespace

TKeywordTreeView::TKeywordTreeView(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setMouseTracking(true); // hot tracking
    setItemDelegate(new RadioDelegate(this));
    // No editing until setEditable(true).
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // itemChanged fires for text changes and for check changes alike.
    connect(this, &QTreeWidget::itemChanged, this, &TKeywordTreeView::itemEdited);
}

QTreeWidgetItem *TKeywordTreeView::makeItem(QTreeWidgetItem *parent, const KeywordTreeNode &node)
{
    // A null parent makes a top-level item.
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, node.Text);
    item->setData(0, StateRole, int(node.State));
    item->setData(0, CheckRole, int(node.Check));
    item->setData(0, HeightRole, node.RowHeight);
    item->setData(0, ImagesRole, imagesOf(node));
    // New items follow the current editable setting.
    if (m_editable)
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

void TKeywordTreeView::loadStream(const QByteArray &Stream)
{
    loadTree(ReadKeywordTree(Stream));
}

void TKeywordTreeView::loadTree(const KeywordTree &Tree)
{
    // m_filling stays raised for the whole load, so the itemChanged signals of the new items are
    // ignored.
    ++m_filling;
    clear();
    m_rootState = Tree.RootState;
    m_rootCheck = Tree.RootCheck;
    m_rootHeight = Tree.RootHeight;
    // Children still to come per open parent (null: the invisible root).
    std::vector<std::pair<QTreeWidgetItem *, qint32>> open { { nullptr, Tree.TopLevelCount } };
    for (const KeywordTreeNode &node : Tree.Nodes) {
        while (!open.empty() && open.back().second == 0)
            open.pop_back();
        if (open.empty())
            break; // nodes the counts do not reach
        --open.back().second;
        QTreeWidgetItem *item = makeItem(open.back().first, node);
        if (node.ChildCount > 0)
            open.emplace_back(item, node.ChildCount);
    }
    // Indicators are set once all items exist, since each depends on its parent's group bits.
    refreshIndicators(nullptr);
    expandAll();
    --m_filling;
}

KeywordTree TKeywordTreeView::tree() const
{
    KeywordTree tree;
    tree.RootState = m_rootState;
    tree.RootCheck = m_rootCheck;
    tree.RootHeight = m_rootHeight;
    // ChildCount comes from the real children and the nodes go in pre-order, the order loadTree
    // reads, so loading the result gives the same shape.
    tree.TopLevelCount = topLevelItemCount();
    for (const QTreeWidgetItem *item : nodesInOrder()) {
        KeywordTreeNode node;
        node.Text = item->text(0);
        node.State = quint16(item->data(0, StateRole).toInt());
        node.Check = quint8(item->data(0, CheckRole).toInt());
        node.RowHeight = item->data(0, HeightRole).toInt();
        node.ChildCount = item->childCount();
        const QVariantList images = item->data(0, ImagesRole).toList();
        // Images are copied only up to the size of node.Images; extra entries are ignored and
        // missing ones keep the default.
        for (int i = 0; i < images.size() && i < int(node.Images.size()); ++i)
            node.Images[std::size_t(i)] = images[i].toInt();
        tree.Nodes.push_back(node);
    }
    return tree;
}

void TKeywordTreeView::clearTree()
{
    ++m_filling;
    clear();
    m_rootState = 0;
    m_rootCheck = 0;
    m_rootHeight = 0;
    --m_filling;
}

void TKeywordTreeView::newTree()
{
    loadTree(NewKeywordTreeWithRoot());
    // The first top-level item becomes the current one.
    setCurrentItem(topLevelItem(0));
}

QList<QTreeWidgetItem *> TKeywordTreeView::nodesInOrder() const
{
    QList<QTreeWidgetItem *> nodes;
    std::vector<QTreeWidgetItem *> stack;
    // The top-level items are pushed in reverse so they come off in order, each before its
    // children: A with children A1 and A2, then B, gives A, A1, A2, B.
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.push_back(topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem *item = stack.back();
        stack.pop_back();
        nodes << item;
        for (int i = item->childCount() - 1; i >= 0; --i)
            stack.push_back(item->child(i));
    }
    return nodes;
}

TKeywordTreeView::GroupType TKeywordTreeView::groupType(const QTreeWidgetItem *Item) const
{
    // A null item stands for the invisible root and uses m_rootCheck; with both group bits set,
    // Radio wins.
    const quint8 check = Item ? quint8(Item->data(0, CheckRole).toInt()) : m_rootCheck;
    if (check & kwt::RadioGroup)
        return GroupType::Radio;
    if (check & kwt::CheckGroup)
        return GroupType::Check;
    return GroupType::None;
}

void TKeywordTreeView::setGroupType(QTreeWidgetItem *Item, GroupType Type)
{
    // Only the group bits are replaced; the Checked bit and the other bits stay.
    const quint8 bits = Type == GroupType::Radio ? kwt::RadioGroup
        : Type == GroupType::Check                ? kwt::CheckGroup
                                                  : 0;
    if (Item)
        Item->setData(0, CheckRole,
            int((quint8(Item->data(0, CheckRole).toInt()) & ~kGroupBits) | bits));
    else
        m_rootCheck = quint8((m_rootCheck & ~kGroupBits) | bits);
    // setCheckState in refreshIndicators causes itemChanged, which m_filling keeps out of
    // itemEdited.
    ++m_filling;
    refreshIndicators(Item);
    --m_filling;
    Q_EMIT treeChanged();
}

bool TKeywordTreeView::isChecked(const QTreeWidgetItem *Item) const
{
    // The Checked bit is the stored state and stays even when no indicator is shown; a null item
    // counts as unchecked.
    return Item && (Item->data(0, CheckRole).toInt() & kwt::Checked);
}

void TKeywordTreeView::setChecked(QTreeWidgetItem *Item, bool Checked)
{
    if (!Item)
        return;
    ++m_filling;
    const int check = Item->data(0, CheckRole).toInt();
    Item->setData(0, CheckRole, Checked ? check | kwt::Checked : check & ~kwt::Checked);
    // The shown check state changes only when the item has an indicator.
    if (Item->flags() & Qt::ItemIsUserCheckable)
        Item->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
    --m_filling;
}

// The children of parent (null: the top-level nodes) show the check element their parent's
// group asks for; their own children follow, at any depth.
void TKeywordTreeView::refreshIndicators(QTreeWidgetItem *parent)
{
    std::vector<QTreeWidgetItem *> parents { parent };
    while (!parents.empty()) {
        QTreeWidgetItem *p = parents.back();
        parents.pop_back();
        const GroupType type = groupType(p);
        const int count = p ? p->childCount() : topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem *child = p ? p->child(i) : topLevelItem(i);
            // Outside a group the flag and the CheckStateRole go, so no box is drawn; the Checked
            // bit is kept and shows again if the parent becomes a group.
            if (type == GroupType::None) {
                child->setFlags(child->flags() & ~Qt::ItemIsUserCheckable);
                child->setData(0, Qt::CheckStateRole, QVariant());
            } else {
                child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
                child->setCheckState(0, isChecked(child) ? Qt::Checked : Qt::Unchecked);
            }
            child->setData(0, RadioRole, type == GroupType::Radio);
            // Every child is pushed, so its own children get the indicators of its group, at any
            // depth.
            parents.push_back(child);
        }
    }
}

void TKeywordTreeView::itemEdited(QTreeWidgetItem *item, int column)
{
    // Changes made while filling, or in other columns, are ignored.
    if (m_filling || column != 0)
        return;
    if (item->flags() & Qt::ItemIsUserCheckable) {
        // A text edit leaves the shown state equal to the Checked bit, so only treeChanged
        // follows.
        const bool checked = item->checkState(0) == Qt::Checked;
        if (checked != isChecked(item)) {
            setChecked(item, checked);
            // Checking a radio member unchecks all of its siblings; top-level items use the root's
            // group. setChecked raises m_filling, so those changes do not come back here.
            if (checked && groupType(item->parent()) == GroupType::Radio) {
                QTreeWidgetItem *p = item->parent();
                const int count = p ? p->childCount() : topLevelItemCount();
                for (int i = 0; i < count; ++i) {
                    QTreeWidgetItem *sibling = p ? p->child(i) : topLevelItem(i);
                    if (sibling != item)
                        setChecked(sibling, false);
                }
            }
        }
    }
    Q_EMIT treeChanged();
}

QString TKeywordTreeView::parseTree() const
{
    QStringList words;
    for (const QTreeWidgetItem *item : nodesInOrder()) {
        // Only checked leaves count; a checked node with children adds nothing. The words are
        // joined with commas in pre-order, giving an empty string when none is checked.
        if (item->childCount() == 0 && isChecked(item))
            words << item->text(0);
    }
    return words.join(QLatin1Char(','));
}

QString TKeywordTreeView::checkStates() const
{
    QString states;
    // One character per node in pre-order, for example "0110"; applyCheckStates reads the same
    // form.
    for (const QTreeWidgetItem *item : nodesInOrder())
        states += isChecked(item) ? QLatin1Char('1') : QLatin1Char('0');
    return states;
}

void TKeywordTreeView::applyCheckStates(const QString &States)
{
    const QList<QTreeWidgetItem *> nodes = nodesInOrder();
    // A shorter string leaves the remaining nodes as they are and a longer one has its extra
    // characters ignored; any character other than '1' unchecks. No treeChanged is emitted.
    for (int i = 0; i < States.size() && i < nodes.size(); ++i)
        setChecked(nodes[i], States.at(i) == QLatin1Char('1'));
}

void TKeywordTreeView::setEditable(bool Editable)
{
    m_editable = Editable;
    // Editing starts on a double click or the edit key.
    setEditTriggers(Editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             : QAbstractItemView::NoEditTriggers);
    ++m_filling;
    for (QTreeWidgetItem *item : nodesInOrder()) {
        if (Editable)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        else
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
    --m_filling;
}

QTreeWidgetItem *TKeywordTreeView::addSibling(QTreeWidgetItem *Item)
{
    if (!Item)
        return nullptr;
    ++m_filling;
    // The new empty node is added as the last child of Item's parent and gets that group's
    // indicator; unlike addChild it is not made current.
    QTreeWidgetItem *item = makeItem(Item->parent(), KeywordTreeNode());
    refreshIndicators(Item->parent());
    --m_filling;
    Q_EMIT treeChanged();
    return item;
}

QTreeWidgetItem *TKeywordTreeView::addChild(QTreeWidgetItem *Item)
{
    if (!Item)
        return nullptr;
    ++m_filling;
    QTreeWidgetItem *item = makeItem(Item, KeywordTreeNode());
    refreshIndicators(Item);
    // The parent is expanded and the new child becomes the current item.
    Item->setExpanded(true);
    setCurrentItem(item);
    --m_filling;
    Q_EMIT treeChanged();
    return item;
}
