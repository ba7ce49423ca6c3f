#pragma once

#include <QString>

// The count of a picture statement (what TDM::QueryCountRecords runs): its select list replaced
// by "count(*) Anzahl" and its "order by" part dropped. Only the statement's own words count,
// not the same words in a literal, a quoted name, a comment or parentheses; empty when the text
// has no "select ... from ... order by".
QString CountStatementOf(const QString &Select);
