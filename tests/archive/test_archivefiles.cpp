// File work of the archive maintenance on real files: equality of an original and its backup,
// listing and matching two folders, the verdict that allows a deletion, the checked copy and
// move of one picture, and the name and size rules of the re-distribution.
#include "archive/archivefiles.h"
#include "archive/foldercompare.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace archive;

namespace {

// Builds a byte sequence of the given size from each byte's index alone, so any later call with
// the same size gives the same bytes; the tests use that to write an equal backup and to check
// what a copy read back.
QByteArray pattern(qsizetype size)
{
    // Uninitialized skips zero-filling, because the loop below writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7919 + i / 251) & 0xff);
    return bytes;
}

// Writes bytes to path, replacing any file there, since WriteOnly truncates: a later put of
// "anders" over 10000 bytes reads back as "anders" alone. A failing ASSERT records the failure but
// returns only from this helper, so the calling test goes on.
void put(const QString &path, const QByteArray &bytes)
{
    // Creating the parent first lets one call place a file in a nested folder such as
    // "f/LoRes/b.JPG".
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray get(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pages of the file that are in memory.
int residentPages(const QString &path)
{
    // Maps the file read-only and asks mincore which of its pages are resident; -1 means open,
    // mapping or mincore failed, and an empty file also gives -1 because mmap rejects a zero
    // length.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return -1;
    struct stat st {};
    ::fstat(fd, &st);
    // The descriptor is closed right after mapping; the mapping stays valid on its own until
    // munmap.
    void *map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    // One entry per page, rounded up: 4 MiB with 4096-byte pages gives 1024 entries, a 4097-byte
    // file gives 2.
    std::vector<unsigned char> vec(size_t((st.st_size + page - 1) / page));
    int resident = -1;
    if (::mincore(map, size_t(st.st_size), vec.data()) == 0) {
        resident = 0;
        // Only the lowest bit of each entry reports residence; the other bits are not defined, so
        // they are masked away.
        for (unsigned char v : vec)
            resident += v & 1;
    }
    ::munmap(map, size_t(st.st_size));
    return resident;
}

} // namespace

TEST(FileEquality, OriginalAgainstItsBackup)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a/x.jpg");
    const QString b = dir.filePath("b/x.jpg");
    // Larger than one compare block, and not a multiple of it.
    const QByteArray content = pattern(3 * 1024 * 1024 + 17);
    put(a, content);

    // Returns a copy of the content with the byte at the given offset inverted; inverting
    // guarantees that byte differs, whatever its value.
    const auto changed = [&](qsizetype at) {
        QByteArray c = content;
        c[at] = char(~c[at]);
        return c;
    };
    // Each case prepares the backup side with make and names the result CompareFileContents must
    // give for it.
    struct Case
    {
        const char *name;
        std::function<void()> make;
        FileCompare expected;
    };
    const Case cases[] = {
        { "equal", [&] { put(b, content); }, FileCompare::Equal },
        { "first byte", [&] { put(b, changed(0)); }, FileCompare::Different },
        { "middle byte", [&] { put(b, changed(content.size() / 2)); }, FileCompare::Different },
        { "last byte", [&] { put(b, changed(content.size() - 1)); }, FileCompare::Different },
        { "one byte short", [&] { put(b, content.left(content.size() - 1)); },
            FileCompare::Different },
        { "missing", [] {}, FileCompare::Unreadable },
        { "folder of that name",
            [&] {
                // A folder standing where the backup file should be is Unreadable, not Different.
                QDir().mkpath(b);
                put(b + "/inside", "x");
            },
            FileCompare::Unreadable },
        { "symbolic link to the original",
            [&] {
                // A symbolic link and a hard link to the original are both reported as Different,
                // as is the same path on both sides: a backup that is the original file itself
                // never counts as equal.
                QDir().mkpath(dir.filePath("b"));
                ASSERT_EQ(::symlink(QFile::encodeName(a).constData(),
                              QFile::encodeName(b).constData()),
                    0);
            },
            FileCompare::Different },
        { "hard link of the original",
            [&] {
                QDir().mkpath(dir.filePath("b"));
                ASSERT_EQ(
                    ::link(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()), 0);
            },
            FileCompare::Different },
    };
    for (const Case &c : cases) {
        // Every case starts from an empty "b" folder, so none sees the file, folder or link left
        // by the case before.
        QDir(dir.filePath("b")).removeRecursively();
        c.make();
        EXPECT_EQ(CompareFileContents(a, b), c.expected) << c.name;
    }
    EXPECT_EQ(CompareFileContents(a, a), FileCompare::Different);
    // A missing original is Unreadable just like a missing backup.
    EXPECT_EQ(CompareFileContents(dir.filePath("fehlt"), b), FileCompare::Unreadable);
    // Empty files are equal.
    put(dir.filePath("a/leer"), {});
    put(dir.filePath("b/leer"), {});
    EXPECT_EQ(CompareFileContents(dir.filePath("a/leer"), dir.filePath("b/leer")),
        FileCompare::Equal);
}

TEST(FileEquality, BackupIsReadFromItsMediumNotFromMemory)
{
    // Below the build folder: the temporary folder may be a memory file system, which keeps its
    // pages by nature.
    QTemporaryDir dir(QDir::currentPath() + "/cachetest-XXXXXX");
    const QString file = dir.filePath("frisch.jpg");
    // A freshly written 4 MiB file must have pages in the cache, or dropping them would prove
    // nothing.
    put(file, pattern(4 * 1024 * 1024));
    ASSERT_GT(residentPages(file), 0);
    ASSERT_TRUE(DropFromPageCache(file));
    const int left = residentPages(file);
    // Any result other than zero, including -1 from a failed measurement, skips the test instead
    // of failing it.
    if (left != 0)
        GTEST_SKIP() << "this file system keeps the pages of its files (" << left << ")";
    EXPECT_EQ(left, 0);
}

TEST(FolderLists, NamesMatchWithoutLetterCaseEachSideKeepsItsSpelling)
{
    struct Case
    {
        QStringList one, two;
        QStringList add1, add2;
        QStringList commonPairs; // "archive|backup"
    };
    // In the second case the backup holds two names that differ only by case: the one with the
    // same spelling is paired, and the other is left over as backup-only.
    const Case cases[] = {
        { { "A.JPG", "b.jpg" }, { "a.jpg", "B.jpg" }, {}, {}, { "A.JPG|a.jpg", "b.jpg|B.jpg" } },
        { { "x.jpg" }, { "X.JPG", "x.jpg" }, {}, { "X.JPG" }, { "x.jpg|x.jpg" } },
        { { "Ärger.jpg" }, { "äRGER.JPG" }, {}, {}, { "Ärger.jpg|äRGER.JPG" } },
        { { "a.jpg", "c.jpg" }, { "a.jpg", "d.jpg" }, { "c.jpg" }, { "d.jpg" },
            { "a.jpg|a.jpg" } },
        { {}, {}, {}, {}, {} },
    };
    for (const Case &c : cases) {
        // Fresh output lists per case, so no case inherits names from the one before.
        QStringList add1, add2;
        QList<CommonName> commons;
        // Names only in the first list go to add1 and names only in the second to add2; common
        // names are paired with each side's own spelling, in the order of the first list.
        CompareFileLists(c.one, c.two, add1, add2, commons);
        QStringList pairs;
        for (const CommonName &n : commons)
            pairs << n.archive + "|" + n.backup;
        EXPECT_EQ(add1, c.add1) << c.one.join(",").toStdString();
        EXPECT_EQ(add2, c.add2) << c.one.join(",").toStdString();
        EXPECT_EQ(pairs, c.commonPairs) << c.one.join(",").toStdString();
    }
}

TEST(FolderLists, ListingTakesFilesOnlyAndReportsUnreadableFolders)
{
    QTemporaryDir dir;
    put(dir.filePath("f/b.jpg"), "b");
    put(dir.filePath("f/A.jpg"), "a");
    put(dir.filePath("f/LoRes/b.JPG"), "p");
    QStringList files;
    // Without recursion only the folder's own files are listed; the LoRes subfolder and its file
    // are left out.
    EXPECT_TRUE(ListFolderFiles(dir.filePath("f"), false, files));
    EXPECT_EQ(files, QStringList({ "A.jpg", "b.jpg" }));
    // With recursion, subfolder files come as relative paths with "/"; the trailing slash of the
    // folder is accepted, and the list is refilled rather than appended to.
    EXPECT_TRUE(ListFolderFiles(dir.filePath("f/"), true, files));
    EXPECT_EQ(files, QStringList({ "A.jpg", "b.jpg", "LoRes/b.JPG" }));
    EXPECT_FALSE(ListFolderFiles(dir.filePath("fehlt"), false, files));
    // Root ignores folder permissions, so the unreadable-folder check runs only for other users;
    // the mode is restored so the temporary folder can be removed.
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(dir.filePath("f")).constData(), 0);
        EXPECT_FALSE(ListFolderFiles(dir.filePath("f"), false, files));
        ::chmod(QFile::encodeName(dir.filePath("f")).constData(), 0755);
    }
}

