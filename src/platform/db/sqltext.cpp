/*
 * Scans SQL text one character at a time. skipQuotedOrComment passes over a string literal,
 * q-quoted literal, quoted identifier or comment whole, and every other scanner here calls it
 * before it looks at a character. skipSpace, findTopLevelWords and tokens build on it to skip
 * blanks, find a keyword sequence outside parentheses, and split a statement into pieces. The last
 * three functions test text against the server's code page by converting it there and back.
 */
#include "platform/db/sqltext.h"

#include "platform/codepage.h"

namespace db::sqltext {

qsizetype skipQuotedOrComment(const QString &text, qsizetype i)
{
    const qsizetype n = text.size();
    if (i >= n)
        return i;
    const QChar c = text.at(i);
    // q'{…}': a literal whose quotes need no doubling, closed by the partner of its opening
    // character and a quote.
    if ((c == u'q' || c == u'Q') && i + 2 < n && text.at(i + 1) == u'\''
        && (i == 0
            || !(text.at(i - 1).isLetterOrNumber() || text.at(i - 1) == u'_'
                || text.at(i - 1) == u'$'))) {
        const QChar open = text.at(i + 2);
        // Brackets close with their partner; any other opening character closes with itself: in
        // q'!it's!' the literal ends after "!'".
        QChar close = open;
        if (open == u'(')
            close = u')';
        else if (open == u'[')
            close = u']';
        else if (open == u'{')
            close = u'}';
        else if (open == u'<')
            close = u'>';
        // The search starts after the opening character; an unclosed literal runs to the end of
        // the text.
        const qsizetype e = text.indexOf(QString(close) + u'\'', i + 3);
        return e < 0 ? n : e + 2;
    }
    if (c == u'\'' || c == u'"') {
        qsizetype j = i + 1;
        while (j < n) {
            // A doubled quote stays inside: 'it''s' starting at 0 ends at 7, just past its last
            // quote.
            if (text.at(j) == c) {
                if (j + 1 < n && text.at(j + 1) == c) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        // An unclosed literal or identifier runs to the end of the text.
        return qMin(j + 1, n);
    }
    if (c == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
        const qsizetype e = text.indexOf(u'\n', i);
        // Returns the newline's position, not the position after it.
        return e < 0 ? n : e;
    }
    if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
        const qsizetype e = text.indexOf(QLatin1String("*/"), i + 2);
        return e < 0 ? n : e + 2;
    }
    return i;
}

qsizetype skipSpace(const QString &text, qsizetype i)
{
    const qsizetype n = text.size();
    while (i < n) {
        if (text.at(i).isSpace()) {
            ++i;
            continue;
        }
        // Whitespace and comments may alternate any number of times.
        const QStringView at = QStringView(text).mid(i);
        if (!at.startsWith(u"--") && !at.startsWith(u"/*"))
            break;
        i = skipQuotedOrComment(text, i);
    }
    return i;
}

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

qsizetype wordEnd(const QString &text, qsizetype i)
{
    while (i < text.size() && isWordCharacter(text.at(i)))
        ++i;
    return i;
}

} // namespace

qsizetype findTopLevelWords(const QString &text, const QStringList &words, qsizetype from)
{
    if (words.isEmpty())
        return -1;
    const qsizetype n = text.size();
    int depth = 0;
    // Scanning starts at 0, not at from, so literals and parentheses before from are still
    // tracked; from only limits where a match may begin.
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = skipQuotedOrComment(text, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        const QChar c = text.at(i);
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // An unmatched ")" drives depth below zero, and nothing matches until it is back at 0.
            --depth;
        } else if (isWordCharacter(c)) {
            const qsizetype end = wordEnd(text, i);
            if (depth == 0 && i >= from
                && QStringView(text).mid(i, end - i).compare(words.first(), Qt::CaseInsensitive)
                    == 0) {
                qsizetype j = end;
                bool all = true;
                for (qsizetype k = 1; k < words.size() && all; ++k) {
                    const qsizetype start = skipSpace(text, j);
                    // A following word may be preceded by blanks and comments; an empty word,
                    // where punctuation follows, fails the match.
                    j = wordEnd(text, start);
                    all = j > start
                        && QStringView(text)
                                .mid(start, j - start)
                                .compare(words[k], Qt::CaseInsensitive)
                            == 0;
                }
                if (all)
                    return i;
            }
            // Skipping to the word's end means a match can only begin at a word's start: "ORDER"
            // is never found inside "REORDER".
            i = end;
            continue;
        }
        ++i;
    }
    return -1;
}

QList<Token> tokens(const QString &text)
{
    QList<Token> out;
    const qsizetype n = text.size();
    qsizetype i = skipSpace(text, 0);
    while (i < n) {
        const QChar c = text.at(i);
        const qsizetype j = skipQuotedOrComment(text, i);
        if (j != i) {
            // Only literals and quoted identifiers come here: skipSpace took the comments.
            const bool qLiteral = c == u'q' || c == u'Q';
            const qsizetype open = qLiteral ? i + 3 : i + 1;
            const QChar quote = qLiteral ? QChar() : c;
            // An unterminated literal runs to the end of the text.
            const bool closed = qLiteral ? (j >= 2 && text.at(j - 1) == u'\'' && j - 2 >= open)
                                         : (j - 1 > i && text.at(j - 1) == quote);
            const qsizetype close = closed ? (qLiteral ? j - 2 : j - 1) : j;
            QString inner = text.mid(open, close - open);
            // Only plain literals have doubled quotes made single; a q literal keeps its text as
            // written.
            if (!qLiteral)
                inner.replace(QString(2, quote), QString(quote));
            // Both plain and q literals count as literals; only a double quote marks a quoted
            // name.
            out << Token { inner, c != u'"', c == u'"' };
            i = j;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'$') {
            qsizetype e = i + 1;
            while (e < n
                && (text.at(e).isLetterOrNumber() || text.at(e) == u'_' || text.at(e) == u'$'))
                ++e;
            out << Token { text.mid(i, e - i), false };
            i = e;
        } else {
            // Every other character is its own token, so "<=" gives two tokens.
            out << Token { QString(c), false };
            ++i;
        }
        i = skipSpace(text, i);
    }
    return out;
}

QByteArray serverBytes(const QString &text)
{
    return codepage::toAnsi(text);
}

QString asServerReads(const QString &text)
{
    return codepage::fromAnsi(serverBytes(text));
}

qsizetype firstUnsendable(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is converted as one character, and its first index is returned when it
        // cannot be carried.
        const qsizetype width
            = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
            ? 2
            : 1;
        const QString one = text.mid(i, width);
        if (asServerReads(one) != one)
            return i;
        // Skips the low surrogate already tested with its pair.
        i += width - 1;
    }
    return -1;
}

} // namespace db::sqltext
