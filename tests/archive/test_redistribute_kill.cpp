// A re-distribution of the archive killed at any picture loses nothing: after the next session
// opening settled what the killed run left, and a second run went to the end, every picture's
// row names a file with the picture's own bytes, no file lies in the archive twice and no merged
// directory keeps a file. The run happens in a process of its own (redistribute) that kills
// itself; import-run --recover settles, catalogue-check judges.
#include "support/cataloguefixture.h"
#include "support/toolrun.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/imaging/imaging.h"
#include "platform/paths/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Outcome = ToolOutcome;
// Runs an external tool by path with arguments and returns its exit code, crashed flag and output.
const auto run = &RunTool;

constexpr int kDirectories = 3;
constexpr int kPicturesPerDirectory = 4;
// 3 × 4 = 12 pictures, so MiddleMoved kills at the sixth moved picture and LastMoved at the
// twelfth.
constexpr int kPictures = kDirectories * kPicturesPerDirectory;
constexpr int kMediumMb = 5; // about four pictures of 1 MB fill a new directory

// A catalogue whose archive holds three old directories of four pictures of 1 MB each.
class Archive
{
public:
    // Builds the catalogue from a copy of the template in a temporary directory and gives the
    // owner read and write access, because the copy may keep the template's read-only permissions.
    Archive()
    {
        catalogue = dir.filePath("c.fdb");
        if (!QFile::copy(TemplateCataloguePath(), catalogue))
            throw std::runtime_error("no catalogue");
        QFile::setPermissions(catalogue, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        archive = dir.filePath("a");
        // The fixed seed makes the picture bytes identical on every run, so a failure repeats.
        QRandomGenerator random(35);
        withCatalogue([&](db::Connection &c, db::Transaction &t) {
            const auto next = [&](const char *generator) {
                db::Query q(&c, &t);
                q.setSql(QStringLiteral("select gen_id(%1, 1) from RDB$DATABASE")
                             .arg(QString::fromLatin1(generator)));
                q.execQuery();
                return q.field(0).asInteger();
            };
            // The manifest lists each file with its size and MD5, separated by tabs, under a
            // "#mode copy" header, and is handed to catalogue-check.
            QFile manifest(dir.filePath("manifest"));
            manifest.open(QIODevice::WriteOnly);
            manifest.write("#mode copy\n");
            for (int d = 0; d < kDirectories; ++d) {
                const QString name = QStringLiteral("bilder_24_0%1_01").arg(d + 1);
                const int dirId = next("DIR_ID_GEN");
                db::Query q(&c, &t);
                q.setSql(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_NAME, DIR_DIRECTORY, "
                                        "DIR_ERASED, DIR_CREATEUSER) values (:ID, :NAME, :NAME, "
                                        "'N', 'SYSDBA')"));
                q.paramByName("ID").setInteger(dirId);
                q.paramByName("NAME").setString(name);
                q.execQuery();
                QDir().mkpath(archive + "/" + name);
                for (int p = 0; p < kPicturesPerDirectory; ++p) {
                    // The sizes are 1 MiB minus 4096·p: 1048576, 1044480, 1040384 and 1036288
                    // bytes, all distinct and all multiples of 4, so fillRange covers the whole
                    // buffer.
                    QByteArray bytes(1024 * 1024 - 4096 * p, Qt::Uninitialized);
                    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
                    const QString file = QStringLiteral("%1/%2/bild%3.jpg").arg(archive, name).arg(p);
                    QFile out(file);
                    out.open(QIODevice::WriteOnly);
                    out.write(bytes);
                    out.close();
                    const int id = next("B_ID_GEN");
                    db::Query insert(&c, &t);
                    insert.setSql(QStringLiteral(
                        "insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_DIR_ID, "
                        "B_PICTUREDATE, B_FILESIZE, B_CREATEUSER) values (:ID, :NAME, :NAME, "
                        ":DIR, :DATUM, :SIZE, 'SYSDBA')"));
                    insert.paramByName("ID").setInteger(id);
                    insert.paramByName("NAME").setString(QStringLiteral("bild%1.jpg").arg(p));
                    insert.paramByName("DIR").setInteger(dirId);
                    // Picture p of directory d is dated 2024, month d+1, day p+1; for example d=1,
                    // p=2 gives 2024-02-03 10:00.
                    insert.paramByName("DATUM").setDateTime(
                        QDateTime(QDate(2024, d + 1, p + 1), QTime(10, 0)));
                    insert.paramByName("SIZE").setValue(qint64(bytes.size()));
                    insert.execQuery();
                    // The MD5 of the file as written, keyed by B_ID, is the reference that
                    // expectEveryPictureInItsPlace compares against.
                    const QString md5 = imaging::md5HexOfFile(file);
                    md5ById.insert(id, md5);
                    manifest.write(QStringLiteral("%1\t%2\t%3\n")
                                       .arg(file)
                                       .arg(bytes.size())
                                       .arg(md5)
                                       .toLocal8Bit());
                }
            }
        });
    }

