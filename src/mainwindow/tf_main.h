#pragma once

#include "export/exportjobs.h"
#include "importer/tbildkeyworditem.h"
#include "mainwindow/logsink.h"
#include "platform/imaging/imaging.h"
#include "platform/log/log.h"
#include "session/session.h"
#include "ui_tf_main.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class PicturePipeline;
struct FileIdentity;
class QAction;
class QCloseEvent;
class QDomDocument;
class QDragEnterEvent;
class QDropEvent;
class QImage;
class QHideEvent;
class QImage;
class QLabel;
class QMimeData;
class QMenu;
class QShowEvent;
class QSpinBox;
class QTimer;
class QUrl;
class QToolButton;
class QWidget;
class TBildCacheList;
class TBildCacheThread;
class TInfoDialog;
namespace ftp {
class FtpClient;
} // namespace ftp
class TXMLInspector;
enum class KeywordToggle;
namespace scanner {
class ScannerService;
}
namespace db {
class DataSource;
class Dataset;
class DataSetTableModel;
} // namespace db

// The main window: hub of the program. It owns the session every other window reads (and shows
// it: the session's calls that change the display land here), owns the program's actions (menu,
// tool bar, pop-up menu, shortcuts), shows the current picture and owns the program's log function.
// Its controls and actions carry the names of its form.
class TF_Main
    : public QMainWindow
    , public Ui::TF_Main
    , public TSession
{
    Q_OBJECT

public:
    explicit TF_Main(QWidget *parent = nullptr);
    ~TF_Main() override;

    // Writes one entry into the daily log file when logging is on and Level (0 normal, 1 medium,
    // 2 debug) is not above the configured level; then runs one pass of the event loop. Throws
    // LogWriteError when the file cannot be written. Does nothing while the log folder is unset.
    void say(int Level, const QString &Text);

    // Creation handler: prepares the session before the settings window and data module exist
    // (application data and log folder, workstation name, setup type, registry or INI mode,
    // per-user defaults). Runs once, from the constructor.
    void FormCreate();

    // Close of the main window, which ends the program: closes the picture datasets, stores the
    // structured-keyword defaults, removes the temporary export copies, writes the per-user
    // defaults and the window's placement. Returns false, and the window stays open, when a
    // pending change of the current picture cannot be saved, unless the system asked the program
    // to end (EndRequested): then the change is dropped and the log says so.
    bool FormClose();
    bool EndRequested = false;
    // Stores the structured-keyword defaults of the user: every non-blank leaf text of the
    // document becomes the shared setting named after the element that holds it.
    void StoreXMLDefaults(const QDomDocument &Defaults);
    // Hide (late in the shutdown): placement, keyword-tree states, the final log line.
    void FormHide();
    // Destroy: frees the picture cache and stops taking drops.
    void FormDestroy();
    // Activation: the main window becomes LastActiveForm.
    void FormActivate();

    // Binds the picture controls, the thumbnail view and the navigation actions to the data
    // module's shared picture data source DS_AlleBilder. Runs at the first show, when the data
    // module exists; does nothing without one and when already bound.
    void BindPictureDataSource();

    // Per-user defaults, kept with the HKEY_CURRENT_USER root of the settings store.
    void ReadUserDefaults();
    void WriteUserDefaults();
    // The four import defaults (picture name, counter, keywords, new mark) alone.
    void LoadImportDefaults();

    // The per-user application data folder with trailing delimiter (without "Pixelhorst/").
    QString GetAppDataDirectory() const;
    // The process's private temporary folder with trailing delimiter; logs where it is.
    QString GetTempDirectory() override;
    // The archive sub-directory for new pictures: DIR_DIRECTORY of the newest directory row not
    // marked erased, when that folder exists under the archive root; else empty.
    QString GetActiveDirectory();

    // Status bar panels by index (0 new pictures, 1 progress, 2 user, 3 position, 4, 5 database);
    // the panel labels are named "StatusBar1_Panel<index>".
    static constexpr int StatusPanelCount = 6;
    // The most characters a user can type into the keyword memo DBM_KeyWord while it shows a
    // plain keyword list (the text view of a document holds the whole document).
    static constexpr int MaxTypedKeywordChars = 512;
    // What the memo says when it refuses typed characters.
    static const QString KeywordLimitText;
    // Whether Added more characters fit into the keyword memo (replacing Replaced selected
    // ones); when they do not, the user is told at the memo.
    bool KeywordRoomFor(int Added, int Replaced = 0);
    void TellKeywordLimit();
    void SetStatusText(int Panel, const QString &Text) override;
    QString StatusText(int Panel) const;
    // A file name as a status panel shows it: a long one (up to 255 bytes) keeps its start and
    // its end, the extension, around "…", so that the line stays readable in the panel; the log
    // names the file in full.
    static QString StatusFileName(const QString &Name);
    // Panel 0: neueBilder followed by " neue Bilder".
    void ShowNewPicturesCount() override;
    // Panel 3 and the mode actions, worked out from the rows the shared picture data source
    // shows: "Bild <Akt_Bild> von <Ges_Bilder>" while it shows an open dataset ("Bild 0 von 0"
    // when that has no row), "keine Bilder gewählt" when it shows none; the action of
    // DatasetMode checked, none for the imported pictures, which have no action. Ges_Bilder is
    // the count reported for this open of the dataset, or its rows once all are fetched; while
    // neither is known the panel stays empty.
    void ShowPicturePosition() override;
    void SetPictureCount(db::Dataset &Shown, int Count) override;
    // The current picture is a text card: RichEdit1 shows Text instead of the preview IV_Bild and
    // the four preview actions (A_HiResView, A_Decrypt, A_LoResExport, A_CopyLoToClipboard) are
    // off. ShowPreview is the opposite.
    void ShowTextCard(const QString &Text) override;
    void ShowPreview() override;
    // Keyword area: the XML panel BGB_XML (XMLVisible, A_ShowXML and A_XMLSchemaChange on,
    // A_XMLTransform off) or the plain memo BGB_Stichworte (the reverse).
    void ShowXMLKeywords() override;
    void ShowPlainKeywords() override;

    // Action handlers of this window.
    void A_HinweiseZeigenExecute();
    void A_ShowToolsExecute();
    void A_ShowThumbnailsExecute();
    void A_ResetScreenPositionsExecute();
    void A_HelpExecute() override;
    void A_AboutPixelhorstExecute();
    void A_ProgEndeExecute();
    void A_UserverwaltungExecute();
    void A_UsergroupsExecute();
    void A_ProgrammeinstellungenExecute();
    void A_DatenbankExecute();
    void A_StrukturExecute(); // the archive structure window, modal
    // Geodata of the current picture: coordinates dialog, map window, georeferencing.
    void A_GPSDatenExecute();
    void A_ShowGeopositionExecute();
    void A_GeoreferenceSinglePictureExecute();
    // The GPX import (modal) and the track list (modeless).
    void A_ImportGPXExecute();
    void A_GPXTracksExecute();
    void DataSetFirst1Execute();
    void DataSetPrior1Execute();
    void DataSetNext1Execute();
    void DataSetLast1Execute();
    void DataSetInsert1Execute();
    void DataSetEdit1Execute();
    void DataSetPost1Execute();
    void DataSetCancel1Execute();
    // Enables the navigation and edit actions by the state of the shared picture data source.
    void UpdateDatasetActions();
    // Click on the new-flag box: panel 0 shows the count again.
    void DBCheckBox1Click();

    // The windows whose stored placement "Formulare zurücksetzen" erases, in that order.
    static const QStringList &ResetScreenSections();

    // Keyword text of a picture (tf_main_keywords.cpp): the XML test (ID positions the schema
    // list IBDS_XSD), the plain keywords of a text or of the current picture, the toggle of one
    // word in the current picture's keywords and the function keys that toggle their words.
    bool CheckXML(const QString &XML, int ID) override;
    QString GetPlainKeyWords(const QString &AText, int AID);
    QString GetCurrentPlainKeyWords();
    void togglekeyword(const QString &newtext, bool Refresh) override;
    void A_F5Execute();
    void A_F6Execute();
    void A_F7Execute();
    void A_F8Execute();
    void A_F9Execute();
    void A_F10Execute();
    void A_F11Execute();
    void A_F12Execute();
    // Makes the actions A_F5 to A_F12 (shortcuts F5 to F12); run once by the constructor.
    void CreateFunctionKeyActions();

    // --- Structured keywords (tf_main_xml.cpp) ---
    // The current picture's document (in BGB_XML), the hidden one of exported pictures, and the
    // XML default values of new pictures (in P_IPTC).
    TXMLInspector *XMLInspector1 = nullptr;
    TXMLInspector *XMLInspector2 = nullptr;
    // (XI_XMLDefaults, the defaults' editor, is the session's.)
    // Makes the three inspectors and connects the structured-keyword actions; run once by the
    // constructor.
    void CreateXMLInspectors();
    // Gives the data module the inspector of the current picture.
    void ConnectXMLHooks();
    void XMLInspector1Changing();
    void XMLInspector1Change();
    void A_SwitchTextViewExecute();
    // The current picture's keywords are a document shown as text (the keyword memo on the
    // row's text) instead of in the inspector.
    bool DocumentTextShown() const;
    // Loads the text of the memo into the inspector; a text that is no XML document is refused
    // with a message (it stays in the row as typed).
    bool TakeOverDocumentText();
    void A_ShowXMLExecute();
    void A_XSDShowExecute();
    void A_XMLSchemaChangeExecute();
    void A_XMLTransformExecute();
    void A_XMLDefaultsExecute();
    void XI_XMLDefaultsChanging();
    void CB_XMLStichworteClick();
    // Lays out the import defaults for plain or structured keywords: the panel "Vorgaben für neue
    // Bilder" as high as its fields need, below it the XML defaults when structured. Taken anew
    // from the fields each time, so that laying it out again (every session opening) leaves it as
    // it was.
    void LayOutImportDefaults(bool Structured);
    // Loads the XML default values of the schema chosen in the defaults window (or of IBDS_XSD's
    // row without that window) into XI_XMLDefaults.
    void JvDBSearchComboBox1Change();
    void A_DefaultsClearExecute();
    void A_DefaultsRestoreExecute();
    // Refills the schema choices of the XML windows from IBDS_XSD and reloads the defaults.
    void RefreshSchemaChoices();
    // Toggles a word in the keyword element of the document XMLInspector1 shows; false when it
    // shows none (the stored text is edited then).
    bool ToggleInShownDocument(const QString &Word, const QString &KeywordTag, KeywordToggle &Done);

    // --- Keyword tree panel (tf_main_keywordtree.cpp) ---
    void CreateKeywordTreePanel();
    // Gives the data module the loading and storing of both tree views.
    void ConnectKeywordTreeHooks();
    // "Übernehmen": the ticked words into the import defaults' keywords (when the settings say
    // so) or into the field last active.
    void B_TreeCommitClick();
    // "Suchen": the ticked words and E_TreeAddWords as a quick search.
    void B_TreeSearchClick();
    QString GetTreeSearchWords() const;
    // The main tree's check states of the user, when changed, stored and committed.
    void SaveMainTreeChecks();

    // --- Metadata windows (tf_main_metadata.cpp) ---
    void ConnectMetadataActions();
    // EXIF or IPTC data of the current picture's file (formats that carry them), modal.
    void A_EXIFExecute();
    void A_IPTCExecute();
    // The EXIF and IPTC windows for a picture file, shown modally over Parent; formats without
    // such data and unreadable files get a message instead. The viewer opens them as well.
    void ShowExifInfo(const QString &File, QWidget *Parent);
    void ShowIptcInfo(const QString &File, QWidget *Parent);
    // Record window (with the preview's size) and fields window, shown or hidden.
    void A_BildInfosExecute();
    void A_DatenbankfelderExecute();

    // --- Browsing modes (tf_main_modes.cpp) ---
    // Saves the pictures whose changes are still pending (a function-key word, an additional
    // word, text typed into the keyword memo, an edited XML document) through the data module's
    // PostPictureRow: the picture the window shows and the rows left in edit or insert state in
    // the datasets ClosePicDatasets closes, or with AllDatasets in every picture dataset. A post
    // that fails is shown to the user and raises db::Abort, so that the mode switch, search,
    // configuration switch or close stops.
    void PostPictureEdits(bool AllDatasets);
    // Closes the picture datasets of all modes (the personal-folder dataset only in mode 4, when
    // the folder window owns it otherwise) and hides the search dialog; DS_AlleBilder keeps its
    // binding.
    // A search whose result is open already passes it as Keep: that dataset stays open and the
    // search dialog stays on the screen.
    void ClosePicDatasets(db::Dataset *Keep = nullptr) override;
    void A_ModeStandByExecute() override;
    // Standby when the catalogue connection closes under a browsing mode.
    void CatalogueClosing();
    void A_ModeAllPicsExecute() override;
    void A_ModeNewPicsExecute();
    void A_ModeSearchPicExecute();
    void A_ModeFolderExecute();
    // Mode 5: the pictures the running import inserted (IBDS_BildInsert).
    void ModeImportExecute();
    // Binds the picture name, date, keyword memo, new flag and preview to Value (the gallery
    // binds them to its own source while it is shown).
    void AssignDatasource(db::DataSource *Value);
    // Caption of the gallery window for the current mode; applied to that window when it exists.
    QString GalerieCaption = QStringLiteral("Galerie: Keine Bilder");
    // Sets GalerieCaption and the gallery window's title (windows producing a search result).
    void SetGalerieCaption(const QString &Caption) override;

    // --- Quick search (tf_main_quicksearch.cpp) ---
    // Runs the search of E_Schnellsuche into the search result (mode 3); no hit ends in standby.
    void B_SchnellsucheClick();
    // Keys of the search edit: Enter (history and search), arrow up and down (history),
    // Ctrl+Tab and Ctrl+Shift+Tab (completion from the keyword index). True when consumed.
    bool E_SchnellsucheKeyDown(int Key, Qt::KeyboardModifiers Shift);
    // Only a drag from the additional-words window's drag label is taken.
    bool E_SchnellsucheDragOver(QObject *Source) const;
    void E_SchnellsucheDragDrop(QObject *Source);
    // The search dialog and the series window.
    void A_Suchen2Execute();
    void A_Search_seriesExecute();
    // Mode 3: mode value, gallery caption and the checked mode action.
    void EnterSearchMode() override;
    // Shows the gallery window when "Galerie zeigen nach Suche" is set.
    void ShowGalleryAfterSearch() override;
    // Quality marks are in use ("Bildqualitätsstufen verwenden?").
    bool UseQualityMarks() const override;
    // Completion state: the last key the search edit acted on and the key being pressed now.
    int SearchLastKey = 0;
    int SearchKeyNow = 0;

    // --- Picture operations (tf_main_pictures.cpp) ---
    // The direction of the last step through the pictures; the viewer passes over rows it does
    // not show in this direction.
    enum TMoveDirection { mvforeward, mvbackward };
    TMoveDirection Direction = mvforeward;
    // Work area of the preview maker: a picture held off the screen.
    imaging::Image ImageEn1;
    // The preview of ImageEn1 (longer side "Max LoResPicSize", JPEG of "LoRes JPEGQuality"),
    // turned by Rotation degrees, into BildStream; a failure logs E01 0022 and leaves it empty.
    void Resample2Defaults(QByteArray &BildStream, int Rotation);
    // The full-size viewer on the current picture (modal).
    void A_HiResViewExecute();
    // Quality mark 1..9 of the current picture, by the number the action's name ends in
    // (A_Qulität1 .. A_Qulität9 of this window or of the viewer).
    void A_Qulität1Execute(QObject *Sender);
    // Turns the preview by Drehe (+90 left, -90 right) and stores the whole angle in
    // B_ROTATION: made anew from the original when it is found, else the stored preview turned.
    void RotateLoRes(int Drehe);
    void A_RotateLeftExecute();
    void A_RotateRightExecute();
    void A_CopyLoToClipboardExecute();
    void A_CopyHiToClipboardExecute();
    // Deletes the current picture after the data module's confirmations; the original file goes
    // only once the row's delete is committed. The neighbour row is shown afterwards.
    void A_BildLoeschenExecute();
    // Opens the original with its associated program or the configured one.
    void A_OpenExecute();
    // Prints a text card's text or every page of a PDF document; pictures are not printed
    // here, videos cannot be.
    void A_DruckenExecute();
    // A new preview of the current picture from its original.
    void A_ResampleDefaultExecute();
    // Dropping an additional word on the keyword memo toggles it in the current picture.
    bool DBM_KeyWordDragOver(QObject *Source) const;
    void DBM_KeyWordDragDrop(QObject *Source);
    // Dragging the picture out of the preview (or the text view): started by a move of 10
    // pixels; offers the picture's id and, made when the target takes it, its file (the
    // preview as "Lo_" file with Alt).
    void IV_BildMouseDown(QPoint Pos);
    void IV_BildMouseMove(QPoint Pos, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift);
    QMimeData *PictureDragMimeData(bool Preview);
    bool PersonalFoldersShown() const;

    // --- New-picture marks, versions panel, small handlers (tf_main_newmarks.cpp) ---
    // Clears the new mark of the current picture (keywords were given); posted with the next
    // post of the row.
    void SetNotNew() override;
    // Clears the new mark on moving on from a picture, when "Nach erstem Sehen nicht NEU" is
    // set (never in mode 5); posts it.
    void SetAutoNotNew();
    // Makes the selected version the main picture: the former main picture and its other
    // versions become versions of it.
    void AlsPreviewAktivieren1Click();
    // A double click on a version shows it in the viewer, without modality.
    void cxGrid1DBCardView1DblClick();
    void P_ScrollResize();
    void cxTreeList1Change();
    // Binds the versions panel to DS_AssortedPic (once).
    void CreateVersionsPanel();

    // --- Picture cache (tf_main_cache.cpp) ---
    // The decoded originals browsed last; the viewer, the lookup and the exports take a picture
    // from here instead of reading its file again.
    std::unique_ptr<TBildCacheList> CacheList;
    // Prefetching runs while "Dateicache Aktiv" is set and no window disabled it.
    bool DoCaching() const;
    void DisableCache();
    void EnableCache();
    // Prefetches the current picture (ThisID) and its neighbour (NextID, 0 for none).
    void FillCache(int ThisID, int NextID);
    // Stops both prefetch threads and waits for them (at the end of the program).
    void StopCaching();
    // A prefetch thread is still at work.
    bool CacheBusy() const;

    // --- Picture lookup (tf_main_lookup.cpp) ---
    // Finds the file of the row Datenquelle stands on (cache, source folders of originals kept
    // in place, archive tree, restore folder); Filename is the file found, else the last path
    // tried. A file found in the archive while originals stay in place is offered for copying
    // back (no dialog with checkOnly).
    bool ThisPictureAvailable(db::Dataset &Datenquelle, QString &Filename, bool checkOnly);
    // The same for the current picture of DS_AlleBilder.
    bool ThisPictureName(QString &Filename);
    // The same for the row with B_ID = ID of Datenquelle (the cursor moves there).
    bool APictureNameViaID(db::Dataset &Datenquelle, int ID, QString &Filename);
    // Through IBDS_SinglePicture: false when no row has that B_ID; true otherwise, with an empty
    // Filename when the file was not found.
    bool APictureDataViaID(int ID, QString &Filename);
    // True when no archive medium is recorded for the current picture's directory.
    bool ThisPictureArchived();
    // The export name of the current picture: its picture name with the file's extension, as
    // one safe file name.
    QString ThisPictureNewFileName();
    // The lookup of the row Datenquelle stands on with the search window for backup media as the
    // last resort (when it exists); true when a file was found or chosen there.
    bool PictureNameOrAsk(db::Dataset &Datenquelle, QString &Filename);
    // The file under which the picture cache holds a picture, empty when it holds none.
    QString CachedPictureFileName(int BildID) const;
    // Gives the data module the main window's helpers (lookup, cache).
    void ConnectDataModuleHooks();
    // Runs work; a failure reaches the user as a message with its text.
    static void guardedAction(const std::function<void()> &work);
    // The drag events of a field that takes words dragged from the additional-words window:
    // accepts tells whether a drag source is taken, drop takes it. True for every drag event
    // (consumed), false for any other event.
    static bool WordDropEvent(QEvent *event, const std::function<bool(QObject *)> &accepts,
        const std::function<void(QObject *)> &drop);

    // --- Exports (tf_main_export.cpp) ---
    // What one export or mail run did: jobs asked for, files sent, and for each job that was
    // not sent its name and the reason (German).
    struct ExportOutcome
    {
        int Jobs = 0;
        int Exported = 0;
        QStringList Failures;
        bool Cancelled = false;
        QStringList Files; // what was sent: target files, or the attachments of a mail
    };
    // Exports every job to the folder Pfad or, for "ftp://…" in any letter case, to that FTP
    // target: originals unchanged (0 x 0), else copies made on all cores. The catalogue rows are
    // read in batches, in job order; a job whose row or original is missing is skipped. Ends
    // with a German summary of what was not exported.
    ExportOutcome ExportPictures(const QString &Pfad, QList<TBildExportItem> PictureList);
    // Makes the copy of one job in the temporary folder (its name made free there) and returns
    // the file name, which goes into TempFileList; empty when the copy failed (Error says why).
    QString ResampleAPicture(const TBildExportItem &AExport, QString *Error = nullptr);
    // Hands the pictures of the list (originals, or copies for a size) to the mail program.
    ExportOutcome MailPictures(QList<TBildExportItem> PictureList);
    void A_MailToExecute();
    void A_HiResExportExecute();
    void A_LoResExportExecute();
    void A_ExportResampleExecute();
    // The press export of the current picture: a private copy of its original is loaded into
    // the press export window, which runs modally; the copy goes afterwards.
    void A_ExportPressExecute();
    void Export_AssortedExecute();
    // Decryption of an encrypted original (a PNG copy made by an export) back into the archive:
    // the JPEG goes beside it as "<base>.jpg" or the first free "<base>_<n>.jpg", never over a
    // file; the row then names that file and gets a new preview. Any failure leaves file and row
    // as they were and is told to the user. True when the row was changed.
    bool DecryptIntoArchive(db::Dataset &Row, const QString &Original, const QImage &Decrypted);
    // The decryption dialog on the current picture's original and, on OK, the decrypted JPEG
    // into the archive; returns that JPEG's full name, empty when nothing was written.
    QString DecryptCurrentPicture();
    // The main window's decrypt action.
    void A_DecryptExecute();
    // AfileName when free, else the first free name with "_" and a number (logged).
    QString GetExportFileName(const QString &AfileName);
    // Moves the FTP client into a server folder from the root, creating missing folders.
    bool ChangeFTPDir(const QString &Pfad);
    // Connects FTP_Upload to a target "ftp://user:password@host[:port]/path" and logs it
    // ("[E01 0027]" when it fails, else "[M01 0142]" with the password masked). Serverpfad gets
    // the target's server path, Reason a German text when no connection stands.
    bool ConnectFTPTarget(const QString &Pfad, QString &Serverpfad, QString &Reason);
    // Uploads a local file into the current server folder of the connected FTP_Upload under
    // Remote, replacing a file of that name; false with Reason in German when it fails.
    bool UploadFTPFile(const QString &Local, const QString &Remote, QString &Reason);
    // Connects the export actions that exist in this build; run once by the constructor.
    void ConnectExportActions();
    // The main window's FTP client, connected only during one export.
    std::shared_ptr<ftp::FtpClient> FTP_Upload;

    // --- Session opening and login (tf_main_session.cpp) ---
    // Opens a session: names the catalogue, logs in (switches -u/-p on the first opening, the
    // remembered login later, else the login dialog), updates the schema, reads the shared
    // settings, applies the rights and opens the datasets every mode needs. Without a catalogue
    // the session runs with the settings only. An error inside the connected steps is raised
    // after the closing steps ran. Re-openings (configuration switch, database change,
    // relocation) call it directly.
    void FormShow() override;
    // Lets the first showing of the window run FormShow once, queued to the event loop so that
    // a cancelled login can end the program; FormShow removes the hook. Called at start.
    void HookFormShow();
    // Rights of User_Name from IBDS_User into the session fields and the window's actions.
    void ApplyUserRights();
    // A session without catalogue: the settings right alone, whatever the session before had.
    void ApplySettingsOnlyRights();
    void ApplyNoRights();
    // Enables the session's actions by the rights in the session fields; without a catalogue
    // (Connected false) the actions that need one stay off.
    void EnableSessionActions(bool Connected);
    // The catalogue the session opens: the settings' database name, "Pixelhorst.gdb" when it is
    // empty; a relative name of a local file lies in the application data folder.
    QString SessionDatabaseName() const;
    // The session opening reaches actions and panels by their object names
    // ("A_Programmeinstellungen", "P_Vorgaben"); what the window does not have is left alone.
    void SetSessionActionEnabled(const QString &Name, bool Enabled) override;

    // --- Importing one picture (tf_main_import.cpp) ---
    // Turns one file into one picture of the catalogue: duplicate test, preview and metadata,
    // placement in the archive (MoveHi; else the file stays where it is), the row through
    // IBDS_BildInsert. Returns the new B_ID, or 0 when the file was skipped (duplicate, user
    // cancel, an import already running). A killed import leaves no row without its archive
    // file and no moved original without its row; the next session opening settles what it left.
    int MovePicToDatabase(const QString &BildDatei, qint64 Dateigroesse, bool MoveHi,
        int ParentID, TBildKeyWordItem Defaults);
    // A visible picture with this checksum exists.
    bool IsDuplicate(const QString &AChecksum);
    // Moves a duplicate into the duplicates folder under a free name (a.jpg, a1.jpg, ...);
    // false when there is no such folder setting, it cannot be made, or the move fails.
    bool MoveDuplicate(const QString &Afile);
    // The same, copying from CopyFrom (a copy of Afile's content already made) when given, and
    // deleting Afile only while it is still the file of Identity (when known). A copy that
    // cannot be written puts its cause into Reason (when given).
    bool MoveDuplicate(const QString &Afile, const QString &CopyFrom, const FileIdentity &Identity,
        QString *Reason = nullptr);
    // The keyword text of a new picture from the file's words, the CD import's folder words, the
    // panel's words and, with structured keywords, the XML default document; sets B_XS_ID of the
    // row being inserted then.
    QString MakeKeyWords(const QString &OrgWords);
    // The XML default document of new pictures: the skeleton of the schema XSDDefaultID with the
    // user's stored values.
    QDomDocument XMLDefaults();
    // The database size check before each file; without splitting by medium size it passes.
    bool DBSizeCheck();
    // Stops the hot-folder watch: releases TB_Pollen and disables Timer1.
    void StopWatch();
    // Settles what imports killed in an earlier run left (pending-placement records).
    void SettlePendingImports();
    // The quick search's minimum-quality spin (1 to 9), which also gives new pictures their
    // quality.
    QSpinBox *SearchQualitySpin() const;

    // --- Import doors (tf_main_doors.cpp, tf_main_cdimport.cpp, tf_main_scan.cpp) ---
    // The import dialog, files dropped on the window, the versions of the current picture.
    void A_importExecute();
    void DropFileTarget1Drop(const QList<QUrl> &Urls);
    void Import_AssortedClick();
    // The import dialog of both file doors; it opens in the folder of the last confirmed choice
    // (LastImportFolder), the first time in the user's picture folder.
    QStringList ChooseImportFiles();
    // The hot folder: watching on and off, one pass, one folder of a pass, what a pass takes
    // from a folder, preset files.
    void TB_PollenClick();
    // The hot-folder button's picture, caption and tool tip for watching on or off.
    void ShowWatchState(bool On);
    void Timer1Timer();
    void ImportDir(const QString &directory);
    bool CheckImportFile(const QString &Pfad, const QString &Dateiname);
    void ReadPresetFile(const QString &PresetDatei);
    // Clears the answers that hold for one run of a door (keep-in-place "for all", cancel).
    void StartNewImportSequence();
    // A door is busy or an import runs: the other doors say so and do nothing, a timer tick
    // waits for the next interval.
    bool ImportRunning() const { return ImportBusy || DoorBusy; }
    bool RefuseWhileImporting();
    // Runs a door's work; a failure the import has shown already is not shown again, any other
    // reaches the user as a message with its text.
    static void guardedImport(const std::function<void()> &work);
    // The CD and directory import.
    void A_Datei_CDImportExecute();
    void StartCDImport();
    void ScanCDDir(const QString &Dir, int MediumID);
    // Scanning: one action per scanner under "Bildquellen", the chosen scanner's source dialog,
    // and the import of each scanned picture.
    void InsertTwainDevices();
    void A_ScannenExecute(QAction *Sender);
    void ImageEnIO1AcquireBitmap(const QImage &ABitmap);
    // The database size check's helpers: size of the last database file, the secondary file.
    qint64 GetDataBaseFileSize();
    bool MakeNewDataBaseFile();
    // The split the database administration window asks for, with its failure shown.
    void SplitDatabaseOnRequest();

    // A door runs (a dialog import, a drop, a hot-folder pass, versions, a CD import, a scan).
    bool DoorBusy = false;
    // Status panel 1 as it was when the running hot-folder pass began.
    QString status_bak;
    // A file that failed on its own in the hot folder is tried again only once its size or
    // modification time changed.
    QHash<QString, QPair<qint64, QDateTime>> RefusedHotFiles;
    // Hot-folder entries that are passed over every time (links, names that are no valid
    // UTF-8): each is named in the log the first time only.
    QSet<QString> NoticedHotEntries;
    // Totals of the running CD import: files handed to the import and their sizes.
    qint64 CD_AllPicturesCount = 0;
    qint64 CD_AllPicturesSize = 0;
    // Cleared after each scanned picture.
    bool New_TwainPicture = false;
    // The versions panel's pop-up menu and its item "Import".
    QMenu *PM_Assorted = nullptr;
    QAction *Import_Assorted = nullptr;
    // The "Bildquellen" sub-menu of the first menu.
    QMenu *M_Bildquellen = nullptr;
    // The scanners (made by InsertTwainDevices; lives as long as the window).
    scanner::ScannerService *Scanner = nullptr;

    // Hot-folder timer: off at start, interval from the settings (10 s by default).
    QTimer *Timer1 = nullptr;
    // State of a running CD import: series, folder words and directory of the files.
    QString CD_BildSerie;
    QString CD_Stichwort;
    int CD_DirID = 0;
    // An import runs: the event loop turns inside it, and no import door may start another.
    bool ImportBusy = false;
    // A file that cannot be imported on its own is logged, not shown (the unattended hot folder).
    bool QuietFileErrors = false;
    // The files the running door hands over next, prepared ahead on the workers.
    PicturePipeline *ImportAhead = nullptr;

    // Function-key actions (made in code: their handlers live with the keyword text).
    QAction *A_F5 = nullptr;
    QAction *A_F6 = nullptr;
    QAction *A_F7 = nullptr;
    QAction *A_F8 = nullptr;
    QAction *A_F9 = nullptr;
    QAction *A_F10 = nullptr;
    QAction *A_F11 = nullptr;
    QAction *A_F12 = nullptr;
    // Hot-folder button of the tool bar and the preview's pop-up menu.
    QToolButton *TB_Pollen = nullptr;
    QMenu *PAB_Main = nullptr;
    // The program information box (A_AboutPixelhorst).
    TInfoDialog *InfoDialog = nullptr;

    // Help file and the file that keeps every window's placement.
    QString HelpFile;
    QString FormStorageFile;

    // --- The session's calls that reach this window (tf_main_sessionhost.cpp) ---
    QWidget *HostWindow() override;
    void RefreshDisplay() override;
    int SearchQuality() const override;
    bool OwnPicturesOnly() const override;
    QDate DefaultPictureDate() const override;
    void CloseHostWindow() override;
    void AdditionalWordsShown(bool Shown) override;
    void RunCDImport() override;
    QObject *SettingControl(const QString &Name) override;
    void ApplyLogSettings(bool Active, int Level, int KeepDays) override;
    void EnablePictureActions(bool Enabled) override;
    void DisablePictureRowActions() override;
    void ShowPictureRow(const PictureRowDisplay &Row) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void CreateActions();
    void SetupQuickSearch();
    bool QuickSearchEvent(QEvent *event);
    void CompleteQuickSearchWord(bool Backwards);
    void ConnectGeoActions();
    void ConnectPictureActions();
    bool PictureEvent(QObject *watched, QEvent *event);
    QString currentPictureId() const;
    QPoint m_dragPress;
    bool m_dragPressed = false;
    bool m_dragRunning = false;
    std::unique_ptr<db::DataSetTableModel> m_versionsModel;
    void ConnectImportDoors();
    void StartCacheThread(int Slot, int BildID, const char *EndedLog, const char *CreateLog);
    std::array<std::unique_ptr<TBildCacheThread>, 2> m_cacheThreads;
    int m_cacheThreadCounter = 0;
    // Opens one of the modes 1 and 2 on its dataset (nothing when it is open already).
    void OpenPictureMode(db::Dataset &Pictures, QAction *Action, int Mode, const char *OpenLog,
        const char *OpenedLog, const char *Caption, const char *DoneLog);
    // The thumbnail strip: previews of the shown rows, following and moving the cursor.
    void SetupThumbnailStrip();
    // Moves the cursor to the picture chosen in the strip.
    void FollowStripChoice();
    // A mouse button is down in the strip: its choice is followed once the click is complete.
    bool m_stripPressed = false;
    // The window's side of standby: mode, position, captions and navigation.
    void ShowStandBy();
    // Checks the mode action of DatasetMode (modes 0 to 4; none for the imported pictures): the
    // mark shows the rows browsed.
    void CheckModeAction();
    bool m_sessionOpened = false; // the first show ran the session opening
    bool m_closed = false; // FormClose ran
    // The dataset whose rows were last counted, and the open the count belongs to.
    const db::Dataset *m_countedSet = nullptr;
    quint64 m_countedOpen = 0;
    std::array<QLabel *, StatusPanelCount> m_statusPanels {};
    std::unique_ptr<db::DataSetTableModel> m_thumbnailModel;
    bool m_pictureSourceBound = false;
    // The broken XML preset last reported (path, time and size), so a pass reports it once.
    QString m_reportedPreset;

public:
    // The log sink; the settings window applies "Logs active", "Logs VerboseLevel" and
    // "Logs Keep Days" to it once the machine settings are read.
    LogSink LogMemo1;
};

