/*
 * Sets up the program's data module: three connections (DB_Bild for the catalogue, DB_Admin for
 * administrator work, DB_CreateNew for making a catalogue), their transactions, the server
 * services, and every dataset, query and script, each given its connection, transaction, select
 * and write statements by setupComponents during construction. Data sources chain detail datasets
 * to masters, e.g. DS_AlleBilder's current picture feeds :B_ID to the media, keyword-link and
 * version lists. The global DM points at the first module. After DB_Bild connects, the
 * administrator login is reapplied and the ODS version is stored in the session; the counting
 * functions derive count statements from a dataset's select and copy its parameters.
 */
#include "database/tdm.h"

#include "database/countstatement.h"
#include "platform/db/sqltext.h"
#include "platform/log/log.h"
#include "session/session.h"
#include "settings/settingstable.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"

#include <QRadioButton>
#include <QSpinBox>

#include <cmath>
#include <cstdlib>

// Set to the first TDM constructed and cleared only when that same instance is destroyed; a second
// instance leaves it unchanged.
TDM *DM = nullptr;

namespace {

// Turns UTF-8 literals into a QStringList, one entry per statement line, the form setSql and
// setSelectSql take.
QStringList L(std::initializer_list<const char *> lines)
{
    QStringList list;
    for (const char *line : lines)
        list << QString::fromUtf8(line);
    return list;
}

// Works for any component with setConnection and setTransaction; every component bound to DB_Bild
// below goes through it with T_Bild.
template<typename Component>
void bind(Component &component, db::Connection &connection, db::Transaction &transaction)
{
    component.setConnection(&connection);
    component.setTransaction(&transaction);
}

// The columns of BILDER in table order up to B_ALTERNATIVEFILEPATH; B_PARENT_ID follows it.
const QStringList &pictureColumns()
{
    // Built on the first call and shared afterwards. setupPictureDatasets cuts it by position (up
    // to B_CHECKSUMMD5, all but the last entry), so inserting a column anywhere but the end shifts
    // those cuts.
    static const QStringList columns = L({ "B_ID", "B_CREATEDATE", "B_CHANGEDATE", "B_CREATEUSER",
        "B_CHANGEUSER", "B_FILENAME", "B_PICTUREDATE", "B_LORES", "B_KEYWORDS", "B_GROUP1",
        "B_GROUP2", "B_GROUP3", "B_STATE", "B_REGISTERED", "B_ARCHIVED", "B_CD_ID", "B_PICTURENAME",
        "B_FILEPATH", "B_DIR_ID", "B_FILESIZE", "B_ROTATION", "B_DATEITYP", "B_BILDSERIE",
        "B_USERGROUP_ID", "B_XS_ID", "B_TEXT", "B_BADPICTURE", "B_CHECKSUMMD5", "B_LATITUDE",
        "B_LONGITUDE", "B_ALTITUDE", "B_QUALITY", "B_ALTERNATIVEFILEPATH" });
    return columns;
}

// Columns of the other tables that datasets write, key first.
const QStringList kFolderEntryColumns = L({ "PIF_ID", "PIF_CREATEUSER", "PIF_CREATEDATE",
    "PIF_CHANGEUSER", "PIF_CHANGEDATE", "PIF_FOLDER_ID", "PIF_BILD_ID" });
const QStringList kDirectoryColumns
    = L({ "DIR_ID", "DIR_CREATEDATE", "DIR_CHANGEDATE", "DIR_CREATEUSER", "DIR_CHANGEUSER",
        "DIR_DIRECTORY", "DIR_NAME", "DIR_CD_ID", "DIR_ERASED", "DIR_SIZE", "DIR_ANZBILDER",
        "DIR_BILDER_AB_DATUM", "DIR_BILDER_BIS_DATUM", "DIR_CDTITEL", "DIR_MOVED_TO" });
// The medium columns the media lists show, AM_CDNAME to AM_ID.
const QStringList kMediumColumns = L({ "AM_CDNAME", "AM_CDNUMMER", "AM_CDPICTURECOUNT",
    "AM_CDPICTURESINCE", "AM_CDPICTURETO", "AM_CDSIZE", "AM_CDTEXT", "AM_CHANGEDATE",
    "AM_CHANGEUSER", "AM_CREATEDATE", "AM_CREATEUSER", "AM_DIR_ID", "AM_ID" });
// The whole ARCHIVMEDIEN row in table order, AM_ID first, the key setWriteStatements takes from
// the first entry.
const QStringList kMediumTableColumns
    = L({ "AM_ID", "AM_CREATEDATE", "AM_CHANGEDATE", "AM_CREATEUSER", "AM_CHANGEUSER",
        "AM_CDNUMMER", "AM_CDSIZE", "AM_CDPICTURECOUNT", "AM_CDPICTURESINCE", "AM_CDPICTURETO",
        "AM_CDNAME", "AM_CDTEXT", "AM_DIR_ID", "AM_INTEGERSHIT" });
const QStringList kIndexWordColumns = L({ "SWI_ID", "SWI_USER", "SWI_WORT", "SWI_COUNT" });
const QStringList kAddWordColumns = L({ "AW_ID", "AW_CREATEDATE", "AW_CHANGEDATE", "AW_CREATEUSER",
    "AW_CHANGEUSER", "AW_WORD", "AW_PARENTID", "AW_CHECKTYPE" });
const QStringList kTreeColumns = L({ "KWT_ID", "KWT_CREATEDATE", "KWT_CHANGEDATE", "KWT_CREATEUSER",
    "KWT_CHANGEUSER", "KWT_NAME", "KWT_TREE" });
const QStringList kFolderColumns = L({ "F_ID", "F_CREATEUSER", "F_CREATEDATE", "F_CHANGEUSER",
    "F_CHANGEDATE", "F_FOLDERNAME", "F_FOLDERPARENT", "F_FOLDERSORT" });
const QStringList kUserColumns = L({ "UT_ID", "UT_CREATEDATE", "UT_CHANGEDATE", "UT_CREATEUSER",
    "UT_CHANGEUSER", "UT_USERNAME", "UT_PASSWORD", "UT_A_SETUP", "UT_A_ERASE", "UT_A_ERASEALL",
    "UT_A_VIEWALL", "UT_FIRSTNAME", "UT_MIDDLENAME", "UT_LASTNAME", "UT_A_ARCHIVSTRUKTUR",
    "UT_A_INSERT", "UT_UGMAIN_ID", "UT_A_USERADMIN" });
const QStringList kGroupColumns = L({ "UG_ID", "UG_CREATEDATE", "UG_CHANGEDATE", "UG_CREATEUSER",
    "UG_CHANGEUSER", "UG_GROUPNAME" });
const QStringList kMembershipColumns = L({ "U2G_ID", "U2G_CREATEDATE", "U2G_CHANGEDATE",
    "U2G_CREATEUSER", "U2G_CHANGEUSER", "U2G_GROUP_ID", "U2G_USER_ID" });
const QStringList kSetupFieldColumns = L({ "SF_ID", "SF_NAME", "SF_VALUE", "SF_USER" });
const QStringList kSchemaColumns = L({ "XS_ID", "XS_CREATEDATE", "XS_CREATEUSER", "XS_CHANGEDATE",
    "XS_CHANGEUSER", "XS_BEZEICHNUNG", "XS_STICHWORTTAG", "XS_SCHEMA", "XS_TRANSFORMATION" });
const QStringList kTrackColumns
    = L({ "GPST_ID", "GPST_CREATEDATE", "GPST_CHANGEDATE", "GPST_CREATEUSER", "GPST_CHANGEUSER",
        "GPST_USERGROUP_ID", "GPST_NAME", "GPST_DATE", "GPST_FILENAME", "GPST_TRACK" });
const QStringList kWaypointColumns
    = L({ "GPSW_ID", "GPSW_GPSTID", "GPSW_LAT", "GPSW_LON", "GPSW_ELEV", "GPSW_TIME" });

// One column per line, each but the last followed by a comma.
QStringList commaLines(const QStringList &columns)
{
    // Example: { "A", "B", "C" } gives "A,", "B,", "C"; an empty list gives no lines.
    QStringList lines;
    for (int i = 0; i < columns.size(); ++i)
        lines << columns.at(i) + (i + 1 < columns.size() ? QStringLiteral(",") : QString());
    return lines;
}

// Insert of the given columns, modify of all of them by the old key, delete by the old key and
// read-back by the key; the key is the first column.
void setWriteStatements(db::Dataset &dataset, const QString &table, const QStringList &inserted,
    const QStringList &modified, const QStringList &refreshed)
{
    // The inserted list must not be empty: its first entry is the key every write statement is
    // keyed on. For USERGROUPS with kGroupColumns this yields "update USERGROUPS set", "UG_ID =
    // :UG_ID,", ..., "UG_GROUPNAME = :UG_GROUPNAME", "where", "UG_ID = :OLD_UG_ID".
    const QString key = inserted.first();
    QStringList values, sets;
    for (const QString &column : inserted)
        values << QLatin1Char(':') + column;
    for (const QString &column : modified)
        sets << column + QStringLiteral(" = :") + column;
    // Four lines: "insert into T", "(A, B)", "values", "(:A, :B)"; parameter names equal column
    // names, so the dataset binds its fields by name.
    dataset.setInsertSql(QStringList { QStringLiteral("insert into ") + table }
        << QStringLiteral("(") + inserted.join(QStringLiteral(", ")) + QStringLiteral(")")
        << QStringLiteral("values")
        << QStringLiteral("(") + values.join(QStringLiteral(", ")) + QStringLiteral(")"));
    dataset.setModifySql(QStringList { QStringLiteral("update ") + table + QStringLiteral(" set") }
        + commaLines(sets)
        + QStringList { QStringLiteral("where"), key + QStringLiteral(" = :OLD_") + key });
    dataset.setDeleteSql({ QStringLiteral("delete from ") + table, QStringLiteral("where"),
        key + QStringLiteral(" = :OLD_") + key });
    // The read-back uses ":key", the row's current key, while modify and delete match the row by
    // ":OLD_key", the key as it was read.
    dataset.setRefreshSql({ QStringLiteral("select ") + refreshed.join(QStringLiteral(", ")),
        QStringLiteral("from ") + table, QStringLiteral("where"),
        key + QStringLiteral(" = :") + key });
}

void setTableWriteStatements(db::Dataset &dataset, const QString &table, const QStringList &columns)
{
    // One column list serves insert, modify and read-back alike.
    setWriteStatements(dataset, table, columns, columns, columns);
}

// The picture datasets differ only in the columns their insert and modify name; the read-back
// is the same for all of them.
void setPictureWriteStatements(
    db::Dataset &dataset, const QStringList &inserted, const QStringList &modified)
{
    setWriteStatements(dataset, QStringLiteral("BILDER"), inserted, modified, pictureColumns());
    // Several workstations edit the same pictures: an edit writes only what it changed, and
    // only over values nobody else changed since the row was read.
    dataset.setModifyChangedOnly(QStringLiteral("BILDER"), QStringLiteral("B_ID"), modified);
}

// The visibility rule: the picture's (or track's) owner and group against the parameters User,
// Access and UserID. Every statement that applies it uses these names, so that the counting
// functions can copy them by name.
QStringList visibilityRule(const QString &prefix = QStringLiteral("B_"))
{
    // Five lines wrapped in parentheses, so the rule can follow "and" without mixing with
    // neighbouring conditions. A row passes when :Access is 'Y', when its creator equals :User, or
    // when its group is one of :UserID's groups; with prefix "GPST_" the columns become
    // GPST_CREATEUSER and GPST_USERGROUP_ID.
    return { QStringLiteral("("), QStringLiteral("(:Access = 'Y') or"),
        QStringLiteral("(%1CREATEUSER = :User) or").arg(prefix),
        QStringLiteral("(%1USERGROUP_ID in (select U2G_GROUP_ID from USER_2_GROUPS where "
                       "U2G_USER_ID=:UserID))")
            .arg(prefix),
        QStringLiteral(")") };
}

// Read committed, record versions, no waiting on locks; shared by T_Bild, T_Admin and T_CreateNew.
const QStringList kTransactionParams = L({ "read_committed", "rec_version", "nowait" });

} // namespace

