#include "database/tdm.h"

#include "mainwindow/tf_main.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"

#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

#include <cmath>
#include <cstdlib>

TDM *DM = nullptr;

namespace {

// The columns of BILDER in table order, as the write statements of the picture datasets name them.
const QStringList &pictureColumns()
{
    static const QStringList columns = {
        QStringLiteral("B_ID"),
        QStringLiteral("B_CREATEDATE"),
        QStringLiteral("B_CHANGEDATE"),
        QStringLiteral("B_CREATEUSER"),
        QStringLiteral("B_CHANGEUSER"),
        QStringLiteral("B_FILENAME"),
        QStringLiteral("B_PICTUREDATE"),
        QStringLiteral("B_LORES"),
        QStringLiteral("B_KEYWORDS"),
        QStringLiteral("B_GROUP1"),
        QStringLiteral("B_GROUP2"),
        QStringLiteral("B_GROUP3"),
        QStringLiteral("B_STATE"),
        QStringLiteral("B_REGISTERED"),
        QStringLiteral("B_ARCHIVED"),
        QStringLiteral("B_CD_ID"),
        QStringLiteral("B_PICTURENAME"),
        QStringLiteral("B_FILEPATH"),
        QStringLiteral("B_DIR_ID"),
        QStringLiteral("B_FILESIZE"),
        QStringLiteral("B_ROTATION"),
        QStringLiteral("B_DATEITYP"),
        QStringLiteral("B_BILDSERIE"),
        QStringLiteral("B_USERGROUP_ID"),
        QStringLiteral("B_XS_ID"),
        QStringLiteral("B_TEXT"),
        QStringLiteral("B_BADPICTURE"),
        QStringLiteral("B_CHECKSUMMD5"),
        QStringLiteral("B_LATITUDE"),
        QStringLiteral("B_LONGITUDE"),
        QStringLiteral("B_ALTITUDE"),
        QStringLiteral("B_QUALITY"),
        QStringLiteral("B_ALTERNATIVEFILEPATH"),
    };
    return columns;
}

// The write statements every picture dataset follows: insert and modify over the given columns,
// delete by the old key, refresh of the picture columns by the key.
void setPictureWriteStatements(db::Dataset &dataset, const QStringList &columns)
{
    QStringList insert { QStringLiteral("insert into BILDER") };
    QStringList names, values, sets;
    for (const QString &column : columns) {
        names << column;
        values << QLatin1Char(':') + column;
        sets << column + QStringLiteral(" = :") + column;
    }
    insert << QStringLiteral("(") + names.join(QStringLiteral(", ")) + QStringLiteral(")")
           << QStringLiteral("values")
           << QStringLiteral("(") + values.join(QStringLiteral(", ")) + QStringLiteral(")");
    dataset.setInsertSql(insert);

    QStringList modify { QStringLiteral("update BILDER set") };
    for (int i = 0; i < sets.size(); ++i)
        modify << sets.at(i) + (i + 1 < sets.size() ? QStringLiteral(",") : QString());
    modify << QStringLiteral("where") << QStringLiteral("B_ID = :OLD_B_ID");
    dataset.setModifySql(modify);

    dataset.setDeleteSql({ QStringLiteral("delete from BILDER"), QStringLiteral("where"),
        QStringLiteral("B_ID = :OLD_B_ID") });
    dataset.setRefreshSql({ QStringLiteral("select ") + pictureColumns().join(QStringLiteral(", ")),
        QStringLiteral("from BILDER"), QStringLiteral("where"), QStringLiteral("B_ID = :B_ID") });
}

// The visibility rule of every picture query.
const QStringList &visibilityRule()
{
    static const QStringList rule = {
        QStringLiteral("("),
        QStringLiteral("(:Access = 'Y') or"),
        QStringLiteral("(B_CREATEUSER = :User) or"),
        QStringLiteral("(B_USERGROUP_ID in (select U2G_GROUP_ID from USER_2_GROUPS where "
                       "U2G_USER_ID=:UserID))"),
        QStringLiteral(")"),
    };
    return rule;
}

const QStringList kTransactionParams
    = { QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait") };

} // namespace

TDM::TDM(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DM"));
    setupComponents();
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
    ReadLegacyMediaSize = [](MediaSizeSetting &media) {
        media.Choice = SetupReadInteger(HKEY_LOCAL_MACHINE, QStringLiteral("MediaSize_Choise"), 0);
        media.Size = SetupReadInteger(HKEY_LOCAL_MACHINE, QStringLiteral("MediaSize"), 650);
        return true;
    };
    TerminateProgram = [this](int code) {
        if (F_Main)
            F_Main->close();
        DB_Bild.close();
        std::exit(code);
    };
    if (!DM)
        DM = this;
    say(0, QStringLiteral("[M02 0037] Datenmodul erzeugen"));
    Menu_disabled = true;
}

TDM::~TDM()
{
    if (DM == this)
        DM = nullptr;
}

void TDM::setupComponents()
{
    // Connections and transactions.
    T_Bild.setConnection(&DB_Bild);
    T_Bild.setParams(kTransactionParams);
    T_Bild.setDefaultAction(db::Transaction::CommitRetaining);
    DB_Bild.setDefaultTransaction(&T_Bild);

    T_Admin.setConnection(&DB_Admin);
    T_Admin.setParams(kTransactionParams);
    DB_Admin.setDefaultTransaction(&T_Admin);
    DB_Admin.setParams({ QStringLiteral("user_name=sysdba"), QStringLiteral("password="),
        QStringLiteral("sql_role_name=RDB$ADMIN") });

    T_CreateNew.setConnection(&DB_CreateNew);
    T_CreateNew.setParams(kTransactionParams);
    DB_CreateNew.setDefaultTransaction(&T_CreateNew);
    DB_CreateNew.setParams(DB_Admin.params());

    // Statements.
    IBSQL_Update.setConnection(&DB_Bild);
    IBSQL_Update.setTransaction(&T_Bild);
    // Trigger and procedure bodies use ":variable"; schema statements have no parameters.
    IBSQL_Update.setParamCheck(false);
    IBQ_simple.setConnection(&DB_Bild);
    IBQ_simple.setTransaction(&T_Bild);
    IBQ_Count.setConnection(&DB_Bild);
    IBQ_Count.setTransaction(&T_Bild);
    IBDS_Count.setConnection(&DB_Bild);
    IBDS_Count.setTransaction(&T_Bild);
    connect(&DB_Bild, &db::Connection::afterConnect, this, [this] { DB_BildAfterConnect(); });

    IBScript_Uni.setConnection(&DB_Admin);
    IBScript_Uni.setTransaction(&T_Admin);
    IBScript_Uni.setTerminator(QStringLiteral(";"));
    ibs_procedure.setConnection(&DB_Bild);
    ibs_procedure.setTransaction(&T_Bild);
    ibs_procedure.setTerminator(QStringLiteral("^"));

    IBT_Version.setConnection(&DB_Bild);
    IBT_Version.setTransaction(&T_Bild);
    IBT_Version.setTableName(QStringLiteral("VERSIONEN"));
    IBT_Version.setCachedUpdates(true);
    IBT_Setup.setConnection(&DB_Bild);
    IBT_Setup.setTransaction(&T_Bild);
    IBT_Setup.setTableName(QStringLiteral("SETUP"));

    IBQ_Benutzernamen.setConnection(&DB_Bild);
    IBQ_Benutzernamen.setTransaction(&T_Bild);
    IBQ_Benutzernamen.setSql(
        QStringList { QStringLiteral("select UT_USERNAME, UT_A_USERADMIN from USERTABLE") });

    IBQuery1.setConnection(&DB_Admin);
    IBQuery1.setTransaction(&T_Admin);
    IBQuery1.setSql(
        QStringList { QStringLiteral("select current_user, current_role from RDB$DATABASE") });

    // The creation scripts run on the new catalogue's connection; their text is set when a
    // catalogue is created (the first one names the new file).
    for (db::Script *script : { &IBS_CreateDatabase, &IBS_CreateTables, &IBS_CreateTrigger }) {
        script->setConnection(&DB_CreateNew);
        script->setTransaction(&T_CreateNew);
    }
    IBS_CreateDatabase.setTerminator(QStringLiteral(";"));
    IBS_CreateTables.setTerminator(QStringLiteral(";"));
    IBS_CreateTrigger.setTerminator(QStringLiteral("^"));

    // Picture datasets.
    IBDS_AlleBilder.setConnection(&DB_Bild);
    IBDS_AlleBilder.setTransaction(&T_Bild);
    {
        QStringList select { QStringLiteral("select *"), QStringLiteral("from"),
            QStringLiteral("BILDER LEFT JOIN USERGROUPS on"),
            QStringLiteral("B_USERGROUP_ID = UG_ID"), QStringLiteral("where"),
            QStringLiteral("B_PARENT_ID is null"), QStringLiteral("and") };
        select << visibilityRule() << QStringLiteral("order by B_PICTUREDATE, B_PICTURENAME");
        IBDS_AlleBilder.setSelectSql(select);
        // Mode 1 never changes a version link, so B_PARENT_ID stays out of its writes.
        setPictureWriteStatements(IBDS_AlleBilder, pictureColumns());
        IBDS_AlleBilder.setGeneratorField(QStringLiteral("B_ID"), QStringLiteral("B_ID_GEN"));
    }
    DS_AlleBilder.setDataset(&IBDS_AlleBilder);

    IBDS_ParseBilder.setConnection(&DB_Bild);
    IBDS_ParseBilder.setTransaction(&T_Bild);
    IBDS_ParseBilder.setSelectSql(
        { QStringLiteral("select B_ID,  B_KEYWORDS"), QStringLiteral("from Bilder") });
    IBDS_ParseBilder.setGeneratorField(QStringLiteral("B_ID"), QStringLiteral("B_ID_GEN"));
    DS_ParseBilder.setDataset(&IBDS_ParseBilder);

    // Keyword index.
    IBDS_Stichwortindex.setConnection(&DB_Bild);
    IBDS_Stichwortindex.setTransaction(&T_Bild);
    {
        QStringList select { QStringLiteral("select distinct"), QStringLiteral("swi_id,"),
            QStringLiteral("upper(SWI_Wort) F1,"), QStringLiteral("SWI_User,"),
            QStringLiteral("SWI_Wort,"), QStringLiteral("swi_count"), QStringLiteral("from"),
            QStringLiteral("STICHWORTINDEX"),
            QStringLiteral("LEFT JOIN Bild_2_SWI on SWI_ID = B2S_SWIID"),
            QStringLiteral("LEFT JOIN Bilder on B2S_BID = B_ID"), QStringLiteral("where") };
        select << visibilityRule() << QStringLiteral("order by 2");
        IBDS_Stichwortindex.setSelectSql(select);
    }
    IBDS_Stichwortindex.setInsertSql(
        { QStringLiteral("insert into STICHWORTINDEX (SWI_ID, SWI_USER, SWI_WORT, SWI_COUNT) "
                         "values (:SWI_ID, :SWI_USER, :SWI_WORT, :SWI_COUNT)") });
    IBDS_Stichwortindex.setModifySql(
        { QStringLiteral("update STICHWORTINDEX set SWI_USER = :SWI_USER, SWI_WORT = :SWI_WORT, "
                         "SWI_COUNT = :SWI_COUNT"),
            QStringLiteral("where SWI_ID = :OLD_SWI_ID") });
    IBDS_Stichwortindex.setDeleteSql({ QStringLiteral("delete from STICHWORTINDEX"),
        QStringLiteral("where SWI_ID = :OLD_SWI_ID") });
    IBDS_Stichwortindex.setRefreshSql(
        { QStringLiteral("select swi_id, upper(SWI_Wort) F1, SWI_User, SWI_Wort, swi_count"),
            QStringLiteral("from STICHWORTINDEX"), QStringLiteral("where SWI_ID = :SWI_ID") });
    IBDS_Stichwortindex.setGeneratorField(QStringLiteral("SWI_ID"), QStringLiteral("SWI_ID_GEN"));
    DS_Stichwortindex.setDataset(&IBDS_Stichwortindex);

    IBDS_B2Swi.setConnection(&DB_Bild);
    IBDS_B2Swi.setTransaction(&T_Bild);
    IBDS_B2Swi.setSelectSql({ QStringLiteral("Select * from Bild_2_SWI") });
    IBDS_B2Swi.setInsertSql({ QStringLiteral("insert into Bild_2_SWI (B2S_BID, B2S_SWIID) values "
                                             "(:B2S_BID, :B2S_SWIID)") });
    IBDS_B2Swi.setDeleteSql({ QStringLiteral("delete from BILD_2_SWI where B2S_BID = :OLD_B2S_BID "
                                             "and B2S_SWIID = :OLD_B2S_SWIID") });

    IBDS_B2Swi_SelectBild.setConnection(&DB_Bild);
    IBDS_B2Swi_SelectBild.setTransaction(&T_Bild);
    IBDS_B2Swi_SelectBild.setSelectSql(
        { QStringLiteral("select * from BILD_2_SWI"), QStringLiteral("left join  STICHWORTINDEX"),
            QStringLiteral("on B2S_SWIID=SWI_ID"), QStringLiteral("where B2S_BID=:B_ID") });
    IBDS_B2Swi_SelectBild.setDeleteSql({ QStringLiteral("delete from BILD_2_SWI where B2S_BID = "
                                                        ":OLD_B2S_BID and B2S_SWIID = "
                                                        ":OLD_B2S_SWIID") });
    IBDS_B2Swi_SelectBild.setDataSource(&DS_AlleBilder);

    // Shared settings and schemas.
    IBDS_SetupFields.setConnection(&DB_Bild);
    IBDS_SetupFields.setTransaction(&T_Bild);
    IBDS_SetupFields.setSelectSql({ QStringLiteral("select * from Setupfields") });
    IBDS_SetupFields.setInsertSql(
        { QStringLiteral("insert into SETUPFIELDS (SF_ID, SF_NAME, SF_VALUE, SF_USER)"),
            QStringLiteral("values (:SF_ID, :SF_NAME, :SF_VALUE, :SF_USER)") });
    IBDS_SetupFields.setModifySql(
        { QStringLiteral("update SETUPFIELDS set SF_ID = :SF_ID, SF_NAME = :SF_NAME, "
                         "SF_VALUE = :SF_VALUE, SF_USER = :SF_USER"),
            QStringLiteral("where SF_ID = :OLD_SF_ID") });
    IBDS_SetupFields.setDeleteSql(
        { QStringLiteral("delete from SETUPFIELDS"), QStringLiteral("where SF_ID = :OLD_SF_ID") });
    IBDS_SetupFields.setRefreshSql(
        { QStringLiteral("select * from SETUPFIELDS"), QStringLiteral("where SF_ID = :SF_ID") });
    IBDS_SetupFields.setGeneratorField(QStringLiteral("SF_ID"), QStringLiteral("SF_ID_GEN"));

    IBDS_XSD.setConnection(&DB_Bild);
    IBDS_XSD.setTransaction(&T_Bild);
    IBDS_XSD.setSelectSql({ QStringLiteral("select * from XML_Schema") });
    IBDS_XSD.setInsertSql(
        { QStringLiteral("insert into XML_SCHEMA (XS_ID, XS_CREATEDATE, XS_CREATEUSER, "
                         "XS_CHANGEDATE, XS_CHANGEUSER, XS_BEZEICHNUNG, XS_STICHWORTTAG, "
                         "XS_SCHEMA, XS_TRANSFORMATION)"),
            QStringLiteral("values (:XS_ID, :XS_CREATEDATE, :XS_CREATEUSER, :XS_CHANGEDATE, "
                           ":XS_CHANGEUSER, :XS_BEZEICHNUNG, :XS_STICHWORTTAG, :XS_SCHEMA, "
                           ":XS_TRANSFORMATION)") });
    IBDS_XSD.setModifySql(
        { QStringLiteral("update XML_SCHEMA set XS_BEZEICHNUNG = :XS_BEZEICHNUNG, "
                         "XS_STICHWORTTAG = :XS_STICHWORTTAG, XS_SCHEMA = :XS_SCHEMA, "
                         "XS_TRANSFORMATION = :XS_TRANSFORMATION"),
            QStringLiteral("where XS_ID = :OLD_XS_ID") });
    IBDS_XSD.setDeleteSql(
        { QStringLiteral("delete from XML_SCHEMA"), QStringLiteral("where XS_ID = :OLD_XS_ID") });
    IBDS_XSD.setRefreshSql(
        { QStringLiteral("select * from XML_SCHEMA"), QStringLiteral("where XS_ID = :XS_ID") });
    IBDS_XSD.setGeneratorField(QStringLiteral("XS_ID"), QStringLiteral("XS_ID_GEN"));
    DS_XSD.setDataset(&IBDS_XSD);
}

int TDM::QueryCountRecords(db::Dataset &SourceDataSet)
{
    static const QRegularExpression pattern(
        QStringLiteral("(?i)(select\\s*?)(.*?)(\\s*from.*?)(order by.*)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QString text = SourceDataSet.selectSql().join(QLatin1Char('\n'));
    const QRegularExpressionMatch match = pattern.match(text);
    QString count;
    if (match.hasMatch())
        count = match.captured(1) + QStringLiteral(" count(*) Anzahl") + match.captured(3);
    IBQ_Count.close();
    IBQ_Count.setSql(count);
    db::Params &source = SourceDataSet.params();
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
    IBDS_Count.setSelectSql({ QStringLiteral("select count(*) Anzahl from (")
        + SourceDataSet.selectSql().join(QLatin1Char('\n')) + QStringLiteral(")") });
    db::Params &source = SourceDataSet.params();
    db::Params &target = IBDS_Count.params();
    for (int i = 0; i < source.count() && i < target.count(); ++i)
        target[i].setValue(source[i].value());
    IBDS_Count.open();
    const int result = IBDS_Count.fieldByName(QStringLiteral("Anzahl")).asInteger();
    IBDS_Count.close();
    return result;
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
        ods = QStringLiteral("%1.%2")
                  .arg(query.field(0).asInteger())
                  .arg(query.field(1).asInteger())
                  .toDouble();
        query.close();
    }
    return std::round(ods * 10.0) / 10.0;
}

void TDM::DB_BildAfterConnect()
{
    const double ods = OdsVersion();
    if (F_Main)
        F_Main->ODS_Version = ods;
    say(1, QStringLiteral("[M02 0038] ODS-Version: ") + QString::number(ods));
}

void TDM::WriteGlobalSetupString(
    const QString &FieldName, const QString &FieldValue, const QString &UserName)
{
    if (!IBDS_SetupFields.active())
        IBDS_SetupFields.open();
    const bool found = IBDS_SetupFields.locate(QStringLiteral("SF_NAME;SF_USER"),
        QVariantList { FieldName, UserName }, db::Dataset::CaseInsensitive);
    if (found) {
        IBDS_SetupFields.edit();
    } else {
        IBDS_SetupFields.append();
        IBDS_SetupFields.fieldByName(QStringLiteral("SF_NAME")).setString(FieldName);
        IBDS_SetupFields.fieldByName(QStringLiteral("SF_USER")).setString(UserName);
    }
    IBDS_SetupFields.fieldByName(QStringLiteral("SF_VALUE")).setString(FieldValue);
    IBDS_SetupFields.post();
    IBDS_SetupFields.transaction()->commitRetaining();
}
