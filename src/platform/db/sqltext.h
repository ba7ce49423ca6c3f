#pragma once

#include <QString>

// Reading SQL text: string literals, quoted identifiers and comments are passed over whole.
namespace db::sqltext {

// When text[i] starts a literal (also q'{…}'), a quoted identifier or a comment, the position
// after it (a doubled quote stays inside); otherwise i.
qsizetype skipQuotedOrComment(const QString &text, qsizetype i);

// Skips blanks and comments from i.
qsizetype skipSpace(const QString &text, qsizetype i);

} // namespace db::sqltext
