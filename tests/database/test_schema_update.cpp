// The schema update: which steps run from which version, what the steps leave behind, and the
// rules the schema enforces by triggers.
#include "dbhelpers.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include "database/seriesname.h"
#include "keywords/tf_stichwortanalyse.h"
#include "mainwindow/tf_main.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Builds the inclusive list from..to, so range(13, 19) holds the seven numbers 13 to 19; with from
// greater than to the list stays empty.
QList<int> range(int from, int to)
{
    QList<int> steps;
    for (int n = from; n <= to; ++n)
        steps << n;
    return steps;
}

// A catalogue as the oldest installations have it: before the version table got its row.
void makePreVersionOneCatalogue(const QString &path)
{
    // The connection is not yet bound to a file here: the first script creates the database file,
    // and only afterwards is the connection pointed at it and opened.
    db::Connection connection;
    db::Script create(&connection);
    // The path is placed inside quotes in the statement, so a path that itself holds a quote would
    // break the CREATE DATABASE text.
    create.setSql(QStringList {
        QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD '';").arg(path) });
    create.execute();
    connection.setDatabaseName(path);
    connection.setParams({ QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") });
    connection.open();
    db::Transaction transaction(&connection);
    db::Script schema(&connection, &transaction);
    // The schema is handed over as one string per line; COMMIT WORK follows the DDL so the tables
    // exist before the inserts. VERSIONEN gets no row, which is what makes the update treat this
    // catalogue as having no version at all.
    schema.setSql(QString::fromUtf8(R"SQL(
CREATE GENERATOR AM_CD_NUMMER_GEN;
CREATE GENERATOR AM_ID_GEN;
CREATE GENERATOR AW_ID_GEN;
CREATE GENERATOR B_ID_GEN;
CREATE GENERATOR DIR_ID_GEN;
CREATE GENERATOR UT_ID_GEN;
CREATE GENERATOR VE_ID_GEN;
CREATE TABLE BILDER (B_ID INTEGER NOT NULL, B_CREATEDATE TIMESTAMP, B_CHANGEDATE TIMESTAMP,
  B_CREATEUSER VARCHAR(50), B_CHANGEUSER VARCHAR(50), B_FILENAME VARCHAR(255),
  B_PICTUREDATE TIMESTAMP, B_LORES BLOB SUB_TYPE 0, B_KEYWORDS VARCHAR(255),
  B_GROUP1 VARCHAR(50), B_GROUP2 VARCHAR(50), B_GROUP3 VARCHAR(50), B_STATE INTEGER,
  B_REGISTERED CHAR(1), B_ARCHIVED CHAR(1), B_CD_ID INTEGER, B_PICTURENAME VARCHAR(100),
  B_FILEPATH VARCHAR(255), B_DIR_ID INTEGER, B_FILESIZE INTEGER, B_TEXT BLOB SUB_TYPE 1);
CREATE TABLE USERTABLE (UT_ID INTEGER, UT_CREATEDATE TIMESTAMP, UT_CHANGEDATE TIMESTAMP,
  UT_CREATEUSER VARCHAR(50), UT_CHANGEUSER VARCHAR(50), UT_USERNAME VARCHAR(50),
  UT_PASSWORD VARCHAR(50), UT_A_SETUP CHAR(1), UT_A_ERASE CHAR(1), UT_A_ERASEALL CHAR(1),
  UT_A_VIEWALL CHAR(1), UT_FIRSTNAME VARCHAR(50), UT_MIDDLENAME VARCHAR(50),
  UT_LASTNAME VARCHAR(50), UT_A_ARCHIVSTRUKTUR CHAR(1));
CREATE TABLE DIRECTORIES (DIR_ID INTEGER NOT NULL, DIR_CREATEDATE TIMESTAMP,
  DIR_CHANGEDATE TIMESTAMP, DIR_CREATEUSER VARCHAR(50), DIR_CHANGEUSER VARCHAR(50),
  DIR_DIRECTORY VARCHAR(255), DIR_NAME VARCHAR(50), DIR_CD_ID INTEGER, DIR_ERASED CHAR(1),
  DIR_SIZE INTEGER, DIR_ANZBILDER INTEGER, DIR_BILDER_AB_DATUM TIMESTAMP,
  DIR_BILDER_BIS_DATUM TIMESTAMP, DIR_CDTITEL VARCHAR(50));
CREATE TABLE ARCHIVMEDIEN (AM_ID INTEGER NOT NULL, AM_CREATEDATE TIMESTAMP,
  AM_CHANGEDATE TIMESTAMP, AM_CREATEUSER VARCHAR(50), AM_CHANGEUSER VARCHAR(50),
  AM_CDNUMMER INTEGER, AM_CDSIZE INTEGER, AM_CDPICTURECOUNT INTEGER,
  AM_CDPICTURESINCE TIMESTAMP, AM_CDPICTURETO TIMESTAMP, AM_CDNAME VARCHAR(50),
  AM_CDTEXT BLOB SUB_TYPE 0, AM_DIR_ID INTEGER, AM_INTEGERSHIT INTEGER);
CREATE TABLE ADDITIONALWORDS (AW_ID INTEGER NOT NULL, AW_CREATEDATE TIMESTAMP,
  AW_CHANGEDATE TIMESTAMP, AW_CREATEUSER VARCHAR(50), AW_CHANGEUSER VARCHAR(50),
  AW_WORD VARCHAR(255));
CREATE TABLE VERSIONEN (VE_ID INTEGER NOT NULL, VE_CREATEDATE TIMESTAMP,
  VE_CHANGEDATE TIMESTAMP, VE_CREATEUSER VARCHAR(50), VE_CHANGEUSER VARCHAR(50),
  VE_VERSIONNUMMER INTEGER, VE_VERSIONDATUM TIMESTAMP);
COMMIT WORK;
INSERT INTO DIRECTORIES (DIR_ID, DIR_NAME) VALUES (5, 'bilder_03_01_01');
INSERT INTO ARCHIVMEDIEN (AM_ID, AM_CDNAME, AM_DIR_ID) VALUES (7, 'CD 1', 5);
INSERT INTO BILDER (B_ID, B_PICTURENAME, B_KEYWORDS, B_DIR_ID)
  VALUES (1, 'Urlaub_0012', 'Rom, Pisa', 5);
INSERT INTO BILDER (B_ID, B_PICTURENAME, B_KEYWORDS, B_DIR_ID)
  VALUES (2, 'Urlaub_0013', 'Rom', 5);
INSERT INTO USERTABLE (UT_ID, UT_USERNAME) VALUES (1, 'HANS');
INSERT INTO USERTABLE (UT_ID, UT_USERNAME) VALUES (2, 'bad name');
COMMIT WORK;
)SQL")
                      .split(QLatin1Char('\n')));
    // The seeded rows feed the later checks: both pictures lie in directory 5, medium 7 points at
    // directory 5, and 'bad name' contains a space, so it is not a plain identifier and must get
    // no grants.
    schema.execute();
    // Closed so that the fixture can open its own attachment to the same file.
    connection.close();
}

// Lists each object granted to the user once; trim is needed because the system table pads names
// to a fixed width.
QStringList privilegesOf(const QString &user)
{
    return column(QStringLiteral("select distinct trim(RDB$RELATION_NAME) from RDB$USER_PRIVILEGES "
                                 "where RDB$USER = '%1' order by 1")
                      .arg(user));
}

} // namespace

// A freshly created catalogue counts as version 12, so exactly steps 13 to 19 must run.
TEST(SchemaUpdate, NewCatalogueRunsStepsThirteenToNineteenOnly)
{
    CatalogueFixture fx;
    const QString name = fx.file(QStringLiteral("new.fdb"));
    DM->CreateDatabase(name, QStringLiteral("SYSDBA"), QString(), 0, 650, [](const QString &) {});
    fx.connectTo(name, QStringLiteral("SYSDBA"), QString());
    DM->update();

    EXPECT_EQ(DM->StepsRun, range(13, 19));
    EXPECT_EQ(F_Main->DatabaseVersion, 19);
    EXPECT_EQ(scalar("select VE_VERSIONNUMMER from VERSIONEN").toInt(), 19);
    const QStringList tables = userTables();
    for (const char *table : { "BILD2AM", "DIR2AM", "GPSTRACKS", "GPSWAYPOINTS", "KEYWORDTREES" })
        EXPECT_TRUE(tables.contains(QString::fromLatin1(table))) << table;
    // The six columns from field position 28 on must be the ones the later steps appended, in that
    // order.
    EXPECT_EQ(column("select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where RDB$RELATION_NAME "
                     "= 'BILDER' and RDB$FIELD_POSITION >= 28 order by RDB$FIELD_POSITION"),
        QStringList({ "B_LATITUDE", "B_LONGITUDE", "B_ALTITUDE", "B_QUALITY",
            "B_ALTERNATIVEFILEPATH", "B_PARENT_ID" }));
    EXPECT_EQ(scalar("select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = "
                     "'GETCOUNTTABLE'")
                  .toInt(),
        1);
    // The keyword tree starts with one root row: id 0, word 'Root', parent -1.
    EXPECT_EQ(column("select AW_ID || ' ' || AW_WORD || ' ' || AW_PARENTID from ADDITIONALWORDS"),
        QStringList({ "0 Root -1" }));

    // Step 15 adds the coordinates a second time: its error line is logged exactly once.
    EXPECT_EQ(fx.countLogLines("Datenbankupdate auf Version 15 alter table BILDER "
                               "B_Latitude,B_Longitude,B_Altitude fehlgeschlagen"),
        1);
    // Counting the bare word shows that step 15's line is the only failure logged during the whole
    // update.
    EXPECT_EQ(fx.countLogLines("fehlgeschlagen"), 1);
    for (int n = 13; n <= 19; ++n)
        EXPECT_EQ(
            fx.countLogLines(QStringLiteral("Datenbankupdate auf Version %1 gestartet").arg(n)), 1);
    EXPECT_EQ(fx.countLogLines("[M02 0005] Update auf Datenbankversion 19"), 1);
}

TEST(SchemaUpdate, CatalogueAtNineteenHoldsEveryNamedObjectUnderItsName)
{
    // Other workstations and tools find these objects by name, quoted ones in their own case.
    CatalogueFixture fx;
    fx.connect();
    // coalesce treats a NULL system flag as a user object; the 'RDB$' filter drops the indexes the
    // engine names itself for constraints.
    EXPECT_EQ(column("select RDB$INDEX_NAME from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) "
                     "= 0 and RDB$INDEX_NAME not starting with 'RDB$' order by 1"),
        QStringList({ "B2S_INDEX", "B_CHECKSUMMD5", "FK_BILD2AM_2", "FK_BILD2AM_3",
            "FK_BILD_2_SWI_2", "FK_Dir2AM_2", "FK_Dir2AM_3", "FK_GPSTrack", "GPST_ID",
            "IDX_BILD2AM_AMID", "IDX_BILD2AM_BID", "IDX_BILD_2_SWI_1", "IDX_Bild2AM", "IDX_Dir2AM",
            "IDX_Dir2AM_AMID", "IDX_Dir2AM_DirID", "IDX_GPSWAYPOINTS_GPSTIME", "I_AM_CDNAME",
            "I_AM_CDNUMMER", "I_AM_CREATE", "I_AM_DIRID", "I_AW_CREATE", "I_B_CREATE",
            "I_B_DIRID", "I_B_PICTUREDATE", "I_B_PICTURENAME", "I_DIR_CREATE", "I_F_ID",
            "I_PIF_BID", "I_PIF_FID", "I_PIF_ID", "I_U2G_USER_AND_GROUP", "I_UG_USERGROUPS",
            "KWT_ID", "PH_I_B_DATE_NAME", "PH_I_B_PARENT_DATE_NAME", "PH_I_SWI_WORT", "PK_ARCHIVMEDIEN_1", "PK_BILDER_1", "PK_STICHWORTINDEX_1",
            "UNQ_DIRECTORIES_1" }));
    EXPECT_EQ(column("select RDB$TRIGGER_NAME from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, "
                     "0) = 0 order by 1"),
        QStringList({ "AM_INSERT", "AM_UPDATE", "AW_INSERT", "AW_UPDATE", "B_INSERT", "B_UPDATE",
            "DIR_INSERT", "DIR_UPDATE", "F_INSERT", "F_UPDATE", "GPST_INSERT", "GPST_UPDATE",
            "KWT_INSERT", "KWT_UPDATE", "PIF_INSERT", "PIF_UPDATE", "TRIG_BILD_2_SWI_1",
            "U2G_INSERT", "U2G_UPDATE", "UG_INSERT", "UG_UPDATE", "UT_INSERT", "UT_UPDATE",
            "VE_INSERT", "VE_UPDATE", "XS_INSERT", "XS_UPDATE" }));
    EXPECT_EQ(column("select RDB$GENERATOR_NAME from RDB$GENERATORS where "
                     "coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"),
        QStringList({ "AM_CD_NUMMER_GEN", "AM_ID_GEN", "AW_ID_GEN", "B_ID_GEN", "DIR_ID_GEN",
            "F_ID_GEN", "GPST_ID_GEN", "GPSW_ID_GEN", "KWT_ID_GEN", "PIF_ID_GEN", "SF_ID_GEN",
            "SWI_ID_GEN", "U2G_ID_GEN", "UG_ID_GEN", "UT_ID_GEN", "VE_ID_GEN", "XS_ID_GEN" }));
}

// A catalogue already at 19 must not log a single step start or record any step.
TEST(SchemaUpdate, CatalogueAtNineteenRunsNoStep)
{
    CatalogueFixture fx;
    fx.connect();
    // ScriptedDialogs with no expectations: the update is run with no dialog answer scripted.
    ScriptedDialogs none;
    DM->update();
    EXPECT_TRUE(DM->StepsRun.isEmpty());
    EXPECT_EQ(F_Main->DatabaseVersion, 19);
    EXPECT_EQ(fx.countLogLines("Datenbankupdate auf Version"), 0);
}

TEST(SchemaUpdate, BrowsingIndexesComeWithoutANewVersionAndOnlyOnce)
{
    CatalogueFixture fx;
    fx.connect();
    // Each PH_ index comes back as "name:field,field", so both the index and its column order are
    // compared.
    const QString browseIndexes = QStringLiteral(
        "select trim(i.RDB$INDEX_NAME) || ':' || list(trim(s.RDB$FIELD_NAME), ',') "
        "from RDB$INDICES i join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
        "where i.RDB$INDEX_NAME starting with 'PH_' group by i.RDB$INDEX_NAME order by 1");
    const QStringList expected { "PH_I_B_DATE_NAME:B_PICTUREDATE,B_PICTURENAME",
        "PH_I_B_PARENT_DATE_NAME:B_PARENT_ID,B_PICTUREDATE,B_PICTURENAME",
        "PH_I_SWI_WORT:SWI_WORT" };
    // A new catalogue has them.
    EXPECT_EQ(column(browseIndexes), expected);
    // A catalogue of an earlier program at the current version gets them at the next update,
    // and stays at its version.
    // An earlier build's index on B_PARENT_ID alone goes.
    DM->IBSQL_Update.setSql(QStringLiteral("drop index PH_I_B_PARENT_DATE_NAME"));
    // Rebuilds the state of an older build: the three browsing indexes are removed and the
    // single-column PH_I_B_PARENT_ID put in their place.
    DM->IBSQL_Update.execQuery();
    DM->IBSQL_Update.setSql(QStringLiteral("drop index PH_I_B_DATE_NAME"));
    DM->IBSQL_Update.execQuery();
    DM->IBSQL_Update.setSql(QStringLiteral("drop index PH_I_SWI_WORT"));
    DM->IBSQL_Update.execQuery();
    DM->IBSQL_Update.setSql(QStringLiteral("create index PH_I_B_PARENT_ID on BILDER (B_PARENT_ID)"));
    DM->IBSQL_Update.execQuery();
    // Committed so that the update reads the changed index set rather than the one from before.
    DM->T_Bild.commitRetaining();
    // ASSERT ends the test here if the setup above did not take, since the later checks would mean
    // nothing.
    ASSERT_EQ(column(browseIndexes), QStringList { "PH_I_B_PARENT_ID:B_PARENT_ID" });
    ScriptedDialogs none;
    DM->update();
    // The indexes are repaired without any numbered step and without raising the stored version.
    EXPECT_TRUE(DM->StepsRun.isEmpty());
    EXPECT_EQ(column(browseIndexes), expected);
    EXPECT_EQ(scalar("select VE_VERSIONNUMMER from VERSIONEN").toInt(), 19);
    const int indexes = scalar("select count(*) from RDB$INDICES").toInt();
    // A second update must find all three indexes present and create nothing: the index count
    // stays the same and no "not created" or "not removed" line is logged.
    DM->update();
    EXPECT_EQ(scalar("select count(*) from RDB$INDICES").toInt(), indexes);
    EXPECT_EQ(fx.countLogLines("nicht angelegt"), 0);
    EXPECT_EQ(fx.countLogLines("nicht entfernt"), 0);
}

// With an empty VERSIONEN every step from 1 to 19 runs, and the table ends up with one row, id 1
// at version 19.
TEST(SchemaUpdate, EmptyVersionTableRunsAllStepsFromTheOldestSchema)
{
    CatalogueFixture fx;
    const QString name = fx.file(QStringLiteral("old.fdb"));
    makePreVersionOneCatalogue(name);
    fx.connectTo(name, QStringLiteral("SYSDBA"), QString());
    DM->update();

    EXPECT_EQ(DM->StepsRun, range(1, 19));
    EXPECT_EQ(
        column("select VE_ID || '/' || VE_VERSIONNUMMER from VERSIONEN"), QStringList({ "1/19" }));
    EXPECT_EQ(fx.countLogLines("[M02 0001] Update: Versionsmanagement einführen"), 1);
    // Step 4 filled the series, step 9 turned the keywords into the text blob.
    EXPECT_EQ(column("select B_BILDSERIE from BILDER order by B_ID"),
        QStringList({ "Urlaub", "Urlaub" }));
    EXPECT_EQ(
        column("select B_KEYWORDS from BILDER order by B_ID"), QStringList({ "Rom, Pisa", "Rom" }));
    // The keyword index was rebuilt after the last step.
    EXPECT_EQ(column("select SWI_WORT from STICHWORTINDEX order by SWI_WORT"),
        QStringList({ "Pisa", "Rom" }));
    // Three links: picture 1 links Rom and Pisa, picture 2 links Rom alone; the two words appear
    // once each in STICHWORTINDEX.
    EXPECT_EQ(scalar("select count(*) from BILD_2_SWI").toInt(), 3);
    // Step 13 recorded the pictures and the directory on the medium written from it.
    EXPECT_EQ(column("select B2AM_BID || '/' || B2AM_AMID from BILD2AM order by 1"),
        QStringList({ "1/7", "2/7" }));
    EXPECT_EQ(
        column("select DIR2AM_DIRID || '/' || DIR2AM_AMID from DIR2AM"), QStringList({ "5/7" }));
    // Step 5 and the medium-size follow-up of step 8; step 9's default schema.
    EXPECT_EQ(column("select SE_ID || '/' || SE_MEDIASIZECHOISE || '/' || SE_MEDIASIZE from SETUP"),
        QStringList({ "1/0/650" }));
    EXPECT_EQ(column("select SF_NAME || '=' || SF_VALUE from SETUPFIELDS where SF_USER = 'GLOBAL' "
                     "order by SF_NAME"),
        QStringList({ "SE_MediaSize=650", "SE_MediaSizeChoise=0" }));
    EXPECT_EQ(scalar("select count(*) from XML_SCHEMA").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from ADDITIONALWORDS where AW_ID = 0").toInt(), 1);

    // The program user reaches every table, also those of the last steps; the name that is no
    // identifier got nothing.
    const QStringList hans = privilegesOf(QStringLiteral("HANS"));
    // The check covers tables from early and late steps, the procedure GETCOUNTTABLE and the
    // generator B_ID_GEN.
    for (const char *object : { "BILDER", "BILD_2_SWI", "SETUPFIELDS", "XML_SCHEMA", "BILD2AM",
             "GPSTRACKS", "KEYWORDTREES", "GETCOUNTTABLE", "B_ID_GEN" })
        EXPECT_TRUE(hans.contains(QString::fromLatin1(object))) << object;
    EXPECT_TRUE(privilegesOf(QStringLiteral("bad name")).isEmpty());
    // The grant refused for 'bad name' leaves at least one W02 0039 line in the log.
    EXPECT_GE(fx.countLogLines("[W02 0039]"), 1);
}

TEST(SchemaTriggers, AuditColumnsAreTheServersValues)
{
    CatalogueFixture fx;
    fx.connect();
    // The audit values in the insert are meant to be overwritten: after posting, the triggers put
    // the connected user and the server time in their place.
    exec("insert into BILDER (B_ID, B_CREATEUSER, B_CREATEDATE, B_CHANGEUSER, B_CHANGEDATE) "
         "values (10, 'FAKE', '2000-01-01', 'FAKE', '2000-01-01')");
    EXPECT_EQ(column("select B_CREATEUSER || '/' || B_CHANGEUSER from BILDER where B_ID = 10"),
        QStringList({ "SYSDBA/SYSDBA" }));
    // A year after 2000 shows the stored date is not the '2000-01-01' that was sent.
    EXPECT_GT(
        scalar("select B_CREATEDATE from BILDER where B_ID = 10").toDateTime().date().year(), 2000);
    exec("update BILDER set B_CHANGEUSER = 'FAKE', B_CHANGEDATE = '2000-01-01' where B_ID = 10");
    EXPECT_EQ(scalar("select B_CHANGEUSER from BILDER where B_ID = 10").toString(),
        QStringLiteral("SYSDBA"));
    EXPECT_GT(
        scalar("select B_CHANGEDATE from BILDER where B_ID = 10").toDateTime().date().year(), 2000);
}

// Trace: Pisa loses its only link and is removed; Rom keeps the link from picture 11; deleting
// picture 11 cascades to that link and removes Rom too.
TEST(SchemaTriggers, IndexWordDisappearsWithItsLastLink)
{
    CatalogueFixture fx;
    fx.connect();
    exec("insert into BILDER (B_ID) values (10)");
    exec("insert into BILDER (B_ID) values (11)");
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (1, 'Rom')");
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (2, 'Pisa')");
    exec("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (10, 1)");
    exec("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (11, 1)");
    exec("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (10, 2)");

    exec("delete from BILD_2_SWI where B2S_BID = 10 and B2S_SWIID = 2");
    // Only the word that lost its last link goes; Rom is still linked from picture 10 and picture
    // 11.
    EXPECT_EQ(column("select SWI_WORT from STICHWORTINDEX"), QStringList({ "Rom" }));
    exec("delete from BILD_2_SWI where B2S_BID = 10 and B2S_SWIID = 1");
    // Rom stays because picture 11 still links it.
    EXPECT_EQ(column("select SWI_WORT from STICHWORTINDEX"), QStringList({ "Rom" }));
    // Deleting the picture removes its links by the cascade, and with them the word.
    exec("delete from BILDER where B_ID = 11");
    EXPECT_EQ(scalar("select count(*) from STICHWORTINDEX").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from BILD_2_SWI").toInt(), 0);
}

TEST(SchemaTriggers, EveryMediumAdvancesTheCounterAndGetKeyOnlyReadsIt)
{
    CatalogueFixture fx;
    fx.connect();
    // With start s, GET_KEY reads s at first; each ARCHIVMEDIEN insert moves the generator by one
    // and stores the new value in AM_INTEGERSHIT, so the media get s+1 and s+2.
    const int start = generatorValue("AM_CD_NUMMER_GEN");
    const auto getKey = [] {
        return scalar("execute procedure GET_KEY").toInt();
    };
    EXPECT_EQ(getKey(), start);
    exec("insert into ARCHIVMEDIEN (AM_ID, AM_CDNAME) values (1, 'CD 1')");
    EXPECT_EQ(getKey(), start + 1);
    // A second read returns the same value, so GET_KEY does not advance the generator.
    EXPECT_EQ(getKey(), start + 1);
    exec("insert into ARCHIVMEDIEN (AM_ID, AM_CDNAME) values (2, 'CD 2')");
    EXPECT_EQ(generatorValue("AM_CD_NUMMER_GEN"), start + 2);
    EXPECT_EQ(column("select AM_INTEGERSHIT from ARCHIVMEDIEN order by AM_ID"),
        QStringList({ QString::number(start + 1), QString::number(start + 2) }));
}

TEST(SeriesFill, EveryPictureGetsTheSeriesOfItsName)
{
    CatalogueFixture fx;
    fx.connect();
    // Only the last "_number" part is removed: "Urlaub_2019_0012" gives "Urlaub_2019", a name with
    // no suffix stays as it is, and "_0012" leaves an empty series.
    const QStringList names = { "Urlaub_0012", "Urlaub_2019_0012", "Urlaub", "_0012" };
    for (int i = 0; i < names.size(); ++i)
        exec(QStringLiteral("insert into BILDER (B_ID, B_PICTURENAME, B_PICTUREDATE) values "
                            "(%1, '%2', '2020-01-0%1')")
                 .arg(i + 1)
                 .arg(names.at(i)));
    // Picture 9 has a parent, and the expected result gives it no series.
    exec("insert into BILDER (B_ID, B_PICTURENAME, B_PARENT_ID) values (9, 'Version_1', 1)");
    DM->updatebildserien();
    // An empty series is stored as NULL, as every empty text field of the data layer.
    EXPECT_EQ(column("select coalesce(B_BILDSERIE, '-') from BILDER order by B_ID"),
        QStringList({ "Urlaub", "Urlaub_2019", "Urlaub", "-", "-" }));
    EXPECT_EQ(fx.countLogLines("[M02 0008] Datenbankupdate - Bildserien generieren beendet"), 1);
}

TEST(KeywordIndexRebuild, IndexesEveryTextKeepsNullTextsAndDropsUnusedWords)
{
    CatalogueFixture fx;
    fx.connect();
    exec("insert into BILDER (B_ID, B_KEYWORDS) values (1, 'Rom, Pisa')");
    exec("insert into BILDER (B_ID) values (2)");
    exec("insert into BILDER (B_ID, B_KEYWORDS) values (3, "
         "'<Bild><Ueberschrift>Siena</Ueberschrift></Bild>')");
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (101, 'Alt')");
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (102, 'Paris')");
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (103, 'Waise')");
    exec("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (2, 101)");
    exec("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (1, 102)");
    // Sets the word generator to 200 so that the words created by the analysis get ids above the
    // seeded 101 to 103.
    exec("set generator SWI_ID_GEN to 200");

    TF_StichwortAnalyse analyse;
    // Trace: picture 1's text gives Rom and Pisa, so its Paris link goes and Paris with it;
    // picture 3's XML heading gives Siena; picture 2 has no text and keeps Alt; Waise has no link
    // and is dropped.
    analyse.Analyse(nullptr);

    // Picture 2 has no text and keeps its link; picture 1 lost "Paris", and the word went with
    // its last link; "Waise" had no link at all.
    EXPECT_EQ(column("select SWI_WORT from STICHWORTINDEX order by SWI_WORT"),
        QStringList({ "Alt", "Pisa", "Rom", "Siena" }));
    EXPECT_EQ(column("select B2S_BID || ' ' || SWI_WORT from BILD_2_SWI join STICHWORTINDEX on "
                     "B2S_SWIID = SWI_ID order by 1"),
        QStringList({ "1 Pisa", "1 Rom", "2 Alt", "3 Siena" }));
    // After the analysis the picture-to-keyword dataset must be connected to DS_AlleBilder.
    EXPECT_EQ(DM->IBDS_B2Swi_SelectBild.dataSource(), &DM->DS_AlleBilder);
    EXPECT_EQ(fx.countLogLines("[M05 0011] Stichwortanalyse SQL Ende"), 1);
}

TEST(SchemaUpdate, StepsWhoseObjectsExistAlreadyCountAsDone)
{
    CatalogueFixture fx;
    fx.connect();
    // Moving the stored version back to 9 makes the update run steps 10 to 19 against objects that
    // already exist; each must count as successful, and no exception may escape.
    exec("update VERSIONEN set VE_VERSIONNUMMER = 9");
    EXPECT_NO_THROW(DM->update());
    EXPECT_EQ(DM->StepsRun, range(10, 19));
    EXPECT_EQ(scalar("select VE_VERSIONNUMMER from VERSIONEN").toInt(), 19);
    for (int n = 10; n <= 19; ++n)
        EXPECT_EQ(
            fx.countLogLines(QStringLiteral("Datenbankupdate auf Version %1 erfolgreich").arg(n)),
            1);
}

TEST(SchemaUpdate, FailingEarlyStepIsMarkedDoneAndEndsTheUpdate)
{
    CatalogueFixture fx;
    fx.connect();
    // Without USERTABLE, step 12 fails with a DatabaseError that reaches the caller.
    exec("drop table USER_2_GROUPS");
    exec("drop table USERTABLE");
    exec("update VERSIONEN set VE_VERSIONNUMMER = 11");
    EXPECT_THROW(DM->update(), db::DatabaseError);
    EXPECT_EQ(DM->StepsRun, QList<int>({ 12 }));
    // The failed step is still recorded as the stored version, 12, and none of steps 13 to 19
    // starts.
    EXPECT_EQ(scalar("select VE_VERSIONNUMMER from VERSIONEN").toInt(), 12);
    EXPECT_EQ(fx.countLogLines("Datenbankupdate auf Version 12 gestartet"), 1);
    EXPECT_EQ(fx.countLogLines("Datenbankupdate auf Version 12 erfolgreich"), 0);
    EXPECT_EQ(fx.countLogLines("Datenbankupdate auf Version 13"), 0);
}
