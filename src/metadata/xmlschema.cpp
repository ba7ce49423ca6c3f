/*
 * Reads XML text into DOM documents only after the shape check, and turns a schema into an
 * instance skeleton: empty elements named and nested as its element declarations are.
 * ParseXmlDocument does every parse here, SchemaTopDeclaration and SkeletonOfDeclaration build on
 * it, and SchemaInstanceSkeleton turns their parse error into a null document. The skeleton's
 * leaves are then filled from stored defaults (LoadXMLDefaultsFromSetup, ClearXMLDefaults) or from
 * an older document (MergeIntoSchemaSkeleton, which gathers values per target element and writes
 * each target once at the end). XmlToXsd goes the other way and writes schema lines for a
 * document's element tree.
 */
#include "metadata/xmlschema.h"

#include "metadata/keywordtext.h"
#include "metadata/xmldepth.h"
#include "settings/setupstore.h"

#include <QHash>

namespace {

// Namespace processing is off, so the prefix stays in the tag name and is cut here at the first
// colon: "xs:element" and "xsd:element" both give "element".
QString localName(const QDomElement &element)
{
    const QString tag = element.tagName();
    const int colon = tag.indexOf(QLatin1Char(':'));
    return colon < 0 ? tag : tag.mid(colon + 1);
}

// Adds the element declarations found below a declaration's content (not inside nested element
// declarations, which add their own children) as children of target.
void addDeclaredChildren(QDomDocument &document, QDomElement &target, const QDomElement &content)
{
    for (QDomElement child = content.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString kind = localName(child);
        if (kind == QLatin1String("element")) {
            // A declaration by reference has no name, so the last colon-separated part of its ref
            // is used: ref "xs:Title" gives "Title". A name attribute wins over ref.
            const QString name = child.attribute(QStringLiteral("name"),
                child.attribute(QStringLiteral("ref")).section(QLatin1Char(':'), -1));
            // A declaration with neither name nor ref adds nothing, and its content is skipped
            // with it.
            if (name.isEmpty())
                continue;
            QDomElement element = document.createElement(name);
            target.appendChild(element);
            addDeclaredChildren(document, element, child);
        } else if (kind == QLatin1String("complexType") || kind == QLatin1String("sequence")
            || kind == QLatin1String("choice") || kind == QLatin1String("all")
            || kind == QLatin1String("group") || kind == QLatin1String("complexContent")
            || kind == QLatin1String("extension")) {
            // Grouping constructs add no element of their own: their element declarations become
            // children of the same target. Any other kind (attributes, annotations, simple types)
            // adds nothing.
            addDeclaredChildren(document, target, child);
        }
    }
}

// Recurses to the elements without child elements and gives each the text storedValue answers for
// its tag name; inner elements keep their text.
void fillLeaves(QDomElement element, const std::function<QString(const QString &)> &storedValue)
{
    if (element.firstChildElement().isNull()) {
        SetElementText(element, storedValue(element.tagName()));
        return;
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        fillLeaves(child, storedValue);
}

} // namespace

// The shape check runs on the same text first, so a refused text never reaches setContent; its
// error gives the offending element's line and column 1, because the scan reports no column.
QDomDocument ParseXmlDocument(const QString &Text, const QString &What)
{
    // The walks below recurse once per level, which the limit keeps harmless; Qt's reader slows
    // down with the square of an element's attributes.
    if (const XmlShapeProblem problem = CheckXmlShape(Text))
        throw XmlParseError(QStringLiteral("%1: %2 (Zeile %3, Spalte 1)")
                                .arg(What, problem.reason())
                                .arg(problem.line)
                                .toStdString());
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    // The false turns namespace processing off, which keeps prefixes in tag names as localName
    // expects.
    if (!document.setContent(Text, false, &message, &line, &column))
        throw XmlParseError(QStringLiteral("%1: %2 (Zeile %3, Spalte %4)")
                                .arg(What, message)
                                .arg(line)
                                .arg(column)
                                .toStdString());
    // A text that parses but has no root element is refused too, so callers may rely on a non-null
    // documentElement().
    if (document.documentElement().isNull())
        throw XmlParseError(
            QStringLiteral("%1: kein Wurzelelement (Zeile 1, Spalte 1)").arg(What).toStdString());
    return document;
}

QDomElement SchemaTopDeclaration(const QString &Schema)
{
    const QDomDocument schema = ParseXmlDocument(Schema, QStringLiteral("Fehlerhaftes XML-Schema"));
    QDomElement top = schema.documentElement().firstChildElement();
    // Annotations before the first declaration are skipped; a schema holding only annotations
    // gives a null element.
    while (!top.isNull() && localName(top) == QLatin1String("annotation"))
        top = top.nextSiblingElement();
    return top;
}

QDomDocument SkeletonOfDeclaration(const QDomElement &top)
{
    if (top.isNull())
        return {};
    QDomDocument skeleton;
    QString rootName = top.attribute(QStringLiteral("name"));
    // Only the name attribute is read here, so a top declaration by ref also gives a root named
    // XML.
    if (rootName.isEmpty())
        rootName = QStringLiteral("XML");
    QDomElement root = skeleton.createElement(rootName);
    skeleton.appendChild(root);
    addDeclaredChildren(skeleton, root, top);
    return skeleton;
}

QDomDocument SchemaInstanceSkeleton(const QString &Schema)
{
    // Only XmlParseError becomes a null document; any other exception passes through.
    try {
        return SkeletonOfDeclaration(SchemaTopDeclaration(Schema));
    } catch (const XmlParseError &) {
        return {};
    }
}

void ForEachFilledText(
    const QDomNode &Node, const std::function<void(const QString &Element, const QString &Text)> &fn)
{
    for (QDomNode child = Node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        // Text and CDATA nodes are reported untrimmed with their parent's name; every other node
        // is descended into. Text split by a child is reported in pieces: <a>x<b/>y</a> gives
        // ("a", "x") and ("a", "y").
        if (child.isText() || child.isCDATASection()) {
            const QString text = child.nodeValue();
            if (!text.trimmed().isEmpty())
                fn(child.parentNode().nodeName(), text);
        } else {
            ForEachFilledText(child, fn);
        }
    }
}

void ClearXMLDefaults(QDomDocument &Defaults)
{
    // The same leaf walk, with a lookup that answers the empty string for every name.
    LoadXMLDefaultsFromSetup(Defaults, [](const QString &) { return QString(); });
}

namespace {

// A leaf is declared as a string; an element with children gets a complex type whose sequence
// declares each child in document order, so repeated children are declared once each.
void declare(const QDomElement &element, QStringList &lines)
{
    const QString name = element.tagName();
    if (element.firstChildElement().isNull()) {
        lines << QStringLiteral("<xs:element name=\"%1\" type=\"xs:string\"/>").arg(name);
        return;
    }
    lines << QStringLiteral("<xs:element name=\"%1\">").arg(name)
          << QStringLiteral("<xs:complexType>") << QStringLiteral("<xs:sequence>");
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        declare(child, lines);
    lines << QStringLiteral("</xs:sequence>") << QStringLiteral("</xs:complexType>")
          << QStringLiteral("</xs:element>");
}

// The values an element of the new skeleton collects, written into it once at the end: adding
// each value to the element's text at once would copy the growing text for every value.
struct Collected
{
    QDomElement element;
    QString text;
    bool blank = true; // the text is blank after trimming: the next value replaces it
};

// Gathers values during one walk (element) and writes them with write(), which must come after the
// walk. Every skeleton element is written at most once: a target's element must carry the
// looked-up name exactly, so distinct names never share an element.
class Merge
{
public:
    Merge(const QDomElement &newRoot, const QString &keywordTag)
        : m_newRoot(newRoot)
        , m_keywordTag(keywordTag)
    {
    }

