// The XML-to-IPTC mapping of exported copies.
#include "metadata/iptcmapping.h"
#include "metadata/keywordtext.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

// Ueberschrift and Stichwort both map to Keywords, so their texts join one dataset; a target that
// is no IPTC field or differs in case (Notiz, Klein) adds nothing.
const QHash<QString, QString> Mapping = {
    { QStringLiteral("Ueberschrift"), QStringLiteral("Keywords") },
    { QStringLiteral("Stichwort"), QStringLiteral("Keywords") },
    { QStringLiteral("Ort"), QStringLiteral("City") },
    { QStringLiteral("Fotograf"), QStringLiteral("By-line") },
    { QStringLiteral("Notiz"), QStringLiteral("Kein IPTC-Feld") },
    { QStringLiteral("Klein"), QStringLiteral("keywords") },
};

// Unmapped element names get an empty field name from QHash::value.
QString fieldOf(const QString &element)
{
    return Mapping.value(element);
}

} // namespace

TEST(IPTCMapping, MapsLeavesDepthFirstAndJoinsOneDataset)
{
    QList<imaging::IptcEntry> iptc { { 2, 25, QByteArray("alt") } };
    const QString xml = QStringLiteral(
        "<xml><Ueberschrift>Strand</Ueberschrift><Ort>Köln</Ort><Leer>   </Leer><Notiz>n</Notiz>"
        "<Gruppe><Stichwort> Meer</Stichwort><Fotograf>Anna</Fotograf></Gruppe>"
        "<Klein>x</Klein><Ohne>y</Ohne><Fotograf/></xml>");
    ASSERT_TRUE(InjectIPTCFromXMLText(xml, iptc, fieldOf));
    // Of all the leaves only three datasets result, because the blank Leer, Notiz, Klein, the
    // unmapped Ohne and the empty Fotograf add none.
    ASSERT_EQ(iptc.size(), 3);
    // A field the picture had gets the document's texts after blanks, untrimmed.
    EXPECT_EQ(iptc[0], (imaging::IptcEntry { 2, 25, QByteArray("alt Strand  Meer") }));
    // With no UTF-8 marker in the list, the city is stored in Latin-1, so ö becomes the single
    // byte F6.
    EXPECT_EQ(iptc[1], (imaging::IptcEntry { 2, 90, QByteArray("K\xf6ln") }));
    EXPECT_EQ(iptc[2], (imaging::IptcEntry { 2, 80, QByteArray("Anna") }));
}

TEST(IPTCMapping, Utf8ListsGetUtf8AndBadXmlAddsNothing)
{
    // A 1:90 record that marks the list as UTF-8 makes the added city UTF-8 bytes.
    QList<imaging::IptcEntry> iptc { { 1, 90, QByteArray("\x1b%G") } };
    ASSERT_TRUE(InjectIPTCFromXMLText(QStringLiteral("<xml><Ort>Köln</Ort></xml>"), iptc, fieldOf));
    ASSERT_EQ(iptc.size(), 2);
    EXPECT_EQ(iptc[1].value, QStringLiteral("Köln").toUtf8());

    QList<imaging::IptcEntry> none;
    // Text that is not XML returns false and leaves the list empty.
    EXPECT_FALSE(InjectIPTCFromXMLText(QStringLiteral("Strand, Meer"), none, fieldOf));
    EXPECT_TRUE(none.isEmpty());
}

TEST(IPTCMapping, KeywordTextNestedTooDeepAddsNothing)
{
    const auto nested = [](int levels) {
        // Counting xml and Ort, the document nests exactly levels deep: levels 4 gives xml, a, a,
        // Ort.
        return QStringLiteral("<xml>") + QStringLiteral("<a>").repeated(levels - 2)
            + QStringLiteral("<Ort>Köln</Ort>") + QStringLiteral("</a>").repeated(levels - 2)
            + QStringLiteral("</xml>");
    };
    QList<imaging::IptcEntry> iptc;
    ASSERT_TRUE(InjectIPTCFromXMLText(nested(kMaxKeywordXmlDepth), iptc, fieldOf));
    EXPECT_EQ(iptc.size(), 1);

    QList<imaging::IptcEntry> none;
    EXPECT_FALSE(InjectIPTCFromXMLText(nested(100000), none, fieldOf));
    EXPECT_TRUE(none.isEmpty());
}