// Full path of the face-detection plug-in library, or empty: looked for next to the program, one
// and two folders above it, in the application data folder and in its "plugin" folder.
QString FindIEVisionLibrary(const QString &AppDataDir);

// The export name of a picture: PictureName with the extension of FileName, reduced to one safe
// file name component.
QString ExportFileName(const QString &PictureName, const QString &FileName);

// A stored rotation turned further by Drehe degrees (+90 left, -90 right): 0, 90, 180 or 270.
int AddRotation(int Rotation, int Drehe);

// The thumbnail strip of width StripWidth: left and right margins, and the side of its square
// thumbnails in a view ViewWidth wide.
struct ThumbnailStripLayout
{
    int Margin = 0;
    int ThumbSize = 0;
};
ThumbnailStripLayout ScrollStripLayout(int StripWidth, int ViewWidth);

// A byte count as the windows show it: "" for 0 and less, "<n> Byte" up to 1024, then KByte,
// MByte and GByte with two decimals in the locale's notation (no thousands separators).
QString FilesizeToString(qint64 Groesse);

// A move from Press to Now is far enough to start a drag (10 pixels in either direction).
bool DragDistanceReached(QPoint Press, QPoint Now);

// MIME type of a picture dragged inside the program (its B_ID as text).
inline constexpr const char *PictureIdMimeType = "application/x-pixelhorst-picture-id";

// The drag was started by this program (the preview, the gallery, a folder's picture view): its
// pictures are in the catalogue already, so no drop imports them again.
bool DragFromThisProgram(const QDropEvent &Event);

// The one main window of the process (null before it is created and after it is destroyed).
extern TF_Main *F_Main;
