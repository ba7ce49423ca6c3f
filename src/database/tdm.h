#pragma once

#include "platform/db/connection.h"
#include "platform/db/databaseerror.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/db/services.h"
#include "platform/db/table.h"
#include "platform/db/transaction.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

// The data module: every connection, transaction and shared statement through which the
// program talks to the catalogue. One member per component, named as the rest of the program
// refers to it; the SQL of each is set once in the constructor.
class TDM : public QObject
{
    Q_OBJECT

public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

Q_SIGNALS:
    // The catalogue is open again after it was closed under the open windows (a new session, a
    // diagnosis that needed the database to itself) and the session is ready: windows on the
    // screen read their lists again.
    void CatalogueReopened();
    // Picture rows (their B_ID) were stored: posted through a picture dataset, written by a
    // window's own statements, or deleted. By the time this is sent the open picture lists hold
    // them as stored and the current picture's display shows them; what a window keeps of them
    // (a drawn preview, a list made from the pictures such as the series or the keyword words)
    // is made anew from here.
    void PictureRowsChanged(const QList<int> &Ids);

public:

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
    // Attached users, on-disk structure, page size and allocated pages of the catalogue: the
    // connection answers these itself.
    db::Connection &IBDatabaseInfo1 = DB_Bild;

    // --- Server services (the administration window sets server and login before use) -------
    db::ConfigService IBConfigService1; // shutdown and online around a secondary file
    db::BackupService IBBackupService1;
    db::RestoreService IBRestoreService1;
    db::ValidationService IBValidationService1;
    db::StatisticsService IBStatisticalService1;
    db::LogService IBLogService1;

    // --- Statements -------------------------------------------------------------------------
    db::Query IBSQL_Update; // single statements: schema steps, archive changes, secondary files
    db::Query IBQ_simple; // free statement whose SQL callers set
    db::Query IBQ_Count; // QueryCountRecords
    db::Dataset IBDS_Count; // DataSetCountRecords
    db::Script IBScript_Uni; // on DB_Admin, terminator ";": user administration
    db::Script ibs_procedure; // on DB_Bild, terminator "^": procedures of update steps
    db::Table IBT_Version; // VERSIONEN, cached updates
    db::Table IBT_Setup; // SETUP
    db::Query IBS_GenAMCDCounter; // procedure GET_KEY: the current medium number (NEWKEY)
    db::Query IBQ_Benutzernamen; // the program users for the grants of the update
    db::Query IBQuery1; // on DB_Admin: who and in which role are we connected
    db::Script IBS_CreateDatabase; // creation: CREATE DATABASE
    db::Script IBS_CreateTables; // creation: generators, tables, indexes, grants, role
    db::Script IBS_CreateTrigger; // creation: triggers, GET_KEY body, first rows

    // --- Picture datasets (DS_AlleBilder is switched between them) ---------------------------
    db::Dataset IBDS_AlleBilder; // mode 1, all pictures; walked by the series fill
    db::Dataset IBDS_NeueBilder; // mode 2, new pictures
    db::Dataset IBDS_SuchBilder; // mode 3, search result (producers replace its statement)
    db::Dataset IBDS_BildInOrdner; // mode 4, pictures of the folder selected in IBDS_Ordner
    db::Dataset IBDS_BildInsert; // mode 5 and the import: opened empty, rows are appended
    db::Dataset IBDS_ParseBilder; // every picture's keywords, for the keyword analysis
    db::Dataset IBQ_GalerieTest; // the gallery grid's source
    db::Dataset IBDS_SinglePicture; // one picture by id
    db::Dataset IBDS_AssortedPic; // the versions of the current picture
    db::DataSource DS_AlleBilder;
    db::DataSource DS_ParseBilder; // master of the picture links during the keyword analysis
    db::DataSource DS_GalerieTest;
    db::DataSource DS_AssortedPic;
    db::DataSource DS_APicture; // dataset set by the export and mail functions
    // Every dataset DS_AlleBilder is ever bound to (the modes, and the search result that the
    // search, series, keyword analysis, gallery and track windows fill). What the windows edit
    // in one of them is a picture edit and is written into BILDER by the checked post.
    std::vector<db::Dataset *> ShownPictureDatasets();

