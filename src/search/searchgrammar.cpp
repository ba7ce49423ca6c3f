#include "search/searchgrammar.h"

#include <QRegularExpression>

namespace {

// Blanks and control characters at both ends go, nothing else: QString::trimmed would also strip
// Unicode spaces such as U+00A0, which are ordinary characters of a keyword.
QString trimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// Regular expressions do not match over invalid UTF-16, so a surrogate without its partner would
// switch off the phrase recognition of the whole text.
QString replaceLoneSurrogates(const QString &text)
{
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

} // namespace

QString SqlStringLiteral(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QString SearchTermToCondition(
    const QString &Term, const QString &OperatorText, const QString &Wildcard)
{
    const QString term = trimControl(Term);
    if (term.isEmpty())
        return {};
    const QChar first = term.front();
    if (first == QLatin1Char('+') || first == QLatin1Char('-')) {
        const QString rest = trimControl(term.mid(1));
        const QString item = OperatorText + SqlStringLiteral(Wildcard + rest + Wildcard);
        return first == QLatin1Char('-') ? QLatin1String("not ") + item : item;
    }
    return OperatorText + SqlStringLiteral(Wildcard + term + Wildcard);
}

QStringList ParseSearchString(const QString &InWords)
{
    // A phrase piece takes the signs, commas and blanks directly in front of its opening quote,
    // so that a "-" before the quote negates the phrase.
    static const QRegularExpression phrasePattern(QStringLiteral("[ ,+,-]*?\".+?\""));

    if (InWords.contains(QChar(0)))
        throw SearchTextError("Der Suchtext enthält ein Nullzeichen (NUL). Bitte entfernen Sie es "
                              "und suchen Sie erneut.");
    const QString text = replaceLoneSurrogates(InWords);

    QStringList items;
    QString rest = text;

    QStringList pieces;
    for (auto it = phrasePattern.globalMatch(text); it.hasNext();)
        pieces.append(it.next().captured(0));

    for (QString piece : pieces) {
        rest.remove(piece, Qt::CaseSensitive);
        piece.remove(QLatin1Char('"'));
        const QString item
            = SearchTermToCondition(piece, QStringLiteral("like "), QStringLiteral("%"));
        if (!item.isEmpty())
            items.append(item);
    }

    // Only the blank separates words; a tab or a comma is part of the word.
    const QStringList words = rest.split(QLatin1Char(' '));
    for (const QString &word : words) {
        const QString item = SearchTermToCondition(word, QStringLiteral("containing "), QString());
        if (!item.isEmpty())
            items.append(item);
    }
    return items;
}

QStringList ParseWords(const QString &InWords)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    return InWords.split(separators, Qt::KeepEmptyParts);
}