TDM::TDM(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DM"));
    setupComponents();
    // Probes the setup window's radio buttons by name, RadioGroup1_0, RadioGroup1_1, ..., until a
    // name is missing; the last checked index wins. Without the setup window the MediaSizeSetting
    // defaults are returned unchanged.
    CurrentMediaSize = [] {
        MediaSizeSetting media;
        if (!F_Setup)
            return media;
        for (int i = 0;; ++i) {
            const auto *item = F_Setup->RadioGroup1->findChild<QRadioButton *>(
                QStringLiteral("RadioGroup1_%1").arg(i));
            if (!item)
                break;
            if (item->isChecked())
                media.Choice = i;
        }
        media.Size = F_Setup->E_MediaSize->value();
        return media;
    };
    // Reads the machine-wide values, falling back to choice 0 and size 650, and always reports
    // success.
    ReadLegacyMediaSize = [](MediaSizeSetting &media) {
        media.Choice = SetupReadInteger(HKEY_LOCAL_MACHINE, QStringLiteral("MediaSize_Choise"), 0);
        media.Size = SetupReadInteger(HKEY_LOCAL_MACHINE, QStringLiteral("MediaSize"), 650);
        return true;
    };
    // Closes the host window and the catalogue connection before ending the process with the given
    // code.
    TerminateProgram = [this](int code) {
        if (CurrentSession)
            CurrentSession->CloseHostWindow();
        DB_Bild.close();
        std::exit(code);
    };
    // Only the first instance becomes the global module.
    if (!DM)
        DM = this;
    // Runs last, after every component has been configured.
    DataModuleCreate();
}

TDM::~TDM()
{
    // Only std::exception is caught; the error is logged and destruction goes on.
    try {
        DataModuleDestroy();
    } catch (const std::exception &error) {
        // The program is ending; what could not be stored is at least on record.
        say(0,
            QStringLiteral("[E02 0009] Einstellungen beim Beenden nicht gespeichert: ")
                + QString::fromLocal8Bit(error.what()));
    }
    if (DM == this)
        DM = nullptr;
}