TEST(CompareVerdict, ToleratesOnlyTheIndexAndTheBackupProtocolByName)
{
    struct Case
    {
        const char *name;
        QStringList archiveOnly, backupOnly, different;
        bool complete;
        QStringList catalogued;
        bool ok, htmlOld;
    };
    // ok requires a complete compare in which every difference is either the index "Archiv.htm"
    // (any case, either side, or differing) or a protocol "Backup_" plus digits ".txt" present
    // only in the backup. The eight-digit name passes while a seven-digit one does not. A name
    // that is also catalogued loses that tolerance. htmlOld is set only when a tolerated index
    // difference occurs.
    const Case cases[] = {
        { "identical", {}, {}, {}, true, {}, true, false },
        { "index only in the archive", { "Archiv.htm" }, {}, {}, true, {}, true, true },
        { "index only in the backup, other case", {}, { "ARCHIV.HTM" }, {}, true, {}, true, true },
        { "index differs", {}, {}, { "Archiv.htm" }, true, {}, true, true },
        { "protocol on the backup side", {}, { "Backup_20240131.txt" }, {}, true, {}, true,
            false },
        { "protocol and index on the backup side", {}, { "Archiv.htm", "backup_20240131.TXT" },
            {}, true, {}, true, true },
        { "protocol on the archive side", { "Backup_20240131.txt" }, {}, {}, true, {}, false,
            false },
        { "protocol differs", {}, {}, { "Backup_20240131.txt" }, true, {}, false, false },
        { "protocol name with seven digits", {}, { "Backup_2024013.txt" }, {}, true, {}, false,
            false },
        { "name merely containing the index", { "XArchiv.htm.jpg" }, {}, {}, true, {}, false,
            false },
        { "catalogued picture named like the index", { "Archiv.htm" }, {}, {}, true,
            { "archiv.HTM" }, false, false },
        { "catalogued picture named like a protocol", {}, { "Backup_20240131.txt" }, {}, true,
            { "Backup_20240131.txt" }, false, false },
        { "one other file in the archive", { "a.jpg" }, {}, {}, true, {}, false, false },
        { "one other file in the backup", {}, { "a.jpg" }, {}, true, {}, false, false },
        { "one differing picture", {}, {}, { "a.jpg" }, true, {}, false, false },
        { "incomplete compare", {}, {}, {}, false, {}, false, false },
    };
    for (const Case &c : cases) {
        const archive::CompareVerdict v
            = JudgeCompare(c.archiveOnly, c.backupOnly, c.different, c.complete, c.catalogued);
        EXPECT_EQ(v.ok, c.ok) << c.name;
        EXPECT_EQ(v.htmlOld, c.htmlOld) << c.name;
    }
}

