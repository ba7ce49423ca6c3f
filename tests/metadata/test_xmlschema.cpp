// Schemas of the picture documents: the schema derived from a document, instance skeletons of
// stored and derived schemas, carrying values into another schema, and the names of settings.
#include "database/defaultxsd.h"
#include "metadata/keywordtext.h"
#include "metadata/xmlschema.h"
#include "settings/setupstore.h"

#include <gtest/gtest.h>

namespace {

QStringList names(const QDomElement &parent)
{
    QStringList out;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        out << e.tagName();
    return out;
}

QString textOf(const QDomDocument &document, const QString &name)
{
    return ElementText(FindKeywordElement(document.documentElement(), name));
}

} // namespace

TEST(XmlToXsd, DerivesNestedDeclarations)
{
    const QStringList lines
        = XmlToXsd(QStringLiteral("<R><A>Text</A><B><C>1</C></B></R>"));
    const QStringList expected = {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                       "elementFormDefault=\"qualified\">"),
        QStringLiteral("<xs:element name=\"A\" type=\"xs:string\"/>"),
        QStringLiteral("<xs:element name=\"B\">"),
        QStringLiteral("<xs:complexType>"),
        QStringLiteral("<xs:sequence>"),
        QStringLiteral("<xs:element name=\"C\" type=\"xs:string\"/>"),
        QStringLiteral("</xs:sequence>"),
        QStringLiteral("</xs:complexType>"),
        QStringLiteral("</xs:element>"),
        QStringLiteral("</xs:schema>"),
    };
    EXPECT_EQ(lines, expected);

    const QStringList empty = XmlToXsd(QStringLiteral("<R/>"));
    EXPECT_EQ(empty, (QStringList { expected.first(), expected.at(1), expected.last() }));
}

TEST(XmlToXsd, MalformedDocumentNamesLineAndColumn)
{
    try {
        XmlToXsd(QStringLiteral("<R>\n<A></B></R>"));
        FAIL() << "no error";
    } catch (const XmlParseError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("(Zeile 2, Spalte")))
            << e.what();
    }
}

TEST(SchemaSkeleton, DefaultSchemaAndDerivedSchema)
{
    const QDomDocument standard = SchemaInstanceSkeleton(DefaultXsdLines().join('\n'));
    ASSERT_FALSE(standard.isNull());
    EXPECT_EQ(standard.documentElement().tagName(), QStringLiteral("Bild"));
    const QStringList fields = names(standard.documentElement());
    EXPECT_EQ(fields.size(), 20);
    EXPECT_EQ(fields.first(), QStringLiteral("Ueberschrift"));
    EXPECT_EQ(fields.last(), QStringLiteral("Dringlichkeit"));

    // A derived schema has no top declaration of the root: its first element becomes the root.
    const QDomDocument derived = SchemaInstanceSkeleton(
        XmlToXsd(QStringLiteral("<R><B><C/><D/></B></R>")).join('\n'));
    EXPECT_EQ(derived.documentElement().tagName(), QStringLiteral("B"));
    EXPECT_EQ(names(derived.documentElement()), (QStringList { "C", "D" }));

    // Annotations are skipped; a declaration without a name gives the root "XML"; choices and
    // unbound prefixes read.
    const QDomDocument odd = SchemaInstanceSkeleton(QStringLiteral(
        "<xsd:schema><xsd:annotation/><xsd:element><xsd:complexType><xsd:choice>"
        "<xsd:element name=\"X\"/><xsd:element name=\"Y\"/></xsd:choice></xsd:complexType>"
        "</xsd:element></xsd:schema>"));
    EXPECT_EQ(odd.documentElement().tagName(), QStringLiteral("XML"));
    EXPECT_EQ(names(odd.documentElement()), (QStringList { "X", "Y" }));
    EXPECT_THROW(SchemaTopDeclaration(QStringLiteral("<a><b></a>")), XmlParseError);
}