void TDM::DataModuleCreate()
{
    say(0, QStringLiteral("[M02 0037] Datenmodul erzeugen"));
    Menu_disabled = true;
}

void TDM::DataModuleDestroy()
{
    // A module that never connected has no setup to store and nothing to close.
    if (!DB_Bild.connected())
        return;
    // Setup is written first, while the connection is still up.
    if (F_Setup)
        F_Setup->writesetup();
    if (db::Dataset *pictures = DS_AlleBilder.dataset(); pictures && pictures->active()) {
        // What the windows show of the current picture is saved before the logout closes it.
        PostPictureRow(*pictures);
        pictures->close();
    }
    // Only the setup table, the user list and the schema list are closed here; other datasets stay
    // as they are.
    for (db::Dataset *dataset : { static_cast<db::Dataset *>(&IBT_Setup), &IBDS_User, &IBDS_XSD })
        if (dataset->active())
            dataset->close();
    say(0, QStringLiteral("[M02 0013] Logout"));
}

void TDM::ReadGlobalSetup()
{
    if (F_Setup)
        F_Setup->ReadGlobalSettings();
}

QString TDM::AdminPassword()
{
    // The setup window's value comes first; without the window, the machine store's default text
    // for AdminPasswordKey, or an empty string when that row is absent.
    if (F_Setup)
        return F_Setup->AdminPassword();
    const setuptable::Setting *row = setuptable::find(
        setuptable::Store::Machine, QString::fromLatin1(setuptable::AdminPasswordKey));
    return row ? setuptable::readDefaultText(*row, QString()) : QString();
}

void TDM::ApplyAdminPassword()
{
    // The connections take the RDB$ADMIN role on top of name and password; the services get name
    // and password only.
    const QStringList admin { QStringLiteral("user_name=sysdba"),
        QStringLiteral("password=") + AdminPassword() };
    DB_Admin.setParams(admin + QStringList { QStringLiteral("sql_role_name=RDB$ADMIN") });
    // A copy of DB_Admin's parameters, so both connections always log in the same way.
    DB_CreateNew.setParams(DB_Admin.params());
    for (db::Service *service :
        std::initializer_list<db::Service *> { &IBConfigService1, &IBBackupService1,
            &IBRestoreService1, &IBValidationService1, &IBStatisticalService1, &IBLogService1 })
        service->setParams(admin);
}

void TDM::setupComponents()
{
    // Connections and transactions.
    T_Bild.setConnection(&DB_Bild);
    T_Bild.setParams(kTransactionParams);
    // T_Bild ends its work by commit retaining; T_Admin and T_CreateNew keep the component's
    // default action.
    T_Bild.setDefaultAction(db::Transaction::CommitRetaining);
    DB_Bild.setDefaultTransaction(&T_Bild);
    // Each connect of DB_Bild reapplies the administrator login and records the ODS version.
    connect(&DB_Bild, &db::Connection::afterConnect, this, [this] { DB_BildAfterConnect(); });

    T_Admin.setConnection(&DB_Admin);
    T_Admin.setParams(kTransactionParams);
    DB_Admin.setDefaultTransaction(&T_Admin);

    T_CreateNew.setConnection(&DB_CreateNew);
    T_CreateNew.setParams(kTransactionParams);
    DB_CreateNew.setDefaultTransaction(&T_CreateNew);

    // The administrator login of DB_Admin, DB_CreateNew and the services.
    ApplyAdminPassword();
    // Restore reports every step, leaves page buffers at 0 and produces a writable catalogue.
    IBRestoreService1.setVerbose(true);
    IBRestoreService1.setPageBuffers(0);
    IBRestoreService1.setReadOnly(false);
    IBValidationService1.setMode(db::ValidationService::Full);

    // Statements.
    bind(IBSQL_Update, DB_Bild, T_Bild);
    // Trigger and procedure bodies use ":variable"; schema statements have no parameters.
    IBSQL_Update.setParamCheck(false);
    bind(IBQ_simple, DB_Bild, T_Bild);
    bind(IBQ_Count, DB_Bild, T_Bild);
    bind(IBDS_Count, DB_Bild, T_Bild);

    // Runs on the administrator connection with ";" as its terminator.
    IBScript_Uni.setConnection(&DB_Admin);
    IBScript_Uni.setTransaction(&T_Admin);
    IBScript_Uni.setTerminator(QStringLiteral(";"));
    ibs_procedure.setConnection(&DB_Bild);
    ibs_procedure.setTransaction(&T_Bild);
    // "^" as terminator lets procedure and trigger bodies that contain ";" pass as one statement;
    // IBS_CreateTrigger below uses it for the same reason.
    ibs_procedure.setTerminator(QStringLiteral("^"));

    bind(IBT_Version, DB_Bild, T_Bild);
    IBT_Version.setTableName(QStringLiteral("VERSIONEN"));
    // Changes to the version table are held in the dataset until they are applied.
    IBT_Version.setCachedUpdates(true);
    bind(IBT_Setup, DB_Bild, T_Bild);
    IBT_Setup.setTableName(QStringLiteral("SETUP"));

    bind(IBS_GenAMCDCounter, DB_Bild, T_Bild);
    // NextMediumNumber reads the procedure's NEWKEY field from this query.
    IBS_GenAMCDCounter.setSql(L({ "execute procedure GET_KEY" }));
    bind(IBQ_Benutzernamen, DB_Bild, T_Bild);
    IBQ_Benutzernamen.setSql(L({ "select UT_USERNAME, UT_A_USERADMIN from USERTABLE" }));
    bind(IBQuery1, DB_Admin, T_Admin);
    IBQuery1.setSql(L({ "select current_user, current_role from RDB$DATABASE" }));

    // The creation scripts run on the new catalogue's connection; their text is set when a
    // catalogue is created (the first one names the new file).
    for (db::Script *script : { &IBS_CreateDatabase, &IBS_CreateTables, &IBS_CreateTrigger }) {
        script->setConnection(&DB_CreateNew);
        script->setTransaction(&T_CreateNew);
    }
    IBS_CreateDatabase.setTerminator(QStringLiteral(";"));
    // Catalogues are made with 4096-byte pages; the creation statement itself names none.
    IBS_CreateDatabase.setDefaultPageSize(4096);
    IBS_CreateTables.setTerminator(QStringLiteral(";"));
    IBS_CreateTrigger.setTerminator(QStringLiteral("^"));

    // Picture datasets come first; later groups attach detail datasets to DS_AlleBilder, and
    // ConnectEvents runs once every component is configured.
    setupPictureDatasets();
    setupArchiveDatasets();
    setupKeywordDatasets();
    setupUserDatasets();
    setupSettingsDatasets();
    setupServerDatasets();
    ConnectEvents();
}

