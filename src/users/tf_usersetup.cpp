/*
 * Administers the program's users. The grid, edits and right checkboxes are bound to DM->DS_User;
 * the check list shows the user's groups from IBDS_User2Groups and writes each change through
 * IBDS_U2G_Edit; and the combo writes UT_UGMAIN_ID. Static helpers check a user name against the
 * server's identifier rules, build and run the GRANT and REVOKE statements for a user, split a
 * database name for the security service IBSecurity, and look a user up on the server. A show the
 * program asks for opens the four datasets and calls UserScrolled, which clears the password edits
 * and refills the check list and combo; m_filling keeps list refills from writing back.
 */
#include "users/tf_usersetup.h"

#include "controls/formplacement.h"
#include "database/tdm.h"
#include "platform/db/databaseerror.h"
#include "platform/db/datasettablemodel.h"
#include "platform/db/fieldlink.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "session/session.h"
#include "users/datasetactions.h"

#include "ui_tf_usersetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QShowEvent>
#include <QTableView>

#include <memory>

// The first instance built becomes F_UserSetup; later ones leave it pointing at the first.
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
// Procedures and generators, like tables, get a grant only when the catalogue read in GrantToUser
// lists them.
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

// existing holds upper-case names as namesOf returns them, so the entry is upper-cased too:
// "SetupFields" matches a stored "SETUPFIELDS".
bool listed(const QStringList &existing, const QString &name)
{
    return existing.contains(name.toUpper());
}

// Collects the first column of every row of sql, trimmed and upper-cased for listed(); no rows
// give an empty list. The query runs in the given transaction, so on the admin path it reads
// through the admin connection.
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

// Runs lines as one script; every statement built in this file ends in ";", the terminator set
// here, so a list of two lines runs as two statements.
void runScript(db::Connection &connection, db::Transaction &transaction, const QStringList &lines)
{
    db::Script script(&connection, &transaction);
    script.setTerminator(QStringLiteral(";"));
    script.setSql(lines);
    script.execute();
}

} // namespace

// The text is UserNameProblem's for the name, or a generic "no valid identifier" text when the
// name has no problem, so the exception never carries an empty message.
InvalidUserName::InvalidUserName(const QString &name)
    : std::runtime_error(TF_UserSetup::UserNameProblem(name).isEmpty()
              ? QStringLiteral("Der Benutzername \"%1\" ist kein gültiger Bezeichner.")
                    .arg(name)
                    .toStdString()
              : TF_UserSetup::UserNameProblem(name).toStdString())
{ }

namespace {

const QString kSysdba = QStringLiteral("SYSDBA");
// 11.2 has no exact double, so a version read as 11.2 may come out a hair below it; taking 1e-9
// off lets such a value still count as 11.2 in the >= and < tests, while 11.1 stays below.
constexpr double kOdsWithAdminRole = 11.2 - 1e-9;

} // namespace

