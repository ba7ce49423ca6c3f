// A real file system runs full during an import from the hot folder: the archive lies on a
// small file system of its own, mounted for the run of import-run only.
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"
#include "support/toolrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Mounts a file system of sizeKiB on archive and runs import-run and then catalogue-check there,
// in a mount namespace of their own, so that nothing stays mounted whatever happens. Root mounts
// directly; an ordinary user in a user namespace of his own, where the system allows that. Exit
// 77: no file system could be mounted.
ToolOutcome RunOnSmallFileSystem(int sizeKiB, const QString &archive, const QString &catalogue,
    const QString &sources, const QString &unshare)
{
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=%1k tmpfs \"$1\" || exit 77\n"
        "\"$2\" \"$3\" \"$1\" \"$4\" --move; echo \"import-run: Ende $?\"\n"
        "\"$5\" \"$3\" \"$1\" \"$4.manifest\"; echo \"catalogue-check: Ende $?\"\n")
                               .arg(sizeKiB);
    QStringList args;
    if (::geteuid() != 0)
        args << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    args << QStringLiteral("--mount") << QStringLiteral("--propagation")
         << QStringLiteral("private") << QStringLiteral("sh") << QStringLiteral("-c") << script
         << QStringLiteral("sh") << archive << QStringLiteral(IMPORT_RUN) << catalogue << sources
         << QStringLiteral(CATALOGUE_CHECK);
    return RunTool(unshare, args);
}

// The archive's disk takes the first picture and then runs full: the import says so once, by its
// cause (the full disk of the archive folder and what is still free there), never as a missing
// archive structure; it takes no further file, every row has its file, and the files not taken
// stay in the hot folder.
TEST(FullArchiveDisk, ImportStopsOnceAndLeavesTheRestInTheHotFolder)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare (util-linux) is not installed";
    QTemporaryDir dir;
    const QString catalogue = dir.filePath(QStringLiteral("c.fdb"));
    ASSERT_TRUE(QFile::copy(TemplateCataloguePath(), catalogue));
    QFile::setPermissions(catalogue, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString archive = dir.filePath(QStringLiteral("archiv"));
    const QString sources = dir.filePath(QStringLiteral("hot"));
    ASSERT_TRUE(QDir().mkpath(archive));
    // A small first picture, whatever the copies made ahead of it took, then pictures of 400 KiB
    // of which at most two fit.
    QStringList files { fixtures::writeFile(
        sources + QStringLiteral("/a00.tif"), fixtures::tiff(60, 60)) };
    for (int i = 1; i < 10; ++i)
        files << fixtures::writeFile(
            QStringLiteral("%1/a%2.tif").arg(sources).arg(i, 2, 10, QLatin1Char('0')),
            fixtures::tiff(370 + i, 370));

    const ToolOutcome run = RunOnSmallFileSystem(1024, archive, catalogue, sources, unshare);
    if (run.exitCode == 77 || !run.output.contains(QStringLiteral("catalogue-check: Ende")))
        GTEST_SKIP() << "no file system can be mounted for the archive here: "
                     << run.output.toStdString();
    const std::string output = run.output.toStdString();

    const QStringList messages
        = run.output.split(QLatin1Char('\n')).filter(QStringLiteral("Meldung: "));
    ASSERT_EQ(messages.size(), 1) << output;
    EXPECT_TRUE(messages[0].contains(QStringLiteral("ist voll (noch "))) << output;
    EXPECT_TRUE(messages[0].contains(QDir::cleanPath(archive) + QStringLiteral("/bilder_")))
        << output;
    EXPECT_FALSE(run.output.contains(QStringLiteral("Archivstruktur"))) << output;
    EXPECT_TRUE(run.output.contains(QStringLiteral("import-run: Ende 1"))) << output;
    EXPECT_TRUE(run.output.contains(QStringLiteral("catalogue-check: Ende 0"))) << output;

    // import-run names each picture it took; those went from the hot folder, the others stayed.
    static const QRegularExpression takenLine(
        QStringLiteral("^[0-9]+\\t(.+)$"), QRegularExpression::MultilineOption);
    QStringList taken;
    for (auto it = takenLine.globalMatch(run.output); it.hasNext();)
        taken << it.next().captured(1);
    EXPECT_GE(taken.size(), 1) << output;
    EXPECT_LT(taken.size(), files.size()) << output;
    EXPECT_TRUE(taken.contains(files[0])) << output;
    for (const QString &file : std::as_const(files))
        EXPECT_EQ(QFileInfo::exists(file), !taken.contains(file)) << file.toStdString();
}

} // namespace