void TDM::setupPictureDatasets()
{
    // A left join, so pictures without a user group still appear, with empty group columns.
    const QStringList joined = L({ "BILDER LEFT JOIN USERGROUPS on", "B_USERGROUP_ID = UG_ID" });
    const QString order = QStringLiteral("order by B_PICTUREDATE, B_PICTURENAME");
    const QStringList all = pictureColumns();
    const QStringList withParent = all + L({ "B_PARENT_ID" });

    bind(IBDS_AlleBilder, DB_Bild, T_Bild);
    // "B_PARENT_ID is null" keeps main pictures and leaves versions out. Every shown list ends in
    // a top-level order by, which CountStatementOf needs to build the count statement of
    // QueryCountRecords.
    IBDS_AlleBilder.setSelectSql(L({ "select *", "from" }) + joined
        + L({ "where", "B_PARENT_ID is null", "and" }) + visibilityRule() + QStringList { order });
    // Modes 1 and 2 never change a version link, so B_PARENT_ID stays out of their writes.
    setPictureWriteStatements(IBDS_AlleBilder, all, all);
    // On insert, B_ID is filled from the generator B_ID_GEN.
    IBDS_AlleBilder.setGeneratorField(QStringLiteral("B_ID"), QStringLiteral("B_ID_GEN"));

    bind(IBDS_NeueBilder, DB_Bild, T_Bild);
    // New pictures are those not registered with 'Y'; the separate null test is needed because "<>
    // 'Y'" is not true for a null value.
    IBDS_NeueBilder.setSelectSql(
        L({ "select * from", "bilder LEFT JOIN USERGROUPS on", "B_USERGROUP_ID = UG_ID", "where",
            "B_PARENT_ID is null", "and", "(B_registered <> 'Y' or", "B_registered is null)",
            "and" })
        + visibilityRule() + QStringList { order });
    setPictureWriteStatements(IBDS_NeueBilder, all, all);

    bind(IBDS_SuchBilder, DB_Bild, T_Bild);
    IBDS_SuchBilder.setSelectSql(
        L({ "Select * from", "Bilder LEFT JOIN USERGROUPS on", "B_USERGROUP_ID = UG_ID", "where",
            "B_PARENT_ID is null", "and" })
        + visibilityRule() + QStringList { order });
    // Unlike modes 1 and 2, its insert and modify include B_PARENT_ID.
    setPictureWriteStatements(IBDS_SuchBilder, withParent, withParent);

    bind(IBDS_BildInOrdner, DB_Bild, T_Bild);
    IBDS_BildInOrdner.setSelectSql(
        L({ "select *", "from PICTURE_IN_FOLDER", "left join BILDER on PIF_BILD_ID=B_ID",
            "LEFT JOIN USERGROUPS on", "B_USERGROUP_ID = UG_ID", "where", "PIF_FOLDER_ID = :F_ID",
            "and" })
        + visibilityRule() + L({ "order by  B_PICTUREDATE, B_PICTURENAME" }));
    // Inserting and deleting in the folder view add and remove the folder entry, never the
    // picture; what is edited in the view is the picture, written below like in every mode.
    setTableWriteStatements(
        IBDS_BildInOrdner, QStringLiteral("PICTURE_IN_FOLDER"), kFolderEntryColumns);
    IBDS_BildInOrdner.setGeneratorField(QStringLiteral("PIF_ID"), QStringLiteral("PIF_ID_GEN"));
    // The edit is written into BILDER by the checked post every picture list uses (the
    // modify statement above is then never run): only the changed picture columns, and only
    // over values nobody else changed meanwhile.
    IBDS_BildInOrdner.setModifyChangedOnly(
        QStringLiteral("BILDER"), QStringLiteral("B_ID"), withParent);
    // After a post the entry is read back with its picture, audit columns included, so that
    // the next edit is checked against what the catalogue holds.
    IBDS_BildInOrdner.setRefreshSql(L({ "select *", "from PICTURE_IN_FOLDER",
        "left join BILDER on PIF_BILD_ID=B_ID", "where", "PIF_ID = :PIF_ID" }));

    bind(IBDS_BildInsert, DB_Bild, T_Bild);
    // Selects only rows with a negative B_ID; its writes include B_PARENT_ID, so an inserted
    // picture can carry a version link.
    IBDS_BildInsert.setSelectSql(L({ "select *  from" }) + joined + L({ "where B_ID<0" }));
    setPictureWriteStatements(IBDS_BildInsert, withParent, withParent);
    IBDS_BildInsert.setGeneratorField(QStringLiteral("B_ID"), QStringLiteral("B_ID_GEN"));

    bind(IBDS_ParseBilder, DB_Bild, T_Bild);
    IBDS_ParseBilder.setSelectSql(L({ "select B_ID,  B_KEYWORDS", "from Bilder" }));
    // Its statements date from the first schema; the keyword analysis only reads.
    const QStringList firstSchema = all.mid(0, all.indexOf(QStringLiteral("B_CHECKSUMMD5")) + 1);
    setPictureWriteStatements(IBDS_ParseBilder, firstSchema, firstSchema);
    IBDS_ParseBilder.setGeneratorField(QStringLiteral("B_ID"), QStringLiteral("B_ID_GEN"));

    bind(IBQ_GalerieTest, DB_Bild, T_Bild);
    // No parent filter and no visibility rule: it lists every picture, versions included.
    IBQ_GalerieTest.setSelectSql(L({ "select *", "from" }) + joined + QStringList { order });
    IBQ_GalerieTest.setGeneratorField(QStringLiteral("B_ID"), QStringLiteral("B_ID_GEN"));

    bind(IBDS_SinglePicture, DB_Bild, T_Bild);
    IBDS_SinglePicture.setSelectSql(L({ "select *", "from" }) + joined
        + L({ "where", "B_ID = :BildID" }) + QStringList { order });
    // mid(0, 32) keeps all but the last of the 33 columns.
    const QStringList withoutPaths = all.mid(0, all.size() - 1); // no B_ALTERNATIVEFILEPATH
    setPictureWriteStatements(IBDS_SinglePicture, withoutPaths, withoutPaths);
    IBDS_SinglePicture.setGeneratorField(QStringLiteral("B_ID"), QStringLiteral("B_ID_GEN"));

    bind(IBDS_AssortedPic, DB_Bild, T_Bild);
    IBDS_AssortedPic.setSelectSql(L({ "select *", "from" }) + joined
        + L({ "where", "B_PARENT_ID = :B_ID" }) + QStringList { order });
    // Making a version the main picture clears its link, so only the modify names it.
    setPictureWriteStatements(IBDS_AssortedPic, all, withParent);
    // The current picture of DS_AlleBilder supplies :B_ID, so the list shows that picture's
    // versions.
    IBDS_AssortedPic.setDataSource(&DS_AlleBilder);

    DS_AlleBilder.setDataset(&IBDS_AlleBilder);
    DS_ParseBilder.setDataset(&IBDS_ParseBilder);
    DS_GalerieTest.setDataset(&IBQ_GalerieTest);
    DS_AssortedPic.setDataset(&IBDS_AssortedPic);
}

std::vector<db::Dataset *> TDM::ShownPictureDatasets()
{
    // Five datasets; the single-picture, version, parsing and gallery datasets are not among them.
    return { &IBDS_AlleBilder, &IBDS_NeueBilder, &IBDS_SuchBilder, &IBDS_BildInOrdner,
        &IBDS_BildInsert };
}