TEST(MergeIntoSchemaSkeleton, KeepsNamesAndMovesTheRestToTheKeywordElement)
{
    const QDomDocument old = ParseXmlDocument(
        QStringLiteral("<Bild><Titel>Hafen</Titel><Ort>Kiel</Ort><Land>DE</Land>"
                       "<Leer>  </Leer></Bild>"),
        QStringLiteral("XML"));
    QDomDocument target
        = ParseXmlDocument(QStringLiteral("<Neu><Titel/><Stichworte/></Neu>"), QStringLiteral("XML"));
    MergeIntoSchemaSkeleton(old, target, QStringLiteral("Stichworte"));
    EXPECT_EQ(textOf(target, QStringLiteral("Titel")), QStringLiteral("Hafen"));
    EXPECT_EQ(textOf(target, QStringLiteral("Stichworte")), QStringLiteral("Kiel, DE"));

    // Without a keyword element the rest is dropped.
    QDomDocument noTag
        = ParseXmlDocument(QStringLiteral("<Neu><Titel>alt</Titel></Neu>"), QStringLiteral("XML"));
    MergeIntoSchemaSkeleton(old, noTag, QString());
    EXPECT_EQ(textOf(noTag, QStringLiteral("Titel")), QStringLiteral("alt, Hafen"));
    EXPECT_EQ(names(noTag.documentElement()), QStringList { QStringLiteral("Titel") });
}

TEST(SetupFieldKey, LongNamesFitTheColumnAndStayDistinct)
{
    EXPECT_EQ(SetupFieldKey(QStringLiteral("Ueberschrift")), QStringLiteral("Ueberschrift"));
    const QString fifty(50, QLatin1Char('a'));
    EXPECT_EQ(SetupFieldKey(fifty), fifty);
    const QString a = fifty + QStringLiteral("_eins");
    const QString b = fifty + QStringLiteral("_zwei");
    EXPECT_EQ(SetupFieldKey(a).size(), 50);
    EXPECT_TRUE(SetupFieldKey(a).startsWith(a.left(41) + QLatin1Char('~')));
    EXPECT_NE(SetupFieldKey(a), SetupFieldKey(b));
    EXPECT_EQ(ShortTextHash(a).size(), 8);
}

namespace {

// A schema whose element declarations nest `levels` deep, as a stored schema could.
QString nestedSchema(int levels)
{
    const QString open = QStringLiteral(
        "<xs:element name=\"E\"><xs:complexType><xs:sequence>");
    const QString close = QStringLiteral("</xs:sequence></xs:complexType></xs:element>");
    return QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">")
        + open.repeated(levels) + close.repeated(levels) + QStringLiteral("</xs:schema>");
}

// Every reader of schemas and keyword documents takes the text, or refuses it with a message
// that names the reason.
void expectEveryReader(const QString &text, bool readable, const QString &reason)
{
    bool parsed = true;
    try {
        ParseXmlDocument(text, QStringLiteral("Fehlerhaftes XML"));
    } catch (const XmlParseError &e) {
        parsed = false;
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(reason)) << e.what();
    }
    EXPECT_EQ(parsed, readable);
    // The stored schema the import reads, and the schema made from a keyword document.
    EXPECT_EQ(SchemaInstanceSkeleton(text).isNull(), !readable);
    if (readable)
        EXPECT_FALSE(XmlToXsd(text).isEmpty());
    else
        EXPECT_THROW(XmlToXsd(text), XmlParseError);
    EXPECT_EQ(IsXmlKeywordText(text), readable);
}

// A text every reader is given, and whether they take it.
struct ReadableCase
{
    const char *name;
    QString text;
    bool readable;
};

QString nestedDocument(int levels)
{
    return QStringLiteral("<a>").repeated(levels) + QStringLiteral("Rom")
        + QStringLiteral("</a>").repeated(levels);
}

} // namespace

// Deep nesting overflowed the stack of the recursive walks and took minutes inside the DOM; every
// reader now refuses it by the streaming depth check, and takes what is as deep as the limit.
TEST(DeepXml, SchemaAndDocumentReadersRefuseWhatIsNestedTooDeep)
{
    const ReadableCase cases[] = {
        { "document at the limit", nestedDocument(kMaxXmlDepth), true },
        { "document one level deeper", nestedDocument(kMaxXmlDepth + 1), false },
        { "document 100,000 deep", nestedDocument(100000), false },
        { "document never closed", QStringLiteral("<a>").repeated(200000), false },
        { "schema of 21 declarations (64 levels)", nestedSchema(21), true },
        { "schema of 22 declarations", nestedSchema(22), false },
        { "schema 10,000 deep", nestedSchema(10000), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectEveryReader(
            c.text, c.readable, QStringLiteral("zu tief verschachtelt (mehr als 64 Ebenen)"));
    }
    // The deepest readable schema gives a skeleton as deep as its declarations.
    QDomElement e = SchemaInstanceSkeleton(nestedSchema(21)).documentElement();
    int depth = 0;
    for (; !e.isNull(); e = e.firstChildElement())
        ++depth;
    EXPECT_EQ(depth, 21);
}

namespace {

// One element carrying the given number of distinct attributes.
QString elementWithAttributes(int count)
{
    QString text = QStringLiteral("<Bild");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" a%1=\"1\"").arg(i);
    return text + QStringLiteral("><Ort>Rom</Ort></Bild>");
}

} // namespace

