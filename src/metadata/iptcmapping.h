#pragma once

#include "metadata/iptcfields.h"
#include "platform/imaging/imaging.h"

#include <QDomNode>
#include <QList>
#include <QString>

#include <functional>

// The way from a picture's XML document to the IPTC data of an exported copy. Which element
// feeds which IPTC field is a shared setting (user "IPTC", name = element name, value = one of
// the labels of IPTCFields); the lookup is handed in so the mapping itself needs no catalogue.
//
// IPTCDataSetOfName (iptcfields.h) gives the dataset number of a label.

// Maps an element name to the IPTC label stored for it (empty when none).
using IPTCFieldOfElement = std::function<QString(const QString &ElementName)>;

// Adds the mapped values of the document below node to iptc, depth first in document order:
// each non-blank text leaf goes to the record-2 dataset of the label its parent element is
// mapped to. When the list already holds that dataset the text is appended after a blank
// (several elements mapped to one field, or a field the picture carried already, give one item);
// otherwise a new item is added. Texts are 8-bit Windows-1252, or UTF-8 when the list's texts
// are (imaging::iptcTextsAreUtf8: declared by record 1, dataset 90, or undeclared UTF-8). Labels that are no IPTC field write nothing.
void InjectIPTCFromXML(
    const QDomNode &node, QList<imaging::IptcEntry> &iptc, const IPTCFieldOfElement &fieldOf);

// The same from the text of a picture document (its root element); a text that does not parse
// as XML, or is nested deeper than kMaxKeywordXmlDepth, adds nothing and returns false.
bool InjectIPTCFromXMLText(
    const QString &xml, QList<imaging::IptcEntry> &iptc, const IPTCFieldOfElement &fieldOf);