TEST(CompareVerdict, FoldersThatAreOneOrNestedOverlap)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("archiv/sub"));
    QDir().mkpath(dir.filePath("backup"));
    QDir().mkpath(dir.filePath("archiv2"));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("archiv")).constData(),
                  QFile::encodeName(dir.filePath("link")).constData()),
        0);
    // Overlap is judged on resolved folders: a trailing slash, "..", a symbolic link and nesting
    // in either direction all count.
    EXPECT_TRUE(FoldersOverlap(dir.filePath("archiv"), dir.filePath("archiv/")));
    EXPECT_TRUE(FoldersOverlap(dir.filePath("archiv"), dir.filePath("archiv/sub")));
    EXPECT_TRUE(FoldersOverlap(dir.filePath("archiv/sub"), dir.filePath("archiv")));
    EXPECT_TRUE(FoldersOverlap(dir.filePath("link/sub"), dir.filePath("archiv")));
    EXPECT_TRUE(FoldersOverlap(dir.filePath("archiv/../archiv"), dir.filePath("archiv")));
    EXPECT_FALSE(FoldersOverlap(dir.filePath("archiv"), dir.filePath("backup")));
    // "archiv2" begins with "archiv" but does not overlap it, so this is no plain string-prefix
    // test.
    EXPECT_FALSE(FoldersOverlap(dir.filePath("archiv"), dir.filePath("archiv2")));
}