    // An element's own value, then its descendants', in document order.
    void element(const QDomElement &e)
    {
        const QString value = ElementText(e);
        if (!value.trimmed().isEmpty()) {
            Collected *target = targetOf(e.tagName());
            // A value whose tag has no element in the skeleton falls back to the keyword element;
            // with an empty keyword tag it is dropped.
            if (!target && !m_keywordTag.isEmpty())
                target = targetOf(m_keywordTag);
            if (target) {
                // Empty skeleton text with values "a" then "b" gives "a, b"; skeleton text "x"
                // with value "a" gives "x, a".
                if (target->blank)
                    target->text = value;
                else
                    target->text += QStringLiteral(", ") + value;
                target->blank = false;
            }
        }
        for (QDomElement child = e.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement())
            element(child);
    }

    void write()
    {
        for (Collected &c : m_targets) {
            if (c.element.isNull() || c.blank)
                continue;
            SetElementText(c.element, c.text);
        }
    }

private:
    // The element of the new skeleton named so (search order of the keyword element), looked up
    // once per name: the skeleton is searched once for every distinct name, not once per value.
    Collected *targetOf(const QString &name)
    {
        auto it = m_targets.find(name);
        if (it == m_targets.end()) {
            Collected c;
            c.element = FindKeywordElement(m_newRoot, name);
            // A found element is kept only when its tag equals the name exactly; otherwise the
            // name counts as absent.
            if (!c.element.isNull() && c.element.tagName() != name)
                c.element = {};
            if (!c.element.isNull()) {
                c.text = ElementText(c.element);
                c.blank = c.text.trimmed().isEmpty();
            }
            // Absent names are stored too, with a null element, so each missing name is searched
            // only once.
            it = m_targets.insert(name, c);
        }
        // The pointer is used before the next lookup, since an insert into the hash may move its
        // entries.
        return it->element.isNull() ? nullptr : &*it;
    }

