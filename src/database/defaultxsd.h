#pragma once

#include <QStringList>

// The XML schema every new catalogue offers for picture documents: an element "Bild" with the
// IPTC-like fields the press export and the XML inspector know. One line per list entry.
QStringList DefaultXsdLines();
