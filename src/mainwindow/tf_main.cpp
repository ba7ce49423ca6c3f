#include "tf_main.h"

#include "app/commandline.h"
#include "archive/archivewindows.h"
#include "archive/tf_archivstruktur.h"
#include "cache/tbildcachelist.h"
#include "cache/tbildcachethread.h"
#include "controls/formplacement.h"
#include "controls/thinttext.h"
#include "controls/tinfodialog.h"
#include "database/tdm.h"
#include "database/tf_interbase.h"
#include "geo/tf_gpximport.h"
#include "geo/tf_gpxtracks.h"
#include "keywords/tf_additionalwords.h"
#include "metadata/tf_xmldefaults.h"
#include "metadata/txmlinspector.h"
#include "platform/db/databaseerror.h"
#include "platform/db/datasettablemodel.h"
#include "platform/db/fieldlink.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "platform/settings/inifile.h"
#include "relocation/tf_relocate.h"
#include "settings/settingpaths.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"
#include "users/tf_usergroups.h"
#include "users/tf_userpassword.h"
#include "users/tf_usersetup.h"

#include <QAction>
#include <QTextCursor>
#include <QTextDocument>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibrary>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSysInfo>
#include <QTimer>
#include <QToolTip>
#include <QToolBar>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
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
    setupUi(this);
    setObjectName(QStringLiteral("F_Main"));
    setWindowTitle(QStringLiteral("Pixelhorst"));
    if (!F_Main) {
        F_Main = this;
        CurrentSession = this;
        // The program's log lines end up in this window's log file.
        setLogHandler([this](int Level, const QString &Text) { this->say(Level, Text); });
    }

    CreateActions();
    CreateXMLInspectors();
    CreateKeywordTreePanel();
    ConnectMetadataActions();
    CreateFunctionKeyActions();
    SetupQuickSearch();
    // Files dropped on the window are imported; the import decides what it accepts.
    setAcceptDrops(true);

    // A creation that fails (the first log line cannot be written) leaves no dangling global.
    try {
        FormCreate();
    } catch (...) {
        if (F_Main == this) {
            F_Main = nullptr;
            setLogHandler({});
        }
        if (CurrentSession == this)
            CurrentSession = nullptr;
        throw;
    }
}

TF_Main::~TF_Main()
{
    FormDestroy();
    if (F_Main == this) {
        F_Main = nullptr;
        setLogHandler({});
    }
    // The windows destroyed with this one find no session any more, as they find no F_Main.
    if (CurrentSession == this)
        CurrentSession = nullptr;
}

