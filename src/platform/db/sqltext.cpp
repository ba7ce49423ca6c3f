#include "platform/db/sqltext.h"

namespace db::sqltext {

qsizetype skipQuotedOrComment(const QString &text, qsizetype i)
{
    const qsizetype n = text.size();
    if (i >= n)
        return i;
    const QChar c = text.at(i);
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
        const qsizetype j = skipQuotedOrComment(text, i);
        if (j == i || text.at(i) == u'\'' || text.at(i) == u'"')
            break;
        i = j;
    }
    return i;
}

} // namespace db::sqltext
