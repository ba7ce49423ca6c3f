/*
 * Tests a log sink that appends lines to one file per day, named Pixelhorst plus the date as
 * yyyyMMdd plus ".log", in a configured folder. The time comes from an injected clock, so each
 * test moves one QDateTime to set the date and time stamps. A new day file starts with a
 * create-date header and a line holding one space, and each entry is prefixed with the time
 * including milliseconds. Level and active settings filter writes before any file is touched, and
 * creating the day file purges dated files older than the keep-days setting.
 */
#include "mainwindow/logsink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LogSinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        sink.setDirectory(dir.path());
        // The lambda reads now at each write, so changing now moves the sink's clock.
        sink.setClock([this] { return now; });
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList lines(const QString &name) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Lines end in CRLF, and the empty piece after the last terminator is dropped. A missing
        // file gives an empty list.
        QStringList out = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    void touch(const QString &name) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir dir;
    LogSink sink;
    // This start makes the day file Pixelhorst20171228.log and the first stamp 09:05:07:042.
    QDateTime now { QDate(2017, 12, 28), QTime(9, 5, 7, 42) };
};

TEST_F(LogSinkTest, NewDayFileGetsHeaderAndTimeStampedLines)
{
    ASSERT_TRUE(sink.write(0, QStringLiteral("\tPC1\t\t[M01 0087] Programm gestartet")));
    // Adding 1.5 s turns 09:05:07.042 into the stamp 09:05:08:542.
    now = now.addMSecs(1500);
    ASSERT_TRUE(sink.write(2, QStringLiteral("\tPC1\tanna\tzweite")));

    const QStringList got = lines(QStringLiteral("Pixelhorst20171228.log"));
    ASSERT_EQ(got.size(), 4);
    // Month name comes from the system locale; the tests run in a locale with "Dec".
    EXPECT_TRUE(got[0].startsWith(QStringLiteral("File Create Date  : ")));
    EXPECT_TRUE(got[0].endsWith(QStringLiteral("  28 2017  09:05:07"))) << got[0].toStdString();
    EXPECT_EQ(got[1], QStringLiteral(" "));
    EXPECT_EQ(got[2], QStringLiteral("09:05:07:042  \tPC1\t\t[M01 0087] Programm gestartet"));
    EXPECT_EQ(got[3], QStringLiteral("09:05:08:542  \tPC1\tanna\tzweite"));
}

TEST_F(LogSinkTest, LevelAndActiveFilterBeforeAnyFileAccess)
{
    // Before the settings are read every level is written.
    EXPECT_TRUE(sink.write(2, QStringLiteral("debug")));
    sink.setLevel(0);
    EXPECT_FALSE(sink.write(2, QStringLiteral("debug")));
    EXPECT_FALSE(sink.write(1, QStringLiteral("mittel")));
    EXPECT_TRUE(sink.write(0, QStringLiteral("normal")));
    // The header, the one-space line, the first debug line and normal make four lines; the two
    // filtered writes added nothing.
    EXPECT_EQ(lines(QStringLiteral("Pixelhorst20171228.log")).size(), 4);

    sink.setActive(false);
    now = now.addDays(1);
    // While inactive, the sink neither writes nor creates the next day's file.
    EXPECT_FALSE(sink.write(0, QStringLiteral("normal")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Pixelhorst20171229.log"))));
}

TEST_F(LogSinkTest, DeletedDayFileIsRecreatedWithHeader)
{
    sink.write(0, QStringLiteral("eins"));
    QFile::remove(path(QStringLiteral("Pixelhorst20171228.log")));
    // The second write finds the file gone and starts it again with the header, so the first entry
    // is lost.
    sink.write(0, QStringLiteral("zwei"));
    const QStringList got = lines(QStringLiteral("Pixelhorst20171228.log"));
    ASSERT_EQ(got.size(), 3);
    EXPECT_TRUE(got[0].startsWith(QStringLiteral("File Create Date  : ")));
    EXPECT_TRUE(got[2].endsWith(QStringLiteral("zwei")));
}

TEST_F(LogSinkTest, PurgeRunsOnlyWhenTheDayFileIsCreated)
{
    struct Case
    {
        int keepDays;
        QStringList kept;
    };
    const QStringList old
        = { QStringLiteral("Pixelhorst20171220.log"), QStringLiteral("Pixelhorst20171221.log"),
              QStringLiteral("Pixelhorst20171226.log"), QStringLiteral("Pixelhorst20171227.log"),
              QStringLiteral("Pixelhorst_alt.log"), QStringLiteral("Pixelhorst20170101.log.bak"),
              QStringLiteral("Pixelhorst2017010.log"), QStringLiteral("PixelhorstX0170101.log") };
    // Today is the 28th. Keep 7 removes the 20th (8 days old) but keeps the 21st (7 days), and
    // keep 1 keeps only the 27th. Keep -1 or 0 removes nothing. Names that do not match the dated
    // pattern exactly always stay.
    const Case cases[] = {
        { -1, old },
        { 0, old },
        { 7, { old[1], old[2], old[3], old[4], old[5], old[6], old[7] } },
        { 1, { old[3], old[4], old[5], old[6], old[7] } },
    };
    for (const Case &c : cases) {
        // A fresh folder per case means today's file does not exist yet, so each write creates it
        // and runs the purge.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        for (const QString &name : old)
            touch(name);
        // Old files may be read-only; they go all the same.
        QFile::setPermissions(path(old[0]), QFileDevice::ReadOwner);
        sink.setKeepDays(c.keepDays);
        ASSERT_TRUE(sink.write(0, QStringLiteral("x")));
        QStringList expected = c.kept;
        expected << QStringLiteral("Pixelhorst20171228.log");
        expected.sort();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected)
            << "keep days " << c.keepDays;
    }

    // While today's file exists, nothing is deleted.
    touch(QStringLiteral("Pixelhorst20000101.log"));
    sink.setKeepDays(1);
    // Today's file is left from the last case, so this write creates nothing and purges nothing.
    sink.write(0, QStringLiteral("y"));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Pixelhorst20000101.log"))));
}

TEST_F(LogSinkTest, WriteFailureIsRaisedAndUnsetFolderIsSilent)
{
    sink.setDirectory(dir.filePath(QStringLiteral("fehlt")));
    // A folder that does not exist makes write throw LogWriteError; a sink with no folder set just
    // returns false.
    EXPECT_THROW(sink.write(0, QStringLiteral("x")), LogWriteError);

    LogSink unset;
    EXPECT_FALSE(unset.write(0, QStringLiteral("x")));
}

} // namespace
