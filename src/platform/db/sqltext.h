#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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
    bool quotedName = false; // a "quoted identifier"
};

// Where the words (compared without regard to case; blanks and comments may stand between them)
// first stand as words of the statement itself from position from on: outside literals,
// quoted identifiers, comments and parentheses. -1 when they do not.
qsizetype findTopLevelWords(const QString &text, const QStringList &words, qsizetype from = 0);

// The statement's pieces in order, blanks and comments left out. A literal stays one piece
// whatever it contains, so nothing inside it is ever read as a keyword.
QList<Token> tokens(const QString &text);

// The bytes a statement's text reaches the server as. The connection has no character set of
// its own, so the text goes out in the catalogue's code page, Windows-1252, and every character
// outside it becomes "?". Statements are sent through this function only.
QByteArray serverBytes(const QString &text);

// The text as the server reads it: serverBytes read back. Equal to the text exactly when the
// connection can carry every character of it.
QString asServerReads(const QString &text);

// The position of the first character (a surrogate pair counts as one) the connection cannot
// carry, or -1 when it carries them all.
qsizetype firstUnsendable(const QString &text);

} // namespace db::sqltext