TF_UserSetup::TF_UserSetup(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TF_UserSetup>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_UserSetup"));
    E_User = ui->E_User;
    E_FirstName = ui->E_FirstName;
    E_LastName = ui->E_LastName;
    DBLCB_MainGroup = ui->DBLCB_MainGroup;
    E_Password = ui->E_Password;
    E_Passwort2 = ui->E_Passwort2;
    DBCB_Setup = ui->DBCB_Setup;
    DBCB_ViewAll = ui->DBCB_ViewAll;
    DBCB_Erase = ui->DBCB_Erase;
    DBCB_EraseAll = ui->DBCB_EraseAll;
    DBCB_Archivstruktur = ui->DBCB_Archivstruktur;
    DBCB_Insert = ui->DBCB_Insert;
    DBCB_UserAdmin = ui->DBCB_UserAdmin;
    CLB_U2G = ui->CLB_U2G;
    DBGrid1 = ui->DBGrid1;
    B_Close = ui->B_Close;

    connect(B_Close, &QPushButton::clicked, this, &TF_UserSetup::B_CloseClick);
    // Only typing counts as a new password; the window clearing the edit does not.
    connect(E_Password, &QLineEdit::textEdited, this, [this] { Passwd_changed = true; });
    // Login names are server user names, kept in upper case.
    connect(E_User, &QLineEdit::textEdited, this, [this](const QString &text) {
        // setText does not emit textEdited, so this rewrite does not call the lambda again; the
        // cursor is put back because setText moves it to the end. Typing "anna" shows "ANNA" with
        // the cursor where it was.
        if (text != text.toUpper()) {
            const int cursor = E_User->cursorPosition();
            E_User->setText(text.toUpper());
            E_User->setCursorPosition(cursor);
        }
    });
    // itemChanged also fires for setData and setCheckState from code; CLB_U2GClickCheck sorts
    // those out through m_filling and MemberRole.
    connect(CLB_U2G, &QListWidget::itemChanged, this, &TF_UserSetup::CLB_U2GClickCheck);

    // Without DM nothing is bound, Actions stays null, and the combo's lambda, which uses DM, is
    // never connected.
    if (DM) {
        db::DataSource *users = &DM->DS_User;
        new db::LineEditLink(E_User, users, QStringLiteral("UT_USERNAME"));
        new db::LineEditLink(E_FirstName, users, QStringLiteral("UT_FIRSTNAME"));
        new db::LineEditLink(E_LastName, users, QStringLiteral("UT_LASTNAME"));
        // Each checkbox is bound to the named UT_A_ field of the current user row.
        const std::pair<QCheckBox *, const char *> flags[] = {
            { DBCB_Setup, "UT_A_SETUP" },
            { DBCB_ViewAll, "UT_A_VIEWALL" },
            { DBCB_Erase, "UT_A_ERASE" },
            { DBCB_EraseAll, "UT_A_ERASEALL" },
            { DBCB_Archivstruktur, "UT_A_ARCHIVSTRUKTUR" },
            { DBCB_Insert, "UT_A_INSERT" },
            { DBCB_UserAdmin, "UT_A_USERADMIN" },
        };
        for (const auto &[box, field] : flags)
            new db::CheckBoxLink(box, users, QString::fromLatin1(field));

        m_model = new db::DataSetTableModel(users, this);
        m_model->setColumns({ QStringLiteral("UT_USERNAME"), QStringLiteral("UT_FIRSTNAME"),
                                QStringLiteral("UT_LASTNAME") },
            { QStringLiteral("Benutzer"), QStringLiteral("Vorname"), QStringLiteral("Nachname") });
        LinkGridToDataset(DBGrid1, m_model);
        // Each dataChanged of the user source rebuilds the main-group combo from the current row.
        connect(users, &db::DataSource::dataChanged, this, &TF_UserSetup::ShowMainGroup);
        // activated comes only from the user's choice, not from ShowMainGroup's setCurrentIndex.
        // The item's data is the group's UG_ID put there by ShowMainGroup; a Browse row is
        // switched to Edit first, and an inactive dataset or index -1 writes nothing.
        connect(DBLCB_MainGroup, &QComboBox::activated, this, [this](int index) {
            db::Dataset &ds = DM->IBDS_User;
            if (index < 0 || ds.state() == db::Dataset::Inactive)
                return;
            if (ds.state() == db::Dataset::Browse)
                ds.edit();
            ds.fieldByName(QStringLiteral("UT_UGMAIN_ID"))
                .setValue(DBLCB_MainGroup->itemData(index));
        });
        // The user dataset's handlers commit once the server user is in step; a row whose
        // server work failed stays posted in the open transaction.
        Actions = new DatasetActions(&DM->IBDS_User, nullptr, ui->toolbarLayout, this);
    }

    say(2, QStringLiteral("[M03 0001] Formular UserSetup erzeugt"));
    if (!F_UserSetup)
        F_UserSetup = this;
}

