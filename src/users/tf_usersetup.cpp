#include "users/tf_usersetup.h"

#include "database/tdm.h"
#include "mainwindow/tf_main.h"

#include <QRegularExpression>

#include <memory>

TF_UserSetup *F_UserSetup = nullptr;

namespace {

// Everything a program user reads or writes, named as the catalogue's statements write them.
const QStringList kTables = {
    QStringLiteral("BILDER"),
    QStringLiteral("USERTABLE"),
    QStringLiteral("DIRECTORIES"),
    QStringLiteral("VERSIONEN"),
    QStringLiteral("ARCHIVMEDIEN"),
    QStringLiteral("ADDITIONALWORDS"),
    QStringLiteral("FOLDERS"),
    QStringLiteral("PICTURE_IN_FOLDER"),
    QStringLiteral("STICHWORTINDEX"),
    QStringLiteral("SETUP"),
    QStringLiteral("USERGROUPS"),
    QStringLiteral("USER_2_GROUPS"),
    QStringLiteral("BILD_2_SWI"),
    QStringLiteral("SetupFields"),
    QStringLiteral("XML_SCHEMA"),
    QStringLiteral("Bild2AM"),
    QStringLiteral("Dir2AM"),
    QStringLiteral("GPSTracks"),
    QStringLiteral("GPSWaypoints"),
    QStringLiteral("KEYWORDTREES"),
};
const QStringList kProcedures = { QStringLiteral("get_key"), QStringLiteral("GetCountTable") };
// Since this server generation a generator needs its own usage right; every new row of the
// program takes its key from one of these.
const QStringList kGenerators = {
    QStringLiteral("AM_CD_NUMMER_GEN"),
    QStringLiteral("AM_ID_GEN"),
    QStringLiteral("AW_ID_GEN"),
    QStringLiteral("B_ID_GEN"),
    QStringLiteral("DIR_ID_GEN"),
    QStringLiteral("F_ID_GEN"),
    QStringLiteral("PIF_ID_GEN"),
    QStringLiteral("SF_ID_GEN"),
    QStringLiteral("SWI_ID_GEN"),
    QStringLiteral("U2G_ID_GEN"),
    QStringLiteral("UG_ID_GEN"),
    QStringLiteral("UT_ID_GEN"),
    QStringLiteral("VE_ID_GEN"),
    QStringLiteral("XS_ID_GEN"),
    QStringLiteral("GPST_ID_GEN"),
    QStringLiteral("GPSW_ID_GEN"),
    QStringLiteral("KWT_ID_GEN"),
};

bool listed(const QStringList &existing, const QString &name)
{
    return existing.contains(name.toUpper());
}

QStringList namesOf(db::Connection &connection, db::Transaction &transaction, const char *sql)
{
    QStringList names;
    db::Query query(&connection, &transaction);
    query.setSql(QString::fromLatin1(sql));
    query.open();
    while (!query.eof()) {
        names << query.field(0).asString().trimmed().toUpper();
        query.next();
    }
    query.close();
    return names;
}

void runScript(db::Connection &connection, db::Transaction &transaction, const QStringList &lines)
{
    db::Script script(&connection, &transaction);
    script.setTerminator(QStringLiteral(";"));
    script.setSql(lines);
    script.execute();
}

} // namespace

InvalidUserName::InvalidUserName(const QString &name)
    : std::runtime_error(QStringLiteral("Der Benutzername \"%1\" ist kein gültiger Bezeichner.")
                             .arg(name)
                             .toStdString())
{ }

TF_UserSetup::TF_UserSetup(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_UserSetup"));
    if (!F_UserSetup)
        F_UserSetup = this;
}

TF_UserSetup::~TF_UserSetup()
{
    if (F_UserSetup == this)
        F_UserSetup = nullptr;
}

bool TF_UserSetup::IsValidUserIdentifier(const QString &UserName)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    return pattern.match(UserName).hasMatch();
}

QStringList TF_UserSetup::GrantStatements(const QString &UserName, bool AdminOption,
    const QString &Grantor, const QStringList &ExistingTables,
    const QStringList &ExistingProcedures, const QStringList &ExistingGenerators)
{
    const QString option = AdminOption ? QStringLiteral(" with grant option ") : QString();
    QStringList statements;
    for (const QString &table : kTables) {
        if (listed(ExistingTables, table))
            statements << QStringLiteral("GRANT ALL on ") + table + QStringLiteral(" to ")
                    + UserName + option + Grantor + QLatin1Char(';');
    }
    for (const QString &procedure : kProcedures) {
        if (listed(ExistingProcedures, procedure))
            statements << QStringLiteral("GRANT EXECUTE on PROCEDURE ") + procedure
                    + QStringLiteral(" to ") + UserName + option + Grantor + QLatin1Char(';');
    }
    for (const QString &generator : kGenerators) {
        if (listed(ExistingGenerators, generator))
            statements << QStringLiteral("GRANT USAGE on GENERATOR ") + generator
                    + QStringLiteral(" to ") + UserName + option + Grantor + QLatin1Char(';');
    }
    return statements;
}

