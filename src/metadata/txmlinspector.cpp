/*
 * Implements the tree view of an XML document. repaintTree rebuilds one row per element, depth
 * first, and m_elements maps each row back to its element, so an edited value cell can be written
 * into the document. Edits arrive either from the in-place editor (itemChanged to itemEdited) or
 * through setElementValue; both emit changing before the write and changed after it, and both set
 * m_modified. m_filling marks rebuilds, so item changes made while filling are not taken as edits.
 */
#include "metadata/txmlinspector.h"

#include "metadata/keywordtext.h"
#include "metadata/xmlschema.h"

#include <QHeaderView>
#include <QLineEdit>

TXMLInspector::TXMLInspector(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderLabels({ QStringLiteral("Element"), QStringLiteral("Wert") });
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
    // Typing starts an edit at once; only leaf rows carry the editable flag, so branch rows ignore
    // these triggers.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::SelectedClicked | QAbstractItemView::AnyKeyPressed);
    setAlternatingRowColors(true);
    connect(this, &QTreeWidget::itemChanged, this, &TXMLInspector::itemEdited);
}

void TXMLInspector::setSchemaNode(const QDomElement &Node)
{
    // The element keeps its document alive; holding that too makes the ownership plain.
    m_schemaNode = Node;
    m_schemaOwner = Node.ownerDocument();
}

QDomDocument TXMLInspector::skeleton() const
{
    return SkeletonOfDeclaration(m_schemaNode);
}

void TXMLInspector::setDocument(const QDomDocument &Document)
{
    m_document = Document;
    // A new document starts unmodified, even when it is the same shared document as before.
    m_modified = false;
    repaintTree();
}

void TXMLInspector::clearDocument()
{
    setDocument(QDomDocument());
}

void TXMLInspector::loadFromText(const QString &Text)
{
    setDocument(ParseXmlDocument(Text, QStringLiteral("Fehlerhaftes XML")));
}

QString TXMLInspector::xmlText(int Indent)
{
    commitOpenEditor();
    // A document without a root element yields an empty string.
    if (m_document.documentElement().isNull())
        return {};
    return m_document.toString(Indent);
}

QDomElement TXMLInspector::findElement(const QString &Name) const
{
    const QDomElement root = m_document.documentElement();
    if (root.isNull() || Name.isEmpty())
        return {};
    return FindKeywordElement(root, Name);
}

void TXMLInspector::addRows(QTreeWidgetItem *parent, const QDomElement &element)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, element.tagName());
    // Only elements without child elements get a value cell; an element with text and children
    // shows no value.
    const bool leaf = element.firstChildElement().isNull();
    if (leaf) {
        item->setText(1, ElementText(element));
        if (!m_readOnly)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    // Element handles share the document's nodes, so writing through them changes m_document
    // itself.
    m_elements.insert(item, element);
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        addRows(item, child);
}

void TXMLInspector::repaintTree()
{
    // The current row is kept as child indices from the top, e.g. ["0", "2", "1"]: root, its third
    // child, that child's second child.
    const QStringList currentPath = [this] {
        QStringList path;
        for (QTreeWidgetItem *i = currentItem(); i; i = i->parent())
            path.prepend(QString::number(i->parent() ? i->parent()->indexOfChild(i)
                                                     : indexOfTopLevelItem(i)));
        return path;
    }();
    // Clearing and filling may emit itemChanged; the flag keeps itemEdited from treating that as
    // an edit.
    m_filling = true;
    clear();
    m_elements.clear();
    const QDomElement root = m_document.documentElement();
    if (!root.isNull())
        addRows(nullptr, root);
    expandAll();
    // The same row as before, as far as the new tree has it.
    QTreeWidgetItem *item = nullptr;
    // The path is followed as far as the new tree goes; a vanished child stops at its nearest
    // remaining ancestor.
    for (const QString &step : currentPath) {
        const int n = step.toInt();
        QTreeWidgetItem *next = item ? item->child(n) : topLevelItem(n);
        if (!next)
            break;
        item = next;
    }
    if (item)
        setCurrentItem(item);
    m_filling = false;
}

void TXMLInspector::moveRowDownAndBack()
{
    QTreeWidgetItem *item = currentItem();
    if (!item)
        return;
    // On the last row there is nothing below, and only the reselection happens.
    if (QTreeWidgetItem *below = itemBelow(item))
        setCurrentItem(below);
    setCurrentItem(item);
    viewport()->update();
}

void TXMLInspector::setReadOnly(bool ReadOnly)
{
    if (m_readOnly == ReadOnly)
        return;
    // An open editor's text reaches the document before the rows and their editable flags are
    // rebuilt.
    commitOpenEditor();
    m_readOnly = ReadOnly;
    repaintTree();
}

void TXMLInspector::commitOpenEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // commitData writes each editor's text into its item, which runs itemEdited.
    for (QLineEdit *editor : viewport()->findChildren<QLineEdit *>())
        commitData(editor);
}

void TXMLInspector::setElementValue(QDomElement Element, const QString &Text)
{
    commitOpenEditor();
    // The write goes to the document directly, so the rows must be repainted to show it;
    // itemEdited needs no repaint because its row already holds the text.
    Q_EMIT changing();
    SetElementText(Element, Text);
    m_modified = true;
    Q_EMIT changed(Element, Text);
    repaintTree();
}

void TXMLInspector::itemEdited(QTreeWidgetItem *item, int column)
{
    if (m_filling || column != 1)
        return;
    QDomElement element = m_elements.value(item);
    if (element.isNull())
        return;
    const QString text = item->text(1);
    // Unchanged text, e.g. an editor closed without typing, emits nothing and leaves m_modified as
    // it is.
    if (text == ElementText(element))
        return;
    Q_EMIT changing();
    SetElementText(element, text);
    m_modified = true;
    Q_EMIT changed(element, text);
}

TXMLInspector *InspectorOfEditor(QWidget *w)
{
    // Walks up the parents, so an editor inside the viewport finds its inspector.
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (auto *inspector = qobject_cast<TXMLInspector *>(p))
            return inspector;
    }
    return nullptr;
}