TF_UserSetup::~TF_UserSetup()
{
    if (F_UserSetup == this)
        F_UserSetup = nullptr;
}

namespace {

// The server's reserved words, and the grantee kinds that would change what a GRANT means.
// A user of one of these names could not be addressed unquoted, and PUBLIC stands for every
// account of the server.
const QSet<QString> &reservedUserNames()
{
    // Built once on the first call; C++ runs a local static's initialiser a single time, even
    // across threads.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char *word : { "ADD", "ADMIN", "ALL", "ALTER", "AND", "ANY", "AS", "AT", "AVG",
                 "BEGIN", "BETWEEN", "BIGINT", "BIT_LENGTH", "BLOB", "BOOLEAN", "BOTH", "BY",
                 "CASE", "CAST", "CHAR", "CHAR_LENGTH", "CHARACTER", "CHARACTER_LENGTH", "CHECK",
                 "CLOSE", "COLLATE", "COLUMN", "COMMIT", "CONNECT", "CONSTRAINT", "CORR", "COUNT",
                 "COVAR_POP", "COVAR_SAMP", "CREATE", "CROSS", "CURRENT", "CURRENT_CONNECTION",
                 "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
                 "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEC", "DECIMAL",
                 "DECLARE", "DEFAULT", "DELETE", "DELETING", "DETERMINISTIC", "DISCONNECT",
                 "DISTINCT", "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXECUTE", "EXISTS",
                 "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FILTER", "FLOAT", "FOR", "FOREIGN",
                 "FROM", "FULL", "FUNCTION", "GDSCODE", "GLOBAL", "GRANT", "GROUP", "HAVING",
                 "HOUR", "IN", "INDEX", "INNER", "INSENSITIVE", "INSERT", "INSERTING", "INT",
                 "INTEGER", "INTO", "IS", "JOIN", "LEADING", "LEFT", "LIKE", "LONG", "LOWER", "MAX",
                 "MERGE", "MIN", "MINUTE", "MONTH", "NATIONAL", "NATURAL", "NCHAR", "NO", "NOT",
                 "NULL", "NUMERIC", "OCTET_LENGTH", "OF", "OFFSET", "ON", "ONLY", "OPEN", "OR",
                 "ORDER", "OUTER", "OVER", "PARAMETER", "PLAN", "POSITION", "POST_EVENT",
                 "PRECISION", "PRIMARY", "PROCEDURE", "REAL", "RECORD_VERSION", "RECREATE",
                 "RECURSIVE", "REFERENCES", "REGR_AVGX", "REGR_AVGY", "REGR_COUNT",
                 "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE", "REGR_SXX", "REGR_SXY", "REGR_SYY",
                 "RELEASE", "RETURN", "RETURNING_VALUES", "RETURNS", "REVOKE", "RIGHT", "ROLLBACK",
                 "ROW", "ROW_COUNT", "ROWS", "SAVEPOINT", "SCROLL", "SECOND", "SELECT",
                 "SENSITIVE", "SET", "SIMILAR", "SMALLINT", "SOME", "SQLCODE", "SQLSTATE", "START",
                 "STDDEV_POP", "STDDEV_SAMP", "SUM", "TABLE", "THEN", "TIME", "TIMESTAMP", "TO",
                 "TRAILING", "TRIGGER", "TRIM", "TRUE", "UNION", "UNIQUE", "UNKNOWN", "UPDATE",
                 "UPDATING", "UPPER", "USER", "USING", "VALUE", "VALUES", "VAR_POP", "VAR_SAMP",
                 "VARCHAR", "VARIABLE", "VARYING", "VIEW", "WHEN", "WHERE", "WHILE", "WITH", "YEAR",
                 // Grantees of another kind and the account that stands for all accounts.
                 "PUBLIC", "ROLE", "PACKAGE", "GENERATOR", "SEQUENCE" })
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return names;
}

} // namespace

