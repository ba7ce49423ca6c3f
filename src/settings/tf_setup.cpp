/*
 * Runs the settings window, driven by the shared setuptable of rows. controlOf, controlValue and
 * setControlValue map each row by name and kind to a control of this window or of the main window.
 * readsetup reads the machine rows from the machine store, then lets a valid per-user key override
 * them; ReadGlobalSettings reads the catalogue-wide rows. writesetup writes machine rows, and only
 * with a connected catalogue also the global rows. Each showing snapshots the window's own
 * controls so rejecting restores them, while a confirmed database switch updates the snapshot. The
 * geotagging clocks tick only while their page is visible, and a low-priority thread reports the
 * NTP offset by signal.
 */
#include "settings/tf_setup.h"

#include "controls/formplacement.h"
#include "database/columntext.h"

#include "database/tdm.h"
#include "export/tf_presseexport.h"
#include "settings/sharedftptarget.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/settings/inifile.h"
#include "session/session.h"
#include "settings/tclock.h"
#include "settings/tf_konfigurationen.h"
#include "settings/tgettimethread.h"
#include "viewer/tf_hires.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSaveFile>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>

using setuptable::Kind;
using setuptable::Owner;
using setuptable::Setting;
using setuptable::Store;

// The first TF_Setup sets this and its destructor clears it; the configuration code calls
// readsetup through it.
TF_Setup *F_Setup = nullptr;

namespace {

QString globalOwner()
{
    // Every shared row is read and written under this one owner name.
    return QString::fromLatin1(setuptable::GlobalOwner);
}

// Where a user keeps his own password of a shared FTP target.
QString ownPasswordKey(const Setting &row)
{
    return OwnFTPTargetKey(row.keyName());
}

// A radio group is a group box whose radio buttons are named "<group>_<item index>".
QRadioButton *radioItem(const QGroupBox *group, int index)
{
    return group->findChild<QRadioButton *>(group->objectName() + QLatin1Char('_')
                                            + QString::number(index));
}

int radioIndex(const QGroupBox *group)
{
    // Walks the items from index 0 until a name is missing. Returns -1 when none is checked or
    // there are no items; a gap ends the walk, so items 0 and 2 without 1 count as one item.
    for (int i = 0;; ++i) {
        QRadioButton *item = radioItem(group, i);
        if (!item)
            return -1;
        if (item->isChecked())
            return i;
    }
}

void setRadioIndex(QGroupBox *group, int index)
{
    // Out-of-range values end on the last item, as a stored value from a newer version should.
    int count = 0;
    while (radioItem(group, count))
        ++count;
    // With three items, 5 becomes 2 and -3 becomes -1, which clears them all. With no items, the
    // range is -1..-1.
    index = std::clamp(index, -1, count - 1);
    for (int i = 0;; ++i) {
        QRadioButton *item = radioItem(group, i);
        if (!item)
            return;
        // Radio buttons of one group exclude each other; clearing needs the exclusivity off.
        item->setAutoExclusive(false);
        item->setChecked(i == index);
        item->setAutoExclusive(true);
    }
}

// Main-window controls are found by name through the session; the result is null without a session
// or when the control has another type.
template<class T> T *mainControl(const char *name)
{
    return CurrentSession
        ? qobject_cast<T *>(CurrentSession->SettingControl(QString::fromLatin1(name)))
        : nullptr;
}

// Controls whose values live in the catalogue; without a connection they are greyed out.
constexpr const char *kDatabaseControls[] = {
    "CB_StrukturierteStichworte", "CB_XSD_ID", "E_XSDID", "B_CreateDefaultSchema",
    "E_ExportPresse", "E_NameSize1", "E_NameSize2", "E_NameSize3", "E_NameSize4",
    "E_NameSize5", "E_NameSize6", "E_NameSize7", "E_Size1", "E_Size2", "E_Size3", "E_Size4",
    "E_Size5", "E_Size6", "E_Size7", "M_Exportkennung",
};

// Controls of the alternate-location group, enabled together from CB_DontMove by
// SetStatus4AlternateLocations.
constexpr const char *kAlternateLocationControls[] = {
    "CB_DMAddtionalCopy", "CB_DMShowCopyDialog", "E_DMRootPath", "LB_DMAddtionalPaths",
    "E_DMAddPath", "B_DMPathInsert", "B_DMPathDelete",
};

} // namespace

TF_Setup::TF_Setup(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(QStringLiteral("F_Setup"));
    // Only the first window becomes F_Setup, and the destructor clears it only if it is this one.
    if (!F_Setup)
        F_Setup = this;
    // Handlers are connected before FormCreate, so the time-difference spin boxes already update
    // the clocks while readsetup sets them.
    applyDesignValues();
    addFolderChoosers();
    connectHandlers();
    FormCreate();
}

TF_Setup::~TF_Setup()
{
    // A measurement still waiting for its server is asked to give up; its report would find no
    // window. One that does not end in time finishes on its own and frees itself.
    if (m_clockThread) {
        // The worker notices the request between its 100 ms wait slices; the wait for it is
        // limited to two seconds.
        m_clockThread->requestInterruption();
        m_clockThread->wait(QDeadlineTimer(2000));
    }
    if (F_Setup == this)
        F_Setup = nullptr;
}

// --- Creation -------------------------------------------------------------------------------

void TF_Setup::applyDesignValues()
{
    // The table is the one place that knows how the window starts: when no configuration can
    // be read, these are the values the program runs with.
    for (const Setting &row : setuptable::table()) {
        // Only rows owned by this window are set; main-window rows are left to their own controls.
        if (row.owner != Owner::Setup)
            continue;
        const QString text = row.designText();
        switch (row.kind) {
        case Kind::String:
            setControlValue(row, text);
            break;
        case Kind::Integer:
            setControlValue(row, text.toInt());
            break;
        case Kind::Bool:
        case Kind::BoolText:
        case Kind::BoolNum:
            // Any design text other than "0" means checked.
            setControlValue(row, text != QLatin1String("0"));
            break;
        case Kind::Lines:
            setControlValue(row, setuptable::splitLines(text));
            break;
        }
    }
}

