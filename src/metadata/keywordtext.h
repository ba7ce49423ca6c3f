#pragma once

#include "metadata/xmldepth.h"

#include <QDomElement>
#include <QString>

#include <optional>

// A picture's keyword text (BILDER.B_KEYWORDS) is either a plain list of keywords separated by
// ", " or an XML document whose elements are the fields of a schema. These functions tell the two
// apart, read the plain keywords out of either and add or remove one word. They touch neither the
// catalogue nor a window.

// Whether the text looks like XML at all: the first character among its first ten that is neither
// white space nor a control character is "<".
bool StartsLikeXml(const QString &text);

// Keyword documents nested deeper than this count as plain text.
constexpr int kMaxKeywordXmlDepth = kMaxXmlDepth;

// Whether the whole text parses as one XML document (with a root element) nested no deeper than
// kMaxKeywordXmlDepth and without an element of more than kMaxXmlAttributes attributes. Never
// raises.
bool ParsesAsXml(const QString &text);

// True when a keyword text is an XML document: StartsLikeXml and ParsesAsXml. A document behind
// ten or more leading blanks, or a list that starts with "<" but does not parse, is plain text.
bool IsXmlKeywordText(const QString &text);

// What an XML keyword text says, as its reader sees it: the character data of the document with
// entities and character references resolved ("&#xd;" is a carriage return, "&amp;" an "&"),
// every tag, comment and processing instruction replaced by one blank, attributes left out.
// Nothing when the text is no XML keyword text (IsXmlKeywordText).
std::optional<QString> XmlKeywordTextContent(const QString &text);

// The element of a document that receives plain keywords: the first descendant of the root named
// keywordTag exactly (the root's children first, then child by child in document order by the
// same rule), or the root's first child element when keywordTag is empty. Null when there is none.
QDomElement FindKeywordElement(const QDomElement &root, const QString &keywordTag);

// An element's text is its first text or CDATA child; setting it replaces that child's data or
// adds a text child.
QString ElementText(const QDomElement &element);
void SetElementText(QDomElement &element, const QString &text);

// The plain keywords of a keyword text. A plain text is returned unchanged. Of a document: the
// text of the keyword element named keywordTag (empty when the document has none), or, when
// keywordTag is empty, the non-empty texts of the root's child elements joined by " ," and trimmed
// ("Alpen ,Sommer").
QString PlainKeywordsOf(const QString &text, const QString &keywordTag);

// What ToggleKeywordInList did.
enum class KeywordToggle {
    None, // blank word: nothing to toggle
    FirstWord, // the list was empty and is now the word
    Appended, // the word was added at the end
    Removed, // the word was taken out with one separator
};

// Why Word cannot be toggled (German), empty when it can: a separator ("," ";" or a line break)
// would split it into several items, so that toggling it again no longer finds it; a control
// character other than tab cannot stand in an XML keyword text.
QString KeywordWordProblem(const QString &Word);

// Adds Word to or removes it from a ", "-separated keyword list. Word counts as present only
// where it stands as a whole item (bounded by the text's ends or a ",", ";" or line break, blanks
// around it allowed), so toggling "Alpen" neither finds nor cuts into "Alpenblick". A present word
// is removed with the separator before it (the first such occurrence); a word standing first goes
// with the separator after it; a word standing alone leaves the list empty. An absent word is
// appended after ", ", or becomes the list when that holds nothing but white space. A blank word
// changes nothing, and so does a word with a KeywordWordProblem.
QString ToggleKeywordInList(
    const QString &List, const QString &Word, KeywordToggle *what = nullptr);

// The same on the keyword element of an XML keyword text; the document comes back as XML code
// indented by two blanks per level. Nothing (and what = None) when the text does not parse or has
// no keyword element.
std::optional<QString> ToggleKeywordInXml(const QString &xml, const QString &keywordTag,
    const QString &Word, KeywordToggle *what = nullptr);
