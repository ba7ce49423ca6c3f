#include "search/searchstatement.h"

#include "platform/db/sqltext.h"
#include "search/searchgrammar.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Text panel: "and", "(", one line per condition item joined by the panel's link, ")".
void addTextPanel(QStringList &out, const SearchTextPanel &panel, const QString &column)
{
    if (!panel.expanded)
        return;
    const QStringList items = ParseSearchString(panel.text);
    if (items.isEmpty())
        return;
    const QString link = panel.linkAnd ? QStringLiteral("and") : QStringLiteral("or");
    out << QStringLiteral("and") << QStringLiteral("(");
    for (int i = 0; i < items.size(); ++i) {
        QString line = column + QLatin1Char(' ') + items[i];
        if (i + 1 < items.size())
            line += QLatin1Char(' ') + link;
        out << line;
    }
    out << QStringLiteral(")");
}

// Whole days: from the start of the from-day up to (not including) the start of the day after
// the to-day, so every time of the to-day is found and nothing of the following day.
void addDatePanel(QStringList &out, const SearchDatePanel &panel, const QString &column)
{
    if (!panel.expanded)
        return;
    out << QStringLiteral("and") << QStringLiteral("(")
        << column + QStringLiteral(" >= ") + SqlDateLiteral(panel.from) << QStringLiteral("and")
        << column + QStringLiteral(" < ") + SqlDateLiteral(panel.to.addDays(1))
        << QStringLiteral(")");
}

QString seriesEquals(const std::optional<QString> &series)
{
    if (!series)
        return QStringLiteral("B_BildSerie is null");
    // The catalogue's UPPER leaves umlauts alone, so both sides go through it.
    return QStringLiteral("upper(B_BildSerie) = upper(") + SqlStringLiteral(*series)
        + QStringLiteral(")");
}

QString fourDigits(int n)
{
    return QString::asprintf("%.4d", n);
}

} // namespace

QStringList SearchHeadLines(const std::optional<QString> &ownUser)
{
    QStringList lines { QStringLiteral("Select * from Bilder left join usergroups"),
        QStringLiteral("on B_USERGROUP_ID = UG_ID"), QStringLiteral("where") };
    if (ownUser)
        lines << QStringLiteral("B_CREATEUSER = ") + SqlStringLiteral(ownUser->toUpper())
              << QStringLiteral("and");
    lines << QStringLiteral("B_PARENT_ID is null and") << QStringLiteral("(")
          << QStringLiteral("(:Access = 'Y') or") << QStringLiteral("(B_CREATEUSER = :User) or")
          << QStringLiteral("(B_USERGROUP_ID in (select U2G_GROUP_ID from USER_2_GROUPS where "
                            "U2G_USER_ID=:UserID))")
          << QStringLiteral(")");
    return lines;
}

QStringList QualityConditionLines(int quality)
{
    return { QStringLiteral("and"), QStringLiteral("("),
        QStringLiteral("B_QUALITY >= ") + QString::number(quality)
            + QStringLiteral(" or B_QUALITY is null"),
        QStringLiteral(")") };
}

QString DefaultSearchOrder()
{
    return QStringLiteral("order by B_PICTUREDATE, B_PICTURENAME");
}

QString SqlDateLiteral(const QDate &day)
{
    return QLatin1Char('\'') + day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
}

QStringList QuickSearchStatement(const QuickSearchInput &in)
{
    QStringList lines = SearchHeadLines(
        in.ownOnly ? std::optional<QString>(in.userName) : std::optional<QString>());
    const QStringList items = ParseSearchString(in.text);
    if (!items.isEmpty()) {
        lines << QStringLiteral("and") << QStringLiteral("(")
              << QStringLiteral("B_PICTURENAME containing ") + SqlStringLiteral(in.text)
              << QStringLiteral("or") << QStringLiteral("(");
        for (int i = 0; i < items.size(); ++i)
            lines << QStringLiteral("B_KEYWORDS ") + items[i]
                    + (i + 1 < items.size() ? QStringLiteral(" and ") : QString());
        lines << QStringLiteral(")") << QStringLiteral(")");
    }
    if (in.useQuality)
        lines << QualityConditionLines(in.quality);
    lines << DefaultSearchOrder();
    return lines;
}