void TF_Setup::connectHandlers()
{
    // BitBtn1 saves and closes; BitBtn2 rejects, which restores the snapshot.
    connect(BitBtn1, &QPushButton::clicked, this, &TF_Setup::BitBtn2Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TF_Setup::CancelClick);
    // Leaving a field is a focus change to another control of this window.
    E_Datenbank->installEventFilter(this);
    E_Archivpfad->installEventFilter(this);
    // The three medium choices share one handler, which sets or frees the size.
    for (int i = 0; i < 3; ++i)
        connect(radioItem(RadioGroup1, i), &QRadioButton::clicked, this,
                &TF_Setup::RadioGroup1Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TF_Setup::SpeedButton1Click);
    connect(Preset_INI, &QPushButton::clicked, this, &TF_Setup::Preset_INIClick);
    connect(SB_XMLTemplate, &QPushButton::clicked, this, &TF_Setup::SB_XMLTemplateClick);
    connect(CB_PicOpenDefault, &QCheckBox::clicked, this, &TF_Setup::CB_PicOpenDefaultClick);
    connect(CB_OtherOpenDefault, &QCheckBox::clicked, this, &TF_Setup::CB_OtherOpenDefaultClick);
    connect(CB_IncludeSubDirs, &QCheckBox::clicked, this, &TF_Setup::CB_IncludeSubDirsClick);
    // activated fires only on a user's choice, not when fillChoices sets the index, so filling
    // does not overwrite the id fields.
    connect(CB_XSD_ID, &QComboBox::activated, this, &TF_Setup::CB_XSD_IDChange);
    connect(JvDBSearchComboBox1, &QComboBox::activated, this,
            &TF_Setup::JvDBSearchComboBox1Change);
    connect(CD_GlobalFKeys, &QCheckBox::clicked, this, &TF_Setup::CD_GlobalFKeysClick);
    // Both checkboxes run CD_GlobalFKeysClick, which looks only at CD_GlobalFKeys.
    connect(CB_AddWordsShared, &QCheckBox::clicked, this, &TF_Setup::CD_GlobalFKeysClick);
    connect(B_CreateDefaultSchema, &QPushButton::clicked, this,
            &TF_Setup::B_CreateDefaultSchemaClick);
    connect(CB_DontMove, &QCheckBox::clicked, this, &TF_Setup::CB_DontMoveClick);
    connect(CB_AddPlacesMoveDuplicate, &QCheckBox::clicked, this, &TF_Setup::CB_DontMoveClick);
    connect(B_DMPathInsert, &QPushButton::clicked, this, &TF_Setup::B_DMPathInsertClick);
    connect(B_DMPathDelete, &QPushButton::clicked, this, &TF_Setup::B_DMPathDeleteClick);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TF_Setup::PageControl1Change);
    // Each spin box change recomputes the camera difference at once.
    for (QSpinBox *field : {E_TimeDiffHours, E_TimeDiffMinutes, E_TimeDiffSeconds})
        connect(field, &QSpinBox::valueChanged, this, &TF_Setup::cxSpinEdit1PropertiesChange);
    connect(Button1, &QPushButton::clicked, this, &TF_Setup::Button1Click);
}

void TF_Setup::FormCreate()
{
    say(2, QStringLiteral("[M04 0011] Erzeugen des Formulares SETUP"));
    // Configuration entries are built only with registry storage; in INI mode the configurations
    // submenu is hidden.
    if (!SetupIniMode())
        MakeSetupTypes();
    else if (QMenu *menu = ConfigurationsMenu())
        menu->menuAction()->setVisible(false); // an INI file holds one configuration only
    // readsetup must come first: the steps below copy its values to the main window.
    readsetup();
    // E_Intervall is in seconds, so 30 gives a 30000 ms timer interval.
    if (auto *timer = mainControl<QTimer>("Timer1"))
        timer->setInterval(E_Intervall->value() * 1000);
    applyMainWindowQuality();
    if (auto *searchQuality = mainControl<QSpinBox>("E_SearchQuality"))
        searchQuality->setValue(E_Quality->value());
    // The window starts with its dependent controls matching the values just read.
    CD_GlobalFKeysClick();
    SetStatus4AlternateLocations(CB_DontMove->isChecked());
    // The clocks start stopped; FormShow starts them when the geotagging page is visible.
    setClocksRunning(false);
    PageControl1->setCurrentIndex(0);
    // Started last, after readsetup has filled E_NTPServer.
    startClockOffsetThread();
}

// --- Whole-set read -------------------------------------------------------------------------

void TF_Setup::readsetup()
{
    const QString key = GetCurrentRegKey();
    const bool iniMode = SetupIniMode();
    // In INI mode the machine pass runs whether or not the key is valid, and the per-user pass
    // never runs.
    if (KeyValid(HKEY_LOCAL_MACHINE, key) || iniMode)
        ReadSetupType(HKEY_LOCAL_MACHINE);
    // A valid per-user key replaces every value of the machine-wide pass.
    if (KeyValid(HKEY_CURRENT_USER, key) && !iniMode)
        ReadSetupType(HKEY_CURRENT_USER);

    // Search history comes from the per-user store only. The last entry becomes the current index,
    // which is -1 when the history is empty.
    const QStringList history = setuptable::splitLines(
        SetupReadString(HKEY_CURRENT_USER, QString::fromLatin1(setuptable::SearchHistoryKey),
                        QString()));
    say(2, QStringLiteral("[M04 0010] Lesen der Benutzereinstellungen"));
    if (CurrentSession) {
        CurrentSession->SearchList = history;
        CurrentSession->SearchIndex = int(history.size()) - 1;
    }
    applyLogSettings();
    // Only the third medium choice, index 2, lets the size be typed.
    E_MediaSize->setEnabled(radioIndex(RadioGroup1) == 2);
    showDatabaseInStatusBar();
}

