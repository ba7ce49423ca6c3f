// "--help" is an option of every test-support and benchmark program that takes arguments, never a
// file or folder name: the program prints its usage and exits 0, and it leaves its working
// folder and the user's home as they were (no folder "--help", no catalogue, no log).
#include "support/temphome.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Lists every entry below root, hidden and system entries included, as sorted paths relative to
// root. Two snapshots are then equal only when no entry was added or removed; changed file
// contents are not seen.
QStringList everythingBelow(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

TEST(ToolHelp, EveryProgramPrintsItsUsageAndTouchesNothing)
{
    struct Program
    {
        QString dir;
        const char *name;
    };
    const QString tools = QStringLiteral(PIXELHORST_TOOLS_DIR);
    QList<Program> programs;
    for (const char *name :
        { "first-day", "compare-folders", "redistribute", "make-catalogue", "open-catalogue",
            "picture-crypt", "export-copy", "georef-match", "write-geotag", "import-run",
            "catalogue-check", "hotfolder-pass", "kwtree-dump", "write-gps-exif", "relocation-peer",
            "relocation-relay", "search-statement", "viewer-grab", "window-grab" })
        programs << Program { tools, name };
#ifdef PIXELHORST_WITH_BENCH
    // The benchmark programs are checked only in a build with PIXELHORST_WITH_BENCH defined.
    for (const char *name : { "gpx_read", "keyword_index_rebuild", "xml_hostile" })
        programs << Program { QStringLiteral(PIXELHORST_BENCH_DIR), name };
#endif

    TempHome home;
    // Taken before any program runs, so a program that writes anything under the home, whatever
    // its name, fails the last check.
    const QStringList homeBefore = everythingBelow(home.root());
    for (const Program &p : programs) {
        SCOPED_TRACE(p.name);
        // Each program gets its own empty working folder, so one program's leftover is never
        // blamed on the next.
        QTemporaryDir work;
        // The second call puts "ziel" before "--help": the help must win wherever it stands, and
        // "ziel" must not be taken as a folder to create.
        for (const QStringList &arguments : { QStringList { QStringLiteral("--help") },
                 QStringList { QStringLiteral("ziel"), QStringLiteral("--help") } }) {
            QProcess process;
            process.setWorkingDirectory(work.path());
            process.start(QDir(p.dir).filePath(QString::fromLatin1(p.name)), arguments);
            // An ASSERT failure here ends the whole test, so a program that hangs past 60 s stops
            // the remaining programs from being checked.
            ASSERT_TRUE(process.waitForFinished(60000));
            const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), 0);
            // The usage may be worded in English or German, but the program's own name must follow
            // the first word.
            EXPECT_TRUE(out.startsWith(QStringLiteral("usage: ") + QLatin1String(p.name))
                || out.startsWith(QStringLiteral("Aufruf: ") + QLatin1String(p.name)))
                << out.toStdString();
            // The help path must print nothing on standard error, not even a warning.
            EXPECT_EQ(process.readAllStandardError(), QByteArray());
        }
        EXPECT_EQ(everythingBelow(work.path()), QStringList());
    }
    EXPECT_EQ(everythingBelow(home.root()), homeBefore);
}
