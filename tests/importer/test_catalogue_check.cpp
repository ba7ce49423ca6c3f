// catalogue-check, the judge of the import and kill tests, on catalogues made by the program's
// own import: quiet where the catalogue is sound, loud where it is not.
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"
#include "support/toolrun.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const auto run = &RunTool;

class CheckedImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        catalogue = dir.filePath("c.fdb");
        ASSERT_TRUE(QFile::copy(TemplateCataloguePath(), catalogue));
        QFile::setPermissions(catalogue, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        archive = dir.filePath("archiv");
        sources = dir.filePath("quellen");
    }

    QStringList check() const { return { catalogue, archive, sources + ".manifest" }; }

    // Runs statements on the catalogue, as another program might have left it.
    void exec(const QStringList &statements) const
    {
        db::Connection connection;
        connection.setDatabaseName(catalogue);
        connection.setParams({ QStringLiteral("user_name=SYSDBA") });
        connection.open();
        db::Transaction transaction(&connection);
        db::Query q(&connection, &transaction);
        for (const QString &statement : statements) {
            q.setSql(statement);
            q.execQuery();
            q.close();
        }
        transaction.commit();
        connection.close();
    }

    QTemporaryDir dir;
    QString catalogue, archive, sources;
};

} // namespace

// Pictures with IPTC keywords: their keyword text has Windows line ends, which the program's
// index splits like blanks. The check takes the words the same way, so the sound catalogue passes,
// also when the index is checked together with the strict file check. A link to a word that the
// text holds inside a longer word is one the program keeps (the text "Nochmal A" edited to
// "Nochmal A2" keeps "A"), so the check is quiet on it; a link to a word the text does not hold
// at all is named.
TEST_F(CheckedImport, IndexJudgesLinksByTheProgramsOwnRule)
{
    const char *places[] = { "Hamburg", "Bremen", "Kiel" };
    for (int i = 0; i < 3; ++i) {
        fixtures::JpegSpec spec { 320 + 16 * i, 240 };
        spec.iptc = { fixtures::iptc(25, QStringLiteral("Hafenstadt")),
            fixtures::iptc(25, QString::fromLatin1(places[i])),
            fixtures::iptc(90, QString::fromLatin1(places[i])) };
        fixtures::writeFile(QStringLiteral("%1/bild%2.jpg").arg(sources).arg(i), fixtures::jpeg(spec));
    }
    const ToolOutcome imported = run(QStringLiteral(IMPORT_RUN), { catalogue, archive, sources });
    ASSERT_EQ(imported.exitCode, 0) << imported.output.toStdString();

    const ToolOutcome index = run(QStringLiteral(CATALOGUE_CHECK), { "--index", catalogue });
    EXPECT_EQ(index.exitCode, 0) << index.output.toStdString();
    const ToolOutcome both
        = run(QStringLiteral(CATALOGUE_CHECK), check() << "--strict" << "--index");
    EXPECT_EQ(both.exitCode, 0) << both.output.toStdString();

    const auto link = [&](const char *word) {
        exec({ QStringLiteral("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values "
                              "(gen_id(SWI_ID_GEN, 1), '%1')")
                   .arg(QLatin1String(word)),
            "insert into BILD_2_SWI (B2S_BID, B2S_SWIID) select min(B_ID), (select max(SWI_ID) "
            "from STICHWORTINDEX) from BILDER" });
    };
    // "Hafen" stands inside "Hafenstadt": the program keeps the link.
    link("Hafen");
    const ToolOutcome kept = run(QStringLiteral(CATALOGUE_CHECK), { "--index", catalogue });
    EXPECT_EQ(kept.exitCode, 0) << kept.output.toStdString();

    // "Altona" stands nowhere in the text: the program would remove the link.
    link("Altona");
    const ToolOutcome loud = run(QStringLiteral(CATALOGUE_CHECK), { "--index", catalogue });
    EXPECT_EQ(loud.exitCode, 1) << loud.output.toStdString();
    EXPECT_TRUE(loud.output.contains("verknüpftes Wort \"Altona\" steht nicht im Text"))
        << loud.output.toStdString();
    EXPECT_EQ(loud.output.count('\n'), 1) << loud.output.toStdString();
}

