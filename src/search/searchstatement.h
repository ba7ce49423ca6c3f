#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The SELECT statements of the search-result dataset: the head every search starts with (the
// visibility rule with the parameters User, Access and UserID), the quick search of the main
// window, the search dialog and the picture series. Plain functions, so that the statements can
// be checked without windows.
//
// User text reaches a statement only as an SQL string literal (SqlStringLiteral) or, for the
// free SQL condition of users with the setup right, after ContainedSqlCondition accepted it.

// "Select * from Bilder left join usergroups" ... up to the ")" that closes the visibility rule.
// With ownUser set, only that user's pictures: "B_CREATEUSER = '<USER>'" and "and" come before
// "B_PARENT_ID is null and".
QStringList SearchHeadLines(const std::optional<QString> &ownUser = std::nullopt);

// "and", "(", "B_QUALITY >= <quality> or B_QUALITY is null", ")".
QStringList QualityConditionLines(int quality);

// The default order of every search result.
QString DefaultSearchOrder();

// A day as a date literal Firebird reads the same whatever the locale: '2017-06-01'.
QString SqlDateLiteral(const QDate &day);

// The quick search of the main window.
struct QuickSearchInput
{
    QString text; // the search line
    bool ownOnly = true; // "Nur Eigene"
    QString userName; // the session's user (compared in upper case)
    bool useQuality = false; // quality marks in use
    int quality = 1;
};
QStringList QuickSearchStatement(const QuickSearchInput &in);

// The quick search's history (oldest first, at most 25 texts): Enter appends the text unless
// it is the entry the arrow keys brought back (at Index); Index then stands on the last entry.
void RememberSearchText(QStringList &List, int &Index, const QString &Text);

// Free SQL typed by a user with the setup right becomes one parenthesised condition. It is
// accepted only when it cannot break out of those parentheses or add a statement. The text is
// read as the server's lexer reads it: literals '...' and q'<c>...<c>' (with "(", "[", "{", "<"
// closed by their partners), quoted names "...", "--" comments to the line end and "/* */"
// comments. Parentheses outside those must balance and never close more than were opened; no
// ";"; nothing unterminated. What cannot be read with certainty is refused: control characters
// other than tab and line feed, and q' that follows a letter, digit, "_", "$" or non-ASCII
// character (where the server might read it as the end of a name).
bool ContainedSqlCondition(const QString &text);

// Bounds of a free SQL condition: its length in characters, and how deep parentheses and CASE
// expressions (counted together) may nest in it. The server's time and memory for parsing grow
// with the nesting; ordinary conditions stay far below both.
inline constexpr int kFreeSqlMaxLength = 4000;
inline constexpr int kFreeSqlMaxDepth = 32;

// Why a free SQL condition is refused, as a German message that begins with RefusedSqlMessage();
// empty when it is accepted. The condition is checked as the server will get it, converted to
// the connection's code page: a character the connection cannot carry (it would arrive as "?")
// is refused by name. Beyond being contained (ContainedSqlCondition), a condition may read only
// the columns of the picture row it stands in and may change nothing: no SELECT (the visibility
// rule would not hold inside a subquery), no generator (GEN_ID, NEXT VALUE FOR), no EXECUTE or
// procedure, and a name may stand before "(" only when it is a built-in function, type or
// operator of the list the check keeps (UPPER, EXTRACT, CAST, COALESCE, DATEADD, ...). Quoted
// names and qualified names (PACKAGE.NAME) before "(" are refused.
QString FreeSqlRefusal(const QString &text);

// The values of the search dialog's panels; a panel takes part while it is expanded.
struct SearchTextPanel
{
    bool expanded = false;
    QString text;
    bool linkAnd = false; // "und"; otherwise "oder"
};
struct SearchDatePanel
{
    bool expanded = false;
    QDate from;
    QDate to;
};
struct SearchDialogInput
{
    SearchTextPanel keywords; // B_KEYWORDS
    SearchTextPanel name; // B_PICTURENAME
    SearchTextPanel series; // B_BILDSERIE
    SearchDatePanel pictureDate; // B_PictureDate
    SearchDatePanel importDate; // B_CreateDate
    SearchDatePanel changeDate; // B_ChangeDate
    SearchTextPanel user; // B_CREATEUSER
    bool sqlAllowed = false; // the setup right: without it the SQL panel is ignored
    bool sqlExpanded = false;
    QString sql;
    bool sortExpanded = false;
    std::array<int, 4> sort { 0, 1, 2, 3 }; // item indexes of the four sort combos
    bool useQuality = false;
    int quality = 1;
};

struct SearchDialogStatement
{
    bool refused = false; // the free SQL was not accepted; only refusal is set
    QString refusal; // why, as FreeSqlRefusal gives it
    QStringList lines; // the whole select
    QStringList conditions; // the condition lines, each group starting with "and"
    QStringList lastWhereClause; // the conditions without their leading "and"
};
SearchDialogStatement BuildSearchDialogStatement(const SearchDialogInput &in);

// The first sentence of every message for free SQL that was refused.
QString RefusedSqlMessage();

// The fifteen sort items and their columns, in item order.
const QStringList &SortItems();
const QStringList &SortColumns();

// The picture series window: open the given series (an empty optional is the group without a
// series); the quality condition follows only when several rows were selected, as the window
// always did. The series compare in upper case on both sides.
QStringList SeriesOpenStatement(const QList<std::optional<QString>> &series, bool selectedRows,
    bool useQuality, int quality);
// All pictures from the first picture date of the series on.
QStringList SeriesFromHereStatement(
    const std::optional<QString> &series, bool useQuality, int quality);

// Picture names of a renamed series: the last "_" and the digits after it (up to the end) are
// kept behind the new series name; a name without such an ending becomes the new series name +
// "_" + n with at least four digits.
QString RenamedPictureName(const QString &pictureName, const QString &newSeries, int n);
// Renumbering: the name without its "_digits" ending + "_" + n (four digits at least); a name
// without such an ending becomes the series name + "_" + n.
QString RenumberedPictureName(const QString &pictureName, const QString &series, int n);
