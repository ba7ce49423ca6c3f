#include "commandline.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <optional>

namespace {

std::optional<QString> &processCommandLine()
{
    static std::optional<QString> cmdLine;
    return cmdLine;
}

// Quotes one argument the way the Windows argument parser reads it back: backslashes before a
// quote are doubled and the quote itself is escaped.
QString quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"'))
            out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        else
            out += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        out += c;
    }
    out += QString(backslashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

QString quotedArgument(const QString &arg)
{
    static const QRegularExpression needsQuotes(QStringLiteral("[ \\t\"]"));
    if (!arg.isEmpty() && !arg.contains(needsQuotes))
        return arg;
    static const QRegularExpression switchForm(
        QStringLiteral("^([-/][^\\s:\"]+:)(.*)$"), QRegularExpression::DotMatchesEverythingOption);
    const auto m = switchForm.match(arg);
    if (m.hasMatch())
        return m.captured(1) + quoted(m.captured(2));
    return quoted(arg);
}

} // namespace

QString CmdLineStripProgram(const QString &CmdLine)
{
    QString rest = CmdLine;
    if (rest.startsWith(QLatin1Char('"'))) {
        const qsizetype close = rest.indexOf(QLatin1Char('"'), 1);
        rest = close < 0 ? QString() : rest.mid(close + 1);
    } else {
        const qsizetype blank = rest.indexOf(QLatin1Char(' '), 1);
        if (blank >= 0)
            rest = rest.mid(blank + 1);
    }
    return rest.trimmed();
}

void CmdLineSplitParams(const QString &CmdLine, QStringList &List)
{
    // A parameter with a quoted part followed by a blank is one item, quotes included; any other
    // item ends at its first blank; the last item runs to the end.
    static const QRegularExpression item(
        QStringLiteral("(([^\\s]*?\"[^\"]*\"\\s)|(.*?\\s.*?)|(.*\\Z))"),
        QRegularExpression::DotMatchesEverythingOption);
    const QString params = CmdLineStripProgram(CmdLine);
    qsizetype offset = 0;
    while (offset <= params.size()) {
        const auto m = item.match(params, offset);
        if (!m.hasMatch())
            break;
        // An empty match (the end of the text) is no parameter.
        if (m.capturedLength(0) == 0) {
            offset = m.capturedEnd(0) + 1;
            continue;
        }
        List << m.captured(0);
        offset = m.capturedEnd(0);
    }
}

QString CmdLineSwitchValue(const QString &CmdLine, const QString &Switch)
{
    QString name = Switch;
    if (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    if (name.isEmpty())
        return {};
    QStringList items;
    CmdLineSplitParams(CmdLine, items);
    for (const QString &it : items) {
        const qsizetype at = it.indexOf(name);
        if ((at == 0 || at == 1) && it.contains(name + QLatin1Char(':')))
            return it.mid(it.indexOf(QLatin1Char(':')) + 1).trimmed();
    }
    return {};
}

bool CmdLineHasSwitch(const QString &CmdLine, const QString &Switch)
{
    const QString sw = Switch.startsWith(QLatin1Char('-')) ? Switch : QLatin1Char('-') + Switch;
    QStringList items;
    CmdLineSplitParams(CmdLine, items);
    for (const QString &it : items)
        if (it.startsWith(sw))
            return true;
    return false;
}

QString BuildCommandLine(const QStringList &arguments)
{
    QStringList parts;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // The program path is quoted as a whole: it is never a switch.
        if (i == 0)
            parts << (arg.contains(QLatin1Char(' ')) || arg.isEmpty() ? quoted(arg) : arg);
        else
            parts << quotedArgument(arg);
    }
    return parts.join(QLatin1Char(' '));
}

QString ProcessCommandLine()
{
    if (processCommandLine())
        return *processCommandLine();
    return BuildCommandLine(QCoreApplication::arguments());
}

void SetProcessCommandLine(const QString &CmdLine)
{
    processCommandLine() = CmdLine;
}