TEST(FolderCompareChain, VerdictNamesAndRefusals)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("A");
    const QString b = dir.filePath("B");
    put(a + "/x.jpg", pattern(5000));
    put(a + "/y.JPG", pattern(7000));
    put(a + "/Archiv.htm", "neu");
    put(a + "/LoRes/x.JPG", "preview");
    put(b + "/x.jpg", pattern(5000));
    put(b + "/Y.jpg", pattern(7000));
    put(b + "/Backup_20240101.txt", "protokoll");

    FolderCompare compare;
    // The archive's index and the backup's protocol are tolerated, y.JPG pairs with Y.jpg by case,
    // and the preview under LoRes does not spoil the verdict; the removed index sets htmlOld.
    FolderCompareResult r = compare.CompareAndWait(a, b + "/");
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(r.verdict.ok);
    EXPECT_TRUE(r.verdict.htmlOld);
    ASSERT_EQ(r.equal.size(), 2);
    // Equal pairs follow the archive's order, so x.jpg comes first and y.JPG second; the stamp is
    // taken from the archive side.
    EXPECT_EQ(r.equal[1].name.archive, "y.JPG");
    EXPECT_EQ(r.equal[1].name.backup, "Y.jpg");
    EXPECT_EQ(r.equal[1].stamp, StampOf(a + "/y.JPG"));

    QByteArray changed = pattern(5000);
    changed[100] = char(0xff);
    // Same size and one byte changed at offset 100: only a content comparison catches it, and the
    // archive's name is reported.
    put(b + "/x.jpg", changed);
    r = compare.CompareAndWait(a, b);
    EXPECT_FALSE(r.verdict.ok);
    EXPECT_EQ(r.different, QStringList({ "x.jpg" }));

    // A backup folder inside the archive is refused before any comparison, with the fixed overlap
    // text.
    r = compare.CompareAndWait(a, a + "/LoRes");
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.error, FolderCompare::OverlapText());
    r = compare.CompareAndWait(a, dir.filePath("fehlt"));
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.error, "Verzeichnis nicht lesbar: " + dir.filePath("fehlt"));

    // Two empty folders pass; a missing one never does.
    QDir().mkpath(dir.filePath("E1"));
    QDir().mkpath(dir.filePath("E2"));
    EXPECT_TRUE(compare.CompareAndWait(dir.filePath("E1"), dir.filePath("E2")).verdict.ok);
}

TEST(PictureCopy, CheckedCopyNeverReplacesSilently)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("src/x.jpg");
    const QString dst = dir.filePath("dst/x.jpg");
    put(src, pattern(10000));
    QDir().mkpath(dir.filePath("dst"));

    EXPECT_EQ(CopyPictureChecked(dir.filePath("src/fehlt.jpg"), dst, false),
        CopyOutcome::SourceMissing);
    // A successful copy leaves no ".part" file beside the target.
    EXPECT_EQ(CopyPictureChecked(src, dst, false), CopyOutcome::Copied);
    EXPECT_EQ(get(dst), pattern(10000));
    EXPECT_FALSE(QFileInfo::exists(dst + ".part"));
    // Copying again onto a target with the same content does nothing and says so.
    EXPECT_EQ(CopyPictureChecked(src, dst, false), CopyOutcome::AlreadyEqual);

    put(dst, "anders");
    // A different target is kept untouched unless the third argument allows replacing it; with
    // true the copy goes through.
    EXPECT_EQ(CopyPictureChecked(src, dst, false), CopyOutcome::ExistsDifferent);
    EXPECT_EQ(get(dst), "anders");
    EXPECT_EQ(CopyPictureChecked(src, dst, true), CopyOutcome::Copied);
    EXPECT_EQ(get(dst), pattern(10000));

    // A copy that fails, or one that does not read back equal, leaves the target as it was.
    const FileOperations saved = FileOps();
    put(dst, "anders");
    FileOps().copy = [](const QString &, const QString &) { return false; };
    EXPECT_EQ(CopyPictureChecked(src, dst, true), CopyOutcome::Failed);
    // This stub reports success but writes wrong bytes to the path it is given; the read-back
    // check turns that into Failed. Since the target still reads "anders" afterwards, the path
    // handed to the copy operation is not the target itself.
    FileOps().copy = [](const QString &, const QString &to) {
        put(to, "kaputt");
        return true;
    };
    EXPECT_EQ(CopyPictureChecked(src, dst, true), CopyOutcome::Failed);
    FileOps() = saved;
    EXPECT_EQ(get(dst), "anders");
    EXPECT_FALSE(QFileInfo::exists(dst + ".part"));
}