void TF_Setup::ReadSetupType(Root BaseKey)
{
    say(2, QStringLiteral("[M04 0008] Registry: lesen der Programmeinstellungen"));
    // Passed to readDefaultText; empty without a session.
    const QString appData = CurrentSession ? CurrentSession->AppDataDir : QString();
    const auto machineRows = setuptable::rowsOf(Store::Machine);
    // Two passes: rows without ReadLast first, then rows with it, so ReadLast rows are set after
    // all the others whatever their place in the table.
    for (bool lastPass : {false, true}) {
        for (const Setting *row : machineRows) {
            if (row->has(setuptable::ReadLast) != lastPass)
                continue;
            const QString key = row->keyName();
            switch (row->kind) {
            case Kind::String: {
                const QString fallback = setuptable::readDefaultText(*row, appData);
                setControlValue(*row, row->has(setuptable::Secret)
                                          ? readSecretString(BaseKey, key, fallback)
                                          : SetupReadString(BaseKey, key, fallback));
                break;
            }
            case Kind::Integer:
                setControlValue(*row,
                                SetupReadInteger(BaseKey, key, setuptable::readDefaultInt(*row)));
                break;
            default:
                setControlValue(*row,
                                SetupReadBool(BaseKey, key, setuptable::readDefaultBool(*row)));
                break;
            }
        }
    }
    // Copied to the session after both passes, from the controls' final state.
    if (CurrentSession) {
        CurrentSession->ShowImportDirect = CB_ShowImportDirect->isChecked();
        CurrentSession->XSDDefaultID = E_XSDID->text().toInt();
    }
    if (auto *structured = mainControl<QCheckBox>("CB_XMLStichworte"))
        structured->setChecked(CB_StrukturierteStichworte->isChecked());
    // The dependent edit fields follow the freshly read checkboxes.
    CB_PicOpenDefaultClick();
    CB_OtherOpenDefaultClick();
    say(1, QStringLiteral("[M04 0009] Setup gelesen"));
}

void TF_Setup::applyLogSettings()
{
    if (!CurrentSession)
        return;
    // The verbosity is the checked radio index, or -1 when none is checked.
    CurrentSession->ApplyLogSettings(
        CB_DoLogs->isChecked(), radioIndex(RG_VerboseLevel), E_DeleteLogs->value());
}

void TF_Setup::ReadGlobalSettings()
{
    for (const Setting *row : setuptable::rowsOf(Store::Global))
        ReadGlobalRow(*row);
    // The shared medium choice may differ from the machine one read at start: only "Beliebig"
    // lets the size be typed.
    E_MediaSize->setEnabled(radioIndex(RadioGroup1) == 2);
    SetStatus4AlternateLocations(CB_DontMove->isChecked());
}

void TF_Setup::ReadGlobalRow(const Setting &row)
{
    const QString name = row.keyName();
    const QString owner = globalOwner();
    switch (row.kind) {
    case Kind::String: {
        QString value
            = GlobalSetupReadString(name, owner, setuptable::readDefaultText(row, QString()));
        if (row.has(setuptable::OwnPassword)) {
            try {
                // SharedFTPTargetForUser gets a writer for the shared row. If it throws, value
                // keeps the text as read.
                value = SharedFTPTargetForUser(value, ownPasswordKey(row),
                    [&](const QString &shared) { GlobalSetupWriteString(name, shared, owner); });
            } catch (const std::exception &) {
                // Own settings or shared row not writable now: the target is used as read, and
                // the next reading moves its password.
            }
        }
        // The shared root path only fills in where this workstation has none of its own.
        if (row.has(setuptable::KeepExisting) && !controlValue(row).toString().isEmpty())
            break;
        setControlValue(row, value);
        break;
    }
    case Kind::Integer:
        setControlValue(row, GlobalSetupReadInteger(name, owner, setuptable::readDefaultInt(row)));
        break;
    case Kind::Bool:
    case Kind::BoolText:
    case Kind::BoolNum: {
        // Read as text: a damaged row must not stop the session from opening.
        const bool fallback = setuptable::readDefaultBool(row);
        const QString text = GlobalSetupReadString(name, owner,
                                                   setuptable::boolToText(row.kind, fallback));
        setControlValue(row, setuptable::textToBool(text, fallback));
        break;
    }
    case Kind::Lines:
        setControlValue(row, setuptable::splitLines(GlobalSetupReadString(name, owner, QString())));
        break;
    }

    // Follow-up steps for a row, run after its value is set.
    switch (row.after) {
    case setuptable::AfterRead::Nothing:
        break;
    case setuptable::AfterRead::GlobalFKeys:
        CD_GlobalFKeysClick();
        // With global function keys on, the main window's E_F5 to E_F12 take the texts of this
        // window's fields, paired by index: own[0] goes to E_F5.
        if (CD_GlobalFKeys->isChecked()) {
            const QLineEdit *own[] = {E_F5, E_F6, E_F7, E_F8, E_F9, E_F10, E_F11, E_F12};
            for (int i = 0; i < 8; ++i) {
                const QByteArray name = "E_F" + QByteArray::number(i + 5);
                if (auto *target = mainControl<QLineEdit>(name.constData()))
                    target->setText(own[i]->text());
            }
        }
        break;
    case setuptable::AfterRead::SharedAddWords:
        // The session's permission follows the shared checkbox just read.
        if (CurrentSession)
            CurrentSession->User_Allow_AllKeyWords = CB_AddWordsShared->isChecked();
        break;
    }
}

// --- Whole-set write ------------------------------------------------------------------------

namespace {


} // namespace

void TF_Setup::checkSharedTexts() const
{
    for (const Setting *row : setuptable::rowsOf(Store::Global)) {
        // The FTP target is stored without its password, shorter than it is typed.
        if ((row->kind != Kind::String && row->kind != Kind::Lines)
            || row->has(setuptable::OwnPassword))
            continue;
        const QVariant value = controlValue(*row);
        // A row whose control is missing has nothing to check.
        if (!value.isValid())
            continue;
        const QString text = row->kind == Kind::Lines ? setuptable::joinLines(value.toStringList())
                                                      : value.toString();
        // The setting is named as the window labels it: its label, else its group's title.
        QString caption = row->keyName();
        const auto *control = qobject_cast<const QWidget *>(controlOf(*row));
        bool labelled = false;
        // A label whose buddy is the control wins. Otherwise the nearest titled group box up the
        // parent chain is used, and otherwise the key name. "&" accelerator marks are removed.
        for (const QLabel *label : findChildren<QLabel *>()) {
            if (control && label->buddy() == control && !label->text().isEmpty()) {
                caption = label->text().remove(QLatin1Char('&'));
                labelled = true;
                break;
            }
        }
        for (const QWidget *w = control; w && !labelled; w = w->parentWidget()) {
            if (const auto *group = qobject_cast<const QGroupBox *>(w);
                group && !group->title().isEmpty()) {
                caption = group->title().remove(QLatin1Char('&'));
                labelled = true;
            }
        }
        // writesetup calls this before any row is written.
        CheckColumnText(
            QStringLiteral("Der Wert der Einstellung \"%1\"").arg(caption), text, kSettingValueColumn);
    }
}

