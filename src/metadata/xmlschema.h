#pragma once

#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// XML schemas of the picture documents as the program uses them.

// A schema or document that does not parse; the message is German and names line and column.
class XmlParseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Parses a text into a document without namespace processing (prefixes stay part of the names,
// so a schema whose prefix is not declared still reads). Raises XmlParseError with
// What + ": " + the parser's reason + " (Zeile n, Spalte m)"; a text nested deeper than
// kMaxXmlDepth or with an element of more than kMaxXmlAttributes attributes is refused before
// the document is built.
QDomDocument ParseXmlDocument(const QString &Text, const QString &What);

// The top element declaration of a schema text (the first child element of its root); null when
// the schema declares nothing. Raises XmlParseError for a text that is no XML.
QDomElement SchemaTopDeclaration(const QString &Schema);
// The instance skeleton of one element declaration (see SchemaInstanceSkeleton).
QDomDocument SkeletonOfDeclaration(const QDomElement &Declaration);

// The instance skeleton of a schema: one empty element per declared element, named as declared
// and nested as the declarations are (through complex types, sequences, choices and groups of
// elements), starting at the schema's top element declaration (the first child of its root). A
// top declaration without a name gives a root named "XML". Returns a null document when the text
// is no XML or declares no element.
QDomDocument SchemaInstanceSkeleton(const QString &Schema);

// The leaves of a document (elements without child elements; in a fresh skeleton every empty
// element) get as text the user's stored default for their element name, empty when there is
// none. storedValue answers the stored text for an element name.
void LoadXMLDefaultsFromSetup(
    QDomDocument &Defaults, const std::function<QString(const QString &Name)> &storedValue);
// The same with the shared settings of the given login name.
void LoadXMLDefaultsFromSetup(QDomDocument &Defaults, const QString &UserName);

// Every text of a document (at any depth, in document order) that is not blank after trimming,
// with the name of the element holding it. Used to store XML default values and the IPTC mapping.
void ForEachFilledText(
    const QDomNode &Node, const std::function<void(const QString &Element, const QString &Text)> &fn);

// Every leaf of a document (an element without child elements) gets the empty text.
void ClearXMLDefaults(QDomDocument &Defaults);

// The lines of a schema derived from a document: every element below the root declared with its
// children in a sequence, every leaf typed xs:string. Raises XmlParseError for malformed XML.
QStringList XmlToXsd(const QString &Xml);

// Carries the values of Old into the fresh skeleton New: every element of Old with a non-blank
// text goes into the element of its name in New (search order of the keyword element), or into
// the keyword element KeywordTag when New has no such element; a value is added behind an
// existing text with ", ". A value that finds no place is dropped.
void MergeIntoSchemaSkeleton(const QDomDocument &Old, QDomDocument &New, const QString &KeywordTag);

