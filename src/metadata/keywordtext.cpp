#include "metadata/keywordtext.h"

#include <QDomDocument>
#include <QXmlStreamReader>

#include <vector>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Characters that end one keyword and start the next in a typed list.
bool isSeparator(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('\n')
        || c == QLatin1Char('\r');
}

// One occurrence of a word that stands as a whole item of a list.
struct ItemHit
{
    qsizetype pos = -1; // where the word starts
    qsizetype separatorBefore = -1; // the separator before it, -1 when it stands first
    qsizetype separatorAfter = -1; // the separator after it, -1 when it stands last
};

// The occurrence to remove: the first one with a separator before it, else the one standing
// first. pos stays -1 when the word is no whole item of the list.
ItemHit findItem(const QString &list, const QString &word)
{
    ItemHit atStart;
    for (qsizetype pos = list.indexOf(word); pos >= 0; pos = list.indexOf(word, pos + 1)) {
        qsizetype left = pos - 1;
        while (left >= 0 && isBlank(list.at(left)))
            --left;
        if (left >= 0 && !isSeparator(list.at(left)))
            continue;
        qsizetype right = pos + word.size();
        while (right < list.size() && isBlank(list.at(right)))
            ++right;
        if (right < list.size() && !isSeparator(list.at(right)))
            continue;
        const ItemHit hit { pos, left, right < list.size() ? right : -1 };
        if (left >= 0)
            return hit;
        if (atStart.pos < 0)
            atStart = hit;
    }
    return atStart;
}

QDomElement childNamed(const QDomElement &parent, const QString &name)
{
    for (QDomElement child = parent.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() == name)
            return child;
    }
    return {};
}

// An element's children are looked at before its grandchildren, then each child in turn by the
// same rule. Walked with a list of its own instead of the call stack, whatever the depth.
QDomElement findByName(const QDomElement &top, const QString &name)
{
    if (const QDomElement found = childNamed(top, name); !found.isNull())
        return found;
    // The child being descended into, per level.
    std::vector<QDomElement> path { top.firstChildElement() };
    while (!path.empty()) {
        const QDomElement current = path.back();
        if (current.isNull()) {
            path.pop_back();
            if (!path.empty())
                path.back() = path.back().nextSiblingElement();
            continue;
        }
        if (const QDomElement found = childNamed(current, name); !found.isNull())
            return found;
        path.push_back(current.firstChildElement());
    }
    return {};
}

QDomNode firstTextChild(const QDomElement &element)
{
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isText() || node.isCDATASection())
            return node;
    }
    return {};
}

} // namespace

bool StartsLikeXml(const QString &text)
{
    const QString head = text.left(10);
    for (const QChar c : head) {
        if (c.isSpace() || c.unicode() < 32)
            continue;
        return c == QLatin1Char('<');
    }
    return false;
}

namespace {

// Reads the whole text as one XML document of the shape every reader takes (nested no deeper
// than kMaxKeywordXmlDepth, a bounded number of attributes per element); with content, collects
// its character data as the reader resolves it (entities and character references decoded,
// CDATA as it stands), every piece of markup in between counting as one blank.
bool readXml(const QString &text, QString *content)
{
    // Deeper than any schema nests is no structured document; the DOM and its writer would
    // recurse once per level.
    if (CheckXmlShape(text, kMaxKeywordXmlDepth))
        return false;
    QXmlStreamReader reader(text);
    bool sawElement = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            sawElement = true;
        if (!content)
            continue;
        if (token == QXmlStreamReader::Characters)
            content->append(reader.text());
        else if (token != QXmlStreamReader::Invalid && token != QXmlStreamReader::StartDocument
            && token != QXmlStreamReader::EndDocument)
            content->append(QLatin1Char(' '));
    }
    return !reader.hasError() && sawElement;
}

} // namespace

bool ParsesAsXml(const QString &text)
{
    return readXml(text, nullptr);
}

