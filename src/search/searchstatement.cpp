#include "search/searchstatement.h"

#include "search/searchgrammar.h"

#include <QRegularExpression>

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
        if (!ContainedSqlCondition(in.sql)) {
            out = SearchDialogStatement {};
            out.refused = true;
            return out;
        }
        // The parentheses stand on lines of their own, so a closing "--" comment cannot
        // swallow them.
        cond << QStringLiteral("and") << QStringLiteral("(")
             << in.sql.split(QLatin1Char('\n')) << QStringLiteral(")");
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
