// compare-folders ARCHIVE BACKUP: the archive compare and its verdict without a window. Prints
// the verdict and the one-sided and differing names; exits 0 when the verdict allows the
// deletion, 1 when the folders differ, 2 when the compare was refused or a side was unreadable.
#include "../support/toolusage.h"
#include "archive/foldercompare.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {
constexpr const char *kUsage = "Aufruf: compare-folders ARCHIVVERZEICHNIS BACKUPVERZEICHNIS\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() != 3) {
        return UsageError(kUsage);
    }
    archive::FolderCompare compare;
    const archive::FolderCompareResult r = compare.CompareAndWait(args[1], args[2]);
    if (r.refused) {
        out << "Vergleich abgelehnt: " << r.error << "\n";
        return 2;
    }
    for (const QString &name : r.archiveOnly)
        out << "nur im Archiv: " << name << "\n";
    for (const QString &name : r.backupOnly)
        out << "nur im Backup: " << name << "\n";
    for (const QString &name : r.different)
        out << "verschieden: " << name << "\n";
    if (!r.complete) {
        out << "Vergleich unvollständig"
            << (r.error.isEmpty() ? QString() : QStringLiteral(": ") + r.error) << "\n";
        return 2;
    }
    if (!r.verdict.ok) {
        out << "Vergleich fehlerhaft\n";
        return 1;
    }
    out << (r.verdict.htmlOld ? "Vergleich ist OK - HTML wurde geändert\n" : "Vergleich ist OK\n");
    return 0;
}