// Returns an empty string for a usable name and otherwise the German text to show. The pattern
// asks for a letter, then up to 30 letters, digits, "_" or "$", so at most 31 characters: "ANNA_1"
// passes, "1ANNA" and "ANNA-B" do not. A name the pattern accepts is then upper-cased and refused
// if it starts with a system prefix or is a reserved word, so "select" and "rdb$x" fail too.
QString TF_UserSetup::UserNameProblem(const QString &UserName)
{
    // \z, not $: "$" would also accept a name followed by a line break.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z][A-Za-z0-9_$]{0,30}\\z"));
    if (!pattern.match(UserName).hasMatch())
        return QStringLiteral("Der Benutzername \"%1\" ist kein gültiger Bezeichner.")
            .arg(UserName);
    const QString upper = UserName.toUpper();
    if (upper.startsWith(QLatin1String("RDB$")) || upper.startsWith(QLatin1String("MON$"))
        || upper.startsWith(QLatin1String("SEC$")) || reservedUserNames().contains(upper))
        return QStringLiteral("Der Benutzername \"%1\" ist ein reservierter Name des "
                              "Datenbankservers und kann nicht verwendet werden.")
            .arg(UserName);
    return {};
}

bool TF_UserSetup::IsValidUserIdentifier(const QString &UserName)
{
    return UserNameProblem(UserName).isEmpty();
}

// Builds one statement for each listed table, procedure and generator that also appears in the
// matching Existing list; anything absent is skipped, so empty lists give no statements. Option
// and Grantor are appended as given: ("ANNA", true, " granted by SYSDBA", {"BILDER"}, {}, {})
// yields "GRANT ALL on BILDER to ANNA with grant option  granted by SYSDBA;". Names go in
// unquoted; GrantToUser checks the name before calling.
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

// An empty session user name counts as no session, and then the main connection's login is used;
// SessionPassword makes the same test on the name, so user and password always come from the same
// place.
QString TF_UserSetup::SessionUser()
{
    return CurrentSession && !CurrentSession->User_Name.isEmpty() ? CurrentSession->User_Name
                                                                  : DM->DB_Bild.userName();
}

QString TF_UserSetup::SessionPassword()
{
    return CurrentSession && !CurrentSession->User_Name.isEmpty() ? CurrentSession->User_Password
                                                                  : DM->DB_Bild.password();
}

// A session ODS of 0 or less counts as unknown, and the catalogue's own version is asked instead.
double TF_UserSetup::SessionOdsVersion()
{
    return CurrentSession && CurrentSession->ODS_Version > 0 ? CurrentSession->ODS_Version
                                                             : DM->OdsVersion();
}

// SYSDBA is recognised in any letter case; any other user needs the session's user-administration
// flag.
bool TF_UserSetup::SessionMayAdministerUsers()
{
    return SessionUser().toUpper() == kSysdba
        || (CurrentSession && CurrentSession->User_Allow_UserAdmin);
}

// Reopens DB_Admin from closed on the catalogue of DB_Bild, with the session's login in the
// RDB$ADMIN role, then starts T_Admin and opens and closes IBQuery1. Any failure throws to the
// caller; in GrantToUser the AdminGuard is already in place to close DB_Admin.
void TF_UserSetup::OpenAdminConnection()
{
    TDM &dm = *DM;
    dm.DB_Admin.close();
    dm.DB_Admin.setDatabaseName(dm.DB_Bild.databaseName());
    dm.DB_Admin.setParams({ QStringLiteral("user_name=") + SessionUser(),
        QStringLiteral("password=") + SessionPassword(),
        QStringLiteral("sql_role_name=RDB$ADMIN") });
    dm.DB_Admin.open();
    dm.T_Admin.start();
    dm.IBQuery1.open();
    dm.IBQuery1.close();
}

namespace {

// Whatever happens, the administrator connection does not stay open. Only a failed run
// reaches this with the connection still open: its work is rolled back, so that a failure
// after a "REVOKE ALL" does not leave the user without the rights held before.
struct AdminGuard
{
    TDM &dm;
    // Swallows every exception: it may run while another exception is unwinding, and throwing then
    // would end the program.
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
};

} // namespace

