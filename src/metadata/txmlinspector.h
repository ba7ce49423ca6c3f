#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QTreeWidget>

// Shows an XML picture document as a tree of its elements (name, value) and lets the user edit
// the values of its leaves. It holds the schema's top element declaration (its "schema node"),
// from which it builds empty instance skeletons, and the document it shows. Documents are shared,
// not copied: two inspectors given the same document edit one and the same element tree.
class TXMLInspector : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TXMLInspector(QWidget *parent = nullptr);

    void setSchemaNode(const QDomElement &Node);
    QDomElement schemaNode() const { return m_schemaNode; }
    // One empty element per declared element of the schema node (null without one).
    QDomDocument skeleton() const;

    // The document shown (shared); setDocument repaints.
    void setDocument(const QDomDocument &Document);
    QDomDocument document() const { return m_document; }
    void clearDocument();
    // Parses a text into the shown document; raises XmlParseError (nothing changes then).
    void loadFromText(const QString &Text);
    // The document as XML code with the given indentation per level; an open editor's text is
    // taken over first. Empty without a document.
    QString xmlText(int Indent = 2);

    // The first element of that name (root's children first, then child by child); null when
    // none.
    QDomElement findElement(const QString &Name) const;

    // Rebuilds the rows from the document and keeps the current row where it was.
    void repaintTree();
    // Moves the current row down one and back, so that the row's editor shows the new values.
    void moveRowDownAndBack();

    void setReadOnly(bool ReadOnly);
    bool isReadOnly() const { return m_readOnly; }

    // An edit happened since the last setDocument or setModified(false).
    bool modified() const { return m_modified; }
    void setModified(bool Modified) { m_modified = Modified; }

    // Sets an element's text as an edit of the user would (changing, changed, rows repainted).
    void setElementValue(QDomElement Element, const QString &Text);

    // Takes the text of an open editor into the document.
    void commitOpenEditor();

Q_SIGNALS:
    // Before an edit changes the document.
    void changing();
    // After the value of Element was changed to Text.
    void changed(const QDomElement &Element, const QString &Text);

private:
    void addRows(QTreeWidgetItem *parent, const QDomElement &element);
    void itemEdited(QTreeWidgetItem *item, int column);

    QDomElement m_schemaNode;
    QDomDocument m_schemaOwner;
    QDomDocument m_document;
    QHash<QTreeWidgetItem *, QDomElement> m_elements;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_filling = false;
};

// The inspector whose in-place editor (or whose tree) is the widget w, or null.
TXMLInspector *InspectorOfEditor(QWidget *w);