    QDomElement m_newRoot;
    QString m_keywordTag;
    QHash<QString, Collected> m_targets;
};

} // namespace

QStringList XmlToXsd(const QString &Xml)
{
    const QDomDocument document = ParseXmlDocument(Xml, QStringLiteral("Fehlerhaftes XML"));
    QStringList lines;
    lines << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
          << QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                            "elementFormDefault=\"qualified\">");
    const QDomElement root = document.documentElement();
    // The root gets no declaration of its own: its children become the schema's top-level
    // declarations. <r><a/><b><c/></b></r> declares a as a string and b with c in its sequence.
    for (QDomElement child = root.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        declare(child, lines);
    lines << QStringLiteral("</xs:schema>");
    return lines;
}

void MergeIntoSchemaSkeleton(const QDomDocument &Old, QDomDocument &New, const QString &KeywordTag)
{
    QDomElement newRoot = New.documentElement();
    const QDomElement oldRoot = Old.documentElement();
    // Without a root on either side, New stays as it is.
    if (newRoot.isNull() || oldRoot.isNull())
        return;
    // The old root's own text (a document of one element) counts like any other element's.
    Merge merge(newRoot, KeywordTag.trimmed());
    merge.element(oldRoot);
    merge.write();
}

void LoadXMLDefaultsFromSetup(
    QDomDocument &Defaults, const std::function<QString(const QString &Name)> &storedValue)
{
    const QDomElement root = Defaults.documentElement();
    // A document without a root is left unchanged.
    if (!root.isNull())
        fillLeaves(root, storedValue);
}

void LoadXMLDefaultsFromSetup(QDomDocument &Defaults, const QString &UserName)
{
    // UserName is captured by reference, which holds because the lambda is called only during this
    // call.
    LoadXMLDefaultsFromSetup(Defaults, [&UserName](const QString &name) {
        return GlobalSetupReadString(name, UserName, QString());
    });
}