// From ODS 11.2 the work runs on the admin connection: existing rights are revoked first, the
// grants carry " granted by SYSDBA", the RDB$ADMIN role follows AdminOption, and everything is
// committed at the end. Below 11.2 only the grants run, on DB_Bild within T_Bild, with no revoke,
// grantor or commit here.
void TF_UserSetup::GrantToUser(const QString &UserName, bool AdminOption)
{
    if (!IsValidUserIdentifier(UserName))
        throw InvalidUserName(UserName);

    TDM &dm = *DM;
    const bool adminConnection = SessionOdsVersion() >= kOdsWithAdminRole;

    db::Connection *connection = &dm.DB_Bild;
    db::Transaction *transaction = &dm.T_Bild;
    QString grantor;
    // Declared before OpenAdminConnection so that a failure anywhere from here on rolls back and
    // closes DB_Admin; after the commit below it finds the connection closed and does nothing.
    AdminGuard guard { dm };

    if (adminConnection) {
        OpenAdminConnection();
        grantor = QStringLiteral(" granted by SYSDBA");
        connection = &dm.DB_Admin;
        transaction = &dm.T_Admin;
    }

    // Only objects the catalogue has are named, so a missing table drops out of the statements
    // instead of failing the script.
    const QStringList tables = namesOf(*connection, *transaction,
        "select RDB$RELATION_NAME from RDB$RELATIONS where "
        "coalesce(RDB$SYSTEM_FLAG, 0) = 0");
    const QStringList procedures = namesOf(*connection, *transaction,
        "select RDB$PROCEDURE_NAME from RDB$PROCEDURES where "
        "coalesce(RDB$SYSTEM_FLAG, 0) = 0");
    const QStringList generators = namesOf(*connection, *transaction,
        "select RDB$GENERATOR_NAME from RDB$GENERATORS where "
        "coalesce(RDB$SYSTEM_FLAG, 0) = 0");

    if (adminConnection) {
        // Revoking everything first means a right granted earlier, such as a grant option that
        // AdminOption no longer asks for, does not survive the grants below.
        try {
            runScript(*connection, *transaction,
                { QStringLiteral("REVOKE ALL on ALL from ") + UserName + QLatin1Char(';') });
        } catch (const db::DatabaseError &) {
            // "REVOKE ALL on ALL" looks the user up in the engine's security database, which
            // the embedded engine of an ordinary account may not open (it is the machine
            // server's). Object by object the rights go all the same, and without it.
            if (!db::DatabaseName::parse(connection->databaseName()).isLocal())
                throw;
            // These loops revoke on every non-system object read above, not only on the program's
            // lists.
            for (const QString &table : tables)
                runScript(*connection, *transaction,
                    { QStringLiteral("REVOKE ALL on ") + table + QStringLiteral(" from ")
                        + UserName + QLatin1Char(';') });
            for (const QString &procedure : procedures)
                runScript(*connection, *transaction,
                    { QStringLiteral("REVOKE EXECUTE on PROCEDURE ") + procedure
                        + QStringLiteral(" from ") + UserName + QLatin1Char(';') });
            for (const QString &generator : generators)
                runScript(*connection, *transaction,
                    { QStringLiteral("REVOKE USAGE on GENERATOR ") + generator
                        + QStringLiteral(" from ") + UserName + QLatin1Char(';') });
        }
    }
    // Each statement runs as its own script, so the first refused grant throws; on the admin path
    // the guard then rolls back the whole admin transaction.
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
    // On the admin path this commits revokes and grants together and closes DB_Admin; on the
    // DB_Bild path the statements stay in T_Bild for whoever commits it.
    if (dm.DB_Admin.connected()) {
        dm.T_Admin.commit();
        dm.DB_Admin.close();
    }
    say(2, QStringLiteral("[M06 0007] GRANT für - Benutzer: ") + UserName);
}

