// Creating a new catalogue: what a new file holds, and what a failed creation leaves behind.
#include "dbhelpers.h"
#include "support/cataloguefixture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Creates a catalogue file in the fixture's folder as SYSDBA with an empty password, passing the
// media choice and size through. It returns every progress line CreateDatabase reported, in order.
QStringList createInto(CatalogueFixture &fx, const QString &name, int choice, int size)
{
    QStringList memo;
    DM->CreateDatabase(fx.file(name), QStringLiteral("SYSDBA"), QString(), choice, size,
        [&memo](const QString &line) { memo << line; });
    return memo;
}

} // namespace

TEST(CatalogueCreation, NewCatalogueIsAtVersionTwelveWithItsFirstRows)
{
    CatalogueFixture fx;
    // Choice 1 and size 4700 come back below as the SE_MediaSizeChoise and SE_MediaSize global
    // settings.
    const QStringList memo = createInto(fx, QStringLiteral("new.fdb"), 1, 4700);
    const QString name = fx.file(QStringLiteral("new.fdb"));
    EXPECT_EQ(memo,
        QStringList(
            { "Erzeuge neue Datenbank " + name, "Verbindung zur Datenbank " + name + " herstellen",
                "Datenbank " + name + " ist geöffnet",
                "Grundlegende Datensätze in " + name + " angelegt", "*****************************",
                "Datenbank " + name + " fertig erstellt" }));
    // The connection used for creating is closed when creation ends; the test opens the new file
    // afresh through the fixture.
    EXPECT_FALSE(DM->DB_CreateNew.connected());

    fx.connectTo(name, QStringLiteral("SYSDBA"), QString());
    EXPECT_EQ(scalar("select VE_VERSIONNUMMER from VERSIONEN where VE_ID = 1").toInt(), 12);
    EXPECT_EQ(scalar("select count(*) from VERSIONEN").toInt(), 1);
    EXPECT_EQ(DM->DB_Bild.pageSize(), 4096);
    EXPECT_EQ(userTables(),
        QStringList({ "ADDITIONALWORDS", "ARCHIVMEDIEN", "BILDER", "BILD_2_SWI", "DIRECTORIES",
            "FOLDERS", "PICTURE_IN_FOLDER", "SETUP", "SETUPFIELDS", "STICHWORTINDEX", "USERGROUPS",
            "USERTABLE", "USER_2_GROUPS", "VERSIONEN", "XML_SCHEMA" }));
    // gen_id(name, 0) reads a generator without advancing it; these three stand at 1 after
    // creation and the ones in the next list at 0.
    for (const char *gen : { "VE_ID_GEN", "B_ID_GEN", "DIR_ID_GEN" })
        EXPECT_EQ(generatorValue(gen), 1) << gen;
    // XS_ID_GEN and SF_ID_GEN gave the keys of the first rows.
    for (const char *gen : { "AM_CD_NUMMER_GEN", "AM_ID_GEN", "AW_ID_GEN", "F_ID_GEN", "PIF_ID_GEN",
             "SWI_ID_GEN", "U2G_ID_GEN", "UG_ID_GEN", "UT_ID_GEN" })
        EXPECT_EQ(generatorValue(gen), 0) << gen;
    EXPECT_EQ(
        scalar("select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = 'GET_KEY'").toInt(),
        1);
    EXPECT_EQ(
        scalar("select count(*) from RDB$ROLES where RDB$ROLE_NAME = 'RDB$ADMIN'").toInt(), 1);

    EXPECT_EQ(column("select XS_BEZEICHNUNG || '/' || XS_STICHWORTTAG from XML_SCHEMA"),
        QStringList({ "Pixelhorst/Ueberschrift" }));
    EXPECT_TRUE(scalar("select XS_SCHEMA from XML_SCHEMA")
                    .toByteArray()
                    .startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    // Only the GLOBAL rows are read; column trims each value, so padded CHAR contents compare as
    // plain text.
    EXPECT_EQ(column("select SF_NAME || '=' || SF_VALUE from SETUPFIELDS where SF_USER = 'GLOBAL' "
                     "order by SF_NAME"),
        QStringList({ "SE_MediaSize=4700", "SE_MediaSizeChoise=1" }));
}

TEST(CatalogueCreation, ExistingFileStopsAfterTheFirstLineAndStaysUntouched)
{
    CatalogueFixture fx;
    const QString name = fx.file(QStringLiteral("taken.fdb"));
    // A copy of the fixture's catalogue already holds the name, and its size is noted to show that
    // the failed creation wrote nothing into it.
    ASSERT_TRUE(QFile::copy(fx.path(), name));
    const qint64 size = QFileInfo(name).size();
    QStringList memo;
    EXPECT_THROW(DM->CreateDatabase(name, QStringLiteral("SYSDBA"), QString(), 0, 650,
                     [&memo](const QString &line) { memo << line; }),
        db::DatabaseError);
    // Only the first progress line and the error line appear; no connection line follows.
    EXPECT_EQ(memo,
        QStringList(
            { "Erzeuge neue Datenbank " + name, "Fehler beim erzeugen der Datenbank " + name }));
    EXPECT_EQ(QFileInfo(name).size(), size);
}

TEST(CatalogueCreation, FailureAfterTheFileWasMadeRemovesIt)
{
    CatalogueFixture fx;
    const QString name = fx.file(QStringLiteral("half.fdb"));
    // The schema dataset cannot open: the creation fails while writing its first rows.
    const QStringList select = DM->IBDS_XSD.selectSql();
    // The schema dataset's select is saved and replaced so that creation fails after the file
    // exists. It is restored afterwards so later tests get the real statement.
    DM->IBDS_XSD.setSelectSql({ QStringLiteral("select * from NO_SUCH_TABLE") });
    QStringList memo;
    EXPECT_ANY_THROW(DM->CreateDatabase(name, QStringLiteral("SYSDBA"), QString(), 0, 650,
        [&memo](const QString &line) { memo << line; }));
    DM->IBDS_XSD.setSelectSql(select);
    // The half-made file is deleted. The three lines reported match the steps before the first
    // rows in a successful run: creating, connecting and opened.
    EXPECT_FALSE(QFileInfo::exists(name));
    EXPECT_EQ(memo.size(), 3);
}

TEST(CatalogueCreation, OpenSchemaDatasetIsOpenAgainAfterwards)
{
    CatalogueFixture fx;
    fx.connect();
    DM->IBDS_XSD.open();
    // The button's form: login of the session, medium size of the settings.
    DM->CreateDatabase(fx.file(QStringLiteral("second.fdb")), [](const QString &) {});
    EXPECT_TRUE(DM->IBDS_XSD.active());
    EXPECT_EQ(DM->IBDS_XSD.connection(), &DM->DB_Bild);
    EXPECT_FALSE(DM->IBDS_SetupFields.active());
    EXPECT_EQ(DM->IBDS_SetupFields.connection(), &DM->DB_Bild);
}
