#include "tf_main.h"

#include "app/commandline.h"
#include "platform/paths/paths.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLibrary>
#include <QLineEdit>
#include <QMenuBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVBoxLayout>

#include <array>
#include <limits>

TF_Main *F_Main = nullptr;

namespace {

const QString ievisionLibrary = QStringLiteral("libievision.so");

// Keeps the plug-in loaded for the whole run once found.
QLibrary &ievision()
{
    static QLibrary lib;
    return lib;
}

// True when the "-ini" value names a file inside the application data folder and nothing else.
bool isPlainFileName(const QString &name)
{
    return name != QLatin1String(".") && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QStringLiteral(".."));
}

} // namespace

TF_Main::TF_Main(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("F_Main"));
    setWindowTitle(QStringLiteral("Pixelhorst"));
    if (!F_Main)
        F_Main = this;

    // Import defaults and function-key words; the full form of the window builds on these.
    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    P_Scroll = new QWidget(central);
    P_Scroll->setObjectName(QStringLiteral("P_Scroll"));
    layout->addWidget(P_Scroll, 1);
    auto *right = new QWidget(central);
    auto *form = new QFormLayout(right);
    dtpVorgaben = new QDateEdit(right);
    dtpVorgaben->setObjectName(QStringLiteral("dtpVorgaben"));
    dtpVorgaben->setCalendarPopup(true);
    E_PicName = new QLineEdit(right);
    E_PicName->setObjectName(QStringLiteral("E_PicName"));
    E_Counter = new QSpinBox(right);
    E_Counter->setObjectName(QStringLiteral("E_Counter"));
    E_Counter->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    E_KeyWord = new QLineEdit(right);
    E_KeyWord->setObjectName(QStringLiteral("E_KeyWord"));
    CB_New = new QCheckBox(QStringLiteral("Als neu vormerken?"), right);
    CB_New->setObjectName(QStringLiteral("CB_New"));
    form->addRow(QStringLiteral("Datum"), dtpVorgaben);
    form->addRow(QStringLiteral("Bildname"), E_PicName);
    form->addRow(QStringLiteral("Zähler"), E_Counter);
    form->addRow(QStringLiteral("Suchworte"), E_KeyWord);
    form->addRow(CB_New);
    const std::array<QLineEdit **, 8> fkeys
        = { &E_F5, &E_F6, &E_F7, &E_F8, &E_F9, &E_F10, &E_F11, &E_F12 };
    for (std::size_t i = 0; i < fkeys.size(); ++i) {
        *fkeys[i] = new QLineEdit(right);
        (*fkeys[i])->setObjectName(QStringLiteral("E_F%1").arg(i + 5));
        form->addRow(QStringLiteral("F%1").arg(i + 5), *fkeys[i]);
    }
    layout->addWidget(right);
    setCentralWidget(central);

    A_ShowThumbnails = new QAction(QStringLiteral("Zeige Miniaturen"), this);
    A_ShowThumbnails->setObjectName(QStringLiteral("A_ShowThumbnails"));
    A_ShowThumbnails->setCheckable(true);
    A_ShowThumbnails->setChecked(true);
    menuBar()->addMenu(QStringLiteral("Ansicht"))->addAction(A_ShowThumbnails);
    CreateFunctionKeyActions();

    // A creation that fails (the first log line cannot be written) leaves no dangling global.
    try {
        FormCreate();
    } catch (...) {
        if (F_Main == this)
            F_Main = nullptr;
        throw;
    }
}

TF_Main::~TF_Main()
{
    if (F_Main == this)
        F_Main = nullptr;
}

void TF_Main::FormCreate()
{
    FCacheEnabled = 0;

    AppDataDir = GetAppDataDirectory() + QStringLiteral("Pixelhorst/");
    QDir().mkpath(AppDataDir); // a failure shows up at the first write into the folder

    LogMemo1.setDirectory(AppDataDir);
    say(2, QStringLiteral("[M01 0149] TF_Main.FormCreate: Start"));

    HelpFile = QCoreApplication::applicationDirPath() + QStringLiteral("/Pixelhorst.chm");
    FormStorageFile = AppDataDir + QStringLiteral("Formulare.ini");
    TempFileList.clear();

    IEVisionAvailable = false;
    const QString plugin = FindIEVisionLibrary(AppDataDir);
    if (!plugin.isEmpty()) {
        ievision().setFileName(plugin);
        IEVisionAvailable = ievision().load();
    }

    WS_Name = QSysInfo::machineHostName();
    if (WS_Name.isEmpty())
        WS_Name = QStringLiteral("not known");

    const QString cmdLine = ProcessCommandLine();
    SetupTyp = CmdLineSwitchValue(cmdLine, QStringLiteral("-s"));
    if (!SetupTyp.isEmpty())
        setWindowTitle(QStringLiteral("Pixelhorst - ") + SetupTyp);

    // Only the base key decides; the key of a setup type may not exist yet.
    if (registry::Key::exists(HKEY_LOCAL_MACHINE, QStringLiteral("\\Software\\Pixelhorst"))) {
        noregistry = false;
        say(2, QStringLiteral("[M01 0131] Registry: HKLM\\Software\\Pixelhorst verfügbar"));
    } else if (registry::Key::exists(HKEY_CURRENT_USER, QStringLiteral("\\Software\\Pixelhorst"))) {
        noregistry = false;
        say(2, QStringLiteral("[M01 0130] Registry: HKCU\\Software\\Pixelhorst verfügbar"));
    } else {
        noregistry = true;
    }

    IniFile.clear();
    if (CmdLineHasSwitch(cmdLine, QStringLiteral("ini"))) {
        IniFile = CmdLineSwitchValue(cmdLine, QStringLiteral("ini")).trimmed();
        noregistry = true;
        // The settings file always lives in the application data folder.
        if (!isPlainFileName(IniFile)) {
            say(0,
                QStringLiteral("[W01 xxxx] Parameter ini abgewiesen, nur ein Dateiname im "
                               "Programmdatenordner ist erlaubt: ")
                    + IniFile);
            IniFile.clear();
        }
    }
    if (IniFile.isEmpty())
        IniFile = QStringLiteral("Pixelhorst.ini");
    say(2,
        QStringLiteral("[M01 0132] Parameter noregistry: ")
            + (noregistry ? QStringLiteral("-1") : QStringLiteral("0")));

    gestartet = false;
    ReadUserDefaults();

    DatasetMode = 0;
    dtpVorgaben->setDate(QDate::currentDate());
    XMLChanged = false;
    XMLDefaultChanged = false;

    SearchList.clear();
    SearchIndex = 0;
    ImportBreak = false;

    say(2, QStringLiteral("[M01 0150] TF_Main.FormCreate: Ende"));
}

