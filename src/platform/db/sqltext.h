#pragma once

#include <QList>
#include <QString>

// Reading SQL text: string literals, quoted identifiers and comments are passed over whole.
namespace db::sqltext {

// When text[i] starts a literal (also q'{…}'), a quoted identifier or a comment, the position
// after it (a doubled quote stays inside); otherwise i.
qsizetype skipQuotedOrComment(const QString &text, qsizetype i);

// Skips blanks and comments from i.
qsizetype skipSpace(const QString &text, qsizetype i);

// One piece of a statement: a word, a number, a string literal (its text without the quotes,
// doubled quotes made single) or a single punctuation character. Quoted identifiers keep their
// case and lose their quotes.
struct Token
{
    QString text;
    bool literal = false;
};

// The statement's pieces in order, blanks and comments left out. A literal stays one piece
// whatever it contains, so nothing inside it is ever read as a keyword.
QList<Token> tokens(const QString &text);

} // namespace db::sqltext