    // Opens a separate connection as SYSDBA with an empty password, runs work inside one
    // transaction that is committed after work returns, and then closes the connection.
    void withCatalogue(const std::function<void(db::Connection &, db::Transaction &)> &work) const
    {
        db::Connection connection;
        connection.setDatabaseName(catalogue);
        connection.setParams({ QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") });
        connection.open();
        {
            db::Transaction transaction(&connection);
            work(connection, transaction);
            transaction.commit();
        }
        connection.close();
    }

    // The arguments for the redistribute tool; the test appends the kill option itself.
    QStringList redistribute() const
    {
        return { catalogue, archive, QString::number(kMediumMb) };
    }
    // --strict is passed only after recovery; the plain check right after the kill runs without
    // it.
    Outcome check(bool strict) const
    {
        QStringList args { catalogue, archive, dir.filePath("manifest") };
        if (strict)
            args << QStringLiteral("--strict");
        return run(QStringLiteral(CATALOGUE_CHECK), args);
    }

    // Every row names a file with its own bytes, each file once; a merged directory's folder
    // is gone or holds no file.
    void expectEveryPictureInItsPlace() const
    {
        withCatalogue([&](db::Connection &c, db::Transaction &t) {
            db::Query rows(&c, &t);
            rows.setSql(QStringLiteral("select B_ID, B_FILENAME, DIR_DIRECTORY, DIR_MOVED_TO from "
                                       "BILDER join DIRECTORIES on B_DIR_ID = DIR_ID"));
            QSet<QString> files;
            int count = 0;
            for (rows.execQuery(); !rows.eof(); rows.next()) {
                ++count;
                const int id = rows.fieldByName("B_ID").asInteger();
                // Joins the archive root to the stored relative directory and file name, separated
                // by a backslash as the catalogue keeps them.
                const QString file = paths::joinCatalogPath(archive + "/",
                    rows.fieldByName("DIR_DIRECTORY").asString() + "\\"
                        + rows.fieldByName("B_FILENAME").asString());
                EXPECT_EQ(imaging::md5HexOfFile(file), md5ById.value(id)) << id << " " << file.toStdString();
                // Every picture must point at a live directory; a row still joined to a merged
                // directory fails here.
                EXPECT_TRUE(rows.fieldByName("DIR_MOVED_TO").isNull()) << id;
                files.insert(QDir::cleanPath(file));
            }
            EXPECT_EQ(count, kPictures);
            // Equal to count only when no two rows name the same cleaned path.
            EXPECT_EQ(files.size(), kPictures);

            // A later new directory may take the name of a merged one whose folder was gone.
            db::Query merged(&c, &t);
            // Merged names that a live directory shares are left out, because that folder rightly
            // holds files.
            merged.setSql(QStringLiteral(
                "select DIR_DIRECTORY from DIRECTORIES D where DIR_MOVED_TO is not null and not "
                "exists (select 1 from DIRECTORIES L where L.DIR_MOVED_TO is null and "
                "L.DIR_DIRECTORY = D.DIR_DIRECTORY)"));
            int mergedCount = 0;
            for (merged.execQuery(); !merged.eof(); merged.next()) {
                ++mergedCount;
                const QString folder = archive + "/" + merged.field(0).asString();
                QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                // gtest evaluates the streamed it.next() only on failure, where it names the first
                // stray file.
                EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
            }
            // Each case must have merged at least one old directory.
            EXPECT_GE(mergedCount, 1);
        });
    }

    QTemporaryDir dir;
    QString catalogue, archive;
    QHash<int, QString> md5ById;
};

// A kill point: the tool gets it as --kill-at=step:at and kills itself at the at-th occurrence of
// step; name labels the test instance.
struct KillCase
{
    const char *name;
    const char *step;
    int at;
};

class KilledRedistribution : public ::testing::TestWithParam<KillCase>
{
};

} // namespace

TEST_P(KilledRedistribution, IsSettledAndFinishedByASecondRun)
{
    const KillCase k = GetParam();
    Archive fx;
    // Asserting crashed stops a run that finished without reaching its kill point from passing
    // unnoticed.
    const Outcome killed = run(QStringLiteral(REDISTRIBUTE),
        fx.redistribute() << QStringLiteral("--kill-at=%1:%2").arg(k.step).arg(k.at));
    ASSERT_TRUE(killed.crashed) << killed.output.toStdString();

    // Right after the kill every row still names a file of its own; the next session opening
    // settles the rest.
    const Outcome plain = fx.check(false);
    EXPECT_EQ(plain.exitCode, 0) << plain.output.toStdString();
    // import-run is given a sources folder that does not exist, so with --recover it only settles
    // what the killed run left.
    const Outcome recovered = run(QStringLiteral(IMPORT_RUN),
        { fx.catalogue, fx.archive, fx.dir.filePath("keine-quellen"), QStringLiteral("--recover") });
    EXPECT_EQ(recovered.exitCode, 0) << recovered.output.toStdString();
    const Outcome settled = fx.check(true);
    EXPECT_EQ(settled.exitCode, 0) << settled.output.toStdString();

    // The second full run must succeed and must never report a missing file.
    const Outcome second = run(QStringLiteral(REDISTRIBUTE), fx.redistribute());
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_FALSE(second.output.contains("Datei nicht vorhanden")) << second.output.toStdString();
    const Outcome final = fx.check(true);
    EXPECT_EQ(final.exitCode, 0) << final.output.toStdString();
    fx.expectEveryPictureInItsPlace();
}

// Kills after the first, sixth and twelfth moved picture, and after the twelfth commit.
INSTANTIATE_TEST_SUITE_P(Points, KilledRedistribution,
    ::testing::Values(KillCase { "FirstMoved", "moved", 1 },
        KillCase { "MiddleMoved", "moved", kPictures / 2 },
        KillCase { "LastMoved", "moved", kPictures },
        KillCase { "LastCommitted", "committed", kPictures }),
    [](const auto &info) { return std::string(info.param.name); });