void TDM::setupArchiveDatasets()
{
    bind(IBQ_SingleDir, DB_Bild, T_Bild);
    // :VerzeichnissID picks one directory; the rows come oldest picture first.
    IBQ_SingleDir.setSql(
        L({ "select * from BILDER", "where B_DIR_ID=:VerzeichnissID", "order by  B_PICTUREDATE" }));

    bind(IBQ_BildDatum_FuerDir, DB_Bild, T_Bild);
    IBQ_BildDatum_FuerDir.setSql(L({ "select", "B_PICTUREDATE", "from BILDER",
        "where B_DIR_ID =:VerzeichnissID", "order by  B_PICTUREDATE asc" }));

    bind(IBDS_PicInThisDirectory, DB_Bild, T_Bild);
    IBDS_PicInThisDirectory.setSelectSql(
        L({ "select", "B_ARCHIVED,", "B_CD_ID,", "B_DIR_ID,", "B_FILENAME,", "B_FILEPATH,",
            "B_FILESIZE,", "B_ID,", "B_PICTUREDATE,", "B_PICTURENAME,", "B_REGISTERED,", "B_STATE,",
            "DIR_ID,", "DIR_ERASED", "from BILDER", "join Directories on B_DIR_ID = DIR_ID",
            "where B_DIR_ID =:VerzeichnissID", "order by  B_PICTUREDATE desc" }));
    // The re-distribution moves pictures into other directories through it.
    IBDS_PicInThisDirectory.setModifySql(
        L({ "update BILDER set B_DIR_ID = :B_DIR_ID, B_FILENAME = :B_FILENAME, B_FILEPATH = "
            ":B_FILEPATH where B_ID = :OLD_B_ID" }));

    bind(IBQ_GetFileName, DB_Bild, T_Bild);
    IBQ_GetFileName.setSql(L({ "select", "B_ID,", "B_FILENAME,", "B_FILEPATH,", "B_DATEITYP,",
        "DIR_ID,", "DIR_DIRECTORY,", "DIR_ERASED", "from", "BILDER",
        "join DIRECTORIES on B_DIR_ID = DIR_ID", "where B_ID=:BID" }));

    bind(IBQ_MD5, DB_Bild, T_Bild);
    // Counts visible pictures with a given checksum; rows without a checksum never count, even
    // against an empty parameter.
    IBQ_MD5.setSql(L({ "select count(*) Anzahl", "from", "BILDER LEFT JOIN USERGROUPS on",
                       "B_USERGROUP_ID = UG_ID", "where" })
        + visibilityRule()
        + L({ "and", "B_ChecksumMD5 = :ChecksumMD5", "and", "B_ChecksumMD5 is not null" }));

    // Both share table, columns and generator and differ only in their sort order below.
    for (db::Dataset *dirs : { &IBDS_Dirs, &IBDS_Dir4Structure }) {
        bind(*dirs, DB_Bild, T_Bild);
        setTableWriteStatements(*dirs, QStringLiteral("DIRECTORIES"), kDirectoryColumns);
        dirs->setGeneratorField(QStringLiteral("DIR_ID"), QStringLiteral("DIR_ID_GEN"));
    }
    IBDS_Dirs.setSelectSql(L(
        { "select * from", "DIRECTORIES", "where DIR_MOVED_TO is null", "order by DIR_ID desc" }));
    IBDS_Dir4Structure.setSelectSql(
        L({ "select * from", "DIRECTORIES", "where DIR_MOVED_TO is null", "order by DIR_ID asc" }));
    DS_Dirs.setDataset(&IBDS_Dirs);

    bind(IBQ_ActiveDirectory, DB_Bild, T_Bild);
    IBQ_ActiveDirectory.setSql(
        L({ "select * from DIRECTORIES", "where DIR_ERASED<>'Y'", "order by DIR_ID desc" }));

    bind(IBQ_ArchivMedien, DB_Bild, T_Bild);
    // The medium columns plus the two link columns, for the media of directory :Directory.
    IBQ_ArchivMedien.setSelectSql(QStringList { QStringLiteral("Select") }
        + commaLines(kMediumColumns + L({ "DIR2AM_DIRID", "DIR2AM_AMID" }))
        + L({ "from Archivmedien", "join Dir2AM on Dir2AM_AMID= AM_ID", "where",
            "Dir2AM_DIRID=:Directory" }));
    // Its rows are written with the columns it selects; the insert trigger fills the counter.
    setTableWriteStatements(IBQ_ArchivMedien, QStringLiteral("ARCHIVMEDIEN"), kMediumColumns);
    IBQ_ArchivMedien.setGeneratorField(QStringLiteral("AM_ID"), QStringLiteral("AM_ID_GEN"));
    DS_ArchivMedien.setDataset(&IBQ_ArchivMedien);

    bind(IBQ_AlleMedien, DB_Bild, T_Bild);
    IBQ_AlleMedien.setSelectSql(QStringList { QStringLiteral("select") }
        + commaLines(kMediumColumns + L({ "AM_INTEGERSHIT", "DIR_DIRECTORY" }))
        + L({ "from Archivmedien left join DIRECTORIES", "on DIR_ID=AM_DIR_ID",
            "order by AM_ID" }));
    setTableWriteStatements(IBQ_AlleMedien, QStringLiteral("ARCHIVMEDIEN"), kMediumTableColumns);

    bind(IBQ_ArchivMedium, DB_Bild, T_Bild);
    IBQ_ArchivMedium.setSelectSql(QStringList { QStringLiteral("select") }
        + commaLines(kMediumColumns)
        + L({ "from Dir2AM", "join Archivmedien on Dir2AM_AMID= AM_ID", "where",
            "Dir2AM_DIRID=:Directory", "order by AM_ID desc" }));
    IBQ_ArchivMedium.setDataSource(&DS_AlleBilder);

    bind(IBDS_ZeigeMedien, DB_Bild, T_Bild);
    IBDS_ZeigeMedien.setSelectSql(
        L({ "select", "AM_CDNummer, AM_CDNAME, AM_CREATEUSER, AM_CREATEDATE", "from ARCHIVMEDIEN",
            "join BILD2AM on AM_ID=B2AM_AMID", "where B2AM_BID=:B_ID", "order by AM_ID desc" }));
    IBDS_ZeigeMedien.setDataSource(&DS_AlleBilder);
    DS_ZeigeMedien.setDataset(&IBDS_ZeigeMedien);

    bind(IBDS_ZeigeMedienCompare, DB_Bild, T_Bild);
    // Media holding every picture of directory :DIR_ID: rows are grouped per medium, and a medium
    // stays only when its distinct pictures equal the directory's picture count. Example: a
    // directory of 120 pictures drops a medium linked to 118 of them.
    IBDS_ZeigeMedienCompare.setSelectSql(QStringList { QStringLiteral("select") }
        + commaLines(kMediumColumns)
        + L({ "from", "Archivmedien", "join BILD2AM on B2AM_AMID= AM_ID",
            "join Bilder on B2AM_BID = B_ID", "join DIR2AM on B2AM_AMID = DIR2AM_AMID",
            "where DIR2AM_DIRID = :DIR_ID" })
        + QStringList { QStringLiteral("group by ")
            + (kMediumColumns + L({ "B2AM_AMID" })).join(QStringLiteral(", ")) }
        + L({ "having count(distinct B_ID) = (select count(*) from Bilder where B_DIR_ID = "
              ":DIR_ID)" }));
    // The current directory of DS_Dirs supplies :DIR_ID.
    IBDS_ZeigeMedienCompare.setDataSource(&DS_Dirs);
    // Three data sources share this one dataset, so all of them show the same rows and the same
    // current row.
    DS_ArchivMedium.setDataset(&IBDS_ZeigeMedienCompare);
    DS_MediumByParam.setDataset(&IBDS_ZeigeMedienCompare);
    DS_ZeigeMedienCompare.setDataset(&IBDS_ZeigeMedienCompare);

    bind(IBDS_MedienDesVerzeichnisses, DB_Bild, T_Bild);
    // Media holding at least one picture of the directory, newest medium first.
    IBDS_MedienDesVerzeichnisses.setSelectSql(QStringList { QStringLiteral("select") }
        + commaLines(kMediumColumns)
        + L({ "from ARCHIVMEDIEN", "where AM_ID in (select B2AM_AMID from BILD2AM",
            "join BILDER on B2AM_BID = B_ID", "where B_DIR_ID = :DIR_ID)", "order by AM_ID desc" }));
    IBDS_MedienDesVerzeichnisses.setDataSource(&DS_Dirs);
    DS_MedienDesVerzeichnisses.setDataset(&IBDS_MedienDesVerzeichnisses);

    bind(IBQ_BilderAufMedium, DB_Bild, T_Bild);
    IBQ_BilderAufMedium.setSql(L({ "select", "B_FILENAME from", "Bilder",
        "join Bild2AM on B2AM_BID = B_ID", "where B2AM_AMID = :ArchivmediumID" }));
}

