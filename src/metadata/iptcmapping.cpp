#include "metadata/iptcmapping.h"

#include "metadata/keywordtext.h"
#include "metadata/xmldepth.h"
#include "platform/codepage.h"

#include <QDomDocument>

namespace {

void inject(const QDomNode &node, QList<imaging::IptcEntry> &iptc,
    const IPTCFieldOfElement &fieldOf, bool utf8)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.hasChildNodes()) {
            inject(child, iptc, fieldOf, utf8);
            continue;
        }
        // Only the texts of elements carry values; empty elements, comments and processing
        // instructions have none.
        if (!child.isText() && !child.isCDATASection())
            continue;
        const QString text = child.nodeValue();
        if (text.trimmed().isEmpty())
            continue;
        const QDomElement parent = child.parentNode().toElement();
        if (parent.isNull() || !fieldOf)
            continue;
        const int dataset = IPTCDataSetOfName(fieldOf(parent.tagName()));
        if (dataset <= 0)
            continue;
        const QByteArray bytes = utf8 ? text.toUtf8() : codepage::toAnsi(text);
        bool joined = false;
        for (imaging::IptcEntry &e : iptc) {
            if (e.record == 2 && e.dataset == dataset) {
                e.value += ' ' + bytes;
                joined = true;
                break;
            }
        }
        if (!joined)
            iptc.append(imaging::IptcEntry { 2, dataset, bytes });
    }
}

} // namespace

void InjectIPTCFromXML(
    const QDomNode &node, QList<imaging::IptcEntry> &iptc, const IPTCFieldOfElement &fieldOf)
{
    // Added texts take the encoding of the texts already there.
    inject(node, iptc, fieldOf, imaging::iptcTextsAreUtf8(iptc));
}

bool InjectIPTCFromXMLText(
    const QString &xml, QList<imaging::IptcEntry> &iptc, const IPTCFieldOfElement &fieldOf)
{
    QDomDocument doc;
    // The walk recurses once per level: a keyword text nested deeper than keyword documents
    // may be, or with elements of too many attributes, carries no values.
    if (CheckXmlShape(xml, kMaxKeywordXmlDepth) || !doc.setContent(xml))
        return false;
    InjectIPTCFromXML(doc.documentElement(), iptc, fieldOf);
    return true;
}
