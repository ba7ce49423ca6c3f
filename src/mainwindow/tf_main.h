#pragma once

#include "mainwindow/logsink.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

class QAction;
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

    // Creation handler: prepares the session before the settings window and data module exist.
    void FormCreate();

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

    QString SetupTyp;   // active named configuration, empty for the default one
    bool noregistry = false; // machine settings live in the INI file
    QString IniFile;    // name of that INI file inside AppDataDir
    QString AppDataDir; // application data folder with trailing delimiter
    QString WS_Name;    // computer name, second column of every log line
    QString SessionID;  // WS_Name + "_" + user name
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

// The one main window of the process (null before it is created and after it is destroyed).
extern TF_Main *F_Main;

// Log through the main window when it exists; code that may run without one (tools, tests of a
// single module) can call this instead of F_Main->say.
void say(int Level, const QString &Text);