void TDM::setupKeywordDatasets()
{
    bind(IBDS_Stichwortindex, DB_Bild, T_Bild);
    // Left joins keep words without pictures, but the visibility rule then sees null picture
    // columns, so such words appear only when :Access is 'Y'. "order by 2" sorts by the upper-case
    // word F1, ignoring case.
    IBDS_Stichwortindex.setSelectSql(
        L({ "select distinct", "swi_id,", "upper(SWI_Wort) F1,", "SWI_User,", "SWI_Wort,",
            "swi_count", "from", "STICHWORTINDEX", "LEFT JOIN Bild_2_SWI on SWI_ID = B2S_SWIID",
            "LEFT JOIN Bilder on B2S_BID = B_ID", "where" })
        + visibilityRule() + L({ "order by 2" }));
    setTableWriteStatements(
        IBDS_Stichwortindex, QStringLiteral("STICHWORTINDEX"), kIndexWordColumns);
    // The read-back keeps the upper-case sort column of the select.
    IBDS_Stichwortindex.setRefreshSql(
        L({ "select swi_id, upper(SWI_Wort) F1, SWI_User, SWI_Wort, swi_count",
            "from STICHWORTINDEX", "where SWI_ID = :SWI_ID" }));
    IBDS_Stichwortindex.setGeneratorField(QStringLiteral("SWI_ID"), QStringLiteral("SWI_ID_GEN"));
    DS_Stichwortindex.setDataset(&IBDS_Stichwortindex);

    // Matches a link by both of its columns; shared by all three link datasets.
    const QStringList linkDelete = L({ "delete from BILD_2_SWI where B2S_BID = :OLD_B2S_BID and "
                                       "B2S_SWIID = :OLD_B2S_SWIID" });
    bind(IBQ_B2Swi_SelectWort, DB_Bild, T_Bild);
    IBQ_B2Swi_SelectWort.setSelectSql(L({ "select * from BILD_2_SWI", "left join  STICHWORTINDEX",
        "on B2S_SWIID=SWI_ID", "where B2S_SWIID=:SWI_ID" }));
    IBQ_B2Swi_SelectWort.setDeleteSql(linkDelete);
    IBQ_B2Swi_SelectWort.setDataSource(&DS_Stichwortindex);

    bind(IBDS_B2Swi_SelectBild, DB_Bild, T_Bild);
    IBDS_B2Swi_SelectBild.setSelectSql(L({ "select * from BILD_2_SWI", "left join  STICHWORTINDEX",
        "on B2S_SWIID=SWI_ID", "where B2S_BID=:B_ID" }));
    IBDS_B2Swi_SelectBild.setDeleteSql(linkDelete);
    IBDS_B2Swi_SelectBild.setDataSource(&DS_AlleBilder);
    // Its rows are walked only when keywords are posted; a move of the picture list leaves the
    // reading to that moment.
    IBDS_B2Swi_SelectBild.setReadOnDemand(true);

    bind(IBDS_B2Swi, DB_Bild, T_Bild);
    IBDS_B2Swi.setSelectSql(L({ "Select * from Bild_2_SWI" }));
    IBDS_B2Swi.setInsertSql(
        L({ "insert into Bild_2_SWI (B2S_BID, B2S_SWIID) values (:B2S_BID, :B2S_SWIID)" }));
    IBDS_B2Swi.setDeleteSql(linkDelete);
    // The keyword index writes every link of every picture through it and never reads one.
    IBDS_B2Swi.setWriteOnly(true);

    bind(IBQ_AddWords, DB_Bild, T_Bild);
    // Words created by :Benutzer, compared without case, or all words when :ALLOW_ALL is 'Y'; only
    // words without a parent.
    IBQ_AddWords.setSelectSql(
        L({ "select * from ADDITIONALWORDS", "where", "(upper(AW_CREATEUSER)=upper(:Benutzer)",
            "or (:ALLOW_ALL = 'Y')", ")", "and AW_PARENTID is null", "order by AW_WORD" }));
    setTableWriteStatements(IBQ_AddWords, QStringLiteral("ADDITIONALWORDS"), kAddWordColumns);
    IBQ_AddWords.setGeneratorField(QStringLiteral("AW_ID"), QStringLiteral("AW_ID_GEN"));
    DS_AddWords.setDataset(&IBQ_AddWords);

    bind(IBDS_AddWordsTree, DB_Bild, T_Bild);
    IBDS_AddWordsTree.setSelectSql(L({ "select * from KeywordTrees" }));
    setTableWriteStatements(IBDS_AddWordsTree, QStringLiteral("KEYWORDTREES"), kTreeColumns);
    IBDS_AddWordsTree.setGeneratorField(QStringLiteral("KWT_ID"), QStringLiteral("KWT_ID_GEN"));
    DS_AddWordsTree.setDataset(&IBDS_AddWordsTree);

    bind(IBDS_Ordner, DB_Bild, T_Bild);
    // Folders of :User, or all folders when :Access is 'Y'.
    IBDS_Ordner.setSelectSql(L({ "select *  from FOLDERS", "where", "(F_CREATEUSER = :User", "or",
        ":Access = 'Y')", "order by F_FOLDERSORT" }));
    setTableWriteStatements(IBDS_Ordner, QStringLiteral("FOLDERS"), kFolderColumns);
    IBDS_Ordner.setGeneratorField(QStringLiteral("F_ID"), QStringLiteral("F_ID_GEN"));
    DS_Ordner.setDataset(&IBDS_Ordner);
    // The current folder of DS_Ordner supplies :F_ID to the folder view.
    IBDS_BildInOrdner.setDataSource(&DS_Ordner);

    bind(IBQ_Serien, DB_Bild, T_Bild);
    // One row per series with earliest and latest date and picture count; only series with more
    // than :Anzahl visible pictures remain, newest first.
    IBQ_Serien.setSelectSql(L({ "select", "Upper(B_BILDSERIE) SERIE,", "B_Bildserie,",
                                "Cast( min(B_PICTUREDATE) as Date) Datum_ab,",
                                "Cast( max(B_PICTUREDATE) as Date) Datum_bis,", "count(*) Anzahl",
                                "from bilder", "where" })
        + visibilityRule()
        + L({ "group by B_BildSerie", "having count(*) > :Anzahl", "order by Datum_ab desc" }));
    DS_Serien.setDataset(&IBQ_Serien);

    bind(IBDS_SerienRename, DB_Bild, T_Bild);
    IBDS_SerienRename.setSelectSql(
        L({ "select", "B_ID,", "B_BILDSERIE,", "B_PICTUREDATE,", "B_PICTURENAME", "from BILDER",
            "where", "B_BILDSERIE=:Bildserie", "and" })
        + visibilityRule() + L({ "order by B_PICTUREDATE" }));
    // A rename touches series, date and name only, written by the changed-only post like the other
    // picture edits.
    IBDS_SerienRename.setModifySql(
        L({ "update BILDER set", "B_BILDSERIE = :B_BILDSERIE,", "B_PICTUREDATE = :B_PICTUREDATE,",
            "B_PICTURENAME = :B_PICTURENAME", "where", "B_ID = :OLD_B_ID" }));
    IBDS_SerienRename.setModifyChangedOnly(QStringLiteral("BILDER"), QStringLiteral("B_ID"),
        L({ "B_BILDSERIE", "B_PICTUREDATE", "B_PICTURENAME" }));
}

