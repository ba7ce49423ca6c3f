// The import tools on a server catalogue "host/port:path": import-run imports through the server
// and catalogue-check reads the catalogue there, instead of opening the server's file directly.
#include "database/tdm.h"
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"
#include "support/testserver.h"
#include "support/toolrun.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Builds a catalogue on the test server, imports a folder of two JPEGs through it, and has
// catalogue-check pass it strictly; importing the same folder again must make the check fail and
// name each picture as doubled. Without the server's environment settings the test is skipped.
TEST(ImportToolsServer, ImportAndCheckThroughTheServer)
{
    const TestServer server = TestServer::fromEnvironment();
    if (!server.available())
        GTEST_SKIP() << "PIXELHORST_TEST_FB_* not set: run through scripts/test";
    // A random number from 0 to 999999 goes into the server catalogue's name, so repeated runs
    // against one server rarely reuse a name.
    const QString tag = QString::number(QRandomGenerator::global()->bounded(1000000));
    QString database;
    {
        CatalogueFixture fx;
        database = MakeServerCatalogue(fx, server, QStringLiteral("tools") + tag);
        DM->DB_Bild.close();
    }
    QTemporaryDir dir;
    const QString archive = dir.filePath("archiv");
    const QString sources = dir.filePath("quellen");
    for (int i = 0; i < 2; ++i)
        fixtures::writeFile(QStringLiteral("%1/bild%2.jpg").arg(sources).arg(i),
            fixtures::jpeg({ 320 + 16 * i, 240 }));
    const QString home = QStringLiteral("--home=") + dir.filePath("arbeitsplatz");
    // Both checks use these arguments, with the same home folder as the imports.
    const QStringList check { database, archive, sources + ".manifest", "--strict", home };

    const ToolOutcome imported = RunTool(QStringLiteral(IMPORT_RUN), { database, archive, sources, home });
    ASSERT_EQ(imported.exitCode, 0) << imported.output.toStdString();
    // One ".jpg" per picture: any other mention in the output would break this count.
    EXPECT_EQ(imported.output.count(".jpg"), 2) << imported.output.toStdString();
    const ToolOutcome checked = RunTool(QStringLiteral(CATALOGUE_CHECK), check);
    EXPECT_EQ(checked.exitCode, 0) << checked.output.toStdString();

    // The same folder once more: every picture is in the catalogue twice.
    ASSERT_EQ(RunTool(QStringLiteral(IMPORT_RUN), { database, archive, sources, home }).exitCode, 0);
    const ToolOutcome twice = RunTool(QStringLiteral(CATALOGUE_CHECK), check);
    EXPECT_EQ(twice.exitCode, 1);
    // Two pictures imported twice give two duplicate reports, one per picture.
    EXPECT_EQ(twice.output.count("Bild doppelt im Katalog: Bilder "), 2) << twice.output.toStdString();
}