    // --- Archive directories and media -------------------------------------------------------
    db::Query IBQ_SingleDir; // the pictures of one directory
    db::Query IBQ_BildDatum_FuerDir; // their dates, oldest first
    db::Dataset IBDS_PicInThisDirectory;
    db::Query IBQ_GetFileName; // where a picture's file lies
    db::Query IBQ_MD5; // visible pictures with a checksum
    db::Dataset IBDS_Dirs;
    db::DataSource DS_Dirs;
    db::Dataset IBDS_Dir4Structure;
    db::Query IBQ_ActiveDirectory; // directories not marked erased, newest first
    db::Dataset IBQ_ArchivMedien; // media of a directory (writes: IBU_ArchivMedien)
    db::DataSource DS_ArchivMedien;
    db::Dataset IBQ_AlleMedien; // every medium (writes: IBU_AlleMedien)
    db::Dataset IBQ_ArchivMedium;
    db::Dataset IBDS_ZeigeMedien; // media holding the current picture
    // Its rows as the main window, "Bildinformationen" and "Datenbank Felder" show them.
    db::DataSource DS_ZeigeMedien;
    db::Dataset IBDS_ZeigeMedienCompare; // media holding every picture of the directory
    db::DataSource DS_ArchivMedium;
    db::DataSource DS_MediumByParam;
    db::DataSource DS_ZeigeMedienCompare;
    // Every medium that holds a picture of the current directory, whole or in part: a restore
    // takes what a medium holds, also from a directory that gained pictures since its backup.
    db::Dataset IBDS_MedienDesVerzeichnisses;
    db::DataSource DS_MedienDesVerzeichnisses;
    db::Query IBQ_BilderAufMedium;

    // --- Keyword index, additional words, keyword trees, folders, series ----------------------
    db::Dataset IBDS_Stichwortindex; // the index words the user may see
    db::DataSource DS_Stichwortindex;
    db::Dataset IBQ_B2Swi_SelectWort; // the pictures of the current index word
    db::Dataset IBDS_B2Swi_SelectBild; // the index words of the current picture
    db::Dataset IBDS_B2Swi; // links picture -> index word
    db::Dataset IBQ_AddWords; // (writes: IBU_AddWords)
    db::DataSource DS_AddWords;
    db::Dataset IBDS_AddWordsTree;
    db::DataSource DS_AddWordsTree;
    db::Dataset IBDS_Ordner; // personal folders
    db::DataSource DS_Ordner;
    db::Dataset IBQ_Serien;
    db::DataSource DS_Serien;
    db::Dataset IBDS_SerienRename;

    // --- Users and groups ---------------------------------------------------------------------
    db::Dataset IBDS_User;
    db::DataSource DS_User;
    db::Dataset IBDS_Groups;
    db::DataSource DS_Groups;
    db::Dataset IBDS_User2Groups; // every group with the master user's membership
    db::DataSource DS_User2Groups;
    db::Dataset IBDS_U2G_Edit;

    // --- Settings, schemas, GPS ----------------------------------------------------------------
    db::Dataset IBDS_SetupFields; // shared settings rows
    db::Dataset IBDS_XSD; // XML schemas
    db::DataSource DS_XSD;
    db::Dataset IBDS_CurrentXSD; // the schema of the current picture
    db::Dataset IBDS_GPSTracks;
    db::DataSource DS_GPXTracks;
    db::Dataset IBDS_GPSWaypoints;
    db::Dataset IBDS_PictureWaypoints;
    db::DataSource DS_PictureWaypoints;

    // --- Server files and tables ---------------------------------------------------------------
    db::Dataset IBQ_RDBFiles; // secondary files
    db::DataSource DS_RDBFiles;
    db::Dataset IBQ_Shadows;
    db::DataSource DS_Shadows;
    db::Dataset IBQ_Tables; // user tables with their row counts
    db::DataSource ds_Tables;
    db::Dataset IBQ_TableFields;
    db::DataSource ds_TableFields;

