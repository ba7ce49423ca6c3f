// Prints the select the search dialog would send for the panel values given as options, or (on
// stderr, exit status 1) why the free SQL condition is refused. Dates are given as YYYY-MM-DD.
//
//   search-statement [--keywords TEXT] [--name TEXT] [--series TEXT] [--user TEXT] [--and]
//                    [--from DAY --to DAY] [--import-from DAY --import-to DAY]
//                    [--change-from DAY --change-to DAY] [--sql TEXT] [--quality N]
//                    [--sort I,J,K,L]
#include "../support/toolusage.h"
#include "search/searchstatement.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {
// Usage text handed to ExitOnHelp, which sees the raw argv before the QCoreApplication object is
// built.
constexpr const char *kUsage
    = "usage: search-statement [--keywords TEXT] [--name TEXT] [--series TEXT] [--user TEXT]"
      " [--and]\n"
      "                        [--from DAY --to DAY] [--import-from DAY --import-to DAY]\n"
      "                        [--change-from DAY --change-to DAY] [--sql TEXT] [--quality N]\n"
      "                        [--sort I,J,K,L]\n";
} // namespace

int main(int argc, char *argv[])
{
    ExitOnHelp(argc, argv, kUsage);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Drops the program name so the loop below sees only options and their values.
    args.removeFirst();
    SearchDialogInput in;
    bool linkAnd = false;
    QString from, to, importFrom, importTo, changeFrom, changeTo;
    // Each text option stores the value and also sets the panel's expanded flag, so naming a panel
    // on the command line is enough to switch it on.
    const auto text = [](SearchTextPanel &panel, const QString &value) {
        panel.expanded = true;
        panel.text = value;
    };
    // Only "--and" stands alone; every other option consumes the next argument, so i advances
    // twice for each option-value pair.
    for (int i = 0; i < args.size(); ++i) {
        const QString option = args[i];
        if (option == QLatin1String("--and")) {
            linkAnd = true;
            continue;
        }
        // An option at the end with no value exits with status 2, kept apart from status 1, which
        // means the free SQL was refused; "--name" as the last argument prints "missing value for
        // --name".
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "missing value for %s\n", qPrintable(option));
            return 2;
        }
        const QString value = args[++i];
        if (option == QLatin1String("--keywords"))
            text(in.keywords, value);
        else if (option == QLatin1String("--name"))
            text(in.name, value);
        else if (option == QLatin1String("--series"))
            text(in.series, value);
        else if (option == QLatin1String("--user"))
            text(in.user, value);
        else if (option == QLatin1String("--from"))
            from = value;
        else if (option == QLatin1String("--to"))
            to = value;
        else if (option == QLatin1String("--import-from"))
            importFrom = value;
        else if (option == QLatin1String("--import-to"))
            importTo = value;
        else if (option == QLatin1String("--change-from"))
            changeFrom = value;
        else if (option == QLatin1String("--change-to"))
            changeTo = value;
        else if (option == QLatin1String("--sql")) {
            // The free SQL condition only counts with all three fields set: allowed, expanded and
            // the text itself.
            in.sqlAllowed = true;
            in.sqlExpanded = true;
            in.sql = value;
        } else if (option == QLatin1String("--quality")) {
            in.useQuality = true;
            // QString::toInt yields 0 for non-numeric text, so "--quality x" searches with quality
            // 0 switched on.
            in.quality = value.toInt();
        } else if (option == QLatin1String("--sort")) {
            // Up to four comma-separated numbers fill the sort slots in order; extra parts are
            // ignored, and slots without a part keep their defaults, so "2,1" sets only sort[0]=2
            // and sort[1]=1.
            const QStringList parts = value.split(QLatin1Char(','));
            in.sortExpanded = true;
            for (int s = 0; s < 4 && s < parts.size(); ++s)
                in.sort[std::size_t(s)] = parts[s].toInt();
        } else {
            // Unknown options also exit with status 2, before any statement is built.
            std::fprintf(stderr, "unknown option %s\n", qPrintable(option));
            return 2;
        }
    }
    // Applied after the loop, so "--and" links all four text panels wherever it appears among the
    // options.
    for (SearchTextPanel *panel : { &in.keywords, &in.name, &in.series, &in.user })
        panel->linkAnd = linkAnd;
    // Leaves a panel untouched when neither day is given; one given day serves as both ends, so
    // "--from 2017-06-01" alone searches 2017-06-01 to 2017-06-01; text that is not an ISO date
    // makes an invalid QDate and the check fails.
    const auto dates = [](SearchDatePanel &panel, const QString &first, const QString &last) {
        if (first.isEmpty() && last.isEmpty())
            return true;
        panel.expanded = true;
        panel.from = QDate::fromString(first.isEmpty() ? last : first, Qt::ISODate);
        panel.to = QDate::fromString(last.isEmpty() ? first : last, Qt::ISODate);
        return panel.from.isValid() && panel.to.isValid();
    };
    // The || chain stops at the first bad panel; later panels stay unfilled, but the tool exits
    // anyway.
    if (!dates(in.pictureDate, from, to) || !dates(in.importDate, importFrom, importTo)
        || !dates(in.changeDate, changeFrom, changeTo)) {
        std::fprintf(stderr, "dates are written YYYY-MM-DD\n");
        return 2;
    }
    const SearchDialogStatement statement = BuildSearchDialogStatement(in);
    // A refused statement prints only the refusal text and exits with status 1; nothing is written
    // to stdout.
    if (statement.refused) {
        QTextStream(stderr) << statement.refusal << '\n';
        return 1;
    }
    QTextStream out(stdout);
    // Each statement line goes on its own output line.
    out << statement.lines.join(QLatin1Char('\n')) << '\n';
    return 0;
}