void RememberSearchText(QStringList &List, int &Index, const QString &Text)
{
    constexpr int limit = 25;
    if (List.isEmpty() || Index < 0 || Index >= List.size() || List.at(Index) != Text) {
        List.append(Text);
        while (List.size() > limit)
            List.removeFirst();
    }
    Index = int(List.size()) - 1;
}

namespace {

// Whether q' behind this character could be read as the end of a word rather than the start of
// an alternative literal: letters, digits, "_", "$" and anything outside ASCII.
bool mayContinueWord(QChar c)
{
    return c.unicode() > 0x7f || c.isLetterOrNumber() || c == QLatin1Char('_')
        || c == QLatin1Char('$');
}

// The end of an alternative string q'<start>...<end>' whose start character stands at i, as
// Firebird reads it: "(", "[", "{" and "<" close with their partner, any other character with
// itself, in each case followed by a quote. -1 when the literal does not end in the text.
int alternativeStringEnd(const QString &text, int i)
{
    const QChar open = text[i];
    static const QString opening = QStringLiteral("([{<");
    static const QString closing = QStringLiteral(")]}>");
    const qsizetype pair = opening.indexOf(open);
    const QChar close = pair >= 0 ? closing[pair] : open;
    for (int j = i + 1; j + 1 < int(text.size()); ++j) {
        if (text[j] == close && text[j + 1] == QLatin1Char('\''))
            return j + 1;
    }
    return -1;
}

} // namespace

bool ContainedSqlCondition(const QString &text)
{
    // Only tab and line feed among the control characters: a carriage return or another line
    // separator could end a "--" comment for the server where this reading goes on.
    for (const QChar c : text) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            || c.unicode() == 0x7f || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return false;
    }
    int depth = 0;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        const bool alternative = (c == QLatin1Char('q') || c == QLatin1Char('Q')) && i + 1 < n
            && text[i + 1] == QLatin1Char('\'');
        if (alternative) {
            // q'...' opens an alternative literal only where a word begins; behind a letter or
            // digit the server's reading depends on how it splits the word, so refuse that.
            if (i > 0 && mayContinueWord(text[i - 1]))
                return false;
            if (i + 2 >= n)
                return false;
            const QChar open = text[i + 2];
            if (open.isSpace() || open == QLatin1Char('\''))
                return false;
            const int end = alternativeStringEnd(text, i + 2);
            if (end < 0)
                return false;
            i = end;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A literal or quoted name ends at the next lone quote; a doubled one is text.
            int j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    return false;
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            const int end = int(text.indexOf(QLatin1Char('\n'), i));
            if (end < 0)
                break;
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const int end = int(text.indexOf(QStringLiteral("*/"), i + 2));
            if (end < 0)
                return false;
            i = end + 1;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth < 0)
                return false;
        } else if (c == QLatin1Char(';')) {
            return false;
        }
    }
    return depth == 0;
}

QString RefusedSqlMessage()
{
    return QStringLiteral("Die SQL-Bedingung ist nicht zulässig.");
}