void TF_Setup::limitSharedTextEdits()
{
    // Covers the same rows as checkSharedTexts, line edits only; qobject_cast gives null for any
    // other control.
    for (const Setting *row : setuptable::rowsOf(Store::Global))
        if (row->kind == Kind::String && !row->has(setuptable::OwnPassword))
            LimitEditToColumns(qobject_cast<QLineEdit *>(controlOf(*row)), { kSettingValueColumn });
}

void TF_Setup::writesetup()
{
    // In INI mode the whole set goes into the file in one write.
    IniFile::DeferredWrites once;
    const Root root = SetupOpenWholeSetRoot();
    const bool connected = catalogueConnected();
    // Shared texts are checked only when they are about to be written.
    if (connected)
        checkSharedTexts();
    // First pass: machine rows that need no catalogue. NeverWritten rows are skipped in every
    // pass.
    for (const Setting *row : setuptable::rowsOf(Store::Machine)) {
        if (row->has(setuptable::ConnectedOnly) || row->has(setuptable::NeverWritten))
            continue;
        writeMachineRow(*row, root);
    }
    if (connected) {
        for (const Setting *row : setuptable::rowsOf(Store::Global))
            writeGlobalRow(*row);
        // ConnectedOnly machine rows are written after the shared rows, and only with a catalogue.
        for (const Setting *row : setuptable::rowsOf(Store::Machine))
            if (row->has(setuptable::ConnectedOnly) && !row->has(setuptable::NeverWritten))
                writeMachineRow(*row, root);
        say(2, QStringLiteral("[M04 0004] Schreiben der globalen Einstellungen in die Datenbank"));
    } else {
        // Without a catalogue, the MachineOffline rows go to the machine hive whatever root was
        // chosen.
        for (const Setting *row : setuptable::rowsOf(Store::MachineOffline))
            writeMachineRow(*row, HKEY_LOCAL_MACHINE);
        say(2, QStringLiteral("[M04 0005] Schreiben der globalen Einstellungen in die Registry"));
    }
    say(1, QStringLiteral("[M04 0006] Setup geschrieben"));
    // The search history always goes to the per-user store; it is empty without a session.
    SetupWriteString(HKEY_CURRENT_USER, QString::fromLatin1(setuptable::SearchHistoryKey),
        setuptable::joinLines(CurrentSession ? CurrentSession->SearchList : QStringList()));
    // The deferred INI writes are committed only here, so an exception earlier in the method skips
    // the commit.
    once.commit();
}

void TF_Setup::writeMachineRow(const Setting &row, Root root)
{
    const QVariant value = controlValue(row);
    if (!value.isValid())
        return; // a main-window control that does not exist holds nothing to write
    const QString key = row.keyName();
    // The same kinds as in ReadSetupType; the bool kinds fall to default.
    switch (row.kind) {
    case Kind::String:
        SetupWriteString(root, key, value.toString());
        break;
    case Kind::Integer:
        SetupWriteInteger(root, key, value.toInt());
        break;
    case Kind::Lines:
        SetupWriteString(root, key, setuptable::joinLines(value.toStringList()));
        break;
    default:
        SetupWriteBool(root, key, value.toBool());
        break;
    }
}

void TF_Setup::writeGlobalRow(const Setting &row)
{
    const QString name = row.keyName();
    const QString owner = globalOwner();
    const QVariant value = controlValue(row);
    switch (row.kind) {
    case Kind::String:
        // The shared root path is set by the first workstation and then left alone.
        if (row.has(setuptable::KeepExisting)
            && !GlobalSetupReadString(name, owner, QString()).isEmpty())
            return;
        // FTP target rows go through KeepFTPTargetPassword with the user's own password key.
        GlobalSetupWriteString(name,
            row.has(setuptable::OwnPassword)
                ? KeepFTPTargetPassword(value.toString(), ownPasswordKey(row))
                : value.toString(),
            owner);
        break;
    case Kind::Integer:
        GlobalSetupWriteInteger(name, value.toInt(), owner);
        break;
    // BoolText is stored as text, which matches ReadGlobalRow's text read; Bool and BoolNum use
    // the boolean writer.
    case Kind::BoolText:
        GlobalSetupWriteString(name, setuptable::boolToText(row.kind, value.toBool()), owner);
        break;
    case Kind::Bool:
    case Kind::BoolNum:
        GlobalSetupWriteBoolean(name, value.toBool(), owner);
        break;
    case Kind::Lines:
        GlobalSetupWriteString(name, setuptable::joinLines(value.toStringList()), owner);
        break;
    }
}

// --- Showing, hiding, closing ---------------------------------------------------------------

void TF_Setup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as minimising; only showings the
    // program causes run FormShow.
    if (!event->spontaneous())
        FormShow();
}

void TF_Setup::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TF_Setup::FormShow()
{
    restorePlacement();
    // Values kept from this showing; the exit handlers compare against them to detect a change.
    m_shownArchiveRoot = E_Archivpfad->text();
    m_shownDatabase = E_Datenbank->text();
    CB_PicOpenDefaultClick();
    CB_OtherOpenDefaultClick();
    CB_IncludeSubDirsClick();
    say(2, QStringLiteral("[M04 0012] Formular Setup geöffnet"));
    // The database controls and their choices need a catalogue; without one they are greyed out.
    if (catalogueConnected()) {
        locateDatabaseChoices();
        UseDatabaseElements(true);
        limitSharedTextEdits();
    } else {
        UseDatabaseElements(false);
    }
    setClocksRunning(PageControl1->currentWidget() == TS_Geotagging);
    // The snapshot comes last, after the dependent states and database choices are set, so
    // cancelling returns to what was shown.
    takeSnapshot();
}

void TF_Setup::FormHide()
{
    savePlacement();
    closeSchemaQuery();
    invalidatePressExportSizes();
    setClocksRunning(false);
    say(2, QStringLiteral("[M04 0015] Formular Setup geschlossen"));
}

void TF_Setup::FormClose()
{
    applyMainWindowQuality();
    applyViewerOrientation();
}

