// Placing copies without ever replacing a file, and settling what an interrupted import left.
#include "importer/placement.h"
#include "platform/imaging/imaging.h"
#include "support/picturefixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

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

        const int settled = SettlePendingPlacements(records, [&](int dirId, const QString &file, int) {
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
    SettlePendingPlacements(records, [](int, const QString &, int) { return false; });
    EXPECT_EQ(contentOf(archive + "/q.jpg"), "ein anderes Bild");
    EXPECT_TRUE(QFileInfo::exists(source));
}

// Two workstations import pictures of one file name into the same archive folder; the first is
// killed. Its recovery decides by the row id and the copy's identity it recorded, never by the
// name the other workstation's row and copy now carry, even when both hold the same picture.
TEST(Placement, SettlingTellsItsOwnRowAndCopyFromAnotherWorkstations)
{
    const QByteArray picture = fixtures::jpeg();
    struct Case
    {
        const char *what;
        const char *killedAt; // the step of the first workstation's import
        bool otherTookTheName; // the second workstation published a.jpg and committed its row
        int ownRow; // the row id the first recorded (0: none drawn); its row was committed
        bool move;
        bool sourceStays;
        QStringList archiveAfter;
    };
    const Case cases[] = {
        { "copy killed after staging", "staged", true, 0, false, true, { "a.jpg" } },
        { "move killed after staging", "staged", true, 0, true, true, { "a.jpg" } },
        { "move killed after publishing", "published", false, 0, true, true, {} },
        { "move killed after its commit", "published", false, 41, true, false, { "a.jpg" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString records = dir.filePath("records");
        const QString archive = dir.filePath("archiv");
        QDir().mkpath(archive);
        const QString source = fixtures::writeFile(dir.filePath("ws1/a.jpg"), picture);
        const QString other = fixtures::writeFile(dir.filePath("ws2/a.jpg"), picture);

        struct Killed
        {
        };
        importsteps::Hook = [&](const char *step) {
            if (QByteArray(step) == c.killedAt)
                throw Killed {};
        };
        {
            PendingPlacement pending(records);
            pending.record().Source = source;
            pending.record().DirId = 7;
            pending.record().Move = c.move;
            EXPECT_THROW(PublishCopy(source, nullptr, archive, "a.jpg", &pending), Killed);
            if (c.ownRow > 0) {
                pending.record().RowId = c.ownRow;
                pending.write();
            }
        }
        importsteps::Hook = nullptr;
        const int otherRow = 42;
        if (c.otherTookTheName) {
            EXPECT_EQ(PublishCopy(other, nullptr, archive, "a.jpg", nullptr), archive + "/a.jpg");
        }

        // The catalogue: the rows that were committed, by id, folder and name.
        const auto rowExists = [&](int dirId, const QString &file, int rowId) {
            const bool otherRowMatches = c.otherTookTheName && file == "a.jpg"
                && (rowId == otherRow || rowId < 0);
            const bool ownRowMatches = c.ownRow > 0 && rowId == c.ownRow && file == "a.jpg";
            return dirId == 7 && (otherRowMatches || ownRowMatches);
        };
        EXPECT_EQ(SettlePendingPlacements(records, rowExists), 1);
        EXPECT_EQ(QFileInfo::exists(source), c.sourceStays);
        EXPECT_EQ(entries(archive), c.archiveAfter);
        for (const QString &name : c.archiveAfter)
            EXPECT_EQ(contentOf(archive + "/" + name), picture);
    }
}

// A copy written by a thread that leaves the wait for the disk to another: the step "staged",
// after which the copy may be named, comes only with its flush; the bytes are freed once written;
// a copy given up before or after its flush leaves neither file nor record.
TEST(Placement, AStagedCopyIsReadyOnlyAfterItsFlush)
{
    const QByteArray picture = fixtures::jpeg();
    for (const bool flushFirst : { true, false }) {
        SCOPED_TRACE(flushFirst ? "given up after its flush" : "given up before its flush");
        QTemporaryDir dir;
        const QString records = dir.filePath("records");
        const QString archive = dir.filePath("archiv");
        QDir().mkpath(archive);
        const QString source = fixtures::writeFile(dir.filePath("a.jpg"), picture);
        QStringList steps;
        importsteps::Hook = [&](const char *step) { steps << QString::fromLatin1(step); };
        {
            QByteArray bytes = picture;
            StagedCopy copy = StageCopy(
                source, false, &bytes, -1, archive, records, nullptr, nullptr, &bytes);
            EXPECT_TRUE(bytes.isEmpty());
            EXPECT_FALSE(copy.flushed());
            EXPECT_EQ(steps, QStringList({ "recorded", "created" }));
            EXPECT_EQ(contentOf(copy.path()), picture);
            EXPECT_EQ(entries(records).size(), 1);
            if (flushFirst) {
                copy.flush();
                EXPECT_TRUE(copy.flushed());
                EXPECT_EQ(steps, QStringList({ "recorded", "created", "staged" }));
                EXPECT_EQ(contentOf(copy.path()), picture);
            }
        }
        importsteps::Hook = nullptr;
        EXPECT_EQ(entries(archive), QStringList());
        EXPECT_EQ(entries(records), QStringList());
        EXPECT_TRUE(QFileInfo::exists(source));
    }
}

// A copy that does not fit says why: here the process may write no file beyond 16 KiB, which the
// system refuses as it refuses a write to a full disk. Nothing is left behind.
TEST(Placement, AFailedCopyCarriesTheSystemsReason)
{
    QTemporaryDir dir;
    const QByteArray big(256 * 1024, 'x');
    const QString source = fixtures::writeFile(dir.filePath("src/gross.jpg"), big);
    const QString target = dir.filePath("archiv");
    QDir().mkpath(target);
    PendingPlacement pending(dir.filePath("records"));

    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString reason;
    QString message;
    try {
        PublishCopy(source, nullptr, target, "gross.jpg", &pending);
    } catch (const PlacementError &e) {
        reason = e.Reason;
        message = QString::fromUtf8(e.what());
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(reason.startsWith("Datei zu groß (")) << reason.toStdString();
    EXPECT_TRUE(message.startsWith("Kopie kann nicht geschrieben werden: " + target + "/."))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(reason)) << message.toStdString();
    EXPECT_TRUE(entries(target).isEmpty());
    EXPECT_EQ(contentOf(source), big);
}