void TF_UserSetup::GrantToUser(const QString &UserName, bool AdminOption)
{
    if (!IsValidUserIdentifier(UserName))
        throw InvalidUserName(UserName);

    TDM &dm = *DM;
    const QString sessionUser
        = F_Main && !F_Main->User_Name.isEmpty() ? F_Main->User_Name : dm.DB_Bild.userName();
    const QString sessionPassword
        = F_Main && !F_Main->User_Name.isEmpty() ? F_Main->User_Password : dm.DB_Bild.password();
    const double ods = F_Main && F_Main->ODS_Version > 0 ? F_Main->ODS_Version : dm.OdsVersion();
    const bool adminConnection = ods >= 11.2 - 1e-9;

    db::Connection *connection = &dm.DB_Bild;
    db::Transaction *transaction = &dm.T_Bild;
    QString grantor;
    // Whatever happens, the administrator connection does not stay open. Only a failed run
    // reaches this with the connection still open: its work is rolled back, so that a failure
    // after the "REVOKE ALL" does not leave the user without the rights held before.
    struct AdminGuard
    {
        TDM &dm;
        ~AdminGuard()
        {
            try {
                if (dm.DB_Admin.connected()) {
                    if (dm.T_Admin.inTransaction())
                        dm.T_Admin.rollback();
                    dm.DB_Admin.close();
                }
            } catch (...) { }
        }
    } guard { dm };

    if (adminConnection) {
        dm.DB_Admin.close();
        dm.DB_Admin.setDatabaseName(dm.DB_Bild.databaseName());
        dm.DB_Admin.setParams({ QStringLiteral("user_name=") + sessionUser,
            QStringLiteral("password=") + sessionPassword,
            QStringLiteral("sql_role_name=RDB$ADMIN") });
        dm.DB_Admin.open();
        dm.T_Admin.start();
        dm.IBQuery1.open();
        dm.IBQuery1.close();
        grantor = QStringLiteral(" granted by SYSDBA");
        connection = &dm.DB_Admin;
        transaction = &dm.T_Admin;
        runScript(*connection, *transaction,
            { QStringLiteral("REVOKE ALL on ALL from ") + UserName + QLatin1Char(';') });
    }

    const QStringList tables = namesOf(*connection, *transaction,
        "select RDB$RELATION_NAME from RDB$RELATIONS where "
        "coalesce(RDB$SYSTEM_FLAG, 0) = 0");
    const QStringList procedures = namesOf(*connection, *transaction,
        "select RDB$PROCEDURE_NAME from RDB$PROCEDURES where "
        "coalesce(RDB$SYSTEM_FLAG, 0) = 0");
    const QStringList generators = namesOf(*connection, *transaction,
        "select RDB$GENERATOR_NAME from RDB$GENERATORS where "
        "coalesce(RDB$SYSTEM_FLAG, 0) = 0");
    for (const QString &statement :
        GrantStatements(UserName, AdminOption, grantor, tables, procedures, generators))
        runScript(*connection, *transaction, { statement });

    if (adminConnection) {
        try {
            if (AdminOption)
                runScript(*connection, *transaction,
                    { QStringLiteral("GRANT RDB$ADMIN to USER ") + UserName
                            + QStringLiteral(" WITH ADMIN OPTION;"),
                        QStringLiteral("ALTER USER ") + UserName
                            + QStringLiteral(" GRANT ADMIN ROLE;") });
            else
                runScript(*connection, *transaction,
                    { QStringLiteral("REVOKE RDB$ADMIN from USER ") + UserName + QLatin1Char(';'),
                        QStringLiteral("ALTER USER ") + UserName
                            + QStringLiteral(" REVOKE ADMIN ROLE;") });
        } catch (const db::DatabaseError &) {
            // The role and the server-wide administrator flag are extras; a server that refuses
            // them leaves the table rights in place.
        }
    }
    if (dm.DB_Admin.connected()) {
        dm.T_Admin.commit();
        dm.DB_Admin.close();
    }
    say(2, QStringLiteral("[M06 0007] GRANT für - Benutzer: ") + UserName);
}
