#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;
class QWidget;
class TXMLInspector;
namespace db {
class Dataset;
} // namespace db

// What the data module's after-scroll handler tells the window about the current picture row.
struct PictureRowDisplay
{
    bool Deletable = false; // the user may delete this row
    bool HasPosition = false; // the row carries a latitude or a longitude
    // Size of the stored preview, as the windows show sizes; none without the size formatter.
    std::optional<QString> LoResSize;
    QString HiResSize {}; // B_FILESIZE, as the windows show sizes where the size formatter exists
    QString ArchiveStatus {}; // "verfügbar" or "gelöscht", with " / archiviert" when on a medium
};

// One working session: who is logged in with which rights, which configuration and catalogue
// it runs on, and where the user is in the pictures. Every window and the logic below them read
// and write it here. The main window owns the session of the program and shows it; it answers
// the few calls below that change what it shows. A session without a window (a tool, a test)
// answers them by doing nothing, and a dialog then has no parent.
class TSession
{
public:
    TSession() = default;
    virtual ~TSession();
    TSession(const TSession &) = delete;
    TSession &operator=(const TSession &) = delete;

    // --- The session's state ---
    QString User_Name;
    QString User_Password;
    int User_ID = -1;
    int User_GroupID = 0;
    bool User_Allow_Setup = false;
    bool User_Allow_ViewAll = false;
    bool User_Allow_Insert = false;
    bool User_Allow_Erase = false;
    bool User_Allow_EraseAll = false;
    bool User_Allow_ViewArchiv = false;
    bool User_Allow_UserAdmin = false;
    bool User_Allow_AllKeyWords = false;

    // Browsing mode: 0 standby, 1 all pictures, 2 new pictures, 3 search result,
    // 4 personal folder, 5 pictures of the running import.
    int DatasetMode = 0;
    int Akt_Bild = 0;
    int Ges_Bilder = 0;
    int neueBilder = 0;
    int rotation = 0;

    QString SetupTyp; // active named configuration, empty for the default one
    bool noregistry = false; // machine settings live in the INI file
    QString IniFile; // name of that INI file inside AppDataDir
    QString AppDataDir; // application data folder with trailing delimiter
    QString WS_Name; // computer name, second column of every log line
    QString SessionID; // WS_Name + "_" + user name
    bool gestartet = false;

    double ODS_Version = 0.0;
    int DatabaseVersion = 0;
    QString Active_Directory;
    int Akt_Dir_ID = 0;

    QStringList SearchList;
    int SearchIndex = 0;
    int XSDDefaultID = 0;
    bool XMLVisible = false;
    bool XMLChanged = false;
    bool XMLDefaultChanged = false;
    bool KeyWordTreeChanged = false;
    // The XML default values of new pictures (the window's editor; null without a window).
    TXMLInspector *XI_XMLDefaults = nullptr;
    QStringList TempFileList;
    QPointer<QWidget> LastActiveForm; // last activated form hosting the XML defaults editor
    bool DeleteYesToAll = false;
    bool DeleteYesToAllHiRes = false;
    bool ShowImportDirect = false;
    QString LastImportFolder; // per-user setting "LastImportFolder"
    bool ImportBreak = false;
    bool IEVisionAvailable = false;
    int FCacheEnabled = 0;
    // The CD import ran to its end (the window closes with OK).
    bool CDImportCompleted = false;
    // A video frame arrived (the video preview's wait).
    bool VideoConnected = false;

    // The keyword analysis asked for by the window's action "Stichwortanalyse"; set by the
    // analysis window.
    std::function<void()> KeywordAnalysisRequested;

    // --- What the window showing the session does ---
    // The window, as parent of the messages and dialogs of the windows below it.
    virtual QWidget *HostWindow();
    // Status bar panel Panel (0 new pictures, 1 progress, 2 user, 3 position, 5 database).
    virtual void SetStatusText(int Panel, const QString &Text);
    // The position in the rows on show, their count and the checked mode, as the window shows
    // them; called on every move in the rows.
    virtual void ShowPicturePosition();
    // Shown (the dataset the shared picture data source shows, opened by the caller) holds
    // Count rows: Ges_Bilder for as long as it stays open, and the position shown with it.
    // Every way of filling the browser with rows reports their count here.
    virtual void SetPictureCount(db::Dataset &Shown, int Count);
    virtual void ShowNewPicturesCount();
    // Draws the window anew at once.
    virtual void RefreshDisplay();
    // Closes the picture datasets of every mode but Keep; raises db::Abort when a pending
    // change cannot be posted.
    virtual void ClosePicDatasets(db::Dataset *Keep = nullptr);
    virtual void A_ModeStandByExecute();
    virtual void A_ModeAllPicsExecute();
    // Mode 3: without a window only DatasetMode changes.
    virtual void EnterSearchMode();
    virtual void ShowGalleryAfterSearch();
    virtual void SetGalerieCaption(const QString &Caption);
    // Quality marks in use, and the least quality the quick search asks for (1 without one).
    virtual bool UseQualityMarks() const;
    virtual int SearchQuality() const;
    // "Nur Eigene" of the quick search.
    virtual bool OwnPicturesOnly() const;
    // The date the import panel gives new pictures; invalid without a panel.
    virtual QDate DefaultPictureDate() const;
    // Opens the session anew (configuration switch, database change, relocation).
    virtual void FormShow();
    virtual void SetSessionActionEnabled(const QString &Name, bool Enabled);
    // The process's private temporary folder with trailing delimiter; empty without a window.
    virtual QString GetTempDirectory();
    // Ends the program's window (the login was cancelled, the catalogue cannot be used).
    virtual void CloseHostWindow();
    virtual void A_HelpExecute();
    // The current picture's keywords: one word toggled, the new mark cleared.
    virtual void togglekeyword(const QString &newtext, bool Refresh);
    virtual void SetNotNew();
    // The additional-words window is shown or hidden.
    virtual void AdditionalWordsShown(bool Shown);
    // The CD and directory import, its failures shown to the user.
    virtual void RunCDImport();
    // The window's control that holds the stored setting Name (the function-key words, the
    // quick-search quality, the structured-keyword switch, the hot-folder timer); null when
    // the window has none.
    virtual QObject *SettingControl(const QString &Name);
    // The log settings: on or off, level, days to keep.
    virtual void ApplyLogSettings(bool Active, int Level, int KeepDays);

    // The data module's display of the current picture row.
    // The actions of a shown picture (viewer, exports, mail, print, EXIF, …) on or off.
    virtual void EnablePictureActions(bool Enabled);
    // Delete and the XML actions off: no picture list is open.
    virtual void DisablePictureRowActions();
    virtual void ShowPictureRow(const PictureRowDisplay &Row);
    // A text card shows its text instead of a preview; ShowPreview is the opposite.
    virtual void ShowTextCard(const QString &Text);
    virtual void ShowPreview();
    // The keywords are an XML document of the schema ID (which then becomes the current one).
    virtual bool CheckXML(const QString &XML, int ID);
    virtual void ShowXMLKeywords();
    virtual void ShowPlainKeywords();
};

// The session of this process: the main window's, or one a tool or a test made; null before
// either exists.
extern TSession *CurrentSession;

// The session's window, or null (no session, or one without a window).
QWidget *SessionWindow();

// Runs work; a failure reaches the user as a message with its text, a deliberate refusal
// (db::Abort) says nothing more.
void guardedAction(const std::function<void()> &work);