// For a named-pipe name, the text after the leading two backslashes up to the next one is the
// server: "\\srv\d\pics.fdb" gives server "srv" and path "d\pics.fdb". Otherwise a colon after the
// second character means a remote name: "srv:/data/pics.fdb" is TCP/IP with server "srv", and a
// name with "@" such as "srv@vol:pics" is SPX with the text before "@" as server. "C:\pics.fdb"
// and names without a colon keep SplitName's default protocol and server and become the path.
TF_UserSetup::SplitName TF_UserSetup::SplitDatabaseName(const QString &DatabaseName)
{
    SplitName split;
    if (DatabaseName.contains(QStringLiteral("\\\\"))) {
        const QString rest = DatabaseName.mid(2);
        const int slash = rest.indexOf(QLatin1Char('\\'));
        // The error carries code 0, the code this layer uses for its own errors.
        if (slash < 0)
            throw db::DatabaseError(0,
                QStringLiteral("Ungültiger Datenbankname für eine Named-Pipe-Verbindung: ")
                    + DatabaseName);
        split.Protocol = db::Service::NamedPipes;
        split.Server = rest.left(slash);
        split.Path = rest.mid(slash + 1);
        return split;
    }
    const int colon = DatabaseName.indexOf(QLatin1Char(':'));
    // A colon second is a drive letter ("C:\..."): a local name.
    if (colon >= 0 && colon != 1) {
        const int at = DatabaseName.indexOf(QLatin1Char('@'));
        if (at >= 0) {
            split.Protocol = db::Service::Spx;
            split.Server = DatabaseName.left(at);
            split.Path = DatabaseName.mid(at + 1);
        } else {
            split.Protocol = db::Service::TcpIp;
            split.Server = DatabaseName.left(colon);
            split.Path = DatabaseName.mid(colon + 1);
        }
        return split;
    }
    split.Path = DatabaseName;
    return split;
}

bool TF_UserSetup::SetSecurityService()
{
    const SplitName split = SplitDatabaseName(DM->DB_Bild.databaseName());
    bool allowed = true;
    // Below ODS 11.2 only SYSDBA may use the service; from 11.2 any user is passed on to the
    // server, which then accepts or refuses.
    if (SessionUser().toUpper() != kSysdba && SessionOdsVersion() < kOdsWithAdminRole) {
        dialogs::MessageDlg(QStringLiteral("Nur der Benutzer SYSDBA verfügt über die nötigen "
                                           "Rechte bei Datenbanken mit OSD < 11.2"),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        say(2,
            QStringLiteral(
                "[M06 0002] Datenbank - Security Service einrichten nur als SYSDBA möglich!"));
        // A refused setup keeps IBSecurity's earlier parameters but still sets protocol and server
        // below; checkuser stops on the false result.
        allowed = false;
    } else {
        QStringList params { QStringLiteral("user_name=") + SessionUser(),
            QStringLiteral("password=") + SessionPassword() };
        // A user administrator other than SYSDBA may change server users only in the
        // administrator role; without it the server refuses every change.
        if (SessionUser().toUpper() != kSysdba)
            params << QStringLiteral("sql_role_name=RDB$ADMIN");
        IBSecurity.setParams(params);
        say(2, QStringLiteral("[M06 0001] Datenbank - Security Service einrichten"));
    }
    IBSecurity.setProtocol(split.Protocol);
    IBSecurity.setServerName(split.Server);
    return allowed;
}

// Looks TestUserName up in the server's user list, ignoring case, and copies the match into Found
// when Found is given. Below ODS 11.2 the lookup is logged and a failing list throws; from 11.2 a
// failing list counts as not found. False also comes back when SetSecurityService refuses.
bool TF_UserSetup::checkuser(const QString &TestUserName, db::ServerUser *Found)
{
    if (!SetSecurityService())
        return false;
    const QString wanted = TestUserName.toUpper();
    // The server's user list proves existence; a check never changes a server user.
    const bool oldStructure = SessionOdsVersion() < kOdsWithAdminRole;
    QList<db::ServerUser> users;
    try {
        users = IBSecurity.displayUsers();
    } catch (const db::DatabaseError &) {
        if (oldStructure)
            throw;
        return false;
    }
    if (oldStructure && users.isEmpty()) {
        say(2, QStringLiteral("[M06 0002] kein Benutzer definiert"));
        return false;
    }
    for (const db::ServerUser &user : std::as_const(users)) {
        if (user.userName.toUpper() == wanted) {
            if (oldStructure)
                say(2, QStringLiteral("[M06 0004] Benutzer existiert"));
            if (Found)
                *Found = user;
            return true;
        }
    }
    if (oldStructure)
        say(2, QStringLiteral("[M06 0003] Benutzer existiert nicht"));
    return false;
}

// Grants to the name in the edit, with the administrator option when the user-administration box
// is checked.
void TF_UserSetup::GrantRigths()
{
    GrantToUser(E_User->text(), DBCB_UserAdmin->isChecked());
}

void TF_UserSetup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows the program asks for run FormShow, so restoring a minimized window keeps the
    // typed text.
    if (!event->spontaneous())
        FormShow();
}