void TF_Main::FormCreate()
{
    FCacheEnabled = 0;
    CacheList = std::make_unique<TBildCacheList>();

    AppDataDir = GetAppDataDirectory() + QStringLiteral("Pixelhorst/");
    // Log, settings and window positions live there: without it the program cannot run.
    if (!QDir().mkpath(AppDataDir) || !QFileInfo(AppDataDir).isWritable())
        throw LogWriteError(
            QStringLiteral("Der Anwendungsdatenordner %1 kann nicht angelegt oder beschrieben "
                           "werden. Pixelhorst legt dort Protokolle, Einstellungen und "
                           "Fensterpositionen ab; bitte die Rechte des Ordners prüfen.")
                .arg(QDir::toNativeSeparators(AppDataDir)));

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

bool TF_Main::FormClose()
{
    if (m_closed)
        return true;
    // A change of the current picture that cannot be saved keeps the program open (the user saw
    // why); other failures closing the picture datasets do not stop the close.
    try {
        PostPictureEdits(true);
    } catch (const db::Abort &) {
        if (!EndRequested)
            return false;
        // Nobody is there to correct it: the reason is in the log already.
        say(0, QStringLiteral("[W01 0021] Änderung am aktuellen Bild beim Programmende verworfen"));
    }
    m_closed = true;
    try {
        ClosePicDatasets();
    } catch (const std::exception &) {
    }
    // The XML default values are kept for the next start (blank ones keep their stored rows).
    if (DM && DM->DB_Bild.connected() && CB_XMLStichworte->isChecked() && XI_XMLDefaults) {
        try {
            StoreXMLDefaults(XI_XMLDefaults->document());
        } catch (const std::exception &e) {
            say(0, QStringLiteral("[E01 00xx] XML Vorgaben nicht gespeichert: ")
                    + QString::fromUtf8(e.what()));
        }
    }
    for (const QString &file : std::as_const(TempFileList)) {
        if (QFile::exists(file))
            QFile::remove(file); // a copy that cannot be deleted stays, without a message
    }
    TempFileList.clear();
    WriteUserDefaults();
    SaveFormPlacement(this, QStringLiteral("TF_Main"));
    return true;
}

void TF_Main::closeEvent(QCloseEvent *event)
{
    if (!FormClose()) {
        event->ignore();
        return;
    }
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
    LastImportFolder
        = SetupReadString(HKEY_CURRENT_USER, QStringLiteral("LastImportFolder"), QString());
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
    SetupWriteString(HKEY_CURRENT_USER, QStringLiteral("LastImportFolder"), LastImportFolder);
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
    // The window shows what is being done while long work writes its lines; what the user
    // types meanwhile waits for the running handler instead of being handled inside it.
    if (LogMemo1.write(Level, line))
        dialogs::LetScreenCatchUp();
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

// ---------------------------------------------------------------------------------------------
// Actions, display of the current picture, window events

namespace {

// Failures of an action's work reach the user as a message box with their text; the session
// state stays as it was before the failing step.
template<typename F>
void guarded(F &&work)
{
    try {
        work();
    } catch (const db::Abort &) {
        // A deliberate refusal; whoever refused has told the user why.
    } catch (const std::exception &e) {
        dialogs::MessageDlg(
            QString::fromUtf8(e.what()), dialogs::MsgType::Error, dialogs::Buttons::Ok, F_Main);
    }
}

} // namespace

void TF_Main::guardedAction(const std::function<void()> &work)
{
    guarded(work);
}

namespace {

// Actions whose window or work does not exist in this build yet, with the window (or the work)
// that will carry them; the window that takes one over connects it here and removes its row.
// Actions no rule switches stay disabled. Actions whose enabled state a rights or picture rule
// sets (the session's rights, the current picture) start disabled and follow that rule; run
// while their work is missing they say so instead of doing nothing.
enum WaitKind { Fixed, Ruled };
struct WaitingAction
{
    const char *action;
    const char *target;
    WaitKind kind;
};
const WaitingAction waitingActions[] = {
    // windows
    { "A_PeopleOpen", "people dataset of the data module", Fixed },
};

// Keeps an action disabled whatever enables it.
void keepDisabled(QAction *action)
{
    action->setEnabled(false);
    QObject::connect(action, &QAction::enabledChanged, action, [action](bool enabled) {
        if (enabled)
            action->setEnabled(false);
    });
}

// The platform's standard edit actions work on the control that has the focus.
void editFocused(const char *method)
{
    if (QWidget *w = QApplication::focusWidget())
        QMetaObject::invokeMethod(w, method);
}

const char *const statusPanelTexts[TF_Main::StatusPanelCount]
    = { "neu", "inaktiv", "Benutzer", "", "", "Datenbank" };

} // namespace

void TF_Main::CreateActions()
{
    // The record buttons of the tool bar show the style's symbols (their captions stay as tool
    // tips and menu texts), so that the whole bar, "Bild löschen" too, fits the window's width.
    const struct
    {
        QAction *action;
        QStyle::StandardPixmap symbol;
    } recordSymbols[] = { { DataSetFirst1, QStyle::SP_MediaSkipBackward },
        { DataSetPrior1, QStyle::SP_ArrowLeft }, { DataSetNext1, QStyle::SP_ArrowRight },
        { DataSetLast1, QStyle::SP_MediaSkipForward }, { DataSetDelete2, QStyle::SP_TrashIcon } };
    for (const auto &r : recordSymbols)
        r.action->setIcon(style()->standardIcon(r.symbol));

    // Status bar panels.
    for (int i = 0; i < StatusPanelCount; ++i) {
        auto *panel = new QLabel(QString::fromUtf8(statusPanelTexts[i]), StatusBar1);
        panel->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
        panel->setMinimumWidth(i == 1 ? 250 : 100);
        StatusBar1->addWidget(panel, i == 1 ? 1 : 0);
        m_statusPanels[std::size_t(i)] = panel;
    }

    // Hot-folder button; the hot folder switches it on for users who may import.
    TB_Pollen = new QToolButton(ToolBar1);
    TB_Pollen->setObjectName(QStringLiteral("TB_Pollen"));
    TB_Pollen->setCheckable(true);
    TB_Pollen->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TB_Pollen->setEnabled(false);
    ToolBar1->insertWidget(A_HiResExport, TB_Pollen);

    // Hot-folder timer; the settings window sets its interval and the watch switches it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10000);

    // Minimum quality of the quick search; new pictures take it as their quality.
    if (!P_SearchQuality->findChild<QSpinBox *>(QStringLiteral("E_SearchQuality"))) {
        auto *searchQuality = new QSpinBox(P_SearchQuality);
        searchQuality->setObjectName(QStringLiteral("E_SearchQuality"));
        searchQuality->setRange(1, 9);
        searchQuality->setValue(1);
        auto *layout = new QHBoxLayout(P_SearchQuality);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(QStringLiteral("Qualität ab"), P_SearchQuality));
        layout->addWidget(searchQuality);
    }

    // Pop-up menu of the preview repeats the picture actions.
    PAB_Main = new QMenu(this);
    PAB_Main->setObjectName(QStringLiteral("PAB_Main"));
    PAB_Main->addActions({ A_HiResView, A_EXIF, A_IPTC, A_RotateLeft, A_RotateRight,
        A_CopyHiToClipboard, A_CopyLoToClipboard, A_BildLoeschen, A_Drucken, A_Open });
    connect(IV_Bild, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { PAB_Main->popup(IV_Bild->mapToGlobal(pos)); });
    IV_Bild->installEventFilter(this);
    centralWidget()->installEventFilter(this);

    // The personal-folder mode is reached from the menu too (a hidden action's shortcut never
    // fires), so it joins the others: one mode is checked at a time.
    auto *modes = new QActionGroup(this);
    for (QAction *a :
        { A_ModeStandBy, A_ModeAllPics, A_ModeNewPics, A_ModeSearchPic, A_ModeFolder })
        modes->addAction(a);

    InfoDialog = new TInfoDialog(this);

    const auto on = [this](QAction *action, void (TF_Main::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    on(A_HinweiseZeigen, &TF_Main::A_HinweiseZeigenExecute);
    on(A_ShowTools, &TF_Main::A_ShowToolsExecute);
    on(A_ShowThumbnails, &TF_Main::A_ShowThumbnailsExecute);
    on(A_ResetScreenPositions, &TF_Main::A_ResetScreenPositionsExecute);
    on(A_Help, &TF_Main::A_HelpExecute);
    on(A_AboutPixelhorst, &TF_Main::A_AboutPixelhorstExecute);
    on(A_ProgEnde, &TF_Main::A_ProgEndeExecute);
    on(A_Userverwaltung, &TF_Main::A_UserverwaltungExecute);
    on(A_Usergroups, &TF_Main::A_UsergroupsExecute);
    connect(A_Password, &QAction::triggered, this, [] { guarded([] { A_PasswordExecute(); }); });
    on(A_Programmeinstellungen, &TF_Main::A_ProgrammeinstellungenExecute);
    on(A_Datenbank, &TF_Main::A_DatenbankExecute);
    on(A_Struktur, &TF_Main::A_StrukturExecute);
    ConnectGeoActions();
    ConnectPictureActions();
    ConnectExportActions();
    ConnectImportDoors();
    on(A_ImportGPX, &TF_Main::A_ImportGPXExecute);
    on(A_GPXTracks, &TF_Main::A_GPXTracksExecute);
    on(A_ModeStandBy, &TF_Main::A_ModeStandByExecute);
    on(A_ModeAllPics, &TF_Main::A_ModeAllPicsExecute);
    on(A_ModeNewPics, &TF_Main::A_ModeNewPicsExecute);
    on(A_ModeSearchPic, &TF_Main::A_ModeSearchPicExecute);
    on(A_ModeFolder, &TF_Main::A_ModeFolderExecute);
    on(A_Suchen2, &TF_Main::A_Suchen2Execute);
    on(A_Search_series, &TF_Main::A_Search_seriesExecute);
    on(DataSetFirst1, &TF_Main::DataSetFirst1Execute);
    on(DataSetPrior1, &TF_Main::DataSetPrior1Execute);
    on(DataSetNext1, &TF_Main::DataSetNext1Execute);
    on(DataSetLast1, &TF_Main::DataSetLast1Execute);
    on(DataSetInsert1, &TF_Main::DataSetInsert1Execute);
    on(DataSetEdit1, &TF_Main::DataSetEdit1Execute);
    on(DataSetPost1, &TF_Main::DataSetPost1Execute);
    on(DataSetCancel1, &TF_Main::DataSetCancel1Execute);
    connect(EditCopy1, &QAction::triggered, this, [] { editFocused("copy"); });
    connect(EditCut1, &QAction::triggered, this, [] { editFocused("cut"); });
    connect(EditPaste1, &QAction::triggered, this, [] { editFocused("paste"); });
    connect(DBCheckBox1, &QCheckBox::clicked, this, &TF_Main::DBCheckBox1Click);
    connect(A_Relocate, &QAction::triggered, this, [] {
        if (F_Relocate)
            dialogs::ExecModal(F_Relocate);
    });
    connect(A_Stichworte, &QAction::triggered, this,
        [this] { dialogs::ToggleWindow(F_AdditionalWords, this); });
    // "Stichwortanalyse": the analysis window, once it exists, says what it does.
    connect(A_SearchKeyWords, &QAction::triggered, this, [this] {
        if (KeywordAnalysisRequested)
            KeywordAnalysisRequested();
    });
    // The keyword memo takes at most 512 typed characters; text the program writes (the
    // picture's stored keywords, which replace the whole text) is not cut. Keys are refused
    // before they land (PictureEvent); what is pasted or dropped beyond the limit is cut here.
    connect(DBM_KeyWord->document(), &QTextDocument::contentsChange, this,
        [this](int position, int removed, int added) {
            Q_UNUSED(removed);
            if (DocumentTextShown())
                return;
            const int length = DBM_KeyWord->document()->characterCount() - 1;
            // Replacing the whole text reports one character more than the text holds.
            if (added <= 0 || length <= MaxTypedKeywordChars || (position == 0 && added >= length))
                return;
            const int excess = std::min(added, length - MaxTypedKeywordChars);
            const int end = position + added;
            TellKeywordLimit();
            // Not inside the document's own change notification.
            QMetaObject::invokeMethod(
                this,
                [this, end, excess] {
                    QTextCursor cursor(DBM_KeyWord->document());
                    cursor.setPosition(end - excess);
                    cursor.setPosition(end, QTextCursor::KeepAnchor);
                    cursor.removeSelectedText();
                },
                Qt::QueuedConnection);
        });

    // Rights and the session opening enable these.
    for (QAction *a : { A_Userverwaltung, A_Usergroups, A_Password, A_Programmeinstellungen,
             A_Datenbank, A_ImportGPX, A_GPXTracks, A_Struktur, A_Relocate })
        a->setEnabled(false);
    for (const WaitingAction &w : waitingActions) {
        auto *a = findChild<QAction *>(QString::fromUtf8(w.action));
        if (!a)
            continue;
        if (w.kind == Fixed) {
            keepDisabled(a);
        } else {
            a->setEnabled(false);
            connect(a, &QAction::triggered, this, [this] {
                dialogs::MessageDlg(QStringLiteral("Diese Funktion ist in dieser Programmversion "
                                                   "noch nicht verfügbar."),
                    dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
            });
        }
    }
    UpdateDatasetActions();
}

const QString TF_Main::KeywordLimitText
    = QStringLiteral("Die Stichworte fassen höchstens %1 getippte Zeichen. Weitere Zeichen werden "
                     "nicht übernommen; für längere Texte die strukturierten Stichworte "
                     "verwenden.")
          .arg(TF_Main::MaxTypedKeywordChars);

bool TF_Main::KeywordRoomFor(int Added, int Replaced)
{
    if (DocumentTextShown())
        return true;
    const int length = DBM_KeyWord->document()->characterCount() - 1;
    if (length - Replaced + Added <= MaxTypedKeywordChars)
        return true;
    TellKeywordLimit();
    return false;
}

void TF_Main::TellKeywordLimit()
{
    // Said where the user looks, at the caret, and left there a while.
    const QRect caret = DBM_KeyWord->cursorRect();
    QToolTip::showText(DBM_KeyWord->viewport()->mapToGlobal(caret.bottomLeft()), KeywordLimitText,
        DBM_KeyWord, QRect(), 8000);
}

void TF_Main::SetStatusText(int Panel, const QString &Text)
{
    if (Panel >= 0 && Panel < StatusPanelCount)
        m_statusPanels[std::size_t(Panel)]->setText(Text);
}

QString TF_Main::StatusFileName(const QString &Name)
{
    constexpr qsizetype Part = 30;
    if (Name.size() <= 2 * Part + 1)
        return Name;
    qsizetype head = Part;
    qsizetype tail = Name.size() - Part;
    // A character outside the basic plane is not split in two.
    if (Name.at(head - 1).isHighSurrogate())
        --head;
    if (Name.at(tail).isLowSurrogate())
        ++tail;
    // Nor is a byte that a name which is no UTF-8 shows escaped ("\xDF"): a part of it would
    // read as a stray backslash or as letters of the name.
    const auto hex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    };
    const auto escapeAt = [&](qsizetype at) {
        return at >= 0 && at + 3 < Name.size() && Name.at(at) == u'\\' && Name.at(at + 1) == u'x'
            && hex(Name.at(at + 2)) && hex(Name.at(at + 3));
    };
    for (qsizetype at = head - 3; at < head; ++at) {
        if (escapeAt(at)) {
            head = at;
            break;
        }
    }
    for (qsizetype at = tail - 3; at < tail; ++at) {
        if (escapeAt(at)) {
            tail = at + 4;
            break;
        }
    }
    return Name.left(head) + QChar(0x2026) + Name.mid(tail);
}

QString TF_Main::StatusText(int Panel) const
{
    if (Panel < 0 || Panel >= StatusPanelCount)
        return {};
    return m_statusPanels[std::size_t(Panel)]->text();
}

void TF_Main::ShowNewPicturesCount()
{
    SetStatusText(0, QString::number(neueBilder) + QStringLiteral(" neue Bilder"));
}

void TF_Main::ShowPicturePosition()
{
    CheckModeAction();

    db::Dataset *shown = DM && DatasetMode != 0 ? DM->DS_AlleBilder.dataset() : nullptr;
    if (!shown || !shown->active()) {
        Akt_Bild = 0;
        Ges_Bilder = 0;
        SetStatusText(3, QStringLiteral("keine Bilder gewählt"));
        return;
    }
    // A count belongs to one open of one dataset; the rows fetched whole are their own count.
    Akt_Bild = shown->isEmpty() ? 0 : shown->recNo();
    if (shown->allFetched()) {
        Ges_Bilder = shown->recordCount();
    } else if (m_countedSet != shown || m_countedOpen != shown->openSerial()) {
        // Counted next, once the first rows are on screen; no count of other rows meanwhile.
        Ges_Bilder = 0;
        SetStatusText(3, QString());
        return;
    }
    SetStatusText(3,
        QStringLiteral("Bild ") + QString::number(Akt_Bild) + QStringLiteral(" von ")
            + QString::number(Ges_Bilder));
}

void TF_Main::SetPictureCount(db::Dataset &Shown, int Count)
{
    m_countedSet = &Shown;
    m_countedOpen = Shown.openSerial();
    Ges_Bilder = Count;
    ShowPicturePosition();
}

void TF_Main::ShowTextCard(const QString &Text)
{
    RichEdit1->setPlainText(Text);
    RichEdit1->show();
    IV_Bild->hide();
    for (QAction *a : { A_HiResView, A_Decrypt, A_LoResExport, A_CopyLoToClipboard })
        a->setEnabled(false);
}

void TF_Main::ShowPreview()
{
    RichEdit1->hide();
    IV_Bild->show();
    for (QAction *a : { A_HiResView, A_Decrypt, A_LoResExport, A_CopyLoToClipboard })
        a->setEnabled(true);
}

void TF_Main::ShowXMLKeywords()
{
    BGB_Stichworte->hide();
    BGB_XML->show();
    XMLVisible = true;
    A_ShowXML->setEnabled(true);
    A_XMLSchemaChange->setEnabled(true);
    A_XMLTransform->setEnabled(false);
}

void TF_Main::ShowPlainKeywords()
{
    XMLVisible = false;
    BGB_XML->hide();
    BGB_Stichworte->show();
    A_ShowXML->setEnabled(false);
    A_XMLSchemaChange->setEnabled(false);
    A_XMLTransform->setEnabled(true);
}

void TF_Main::BindPictureDataSource()
{
    if (!DM || m_pictureSourceBound)
        return;
    m_pictureSourceBound = true;
    ConnectDataModuleHooks();
    connect(&DM->DB_Bild, &db::Connection::beforeDisconnect, this, [this] { CatalogueClosing(); });
    CreateVersionsPanel();
    db::DataSource *source = &DM->DS_AlleBilder;
    new db::LineEditLink(DBEdit2, source, QStringLiteral("B_PICTURENAME"));
    new db::DateTimeEditLink(DBEdit3, source, QStringLiteral("B_PICTUREDATE"));
    new db::SpinBoxLink(E_Quality, source, QStringLiteral("B_QUALITY"));
    // "Neu?" is ticked while the picture counts as new: B_REGISTERED "N" or null.
    auto *fresh = new db::CheckBoxLink(
        DBCheckBox1, source, QStringLiteral("B_REGISTERED"), QStringLiteral("N"), QStringLiteral("Y"));
    fresh->setNullChecked(true);
    // The first key typed on a picture adds to its keywords.
    (new db::MemoLink(DBM_KeyWord, source, QStringLiteral("B_KEYWORDS")))->setCaretAtEnd(true);
    new db::PictureLink(IV_Bild, source, QStringLiteral("B_LORES"));
    // The data source reports a move before the dataset has set its end marks, so the actions
    // are brought up to date once more when the event loop is idle again.
    const auto update = [this] {
        UpdateDatasetActions();
        QTimer::singleShot(0, this, &TF_Main::UpdateDatasetActions);
    };
    connect(source, &db::DataSource::stateChanged, this, update);
    connect(source, &db::DataSource::dataChanged, this, update);
    connect(source, &db::DataSource::datasetChanged, this, update);
    if (!m_thumbnailModel)
        SetupThumbnailStrip();
    if (!P_Scroll->isHidden())
        m_thumbnailModel->setDataSource(source);
    UpdateDatasetActions();
}

namespace {

db::Dataset *pictureDataset()
{
    return DM ? DM->DS_AlleBilder.dataset() : nullptr;
}

} // namespace

void TF_Main::UpdateDatasetActions()
{
    db::Dataset *ds = pictureDataset();
    const bool active = ds && ds->active();
    const bool rows = active && !ds->isEmpty();
    const bool editing
        = active && (ds->state() == db::Dataset::Edit || ds->state() == db::Dataset::Insert);
    DataSetFirst1->setEnabled(rows && !ds->bof());
    DataSetPrior1->setEnabled(rows && !ds->bof());
    DataSetNext1->setEnabled(rows && !ds->eof());
    DataSetLast1->setEnabled(rows && !ds->eof());
    DataSetInsert1->setEnabled(active);
    DataSetEdit1->setEnabled(rows && !editing);
    DataSetPost1->setEnabled(editing);
    DataSetCancel1->setEnabled(editing);
}

void TF_Main::DataSetFirst1Execute()
{
    SetAutoNotNew();
    if (db::Dataset *ds = pictureDataset())
        ds->first();
}

void TF_Main::DataSetPrior1Execute()
{
    SetAutoNotNew();
    if (db::Dataset *ds = pictureDataset())
        ds->prior();
}

void TF_Main::DataSetNext1Execute()
{
    SetAutoNotNew();
    if (db::Dataset *ds = pictureDataset())
        ds->next();
}

void TF_Main::DataSetLast1Execute()
{
    SetAutoNotNew();
    if (db::Dataset *ds = pictureDataset())
        ds->last();
}

void TF_Main::DataSetInsert1Execute()
{
    // A picture row needs its file, its preview and its place in the archive, which only an
    // import provides: the navigator starts no row.
    dialogs::MessageDlg(PictureRowsByImportOnlyText(), dialogs::MsgType::Information,
        dialogs::Buttons::Ok, this);
}

void TF_Main::DataSetEdit1Execute()
{
    if (db::Dataset *ds = pictureDataset())
        ds->edit();
}

void TF_Main::DataSetPost1Execute()
{
    if (db::Dataset *ds = pictureDataset())
        ds->post();
}

void TF_Main::DataSetCancel1Execute()
{
    if (db::Dataset *ds = pictureDataset())
        ds->cancel();
}

void TF_Main::DBCheckBox1Click()
{
    ShowNewPicturesCount();
}

void TF_Main::A_HinweiseZeigenExecute()
{
    THintText::ShowAllHints(A_HinweiseZeigen->isChecked());
}

void TF_Main::A_ShowToolsExecute()
{
    Panel_links->setVisible(Panel_links->isHidden());
    A_ShowTools->setChecked(!Panel_links->isHidden());
}

void TF_Main::A_ShowThumbnailsExecute()
{
    if (!P_Scroll->isHidden()) {
        if (m_thumbnailModel)
            m_thumbnailModel->setDataSource(nullptr);
        P_Scroll->hide();
    } else {
        if (m_thumbnailModel && DM)
            m_thumbnailModel->setDataSource(&DM->DS_AlleBilder);
        P_Scroll->show();
    }
    A_ShowThumbnails->setChecked(!P_Scroll->isHidden());
}

const QStringList &TF_Main::ResetScreenSections()
{
    static const QStringList sections = { QStringLiteral("TF_Main"),
        QStringLiteral("TF_AdditionalWords"), QStringLiteral("TF_Archivstruktur"),
        QStringLiteral("TF_BackupDlg"), QStringLiteral("TF_BildDatenEdit"),
        QStringLiteral("TF_Bildinfos"), QStringLiteral("TF_BildSerien"),
        QStringLiteral("TF_EXIFInfo"), QStringLiteral("TF_ExportGalerie"),
        QStringLiteral("TF_PresseExport"), QStringLiteral("TF_FileSearch"),
        QStringLiteral("TF_GalerieGrid"), QStringLiteral("TF_InterBase"),
        QStringLiteral("TF_IPTCDialog"), QStringLiteral("TF_IPTCInfo"),
        QStringLiteral("TF_MultiSave"), QStringLiteral("TF_PersFolder"),
        QStringLiteral("TF_RestoreDlg"), QStringLiteral("TF_Setup"), QStringLiteral("TF_Status"),
        QStringLiteral("TF_StichwortAnalyse"), QStringLiteral("TF_Suchen2"),
        QStringLiteral("TF_Usergroups"), QStringLiteral("TF_UserSetup"),
        QStringLiteral("TF_XMLView"), QStringLiteral("TF_XMLDefaults"),
        QStringLiteral("TF_XMLSelect"), QStringLiteral("TF_XSDEdit") };
    return sections;
}

void TF_Main::A_ResetScreenPositionsExecute()
{
    say(0, QStringLiteral("[M01 0153] Reset Screenpositions"));
    const QString file = FormPlacementFile();
    if (file.isEmpty())
        return;
    ::IniFile ini(file);
    for (const QString &section : ResetScreenSections())
        ini.eraseSection(section);
}

void TF_Main::A_HelpExecute()
{
    // The help file opens at its start page (context 100).
    if (!QFileInfo::exists(HelpFile)) {
        dialogs::MessageDlg(QStringLiteral("Die Hilfedatei wurde nicht gefunden: ") + HelpFile,
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFile));
}

void TF_Main::A_AboutPixelhorstExecute()
{
    InfoDialog->show();
}

void TF_Main::A_ProgEndeExecute()
{
    close();
}

void TF_Main::A_UserverwaltungExecute()
{
    if (F_UserSetup)
        dialogs::ExecModal(F_UserSetup);
}

void TF_Main::A_UsergroupsExecute()
{
    if (F_Usergroups)
        dialogs::ExecModal(F_Usergroups);
}

void TF_Main::A_ProgrammeinstellungenExecute()
{
    if (F_Setup)
        dialogs::ExecModal(F_Setup);
}

void TF_Main::A_DatenbankExecute()
{
    if (F_InterBase)
        dialogs::ExecModal(F_InterBase);
}

void TF_Main::A_ImportGPXExecute()
{
    if (F_GPXImport)
        dialogs::ExecModal(F_GPXImport);
}

void TF_Main::A_GPXTracksExecute()
{
    dialogs::ShowWindow(F_GPXTracks, this);
}

void TF_Main::A_StrukturExecute()
{
    if (F_Archivstruktur)
        dialogs::ExecModal(F_Archivstruktur);
}

QString TF_Main::GetActiveDirectory()
{
    db::Query &q = DM->IBQ_ActiveDirectory;
    if (q.isOpen())
        q.close();
    q.open();
    if (q.eof()) {
        q.close();
        say(2, QStringLiteral("[W01 0005] kein Verzeichnis in der Struktur vorhanden"));
        return {};
    }
    const QString dir = q.fieldByName(QStringLiteral("DIR_DIRECTORY")).asString();
    q.close();
    QString result;
    const QString root = settings::settingPath(settings::PathSetting::ArchiveRoot);
    if (!root.isEmpty() && !dir.isEmpty()
        && QFileInfo(paths::joinCatalogPath(paths::withTrailingDelimiter(root), dir)).isDir())
        result = dir;
    say(2, QStringLiteral("[M01 0081] aktives Verzeichnis finden: ") + dir);
    return result;
}

void TF_Main::StoreXMLDefaults(const QDomDocument &Defaults)
{
    XMLDefaultsSaveValues(Defaults, User_Name);
    DM->T_Bild.commitRetaining();
}

void TF_Main::FormHide()
{
    SaveFormPlacement(this, QStringLiteral("TF_Main"));
    // The catalogue is still connected here.
    SaveMainTreeChecks();
    say(0, QStringLiteral("[M01 0105] Programm beendet"));
}

void TF_Main::FormDestroy()
{
    StopCaching();
    if (CacheList)
        CacheList->Clear();
    if (DM && m_pictureSourceBound) {
        DM->Hooks.ThisPictureName = nullptr;
        DM->Hooks.ThisPictureArchived = nullptr;
        DM->Hooks.DoCaching = nullptr;
        DM->Hooks.FillCache = nullptr;
        archive::ThisPictureAvailable() = archive::ArchiveFolderLookup;
    }
    setAcceptDrops(false);
}

void TF_Main::FormActivate()
{
    LastActiveForm = this;
}

void TF_Main::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_sessionOpened || event->spontaneous())
        return;
    // The session opening itself hooks into the first showing (HookFormShow) and runs from the
    // event loop once the window is up; here the window only binds its picture controls.
    m_sessionOpened = true;
    BindPictureDataSource();
    ShowPicturePosition();
}

void TF_Main::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormHide(); });
}

void TF_Main::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

bool TF_Main::eventFilter(QObject *watched, QEvent *event)
{
    if (PictureEvent(watched, event))
        return true;
    if (watched == E_Schnellsuche) {
        if (QuickSearchEvent(event))
            return true;
    } else if (watched == IV_Bild) {
        if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Left)
                DataSetPrior1->trigger();
            else if (key == Qt::Key_Right)
                DataSetNext1->trigger();
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            A_HiResView->trigger();
        }
    } else if (watched == centralWidget() && event->type() == QEvent::MouseButtonPress) {
        // A press that the preview, the strip or a panel left unhandled travels up to here; only
        // one on the empty client area itself asks for the program information.
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (!centralWidget()->childAt(at))
            A_AboutPixelhorst->trigger();
    }
    return QMainWindow::eventFilter(watched, event);
}