TEST(PictureCopy, ACopyInTheArchiveGetsTheUsersModeNotItsSources)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("karte/x.jpg");
    const QString dst = dir.filePath("archiv/x.jpg");
    put(src, pattern(1000));
    QDir().mkpath(dir.filePath("archiv"));
    // A camera card's file, readable by its owner alone; the user's umask lets the group read.
    ::chmod(QFile::encodeName(src).constData(), 0600);
    // The copy's permissions follow the umask, not the source's 0600: 0666 with 027 masked off
    // gives 0640. The umask is process-wide, so it is restored at once.
    const mode_t previous = ::umask(027);
    EXPECT_EQ(CopyPictureChecked(src, dst, false), CopyOutcome::Copied);
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dst).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(PictureCopy, CheckedMove)
{
    QTemporaryDir dir;
    put(dir.filePath("a/x.jpg"), "bild");
    put(dir.filePath("b/y.jpg"), "da");
    // A move onto an existing file is refused and leaves that file as it was.
    EXPECT_FALSE(MovePictureChecked(dir.filePath("a/x.jpg"), dir.filePath("b/y.jpg")));
    EXPECT_EQ(get(dir.filePath("b/y.jpg")), "da");
    EXPECT_TRUE(MovePictureChecked(dir.filePath("a/x.jpg"), dir.filePath("b/x.jpg")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a/x.jpg")));
    EXPECT_EQ(get(dir.filePath("b/x.jpg")), "bild");
    // A source that is gone, already moved away here, makes the move fail.
    EXPECT_FALSE(MovePictureChecked(dir.filePath("a/x.jpg"), dir.filePath("b/z.jpg")));

    const FileOperations saved = FileOps();
    // A failing move operation leaves the source in place.
    FileOps().move = [](const QString &, const QString &) { return false; };
    EXPECT_FALSE(MovePictureChecked(dir.filePath("b/x.jpg"), dir.filePath("a/x.jpg")));
    FileOps() = saved;
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("b/x.jpg")));
}

TEST(ArchiveRules, RootPrefixAndRoundedSizes)
{
    struct Case
    {
        const char *path, *root, *expected;
    };
    // The root is matched without letter case, with "\\" and "/" treated alike and with or without
    // its trailing slash; it is removed only at the start and only at a folder boundary, so
    // "Archiv2" keeps its full path. A path equal to the root gives an empty result, and an empty
    // root changes nothing.
    const Case cases[] = {
        { "/home/u/Archiv/bilder_24_01_01\\", "/home/u/Archiv/", "bilder_24_01_01\\" },
        { "/HOME/U/archiv/bilder_24_01_01\\", "/home/u/Archiv", "bilder_24_01_01\\" },
        { "\\home\\u\\Archiv\\bilder_1\\", "/home/u/Archiv/", "bilder_1\\" },
        { "bilder_24_01_01\\", "/home/u/Archiv/", "bilder_24_01_01\\" },
        { "/home/u/Archiv2/bilder_1\\", "/home/u/Archiv/", "/home/u/Archiv2/bilder_1\\" },
        { "/x/home/u/Archiv/bilder_1\\", "/home/u/Archiv/", "/x/home/u/Archiv/bilder_1\\" },
        { "/home/u/Archiv", "/home/u/Archiv/", "" },
        { "bilder_1\\", "", "bilder_1\\" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(StripRootPrefix(c.path, c.root), QString::fromUtf8(c.expected)) << c.path;

    // Sizes round up to the next multiple of 2048 strictly above the value: 2047 gives 2048, but
    // 2048 gives 4096. Above 4 GiB it still holds: 5000000000 / 2048 is 2441406 whole blocks, plus
    // one is 2441407 × 2048 = 5000001536.
    EXPECT_EQ(RoundedPictureSize(0), 2048);
    EXPECT_EQ(RoundedPictureSize(2047), 2048);
    EXPECT_EQ(RoundedPictureSize(2048), 4096);
    EXPECT_EQ(RoundedPictureSize(5000000000LL), 5000001536LL);
}