void TDM::setupUserDatasets()
{
    bind(IBDS_User, DB_Bild, T_Bild);
    IBDS_User.setSelectSql(L({ "Select * from UserTable" }));
    setTableWriteStatements(IBDS_User, QStringLiteral("USERTABLE"), kUserColumns);
    IBDS_User.setGeneratorField(QStringLiteral("UT_ID"), QStringLiteral("UT_ID_GEN"));
    DS_User.setDataset(&IBDS_User);

    bind(IBDS_Groups, DB_Bild, T_Bild);
    IBDS_Groups.setSelectSql(L({ "select * from USERGROUPS", "order by  UG_GROUPNAME" }));
    setTableWriteStatements(IBDS_Groups, QStringLiteral("USERGROUPS"), kGroupColumns);
    IBDS_Groups.setGeneratorField(QStringLiteral("UG_ID"), QStringLiteral("UG_ID_GEN"));
    DS_Groups.setDataset(&IBDS_Groups);

    bind(IBDS_User2Groups, DB_Bild, T_Bild);
    // Every group appears: the membership condition sits in the join, so for groups :UT_ID is not
    // in, U2G_ID and Test come back null.
    IBDS_User2Groups.setSelectSql(
        L({ "select", "U2G_ID,", "UG_ID,", "UG_Groupname,", "CAST(U2G_User_ID as Integer) as Test",
            "from", "UserGroups left outer join USER_2_GROUPS on",
            "(U2G_Group_ID=UG_ID and U2G_USER_ID=:UT_ID)", "order by  UG_Groupname" }));
    IBDS_User2Groups.setDataSource(&DS_User);
    DS_User2Groups.setDataset(&IBDS_User2Groups);

    bind(IBDS_U2G_Edit, DB_Bild, T_Bild);
    IBDS_U2G_Edit.setSelectSql(L({ "select * from USER_2_GROUPS", "where U2G_USER_ID= :UT_ID" }));
    setTableWriteStatements(IBDS_U2G_Edit, QStringLiteral("USER_2_GROUPS"), kMembershipColumns);
    IBDS_U2G_Edit.setGeneratorField(QStringLiteral("U2G_ID"), QStringLiteral("U2G_ID_GEN"));
    IBDS_U2G_Edit.setDataSource(&DS_User);
    // Called once the user datasets are configured.
    ConnectUserEvents();
}

void TDM::setupSettingsDatasets()
{
    bind(IBDS_SetupFields, DB_Bild, T_Bild);
    IBDS_SetupFields.setSelectSql(L({ "select * from Setupfields" }));
    setTableWriteStatements(IBDS_SetupFields, QStringLiteral("SETUPFIELDS"), kSetupFieldColumns);
    IBDS_SetupFields.setGeneratorField(QStringLiteral("SF_ID"), QStringLiteral("SF_ID_GEN"));

    for (db::Dataset *schemas : { &IBDS_XSD, &IBDS_CurrentXSD }) {
        bind(*schemas, DB_Bild, T_Bild);
        setTableWriteStatements(*schemas, QStringLiteral("XML_SCHEMA"), kSchemaColumns);
        schemas->setGeneratorField(QStringLiteral("XS_ID"), QStringLiteral("XS_ID_GEN"));
    }
    IBDS_XSD.setSelectSql(L({ "select * from XML_Schema" }));
    DS_XSD.setDataset(&IBDS_XSD);
    // The current picture's B_XS_ID selects its schema.
    IBDS_CurrentXSD.setSelectSql(L({ "select * from XML_Schema where", "XS_ID=:B_XS_ID" }));
    IBDS_CurrentXSD.setDataSource(&DS_AlleBilder);

    bind(IBDS_GPSTracks, DB_Bild, T_Bild);
    // Each track with its first and last waypoint time and waypoint count; the inner join leaves
    // out tracks without waypoints. Grouping by every track column keeps one row per track.
    IBDS_GPSTracks.setSelectSql(QStringList { QStringLiteral("select") }
        + QStringList { kTrackColumns.join(QStringLiteral(", ")) + QLatin1Char(',') }
        + L({ "min(GPSW_TIME) AS MINTIME, max(GPSW_TIME) AS MAXTIME,  count(*) AS WEGPUNKTE",
            "from GPSTRACKS T", "join GPSWaypoints W on W.GPSW_GPSTID = T.GPST_ID", "where" })
        + visibilityRule(QStringLiteral("GPST_"))
        + QStringList { QStringLiteral("group By ") + kTrackColumns.join(QStringLiteral(", ")) });
    setTableWriteStatements(IBDS_GPSTracks, QStringLiteral("GPSTRACKS"), kTrackColumns);
    IBDS_GPSTracks.setGeneratorField(QStringLiteral("GPST_ID"), QStringLiteral("GPST_ID_GEN"));
    DS_GPXTracks.setDataset(&IBDS_GPSTracks);

    bind(IBDS_GPSWaypoints, DB_Bild, T_Bild);
    IBDS_GPSWaypoints.setSelectSql(L({ "select * from GPSWAYPOINTS" }));
    setTableWriteStatements(IBDS_GPSWaypoints, QStringLiteral("GPSWAYPOINTS"), kWaypointColumns);
    IBDS_GPSWaypoints.setGeneratorField(QStringLiteral("GPSW_ID"), QStringLiteral("GPSW_ID_GEN"));

    bind(IBDS_PictureWaypoints, DB_Bild, T_Bild);
    // Waypoints of track :RouteID from :MinTime to :MaxTime, both ends included, in time order.
    IBDS_PictureWaypoints.setSelectSql(
        L({ "select", "GPST_NAME, GPSW_ID, GPSW_LAT, GPSW_LON, GPSW_TIME, GPSW_ELEV", "from",
            "GPSWAYPOINTS W join GPSTRACKS T", "on W.GPSW_GPSTID = T.GPST_ID", "where",
            "GPSW_GPSTID=:RouteID and", "GPSW_TIME>= :MinTime and", "GPSW_TIME<= :MaxTime",
            "order by", "GPSW_TIME" }));
    DS_PictureWaypoints.setDataset(&IBDS_PictureWaypoints);
}