namespace {

// Names that may stand before "(" in a condition: the operators and keywords that take a
// parenthesised operand, and built-in functions and types that read only their arguments.
// Everything else before "(" (stored functions, external functions, RDB$SET_CONTEXT,
// RDB$GET_CONTEXT, GEN_ID, ...) could change the database or read beyond the row.
const QSet<QString> &namesBeforeParenthesis()
{
    static const QSet<QString> names = [] {
        const QStringList words = QStringLiteral(
            // operators and keywords
            "AND OR NOT IN BETWEEN LIKE CONTAINING STARTING WITH IS DISTINCT FROM FOR ESCAPE "
            "SIMILAR TO CASE WHEN THEN ELSE BOTH LEADING TRAILING "
            // text
            "UPPER LOWER TRIM SUBSTRING POSITION CHAR_LENGTH CHARACTER_LENGTH OCTET_LENGTH "
            "BIT_LENGTH LEFT RIGHT LPAD RPAD REPLACE REVERSE OVERLAY ASCII_CHAR ASCII_VAL "
            // dates
            "EXTRACT DATEADD DATEDIFF CURRENT_TIME CURRENT_TIMESTAMP LOCALTIME LOCALTIMESTAMP "
            // conversion and choice
            "CAST COALESCE NULLIF IIF DECODE MAXVALUE MINVALUE "
            // numbers
            "ABS CEIL CEILING FLOOR ROUND TRUNC MOD SIGN SQRT POWER EXP LN LOG LOG10 "
            // types inside CAST
            "CHAR CHARACTER VARCHAR VARYING NCHAR DECIMAL NUMERIC FLOAT BLOB")
                                      .split(QLatin1Char(' '));
        return QSet<QString>(words.begin(), words.end());
    }();
    return names;
}

// Words refused wherever they stand outside literals and quoted names, with or without "(":
// a subquery, a generator step, a procedure or a write.
QString forbiddenWordReason(const QString &word)
{
    if (word == QLatin1String("SELECT"))
        return QStringLiteral("Unterabfragen (SELECT) sind nicht erlaubt: Die Bedingung darf "
                              "nur die Spalten des Bildes selbst lesen.");
    if (word == QLatin1String("GEN_ID") || word == QLatin1String("NEXT"))
        return QStringLiteral("„%1“ zählt einen Generator weiter und ist nicht erlaubt: Die "
                              "Bedingung darf nichts ändern.")
            .arg(word == QLatin1String("NEXT") ? QStringLiteral("NEXT VALUE FOR") : word);
    static const QSet<QString> changing { QStringLiteral("EXECUTE"), QStringLiteral("PROCEDURE"),
        QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
        QStringLiteral("MERGE") };
    if (changing.contains(word))
        return QStringLiteral("„%1“ ist nicht erlaubt: Die Bedingung darf nichts ausführen und "
                              "nichts ändern.")
            .arg(word);
    return {};
}

// The part of a plain word the server reads as a name: the whole word when it begins with a
// letter, "_" or "$"; behind a number ("1and", "2gen_id") what follows the number's digits and
// exponent. Empty for a number, a literal, a quoted name or punctuation.
QString nameIn(const db::sqltext::Token &t)
{
    if (t.literal || t.quotedName || t.text.isEmpty())
        return {};
    const QString &w = t.text;
    const auto nameStart = [](QChar c) {
        return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$');
    };
    if (nameStart(w.at(0)))
        return w;
    if (!w.at(0).isDigit())
        return {};
    qsizetype i = 0;
    while (i < w.size() && w.at(i).isDigit())
        ++i;
    if (i + 1 < w.size() && (w.at(i) == QLatin1Char('e') || w.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        while (j < w.size() && w.at(j).isDigit())
            ++j;
        if (j == w.size())
            return {};
    }
    return w.mid(i);
}

// The whole check on the text as the server gets it, which it leaves in `checked`.
QString checkFreeSql(const QString &typed, QString &checked)
{
    const auto refused = [](const QString &why) {
        return RefusedSqlMessage() + QLatin1Char(' ') + why;
    };
    if (typed.size() > kFreeSqlMaxLength)
        return refused(QStringLiteral("Sie ist %1 Zeichen lang, erlaubt sind höchstens %2.")
                           .arg(typed.size())
                           .arg(kFreeSqlMaxLength));
    // The connection carries the text in its code page; a character outside it would reach the
    // server as "?", which can end a literal the check read as going on.
    if (const qsizetype bad = db::sqltext::firstUnsendable(typed); bad >= 0) {
        const QString character
            = typed.mid(bad, typed.at(bad).isHighSurrogate() && bad + 1 < typed.size() ? 2 : 1);
        return refused(QStringLiteral("Das Zeichen „%1“ (U+%2) kann über die Verbindung zur "
                                      "Datenbank nicht übertragen werden; bitte ersetzen Sie es.")
                           .arg(character,
                               QString::number(character.toUcs4().value(0), 16)
                                   .toUpper()
                                   .rightJustified(4, QLatin1Char('0'))));
    }
    checked = db::sqltext::asServerReads(typed);
    if (!ContainedSqlCondition(checked))
        return refused(QStringLiteral("Sie muss in sich geschlossen sein: Klammern, "
                                      "Zeichenketten, Namen in Anführungszeichen und Kommentare "
                                      "enden in ihr; „;“ und Steuerzeichen außer Tabulator und "
                                      "Zeilenende sind nicht erlaubt."));
    // Contained text is read here as the server reads it: literals, quoted names and comments
    // are whole tokens or gone, so a word is a word to the server too.
    const QList<db::sqltext::Token> tokens = db::sqltext::tokens(checked);
    // A refused word anywhere says more than the call it may stand in ("exists (select ...").
    for (const db::sqltext::Token &t : tokens) {
        if (const QString why = forbiddenWordReason(nameIn(t).toUpper()); !why.isEmpty())
            return refused(why);
    }
    int depth = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const db::sqltext::Token &t = tokens[i];
        if (t.literal)
            continue;
        const bool beforeParenthesis = i + 1 < tokens.size() && !tokens[i + 1].literal
            && !tokens[i + 1].quotedName && tokens[i + 1].text == QLatin1String("(");
        // A quoted name before "(" calls whatever function carries that name.
        if (t.quotedName) {
            if (beforeParenthesis)
                return refused(QStringLiteral("Der Name „%1“ in Anführungszeichen vor „(“ ist "
                                              "nicht erlaubt; Funktionen werden ohne "
                                              "Anführungszeichen geschrieben.")
                                   .arg(t.text));
            continue;
        }
        const QString name = nameIn(t);
        const QString word = name.toUpper();
        if (t.text == QLatin1String("(") || word == QLatin1String("CASE")) {
            if (++depth > kFreeSqlMaxDepth)
                return refused(QStringLiteral("Sie ist tiefer als %1 Ebenen verschachtelt "
                                              "(Klammern und CASE zusammen).")
                                   .arg(kFreeSqlMaxDepth));
        } else if (t.text == QLatin1String(")") || word == QLatin1String("END")) {
            --depth;
        }
        if (name.isEmpty() || !beforeParenthesis)
            continue;
        const bool qualified = i > 0 && !tokens[i - 1].literal && !tokens[i - 1].quotedName
            && tokens[i - 1].text == QLatin1String(".");
        if (qualified || !namesBeforeParenthesis().contains(word)) {
            const QString shown
                = qualified && i > 1 ? tokens[i - 2].text + QLatin1Char('.') + name : name;
            return refused(QStringLiteral("Die Funktion „%1“ ist nicht erlaubt; erlaubt sind "
                                          "eingebaute Funktionen wie UPPER, EXTRACT, CAST oder "
                                          "COALESCE.")
                               .arg(shown));
        }
    }
    return {};
}

} // namespace