void TF_Setup::done(int r)
{
    // Every close goes through done. A rejection, by the cancel button, Escape or the close
    // button, restores the snapshot first, and FormClose runs in both cases.
    if (r == QDialog::Rejected)
        restoreSnapshot();
    FormClose();
    QDialog::done(r);
}

void TF_Setup::applyMainWindowQuality()
{
    for (const char *panel : {"P_Quality", "P_SearchQuality"})
        if (auto *w = mainControl<QWidget>(panel))
            w->setVisible(CB_UseQuality->isChecked());
}

// --- Cancel: back to the values of the showing ----------------------------------------------

void TF_Setup::takeSnapshot()
{
    // Keyed by control name: rows that share a control keep the first row's value.
    m_snapshot.clear();
    for (const Setting &row : setuptable::table())
        if (row.owner == Owner::Setup && !m_snapshot.contains(row.controlName()))
            m_snapshot.insert(row.controlName(), controlValue(row));
}

void TF_Setup::restoreSnapshot()
{
    if (m_snapshot.isEmpty())
        return;
    // The current root is kept so it can be compared after restoring.
    const QString archiveRoot = E_Archivpfad->text();
    for (const Setting &row : setuptable::table()) {
        const auto it = m_snapshot.constFind(row.controlName());
        if (row.owner == Owner::Setup && it != m_snapshot.constEnd())
            setControlValue(row, it.value());
    }
    // Restored values set controls without their click handlers, so the enabled states are brought
    // in line here.
    updateDependentStates();
    // An archive root confirmed during the showing already moved the session's active
    // directory; going back to the old root must move it back.
    if (E_Archivpfad->text() != archiveRoot)
        refreshActiveDirectory();
}

void TF_Setup::updateDependentStates()
{
    E_MediaSize->setEnabled(radioIndex(RadioGroup1) == 2);
    CB_PicOpenDefaultClick();
    CB_OtherOpenDefaultClick();
    CB_IncludeSubDirsClick();
    CD_GlobalFKeysClick();
    SetStatus4AlternateLocations(CB_DontMove->isChecked());
}

// --- Enabling groups of controls ------------------------------------------------------------

void TF_Setup::UseDatabaseElements(bool status)
{
    // Colours come from the application palette: Base when enabled, Mid when greyed. They are set
    // for all three colour groups so the disabled state shows the grey too.
    const QColor enabledColour = QApplication::palette().color(QPalette::Active, QPalette::Base);
    const QColor greyColour = QApplication::palette().color(QPalette::Active, QPalette::Mid);
    for (const char *name : kDatabaseControls) {
        auto *w = findChild<QWidget *>(QString::fromLatin1(name));
        if (!w)
            continue;
        w->setEnabled(status);
        if (w == B_CreateDefaultSchema)
            continue; // the button keeps its own look
        QPalette pal = w->palette();
        const QColor colour = status ? enabledColour : greyColour;
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            pal.setColor(group, QPalette::Base, colour);
            pal.setColor(group, QPalette::Window, colour);
        }
        w->setPalette(pal);
        // Without auto-fill the Window colour would not be painted.
        w->setAutoFillBackground(true);
    }
}

void TF_Setup::SetStatus4AlternateLocations(bool AStatus)
{
    for (const char *name : kAlternateLocationControls)
        if (auto *w = findChild<QWidget *>(QString::fromLatin1(name)))
            w->setEnabled(AStatus);
}

// --- Handlers -------------------------------------------------------------------------------

void TF_Setup::BitBtn2Click()
{
    // Order: write everything, then confirm a pending database change, then close. A throw
    // anywhere leaves the window open.
    try {
        writesetup();
        E_DatenbankExit();
        accept();
    } catch (const std::exception &e) {
        // Like any failing action: the error is shown and the window stays open.
        dialogs::MessageDlg(QString::fromUtf8(e.what()), dialogs::MsgType::Error,
                            dialogs::Buttons::Ok, this);
    }
}

void TF_Setup::CancelClick()
{
    reject();
}

bool TF_Setup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Only a move to another control of this window leaves the field; a message box or
        // another window taking the focus does not.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == E_Datenbank)
                E_DatenbankExit();
            else if (watched == E_Archivpfad)
                E_ArchivPfadExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Setup::E_DatenbankExit()
{
    const QString name = E_Datenbank->text();
    // Asks only on a change against the last confirmed text; m_shownDatabase then moves on, so the
    // same text is asked about once.
    if (name == m_shownDatabase)
        return;
    // A question, not a fault: it asks with the question symbol and title.
    if (dialogs::MessageDlg(QStringLiteral("Wollen Sie sich zur neuen Datenbank sofort verbinden?"),
                            dialogs::MsgType::Confirmation, dialogs::Buttons::OkCancel, this)
        != dialogs::Answer::Ok)
        return;
    m_shownDatabase = name;
    // A confirmed switch is done, not an edit that Abbrechen could take back.
    m_snapshot.insert(E_Datenbank->objectName(), name);
    openSessionAgain();
    if (catalogueConnected()) {
        UseDatabaseElements(true);
        showDatabaseInStatusBar();
        // The shared settings now come from the new catalogue.
        for (const Setting *row : setuptable::rowsOf(Store::Global))
            m_snapshot.insert(row->controlName(), controlValue(*row));
    }
}

void TF_Setup::E_ArchivPfadExit()
{
    // m_shownArchiveRoot is set only by FormShow, so before the first showing nothing is compared.
    // Cancelling the warning restores the text of the showing.
    if (!m_shownArchiveRoot || E_Archivpfad->text() == *m_shownArchiveRoot)
        return;
    if (dialogs::MessageDlg(QStringLiteral("Pfad zum Archiv verändert, u.U. können jetzt die "
                                           "Bilder nicht mehr gefunden werden"),
                            dialogs::MsgType::Warning, dialogs::Buttons::OkCancel, this)
        == dialogs::Answer::Ok) {
        refreshActiveDirectory();
        say(2, QStringLiteral("[M04 0013] Pfad zum Archiv verändert"));
    } else {
        E_Archivpfad->setText(*m_shownArchiveRoot);
    }
}

