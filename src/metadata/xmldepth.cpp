#include "metadata/xmldepth.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringView>
#include <QXmlStreamReader>

#include <cstring>

namespace {

char16_t code(char c)
{
    return static_cast<unsigned char>(c);
}

char16_t code(QChar c)
{
    return c.unicode();
}

// The next occurrence of c at or after from, n when there is none.
qsizetype indexOf(const char *p, qsizetype n, qsizetype from, char16_t c)
{
    if (from >= n)
        return n;
    const void *hit = std::memchr(p + from, c, size_t(n - from));
    return hit ? static_cast<const char *>(hit) - p : n;
}

qsizetype indexOf(const QChar *p, qsizetype n, qsizetype from, char16_t c)
{
    if (from >= n)
        return n;
    const qsizetype hit = QStringView(p, n).indexOf(QChar(c), from);
    return hit < 0 ? n : hit;
}

template <typename Ch>
bool startsWith(const Ch *p, qsizetype n, qsizetype at, const char *what)
{
    for (qsizetype k = 0; what[k]; ++k) {
        if (at + k >= n || code(p[at + k]) != char16_t(what[k]))
            return false;
    }
    return true;
}

// The position just behind the next occurrence of what at or after from, n when there is none.
template <typename Ch>
qsizetype behind(const Ch *p, qsizetype n, qsizetype from, const char *what)
{
    const qsizetype length = qsizetype(std::strlen(what));
    for (qsizetype at = indexOf(p, n, from, char16_t(what[0])); at < n;
         at = indexOf(p, n, at + 1, char16_t(what[0]))) {
        if (startsWith(p, n, at, what))
            return at + length;
    }
    return n;
}

// Lines as an XML reader counts them: "\n", "\r\n" and a lone "\r" each end one.
template <typename Ch>
qint64 lineAt(const Ch *p, qsizetype n, qsizetype pos)
{
    qint64 line = 1;
    for (qsizetype k = 0; k < pos && k < n; ++k) {
        const char16_t c = code(p[k]);
        if (c == u'\n' || (c == u'\r' && (k + 1 >= n || code(p[k + 1]) != u'\n')))
            ++line;
    }
    return line;
}

// A markup declaration from behind "<!" to behind its ">", quoted literals and an internal
// subset ("[" … "]", with its own declarations, comments and processing instructions) skipped.
// The subset's range is given back when there is one.
template <typename Ch>
qsizetype behindDeclaration(
    const Ch *p, qsizetype n, qsizetype from, qsizetype *subsetFrom, qsizetype *subsetTo)
{
    qsizetype k = from;
    while (k < n) {
        const char16_t c = code(p[k]);
        if (c == u'"' || c == u'\'') {
            k = indexOf(p, n, k + 1, c) + 1;
        } else if (c == u'[') {
            const qsizetype start = k + 1;
            ++k;
            while (k < n && code(p[k]) != u']') {
                const char16_t d = code(p[k]);
                if (d == u'"' || d == u'\'')
                    k = indexOf(p, n, k + 1, d) + 1;
                else if (startsWith(p, n, k, "<!--"))
                    k = behind(p, n, k + 4, "-->");
                else if (startsWith(p, n, k, "<?"))
                    k = behind(p, n, k + 2, "?>");
                else
                    ++k;
            }
            *subsetFrom = start;
            *subsetTo = std::min(k, n);
            ++k;
        } else if (c == u'>') {
            return k + 1;
        } else {
            ++k;
        }
    }
    return n;
}

// Reads the document as the XML reader after the check will, one element at a time: the
// elements and attributes its document type adds become visible only so. textElements and
// textLength are what the text itself shows.
XmlShapeProblem readExpanded(QXmlStreamReader &reader, int maxDepth, int maxAttributes,
    qint64 textElements, qint64 textLength)
{
    const auto problem = [&](XmlShapeProblem::Kind kind, int limit) {
        return XmlShapeProblem { kind, reader.lineNumber(), limit };
    };
    int depth = 0;
    qint64 elements = 0;
    qint64 characters = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > maxDepth)
                return problem(XmlShapeProblem::Kind::TooDeep, maxDepth);
            const QXmlStreamAttributes attributes = reader.attributes();
            if (attributes.size() > maxAttributes)
                return problem(XmlShapeProblem::Kind::TooManyAttributes, maxAttributes);
            for (const QXmlStreamAttribute &attribute : attributes) {
                if (attribute.isDefault())
                    return problem(XmlShapeProblem::Kind::DefaultAttributes, 0);
                characters += attribute.value().size();
            }
            if (++elements > textElements + kMaxXmlDeclaredElements)
                return problem(XmlShapeProblem::Kind::TooLargeExpanded, kMaxXmlDeclaredElements);
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::Characters) {
            characters += reader.text().size();
        }
        if (characters > textLength + kMaxXmlDeclaredCharacters)
            return problem(XmlShapeProblem::Kind::TooLargeExpanded, kMaxXmlDeclaredElements);
    }
    return {};
}