QString FreeSqlRefusal(const QString &text)
{
    QString checked;
    return checkFreeSql(text, checked);
}

const QStringList &SortItems()
{
    static const QStringList items { QStringLiteral("Aufnahmedatum"), QStringLiteral("Bildname"),
        QStringLiteral("Bildserie"), QStringLiteral("Bild ID"), QStringLiteral("Importiert am"),
        QStringLiteral("Geändert am"), QStringLiteral("Importiert von"),
        QStringLiteral("Geändert von"), QStringLiteral("Dateiname"), QStringLiteral("Dateigröße"),
        QStringLiteral("Stichworte"), QStringLiteral("CD ID"), QStringLiteral("Dateipfad"),
        QStringLiteral("Verzeichnis ID"), QStringLiteral("Gruppenname") };
    return items;
}

const QStringList &SortColumns()
{
    static const QStringList columns { QStringLiteral("B_PICTUREDATE"),
        QStringLiteral("B_PICTURENAME"), QStringLiteral("B_BILDSERIE"), QStringLiteral("B_ID"),
        QStringLiteral("B_CREATEDATE"), QStringLiteral("B_CHANGEDATE"),
        QStringLiteral("B_CREATEUSER"), QStringLiteral("B_CHANGEUSER"),
        QStringLiteral("B_FILENAME"), QStringLiteral("B_FILESIZE"), QStringLiteral("B_KEYWORDS"),
        QStringLiteral("B_CD_ID"), QStringLiteral("B_FILEPATH"), QStringLiteral("B_DIR_ID"),
        QStringLiteral("UG_GROUPNAME") };
    return columns;
}

