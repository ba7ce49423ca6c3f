#pragma once

#include <QByteArray>
#include <QString>

// The readers that build a DOM (whose construction, copying and walking recurse and slow down
// with the nesting) first let a streaming reader measure the depth, which costs time in
// proportion to the text alone, and refuse what is nested too deep.

// The one nesting limit of every document the program reads: preset and sidecar files, schemas
// and keyword documents. Real ones are a few levels deep.
constexpr int kMaxXmlDepth = 64;

// The line of the first element nested deeper than maxDepth (the root is depth 1), or 0 when
// there is none. Malformed text is not judged here; the text is read until the first error.
qint64 LineOfTooDeepElement(const QByteArray &content, int maxDepth);
qint64 LineOfTooDeepElement(const QString &content, int maxDepth);
