#pragma once

#include "mainwindow/logsink.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

class QAction;
class QCloseEvent;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;
class QWidget;

// The main window: hub of the program. It holds the session state every other window reads and
// owns the program's log function.
class TF_Main : public QMainWindow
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

    // Close of the main window, which ends the program: removes the temporary export copies and
    // writes the per-user defaults.
    void FormClose();

    // Per-user defaults, kept with the HKEY_CURRENT_USER root of the settings store.
    void ReadUserDefaults();
    void WriteUserDefaults();
    // The four import defaults (picture name, counter, keywords, new mark) alone.
    void LoadImportDefaults();

    // The per-user application data folder with trailing delimiter (without "Pixelhorst/").
    QString GetAppDataDirectory() const;
    // The process's private temporary folder with trailing delimiter; logs where it is.
    QString GetTempDirectory();

    // Keyword text of a picture (tf_main_keywords.cpp): the XML test (ID positions the schema
    // list IBDS_XSD), the plain keywords of a text or of the current picture, the toggle of one
    // word in the current picture's keywords and the function keys that toggle their words.
    bool CheckXML(const QString &XML, int ID);
    QString GetPlainKeyWords(const QString &AText, int AID);
    QString GetCurrentPlainKeyWords();
    void togglekeyword(const QString &newtext, bool Refresh);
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

    // --- Session opening and login (tf_main_session.cpp) ---
    // Opens a session: names the catalogue, logs in (switches -u/-p on the first opening, the
    // remembered login later, else the login dialog), updates the schema, reads the shared
    // settings, applies the rights and opens the datasets every mode needs. Without a catalogue
    // the session runs with the settings only. An error inside the connected steps is raised
    // after the closing steps ran. Re-openings (configuration switch, database change,
    // relocation) call it directly.
    void FormShow();
    // Lets the first showing of the window run FormShow once, queued to the event loop so that
    // a cancelled login can end the program; FormShow removes the hook. Called at start.
    void HookFormShow();
    // Rights of User_Name from IBDS_User into the session fields and the window's actions.
    void ApplyUserRights();
    // The catalogue the session opens: the settings' database name, "Pixelhorst.gdb" when it is
    // empty; a relative name of a local file lies in the application data folder.
    QString SessionDatabaseName() const;
    // The session opening reaches actions, panels and status panels by their object names
    // ("A_Programmeinstellungen", "P_Vorgaben", status panel n = QLabel "StatusBar1_Panel<n>");
    // what the window does not have is left alone.
    void SetSessionActionEnabled(const QString &Name, bool Enabled);
    void SetStatusPanelText(int Panel, const QString &Text);

    // Import defaults panel ("Vorgaben für neue Bilder") and the function-key keywords.
    QDateEdit *dtpVorgaben = nullptr;
    QLineEdit *E_PicName = nullptr;
    QSpinBox *E_Counter = nullptr;
    QLineEdit *E_KeyWord = nullptr;
    QCheckBox *CB_New = nullptr;
    QLineEdit *E_F5 = nullptr;
    QLineEdit *E_F6 = nullptr;
    QLineEdit *E_F7 = nullptr;
    QLineEdit *E_F8 = nullptr;
    QLineEdit *E_F9 = nullptr;
    QLineEdit *E_F10 = nullptr;
    QLineEdit *E_F11 = nullptr;
    QLineEdit *E_F12 = nullptr;
    QAction *A_F5 = nullptr;
    QAction *A_F6 = nullptr;
    QAction *A_F7 = nullptr;
    QAction *A_F8 = nullptr;
    QAction *A_F9 = nullptr;
    QAction *A_F10 = nullptr;
    QAction *A_F11 = nullptr;
    QAction *A_F12 = nullptr;
    // Thumbnail strip and the action that toggles it.
    QAction *A_ShowThumbnails = nullptr;
    QWidget *P_Scroll = nullptr;

    // Help file and the file that keeps every window's placement.
    QString HelpFile;
    QString FormStorageFile;

protected:
    void closeEvent(QCloseEvent *event) override;

public:
    // The log sink; the settings window applies "Logs active", "Logs VerboseLevel" and
    // "Logs Keep Days" to it once the machine settings are read.
    LogSink LogMemo1;

    // --- Session state (read and written by the other windows) ---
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
    QStringList TempFileList;
    bool DeleteYesToAll = false;
    bool DeleteYesToAllHiRes = false;
    bool ShowImportDirect = false;
    bool ImportBreak = false;
    bool IEVisionAvailable = false;
    int FCacheEnabled = 0;
};

// Full path of the face-detection plug-in library, or empty: looked for next to the program, one
// and two folders above it, in the application data folder and in its "plugin" folder.
QString FindIEVisionLibrary(const QString &AppDataDir);

// The one main window of the process (null before it is created and after it is destroyed).
extern TF_Main *F_Main;

// Log through the main window when it exists; code that may run without one (tools, tests of a
// single module) can call this instead of F_Main->say.
void say(int Level, const QString &Text);