    // The face windows bind to this name; its table is made by no script, so it has no dataset.
    db::DataSource DS_People;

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
    // The number the next medium row gets: the value of the medium counter AM_CD_NUMMER_GEN
    // that its insert trigger takes (AM_INTEGERSHIT), read through GET_KEY without advancing
    // it. Media are counted from 1; a dialog that is cancelled uses up no number.
    int NextMediumNumber();
    // Whether the current picture is on a backup medium: IBDS_ZeigeMedien has a row for it. The
    // main window's "archiviert" and the fields window's "archiviert?" both say this.
    bool CurrentPictureArchived() const;
    // After every connect of DB_Bild: the on-disk structure version goes to the session.
    void DB_BildAfterConnect();
    // Loads the shared settings of owner "GLOBAL" into the settings window (after the login
    // and the schema update).
    void ReadGlobalSetup();
    // Creation: log line, menu disabled.
    void DataModuleCreate();
    // While a catalogue is connected: writes every setting, closes the datasets the session
    // left open and logs the logout. Without a catalogue it does nothing. Also run before a
    // switch of the named configuration.
    void DataModuleDestroy();
    // Puts the administrator password of the machine settings into the second connection, the
    // creation connection and the services (it is never logged).
    void ApplyAdminPassword();
    // The administrator password: the settings window's, or its read default while that window
    // does not exist.
    static QString AdminPassword();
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

    // Writes one shared-settings row (found by name and owner regardless of case) in the
    // catalogue IBDS_SetupFields is bound to and commits that transaction.
    void WriteGlobalSetupString(
        const QString &FieldName, const QString &FieldValue, const QString &UserName);

    // The number of attachments to the catalogue, other users' included.
    int AttachmentCount();
    // Whether the connected user may change the schema (owner, SYSDBA or role RDB$ADMIN).
    bool CanChangeSchema();
    // Adds the indexes for browsing (the versions of a picture, the order of the picture
    // modes) where they are missing and their columns exist. Leaves the schema version alone.
    void EnsureBrowseIndexes(db::Connection &Connection, db::Transaction &Transaction);

    // --- User dataset handlers (tdm_users.cpp); the server work goes through F_UserSetup ---
    void ConnectUserEvents();
    void IBQ_UserNewRecord(db::Dataset *DataSet);
    void IBQ_UserBeforeInsert(db::Dataset *DataSet);
    void IBQ_UserBeforeEdit(db::Dataset *DataSet);
    void IBQ_UserBeforePost(db::Dataset *DataSet);
    void IBQ_UserAfterPost(db::Dataset *DataSet);
    void IBQ_UserBeforeDelete(db::Dataset *DataSet);
    void IBQ_UserAfterDelete(db::Dataset *DataSet);
    void IBQ_UserAfterScroll(db::Dataset *DataSet);
    void DS_UserDataChange(db::DataSource *Sender);