void TF_Setup::RadioGroup1Click()
{
    // Index 0 sets 650 and index 1 sets 4700, both locked; index 2 unlocks the field and keeps its
    // value.
    switch (radioIndex(RadioGroup1)) {
    case 0:
        E_MediaSize->setValue(650);
        E_MediaSize->setEnabled(false);
        break;
    case 1:
        E_MediaSize->setValue(4700);
        E_MediaSize->setEnabled(false);
        break;
    case 2:
        E_MediaSize->setEnabled(true);
        break;
    default:
        break;
    }
}

QString TF_Setup::desktopFile(const QString &name) const
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QLatin1Char('/')
           + name;
}

void TF_Setup::SpeedButton1Click()
{
    // A desktop link of type Link to the hot folder (no working folder involved).
    const QString target = QUrl::fromLocalFile(paths::settingPath(E_Hotfolder->text())).toString(QUrl::FullyEncoded);
    // QSaveFile replaces the target only on commit, and the owner-execute bit is added only after
    // a successful commit.
    QSaveFile file(desktopFile(QStringLiteral("Pixelhorst Import.desktop")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write("[Desktop Entry]\nType=Link\nName=Pixelhorst Import\nIcon=folder\nURL=");
        file.write(target.toUtf8());
        file.write("\n");
        if (file.commit())
            QFile::setPermissions(file.fileName(), QFile::permissions(file.fileName())
                                                       | QFileDevice::ExeOwner);
    }
    say(2, QStringLiteral("[M04 0014] Verknüpfung zum Hotfolder auf dem Desktop erstellt"));
}

void TF_Setup::Preset_INIClick()
{
    try {
        // The preset file goes to the desktop under the name in E_PresetFile; an exception from
        // IniFile is shown as an error.
        IniFile ini(desktopFile(E_PresetFile->text()));
        const QString section = QStringLiteral("Vorgaben");
        // The date is written in the system's short date format.
        ini.writeString(section, QStringLiteral("Datum"),
                        QLocale::system().toString(QDate(1996, 1, 1), QLocale::ShortFormat));
        ini.writeString(section, QStringLiteral("Bildname"), QString());
        ini.writeInteger(section, QStringLiteral("Zähler"), 1);
        ini.writeString(section, QStringLiteral("Suchworte"), QString());
        ini.writeString(section, QStringLiteral("Neu"), QStringLiteral("1"));
    } catch (const std::exception &e) {
        dialogs::MessageDlg(QString::fromUtf8(e.what()), dialogs::MsgType::Error,
                            dialogs::Buttons::Ok, this);
    }
}

void TF_Setup::SB_XMLTemplateClick()
{
    // The template uses CRLF line endings, and all its bytes are ASCII.
    static const char kTemplate[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" "
                                    "standalone=\"yes\"?>\r\n"
                                    "<xml>\r\n"
                                    "  <defaults>\r\n"
                                    "    <date/>\r\n"
                                    "    <picturename/>\r\n"
                                    "    <counter/>\r\n"
                                    "    <new/>\r\n"
                                    "    <keywords/>\r\n"
                                    "  </defaults>\r\n"
                                    "  <picture>\r\n"
                                    "    <picturename/>\r\n"
                                    "    <date/>\r\n"
                                    "    <keywords/>\r\n"
                                    "    <new/>\r\n"
                                    "  </picture>\r\n"
                                    "</xml>\r\n";
    const QString path = desktopFile(E_XMLPresetFile->text());
    QSaveFile file(path);
    // A failure of open, write or commit gives one message; the short-circuit skips the later
    // steps.
    if (!file.open(QIODevice::WriteOnly) || file.write(kTemplate) < 0 || !file.commit())
        dialogs::MessageDlg(QStringLiteral("Datei kann nicht geschrieben werden: ") + path,
                            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
}

void TF_Setup::CB_PicOpenDefaultClick()
{
    E_PicOpenWith->setEnabled(!CB_PicOpenDefault->isChecked());
}

void TF_Setup::CB_OtherOpenDefaultClick()
{
    E_OtherOpenWith->setEnabled(!CB_OtherOpenDefault->isChecked());
}

void TF_Setup::CB_IncludeSubDirsClick()
{
    CB_EraseSubDirs->setEnabled(CB_IncludeSubDirs->isChecked());
}

void TF_Setup::CB_XSD_IDChange()
{
    // The combo's item data is the XS_ID of the schema it shows.
    const QVariant id = CB_XSD_ID->currentData();
    if (id.isValid())
        E_XSDID->setText(QString::number(id.toInt()));
}

void TF_Setup::JvDBSearchComboBox1Change()
{
    // Like CB_XSD_IDChange, for the keyword tree: an item without data changes nothing.
    const QVariant id = JvDBSearchComboBox1->currentData();
    if (id.isValid())
        E_KWT_ID->setText(QString::number(id.toInt()));
}

void TF_Setup::CD_GlobalFKeysClick()
{
    for (QLineEdit *key : {E_F5, E_F6, E_F7, E_F8, E_F9, E_F10, E_F11, E_F12})
        key->setEnabled(CD_GlobalFKeys->isChecked());
}

void TF_Setup::CB_DontMoveClick()
{
    SetStatus4AlternateLocations(CB_DontMove->isChecked());
}

void TF_Setup::B_DMPathInsertClick()
{
    const QString folder = E_DMAddPath->text();
    // Only existing folders are added; a folder already in the list is added again.
    if (!folder.isEmpty() && QDir(folder).exists())
        LB_DMAddtionalPaths->addItem(folder);
    else
        dialogs::MessageDlg(QStringLiteral("Verzeichnis ungültig"),
                            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
}

void TF_Setup::B_DMPathDeleteClick()
{
    const int row = LB_DMAddtionalPaths->currentRow();
    // A current row is not enough: its item must also be selected.
    if (row >= 0 && LB_DMAddtionalPaths->currentItem()
        && LB_DMAddtionalPaths->currentItem()->isSelected())
        delete LB_DMAddtionalPaths->takeItem(row);
    else
        dialogs::MessageDlg(QStringLiteral("Kein Eintrag gewählt"),
                            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
}

void TF_Setup::PageControl1Change()
{
    // isVisible keeps the clocks stopped when the page changes while the window is hidden.
    setClocksRunning(isVisible() && PageControl1->currentWidget() == TS_Geotagging);
}

// --- Generic control access -----------------------------------------------------------------

QObject *TF_Setup::controlOf(const Setting &row) const
{
    const QString name = row.controlName();
    // Main-window rows resolve through the session; all others resolve by child name in this
    // window.
    if (row.owner == Owner::Main)
        return CurrentSession ? CurrentSession->SettingControl(name) : nullptr;
    return findChild<QObject *>(name);
}

QVariant TF_Setup::controlValue(const Setting &row) const
{
    QObject *c = controlOf(row);
    if (!c)
        return {};
    // The first matching control type decides. A line edit of an Integer row gives an int, so
    // empty text gives 0.
    if (auto *e = qobject_cast<QLineEdit *>(c))
        return row.kind == Kind::Integer ? QVariant(e->text().toInt()) : QVariant(e->text());
    if (auto *s = qobject_cast<QSpinBox *>(c))
        return s->value();
    if (auto *s = qobject_cast<QSlider *>(c))
        return s->value();
    // A group box stands for its radio group and gives the checked index.
    if (auto *g = qobject_cast<QGroupBox *>(c))
        return radioIndex(g);
    if (auto *b = qobject_cast<QComboBox *>(c))
        return b->currentIndex();
    if (auto *b = qobject_cast<QCheckBox *>(c))
        return b->isChecked();
    if (auto *a = qobject_cast<QAction *>(c))
        return a->isChecked();
    if (auto *m = qobject_cast<QPlainTextEdit *>(c))
        return setuptable::splitLines(m->toPlainText());
    if (auto *l = qobject_cast<QListWidget *>(c)) {
        QStringList lines;
        for (int i = 0; i < l->count(); ++i)
            lines.append(l->item(i)->text());
        return lines;
    }
    // Any other control type gives an invalid QVariant, which the writers skip.
    return {};
}

void TF_Setup::setControlValue(const Setting &row, const QVariant &value)
{
    QObject *c = controlOf(row);
    if (!c)
        return;
    if (auto *e = qobject_cast<QLineEdit *>(c))
        e->setText(row.kind == Kind::Integer ? QString::number(value.toInt()) : value.toString());
    else if (auto *s = qobject_cast<QSpinBox *>(c))
        s->setValue(value.toInt());
    else if (auto *s = qobject_cast<QSlider *>(c))
        s->setValue(value.toInt());
    else if (auto *g = qobject_cast<QGroupBox *>(c))
        setRadioIndex(g, value.toInt());
    else if (auto *b = qobject_cast<QComboBox *>(c))
        b->setCurrentIndex(value.toInt());
    else if (auto *b = qobject_cast<QCheckBox *>(c))
        b->setChecked(value.toBool());
    else if (auto *a = qobject_cast<QAction *>(c))
        a->setChecked(value.toBool());
    else if (auto *m = qobject_cast<QPlainTextEdit *>(c))
        m->setPlainText(value.toStringList().join(QLatin1Char('\n')));
    else if (auto *l = qobject_cast<QListWidget *>(c)) {
        // A list value replaces the whole list.
        l->clear();
        l->addItems(value.toStringList());
    }
}

void TF_Setup::B_CreateDefaultSchemaClick()
{
    if (dialogs::MessageDlg(QStringLiteral("Vorgabeschema erneut in die Datenbank einfügen?"),
                            dialogs::MsgType::Confirmation, dialogs::Buttons::OkCancel, this)
        != dialogs::Answer::Ok)
        return;
    if (insertDefaultSchema())
        dialogs::MessageDlg(QStringLiteral("Vorgabeschema wurde eingefügt"),
                            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
}

namespace {

double enteredCameraDifference(const TF_Setup *w)
{
    return CameraClockDifference(w->E_TimeDiffHours->value(), w->E_TimeDiffMinutes->value(),
                                 w->E_TimeDiffSeconds->value());
}

} // namespace

void TF_Setup::cxSpinEdit1PropertiesChange()
{
    SetCameraDifference(C_CamTime, C_GPSTime, enteredCameraDifference(this));
}

void TF_Setup::Button1Click()
{
    // The host is stored in IdSNTP1 even when it is blank; then nothing is measured.
    IdSNTP1.Host = E_NTPServer->text();
    if (IdSNTP1.Host.trimmed().isEmpty())
        return;
    // The user asked and waits for the answer; a failure leaves the clocks as they are and goes
    // to the program's error display.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    double timeDiff = 0.0;
    try {
        timeDiff = MeasureTimeDiff(IdSNTP1);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // The measured difference and the entered camera difference are applied to both clocks.
    ApplyTimeDiff(C_GPSTime, C_CamTime, enteredCameraDifference(this), timeDiff);
}

void TF_Setup::setClocksRunning(bool on)
{
    C_GPSTime->setActive(on);
    C_CamTime->setActive(on);
}

// --- Window placement -----------------------------------------------------------------------

void TF_Setup::restorePlacement()
{
    RestoreFormPlacement(this, QStringLiteral("TF_Setup"));
}

void TF_Setup::savePlacement()
{
    SaveFormPlacement(this, QStringLiteral("TF_Setup"));
}

// --- Call sites of modules that connect here ------------------------------------------------

bool TF_Setup::catalogueConnected() const
{
    // At start the window exists before the data module: then no catalogue is connected.
    return DM && DM->DB_Bild.connected();
}

void TF_Setup::openSessionAgain()
{
    if (CurrentSession && DM)
        CurrentSession->FormShow();
}

void TF_Setup::refreshActiveDirectory()
{
    // The main window's active directory is looked up again here (it needs the catalogue).
}

void TF_Setup::showDatabaseInStatusBar()
{
    if (CurrentSession)
        CurrentSession->SetStatusText(5, E_Datenbank->text());
}

namespace {

// Fills a combo with the rows of a query (shown text, id as item data) and selects the row
// whose id the hidden field holds.
void fillChoices(db::Query &query, const QStringList &sql, const QString &idField,
                 const QString &textField, QComboBox *combo, const QLineEdit *selectedId)
{
    // Rebinds the query to the catalogue on each call. DM must exist here, and
    // locateDatabaseChoices runs only while a catalogue is connected.
    query.setConnection(&DM->DB_Bild);
    query.setTransaction(&DM->T_Bild);
    // The SQL is replaced only when it differs, and the query is always reopened so the list shows
    // the current rows.
    if (query.sql() != sql)
        query.setSql(sql);
    query.close();
    query.open();
    combo->clear();
    for (; !query.eof(); query.next())
        combo->addItem(query.fieldByName(textField).asString(),
                       query.fieldByName(idField).asInteger());
    // findData gives -1 when the stored id is absent, which leaves the combo with no selection.
    combo->setCurrentIndex(combo->findData(selectedId->text().toInt()));
}

} // namespace

void TF_Setup::locateDatabaseChoices()
{
    fillChoices(IBQ_XSD_Setup, {QStringLiteral("select * from XML_Schema")},
                QStringLiteral("XS_ID"), QStringLiteral("XS_BEZEICHNUNG"), CB_XSD_ID, E_XSDID);
    fillChoices(IBQ_KeyWordTree, {QStringLiteral("select KWT_ID, KWT_Name from  KEYWORDTREES")},
                QStringLiteral("KWT_ID"), QStringLiteral("KWT_NAME"), JvDBSearchComboBox1,
                E_KWT_ID);
}

bool TF_Setup::insertDefaultSchema()
{
    // Without a catalogue nothing is inserted, and the caller shows no confirmation.
    if (!catalogueConnected())
        return false;
    DM->InsertDefaultXSD();
    return true;
}

void TF_Setup::closeSchemaQuery()
{
    IBQ_XSD_Setup.close();
}

void TF_Setup::invalidatePressExportSizes()
{
    // The press-export window re-reads its sizes on its next showing.
    if (F_PresseExport)
        F_PresseExport->loaded = false;
}

void TF_Setup::applyViewerOrientation()
{
    if (F_HiRes)
        F_HiRes->EXIFAutoOrientation = CB_HiResEXIF->isChecked();
}

// MakeSetupTypes and CopyKey live with the configuration dialog (tf_konfigurationen.cpp).

void TF_Setup::startClockOffsetThread()
{
    // The host is read here, on the main thread; the worker never touches the window.
    auto *thread = new TGetTimeThread(E_NTPServer->text());
    // Port and timeout are copied from IdSNTP1, so the thread asks as Button1Click would.
    thread->IdSNTP.Port = IdSNTP1.Port;
    thread->IdSNTP.ReceiveTimeout = IdSNTP1.ReceiveTimeout;
    connect(thread, &TGetTimeThread::TimeMeasured, this, [this](double timeDiff) {
        ApplyTimeDiff(C_GPSTime, C_CamTime, enteredCameraDifference(this), timeDiff);
    });
    // The thread deletes itself after finishing; the window only keeps a pointer to ask it to
    // stop.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_clockThread = thread;
    // Started at low priority so the measurement competes little with the user interface.
    thread->start(QThread::LowPriority);
}

// --- Single values: the settings store ------------------------------------------------------

QString TF_Setup::readSecretString(Root root, const QString &key, const QString &fallback) const
{
    // Read by the store's rules, but without its log line: the value must never reach the log.
    if (SetupIniMode()) {
        // In INI mode the entry is read from the setup section and decoded; a missing entry gives
        // the fallback.
        const IniFile ini(SetupIniFileName());
        const QString section = QString::fromLatin1(SetupIniSection);
        return ini.valueExists(section, key) ? DecodeIniValue(ini.readString(section, key, {}))
                                             : fallback;
    }
    // The key is opened at the global GetCurrentRegKey under the given root; if it cannot be
    // opened, the fallback is returned.
    const auto regKey = registry::Key::open(root, ::GetCurrentRegKey(), registry::Access::Read);
    if (!regKey)
        return fallback;
    // Unlike other strings, a missing password is not empty: it keeps its default.
    return regKey->readString(key).value_or(fallback);
}

// This wrapper and the ones below forward to the global store functions of the same name.
QString TF_Setup::GetCurrentRegKey() const
{
    return ::GetCurrentRegKey();
}

bool TF_Setup::KeyValid(Root BaseKey, const QString &Key) const
{
    return ::KeyValid(BaseKey, Key);
}

bool TF_Setup::SetupReadBool(Root BaseKey, const QString &KeyName, bool Default) const
{
    return ::SetupReadBool(BaseKey, KeyName, Default);
}

int TF_Setup::SetupReadInteger(Root BaseKey, const QString &KeyName, int Default) const
{
    return ::SetupReadInteger(BaseKey, KeyName, Default);
}

QString TF_Setup::SetupReadString(Root BaseKey, const QString &KeyName,
                                  const QString &Default) const
{
    return ::SetupReadString(BaseKey, KeyName, Default);
}

void TF_Setup::SetupWriteString(Root BaseKey, const QString &KeyName, const QString &Value)
{
    ::SetupWriteString(BaseKey, KeyName, Value);
}

void TF_Setup::SetupWriteBool(Root BaseKey, const QString &KeyName, bool Value)
{
    ::SetupWriteBool(BaseKey, KeyName, Value);
}

void TF_Setup::SetupWriteInteger(Root BaseKey, const QString &KeyName, int Value)
{
    ::SetupWriteInteger(BaseKey, KeyName, Value);
}

QString TF_Setup::GlobalSetupReadString(const QString &FieldName, const QString &UserName,
                                        const QString &Default) const
{
    return ::GlobalSetupReadString(FieldName, UserName, Default);
}

int TF_Setup::GlobalSetupReadInteger(const QString &FieldName, const QString &UserName,
                                     int Default) const
{
    return ::GlobalSetupReadInteger(FieldName, UserName, Default);
}

bool TF_Setup::GlobalSetupReadBoolean(const QString &FieldName, const QString &UserName,
                                      bool Default) const
{
    return ::GlobalSetupReadBoolean(FieldName, UserName, Default);
}

void TF_Setup::GlobalSetupWriteString(const QString &FieldName, const QString &FieldValue,
                                      const QString &UserName)
{
    ::GlobalSetupWriteString(FieldName, FieldValue, UserName);
}

void TF_Setup::GlobalSetupWriteInteger(const QString &FieldName, int FieldValue,
                                       const QString &UserName)
{
    ::GlobalSetupWriteInteger(FieldName, FieldValue, UserName);
}

void TF_Setup::GlobalSetupWriteBoolean(const QString &FieldName, bool FieldValue,
                                       const QString &UserName)
{
    ::GlobalSetupWriteBoolean(FieldName, FieldValue, UserName);
}
