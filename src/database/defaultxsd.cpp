/*
 * Builds the default picture schema as a list of XML lines: a fixed header, one element "Bild"
 * whose complex type holds one optional child element per entry of a name/type table, then the
 * closing tags. Element names and the documentation text go through the "DefaultXsd" translation
 * context, so the schema a new catalogue receives follows the translation loaded at that moment.
 * The XML type names ("string", "dateTime", "integer") are never translated.
 */
#include "database/defaultxsd.h"

#include <QCoreApplication>

#include <utility>

namespace {
// Looks the literal up under the "DefaultXsd" context; QCoreApplication::translate hands back the
// source text when no translation is installed.
QString tr(const char *text)
{
    return QCoreApplication::translate("DefaultXsd", text);
}
} // namespace

QStringList DefaultXsdLines()
{
    // The element names and the documentation are user-visible texts of the XML inspector.
    const std::pair<QString, const char *> elements[] = {
        { tr("Ueberschrift"), "string" },
        { tr("Bildtext"), "string" },
        { tr("Fotograf"), "string" },
        { tr("Fotograf_Berufsbezeichnung"), "string" },
        { tr("Copyright"), "string" },
        { tr("Credit"), "string" },
        { tr("Contact"), "string" },
        { tr("Objekt_Name"), "string" },
        { tr("Erstellt"), "dateTime" },
        { tr("Digitalisiert"), "dateTime" },
        { tr("Objekt_Stadt"), "string" },
        { tr("Objekt_Ortsbeschreibung"), "string" },
        { tr("Objekt_Bundesland"), "string" },
        { tr("Objekt_Staat_ISO"), "string" },
        { tr("Objekt_Staat"), "string" },
        { tr("Besondere_Hinweise"), "string" },
        { tr("Quelle"), "string" },
        { tr("Erstellt_mit"), "string" },
        { tr("Bearbeitungszustand"), "string" },
        { tr("Dringlichkeit"), "integer" },
    };

    QStringList lines;
    lines << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
          << QStringLiteral("<!-- Standardschema fuer Bilddaten mit IPTC-Feldern -->")
          << QStringLiteral(
                 "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                 "elementFormDefault=\"qualified\" attributeFormDefault=\"unqualified\">")
          << QStringLiteral("\t<xs:element name=\"%1\">").arg(tr("Bild"))
          << QStringLiteral("\t\t<xs:annotation>")
          << QStringLiteral("\t\t\t<xs:documentation>%1</xs:documentation>")
                 .arg(tr("Bild mit IPTC-Daten fuer Pixelhorst"))
          << QStringLiteral("\t\t</xs:annotation>")
          << QStringLiteral("\t\t<xs:complexType id=\"IPTC\">");
    // One line per table entry, in table order. The multi-argument arg puts the XML type into %1
    // and the translated name into %2, so { "Dringlichkeit", "integer" } gives type "xs:integer"
    // with name "Dringlichkeit". Each field carries minOccurs="0", so every field is optional.
    for (const auto &[name, type] : elements)
        lines << QStringLiteral("\t\t\t<xs:element type=\"xs:%1\" minOccurs=\"0\" name=\"%2\">"
                                "</xs:element>")
                     .arg(QLatin1String(type), name);
    lines << QStringLiteral("\t\t</xs:complexType>") << QStringLiteral("\t</xs:element>")
          << QStringLiteral("</xs:schema>");
    return lines;
}