// Two originals of the same bytes in the hot folder; the run is killed before the second one's
// row is posted. After the recovery the second one is where it was, not imported: it is no
// moved original still in place. A copy of the first one put back is, and is named.
TEST_F(CheckedImport, StrictTellsAnEqualOriginalNotImportedFromOneLeftAfterItsMove)
{
    const QByteArray same = fixtures::jpeg({ 320, 240 });
    fixtures::writeFile(sources + "/a.jpg", same);
    fixtures::writeFile(sources + "/b.jpg", same);
    fixtures::writeFile(sources + "/c.jpg", fixtures::jpeg({ 336, 240 }));
    const ToolOutcome killed = run(
        QStringLiteral(IMPORT_RUN), { catalogue, archive, sources, "--move", "--kill-at=posting:2" });
    ASSERT_TRUE(killed.crashed) << killed.output.toStdString();
    const ToolOutcome recovered
        = run(QStringLiteral(IMPORT_RUN), { catalogue, archive, sources, "--recover" });
    ASSERT_EQ(recovered.exitCode, 0) << recovered.output.toStdString();
    ASSERT_FALSE(QFile::exists(sources + "/a.jpg"));
    ASSERT_TRUE(QFile::exists(sources + "/b.jpg"));

    const ToolOutcome strict = run(QStringLiteral(CATALOGUE_CHECK), check() << "--strict");
    EXPECT_EQ(strict.exitCode, 0) << strict.output.toStdString();

    fixtures::writeFile(sources + "/a.jpg", same);
    const ToolOutcome leftover = run(QStringLiteral(CATALOGUE_CHECK), check() << "--strict");
    EXPECT_EQ(leftover.exitCode, 1) << leftover.output.toStdString();
    EXPECT_TRUE(leftover.output.contains("Verschobenes Original noch vorhanden")) << leftover.output.toStdString();
    EXPECT_TRUE(leftover.output.contains("a.jpg")) << leftover.output.toStdString();
}

// The hot-folder tool says in its exit status whether a file was passed over: a file it cannot
// take is named and the others are taken (among them one whose name fills a name component);
// the judge agrees with what was imported.
TEST_F(CheckedImport, HotFolderPassSaysWhenAFileWasPassedOver)
{
    const QString hot = sources;
    const QDateTime old = QDateTime::currentDateTime().addSecs(-60);
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        const QString path = fixtures::writeFile(hot + "/" + name, bytes);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(old, QFileDevice::FileModificationTime);
    };
    put(QString(251, QLatin1Char('x')) + ".jpg", fixtures::jpeg({ 80, 60 }));
    put("normal.jpg", fixtures::jpeg({ 81, 60 }));
    put("kaputt.jpg", fixtures::jpeg().left(4) + QByteArray(3000, 'x'));
    const ToolOutcome skipped = run(QStringLiteral(HOTFOLDER_PASS), { catalogue, archive, hot });
    EXPECT_EQ(skipped.exitCode, 3) << skipped.output.toStdString();
    EXPECT_TRUE(skipped.output.contains(
        "[E01 0029] Hotfolder: Datei nicht importiert: " + hot + "/kaputt.jpg"))
        << skipped.output.toStdString();
    EXPECT_FALSE(skipped.output.contains("Überwachung abgebrochen")) << skipped.output.toStdString();

    QFile::remove(hot + "/kaputt.jpg");
    put("noch_eins.jpg", fixtures::jpeg({ 82, 60 }));
    const ToolOutcome taken = run(QStringLiteral(HOTFOLDER_PASS), { catalogue, archive, hot });
    EXPECT_EQ(taken.exitCode, 0) << taken.output.toStdString();
    EXPECT_EQ(QDir(hot).entryList(QDir::Files), QStringList());
}
