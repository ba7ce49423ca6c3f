// Placing copies without ever replacing a file, and settling what an interrupted import left.
#include "importer/placement.h"
#include "platform/imaging/imaging.h"
#include "support/picturefixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(Placement, CopiesUnderTheNextFreeNameAndNeverReplaces)
{
    QTemporaryDir dir;
    const QString source = fixtures::writeFile(dir.filePath("src/a.jpg"), "neu");
    const QString target = dir.filePath("archiv");
    QDir().mkpath(target);
    fixtures::writeFile(target + "/a.jpg", "alt");
    fixtures::writeFile(target + "/a1.jpg", "alt1");

    QList<int> clashes;
    PendingPlacement pending(dir.filePath("records"));
    const QString placed = PublishCopy(source, nullptr, target, "a.jpg", &pending,
        [&](int n) { clashes << n; });
    EXPECT_EQ(placed, target + "/a2.jpg");
    EXPECT_EQ(clashes, QList<int>({ 1, 2 }));
    EXPECT_EQ(contentOf(target + "/a.jpg"), "alt");
    EXPECT_EQ(contentOf(target + "/a1.jpg"), "alt1");
    EXPECT_EQ(contentOf(placed), "neu");
    EXPECT_EQ(entries(target), QStringList({ "a.jpg", "a1.jpg", "a2.jpg" })); // no staging left
    EXPECT_EQ(contentOf(source), "neu"); // a copy never touches its source

    // The record names what was under way before each step.
    const QList<PendingRecord> records = PendingPlacement::readAll(dir.filePath("records"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].Final, placed);
    EXPECT_TRUE(records[0].Temporary.startsWith(target + "/."));
    pending.remove();
    EXPECT_TRUE(PendingPlacement::readAll(dir.filePath("records")).isEmpty());

    // Given bytes are written instead of reading the source again.
    const QByteArray bytes = "aus dem Speicher";
    EXPECT_EQ(contentOf(PublishCopy(source, &bytes, target, "b.jpg", nullptr)), bytes);
    // A copy that cannot be made leaves nothing behind.
    EXPECT_THROW(PublishCopy(dir.filePath("fehlt.jpg"), nullptr, target, "c.jpg", nullptr),
        std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(target + "/c.jpg"));
    EXPECT_EQ(entries(target).size(), 4);
}

TEST(Placement, SettlingKeepsEveryOriginalAndEveryRowsFile)
{
    QTemporaryDir dir;
    const QString records = dir.filePath("records");
    const QString archive = dir.filePath("archiv");
    QDir().mkpath(archive);
    const QByteArray picture = fixtures::jpeg();

    struct Case
    {
        const char *what;
        bool move;
        bool staged, published, row;
        bool sourceStays, finalStays;
    };
    const Case cases[] = {
        { "copy killed after staging", false, true, false, false, true, false },
        { "copy killed after publishing", false, false, true, false, true, false },
        { "copy killed after the commit", false, false, true, true, true, true },
        { "move killed after publishing", true, false, true, false, true, false },
        { "move killed after the commit", true, false, true, true, false, true },
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString name = QStringLiteral("p%1.jpg").arg(++n);
        const QString source = fixtures::writeFile(dir.filePath("src/") + name, picture);
        const QString final = archive + "/" + name;
        const QString temporary = archive + "/." + name + ".x.importing";
        PendingPlacement pending(records);
        pending.record().Source = source;
        pending.record().Temporary = temporary;
        pending.record().Final = final;
        pending.record().DirId = 7;
        pending.record().Move = c.move;
        pending.record().Pid = 0; // a process that is gone
        pending.write();
        if (c.staged)
            fixtures::writeFile(temporary, picture);
        if (c.published)
            fixtures::writeFile(final, picture);

        const int settled = SettlePendingPlacements(records, [&](int dirId, const QString &file) {
            EXPECT_EQ(dirId, 7);
            return c.row && file == name;
        });
        EXPECT_EQ(settled, 1) << c.what;
        EXPECT_FALSE(QFileInfo::exists(temporary)) << c.what;
        EXPECT_EQ(QFileInfo::exists(source), c.sourceStays) << c.what;
        EXPECT_EQ(QFileInfo::exists(final), c.finalStays) << c.what;
        EXPECT_TRUE(PendingPlacement::readAll(records).isEmpty()) << c.what;
    }

    // A file of another picture that took the recorded name is not this import's copy.
    const QString source = fixtures::writeFile(dir.filePath("src/q.jpg"), picture);
    fixtures::writeFile(archive + "/q.jpg", "ein anderes Bild");
    PendingPlacement pending(records);
    pending.record().Source = source;
    pending.record().Final = archive + "/q.jpg";
    pending.record().Pid = 0;
    pending.write();
    SettlePendingPlacements(records, [](int, const QString &) { return false; });
    EXPECT_EQ(contentOf(archive + "/q.jpg"), "ein anderes Bild");
    EXPECT_TRUE(QFileInfo::exists(source));
}