void TF_UserSetup::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TF_UserSetup::FormShow()
{
    say(2, QStringLiteral("[M06 0013] Formular Benutzerverwaltung geöffnet"));
    RestoreFormPlacement(this, QStringLiteral("TF_UserSetup"));
    // Placement is restored even without DM; only the dataset work needs it.
    if (!DM)
        return;
    for (db::Dataset *dataset :
        { &DM->IBDS_User, &DM->IBDS_User2Groups, &DM->IBDS_U2G_Edit, &DM->IBDS_Groups }) {
        if (!dataset->active())
            dataset->open();
    }
    // Called after the datasets are open, so the list and combo are filled from the current row.
    UserScrolled();
}

void TF_UserSetup::FormHide()
{
    say(2, QStringLiteral("[M06 0012] Formular Benutzerverwaltung geschlossen"));
    SaveFormPlacement(this, QStringLiteral("TF_UserSetup"));
}

void TF_UserSetup::B_CloseClick()
{
    accept();
}

// Resets the password state for a new current row: Passwd_changed goes false and both password
// edits end up empty, so they agree.
void TF_UserSetup::UserScrolled()
{
    Passwd_changed = false;
    // A password typed for one row never travels to the next (a new user would get it).
    E_Password->clear();
    E_Passwort2->setText(E_Password->text());
    FillGroupList();
    ShowMainGroup();
}

