#pragma once

#include "platform/db/connection.h"
#include "platform/db/databaseerror.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/db/table.h"
#include "platform/db/transaction.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// The data module: every connection, transaction and shared statement through which the
// program talks to the catalogue. One member per component, named as the rest of the program
// refers to it; the SQL of each is set once in the constructor.
class TDM : public QObject
{
    Q_OBJECT

public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    // The schema version this program works with.
    static constexpr int CurrentVersion = 19;

    bool Menu_disabled = false;

    // --- Connections and transactions -------------------------------------------------------
    db::Connection DB_Bild; // the logged-in user's catalogue connection
    db::Transaction T_Bild; // its one long-lived transaction
    db::Connection DB_Admin; // the catalogue in the administrator role
    db::Transaction T_Admin;
    db::Connection DB_CreateNew; // a catalogue being created
    db::Transaction T_CreateNew;

    // --- Statements -------------------------------------------------------------------------
    db::Query IBSQL_Update; // single statements: schema steps
    db::Query IBQ_simple; // free statement whose SQL callers set
    db::Query IBQ_Count; // QueryCountRecords
    db::Dataset IBDS_Count; // DataSetCountRecords
    db::Script IBScript_Uni; // on DB_Admin, terminator ";": user administration
    db::Script ibs_procedure; // on DB_Bild, terminator "^": procedures of update steps
    db::Table IBT_Version; // VERSIONEN, cached updates
    db::Table IBT_Setup; // SETUP
    db::Query IBQ_Benutzernamen; // the program users for the grants of the update
    db::Query IBQuery1; // on DB_Admin: who and in which role are we connected
    db::Script IBS_CreateDatabase; // creation: CREATE DATABASE
    db::Script IBS_CreateTables; // creation: generators, tables, indexes, grants, role
    db::Script IBS_CreateTrigger; // creation: triggers, GET_KEY body, first rows

    // --- Datasets and data sources ----------------------------------------------------------
    db::Dataset IBDS_AlleBilder; // browsing mode 1, all pictures; walked by the series fill
    db::DataSource DS_AlleBilder;
    db::Dataset IBDS_ParseBilder; // every picture's keywords, for the index rebuild
    db::DataSource DS_ParseBilder;
    db::Dataset IBDS_Stichwortindex; // the index words the user may see
    db::DataSource DS_Stichwortindex;
    db::Dataset IBDS_B2Swi; // links picture -> index word
    db::Dataset IBDS_B2Swi_SelectBild; // the links of the master's current picture
    db::Dataset IBDS_SetupFields; // shared settings rows
    db::Dataset IBDS_XSD; // XML schemas
    db::DataSource DS_XSD;

    // --- Functions --------------------------------------------------------------------------

    // Brings the connected catalogue step by step to CurrentVersion (see the .cpp for the frame
    // of a step). Raises the error of a failing step 1..12 after that step was marked done.
    void update();
    // Returns when at most one attachment uses the catalogue; otherwise asks the user to wait
    // (TF_DaBaUpdateDialog) and ends the program when he declines.
    void UpdateWarning();
    // Fills B_BILDSERIE of every picture from its name (SeriesNameFromPictureName).
    void updatebildserien();
    // Inserts the default XML schema row through IBDS_XSD into whatever catalogue it is bound to.
    void InsertDefaultXSD();
    // Number of rows the dataset's select statement would give (the select list becomes a count,
    // everything from "order by" on is dropped); parameters are copied by name.
    int QueryCountRecords(db::Dataset &SourceDataSet);
    // The same by wrapping the whole statement; parameters are copied by position.
    int DataSetCountRecords(db::Dataset &SourceDataSet);
    // After every connect of DB_Bild: the on-disk structure version goes to the session.
    void DB_BildAfterConnect();
    // The on-disk structure version of the catalogue, rounded to one decimal.
    double OdsVersion();

    // Creates a new, empty catalogue at version 12 (the next opening updates it). Progress lines
    // go to Line; the caller clears its memo first. Raises the error that ended the creation.
    void CreateDatabase(const QString &DatabaseName, const QString &UserName,
        const QString &Password, int MediaSizeChoice, int MediaSize,
        const std::function<void(const QString &)> &Line);
    // The same for the administration window's button: the session's login and the settings
    // window's medium size.
    void CreateDatabase(
        const QString &DatabaseName, const std::function<void(const QString &)> &Line);

    // Writes one shared-settings row (found by name and owner regardless of case) through
    // IBDS_SetupFields and commits the transaction the dataset is bound to.
    void WriteGlobalSetupString(
        const QString &FieldName, const QString &FieldValue, const QString &UserName);

    // The number of attachments to the catalogue, other users' included.
    int AttachmentCount();
    // Whether the connected user may change the schema (owner, SYSDBA or role RDB$ADMIN).
    bool CanChangeSchema();

    // --- Where the update reads settings and ends the program (replaceable for tests) --------

    struct MediaSizeSetting
    {
        int Choice = 0;
        int Size = 650;
    };
    // The settings window's medium-size controls (their read defaults 0 and 650 while it does
    // not exist).
    std::function<MediaSizeSetting()> CurrentMediaSize;
    // The old machine settings "MediaSize_Choise" and "MediaSize" of the current configuration;
    // false when they cannot be read (the step then stores 0 and 650).
    std::function<bool(MediaSizeSetting &)> ReadLegacyMediaSize;
    // Ends the process after the user declined to wait for the other users.
    std::function<void(int ExitCode)> TerminateProgram;

    // Which steps ran during the last update() (for the follow-ups and for diagnostics).
    QList<int> StepsRun;

private:
    void setupComponents();
    void runStep(int N);
    void runStepStatements(int N);
    void writeVersion(int N);
    int readVersion();
    // One statement through IBSQL_Update; a statement that fails because its object exists
    // already counts as done.
    void Sql(const QStringList &lines);
    void Commit();
    // Runs body; a database error inside it is logged with ErrorLine and ends only the group.
    void Group(const QString &ErrorLine, const std::function<void()> &body);
    QStringList programUsers(bool withAdminFlag, QList<bool> *adminFlags = nullptr);
    void grantAllToEveryUser(const QString &Table);
    void grantToEveryUser();
    void step5MoveMediaSize();
    void refuseUpdate(int version);

    QStringList m_groupErrorLines;
};

// The one data module (null before it is created and after it is destroyed).
extern TDM *DM;

// True when the server rejected a schema statement because its object exists already.
bool IsAlreadyExistsError(const db::DatabaseError &error);

// Raised (by the default TerminateProgram in tests) when the user chose to end the program.
class ProgramTerminated : public std::runtime_error
{
public:
    explicit ProgramTerminated(int code)
        : std::runtime_error("program end requested")
        , ExitCode(code)
    { }
    int ExitCode;
};