    // --- Picture dataset events and the smaller data-module events (tdm_events.cpp) ----------
    // The cursor of the picture datasets drives the windows through these handlers.
    void ConnectEvents();
    void IBDS_AlleBilderAfterScroll(db::Dataset *DataSet);
    void IBDS_AlleBilderBeforeScroll(db::Dataset *DataSet);
    // The one way a picture row is saved, whoever saves it (a move to another picture, a mode
    // switch, the end of the program or of the session, the catalogue closed under the window):
    // what the windows show of the current picture and the row does not hold yet (a turn of the
    // viewer's preview, the XML document of the inspector) is written into it, then a changed
    // row is posted. Only the row DS_AlleBilder stands on is what the windows show; a row of
    // another picture dataset is posted as it is.
    void PostPictureRow(db::Dataset &DataSet);
    // The part of it that a window's own step needs too (the switch to the text view of a
    // document): the inspector's document, when it holds a change, into the row shown, which
    // is left in edit state.
    void WriteShownDocument(db::Dataset &DataSet);
    // DataSet is the dataset the windows show, on a row.
    bool ShowsPictureRow(const db::Dataset &DataSet) const;
    // The shown picture is left (scrolled away from or deleted): a video of it stops playing.
    void LeaveShownVideo();
    // The one way a window tells that it stored picture rows (Ids: their B_ID). Through is the
    // dataset they were posted through, whose buffer holds them as stored already; null when a
    // window wrote them with statements of its own. Every other open picture list reads those
    // rows again (a pending edit of its current row is saved first, as leaving it would save
    // it), the current picture is shown again when it is one of them, and PictureRowsChanged
    // goes out. Every post of a picture dataset reports itself here.
    void PictureRowsStored(const QList<int> &Ids, db::Dataset *Through);
    // The one way to tell that picture rows were deleted (Ids: their B_ID) through the dataset
    // Through. Every other open picture list lets them go without reading anew; the shown one
    // shows its next row, position and count. An edit pending there in a deleted row is told as
    // given up, with what was typed (an edited inspector document included), and
    // PictureRowsChanged goes out.
    void PictureRowsDeleted(const QList<int> &Ids, db::Dataset *Through);
    void IBDS_AlleBilderAfterOpen(db::Dataset *DataSet);
    void IBDS_AlleBilderBeforeClose(db::Dataset *DataSet);
    void IBDS_AlleBilderAfterPost(db::Dataset *DataSet);
    void IBDS_AlleBilderBeforePost(db::Dataset *DataSet);
    // DS_AlleBilder was bound to another dataset: one that is open already (the folder list
    // of the personal folders window, the import's rows) sends no open or scroll event, so the
    // windows are brought in line with its current row here.
    void DS_AlleBilderDatasetChange();
    // A picture edit that met a change or delete of another workstation: says so in German,
    // with what the user had entered, and logs the server-side details.
    void PictureConflict(db::Dataset &DataSet, const db::RowConflictError &Error);
    // Picture rows come from an import, which always names the file: a row started another
    // way (the record navigator, typing into an empty list) is dropped with a German sentence
    // instead of being stored empty.
    void RefuseEmptyPictureRow(db::Dataset *DataSet);
    void IBDS_BildInsertBeforeDelete(db::Dataset *DataSet);
    void IBDS_AlleBilderAfterDelete(db::Dataset *DataSet);
    // The lookup by id is a tool of other windows, which asked before they delete through it.
    void IBDS_SinglePictureBeforeDelete(db::Dataset *DataSet);
    void IBQ_AlleBilder_altB_REGISTEREDChange(db::Field Sender);
    void DS_AlleBilderDataChange(db::DataSource *Sender);
    void DS_AlleBilderStateChange(db::DataSource *Sender);
    void IBDS_StichwortindexAfterOpen(db::Dataset *DataSet);
    void IBDS_StichwortindexBeforeClose(db::Dataset *DataSet);
    void IBDS_B2Swi_SelectBildAfterClose(db::Dataset *DataSet);
    void IBDS_AddWordsTreeAfterScroll(db::Dataset *DataSet);
    void IBDS_AddWordsTreeBeforeScroll(db::Dataset *DataSet);
    void IBDS_AddWordsTreeBeforePost(db::Dataset *DataSet);
    void IBDS_AddWordsTreeBeforeInsert(db::Dataset *DataSet);
    void DS_XSDDataChange(db::DataSource *Sender);
    // Forgets a confirmed delete whose row could not be deleted (its file stays).
    void ClearPendingDelete();