template <typename Ch, typename Text>
XmlShapeProblem check(const Text &text, const Ch *p, qsizetype n, int maxDepth, int maxAttributes)
{
    const auto problem = [&](XmlShapeProblem::Kind kind, qsizetype pos, int limit) {
        return XmlShapeProblem { kind, lineAt(p, n, pos), limit };
    };
    int depth = 0;
    qint64 elements = 0;
    qsizetype subsetFrom = -1;
    qsizetype subsetTo = -1;
    qsizetype doctypeAt = 0;
    qsizetype i = 0;
    while ((i = indexOf(p, n, i, u'<')) < n) {
        const char16_t next = i + 1 < n ? code(p[i + 1]) : 0;
        if (next == u'?') {
            i = behind(p, n, i + 2, "?>");
        } else if (next == u'!') {
            if (startsWith(p, n, i, "<!--")) {
                i = behind(p, n, i + 4, "-->");
            } else if (startsWith(p, n, i, "<![CDATA[")) {
                i = behind(p, n, i + 9, "]]>");
            } else {
                doctypeAt = i;
                i = behindDeclaration(p, n, i + 2, &subsetFrom, &subsetTo);
            }
        } else if (next == u'/') {
            --depth;
            i = indexOf(p, n, i + 2, u'>') + 1;
        } else {
            // A start tag: every quoted literal in it is one attribute's value.
            int attributes = 0;
            qsizetype k = i + 1;
            for (; k < n; ++k) {
                const char16_t c = code(p[k]);
                if (c == u'"' || c == u'\'') {
                    if (++attributes > maxAttributes)
                        return problem(XmlShapeProblem::Kind::TooManyAttributes, k, maxAttributes);
                    k = indexOf(p, n, k + 1, c);
                } else if (c == u'>' || c == u'<') {
                    break;
                }
            }
            if (k >= n)
                break; // unterminated: the reader says so
            if (code(p[k]) == u'<') {
                i = k; // no tag: the reader says so
                continue;
            }
            if (++depth > maxDepth)
                return problem(XmlShapeProblem::Kind::TooDeep, k, maxDepth);
            ++elements;
            if (code(p[k - 1]) == u'/')
                --depth;
            i = k + 1;
        }
    }
    if (subsetFrom < 0)
        return {};
    // Declarations in the internal subset can give elements default attributes and make entities
    // that expand to elements. Each such attribute or element stands in a quoted literal, behind
    // an "=", or comes from a reference: bounded by their count, the reader cannot be slowed by
    // attributes.
    qsizetype possible = 0;
    for (qsizetype k = subsetFrom; k < subsetTo; ++k) {
        const char16_t c = code(p[k]);
        if (c == u'"' || c == u'\'' || c == u'=' || c == u'&' || c == u'%')
            ++possible;
    }
    if (possible / 2 > maxAttributes)
        return problem(XmlShapeProblem::Kind::TooManyAttributes, doctypeAt, maxAttributes);
    // What the declarations add shows only once they are applied: the document is read as the
    // reader after the check will read it, one element at a time.
    QXmlStreamReader reader(text);
    return readExpanded(reader, maxDepth, maxAttributes, elements, qint64(n));
}

} // namespace

QString XmlShapeProblem::reason() const
{
    switch (kind) {
    case Kind::TooDeep:
        return QStringLiteral("zu tief verschachtelt (mehr als %1 Ebenen)").arg(limit);
    case Kind::TooManyAttributes:
        return QStringLiteral("zu viele Attribute in einem Element (mehr als %1)").arg(limit);
    case Kind::UnsupportedEncoding:
        return QStringLiteral("die Zeichenkodierung \u201E%1\u201C wird nicht unterstützt (nur "
                              "UTF-8, UTF-16, UTF-32, ISO-8859 und Windows-125x)")
            .arg(encoding);
    case Kind::DefaultAttributes:
        return QStringLiteral("die Dokumenttyp-Deklaration gibt Attributen Vorgabewerte (wird "
                              "nicht unterstützt)");
    case Kind::TooLargeExpanded:
        return QStringLiteral("die Entitäten der Dokumenttyp-Deklaration vergrößern das Dokument "
                              "zu stark (mehr als %1 zusätzliche Elemente oder %2 Zeichen)")
            .arg(limit)
            .arg(kMaxXmlDeclaredCharacters);
    case Kind::None:
        break;
    }
    return {};
}

