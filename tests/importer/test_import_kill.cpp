// An import killed at any moment loses nothing: no row without its archive file, no original
// gone without its row; the next session opening clears what the killed run left. The import
// runs in a process of its own (import-run) that kills itself at a named step, or is killed from
// here at seeded random times; catalogue-check judges the result.
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"
#include "support/toolrun.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using Outcome = ToolOutcome;
const auto run = &RunTool;

class KilledImport
{
public:
    KilledImport()
    {
        catalogue = dir.filePath("c.fdb");
        if (!QFile::copy(TemplateCataloguePath(), catalogue))
            throw std::runtime_error("no catalogue");
        QFile::setPermissions(catalogue, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        archive = dir.filePath("a");
        sources = dir.filePath("src");
        for (int i = 0; i < 3; ++i)
            fixtures::writeFile(QStringLiteral("%1/bild%2.jpg").arg(sources).arg(i),
                fixtures::jpeg({ 320 + 16 * i, 240 }));
    }
    QStringList importArguments(bool move) const
    {
        QStringList args { catalogue, archive, sources };
        if (move)
            args << QStringLiteral("--move");
        return args;
    }
    // The plain check after the kill, the recovery, then the strict check.
    void expectConsistentAfterRecovery()
    {
        const QStringList check { catalogue, archive, sources + QStringLiteral(".manifest") };
        const Outcome plain = run(QStringLiteral(CATALOGUE_CHECK), check);
        EXPECT_EQ(plain.exitCode, 0) << plain.output.toStdString();
        const Outcome recovered
            = run(QStringLiteral(IMPORT_RUN), QStringList { catalogue, archive, sources, "--recover" });
        EXPECT_EQ(recovered.exitCode, 0) << recovered.output.toStdString();
        const Outcome strict
            = run(QStringLiteral(CATALOGUE_CHECK), check + QStringList { "--strict" });
        EXPECT_EQ(strict.exitCode, 0) << strict.output.toStdString();
    }

    QTemporaryDir dir;
    QString catalogue, archive, sources;
};

class KillAtStep : public ::testing::TestWithParam<std::tuple<const char *, bool>>
{
};

} // namespace

TEST_P(KillAtStep, LeavesNothingHalfDone)
{
    const auto [step, move] = GetParam();
    KilledImport fx;
    const Outcome killed = run(QStringLiteral(IMPORT_RUN),
        fx.importArguments(move) << QStringLiteral("--kill-at=%1:2").arg(QString::fromLatin1(step)));
    ASSERT_TRUE(killed.crashed) << killed.output.toStdString();
    fx.expectConsistentAfterRecovery();
}

INSTANTIATE_TEST_SUITE_P(Steps, KillAtStep,
    ::testing::Combine(
        ::testing::Values("recorded", "created", "staged", "named", "published", "posting",
            "committed", "finished"),
        ::testing::Bool()),
    [](const auto &info) {
        return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "Move" : "Copy");
    });

