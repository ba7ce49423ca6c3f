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

struct XmlShapeProblem
{
    enum class Kind { None, TooDeep, TooManyAttributes };
    Kind kind = Kind::None;
    qint64 line = 0; // the line of the offending element (1-based)
    int limit = 0; // the limit it passes

    explicit operator bool() const { return kind != Kind::None; }
    // German reason, e.g. "zu tief verschachtelt (mehr als 64 Ebenen)".
    QString reason() const;
    // The same with the line inside the parenthesis: "… (mehr als 64 Ebenen, Zeile 3)".
    QString reasonWithLine() const;
};

// Checks the nesting (the root is depth 1) and the attributes per element of a text. Malformed
// text is not judged here beyond these two limits: what the scan cannot read is left to the XML
// reader that follows. A document type with an internal subset can add elements and attributes
// through its declarations; then the expanded depth is checked by a streaming reader as well,
// and a subset that could give more than maxAttributes attributes to an element is refused.
XmlShapeProblem CheckXmlShape(
    const QByteArray &content, int maxDepth = kMaxXmlDepth, int maxAttributes = kMaxXmlAttributes);
XmlShapeProblem CheckXmlShape(
    const QString &content, int maxDepth = kMaxXmlDepth, int maxAttributes = kMaxXmlAttributes);
