// The data module on a catalogue: its statements run against the real schema, the counting
// functions agree with the datasets they count, and its creation and destruction handlers.
#include "database/countstatement.h"
#include "dbhelpers.h"
#include "mainwindow/tf_main.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two users with a group each may see, and the picture rows the visibility rule decides over.
struct Catalogue
{
    int anna = 0;
    int bert = 0;
    int group = 0;
    int otherGroup = 0;
    QList<int> annaPictures;
    QList<int> bertPictures;
};

int insertPicture(const QString &owner, const QString &registered, const QVariant &group,
    const QVariant &parent = QVariant())
{
    const int id = scalar("select gen_id(B_ID_GEN, 1) from RDB$DATABASE").toInt();
    exec(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_REGISTERED, "
                        "B_USERGROUP_ID, B_PARENT_ID, B_PICTUREDATE) values (%1, 'p%1.jpg', "
                        "'Bild %1', '%2', %3, %4, '2024-01-01')")
             .arg(id)
             .arg(registered)
             .arg(group.isValid() ? group.toString() : QStringLiteral("null"))
             .arg(parent.isValid() ? parent.toString() : QStringLiteral("null")));
    // The insert trigger names the connected user; the owner is set afterwards.
    exec(
        QStringLiteral("update BILDER set B_CREATEUSER = '%1' where B_ID = %2").arg(owner).arg(id));
    return id;
}

int insertRow(
    const QString &table, const QString &generator, const QString &columns, const QString &values)
{
    const int id
        = scalar(QStringLiteral("select gen_id(%1, 1) from RDB$DATABASE").arg(generator)).toInt();
    exec(QStringLiteral("insert into %1 (%2) values (%3, %4)")
             .arg(table, columns)
             .arg(id)
             .arg(values));
    return id;
}

Catalogue fillCatalogue()
{
    Catalogue c;
    c.anna = insertRow("USERTABLE", "UT_ID_GEN", "UT_ID, UT_USERNAME", "'ANNA'");
    c.bert = insertRow("USERTABLE", "UT_ID_GEN", "UT_ID, UT_USERNAME", "'BERT'");
    c.group = insertRow("USERGROUPS", "UG_ID_GEN", "UG_ID, UG_GROUPNAME", "'Familie'");
    c.otherGroup = insertRow("USERGROUPS", "UG_ID_GEN", "UG_ID, UG_GROUPNAME", "'Verein'");
    insertRow("USER_2_GROUPS", "U2G_ID_GEN", "U2G_ID, U2G_GROUP_ID, U2G_USER_ID",
        QStringLiteral("%1, %2").arg(c.group).arg(c.anna));

    // Anna: two new pictures, one registered, one of them in her group, plus a new version.
    c.annaPictures << insertPicture("ANNA", "N", QVariant()) << insertPicture("ANNA", "N", c.group)
                   << insertPicture("ANNA", "Y", QVariant());
    insertPicture("ANNA", "N", QVariant(), c.annaPictures.first());
    // Bert: a new picture in Anna's group, one in a group of its own, one without group, one
    // whose registered flag is NULL (new as well).
    c.bertPictures << insertPicture("BERT", "N", c.group)
                   << insertPicture("BERT", "N", c.otherGroup)
                   << insertPicture("BERT", "Y", QVariant());
    const int unflagged = insertPicture("BERT", "N", QVariant());
    exec(QStringLiteral("update BILDER set B_REGISTERED = null where B_ID = %1").arg(unflagged));
    c.bertPictures << unflagged;
    return c;
}

void setRule(db::Dataset &dataset, const QString &user, const QString &access, int userId)
{
    dataset.paramByName(QStringLiteral("User")).setValue(user);
    dataset.paramByName(QStringLiteral("Access")).setValue(access);
    dataset.paramByName(QStringLiteral("UserID")).setValue(userId);
}

int openedRows(db::Dataset &dataset)
{
    dataset.close();
    dataset.open();
    dataset.last();
    const int rows = dataset.isEmpty() ? 0 : dataset.recordCount();
    dataset.close();
    return rows;
}

class DataModule : public ::testing::Test
{
protected:
    void SetUp() override { catalogue.connect(); }
    CatalogueFixture catalogue;
};

} // namespace