std::optional<QString> XmlKeywordTextContent(const QString &text)
{
    if (!StartsLikeXml(text))
        return std::nullopt;
    QString content;
    content.reserve(text.size());
    if (!readXml(text, &content))
        return std::nullopt;
    return content;
}

bool IsXmlKeywordText(const QString &text)
{
    return StartsLikeXml(text) && ParsesAsXml(text);
}

QDomElement FindKeywordElement(const QDomElement &root, const QString &keywordTag)
{
    if (root.isNull())
        return {};
    if (keywordTag.isEmpty())
        return root.firstChildElement();
    return findByName(root, keywordTag);
}

QString ElementText(const QDomElement &element)
{
    const QDomNode text = firstTextChild(element);
    return text.isNull() ? QString() : text.nodeValue();
}

void SetElementText(QDomElement &element, const QString &text)
{
    QDomNode node = firstTextChild(element);
    if (node.isNull())
        element.appendChild(element.ownerDocument().createTextNode(text));
    else
        node.setNodeValue(text);
}

QString PlainKeywordsOf(const QString &text, const QString &keywordTag)
{
    QDomDocument document;
    if (!IsXmlKeywordText(text) || !document.setContent(text))
        return text;
    const QDomElement root = document.documentElement();
    if (!keywordTag.isEmpty())
        return ElementText(FindKeywordElement(root, keywordTag));

    QString joined;
    for (QDomElement child = root.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString value = ElementText(child);
        if (!value.isEmpty())
            joined += value + QStringLiteral(" ,");
    }
    joined.chop(2);
    return joined.trimmed();
}

QString KeywordWordProblem(const QString &Word)
{
    for (const QChar c : Word) {
        if (isSeparator(c))
            return QStringLiteral("Das Stichwort \"%1\" enthält ein Trennzeichen (\",\", \";\" "
                                  "oder einen Zeilenumbruch) und kann nicht als ein Stichwort "
                                  "gesetzt werden.")
                .arg(Word);
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            return QStringLiteral("Das Stichwort enthält ein unzulässiges Steuerzeichen "
                                  "(Zeichencode %1) und kann nicht gesetzt werden.")
                .arg(c.unicode());
    }
    return {};
}

QString ToggleKeywordInList(const QString &List, const QString &Word, KeywordToggle *what)
{
    KeywordToggle done = KeywordToggle::None;
    QString result = List;
    if (Word.trimmed().isEmpty() || !KeywordWordProblem(Word).isEmpty()) {
        // An empty word would be "found" everywhere and cut the list's separators out; a word
        // with a separator would be added as one item and could not be found again.
    } else if (List.trimmed().isEmpty()) {
        result = Word;
        done = KeywordToggle::FirstWord;
    } else if (const ItemHit hit = findItem(List, Word); hit.pos < 0) {
        result = List + QStringLiteral(", ") + Word;
        done = KeywordToggle::Appended;
    } else {
        if (hit.separatorBefore >= 0)
            result.remove(hit.separatorBefore, hit.pos + Word.size() - hit.separatorBefore);
        else if (hit.separatorAfter >= 0) {
            qsizetype end = hit.separatorAfter + 1;
            while (end < result.size() && isBlank(result.at(end)))
                ++end;
            result.remove(hit.pos, end - hit.pos);
        } else
            result.remove(hit.pos, Word.size());
        done = KeywordToggle::Removed;
    }
    if (what)
        *what = done;
    return result;
}

std::optional<QString> ToggleKeywordInXml(
    const QString &xml, const QString &keywordTag, const QString &Word, KeywordToggle *what)
{
    if (what)
        *what = KeywordToggle::None;
    QDomDocument document;
    if (!IsXmlKeywordText(xml) || !document.setContent(xml))
        return std::nullopt;
    QDomElement element = FindKeywordElement(document.documentElement(), keywordTag);
    if (element.isNull())
        return std::nullopt;
    KeywordToggle done = KeywordToggle::None;
    SetElementText(element, ToggleKeywordInList(ElementText(element), Word, &done));
    if (what)
        *what = done;
    if (done == KeywordToggle::None)
        return std::nullopt;
    return document.toString(2);
}
