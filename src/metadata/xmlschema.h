#pragma once

#include <QDomDocument>
#include <QString>

#include <functional>

// XML schemas of the picture documents as the program uses them.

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
