// The schema update: brings a catalogue of any older version step by step to the current one.
// Catalogues in the field were updated by exactly these steps, so each step keeps its statements
// and its place in the sequence; a started step counts as done and is never repeated.
#include "database/defaultxsd.h"
#include "database/seriesname.h"
#include "database/tdm.h"
#include "database/tf_dabaupdatedialog.h"
#include "database/tf_progressdialog.h"
#include "keywords/tf_stichwortanalyse.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "session/session.h"
#include "users/tf_usersetup.h"

#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>

#include <memory>

namespace {

// Turns each C string literal into one list entry, read as UTF-8, in the given order. The entries
// become the lines of one statement text, so a statement split over several literals still runs as
// one statement.
QStringList L(std::initializer_list<const char *> lines)
{
    QStringList result;
    for (const char *line : lines)
        result << QString::fromUtf8(line);
    return result;
}

// The audit triggers that update steps create at run time: names in double quotes, 'Now' in
// both bodies.
QStringList auditTrigger(const QString &prefix, const QString &table, bool insert)
{
    // Builds the trigger as one list entry per line. The header names it "<prefix>_INSERT" or
    // "<prefix>_UPDATE" on the given table. Example: prefix "F", table "FOLDERS", insert true
    // gives trigger "F_INSERT" on "FOLDERS" setting F_CreateDate, F_CreateUser, F_ChangeDate and
    // F_ChangeUser. Column names are formed from the prefix, so the table must have its audit
    // columns named that way.
    QStringList lines;
    lines << QStringLiteral("CREATE TRIGGER \"%1_%2\" FOR \"%3\"")
                 .arg(prefix, insert ? QStringLiteral("INSERT") : QStringLiteral("UPDATE"), table)
          << (insert ? QStringLiteral("ACTIVE BEFORE INSERT POSITION 0")
                     : QStringLiteral("ACTIVE BEFORE UPDATE POSITION 0"))
          << QStringLiteral("as") << QStringLiteral("begin");
    // The insert trigger fills both the creation and the change columns. The update trigger sets
    // only the change columns, so the creation values written at insert stay as they were.
    if (insert)
        lines << QStringLiteral("new.%1_CreateDate = 'Now';").arg(prefix)
              << QStringLiteral("new.%1_CreateUser = user;").arg(prefix)
              << QStringLiteral("new.%1_ChangeDate = 'Now';").arg(prefix)
              << QStringLiteral("new.%1_ChangeUser = user;").arg(prefix);
    else
        lines << QStringLiteral("new.%1_ChangeDate = 'Now';").arg(prefix)
              << QStringLiteral("new.%1_ChangeUser = User;").arg(prefix);
    lines << QStringLiteral("end");
    return lines;
}

// Server messages span several lines; a log entry is one.
QString oneLine(const QString &text)
{
    // Works on a copy, so the caller's text is left as it is. Example: "line a\nline b" becomes
    // "line a / line b".
    return QString(text).replace(QLatin1Char('\n'), QStringLiteral(" / "));
}

QString closingLine(int N)
{
    // Picks the log line written after a step succeeds. The code in brackets does not follow N one
    // to one. Steps 6 and 7 share one code, 8 and 9 another, and every number above 9 falls to the
    // default. Example: N = 19 gives "[M02 0005] Update auf Datenbankversion 19".
    switch (N) {
    case 1:
        return QStringLiteral("[M02 0002] Update auf Datenbankversion 1");
    case 2:
        return QStringLiteral("[M02 0003] Update auf Datenbankversion 2");
    case 3:
        return QStringLiteral("[M02 0004] Update auf Datenbankversion 3");
    case 4:
        return QStringLiteral("[M02 0005] Update auf Datenbankversion 4");
    case 5:
        return QStringLiteral("[M02 0006] Update auf Datenbankversion 5");
    case 6:
    case 7:
        return QStringLiteral("[M02 0003] Update auf Datenbankversion %1").arg(N);
    case 8:
    case 9:
        return QStringLiteral("[M02 0006] Update auf Datenbankversion %1").arg(N);
    default:
        return QStringLiteral("[M02 0005] Update auf Datenbankversion %1").arg(N);
    }
}

// A user name goes into GRANT statements as it stands, so it must be a plain identifier.
bool usableUserName(const QString &name)
{
    // A rejected name is logged with the warning and false is returned. Callers then skip that
    // user and go on with the others instead of failing the step.
    if (TF_UserSetup::IsValidUserIdentifier(name))
        return true;
    say(0,
        QStringLiteral("[W02 0039] Benutzername ist kein gültiger Bezeichner, keine Rechte "
                       "vergeben: ")
            + name);
    return false;
}

} // namespace