QString XmlShapeProblem::reasonWithLine() const
{
    QString text = reason();
    if (text.endsWith(QLatin1Char(')')))
        text.insert(text.size() - 1, QStringLiteral(", Zeile %1").arg(line));
    return text;
}

namespace {

// The encoding named by the XML declaration at the start of a text; empty without one.
QString declaredEncoding(const QString &start)
{
    static const QRegularExpression declaration(QStringLiteral(
        "^\\x{FEFF}?<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    const QRegularExpressionMatch match = declaration.match(start);
    return match.hasMatch() ? match.captured(2).trimmed() : QString();
}

// Encodings whose bytes below 0x80 are ASCII and whose other bytes never stand for markup: the
// scan reads their bytes as they are.
bool asciiCompatible(const QString &name)
{
    static const QRegularExpression names(QStringLiteral(
        "^(UTF-?8|US-ASCII|ASCII|ISO[-_]?8859[-_]?([1-9]|1[0-6])|LATIN-?[1-9]|L[1-9]"
        "|(WINDOWS|CP)-?125[0-8])$"),
        QRegularExpression::CaseInsensitiveOption);
    return names.match(name).hasMatch();
}

bool unicodeWide(const QString &name)
{
    static const QRegularExpression names(QStringLiteral("^(UTF-?16|UTF-?32|UCS-?2|UCS-?4)"
                                                         "(-?(LE|BE))?$"),
        QRegularExpression::CaseInsensitiveOption);
    return names.match(name).hasMatch();
}

} // namespace

XmlShapeProblem CheckXmlShape(const QByteArray &content, int maxDepth, int maxAttributes)
{
    // The XML reader takes the encoding from a byte order mark or the first "<" (UTF-16 and
    // UTF-32), else reads UTF-8, and then switches to what the declaration names. The scan
    // reads the same: markup byte by byte in every encoding that keeps ASCII as it is, a file in
    // UTF-16 or UTF-32 as text; a declaration naming anything else is refused.
    // A document in EBCDIC ("<?xml" is 4C 6F A7 94) shows no markup byte to the scan, and the
    // reader cannot read it: refused here, by the name its declaration gives.
    if (content.startsWith("\x4C\x6F\xA7\x94")) {
        QStringDecoder ebcdic("IBM037");
        XmlShapeProblem problem { XmlShapeProblem::Kind::UnsupportedEncoding, 1, 0 };
        problem.encoding = ebcdic.isValid() ? declaredEncoding(ebcdic(content.left(1024))) : QString();
        if (problem.encoding.isEmpty())
            problem.encoding = QStringLiteral("EBCDIC");
        return problem;
    }
    const auto detected = QStringConverter::encodingForData(content, u'<');
    const bool wide = detected && *detected != QStringConverter::Utf8
        && *detected != QStringConverter::Latin1;
    QString start;
    if (wide) {
        QStringDecoder decode(*detected);
        start = decode(content.left(1024));
    } else {
        // A UTF-8 byte order mark does not hide the declaration behind it.
        const qsizetype from = content.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        start = QString::fromLatin1(content.mid(from, 1024));
    }
    const QString declared = declaredEncoding(start);
    if (!declared.isEmpty() && !(wide ? unicodeWide(declared) : asciiCompatible(declared))) {
        XmlShapeProblem problem { XmlShapeProblem::Kind::UnsupportedEncoding, 1, 0 };
        problem.encoding = declared;
        return problem;
    }
    if (wide) {
        QStringDecoder decode(*detected);
        return CheckXmlShape(QString(decode(content)), maxDepth, maxAttributes);
    }
    return check(content, content.constData(), content.size(), maxDepth, maxAttributes);
}

XmlShapeProblem CheckXmlShape(const QString &content, int maxDepth, int maxAttributes)
{
    return check(content, content.constData(), content.size(), maxDepth, maxAttributes);
}