TEST(KillAtRandomTime, LeavesNothingHalfDone)
{
    // The first run without a kill measures how long an import of the folder takes.
    QElapsedTimer clock;
    {
        KilledImport fx;
        clock.start();
        const Outcome full = run(QStringLiteral(IMPORT_RUN), fx.importArguments(true));
        ASSERT_EQ(full.exitCode, 0) << full.output.toStdString();
    }
    const qint64 duration = std::max<qint64>(clock.elapsed(), 200);
    QRandomGenerator random(20261212);
    for (int round = 0; round < 3; ++round) {
        KilledImport fx;
        const bool move = round % 2 == 0;
        QProcess process;
        process.start(QStringLiteral(IMPORT_RUN), fx.importArguments(move));
        ASSERT_TRUE(process.waitForStarted());
        // Most of a run is starting up; the kills fall into its later part.
        QThread::msleep(duration / 3 + random.bounded(quint32(duration * 2 / 3)));
        process.kill();
        process.waitForFinished();
        if (!QFileInfo::exists(fx.sources + QStringLiteral(".manifest"))) {
            // Killed before it began: the archive may hold the folders its preparation made,
            // but no file, and every source is where it was.
            QDirIterator files(
                fx.archive, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
            EXPECT_EQ(QDir(fx.sources).entryList(QDir::Files).size(), 3);
            continue;
        }
        fx.expectConsistentAfterRecovery();
    }
}

// Two workstations (two homes) move pictures of one file name and content into the same archive
// folder. The first is killed once its copy is staged; the second then takes the name. The
// first one's recovery knows the second one's row and copy are not its own: its original stays
// for the next import, the second one's file and row stay untouched.
TEST(KilledImportOfTwoWorkstations, RecoveryLeavesTheOtherWorkstationsRowOfTheSameName)
{
    QTemporaryDir dir;
    const QString catalogue = dir.filePath("c.fdb");
    ASSERT_TRUE(QFile::copy(TemplateCataloguePath(), catalogue));
    QFile::setPermissions(catalogue, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString archive = dir.filePath("a");
    const QByteArray picture = fixtures::jpeg({ 320, 240 });
    const QString first = dir.filePath("ws1");
    const QString second = dir.filePath("ws2");
    fixtures::writeFile(first + "/a.jpg", picture);
    fixtures::writeFile(second + "/a.jpg", picture);
    const QString home1 = "--home=" + dir.filePath("home1");
    const QString home2 = "--home=" + dir.filePath("home2");

    const Outcome killed
        = run(QStringLiteral(IMPORT_RUN), { catalogue, archive, first, "--move", home1, "--kill-at=staged:1" });
    ASSERT_TRUE(killed.crashed) << killed.output.toStdString();
    const Outcome other = run(QStringLiteral(IMPORT_RUN), { catalogue, archive, second, "--move", home2 });
    ASSERT_EQ(other.exitCode, 0) << other.output.toStdString();
    const Outcome recovered = run(QStringLiteral(IMPORT_RUN), { catalogue, archive, first, "--recover", home1 });
    ASSERT_EQ(recovered.exitCode, 0) << recovered.output.toStdString();

    EXPECT_TRUE(QFileInfo::exists(first + "/a.jpg")); // no row of its own: the original stays
    EXPECT_FALSE(QFileInfo::exists(second + "/a.jpg"));
    const Outcome strict = run(QStringLiteral(CATALOGUE_CHECK),
        { catalogue, archive, second + ".manifest", "--strict", home1, home2 });
    EXPECT_EQ(strict.exitCode, 0) << strict.output.toStdString();
}

// A folder imported twice (copies, no duplicate test) holds each picture in two rows; the check
// names them, as it would a double import after a kill.
TEST(CatalogueCheck, NamesAPictureThatIsInTheCatalogueTwice)
{
    KilledImport fx;
    const QStringList check { fx.catalogue, fx.archive, fx.sources + ".manifest" };
    ASSERT_EQ(run(QStringLiteral(IMPORT_RUN), fx.importArguments(false)).exitCode, 0);
    EXPECT_EQ(run(QStringLiteral(CATALOGUE_CHECK), check).exitCode, 0);
    ASSERT_EQ(run(QStringLiteral(IMPORT_RUN), fx.importArguments(false)).exitCode, 0);
    const Outcome twice = run(QStringLiteral(CATALOGUE_CHECK), check);
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_EQ(twice.output.count("Bild doppelt im Katalog: Bilder "), 3) << twice.output.toStdString();
}

// The archive on a disk that runs full during an import from the hot folder (a small file system
// of a private mount namespace, mounted for the run of import-run only): it takes the first
// picture, then the import says once what happened, by its cause (the full disk of the archive
// folder and what is still free there), never as a missing archive structure; the log line and
// the status line say the same; no further file is taken, every row has its file, and the files
// not taken stay in the hot folder.
TEST(ArchiveOnAFullDisk, TheImportStopsOnceByItsCauseAndTheRestStaysInTheHotFolder)
{
    if (QProcess::execute(QStringLiteral("unshare"), { "-Urm", "true" }) != 0)
        GTEST_SKIP() << "no user and mount namespaces here";
    QTemporaryDir dir;
    const QString catalogue = dir.filePath("c.fdb");
    ASSERT_TRUE(QFile::copy(TemplateCataloguePath(), catalogue));
    QFile::setPermissions(catalogue, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString archive = dir.filePath("a");
    QDir().mkpath(archive);
    const QString sources = dir.filePath("hot");
    // A small first picture, whatever the copies made ahead of it took, then pictures of 400 KiB
    // of which at most two fit.
    QStringList files { fixtures::writeFile(sources + "/a00.tif", fixtures::tiff(60, 60)) };
    for (int i = 1; i < 10; ++i)
        files << fixtures::writeFile(
            QStringLiteral("%1/a%2.tif").arg(sources).arg(i, 2, 10, QLatin1Char('0')),
            fixtures::tiff(370 + i, 370));
    const QString home = dir.filePath("home");

    // The engine's shared lock folder belongs to no user of the namespace: the run has its own.
    const QString lock = dir.filePath("lock");
    QDir().mkpath(lock);
    const QString script = QStringLiteral(R"sh(
arch="$1"; lock="$2"; import="$3"; check="$4"; cat="$5"; src="$6"; home="$7"
mount -t tmpfs -o size=1024k tmpfs "$arch" || exit 90
export FIREBIRD_LOCK="$lock" FIREBIRD_TMP="$lock"
"$import" "$cat" "$arch" "$src" --move "--home=$home"; echo "import=$?"
"$check" "$cat" "$arch" "$src.manifest" "--home=$home"; echo "check=$?"
)sh");
    const Outcome full = run(QStringLiteral("unshare"),
        { "-Urm", "sh", "-c", script, "sh", archive, lock, QStringLiteral(IMPORT_RUN),
            QStringLiteral(CATALOGUE_CHECK), catalogue, sources, home });
    const std::string output = full.output.toStdString();
    EXPECT_TRUE(full.output.contains("\nimport=1\n")) << output;
    EXPECT_TRUE(full.output.contains("\ncheck=0\n")) << output;

    const QString cause = "Der Datenträger des Ordners " + archive + "/bilder_";
    const QStringList messages = full.output.split('\n').filter("Meldung: ");
    ASSERT_EQ(messages.size(), 1) << output;
    EXPECT_TRUE(messages[0].startsWith("Meldung: " + cause)) << output;
    EXPECT_TRUE(messages[0].contains(" ist voll (noch ")) << output;
    EXPECT_FALSE(full.output.contains("Archivstruktur")) << output;
    EXPECT_TRUE(full.output.contains("import-run: Status: Import abgebrochen: " + cause)) << output;
    QString log;
    for (const QFileInfo &file : QDir(home + "/log").entryInfoList(QDir::Files)) {
        QFile f(file.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly))
            log += QString::fromUtf8(f.readAll());
    }
    EXPECT_EQ(log.count(QRegularExpression(
                  "\\[E01 0004\\] Datei nicht ins Archiv übernommen: .*\\.tif - Der Datenträger "
                  "des Ordners .* ist voll")),
        1)
        << log.toStdString();
    EXPECT_FALSE(log.contains("Archivstruktur")) << log.toStdString();

    // import-run names each picture it took; those went from the hot folder, the others stayed.
    static const QRegularExpression takenLine(
        QStringLiteral("^[0-9]+\\t(.+)$"), QRegularExpression::MultilineOption);
    QStringList taken;
    for (auto it = takenLine.globalMatch(full.output); it.hasNext();)
        taken << it.next().captured(1);
    EXPECT_TRUE(taken.contains(files[0])) << output;
    EXPECT_LT(taken.size(), files.size()) << output;
    for (const QString &file : std::as_const(files))
        EXPECT_EQ(QFileInfo::exists(file), !taken.contains(file)) << file.toStdString();
}

// The active archive directory on a file system of its own (a disk mounted into the archive):
// a copy staged in the root cannot be renamed into it, so it is staged again beside its name.
// The import works, is killed at each of its steps without losing anything, and leaves no
// staging file behind. The mount is a tmpfs of a private mount namespace.
namespace {

struct SecondFileSystemRun
{
    QMap<QString, int> codes; // import, plain, recover, strict, leftover
    QString output;
};

bool namespacesAvailable()
{
    return QProcess::execute(QStringLiteral("unshare"), { "-Urm", "true" }) == 0;
}

// One picture imported first (in the same mode) gives the catalogue its active directory; in the
// namespace that directory becomes a tmpfs (its file copied over), then the sources are imported
// there (with the given further arguments), checked, recovered and checked strictly, the first
// picture's original counted among the originals. Each step prints
// "name=exit code"; "leftover" counts the staging files left in the root and the directory.
SecondFileSystemRun importOnSecondFileSystem(KilledImport &fx, const QStringList &arguments)
{
    SecondFileSystemRun result;
    const QString first = fx.dir.filePath("erstes");
    fixtures::writeFile(first + "/erstes.jpg", fixtures::jpeg({ 200, 150 }));
    const bool move = arguments.contains(QStringLiteral("--move"));
    const Outcome setup = run(QStringLiteral(IMPORT_RUN),
        QStringList { fx.catalogue, fx.archive, first } + (move ? QStringList { "--move" } : QStringList {}));
    const QStringList folders = QDir(fx.archive).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (setup.exitCode != 0 || folders.size() != 1) {
        result.output = setup.output + folders.join(QLatin1Char(' '));
        return result;
    }
    const QString directory = QDir(fx.archive).filePath(folders.first());
    const QString lock = fx.dir.filePath("lock");
    QDir().mkpath(lock);
    const QString script = QStringLiteral(R"sh(
d="$1"; lock="$2"; import="$3"; check="$4"; cat="$5"; arch="$6"; src="$7"; first="$8"; shift 8
mkdir -p "$lock/keep" && cp -a "$d"/. "$lock/keep"/ && mount -t tmpfs tmpfs "$d" \
    && cp -a "$lock/keep"/. "$d"/ || exit 90
[ "$(stat -f -c %T "$d")" = tmpfs ] || exit 91
export FIREBIRD_LOCK="$lock" FIREBIRD_TMP="$lock"
"$import" "$cat" "$arch" "$src" "$@"; echo "import=$?"
tail -n +2 "$first.manifest" >> "$src.manifest"
"$check" "$cat" "$arch" "$src.manifest"; echo "plain=$?"
"$import" "$cat" "$arch" "$src" --recover; echo "recover=$?"
"$check" "$cat" "$arch" "$src.manifest" --strict; echo "strict=$?"
echo "leftover=$(find "$arch" -name '.import-*' | wc -l)"
)sh");
    const Outcome outcome = run(QStringLiteral("unshare"),
        QStringList { "-Urm", "sh", "-c", script, "sh", directory, lock,
            QStringLiteral(IMPORT_RUN), QStringLiteral(CATALOGUE_CHECK), fx.catalogue,
            fx.archive, fx.sources, first }
            + arguments);
    result.output = outcome.output;
    const QRegularExpression line(QStringLiteral("^(import|plain|recover|strict|leftover)=(\\d+)$"),
        QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(outcome.output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result.codes[m.captured(1)] = m.captured(2).toInt();
    }
    return result;
}

class KillOnSecondFileSystem : public ::testing::TestWithParam<const char *>
{
};

} // namespace

TEST(ImportOnSecondFileSystem, CopiesAndMovesReachTheMountedDirectory)
{
    if (!namespacesAvailable())
        GTEST_SKIP() << "no user and mount namespaces here: no second file system to mount";
    for (const bool move : { false, true }) {
        KilledImport fx;
        const SecondFileSystemRun r
            = importOnSecondFileSystem(fx, move ? QStringList { "--move" } : QStringList {});
        const std::string output = r.output.toStdString();
        EXPECT_EQ(r.codes.value("import", -1), 0) << output;
        EXPECT_EQ(r.codes.value("plain", -1), 0) << output;
        EXPECT_EQ(r.codes.value("strict", -1), 0) << output;
        EXPECT_EQ(r.codes.value("leftover", -1), 0) << output;
        EXPECT_FALSE(r.output.contains("Invalid cross-device link")) << output;
        EXPECT_EQ(QDir(fx.sources).entryList(QDir::Files).size(), move ? 0 : 3) << output;
    }
}

TEST_P(KillOnSecondFileSystem, LeavesNothingHalfDone)
{
    if (!namespacesAvailable())
        GTEST_SKIP() << "no user and mount namespaces here: no second file system to mount";
    KilledImport fx;
    // Counted over the first stage in the root and the second one beside the name, on the
    // workers and the main thread: the second time falls into the copy made again ("restaging"
    // is met only there: the first time, the first staged copy has just gone).
    const QString step = QString::fromLatin1(GetParam());
    const int at = step == QLatin1String("restaging") ? 1 : 2;
    const SecondFileSystemRun r = importOnSecondFileSystem(
        fx, { "--move", QStringLiteral("--kill-at=%1:%2").arg(step).arg(at) });
    const std::string output = r.output.toStdString();
    EXPECT_EQ(r.codes.value("import", -1), 137) << output; // killed
    EXPECT_EQ(r.codes.value("plain", -1), 0) << output;
    EXPECT_EQ(r.codes.value("recover", -1), 0) << output;
    EXPECT_EQ(r.codes.value("strict", -1), 0) << output;
    EXPECT_EQ(r.codes.value("leftover", -1), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Steps, KillOnSecondFileSystem,
    ::testing::Values("recorded", "created", "staged", "named", "restaging", "published",
        "posting", "committed", "finished"),
    [](const auto &info) { return std::string(info.param); });