void TDM::setupServerDatasets()
{
    bind(IBQ_RDBFiles, DB_Bild, T_Bild);
    IBQ_RDBFiles.setSelectSql(L({ "Select * from RDB$FILES", "where", "RDB$FILE_FLAGS = 0",
        "order by RDB$FILE_SEQUENCE" }));
    DS_RDBFiles.setDataset(&IBQ_RDBFiles);

    bind(IBQ_Shadows, DB_Bild, T_Bild);
    IBQ_Shadows.setSelectSql(L({ "Select * from RDB$FILES", "where", "RDB$FILE_FLAGS = 1",
        "order by RDB$FILE_SEQUENCE" }));
    DS_Shadows.setDataset(&IBQ_Shadows);

    bind(IBQ_Tables, DB_Bild, T_Bild);
    // The row count of each listed table comes from the GetCountTable procedure, called once per
    // row.
    IBQ_Tables.setSelectSql(L({ "SELECT", "RDB$RELATION_NAME,", "RDB$RELATION_ID,",
        "(select ANZ from GetCountTable( RDB$RELATION_NAME )) as ANZ", "FROM RDB$RELATIONS",
        "WHERE RDB$SYSTEM_FLAG = 0", "AND RDB$VIEW_BLR IS NULL", "ORDER BY RDB$RELATION_NAME" }));
    ds_Tables.setDataset(&IBQ_Tables);

    bind(IBQ_TableFields, DB_Bild, T_Bild);
    IBQ_TableFields.setSelectSql(L({ "select RDB$FIELD_NAME, RDB$RELATION_NAME",
        "from RDB$RELATION_FIELDS", "order by  RDB$FIELD_NAME" }));
    ds_TableFields.setDataset(&IBQ_TableFields);
}

QString CountStatementOf(const QString &Select)
{
    // The statement's own "select", "from" and "order by": read as the server reads them, so
    // the same words in a literal, a quoted name, a comment or a subquery are text.
    const qsizetype select = db::sqltext::findTopLevelWords(Select, { QStringLiteral("select") });
    // select + 6 starts the search after the six letters of "select"; without a top-level "select"
    // the search for "from" is skipped.
    const qsizetype from = select < 0
        ? -1
        : db::sqltext::findTopLevelWords(Select, { QStringLiteral("from") }, select + 6);
    if (from < 0)
        return {};
    const qsizetype order = db::sqltext::findTopLevelWords(
        Select, { QStringLiteral("order"), QStringLiteral("by") }, from);
    if (order < 0)
        return {};
    // Anything before "select" is kept, the select list is replaced and the text from "from" up to
    // "order by" follows. Example: "select *\nfrom BILDER\nwhere X\norder by Y" gives "select
    // count(*) Anzahl from BILDER\nwhere X\n".
    return Select.left(select + 6) + QStringLiteral(" count(*) Anzahl ")
        + Select.mid(from, order - from);
}

int TDM::QueryCountRecords(db::Dataset &SourceDataSet)
{
    // The lines are joined with line breaks, so words at line ends stay apart.
    const QString count = CountStatementOf(SourceDataSet.selectSql().join(QLatin1Char('\n')));
    IBQ_Count.close();
    IBQ_Count.setSql(count);
    db::Params &source = SourceDataSet.params();
    // Parameters are copied by name; the count statement keeps the source's where part, so it uses
    // the same parameter names.
    for (int i = 0; i < source.count(); ++i)
        IBQ_Count.paramByName(source[i].name()).setValue(source[i].value());
    IBQ_Count.prepare();
    IBQ_Count.open();
    const int result = IBQ_Count.fieldByName(QStringLiteral("Anzahl")).asInteger();
    IBQ_Count.close();
    return result;
}

int TDM::DataSetCountRecords(db::Dataset &SourceDataSet)
{
    IBDS_Count.close();
    // Wraps the whole select as a derived table, so its order by stays in place and nothing needs
    // to be cut out.
    IBDS_Count.setSelectSql({ QStringLiteral("select count(*) Anzahl from (")
        + SourceDataSet.selectSql().join(QLatin1Char('\n')) + QStringLiteral(")") });
    db::Params &source = SourceDataSet.params();
    db::Params &target = IBDS_Count.params();
    // Copied by position, up to the shorter of the two lists: with 3 source and 2 target
    // parameters, only the first 2 are copied.
    for (int i = 0; i < source.count() && i < target.count(); ++i)
        target[i].setValue(source[i].value());
    IBDS_Count.open();
    const int result = IBDS_Count.fieldByName(QStringLiteral("Anzahl")).asInteger();
    IBDS_Count.close();
    return result;
}

int TDM::NextMediumNumber()
{
    db::Query &key = IBS_GenAMCDCounter;
    key.close();
    // Closed first so the procedure runs again on each call; the result is GET_KEY's NEWKEY plus
    // 1.
    key.execQuery();
    const int current = key.fieldByName(QStringLiteral("NEWKEY")).asInteger();
    key.close();
    return current + 1;
}

bool TDM::CurrentPictureArchived() const
{
    // True only while the media list of the current picture is open and has at least one row.
    return IBDS_ZeigeMedien.active() && !IBDS_ZeigeMedien.isEmpty();
}

double TDM::OdsVersion()
{
    double ods = DB_Bild.odsVersion();
    if (ods <= 0) {
        // The database information of a server connection can come back empty; the monitoring
        // table tells every user the same.
        db::Query query(&DB_Bild, &T_Bild);
        query.setSql(QStringList {
            QStringLiteral("select MON$ODS_MAJOR, MON$ODS_MINOR from MON$DATABASE") });
        query.open();
        // Major and minor are joined as text and read as a number, so 11 and 2 give 11.2.
        ods = QStringLiteral("%1.%2")
                  .arg(query.field(0).asInteger())
                  .arg(query.field(1).asInteger())
                  .toDouble();
        query.close();
    }
    // Rounded to one decimal place: 11.2 times 10 is 112, divided by 10 is 11.2 again.
    return std::round(ods * 10.0) / 10.0;
}

void TDM::DB_BildAfterConnect()
{
    // A switch of the named configuration may have brought another administrator password.
    ApplyAdminPassword();
    const double ods = OdsVersion();
    if (CurrentSession)
        CurrentSession->ODS_Version = ods;
    say(1, QStringLiteral("[M02 0038] ODS-Version: ") + QString::number(ods));
}

void TDM::WriteGlobalSetupString(
    const QString &FieldName, const QString &FieldValue, const QString &UserName)
{
    // Every shared setting is durable at once; during a creation the dataset is bound to the
    // new catalogue's transaction, so that one is committed.
    SetupFieldWrite(FieldName, FieldValue, UserName);
}