SearchDialogStatement BuildSearchDialogStatement(const SearchDialogInput &in)
{
    SearchDialogStatement out;
    QStringList &cond = out.conditions;
    addTextPanel(cond, in.keywords, QStringLiteral("B_KEYWORDS"));
    addTextPanel(cond, in.name, QStringLiteral("B_PICTURENAME"));
    addTextPanel(cond, in.series, QStringLiteral("B_BILDSERIE"));
    addDatePanel(cond, in.pictureDate, QStringLiteral("B_PictureDate"));
    addDatePanel(cond, in.importDate, QStringLiteral("B_CreateDate"));
    addDatePanel(cond, in.changeDate, QStringLiteral("B_ChangeDate"));
    addTextPanel(cond, in.user, QStringLiteral("B_CREATEUSER"));
    if (in.sqlAllowed && in.sqlExpanded && !in.sql.trimmed().isEmpty()) {
        // The statement takes the condition exactly as it was checked.
        QString checked;
        if (QString why = checkFreeSql(in.sql, checked); !why.isEmpty()) {
            out = SearchDialogStatement {};
            out.refused = true;
            out.refusal = std::move(why);
            return out;
        }
        // The parentheses stand on lines of their own, so a closing "--" comment cannot
        // swallow them.
        cond << QStringLiteral("and") << QStringLiteral("(") << checked.split(QLatin1Char('\n'))
             << QStringLiteral(")");
    }
    if (in.useQuality)
        cond << QualityConditionLines(in.quality);

    out.lines = SearchHeadLines() + cond;
    if (in.sortExpanded) {
        QStringList columns;
        for (const int index : in.sort)
            columns << SortColumns().value(index, SortColumns().first());
        out.lines << QStringLiteral("order by ") << columns.join(QLatin1Char(','));
    } else {
        out.lines << DefaultSearchOrder();
    }
    out.lastWhereClause = cond;
    if (!out.lastWhereClause.isEmpty())
        out.lastWhereClause.removeFirst();
    return out;
}

QStringList SeriesOpenStatement(const QList<std::optional<QString>> &series, bool selectedRows,
    bool useQuality, int quality)
{
    QStringList lines = SearchHeadLines();
    lines << QStringLiteral("and");
    if (!selectedRows) {
        lines << seriesEquals(series.value(0));
    } else {
        lines << QStringLiteral("(");
        for (const std::optional<QString> &s : series)
            lines << seriesEquals(s) << QStringLiteral("or");
        if (lines.last() == QLatin1String("or"))
            lines.removeLast();
        lines << QStringLiteral(")");
        if (useQuality)
            lines << QualityConditionLines(quality);
    }
    lines << DefaultSearchOrder();
    return lines;
}

QStringList SeriesFromHereStatement(
    const std::optional<QString> &series, bool useQuality, int quality)
{
    QStringList lines = SearchHeadLines();
    const QString where = series ? QStringLiteral("upper(B_Bildserie) = upper(")
            + SqlStringLiteral(*series) + QStringLiteral(")")
                                 : QStringLiteral("B_Bildserie is null");
    lines << QStringLiteral("and")
          << QStringLiteral("B_PICTUREDATE >= (select min (B_PICTUREDATE ) from bilder where ")
            + where + QStringLiteral(" )");
    if (useQuality)
        lines << QualityConditionLines(quality);
    lines << DefaultSearchOrder();
    return lines;
}

QString RenamedPictureName(const QString &pictureName, const QString &newSeries, int n)
{
    static const QRegularExpression ending(QStringLiteral("^.*(_\\d*)\\z"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = ending.match(pictureName);
    if (m.hasMatch())
        return newSeries + m.captured(1);
    return newSeries + QLatin1Char('_') + fourDigits(n);
}

QString RenumberedPictureName(const QString &pictureName, const QString &series, int n)
{
    static const QRegularExpression ending(QStringLiteral("^(.*)(_\\d*)\\z"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = ending.match(pictureName);
    if (m.hasMatch())
        return m.captured(1) + QLatin1Char('_') + fourDigits(n);
    return series + QLatin1Char('_') + fourDigits(n);
}
