#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// The search text a user types becomes SQL condition items on one text column. An item lacks the
// column name: the caller writes "B_KEYWORDS " + item and joins the items with "and" or "or".
// Words match as case-insensitive substrings (CONTAINING), phrases in double quotes as
// case-sensitive substrings (LIKE), and a leading "-" negates either.
//
// Text from the user only ever reaches the statement inside an SQL string literal whose
// apostrophes are doubled; "%" and "_" in a phrase stay LIKE wildcards on purpose.

// A search text that cannot become a statement; what() is the German message for the user.
class SearchTextError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The condition items of a search text: the phrases first, in text order, then the words.
// A NUL character raises SearchTextError; a lone UTF-16 surrogate counts as U+FFFD.
QStringList ParseSearchString(const QString &InWords);

// One condition item from one term. OperatorText is "like " for phrases and "containing " for
// words, Wildcard "%" for phrases and empty for words. A blank term gives an empty string
// (no item); every real item is non-empty.
QString SearchTermToCondition(
    const QString &Term, const QString &OperatorText, const QString &Wildcard);

// The pieces of a keyword list between "," and ";", untrimmed, empty pieces included.
QStringList ParseWords(const QString &InWords);

// The text as a Firebird string literal: enclosed in apostrophes, each apostrophe doubled.
QString SqlStringLiteral(const QString &text);