// Any one of the four text checks is enough, and all of them ignore case. A duplicate error worded
// differently matches none of them, so Sql rethrows it like any other failure.
bool IsAlreadyExistsError(const db::DatabaseError &error)
{
    // The first code of such errors is the generic "unsuccessful metadata update"; the reason
    // is only in the text, which this server version words in English.
    const QString text = error.message();
    // A schema statement that meets its object in the system tables (a column added twice)
    // fails on their unique keys.
    static const QRegularExpression systemDuplicate(
        QStringLiteral("unsuccessful metadata update.*violation of PRIMARY or UNIQUE KEY "
                       "constraint .* on table \"RDB\\$"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    // DotMatchesEverythingOption lets ".*" run across the line breaks of a multi-line server
    // message. The "RDB\$" tail limits the unique-key case to the server's system tables, so a
    // duplicate in a user table still counts as a real error.
    return text.contains(QStringLiteral("already exists"), Qt::CaseInsensitive)
        || systemDuplicate.match(text).hasMatch()
        || text.contains(QStringLiteral("second PRIMARY KEY"), Qt::CaseInsensitive)
        || text.contains(QStringLiteral("Same set of columns cannot be used"), Qt::CaseInsensitive);
}

// Empties the shared statement object before setting the new text, so nothing from the previous
// statement is carried over. An already-exists error is logged and swallowed. Every other database
// error goes up to the enclosing Group or to runStep.
void TDM::Sql(const QStringList &lines)
{
    IBSQL_Update.close();
    IBSQL_Update.sql().clear();
    IBSQL_Update.sql() << lines;
    try {
        IBSQL_Update.execQuery();
    } catch (const db::DatabaseError &e) {
        if (!IsAlreadyExistsError(e))
            throw;
        // The object is there already, which is what the statement wanted.
        if (!m_groupErrorLines.isEmpty())
            say(0, m_groupErrorLines.last());
        say(1, QStringLiteral("[M02 0040] Objekt existiert bereits: ") + oneLine(e.message()));
    }
}

// Commits T_Bild and keeps it open for the next statements. When the commit fails, the pending
// work of T_Bild is rolled back (again keeping the transaction) before the error goes on to the
// caller.
void TDM::Commit()
{
    try {
        T_Bild.commitRetaining();
    } catch (const db::DatabaseError &) {
        // Work that fails only at commit (a unique index over duplicate values) would stay in
        // the shared transaction and fail every later commit of the session: take it back out.
        T_Bild.rollbackRetaining();
        throw;
    }
}

// Pushes ErrorLine so that Sql calls inside the body can name the part they belong to. A database
// error inside the body is logged (the line at level 0, the message at level 2) and swallowed, so
// the step goes on with its next part. Any other exception pops the line and propagates. Each path
// removes the line exactly once, which keeps nested groups balanced.
void TDM::Group(const QString &ErrorLine, const std::function<void()> &body)
{
    m_groupErrorLines << ErrorLine;
    try {
        body();
    } catch (const db::DatabaseError &e) {
        m_groupErrorLines.removeLast();
        say(0, ErrorLine);
        say(2, oneLine(e.message()));
        return;
    } catch (...) {
        m_groupErrorLines.removeLast();
        throw;
    }
    m_groupErrorLines.removeLast();
}

// Reads the first row only. An empty table reads as version 0, the same as a catalogue without
// version management.
int TDM::readVersion()
{
    IBT_Version.first();
    if (IBT_Version.eof())
        return 0;
    return IBT_Version.fieldByName(QStringLiteral("VE_VERSIONNUMMER")).asInteger();
}

// Expects the version row to exist; update() appends it when it is missing. The value is posted,
// applied and committed through T_Bild, so the new number is kept even when a later step fails.
void TDM::writeVersion(int N)
{
    IBT_Version.first();
    IBT_Version.edit();
    IBT_Version.fieldByName(QStringLiteral("VE_VERSIONNUMMER")).setInteger(N);
    IBT_Version.post();
    IBT_Version.applyUpdates();
    IBT_Version.commitUpdates();
    T_Bild.commitRetaining();
}

// With withAdminFlag the prepared IBQ_Benutzernamen query is used, which also reads
// UT_A_USERADMIN. Without it, a local query over UT_USERNAME alone is used. When adminFlags is
// given it receives one entry per user, in the same order, so index i of both lists belongs to the
// same user.
QStringList TDM::programUsers(bool withAdminFlag, QList<bool> *adminFlags)
{
    // The user list of the steps before 12 must not ask for the administration right, which
    // step 12 only adds.
    db::Query namesOnly(&DB_Bild, &T_Bild);
    namesOnly.setSql(QStringList { QStringLiteral("select UT_USERNAME from USERTABLE") });
    db::Query &list = withAdminFlag ? IBQ_Benutzernamen : namesOnly;
    QStringList users;
    list.close();
    list.open();
    while (!list.eof()) {
        users << list.fieldByName(QStringLiteral("UT_USERNAME")).asString();
        if (withAdminFlag && adminFlags)
            *adminFlags << (list.fieldByName(QStringLiteral("UT_A_USERADMIN")).asString()
                == QLatin1String("Y"));
        list.next();
    }
    list.close();
    return users;
}

void TDM::grantAllToEveryUser(const QString &Table)
{
    // Only names are read here, so the call also works on catalogues older than step 12. Names
    // that fail the identifier check are skipped. A grant error other than a duplicate ends the
    // step through Sql.
    for (const QString &user : programUsers(false)) {
        if (usableUserName(user))
            Sql({ QStringLiteral("GRANT ALL on ") + Table + QStringLiteral(" to ") + user
                + QLatin1Char(';') });
    }
}

bool TDM::CanChangeSchema()
{
    // Reads the current user, the current role and the database owner in one row of RDB$DATABASE.
    db::Query query(&DB_Bild, &T_Bild);
    query.setSql(QStringList { QStringLiteral("select current_user, current_role,"),
        QStringLiteral("(select RDB$OWNER_NAME from RDB$RELATIONS where RDB$RELATION_NAME = "
                       "'RDB$DATABASE') as DB_OWNER"),
        QStringLiteral("from RDB$DATABASE") });
    query.open();
    // All three values are trimmed and upper-cased, so blanks or case do not decide the check.
    // Example: user "admin " and owner "ADMIN" compare equal, and the user may change the schema.
    const QString user = query.field(0).asString().trimmed().toUpper();
    const QString role = query.field(1).asString().trimmed().toUpper();
    const QString owner = query.field(2).asString().trimmed().toUpper();
    query.close();
    return user == QLatin1String("SYSDBA") || role == QLatin1String("RDB$ADMIN") || user == owner;
}

void TDM::refuseUpdate(int version)
{
    // Logs the refusal and shows a modal warning with the catalogue's version and CurrentVersion.
    // The caller returns right after, without touching the schema.
    const QString user = DB_Bild.userName().toUpper();
    say(0,
        QStringLiteral("[E02 0007] Datenbankupdate nicht möglich, der Benutzer %1 darf die "
                       "Datenbankstruktur nicht ändern (Version %2)")
            .arg(user)
            .arg(version));
    dialogs::MessageDlg(
        QStringLiteral("Die Datenbank hat die Version %1 und muss für diese Programmversion auf "
                       "Version %2 gebracht werden.\n"
                       "Der Benutzer %3 hat nicht die Rechte, die Datenbankstruktur zu ändern.\n"
                       "Bitte lassen Sie die Datenbank einmal von einem Administrator (SYSDBA "
                       "oder Eigentümer der Datenbank) öffnen.")
            .arg(version)
            .arg(CurrentVersion)
            .arg(user),
        dialogs::MsgType::Warning, dialogs::Buttons::Ok);
}

int TDM::AttachmentCount()
{
    // The database information lists only the caller's own attachments to users without
    // administrator rights; the monitoring table shows every user's attachments to the owner,
    // SYSDBA and the administrator role, which are the only ones that reach this check. Its
    // snapshot lives as long as the transaction, hence a transaction of its own per look.
    int count = DB_Bild.attachedUserNames().size();
    db::Transaction look(&DB_Bild);
    // A read-only, read-committed transaction used only for this look, so the count does not come
    // from the snapshot of T_Bild.
    look.setParams({ QStringLiteral("read_committed"), QStringLiteral("rec_version"),
        QStringLiteral("read") });
    try {
        db::Query query(&DB_Bild, &look);
        query.setSql(QStringList {
            QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0") });
        query.open();
        count = std::max(count, query.field(0).asInteger());
        query.close();
        look.commit();
    } catch (const db::DatabaseError &e) {
        say(2, QStringLiteral("[M02 0041] Anmeldungen nicht lesbar: ") + e.message());
        if (look.inTransaction())
            look.rollback();
    }
    return count;
}

void TDM::UpdateWarning()
{
    // Loops until this session is the only attachment; the count includes this session itself.
    // Accepting the dialog checks again. Any other answer logs the error and ends the program.
    for (;;) {
        const int attachments = AttachmentCount();
        if (attachments <= 1)
            return;
        say(0,
            QStringLiteral("[M02 0015] Datenbankupdate nicht möglich, andere User sind "
                           "eingeloggt"));
        // Uses the application's update dialog when one exists. Otherwise a temporary one is made,
        // owned here and destroyed at the end of the loop pass.
        std::unique_ptr<TF_DaBaUpdateDialog> own;
        TF_DaBaUpdateDialog *dialog = F_DaBaUpdateDialog;
        if (!dialog) {
            own = std::make_unique<TF_DaBaUpdateDialog>(SessionWindow());
            dialog = own.get();
        }
        dialog->L_UserCount->setText(
            QString::number(attachments - 1) + QStringLiteral(" Benutzer eingeloggt !"));
        if (dialogs::ExecModal(dialog) == QDialog::Accepted)
            continue;
        say(0,
            QStringLiteral("[E02 0001] Datenbankupdate nicht möglich, mehr als ein Benutzer "
                           "aktiv"));
        TerminateProgram(1);
        // A replaced TerminateProgram that returns must still stop the update here.
        throw ProgramTerminated(1);
    }
}

void TDM::update()
{
    // Order of work: check the rights, create the version row if it is missing, run each missing
    // step in ascending order, do the follow-up work of steps 7 and 8, grant rights, ensure the
    // browse indexes, then publish the version to the session.
    StepsRun.clear();
    IBT_Version.close();
    IBT_Version.open();
    const bool noRow = IBT_Version.isEmpty();
    const int startVersion = noRow ? 0 : readVersion();
    // Rights are checked only when the catalogue is behind, so a current catalogue opens for any
    // user. A refused user still gets the old version in the session.
    if (startVersion < CurrentVersion && !CanChangeSchema()) {
        refuseUpdate(startVersion);
        if (CurrentSession)
            CurrentSession->DatabaseVersion = startVersion;
        IBT_Version.close();
        return;
    }

    // The new row gets VE_ID 1 and version 0 and is committed. The table is then reopened so that
    // readVersion sees the row.
    if (noRow) {
        UpdateWarning();
        IBT_Version.append();
        IBT_Version.fieldByName(QStringLiteral("VE_ID")).setInteger(1);
        IBT_Version.fieldByName(QStringLiteral("VE_VERSIONNUMMER")).setInteger(0);
        IBT_Version.post();
        IBT_Version.applyUpdates();
        IBT_Version.commitUpdates();
        T_Bild.commitRetaining();
        IBT_Version.close();
        IBT_Version.open();
        say(2, QStringLiteral("[M02 0001] Update: Versionsmanagement einführen"));
    }

    // The version is read again before each step, because runStep writes it. Example: start 16
    // with CurrentVersion 19 runs steps 17, 18 and 19. A step that throws has still written its
    // number, and the exception leaves update(), so the steps after it wait for the next call.
    for (int N = 1; N <= CurrentVersion; ++N) {
        if (readVersion() < N)
            runStep(N);
    }

    // Runs only when step 7 ran in this call, and only after every step, so the analysis works on
    // the final schema. STICHWORTINDEX is emptied first and the keyword analysis is then run.
    if (StepsRun.contains(7)) {
        Sql({ QStringLiteral("delete from STICHWORTINDEX") });
        std::unique_ptr<TF_StichwortAnalyse> own;
        TF_StichwortAnalyse *analyse = F_StichwortAnalyse;
        if (!analyse) {
            own = std::make_unique<TF_StichwortAnalyse>();
            analyse = own.get();
        }
        analyse->Analyse(nullptr);
        Commit();
    }
    if (StepsRun.contains(8)) {
        // Step 8 created SetupFields. The media size setting of this session is written there as
        // global entries and committed.
        const MediaSizeSetting media = CurrentMediaSize();
        WriteGlobalSetupString(QStringLiteral("SE_MediaSizeChoise"), QString::number(media.Choice),
            QStringLiteral("GLOBAL"));
        WriteGlobalSetupString(
            QStringLiteral("SE_MediaSize"), QString::number(media.Size), QStringLiteral("GLOBAL"));
        Commit();
    }

    // Users granted their rights before the last steps created their tables (keyword trees,
    // the row-count procedure) get them now, so that every window works for them.
    if (!StepsRun.isEmpty() && StepsRun.last() > 14)
        grantToEveryUser();

    // Only the owner, SYSDBA and the administrator role may add indexes; everyone else
    // browses with what the catalogue has.
    if (CanChangeSchema())
        EnsureBrowseIndexes(DB_Bild, T_Bild);

    // Read again so the session gets the version reached by the steps of this call, not the
    // starting one.
    IBT_Version.first();
    if (CurrentSession)
        CurrentSession->DatabaseVersion = readVersion();
    IBT_Version.close();
}

namespace {

// Indexes the browsing modes need at archive size. The versions of a picture are read on every
// move ("B_PARENT_ID = :B_ID" in the order of date and name) and every picture mode reads the
// main pictures ("B_PARENT_ID is null") in that order: one index led by B_PARENT_ID and followed
// by the order serves both without a sort, and the engine walks only the rows of that parent.
// The gallery reads every picture in the order of date and name. The indexes are no part of a
// schema version (older programs read a catalogue that has them as before); their prefix keeps
// them apart from the names of the schema and of a user's own indexes.
// A keyword new to a session is looked up in the word index by its text before a row is added
// for it (another workstation may have added it), on every post that brings one.
struct BrowseIndex
{
    // Used both as the created index's name and to look it up in RDB$INDICES.
    const char *name;
    // Key columns in index order; for the parent index B_PARENT_ID must come first.
    QStringList columns;
    // Every entry without a table of its own indexes BILDER.
    const char *table = "BILDER";
};

// Names and columns are written in upper case, because the server stores unquoted identifiers that
// way and the lookups compare them as they stand.
const BrowseIndex kBrowseIndexes[] = {
    { "PH_I_B_PARENT_DATE_NAME",
        { QStringLiteral("B_PARENT_ID"), QStringLiteral("B_PICTUREDATE"),
            QStringLiteral("B_PICTURENAME") } },
    { "PH_I_B_DATE_NAME", { QStringLiteral("B_PICTUREDATE"), QStringLiteral("B_PICTURENAME") } },
    { "PH_I_SWI_WORT", { QStringLiteral("SWI_WORT") }, "STICHWORTINDEX" },
};

// Browsing indexes of earlier builds that are dropped where they exist: with B_PARENT_ID alone
// the engine took the versions in the order of the date index and walked all of it on every move.
const char *const kRetiredBrowseIndexes[] = { "PH_I_B_PARENT_ID" };

bool indexExists(db::Query &query, const QString &name)
{
    // The name is bound as a parameter rather than spliced into the text. A count above zero means
    // the index exists.
    query.setSql(QStringList { QStringLiteral(
        "select count(*) from RDB$INDICES where RDB$INDEX_NAME = :Name") });
    query.paramByName(QStringLiteral("Name")).setString(name);
    query.open();
    const bool exists = query.field(0).asInteger() > 0;
    query.close();
    return exists;
}

} // namespace

// Retired indexes are dropped first, then each missing browse index is created. Errors are logged
// per index and never leave this method, so a session continues without the index.
void TDM::EnsureBrowseIndexes(db::Connection &Connection, db::Transaction &Transaction)
{
    // Each change is committed on its own; a failure (another workstation using the table) is
    // logged and the session goes on: browsing works without them, only slower.
    const auto change = [&](const QString &name, const QString &sql, const QString &failed) {
        try {
            db::Query query(&Connection, &Transaction);
            query.setSql(QStringList { sql });
            query.execQuery();
            Transaction.commitRetaining();
        } catch (const db::DatabaseError &e) {
            if (Transaction.inTransaction())
                Transaction.rollbackRetaining();
            say(2, failed.arg(name) + e.message());
        }
    };
    for (const char *retired : kRetiredBrowseIndexes) {
        const QString name = QString::fromLatin1(retired);
        db::Query query(&Connection, &Transaction);
        // Dropped only when present, so a catalogue that never had the index logs nothing.
        if (indexExists(query, name))
            change(name, QStringLiteral("DROP INDEX %1").arg(name),
                QStringLiteral("Index %1 nicht entfernt: "));
    }
    for (const BrowseIndex &index : kBrowseIndexes) {
        const QString name = QString::fromLatin1(index.name);
        try {
            db::Query query(&Connection, &Transaction);
            if (indexExists(query, name))
                continue;
            // A catalogue still being made or updated may not have every column yet.
            query.setSql(QStringList { QStringLiteral(
                "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :Tab "
                "and RDB$FIELD_NAME = :Field") });
            bool complete = true;
            for (const QString &column : index.columns) {
                query.paramByName(QStringLiteral("Tab")).setString(QString::fromLatin1(index.table));
                query.paramByName(QStringLiteral("Field")).setString(column);
                query.open();
                complete = complete && query.field(0).asInteger() > 0;
                query.close();
            }
            // Skipped quietly. A later session, after the missing column is added, creates the
            // index.
            if (!complete)
                continue;
        } catch (const db::DatabaseError &e) {
            if (Transaction.inTransaction())
                Transaction.rollbackRetaining();
            say(2, QStringLiteral("Index %1 nicht angelegt: ").arg(name) + e.message());
            continue;
        }
        // Built from the entry. Example: "CREATE INDEX PH_I_B_DATE_NAME ON BILDER (B_PICTUREDATE,
        // B_PICTURENAME)".
        change(name,
            QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                .arg(name, QString::fromLatin1(index.table),
                    index.columns.join(QStringLiteral(", "))),
            QStringLiteral("Index %1 nicht angelegt: "));
    }
}

void TDM::runStep(int N)
{
    // Every step waits until this session is the only attachment, and the shared statement is
    // reset before the step's first statement.
    UpdateWarning();
    IBSQL_Update.close();
    IBSQL_Update.sql().clear();
    // Recorded before the statements run, so a step that fails is listed too.
    StepsRun << N;
    try {
        say(0, QStringLiteral("Datenbankupdate auf Version %1 gestartet").arg(N));
        runStepStatements(N);
        say(0, QStringLiteral("Datenbankupdate auf Version %1 erfolgreich").arg(N));
    } catch (...) {
        // A started step counts as done, also when it failed; the error then ends the update.
        m_groupErrorLines.clear();
        writeVersion(N);
        throw;
    }
    writeVersion(N);
    // The closing line is written only on success; a failed step writes its version but no closing
    // line.
    say(2, closingLine(N));
}

void TDM::step5MoveMediaSize()
{
    say(2, QStringLiteral("Registry: schreiben für Update auf Datenbankversion 3"));
    // Starts from the default setting. The legacy value replaces it only when a reader is set and
    // reports success.
    MediaSizeSetting media;
    MediaSizeSetting legacy;
    if (ReadLegacyMediaSize && ReadLegacyMediaSize(legacy))
        media = legacy;
    // Appends row SE_ID 1 to the Setup table, which step 5 created and committed just before this
    // call.
    IBT_Setup.open();
    IBT_Setup.append();
    IBT_Setup.fieldByName(QStringLiteral("SE_ID")).setInteger(1);
    IBT_Setup.fieldByName(QStringLiteral("SE_MEDIASIZECHOISE")).setInteger(media.Choice);
    IBT_Setup.fieldByName(QStringLiteral("SE_MEDIASIZE")).setInteger(media.Size);
    IBT_Setup.post();
    IBT_Setup.close();
}

void TDM::runStepStatements(int N)
{
    // Each case keeps its statements in their order. The Commit calls make a schema change final
    // before later statements in the same step use it. Steps 1 to 12 call Sql directly, so their
    // first real error ends the step and the update. From 13 on, parts are wrapped in Group, so a
    // failing part is logged and the step goes on.
    switch (N) {
    case 1:
        Sql(L({ "Alter table Bilder", "add B_Rotation integer" }));
        Commit();
        break;
    case 2:
        Sql(L({ "Alter table Bilder", "add B_Dateityp integer" }));
        Commit();
        break;
    case 3:
        Sql(L({ "create table FOLDERS(", "F_ID integer,", "F_CreateUser varchar(50),",
            "F_CreateDate timestamp,", "F_ChangeUser varchar(50),", "F_ChangeDate timestamp,",
            "F_FolderName varchar(255),", "F_FolderParent integer,", "F_FolderSort integer);" }));
        Sql(L({ "GRANT All ON FOLDERS TO SYSDBA WITH GRANT OPTION;" }));
        Sql(L({ "create table PICTURE_IN_FOLDER(", "PIF_ID integer,", "PIF_CreateUser varchar(50),",
            "PIF_CreateDate timestamp,", "PIF_ChangeUser varchar(50),", "PIF_ChangeDate timestamp,",
            "PIF_Folder_ID integer,", "PIF_Bild_ID integer);" }));
        Sql(L({ "GRANT All ON PICTURE_IN_FOLDER TO SYSDBA WITH GRANT OPTION;" }));
        Sql(L({ "create generator F_ID_GEN;" }));
        Sql(L({ "Create generator PIF_ID_GEN;" }));
        Sql(auditTrigger(QStringLiteral("F"), QStringLiteral("FOLDERS"), true));
        Sql(auditTrigger(QStringLiteral("F"), QStringLiteral("FOLDERS"), false));
        Sql(auditTrigger(QStringLiteral("PIF"), QStringLiteral("PICTURE_IN_FOLDER"), true));
        Sql(auditTrigger(QStringLiteral("PIF"), QStringLiteral("PICTURE_IN_FOLDER"), false));
        Sql(L({ "CREATE INDEX \"I_F_ID\" ON \"FOLDERS\" (\"F_ID\");" }));
        Sql(L({ "CREATE INDEX \"I_PIF_ID\" ON \"PICTURE_IN_FOLDER\" (\"PIF_ID\");" }));
        Sql(L({ "CREATE INDEX \"I_PIF_FID\" ON \"PICTURE_IN_FOLDER\" (\"PIF_FOLDER_ID\");" }));
        Sql(L({ "CREATE INDEX \"I_PIF_BID\" ON \"PICTURE_IN_FOLDER\" (\"PIF_BILD_ID\");" }));
        Commit();
        break;
    case 4:
        Sql(L({ "Alter table Bilder", "add B_BildSerie varchar(100),",
            "alter B_Keywords type varchar(1024)" }));
        Commit();
        // Reads and writes B_BildSerie, so the column added above is committed first.
        updatebildserien();
        Sql(L({ "create table Stichwortindex(", "SWI_ID integer not null,", "SWI_User varchar(50),",
            "SWI_Wort varchar(50),", "SWI_Count integer);" }));
        Sql(L({ "GRANT All ON Stichwortindex TO SYSDBA WITH GRANT OPTION;" }));
        Sql(L({ "create generator SWI_ID_GEN;" }));
        // This step has no closing Commit; the writeVersion call after it commits T_Bild.
        break;
    case 5:
        Sql(L({ "Alter table Usertable", "add UT_A_Insert char(1)" }));
        Commit();
        Sql(L({ "create table Setup(", "SE_ID integer not null,", "SE_MediaSizeChoise integer,",
            "SE_Mediasize integer);" }));
        Sql(L({ "GRANT All ON Setup TO SYSDBA WITH GRANT OPTION;" }));
        Commit();
        step5MoveMediaSize();
        break;
    case 6:
        Sql(L({ "CREATE TABLE \"USERGROUPS\" (", "\"UG_ID\" INTEGER NOT NULL PRIMARY KEY,",
            "\"UG_CREATEDATE\" TIMESTAMP,", "\"UG_CHANGEDATE\" TIMESTAMP,",
            "\"UG_CREATEUSER\" VARCHAR(50),", "\"UG_CHANGEUSER\" VARCHAR(50),",
            "\"UG_GROUPNAME\" VARCHAR(50) NOT NULL UNIQUE);" }));
        Sql(L({ "CREATE INDEX \"I_UG_USERGROUPS\" ON \"USERGROUPS\" (\"UG_ID\");" }));
        Sql(L({ "GRANT All ON USERGROUPS TO SYSDBA WITH GRANT OPTION;" }));
        Sql(auditTrigger(QStringLiteral("UG"), QStringLiteral("USERGROUPS"), true));
        Sql(auditTrigger(QStringLiteral("UG"), QStringLiteral("USERGROUPS"), false));
        Sql(L({ "CREATE GENERATOR \"UG_ID_GEN\";" }));
        // Both generators of this step are set to 1 right after they are made.
        Sql(L({ "SET GENERATOR UG_ID_GEN TO 1;" }));
        Sql(L({ "alter table BILDER", "add B_USERGROUP_ID Integer;" }));
        Sql(L({ "alter table USERTABLE", "add UT_UGMain_ID Integer;" }));
        Sql(L({ "CREATE TABLE USER_2_GROUPS (", "U2G_ID INTEGER NOT NULL PRIMARY KEY,",
            "U2G_CREATEDATE TIMESTAMP,", "U2G_CHANGEDATE TIMESTAMP,", "U2G_CREATEUSER VARCHAR(50),",
            "U2G_CHANGEUSER VARCHAR(50),", "U2G_GROUP_ID INTEGER,", "U2G_USER_ID INTEGER);" }));
        Sql(L({ "GRANT All ON USER_2_GROUPS TO SYSDBA WITH GRANT OPTION;" }));
        Sql(L({ "CREATE UNIQUE INDEX I_U2G_USER_AND_GROUP ON USER_2_GROUPS (U2G_GROUP_ID, "
                "U2G_USER_ID);" }));
        Sql(auditTrigger(QStringLiteral("U2G"), QStringLiteral("USER_2_GROUPS"), true));
        Sql(auditTrigger(QStringLiteral("U2G"), QStringLiteral("USER_2_GROUPS"), false));
        Sql(L({ "CREATE GENERATOR U2G_ID_GEN;" }));
        Sql(L({ "SET GENERATOR U2G_ID_GEN TO 1;" }));
        Commit();
        break;
    case 7:
        // Primary keys on BILDER and STICHWORTINDEX give the foreign key below, and later link
        // tables, a key to reference.
        Sql(L({ "Alter table BILDER", "add constraint \"PK_BILDER_1\" primary key (\"B_ID\");" }));
        Sql(L({ "Alter table STICHWORTINDEX",
            "add constraint \"PK_STICHWORTINDEX_1\" primary key (\"SWI_ID\");" }));
        Sql(L({ "CREATE TABLE \"BILD_2_SWI\" (", "\"B2S_BID\" INTEGER NOT NULL,",
            "\"B2S_SWIID\" INTEGER NOT NULL);" }));
        Sql(L({ "CREATE UNIQUE INDEX \"B2S_INDEX\" ON \"BILD_2_SWI\" (\"B2S_BID\", "
                "\"B2S_SWIID\");" }));
        Sql(L({ "CREATE INDEX \"IDX_BILD_2_SWI_1\" ON \"BILD_2_SWI\" (\"B2S_SWIID\");" }));
        Sql(L({ "ALTER TABLE \"BILD_2_SWI\" ADD CONSTRAINT \"FK_BILD_2_SWI_2\" FOREIGN KEY "
                "(\"B2S_BID\") REFERENCES \"BILDER\" (\"B_ID\") ON UPDATE CASCADE ON DELETE "
                "CASCADE;" }));
        // Fires before each link row is deleted, while the row is still counted. Example: a
        // keyword linked to 2 pictures counts 2 when one link goes, so it stays. When its last
        // link goes the count is 1, and the keyword row is deleted too.
        Sql(L({ "CREATE TRIGGER \"TRIG_BILD_2_SWI_1\" FOR \"BILD_2_SWI\"",
            "ACTIVE BEFORE DELETE POSITION 0", "AS", "BEGIN", "delete from Stichwortindex",
            "where swi_id=old.b2s_swiid and",
            "((select count(*) from Bild_2_swi where B2s_swiid = old.b2s_swiid) = 1);", "END" }));
        // Users got their rights before this table existed, so it is granted to each of them here.
        grantAllToEveryUser(QStringLiteral("BILD_2_SWI"));
        Commit();
        break;
    case 8:
        Sql(L({ "create table SetupFields(", "SF_ID integer not null,", "SF_Name varchar(50),",
            "SF_Value varchar(100));" }));
        say(0, QStringLiteral("Datenbankupdate auf Version 8 TEIL1"));
        Sql(L({ "GRANT All ON SetupFields TO SYSDBA WITH GRANT OPTION;" }));
        Sql(L({ "create generator SF_ID_GEN;" }));
        say(0, QStringLiteral("Datenbankupdate auf Version 8 TEIL2"));
        grantAllToEveryUser(QStringLiteral("SetupFields"));
        Commit();
        say(0, QStringLiteral("Datenbankupdate auf Version 8 TEIL3"));
        break;
    case 9:
        Sql(L({ "create table XML_SCHEMA (", "XS_ID integer not null,", "XS_CreateDate timestamp,",
            "XS_CreateUser varchar(50),", "XS_ChangeDate timestamp,", "XS_ChangeUser varchar(50),",
            "XS_Bezeichnung varchar(50),", "XS_StichwortTag varchar(100),", "XS_Schema BLOB,",
            "XS_Transformation BLOB);" }));
        Sql(L({ "GRANT All ON XML_SCHEMA TO SYSDBA WITH GRANT OPTION;" }));
        Sql(L({ "create generator XS_ID_GEN;" }));
        Sql(auditTrigger(QStringLiteral("XS"), QStringLiteral("XML_SCHEMA"), true));
        Sql(auditTrigger(QStringLiteral("XS"), QStringLiteral("XML_SCHEMA"), false));
        Sql(L({ "alter table Bilder", "add B_XS_ID integer;" }));
        // The server cannot change a column that the same transaction has just written, so the
        // copy is committed before the columns swap their names.
        Sql(L({ "update bilder", "set B_TEXT = B_KEYWORDS;" }));
        // The existing comment's commit. After it, the old keyword column is renamed away, B_TEXT
        // takes its name, the old column is dropped, and a new empty B_TEXT is added.
        Commit();
        Sql(L({ "alter table bilder", "alter B_KEYWORDS to B_KEYWORDS_2;" }));
        Sql(L({ "alter table bilder", "alter B_TEXT to B_KEYWORDS;" }));
        Sql(L({ "alter table bilder", "drop B_KEYWORDS_2;" }));
        Sql(L({ "alter table bilder", "add B_TEXT VARCHAR(1024);" }));
        Sql(L({ "alter table SETUPFIELDS", "add SF_USER VARCHAR(200);" }));
        Sql(L({ "alter table SETUPFIELDS", "alter SF_VALUE TYPE VARCHAR(1024);" }));
        grantAllToEveryUser(QStringLiteral("XML_SCHEMA"));
        Commit();
        // XML_SCHEMA was committed just above, so the default schema row can be inserted.
        InsertDefaultXSD();
        break;
    case 10:
        Sql(L({ "Alter table Bilder", "add B_BadPicture char(1)" }));
        Commit();
        // Existing pictures get 'N' instead of null. The column is committed first so the update
        // can write it.
        Sql(L({ "update bilder set B_BADPICTURE='N' where B_BADPICTURE is null" }));
        Commit();
        break;
    case 11:
        Sql(L({ "Alter table Bilder", "add B_ChecksumMD5 char(32)" }));
        Commit();
        Sql(L({ "create index B_ChecksumMD5 on Bilder (B_CHECKSUMMD5)" }));
        Commit();
        break;
    case 12:
        // From here on programUsers(true) can read UT_A_USERADMIN, which grantToEveryUser relies
        // on in steps 13 and 14.
        Sql(L({ "Alter table Usertable", "add UT_A_USERADMIN char(1)" }));
        Commit();
        break;
    case 13:
        // Part 1: the primary key on ARCHIVMEDIEN must exist before FK_BILD2AM_3 can reference it.
        // The final insert links each picture to the archive media of its directory. A failing
        // statement skips the rest of part 1, including that fill.
        Group(QStringLiteral("Datenbankupdate auf Version 13 Teil 1 fehlgeschlagen"), [this] {
            Sql(L({ "create table Bild2AM (", "B2AM_BID integer not null,",
                "B2AM_AMID integer not null);" }));
            Sql(L({ "Alter table ARCHIVMEDIEN",
                "add constraint PK_ARCHIVMEDIEN_1 primary key (AM_ID);" }));
            Sql(L({ "CREATE UNIQUE INDEX \"IDX_Bild2AM\" ON BILD2AM (B2AM_BID, B2AM_AMID);" }));
            Sql(L({ "CREATE INDEX \"IDX_BILD2AM_BID\" ON BILD2AM (B2AM_BID);" }));
            Sql(L({ "CREATE INDEX \"IDX_BILD2AM_AMID\" ON BILD2AM (B2AM_AMID);" }));
            Sql(L({ "ALTER TABLE BILD2AM ADD CONSTRAINT FK_BILD2AM_2 FOREIGN KEY (B2AM_BID) "
                    "REFERENCES BILDER (B_ID) ON UPDATE CASCADE ON DELETE CASCADE;" }));
            Sql(L({ "ALTER TABLE BILD2AM ADD CONSTRAINT FK_BILD2AM_3 FOREIGN KEY (B2AM_AMID) "
                    "REFERENCES ARCHIVMEDIEN (AM_ID) ON UPDATE CASCADE ON DELETE CASCADE;" }));
            Sql(L({ "GRANT All ON Bild2AM TO SYSDBA WITH GRANT OPTION;" }));
            Commit();
            Sql(L({ "insert into BILD2AM (B2AM_BID, B2AM_AMID)", "select B_ID,AM_ID from Bilder",
                "join DIRECTORIES on B_DIR_ID = DIR_ID",
                "join ARCHIVMEDIEN on AM_DIR_ID = DIR_ID;" }));
            Commit();
            say(0, QStringLiteral("Datenbankupdate auf Version 13 Teil 1 erfolgreich"));
        });
        // Part 2: each inner group holds its own statements, so one failing index or constraint
        // does not stop the others. The outer group catches only what escapes them, such as a
        // failing Commit.
        Group(QStringLiteral("Datenbankupdate auf Version 13 Teil 2 fehlgeschlagen"), [this] {
            Group(QStringLiteral("Datenbankupdate Edit Table DIRECTORIES fehlgeschlagen"), [this] {
                Sql(L({ "alter table DIRECTORIES", "add DIR_MOVED_TO integer;" }));
                // The unique constraint on DIR_ID gives FK_Dir2AM_2 below a unique key to
                // reference.
                Sql(L({ "alter table DIRECTORIES add constraint UNQ_DIRECTORIES_1 unique "
                        "(DIR_ID);" }));
            });
            Group(QStringLiteral("Datenbankupdate CREATE TABLE DIR2AM fehlgeschlagen"), [this] {
                Sql(L({ "create table Dir2AM (", "Dir2AM_DirID integer not null,",
                    "Dir2AM_AMID integer not null);" }));
            });
            Group(QStringLiteral("Datenbankupdate CREATE UNIQUE INDEX fehlgeschlagen"), [this] {
                Sql(L({ "CREATE UNIQUE INDEX \"IDX_Dir2AM\" ON DIR2AM (DIR2AM_DIRID, "
                        "DIR2AM_AMID);" }));
            });
            Group(QStringLiteral("Datenbankupdate INDEX IDX_Dir2AM_DirID fehlgeschlagen"), [this] {
                Sql(L({ "CREATE INDEX \"IDX_Dir2AM_DirID\" ON DIR2AM (DIR2AM_DIRID);" }));
            });
            Group(QStringLiteral("Datenbankupdate INDEX IDX_Dir2AM_AMID fehlgeschlagen"), [this] {
                Sql(L({ "CREATE INDEX \"IDX_Dir2AM_AMID\" ON DIR2AM (DIR2AM_AMID);" }));
            });
            Group(QStringLiteral("Datenbankupdate CONSTRAINTS on DIR2AM fehlgeschlagen"), [this] {
                Sql(L({ "ALTER TABLE DIR2AM ADD CONSTRAINT \"FK_Dir2AM_2\" FOREIGN KEY "
                        "(DIR2AM_DIRID) REFERENCES DIRECTORIES (DIR_ID) ON UPDATE CASCADE ON "
                        "DELETE CASCADE;" }));
                Sql(L({ "ALTER TABLE DIR2AM ADD CONSTRAINT \"FK_Dir2AM_3\" FOREIGN KEY "
                        "(DIR2AM_AMID) REFERENCES ARCHIVMEDIEN (AM_ID) ON UPDATE CASCADE ON "
                        "DELETE CASCADE;" }));
            });
            Group(QStringLiteral("Datenbankupdate GRANT TO SYSDBA fehlgeschlagen"),
                [this] { Sql(L({ "GRANT All ON Dir2AM TO SYSDBA WITH GRANT OPTION;" })); });
            Commit();
            Group(QStringLiteral("Datenbankupdate Insert in Dir2AM fehlgeschlagen"), [this] {
                Sql(L({ "insert into Dir2AM (Dir2AM_DirID, Dir2AM_AMID)",
                    "select Dir_ID,AM_ID from Directories",
                    "join ARCHIVMEDIEN on AM_DIR_ID = DIR_ID;" }));
            });
            Commit();
            say(0, QStringLiteral("Datenbankupdate auf Version 13 Teil 2 erfolgreich"));
        });
        // Grants with each user's administration flag, which step 12 made readable.
        grantToEveryUser();
        Commit();
        break;
    case 14:
        // Each table has its own group with its own Commit, so a table that was committed stays
        // even when a later group of this step fails.
        Group(QStringLiteral("Datenbankupdate auf Version 14 Table GPSTracks fehlgeschlagen"),
            [this] {
                Sql(L({ "create table GPSTracks (", "GPST_ID bigint not null,",
                    "GPST_CreateDate Timestamp,", "GPST_ChangeDate Timestamp,",
                    "GPST_CreateUser varchar(50),", "GPST_ChangeUser varchar(50),",
                    "GPST_Usergroup_ID integer,", "GPST_Name varchar(100),", "GPST_Date TimeStamp,",
                    "GPST_FileName varchar(255),", "GPST_Track blob sub_type 0,",
                    "CONSTRAINT GPST_ID PRIMARY KEY (GPST_ID) );" }));
                Sql(L({ "create generator GPST_ID_GEN;" }));
                Sql(auditTrigger(QStringLiteral("GPST"), QStringLiteral("GPSTRACKS"), true));
                Sql(auditTrigger(QStringLiteral("GPST"), QStringLiteral("GPSTRACKS"), false));
                Commit();
            });
        Group(QStringLiteral("Datenbankupdate auf Version 14 Table GPSWaypoints fehlgeschlagen"),
            [this] {
                Sql(L({ "create table GPSWaypoints (", "GPSW_ID bigint not null,",
                    "GPSW_GPSTID bigint,", "GPSW_lat FLOAT,", "GPSW_lon FLOAT,", "GPSW_elev FLOAT,",
                    "GPSW_time TimeStamp);" }));
                Sql(L({ "create generator GPSW_ID_GEN;" }));
                Commit();
            });
        Group(QStringLiteral(
                  "Datenbankupdate auf Version 14 CONSTRAINT on GPSWaypoints fehlgeschlagen"),
            [this] {
                Sql(L({ "ALTER TABLE GPSWAYPOINTS ADD CONSTRAINT \"FK_GPSTrack\" FOREIGN KEY "
                        "(GPSW_GPSTID) REFERENCES GPSTRACKS (GPST_ID) ON UPDATE CASCADE ON "
                        "DELETE CASCADE;" }));
            });
        Group(QStringLiteral("Datenbankupdate auf Version 14 Index GPSTime on GPSWaypoints "
                             "fehlgeschlagen"),
            [this] {
                Sql(L({ "CREATE INDEX IDX_GPSWAYPOINTS_GPSTime ON GPSWAYPOINTS (GPSW_TIME);" }));
            });
        Group(QStringLiteral("Datenbankupdate auf Version 14 alter table BILDER fehlgeschlagen"),
            [this] {
                Sql(L({ "alter table BILDER", "add B_Latitude float,", "add B_Longitude float,",
                    "add B_Altitude float;" }));
            });
        // Commits what the groups left pending before the users get rights on the new GPS tables.
        Commit();
        grantToEveryUser();
        Commit();
        break;
    case 15:
        // The same columns as step 14. Where step 14 added them, the duplicate-column error is
        // absorbed by Sql; any other failure ends only this group.
        Group(QStringLiteral("Datenbankupdate auf Version 15 alter table BILDER "
                             "B_Latitude,B_Longitude,B_Altitude fehlgeschlagen"),
            [this] {
                Sql(L({ "alter table BILDER", "add B_Latitude float,", "add B_Longitude float,",
                    "add B_Altitude float;" }));
            });
        Group(QStringLiteral("Datenbankupdate auf Version 15 alter table BILDER B_Quality "
                             "fehlgeschlagen"),
            [this] {
                Sql(L({ "alter table BILDER", "add B_Quality integer;" }));
            });
        Commit();
        break;
    case 16:
        Group(QStringLiteral("Datenbankupdate auf Version 16 alter table BILDER fehlgeschlagen"),
            [this] {
                Sql(L({ "alter table BILDER", "add B_AlternativeFilePath varchar(4000);" }));
            });
        Commit();
        break;
    case 17:
        Group(QStringLiteral(
                  "Datenbankupdate auf Version 17 create Procedure GetCountTable fehlgeschlagen"),
            [this] {
                // Runs through ibs_procedure instead of Sql, so the already-exists case is handled
                // here. It logs the group's line but not the "[M02 0040]" line.
                ibs_procedure.setSql(L({ "CREATE PROCEDURE GetCountTable ( TableName "
                                         "varchar(100) )",
                    "RETURNS ( ANZ integer )", "AS", "BEGIN", "for",
                    "execute statement 'select count(*) from ' || "
                    ":TableName into :ANZ",
                    "do", "begin", "suspend;", "end", "END^" }));
                try {
                    ibs_procedure.execute();
                } catch (const db::DatabaseError &e) {
                    if (!IsAlreadyExistsError(e))
                        throw;
                    say(0, m_groupErrorLines.last());
                }
            });
        Commit();
        break;
    case 18:
        Group(QStringLiteral(
                  "Datenbankupdate auf Version 18 alter table AddtionalWords fehlgeschlagen"),
            [this] {
                Sql(L({ "alter table ADDITIONALWORDS", "add AW_PARENTID integer,",
                    "add AW_CHECKTYPE integer;" }));
            });
        // The new column must be committed before a row can use it.
        Commit();
        Group(QStringLiteral(
                  "Datenbankupdate auf Version 18 insert für table AddtionalWords fehlgeschlagen"),
            [this] {
                // Inserted after the commit above, because the row fills the two columns added by
                // the first group.
                Sql(L({ "INSERT INTO ADDITIONALWORDS (AW_ID, AW_WORD, AW_PARENTID, "
                        "AW_CHECKTYPE) VALUES (0,'Root', -1, 0)" }));
            });
        Group(QStringLiteral(
                  "Datenbankupdate auf Version 18 create table KEYWORDTREES fehlgeschlagen"),
            [this] {
                Sql(L({ "create table KEYWORDTREES (", "KWT_ID bigint not null,",
                    "KWT_CreateDate Timestamp,", "KWT_ChangeDate Timestamp,",
                    "KWT_CreateUser varchar(50),", "KWT_ChangeUser varchar(50),",
                    "KWT_Name varchar(100),", "KWT_Tree blob sub_type 0,",
                    "CONSTRAINT KWT_ID PRIMARY KEY (KWT_ID) );" }));
                Sql(L({ "create generator KWT_ID_GEN;" }));
                Sql(auditTrigger(QStringLiteral("KWT"), QStringLiteral("KEYWORDTREES"), true));
                Sql(auditTrigger(QStringLiteral("KWT"), QStringLiteral("KEYWORDTREES"), false));
                Commit();
            });
        // Commits whatever the groups left in the transaction, such as the inserted row when the
        // table group failed before its own Commit.
        Commit();
        break;
    case 19:
        Group(QStringLiteral("Datenbankupdate auf Version 19 alter table Bilder fehlgeschlagen"),
            [this] {
                // Once committed, updatebildserien and EnsureBrowseIndexes find B_PARENT_ID in the
                // system tables and take their paths for it.
                Sql(L({ "alter table BILDER", "add B_PARENT_ID integer;" }));
            });
        Commit();
        break;
    // A number without a case runs no statements, but runStep still writes it as the version.
    default:
        break;
    }
}

void TDM::grantToEveryUser()
{
    // admin is filled in the same order as users, so admin.at(i) is the flag of users.at(i).
    QList<bool> admin;
    const QStringList users = programUsers(true, &admin);
    for (int i = 0; i < users.size(); ++i) {
        if (usableUserName(users.at(i)))
            TF_UserSetup::GrantToUser(users.at(i), admin.at(i));
    }
}

void TDM::updatebildserien()
{
    // Fills B_BILDSERIE for every picture from its picture name, showing progress. The dataset
    // used depends on whether B_PARENT_ID exists yet.
    say(0, QStringLiteral("[M02 0007] Datenbankupdate - Bildserien generieren gestartet"));

    // Catalogues reach this fill at version 3, long before the columns that the all-pictures
    // dataset selects exist; there a plain query over the three columns the fill needs serves.
    db::Dataset narrow(&DB_Bild, &T_Bild);
    narrow.setSelectSql({ QStringLiteral("select B_ID, B_PICTURENAME, B_BILDSERIE"),
        QStringLiteral("from BILDER"), QStringLiteral("order by B_ID") });
    narrow.setModifySql({ QStringLiteral("update BILDER set B_BILDSERIE = :B_BILDSERIE"),
        QStringLiteral("where B_ID = :OLD_B_ID") });
    db::Dataset *pictures = &narrow;
    bool useAllPictures = false;
    {
        // Probes the system tables for B_PARENT_ID. A count above zero means the all-pictures
        // dataset can be opened on this catalogue.
        db::Query probe(&DB_Bild, &T_Bild);
        probe.setSql(QStringList { QStringLiteral(
            "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'BILDER' and "
            "RDB$FIELD_NAME = 'B_PARENT_ID'") });
        probe.open();
        useAllPictures = probe.field(0).asInteger() > 0;
        probe.close();
    }
    int count = 0;
    if (useAllPictures) {
        pictures = &IBDS_AlleBilder;
        IBDS_AlleBilder.close();
        // Parameters of the all-pictures dataset. UserID takes the session's user or -1 when there
        // is no session.
        IBDS_AlleBilder.paramByName(QStringLiteral("User")).setString(QStringLiteral("SYSDBA"));
        IBDS_AlleBilder.paramByName(QStringLiteral("Access")).setString(QStringLiteral("Y"));
        IBDS_AlleBilder.paramByName(QStringLiteral("UserID"))
            .setInteger(CurrentSession ? CurrentSession->User_ID : -1);
        IBDS_AlleBilder.open();
        count = QueryCountRecords(IBDS_AlleBilder);
    } else {
        narrow.open();
        db::Query counter(&DB_Bild, &T_Bild);
        counter.setSql(QStringList { QStringLiteral("select count(*) from BILDER") });
        counter.open();
        count = counter.field(0).asInteger();
        counter.close();
    }

    // Uses the application's progress dialog when one exists. Otherwise a temporary one is made
    // here and destroyed when this method returns.
    std::unique_ptr<TF_ProgressDialog> own;
    TF_ProgressDialog *progress = F_ProgressDialog;
    if (!progress) {
        own = std::make_unique<TF_ProgressDialog>(SessionWindow());
        progress = own.get();
    }
    progress->ProgressBar1->setMaximum(count);
    progress->show();
    // A failing post ends the step with its error; the shared dialog must not stay on screen.
    struct HideOnExit
    {
        TF_ProgressDialog *dialog;
        // The destructor runs on the exception path as well, so a failing post still hides the
        // dialog.
        ~HideOnExit() { dialog->hide(); }
    } hideOnExit { progress };

    int index = 0;
    pictures->first();
    while (!pictures->eof()) {
        // The bar takes values 0 to count - 1, one for each row before it is changed.
        progress->ProgressBar1->setValue(index++);
        pictures->edit();
        const QString name = pictures->fieldByName(QStringLiteral("B_PICTURENAME")).asString();
        // The series name is computed from the picture name alone, and the row is written back
        // right away with post.
        pictures->fieldByName(QStringLiteral("B_BILDSERIE"))
            .setString(SeriesNameFromPictureName(name));
        pictures->post();
        pictures->next();
    }

    progress->hide();
    pictures->close();
    say(0, QStringLiteral("[M02 0008] Datenbankupdate - Bildserien generieren beendet"));
}

void TDM::InsertDefaultXSD()
{
    // The default schema lines are joined with newlines into XS_SCHEMA, together with the given
    // name and keyword tag.
    QStringList lines = DefaultXsdLines();
    // The dataset is opened only when it was closed, and closed again after the insert, so a
    // caller that had it open keeps it open.
    const bool wasClosed = !IBDS_XSD.active();
    if (wasClosed)
        IBDS_XSD.open();
    IBDS_XSD.append();
    IBDS_XSD.fieldByName(QStringLiteral("XS_SCHEMA")).setString(lines.join(QLatin1Char('\n')));
    IBDS_XSD.fieldByName(QStringLiteral("XS_BEZEICHNUNG")).setString(QStringLiteral("Pixelhorst"));
    IBDS_XSD.fieldByName(QStringLiteral("XS_STICHWORTTAG"))
        .setString(QStringLiteral("Ueberschrift"));
    IBDS_XSD.post();
    say(2, QStringLiteral("[M02 0036] XSD-Schema Default erzeugt"));
    if (wasClosed)
        IBDS_XSD.close();
    // Commits through the dataset's own transaction and keeps that transaction open.
    IBDS_XSD.transaction()->commitRetaining();
}