void TF_Main::FormClose()
{
    for (const QString &file : std::as_const(TempFileList))
        QFile::remove(file); // a copy that cannot be deleted stays, without a message
    TempFileList.clear();
    WriteUserDefaults();
}

void TF_Main::closeEvent(QCloseEvent *event)
{
    FormClose();
    QMainWindow::closeEvent(event);
    // The main window ends the program even while other windows are open.
    QCoreApplication::quit();
}

void TF_Main::LoadImportDefaults()
{
    E_PicName->setText(SetupReadString(HKEY_CURRENT_USER, QStringLiteral("Bildname"), QString()));
    E_Counter->setValue(SetupReadInteger(HKEY_CURRENT_USER, QStringLiteral("Counter"), 1));
    E_KeyWord->setText(SetupReadString(HKEY_CURRENT_USER, QStringLiteral("KeyWords"), QString()));
    CB_New->setChecked(SetupReadBool(HKEY_CURRENT_USER, QStringLiteral("New"), true));
}

void TF_Main::ReadUserDefaults()
{
    say(2, QStringLiteral("[M01 0073] Registry: lesen der lokalen Benutzereinstellungen"));
    LoadImportDefaults();
    const bool thumbs = SetupReadBool(HKEY_CURRENT_USER, QStringLiteral("ThumbnailsVisible"), true);
    A_ShowThumbnails->setChecked(thumbs);
    P_Scroll->setVisible(thumbs);
    const std::array<QLineEdit *, 8> fkeys = { E_F5, E_F6, E_F7, E_F8, E_F9, E_F10, E_F11, E_F12 };
    for (std::size_t i = 0; i < fkeys.size(); ++i)
        fkeys[i]->setText(
            SetupReadString(HKEY_CURRENT_USER, QStringLiteral("F%1").arg(i + 5), QString()));
}

void TF_Main::WriteUserDefaults()
{
    say(2, QStringLiteral("[M01 0074] Registry: schreiben der lokalen Benutzereinstellungen"));
    SetupWriteString(HKEY_CURRENT_USER, QStringLiteral("Bildname"), E_PicName->text());
    SetupWriteInteger(HKEY_CURRENT_USER, QStringLiteral("Counter"), E_Counter->value());
    SetupWriteString(HKEY_CURRENT_USER, QStringLiteral("KeyWords"), E_KeyWord->text());
    SetupWriteBool(HKEY_CURRENT_USER, QStringLiteral("New"), CB_New->isChecked());
    SetupWriteBool(
        HKEY_CURRENT_USER, QStringLiteral("ThumbnailsVisible"), A_ShowThumbnails->isChecked());
    // With central function keys the words come from the shared settings instead.
    if (F_Setup && F_Setup->CD_GlobalFKeys->isChecked())
        return;
    const std::array<QLineEdit *, 8> fkeys = { E_F5, E_F6, E_F7, E_F8, E_F9, E_F10, E_F11, E_F12 };
    for (std::size_t i = 0; i < fkeys.size(); ++i)
        SetupWriteString(HKEY_CURRENT_USER, QStringLiteral("F%1").arg(i + 5), fkeys[i]->text());
}

QString TF_Main::GetAppDataDirectory() const
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : paths::withTrailingDelimiter(base);
}

QString TF_Main::GetTempDirectory()
{
    const QString dir = paths::tempDir();
    say(0, QStringLiteral("[M01 0082] Temporärverzeichnis ermitteln für Drag&Drop :") + dir);
    return dir;
}

void TF_Main::say(int Level, const QString &Text)
{
    // The level test comes first: a suppressed line costs no file access and no event pass.
    if (!LogMemo1.accepts(Level))
        return;
    const QString line
        = QLatin1Char('\t') + WS_Name + QLatin1Char('\t') + User_Name + QLatin1Char('\t') + Text;
    if (LogMemo1.write(Level, line))
        QCoreApplication::processEvents();
}

void say(int Level, const QString &Text)
{
    if (F_Main)
        F_Main->say(Level, Text);
}

QString FindIEVisionLibrary(const QString &AppDataDir)
{
    const QString programDir = paths::withTrailingDelimiter(QCoreApplication::applicationDirPath());
    const QString appData = paths::withTrailingDelimiter(AppDataDir);
    const QStringList candidates = { programDir, programDir + QStringLiteral("../"),
        programDir + QStringLiteral("../../"), appData, appData + QStringLiteral("plugin/") };
    for (const QString &dir : candidates) {
        const QFileInfo fi(dir + ievisionLibrary);
        if (fi.isFile())
            return QDir::cleanPath(fi.absoluteFilePath());
    }
    return {};
}
