// An import killed at any moment loses nothing: no row without its archive file, no original
// gone without its row; the next session opening clears what the killed run left. The import
// runs in a process of its own (import-run) that kills itself at a named step, or is killed from
// here at seeded random times; catalogue-check judges the result.
#include "support/cataloguefixture.h"
#include "support/toolrun.h"
#include "support/picturefixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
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
    ::testing::Combine(::testing::Values("staged", "published", "posting", "committed", "finished"),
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
