#include "platform/paths/writefailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

#include <gtest/gtest.h>

namespace {

using paths::WriteCause;

struct InjectedFailure
{
    explicit InjectedFailure(int error)
    {
        paths::InjectedWriteError = [error](const QString &) {
            return error;
        };
    }
    ~InjectedFailure() { paths::InjectedWriteError = nullptr; }
};

// A failed write is told by its cause and names the folder written into (the folder of a file);
// a full disk also says how much is still free there. Without an error number the folder and
// its file system tell the cause.
TEST(WriteFailure, ToldByItsCauseNamingTheFolder)
{
    QTemporaryDir dir;
    const QString folder = QDir::cleanPath(dir.path());
    const QString file = folder + QStringLiteral("/bild.jpg");
    struct Case
    {
        int error;
        WriteCause cause;
        const char *says;
    };
    const Case cases[] = {
        { ENOSPC, WriteCause::NoSpace, "ist voll (noch " },
        { EDQUOT, WriteCause::Quota, "Speicherkontingent" },
        { EROFS, WriteCause::ReadOnly, "schreibgeschützten Datenträger" },
        { EACCES, WriteCause::NoRights, "Keine Berechtigung" },
        { EPERM, WriteCause::NoRights, "Keine Berechtigung" },
        { ENOENT, WriteCause::MissingFolder, "nicht vorhanden" },
        { EIO, WriteCause::Other, "Ein-/Ausgabefehler" },
    };
    for (const Case &c : cases) {
        const paths::WriteFailure failure = paths::classifyWriteFailure(file, c.error, 100);
        EXPECT_TRUE(failure.failed());
        EXPECT_EQ(failure.cause, c.cause) << c.says;
        EXPECT_EQ(failure.folder, folder);
        EXPECT_TRUE(failure.text().contains(folder)) << failure.text().toStdString();
        EXPECT_TRUE(failure.text().contains(QString::fromUtf8(c.says)))
            << failure.text().toStdString();
    }
    EXPECT_GT(paths::classifyWriteFailure(file, ENOSPC).available, 0);

    // Without an error number.
    EXPECT_EQ(paths::classifyWriteFailure(folder + QStringLiteral("/weg/bild.jpg"), 0).cause,
        WriteCause::MissingFolder);
    const qint64 free = paths::availableBytes(folder);
    ASSERT_GT(free, 0);
    EXPECT_EQ(paths::classifyWriteFailure(file, 0, free + 1).cause, WriteCause::NoSpace);
    EXPECT_EQ(paths::classifyWriteFailure(file, 0, 1).cause, WriteCause::Other);
    EXPECT_FALSE(paths::WriteFailure().failed());
}

// The writes that keep their cause leave nothing behind when they fail: the file written keeps
// its former content, a copy leaves no target, and no hidden file stays in the folder.
TEST(WriteFailure, FailedWritesLeaveNothingBehind)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("Archiv.htm"));
    const QString source = dir.filePath(QStringLiteral("quelle.jpg"));
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alt");
    }
    ASSERT_EQ(paths::saveFileAtomically(source, QByteArray(300000, 'x')), 0);
    {
        InjectedFailure full(ENOSPC);
        EXPECT_EQ(paths::saveFileAtomically(kept, "neu"), ENOSPC);
        bool sourceFailed = true;
        EXPECT_EQ(
            paths::copyNewFile(source, dir.filePath(QStringLiteral("kopie.jpg")), &sourceFailed),
            ENOSPC);
        EXPECT_FALSE(sourceFailed);
        EXPECT_EQ(paths::makeFolders(dir.filePath(QStringLiteral("neu/LoRes"))), ENOSPC);
    }
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "alt");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({ "Archiv.htm", "quelle.jpg" }));

    // And when they work.
    EXPECT_EQ(paths::saveFileAtomically(kept, "neu"), 0);
    EXPECT_EQ(paths::copyNewFile(source, dir.filePath(QStringLiteral("kopie.jpg"))), 0);
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("kopie.jpg"))).size(), 300000);
    EXPECT_EQ(paths::copyNewFile(source, dir.filePath(QStringLiteral("kopie.jpg"))), EEXIST);
    bool sourceFailed = false;
    EXPECT_EQ(paths::copyNewFile(dir.filePath(QStringLiteral("fehlt.jpg")),
                  dir.filePath(QStringLiteral("x.jpg")), &sourceFailed),
        ENOENT);
    EXPECT_TRUE(sourceFailed);
    EXPECT_EQ(paths::makeFolders(dir.filePath(QStringLiteral("neu/LoRes"))), 0);
    EXPECT_EQ(paths::makeFolders(kept + QStringLiteral("/unter")), ENOTDIR);
}

} // namespace
