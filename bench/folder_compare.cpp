// Content compare of an archive folder with its backup against cmp over every file pair.
//
// Builds a folder pair of 2 GB in all (each side 1 GB: a few large files and many small ones)
// in a folder of its own below the current directory, drops the page cache of both sides before
// every run, and times three alternating rounds of `cmp` over every pair and of the compare the
// deletion dialog runs. Prints our throughput, the floor (cmp's) and the ratio of the medians;
// exits non-zero when ours stays below 0.9 x cmp. The folder is removed at the end.
#include "archive/archivefiles.h"
#include "archive/foldercompare.h"
#include "benchreport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr int LargeFiles = 3;
constexpr qint64 LargeSize = 256 * MiB;
constexpr int SmallFiles = 1024;
constexpr qint64 SmallSize = 256 * 1024;

bool writeFilePair(const QString &a, const QString &b, qint64 size, std::mt19937_64 &random)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::WriteOnly) || !fb.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(int(std::min(size, 4 * MiB)), Qt::Uninitialized);
    for (qint64 done = 0; done < size; done += block.size()) {
        const qint64 n = std::min<qint64>(block.size(), size - done);
        auto *words = reinterpret_cast<quint64 *>(block.data());
        for (qint64 i = 0; i < n / 8; ++i)
            words[i] = random();
        if (fa.write(block.constData(), n) != n || fb.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

void dropCaches(const QString &a, const QString &b, const QStringList &names)
{
    for (const QString &name : names) {
        archive::DropFromPageCache(a + "/" + name);
        archive::DropFromPageCache(b + "/" + name);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work(QDir::currentPath() + "/folder_compare-XXXXXX");
    if (!work.isValid()) {
        std::fprintf(stderr, "Arbeitsordner nicht anlegbar\n");
        return 2;
    }
    const QString a = work.filePath("archiv");
    const QString b = work.filePath("backup");
    QDir().mkpath(a);
    QDir().mkpath(b);
    std::mt19937_64 random(20240101);
    QStringList names;
    qint64 total = 0;
    for (int i = 0; i < LargeFiles; ++i) {
        names << QString("gross_%1.tif").arg(i);
        total += LargeSize;
    }
    for (int i = 0; i < SmallFiles; ++i) {
        names << QString("klein_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        total += SmallSize;
    }
    for (const QString &name : names) {
        const qint64 size = name.startsWith("gross") ? LargeSize : SmallSize;
        if (!writeFilePair(a + "/" + name, b + "/" + name, size, random)) {
            std::fprintf(stderr, "Testdaten nicht schreibbar\n");
            return 2;
        }
    }
    ::sync();

    std::vector<double> cmpSeconds, ourSeconds;
    // Each side starts with cold caches.
    {
        const auto cmpSide = [&] {
            dropCaches(a, b, names);
            QElapsedTimer timer;
            timer.start();
            for (const QString &name : names) {
                if (QProcess::execute("cmp", { "-s", a + "/" + name, b + "/" + name }) != 0) {
                    std::fprintf(stderr, "cmp meldet Unterschied: %s\n", qPrintable(name));
                    std::exit(2);
                }
            }
            cmpSeconds.push_back(timer.nsecsElapsed() / 1e9);
        };
        const auto ourSide = [&] {
            dropCaches(a, b, names);
            QElapsedTimer timer;
            timer.start();
            archive::FolderCompare compare;
            const archive::FolderCompareResult r = compare.CompareAndWait(a, b);
            ourSeconds.push_back(timer.nsecsElapsed() / 1e9);
            if (!r.verdict.ok || r.equal.size() != names.size()) {
                std::fprintf(stderr, "Vergleich nicht gleich\n");
                std::exit(2);
            }
        };
        benchreport::AlternatingRounds(3, ourSide, cmpSide);
    }
    // Both sides are read: the throughput counts the bytes of both.
    const double bytes = 2.0 * double(total);
    const double ours = bytes / median(ourSeconds) / MiB;
    const double floor = bytes / median(cmpSeconds) / MiB;
    const double ratio = ours / floor;
    std::printf("folder_compare: ours %.1f MiB/s, floor (cmp) %.1f MiB/s, ratio %.2f (target >= "
                "0.90)  (%s)\n",
        ours, floor, ratio, benchreport::LoadText().c_str());
    return ratio >= 0.9 ? 0 : 1;
}
