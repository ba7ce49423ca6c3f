#include "platform/db/sqltext.h"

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
        QChar close = open;
        if (open == u'(')
            close = u')';
        else if (open == u'[')
            close = u']';
        else if (open == u'{')
            close = u'}';
        else if (open == u'<')
            close = u'>';
        const qsizetype e = text.indexOf(QString(close) + u'\'', i + 3);
        return e < 0 ? n : e + 2;
    }
    if (c == u'\'' || c == u'"') {
        qsizetype j = i + 1;
        while (j < n) {
            if (text.at(j) == c) {
                if (j + 1 < n && text.at(j + 1) == c) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        return qMin(j + 1, n);
    }
    if (c == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
        const qsizetype e = text.indexOf(u'\n', i);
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
        const QStringView at = QStringView(text).mid(i);
        if (!at.startsWith(u"--") && !at.startsWith(u"/*"))
            break;
        i = skipQuotedOrComment(text, i);
    }
    return i;
}

} // namespace db::sqltext