TEST_F(DataModule, EverySelectRunsAgainstTheSchema)
{
    // A misspelt column or table in any of the module's statements shows up here rather than in
    // the window that first opens it.
    db::Dataset *datasets[] = { &DM->IBDS_AlleBilder, &DM->IBDS_NeueBilder, &DM->IBDS_SuchBilder,
        &DM->IBDS_BildInOrdner, &DM->IBDS_BildInsert, &DM->IBDS_ParseBilder, &DM->IBQ_GalerieTest,
        &DM->IBDS_SinglePicture, &DM->IBDS_AssortedPic, &DM->IBDS_PicInThisDirectory,
        &DM->IBDS_Dirs, &DM->IBDS_Dir4Structure, &DM->IBQ_ArchivMedien, &DM->IBQ_AlleMedien,
        &DM->IBQ_ArchivMedium, &DM->IBDS_ZeigeMedien, &DM->IBDS_ZeigeMedienCompare,
        &DM->IBDS_MedienDesVerzeichnisses,
        &DM->IBDS_Stichwortindex, &DM->IBQ_B2Swi_SelectWort, &DM->IBDS_B2Swi_SelectBild,
        &DM->IBDS_B2Swi, &DM->IBQ_AddWords, &DM->IBDS_AddWordsTree, &DM->IBDS_Ordner,
        &DM->IBQ_Serien, &DM->IBDS_SerienRename, &DM->IBDS_User, &DM->IBDS_Groups,
        &DM->IBDS_User2Groups, &DM->IBDS_U2G_Edit, &DM->IBDS_SetupFields, &DM->IBDS_XSD,
        &DM->IBDS_CurrentXSD, &DM->IBDS_GPSTracks, &DM->IBDS_GPSWaypoints,
        &DM->IBDS_PictureWaypoints, &DM->IBQ_RDBFiles, &DM->IBQ_Shadows, &DM->IBQ_Tables,
        &DM->IBQ_TableFields };
    for (db::Dataset *dataset : datasets) {
        EXPECT_NO_THROW({
            dataset->open();
            dataset->close();
        }) << dataset->selectSql().join(QLatin1Char(' ')).toStdString();
    }
    db::Query *queries[] = { &DM->IBQ_SingleDir, &DM->IBQ_BildDatum_FuerDir, &DM->IBQ_GetFileName,
        &DM->IBQ_MD5, &DM->IBQ_ActiveDirectory, &DM->IBQ_BilderAufMedium, &DM->IBQ_Benutzernamen,
        &DM->IBS_GenAMCDCounter };
    for (db::Query *query : queries) {
        EXPECT_NO_THROW({
            query->open();
            query->close();
        }) << query->sql().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(DataModule, QueryCountRecordsCountsWhatTheDatasetShows)
{
    const Catalogue c = fillCatalogue();
    struct Case
    {
        QString user;
        QString access;
        int userId;
        int newPictures; // what IBDS_NeueBilder shows
    } cases[] = {
        { "ANNA", "N", c.anna, 3 }, // her two new ones and Bert's in her group; no version
        { "BERT", "N", c.bert, 3 }, // his three new ones (a NULL flag counts as new)
        { "GAST", "N", -1, 0 }, // a guest sees nothing of others
        { "GAST", "Y", -1, 5 }, // the view-all right shows every new main picture
        { "anna", "N", c.anna, 2 }, // the login name is compared as given: the group remains
        { "ANNA", "N", c.bert, 2 }, // the groups come from the user id
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2/%3").arg(k.user, k.access).arg(k.userId).toStdString());
        for (db::Dataset *dataset : { &DM->IBDS_NeueBilder, &DM->IBDS_AlleBilder }) {
            setRule(*dataset, k.user, k.access, k.userId);
            EXPECT_EQ(DM->QueryCountRecords(*dataset), openedRows(*dataset));
        }
        EXPECT_EQ(openedRows(DM->IBDS_NeueBilder), k.newPictures);
    }
}

TEST(DataModuleStatements, EveryPictureListAppliesTheRuleUnderItsParameterNames)
{
    // The counting functions copy User, Access and UserID by name, and the search windows
    // rebuild the rule line by line: each statement carries the five lines unchanged.
    const QStringList rule = { "(", "(:Access = 'Y') or", "(B_CREATEUSER = :User) or",
        "(B_USERGROUP_ID in (select U2G_GROUP_ID from USER_2_GROUPS where U2G_USER_ID=:UserID))",
        ")" };
    CatalogueFixture catalogue;
    const QStringList statements[]
        = { DM->IBDS_AlleBilder.selectSql(), DM->IBDS_NeueBilder.selectSql(),
              DM->IBDS_SuchBilder.selectSql(), DM->IBDS_BildInOrdner.selectSql(),
              DM->IBDS_Stichwortindex.selectSql(), DM->IBQ_Serien.selectSql(), DM->IBQ_MD5.sql() };
    for (const QStringList &lines : statements) {
        const qsizetype at = lines.indexOf(rule.first());
        ASSERT_GE(at, 0) << lines.join(' ').toStdString();
        EXPECT_EQ(lines.mid(at, rule.size()), rule) << lines.join(' ').toStdString();
    }
}

// The count keeps the statement's own "from" part and drops its own "order by": the same words in
// literals, quoted names, comments and subqueries are left where they are.
TEST(CountStatementOf, OnlyTheStatementsOwnWordsCount)
{
    const struct
    {
        const char *select;
        const char *count;
    } cases[] = {
        { "Select * from Bilder\nwhere B_ID > 0\norder by B_ID",
            "Select count(*) Anzahl from Bilder\nwhere B_ID > 0\n" },
        { "select a from T where b = 'x order by y' order by a",
            "select count(*) Anzahl from T where b = 'x order by y' " },
        { "select a from T where b = 'it''s order by' order by a",
            "select count(*) Anzahl from T where b = 'it''s order by' " },
        { "select a from T where b > 0 /* order by a */ ORDER\n  BY a",
            "select count(*) Anzahl from T where b > 0 /* order by a */ " },
        { "select a from T where b > 0 -- order by a\nand c = 1\norder by a",
            "select count(*) Anzahl from T where b > 0 -- order by a\nand c = 1\n" },
        { "select a from T where \"order by\" = 1 order by a",
            "select count(*) Anzahl from T where \"order by\" = 1 " },
        { "select a from T where b = q'{order by}' order by a",
            "select count(*) Anzahl from T where b = q'{order by}' " },
        { "select (select max(x) from U order by x) from T where c in (select d from V order by d) "
          "order by 1",
            "select count(*) Anzahl from T where c in (select d from V order by d) " },
        { "select 'from' x, a from T order by a", "select count(*) Anzahl from T " },
        { "select a from T where b_order by_x = 1 order by a",
            "select count(*) Anzahl from T where b_order by_x = 1 " },
        // Without its own "order by" nothing is made (the statements counted always sort).
        { "select a from T where b = 'order by'", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CountStatementOf(QString::fromUtf8(c.select)), QString::fromUtf8(c.count))
            << c.select;
}

TEST_F(DataModule, QueryCountRecordsNeedsAnOrderBy)
{
    // Without "order by" the count statement stays empty and preparing it fails.
    db::Dataset plain(&DM->DB_Bild, &DM->T_Bild);
    plain.setSelectSql({ QStringLiteral("select * from BILDER") });
    EXPECT_THROW(DM->QueryCountRecords(plain), db::DatabaseError);
}

TEST_F(DataModule, DataSetCountRecordsIgnoresTheFolderCountedBefore)
{
    const Catalogue c = fillCatalogue();
    const int folder = insertRow("FOLDERS", "F_ID_GEN", "F_ID, F_FOLDERNAME", "'Urlaub'");
    const int other = insertRow("FOLDERS", "F_ID_GEN", "F_ID, F_FOLDERNAME", "'Sonst'");
    auto file = [](int folderId, int picture) {
        insertRow("PICTURE_IN_FOLDER", "PIF_ID_GEN", "PIF_ID, PIF_FOLDER_ID, PIF_BILD_ID",
            QStringLiteral("%1, %2").arg(folderId).arg(picture));
    };
    // Three pictures Anna may see and one she may not in the folder, one in the other.
    for (int picture : { c.annaPictures[0], c.annaPictures[2], c.bertPictures[0] })
        file(folder, picture);
    file(folder, c.bertPictures[1]);
    file(other, c.annaPictures[1]);

    db::Dataset &inFolder = DM->IBDS_BildInOrdner;
    setRule(inFolder, QStringLiteral("ANNA"), QStringLiteral("N"), c.anna);
    inFolder.paramByName(QStringLiteral("F_ID")).setValue(other);
    EXPECT_EQ(DM->DataSetCountRecords(inFolder), 1);
    inFolder.paramByName(QStringLiteral("F_ID")).setValue(folder);
    EXPECT_EQ(DM->DataSetCountRecords(inFolder), 3);
    EXPECT_EQ(openedRows(inFolder), 3);
}

TEST_F(DataModule, FolderViewDeletesTheFolderEntryNeverThePicture)
{
    const Catalogue c = fillCatalogue();
    const int folder = insertRow("FOLDERS", "F_ID_GEN", "F_ID, F_FOLDERNAME", "'Urlaub'");
    insertRow("PICTURE_IN_FOLDER", "PIF_ID_GEN", "PIF_ID, PIF_FOLDER_ID, PIF_BILD_ID",
        QStringLiteral("%1, %2").arg(folder).arg(c.annaPictures[0]));

    db::Dataset &inFolder = DM->IBDS_BildInOrdner;
    setRule(inFolder, QStringLiteral("ANNA"), QStringLiteral("N"), c.anna);
    inFolder.paramByName(QStringLiteral("F_ID")).setValue(folder);
    inFolder.open();
    ASSERT_FALSE(inFolder.isEmpty());
    ScriptedDialogs confirm;
    confirm.expectMessage(QStringLiteral("Bild aus dem Ordner entfernen?"), dialogs::Answer::Yes);
    inFolder.deleteRecord();
    DM->T_Bild.commitRetaining();
    inFolder.close();
    EXPECT_EQ(scalar("select count(*) from PICTURE_IN_FOLDER").toInt(), 0);
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from BILDER where B_ID = %1").arg(c.annaPictures[0]))
            .toInt(),
        1);
}

TEST_F(DataModule, ImportDatasetWritesAVersionAndReadsTheRowBack)
{
    const Catalogue c = fillCatalogue();
    db::Dataset &insert = DM->IBDS_BildInsert;
    insert.open();
    insert.append();
    const int id = insert.fieldByName(QStringLiteral("B_ID")).asInteger();
    EXPECT_GT(id, 0); // from B_ID_GEN
    insert.fieldByName(QStringLiteral("B_FILENAME")).setString(QStringLiteral("neu.jpg"));
    insert.fieldByName(QStringLiteral("B_PARENT_ID")).setValue(c.annaPictures[1]);
    insert.post();
    DM->T_Bild.commitRetaining();
    // The trigger's audit columns come back with the posted row.
    EXPECT_EQ(
        insert.fieldByName(QStringLiteral("B_CREATEUSER")).asString(), QStringLiteral("SYSDBA"));
    insert.close();

    // Mode 1 edits the picture without touching its version link.
    db::Dataset &all = DM->IBDS_AlleBilder;
    setRule(all, QStringLiteral("ANNA"), QStringLiteral("N"), c.anna);
    all.open();
    ASSERT_TRUE(all.locate(QStringLiteral("B_ID"), c.annaPictures[1]));
    all.edit();
    all.fieldByName(QStringLiteral("B_PICTURENAME")).setString(QStringLiteral("Umbenannt"));
    all.post();
    DM->T_Bild.commitRetaining();
    all.close();
    EXPECT_EQ(scalar(QStringLiteral("select B_PICTURENAME from BILDER where B_ID = %1")
                         .arg(c.annaPictures[1]))
                  .toString(),
        QStringLiteral("Umbenannt"));

    // The versions panel lists it under its main picture.
    DM->IBDS_AssortedPic.paramByName(QStringLiteral("B_ID")).setValue(c.annaPictures[1]);
    EXPECT_EQ(openedRows(DM->IBDS_AssortedPic), 1);
    EXPECT_EQ(
        scalar(QStringLiteral("select B_PARENT_ID from BILDER where B_ID = %1").arg(id)).toInt(),
        c.annaPictures[1]);
}

TEST_F(DataModule, ActiveDirectoriesLeaveOutErasedAndUnmarkedOnes)
{
    const QString columns = QStringLiteral("DIR_ID, DIR_DIRECTORY, DIR_ERASED");
    const int kept = insertRow("DIRECTORIES", "DIR_ID_GEN", columns, "'bilder_24_01_01', 'N'");
    insertRow("DIRECTORIES", "DIR_ID_GEN", columns, "'bilder_24_02_01', null");
    insertRow("DIRECTORIES", "DIR_ID_GEN", columns, "'bilder_24_03_01', 'Y'");

    db::Query &active = DM->IBQ_ActiveDirectory;
    active.open();
    QList<int> ids;
    while (!active.eof()) {
        ids << active.fieldByName(QStringLiteral("DIR_ID")).asInteger();
        active.next();
    }
    active.close();
    EXPECT_EQ(ids, QList<int>({ kept }));
}

TEST_F(DataModule, ReadGlobalSetupWithoutSharedRowsGivesTheDefaults)
{
    exec(QStringLiteral("delete from SETUPFIELDS where upper(SF_USER) = 'GLOBAL'"));
    DM->IBDS_SetupFields.close();
    TF_Setup setup;
    for (QSpinBox *size : { setup.E_Size1, setup.E_Size2, setup.E_Size3, setup.E_Size4,
             setup.E_Size5, setup.E_Size6, setup.E_Size7 })
        size->setValue(17);
    setup.E_MediaSize->setValue(4700);
    setup.CB_AddPlacesMoveDuplicate->setChecked(false);

    DM->ReadGlobalSetup();
    for (QSpinBox *size : { setup.E_Size1, setup.E_Size2, setup.E_Size3, setup.E_Size4,
             setup.E_Size5, setup.E_Size6, setup.E_Size7 })
        EXPECT_EQ(size->value(), 300) << size->objectName().toStdString();
    EXPECT_EQ(setup.E_MediaSize->value(), 650);
    EXPECT_TRUE(setup.CB_AddPlacesMoveDuplicate->isChecked());
    // Reading writes nothing.
    EXPECT_EQ(
        scalar("select count(*) from SETUPFIELDS where upper(SF_USER) = 'GLOBAL'").toInt(), 0);
}

TEST_F(DataModule, DestroyWritesAndLogsOutOnlyWithACatalogue)
{
    TF_Setup setup;
    // Whichever store this run uses (hive or INI file), the read goes to the same place.
    auto storedRoot = [] {
        return SetupReadString(
            HKEY_LOCAL_MACHINE, QStringLiteral("Pixelhorstpfad"), QStringLiteral("-"));
    };
    setup.setSettingPath(settings::PathSetting::ArchiveRoot, QStringLiteral("/archiv/neu"));

    catalogue.disconnect();
    DM->DataModuleDestroy();
    EXPECT_EQ(storedRoot(), QStringLiteral("-"));
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M02 0013] Logout")), 0);

    catalogue.connect();
    DM->IBDS_User.open();
    DM->IBDS_AlleBilder.open();
    DM->DataModuleDestroy();
    EXPECT_EQ(storedRoot(), QStringLiteral("/archiv/neu"));
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M02 0013] Logout")), 1);
    EXPECT_FALSE(DM->IBDS_User.active());
    EXPECT_FALSE(DM->IBDS_AlleBilder.active());
    // The administrator password is a machine setting that the log never shows.
    for (const QString &line : catalogue.logLines())
        EXPECT_FALSE(line.contains(setup.AdminPassword())) << line.toStdString();
}

TEST_F(DataModule, AdministratorLoginComesFromTheMachineSetting)
{
    EXPECT_TRUE(DM->DB_Admin.params().contains(QStringLiteral("password=quillbent")));
    TF_Setup setup;
    setup.E_AdminPassword->setText(QStringLiteral("geheim"));
    DM->ApplyAdminPassword();
    EXPECT_EQ(DM->DB_Admin.params(),
        QStringList({ "user_name=sysdba", "password=geheim", "sql_role_name=RDB$ADMIN" }));
    EXPECT_EQ(DM->DB_CreateNew.params(), DM->DB_Admin.params());
    EXPECT_EQ(
        DM->IBBackupService1.params(), QStringList({ "user_name=sysdba", "password=geheim" }));
}