    // What the handlers need from windows outside the data module. Each window sets its entries
    // when it is created and clears them when it goes; an empty entry is a window that is not
    // there, and the step that needs it is left out.
    struct PictureWindowHooks
    {
        // Main window: helpers of the session and the XML inspector.
        std::function<QString(qint64 Groesse)> FilesizeToString;
        std::function<bool()> DoCaching;
        std::function<void(int ThisID, int NextID)> FillCache;
        std::function<bool(QString &Filename)> ThisPictureName;
        std::function<bool()> ThisPictureArchived;
        std::function<QString(const QString &Document)> XmlToXsd;
        std::function<void(const QString &Schema, const QString &Document)> ShowXMLInspector;
        std::function<bool()> XMLInspectorModified;
        std::function<QString()> XMLInspectorDocument; // after updating it from its editors
        // Picture-information window.
        std::function<void(const QString &Text)> SetInfoLoResSize;
        // Map window.
        std::function<bool()> MapVisible;
        std::function<void(bool Show)> ShowNoGeoDataPanel;
        std::function<void(double NewLat, double NewLon)> SetNewPosition;
        // Full-size viewer.
        std::function<bool()> HiResVisible;
        std::function<int()> HiResLastPicture;
        std::function<void(const QString &FileName, int BildID)> LoadHiRes; // LastPicture too
        std::function<bool()> HiResNewRotation;
        std::function<void(db::Dataset &DataSet)> LoResNeu; // clears NewRotation too
        std::function<void()> StopVideo; // only when playback is connected
        std::function<void(int Akt_Bild, int Ges_Bilder)> ShowHiResPosition;
        // Keyword-tree window and the main window's tree list.
        std::function<void(const QByteArray *Tree)> LoadKeywordTrees; // null clears both lists
        std::function<void()> SaveKeywordTreeChecks;
        std::function<QByteArray()> KeywordTreeStream;
        std::function<void()> NewKeywordTree;
        // Schema editor.
        std::function<bool()> XSDEditVisible;
        std::function<void()> A_XSDRefreshExecute;
    };
    PictureWindowHooks Hooks;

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
    // The server user that the user row being deleted takes with it.
    QString m_pendingServerUserDrop;
    void setupComponents();
    void setupPictureDatasets();
    void setupArchiveDatasets();
    void setupKeywordDatasets();
    void setupUserDatasets();
    void setupSettingsDatasets();
    void setupServerDatasets();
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

    // A delete the user confirmed: the row's id and, when the original goes too, its file. The
    // after-delete handler unlinks the versions, commits and only then removes the file.
    struct PendingDelete
    {
        db::Dataset *dataset = nullptr;
        int id = 0;
        QString file;
        bool wasNew = false; // counted among the new pictures
    };
    PendingDelete m_pendingDelete;
    static PendingDelete pendingDeleteOf(db::Dataset &DataSet);
    // The dataset DS_AlleBilder showed last (not null): the import unbinds it for a moment
    // and binds the same one again, which shows nothing new.
    db::Dataset *m_lastShownPictures = nullptr;
    // What the after-scroll handler shows of the current row. Moved: the cursor came to the
    // row (the cache, the viewer and the position follow it); otherwise the row was stored and
    // only what it holds is shown anew.
    void ShowPictureRow(db::Dataset &DataSet, bool Moved);
    // Reads the rows of List with one of the ids again where it holds them, its cursor and
    // its views left where they were.
    void RereadPictureRows(db::Dataset &List, const QList<int> &Ids);
    // Inside the picture datasets' scroll handlers: the after-scroll handler is about to show
    // (or is showing) the current row anyway.
    int m_scrollHandlers = 0;
    // The open lists are reading stored rows again (PictureRowsStored).
    bool m_rereading = false;
    // The keyword text and schema the display shows, so that a stored row whose keywords did
    // not change leaves the inspector (and what is unfolded in it) as it is.
    struct ShownKeywords
    {
        int id = 0;
        QString text;
        int schema = 0;
    };
    ShownKeywords m_shownKeywords;
};

// The one data module (null before it is created and after it is destroyed).
extern TDM *DM;

// The German text of a picture edit that met a change or delete of another workstation, with
// the values the user had entered.
QString PictureConflictMessage(const db::RowConflictError &Error);

// Why a picture row cannot be started by hand (German).
QString PictureRowsByImportOnlyText();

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
