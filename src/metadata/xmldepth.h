#pragma once

#include <QByteArray>
#include <QString>

// The one shape guard of every XML document the program reads (preset and sidecar files,
// schemas, keyword documents, GPS tracks). It refuses two forms whose reading does not grow with
// the length of the text alone, before any XML reader sees them:
// - deep nesting: a DOM's construction, copying and walking recurse once per level;
// - many attributes on one element: Qt's reader compares every attribute of an element with
//   every other one, so one element of 100,000 attributes (a megabyte) takes most of a minute.
// The guard is a plain scan of the text (no reader, no allocation), so it costs a small part of
// what the XML reader after it costs.

// The one nesting limit of every document the program reads: preset and sidecar files, schemas
// and keyword documents. Real ones are a few levels deep.
constexpr int kMaxXmlDepth = 64;

// The most attributes one element may carry. Real documents carry a handful (a schema
// declaration five at most); up to this many Qt's reader stays as fast as on plain elements.
constexpr int kMaxXmlAttributes = 256;

// Elements and characters a document type may add to a document through its entities, beyond
// what its text shows: enough for any entity a real document declares, far from what would
// crowd the memory of a DOM.
constexpr int kMaxXmlDeclaredElements = 4096;
constexpr qint64 kMaxXmlDeclaredCharacters = qint64(1) << 20;

struct XmlShapeProblem
{
    enum class Kind {
        None,
        TooDeep,
        TooManyAttributes,
        // the reader would decode the bytes in an encoding the scan cannot read as it does
        UnsupportedEncoding,
        // the document type gives elements attributes with default values
        DefaultAttributes,
        // the document type's entities add more than kMaxXmlDeclaredElements elements or
        // kMaxXmlDeclaredCharacters characters
        TooLargeExpanded,
    };
    Kind kind = Kind::None;
    qint64 line = 0; // the line of the offending element (1-based)
    int limit = 0; // the limit it passes
    QString encoding {}; // the encoding refused

    explicit operator bool() const { return kind != Kind::None; }
    // German reason, e.g. "zu tief verschachtelt (mehr als 64 Ebenen)".
    QString reason() const;
    // The same with the line inside the parenthesis: "… (mehr als 64 Ebenen, Zeile 3)".
    QString reasonWithLine() const;
};

// Checks the nesting (the root is depth 1) and the attributes per element of a text. Malformed
// text is not judged here beyond these limits: what the scan cannot read is left to the XML
// reader that follows. A document type with an internal subset can add elements and attributes
// through its declarations; then a streaming reader (which holds one element at a time) reads
// the document as the reader after the check would: it is refused when an element then lies
// deeper than maxDepth or carries more than maxAttributes attributes, when the document type
// gives any attribute a default value (one line of the subset can put hundreds of attributes
// on every element of the document), or when its entities add more than the declared limits.
// Bytes are read in the encoding the XML reader takes from them (a byte order mark, the
// declaration): the scan reads UTF-8, UTF-16, UTF-32, ASCII, ISO-8859-* and Windows-125*; a
// document declaring any other encoding (UTF-7, EBCDIC code pages, ...) is refused, since its
// markup is not where the bytes show it.
XmlShapeProblem CheckXmlShape(
    const QByteArray &content, int maxDepth = kMaxXmlDepth, int maxAttributes = kMaxXmlAttributes);
XmlShapeProblem CheckXmlShape(
    const QString &content, int maxDepth = kMaxXmlDepth, int maxAttributes = kMaxXmlAttributes);