// Rebuilds the check list from IBDS_User2Groups, one item per row. A non-empty TEST field marks
// membership, and U2G_IDRole, MemberRole and UG_IDRole keep the link row's id, the membership and
// the group id. m_filling is true throughout, so the itemChanged signals this causes write
// nothing.
void TF_UserSetup::FillGroupList()
{
    m_filling = true;
    CLB_U2G->clear();
    db::Dataset &groups = DM->IBDS_User2Groups;
    // The list closes with the user dataset; it opens again with whatever row is current.
    if (!groups.active() && DM->IBDS_User.active())
        groups.open();
    if (groups.active()) {
        const int u2gId = groups.fieldIndex(QStringLiteral("U2G_ID"));
        const int ugId = groups.fieldIndex(QStringLiteral("UG_ID"));
        const int name = groups.fieldIndex(QStringLiteral("UG_GROUPNAME"));
        const int test = groups.fieldIndex(QStringLiteral("TEST"));
        groups.fetchAll();
        for (int row = 0; row < groups.recordCount(); ++row) {
            auto *item = new QListWidgetItem(groups.stringAt(row, name).trimmed(), CLB_U2G);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            const bool member = !groups.stringAt(row, test).isEmpty();
            item->setData(U2G_IDRole, groups.valueAt(row, u2gId).toInt());
            item->setData(MemberRole, member);
            item->setData(UG_IDRole, groups.valueAt(row, ugId).toInt());
            item->setCheckState(member ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_filling = false;
}

// Writes a change of one check to the link table. A check that equals MemberRole is no change, for
// example the itemChanged raised by setData. Checking appends a link of the group's UG_ID and the
// current user's UT_ID and keeps the new U2G_ID in the item; unchecking deletes the link found by
// that U2G_ID, and a link that is not found changes nothing. Each change is committed with
// commitRetaining.
void TF_UserSetup::CLB_U2GClickCheck(QListWidgetItem *item)
{
    if (m_filling || !item)
        return;
    const bool checked = item->checkState() == Qt::Checked;
    if (checked == item->data(MemberRole).toBool())
        return;
    db::Dataset &links = DM->IBDS_U2G_Edit;
    try {
        if (!links.active())
            links.open();
        if (checked) {
            links.append();
            links.fieldByName(QStringLiteral("U2G_GROUP_ID"))
                .setInteger(item->data(UG_IDRole).toInt());
            links.fieldByName(QStringLiteral("U2G_USER_ID"))
                .setInteger(DM->IBDS_User.fieldByName(QStringLiteral("UT_ID")).asInteger());
            links.post();
            // setData raises itemChanged again; m_filling makes that call return at once.
            m_filling = true;
            item->setData(U2G_IDRole, links.fieldByName(QStringLiteral("U2G_ID")).asInteger());
            item->setData(MemberRole, true);
            m_filling = false;
            DM->T_Bild.commitRetaining();
        } else if (links.locate(QStringLiteral("U2G_ID"), item->data(U2G_IDRole).toInt())) {
            links.deleteRecord();
            m_filling = true;
            item->setData(U2G_IDRole, 0);
            item->setData(MemberRole, false);
            m_filling = false;
            DM->T_Bild.commitRetaining();
        }
    } catch (const db::DatabaseError &error) {
        // A failed append is cancelled so the dataset leaves Insert; the check then quietly goes
        // back to what MemberRole says before the message is shown.
        if (links.state() == db::Dataset::Insert)
            links.cancel();
        m_filling = true;
        item->setCheckState(item->data(MemberRole).toBool() ? Qt::Checked : Qt::Unchecked);
        m_filling = false;
        dialogs::ShowMessage(error.message(), this);
    }
}

// Rebuilds the combo from IBDS_Groups with each group's UG_ID as item data and selects the current
// user's UT_UGMAIN_ID. The selection is -1, an empty combo, when the user dataset is inactive or
// empty, the main group is null, or its id is not among the groups. The signal blocker keeps the
// rebuild from emitting the combo's signals.
void TF_UserSetup::ShowMainGroup()
{
    if (!DM)
        return;
    db::Dataset &groups = DM->IBDS_Groups;
    db::Dataset &users = DM->IBDS_User;
    const QSignalBlocker quiet(DBLCB_MainGroup);
    DBLCB_MainGroup->clear();
    if (groups.active()) {
        const int id = groups.fieldIndex(QStringLiteral("UG_ID"));
        const int name = groups.fieldIndex(QStringLiteral("UG_GROUPNAME"));
        groups.fetchAll();
        for (int row = 0; row < groups.recordCount(); ++row)
            DBLCB_MainGroup->addItem(
                groups.stringAt(row, name).trimmed(), groups.valueAt(row, id).toInt());
    }
    int index = -1;
    if (users.state() != db::Dataset::Inactive && !users.isEmpty()) {
        const db::Field mainGroup = users.fieldByName(QStringLiteral("UT_UGMAIN_ID"));
        if (!mainGroup.isNull())
            index = DBLCB_MainGroup->findData(mainGroup.asInteger());
    }
    DBLCB_MainGroup->setCurrentIndex(index);
}