// Qt's reader compares every attribute of an element with every other one: one element of
// 100,000 attributes (a megabyte) kept every reader busy for most of a minute. The shared guard
// refuses an element of more than kMaxXmlAttributes before any reader sees it, also where a
// document type would hand the attributes out as defaults; up to the limit it is a document.
TEST(HostileXml, EveryReaderRefusesAnElementWithTooManyAttributes)
{
    QString defaults = QStringLiteral("<!DOCTYPE Bild [<!ATTLIST Bild");
    for (int i = 0; i < kMaxXmlAttributes + 1; ++i)
        defaults += QStringLiteral(" d%1 CDATA \"1\"").arg(i);
    defaults += QStringLiteral(">]><Bild><Ort>Rom</Ort></Bild>");
    const ReadableCase cases[] = {
        { "at the limit", elementWithAttributes(kMaxXmlAttributes), true },
        { "one more", elementWithAttributes(kMaxXmlAttributes + 1), false },
        { "100,000 attributes", elementWithAttributes(100000), false },
        { "defaults of the document type", defaults, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectEveryReader(c.text, c.readable,
            QStringLiteral("zu viele Attribute in einem Element (mehr als 256) (Zeile 1"));
        // A keyword text that is no document is taken as plain keywords.
        EXPECT_EQ(XmlKeywordTextContent(c.text).has_value(), c.readable);
        EXPECT_EQ(PlainKeywordsOf(c.text, QStringLiteral("Ort")),
            c.readable ? QStringLiteral("Rom") : c.text);
    }
}

// Entities declared in the document type expand to elements; the depth they reach counts.
TEST(HostileXml, NestingMadeByEntitiesIsRefused)
{
    const auto document = [](int levels) {
        return QStringLiteral("<!DOCTYPE r [<!ENTITY e \"") + QStringLiteral("<a>").repeated(levels)
            + QStringLiteral("x") + QStringLiteral("</a>").repeated(levels)
            + QStringLiteral("\">]><r>&e;</r>");
    };
    EXPECT_NO_THROW(ParseXmlDocument(document(kMaxXmlDepth - 1), QStringLiteral("XML")));
    EXPECT_THROW(ParseXmlDocument(document(kMaxXmlDepth), QStringLiteral("XML")), XmlParseError);
    EXPECT_TRUE(IsXmlKeywordText(document(kMaxXmlDepth - 1)));
    EXPECT_FALSE(IsXmlKeywordText(document(kMaxXmlDepth)));
}

// The XML-select preview carries a large document into a small schema: every value of an
// element lands in the schema's element of its name, or in the keyword element, in document
// order, each joined by ", " (collected once per element of the schema instead of rewriting the
// growing text for every value; the speed is measured by bench/xml_hostile).
TEST(HostileXml, ALargeDocumentMergesIntoASmallSchema)
{
    const QDomDocument schema = SchemaInstanceSkeleton(QStringLiteral(
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"Bild\">"
        "<xs:complexType><xs:sequence><xs:element name=\"Ort\" type=\"xs:string\"/>"
        "<xs:element name=\"Stichworte\" type=\"xs:string\"/></xs:sequence></xs:complexType>"
        "</xs:element></xs:schema>"));
    ASSERT_FALSE(schema.isNull());
    const int count = 20000;
    QString text = QStringLiteral("<Alt>");
    QStringList places, keywords;
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("<Ort>O%1</Ort><Motiv>M%1</Motiv><Leer> </Leer>").arg(i);
        places << QStringLiteral("O%1").arg(i);
        keywords << QStringLiteral("M%1").arg(i);
    }
    text += QStringLiteral("</Alt>");
    QDomDocument preview = schema.cloneNode(true).toDocument();
    QDomElement before = FindKeywordElement(preview.documentElement(), QStringLiteral("Stichworte"));
    SetElementText(before, QStringLiteral("vorher"));
    MergeIntoSchemaSkeleton(ParseXmlDocument(text, QStringLiteral("Fehlerhaftes XML")), preview,
        QStringLiteral(" Stichworte "));
    EXPECT_EQ(textOf(preview, QStringLiteral("Ort")), places.join(QStringLiteral(", ")));
    EXPECT_EQ(textOf(preview, QStringLiteral("Stichworte")),
        QStringLiteral("vorher, ") + keywords.join(QStringLiteral(", ")));
}
