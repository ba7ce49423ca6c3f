/*
 * Drives the relocation window. Each of the two toggle buttons creates a RelocationSender or
 * RelocationReceiver. connectPeer routes that end's signals into the protocol memo, the step
 * boxes, the labels and the progress bar, and after each signal syncFields copies the end's state
 * into the form's own fields. When the receiver has complete, checked data, its takeOver step
 * calls PrepareKomplete. That asks the user, then either adds the received catalogue and archive
 * as a new named configuration, or saves the previous settings and writes the new ones as current;
 * each write is checked by reading it back. Hiding the window stops any running end.
 */
#include "tf_relocate.h"

#include "controls/formplacement.h"
#include "database/tdm.h"
#include "database/tf_interbase.h"
#include "importer/archivedirectory.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "session/session.h"
#include "settings/settingpaths.h"
#include "settings/setupstore.h"
#include "settings/tf_konfigurationen.h"
#include "settings/tf_setup.h"
#include "users/userrights.h"

#include <QButtonGroup>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QScrollBar>
#include <QHideEvent>
#include <QShowEvent>

TF_Relocate *F_Relocate = nullptr;

using relocation::StepLook;

namespace {

// The row of asterisks that frames the success or failure line at the end of a take-over's
// protocol.
const QString Stars = QString(63, QLatin1Char('*'));

// The step colours are the original's colour values (blue, green, red bytes).
QColor stepColour(StepLook look)
{
    // Done, and any value not listed, falls through to the green below.
    switch (look) {
    case StepLook::Waiting:
        return QColor(0xBF, 0x00, 0x0F); // 983231, a dark red
    case StepLook::Busy:
        return QColor(0xFC, 0xB6, 0x56); // 5682940, an orange
    case StepLook::Done:
        break;
    }
    return QColor(0x00, 0x80, 0x00); // 32768, green
}

// Shorthand for this file's German texts, which are UTF-8 literals with umlauts.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

TF_Relocate::TF_Relocate(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(QStringLiteral("TF_Relocate"));
    // The group makes the two setup options exclusive; ids 0 and 1 match what SetupOption returns.
    auto *group = new QButtonGroup(this);
    group->addButton(RB_SetupOption0, 0);
    group->addButton(RB_SetupOption1, 1);
    // Both toggle buttons may be up; each acts on its own.
    connect(B_Send, &QPushButton::toggled, this, [this] { B_SendClick(); });
    connect(B_Recieve, &QPushButton::toggled, this, [this] { B_RecieveClick(); });
    FormCreate();
}

TF_Relocate::~TF_Relocate()
{
    // An end still running is stopped as it goes; the window no longer shows what it says.
    for (QObject *end : { static_cast<QObject *>(m_sender.get()), static_cast<QObject *>(m_receiver.get()) })
        if (end)
            end->disconnect(this);
}

void TF_Relocate::FormCreate()
{
    // value(0) of an empty list is a null QHostAddress, whose text is empty, so a computer with no
    // own address shows nothing here.
    Local_IP = relocation::ownAddresses(Network).value(0).toString();
    // Received files go below the session's temporary folder until a receiver reports a target of
    // its own; without a session the folder stays empty.
    FTPTargetRootDir = CurrentSession ? CurrentSession->GetTempDirectory() : QString();
    FTPLastRecievedFile.clear();
    count = 0;
}

void TF_Relocate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show made by the program resets the form. A spontaneous one, from the window system,
    // leaves a running end's display as it is.
    if (!event->spontaneous())
        FormShow();
}

void TF_Relocate::hideEvent(QHideEvent *event)
{
    // Closing the window ends the run; the partner learns it at once.
    if (!event->spontaneous())
        stopRuns();
    QDialog::hideEvent(event);
}

void TF_Relocate::stopRuns()
{
    // Each end is stopped only while it runs, so a finished or never-started end is left alone.
    if (m_sender && m_sender->running())
        m_sender->stop();
    if (m_receiver && m_receiver->running())
        m_receiver->stop();
}

void TF_Relocate::FormShow()
{
    // An end left over from an earlier showing is stopped before the form is reset, so the fresh
    // form never stands beside a running end.
    stopRuns();
    L_Text->setVisible(true);
    P_Sender->setVisible(false);
    P_Recieve->setVisible(false);
    P_Bilder->setVisible(false);
    L_Code->clear();
    L_Code->setVisible(false);
    // The signal is blocked while the buttons go up, so resetting them does not call B_SendClick
    // or B_RecieveClick.
    setButtonChecked(B_Send, false);
    setButtonChecked(B_Recieve, false);
    // A relocation sends the whole installation or replaces it: the setup right's business.
    B_Send->setEnabled(setupAllowed());
    B_Recieve->setEnabled(setupAllowed());
    // An empty caption leaves each box's text as it is; only the colour and the tick go back to
    // Waiting.
    for (QCheckBox *l : { L_S01, L_S02, L_S03, L_S04, L_R01, L_R02, L_R03, L_R04, L_R05 })
        setStep(l->objectName(), StepLook::Waiting, QString());
    // Named configurations exist only in the settings hives: in INI mode the received data can
    // only become the current configuration.
    RB_SetupOption1->setEnabled(!SetupIniMode());
    RB_SetupOption1->setToolTip(SetupIniMode()
            ? text("Zusätzliche Konfigurationen gibt es nur, wenn die Einstellungen nicht in "
                   "einer INI-Datei stehen.")
            : QString());
    // Option 1 was just disabled in INI mode, so the choice is forced to option 0.
    if (SetupIniMode())
        setSetupOption(0);
    // Until a partner is found, the address a partner will reach this computer at.
    Local_IP = relocation::ownAddresses(Network).value(0).toString();
    L_Partner->setText(Local_IP);
    L_S01->setText(text("Empfänger suchen"));
    L_R01->setText(text("Sender suchen"));
    // What a receiving run of this user left when its program ended unfinished goes now.
    addLines(relocation::ReceivedData::removeAbandoned());
    waittime = 0;
    SendState = 0;
    RecieveState = 0;
}

int TF_Relocate::SetupOption() const { return RB_SetupOption1->isChecked() ? 1 : 0; }

void TF_Relocate::setSetupOption(int option)
{
    (option == 1 ? RB_SetupOption1 : RB_SetupOption0)->setChecked(true);
}

void TF_Relocate::setButtonChecked(QPushButton *button, bool checked)
{
    // With the button's signals blocked, toggled is not emitted and no click handler runs.
    const QSignalBlocker block(button);
    button->setChecked(checked);
}

void TF_Relocate::addLine(const QString &line)
{
    Memo2->appendPlainText(line);
    // Keeps the newest line in view after each append.
    Memo2->verticalScrollBar()->setValue(Memo2->verticalScrollBar()->maximum());
}

void TF_Relocate::addLines(const QStringList &lines)
{
    for (const QString &l : lines)
        addLine(l);
}

void TF_Relocate::setStep(const QString &label, StepLook look, const QString &caption)
{
    // Steps are addressed by object name, as the peer's step signal sends them; a name that
    // matches no check box is ignored.
    auto *box = findChild<QCheckBox *>(label);
    if (!box)
        return;
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, stepColour(look));
    box->setPalette(pal);
    // The tick follows the look: it is set only for Done and cleared otherwise.
    box->setChecked(look == StepLook::Done);
    if (!caption.isEmpty())
        box->setText(caption);
}

void TF_Relocate::connectPeer(relocation::RelocationPeer *peer)
{
    connect(peer, &relocation::RelocationPeer::line, this, [this](const QString &l) {
        addLine(l);
        syncFields();
    });
    // For a line that updates in place, the memo's last block is removed and the new text
    // appended, so the protocol does not grow on each update.
    connect(peer, &relocation::RelocationPeer::lastLineChanged, this, [this](const QString &l) {
        QTextCursor c = Memo2->textCursor();
        c.movePosition(QTextCursor::End);
        c.select(QTextCursor::BlockUnderCursor);
        c.removeSelectedText();
        addLine(l);
        syncFields();
    });
    connect(peer, &relocation::RelocationPeer::status, L_Status, &QLabel::setText);
    connect(peer, &relocation::RelocationPeer::partner, L_Partner, &QLabel::setText);
    connect(peer, &relocation::RelocationPeer::step, this, &TF_Relocate::setStep);
    connect(peer, &relocation::RelocationPeer::progress, this, [this](int position, int maximum) {
        P_Bilder->setRange(0, maximum);
        P_Bilder->setValue(position);
        // The bar stays hidden until the first position above zero; a report of 0 only sets the
        // range.
        if (position > 0)
            P_Bilder->setVisible(true);
        syncFields();
    });
    connect(peer, &relocation::RelocationPeer::failed, this, [this](const QString &message) {
        syncFields();
        dialogs::MessageDlg(message, dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
    });
    connect(peer, &relocation::RelocationPeer::ended, this, &TF_Relocate::ended);
}

void TF_Relocate::syncFields()
{
    // Both ends may exist at once. Shared fields such as Local_IP and waittime then hold the
    // receiver's values, because the receiver is read last.
    if (m_sender) {
        SendState = m_sender->SendState();
        AnzBilder = m_sender->AnzBilder();
        count = m_sender->count();
        RecieveIP = m_sender->RecieveIP();
        Local_IP = m_sender->ownAddress();
        waittime = m_sender->waittime();
    }
    if (m_receiver) {
        RecieveState = m_receiver->RecieveState();
        SendIP = m_receiver->SendIP();
        Local_IP = m_receiver->ownAddress();
        TimeStamp = m_receiver->TimeStamp();
        DaBaProtocol = db::Service::Protocol(m_receiver->DaBaProtocol());
        DaBaServerName = m_receiver->DaBaServerName();
        DaBaDBPath = m_receiver->DaBaDBPath();
        NewDBPath = m_receiver->NewDBPath();
        NewDBName = m_receiver->NewDBName();
        NewArchivePath = m_receiver->NewArchivePath();
        // An empty target from the receiver keeps the folder set in FormCreate.
        if (!m_receiver->FTPTargetRootDir().isEmpty())
            FTPTargetRootDir = m_receiver->FTPTargetRootDir();
        FTPLastRecievedFile = m_receiver->FTPLastRecievedFile();
        waittime = m_receiver->waittime();
    }
}

bool TF_Relocate::setupAllowed() const
{
    return CurrentSession && CurrentSession->User_Allow_Setup;
}

bool TF_Relocate::refusedWithoutRight(QPushButton *button)
{
    // RightOrRefusal is true when the user has the right. Without it, the button goes back up with
    // its signal blocked, and the caller returns.
    if (RightOrRefusal(setupAllowed(), text("Der Umzug des Archivs"), QStringLiteral("Setup"), this))
        return false;
    setButtonChecked(button, false);
    return true;
}

void TF_Relocate::B_SendClick()
{
    // The button came up: the other direction becomes available again, and the sender, if any, is
    // stopped.
    if (!B_Send->isChecked()) {
        B_Recieve->setEnabled(setupAllowed());
        if (m_sender)
            m_sender->stop();
        syncFields();
        return;
    }
    if (refusedWithoutRight(B_Send))
        return;
    Memo2->clear();
    relocation::RelocationSender::Steps steps;
    steps.archiveRoot = archive::ArchiveRoot();
    // The backup runs the database manager's backup into destFile and writes its output into the
    // memo. Without that manager it throws, and the German text becomes the run's error.
    steps.backup = [this](const QString &destFile) {
        if (!F_InterBase)
            throw std::runtime_error("Die Datenbankverwaltung fehlt");
        F_InterBase->backupdatabase(destFile, Memo2);
    };
    // A new sender replaces any earlier one, which the unique_ptr then deletes.
    m_sender = std::make_unique<relocation::RelocationSender>(std::move(steps), Network);
    // Both timers belong to the sender; the form only keeps pointers to them.
    T_Senden = m_sender->broadcastTimer();
    T_Wait = m_sender->watchdogTimer();
    connectPeer(m_sender.get());
    connect(m_sender.get(), &relocation::RelocationSender::codeShown, this, [this](const QString &c) {
        L_Code->setText(c);
        L_Code->setVisible(true);
    });
    B_Recieve->setEnabled(false);
    L_Text->setVisible(false);
    P_Sender->setVisible(true);
    // If start fails, the button goes back up without signals and the receive button is enabled
    // again by the setup right.
    if (!m_sender->start()) {
        setButtonChecked(B_Send, false);
        B_Recieve->setEnabled(setupAllowed());
    }
    syncFields();
}

void TF_Relocate::B_RecieveClick()
{
    if (!B_Recieve->isChecked()) {
        B_Send->setEnabled(setupAllowed());
        if (m_receiver)
            m_receiver->stop();
        syncFields();
        return;
    }
    if (refusedWithoutRight(B_Recieve))
        return;
    std::optional<QString> code;
    // The user is asked again until a code normalises to something non-empty or the dialog is
    // cancelled; a cancel leaves code empty.
    while (true) {
        code = dialogs::DialogService::instance().inputText(
            text("Archiv Umzug"), text("Kopplungscode des Senders:"), QString(), false, this);
        if (!code || !relocation::normalizePairingCode(*code).isEmpty())
            break;
        dialogs::MessageDlg(text("Der Kopplungscode besteht aus zehn Buchstaben und Ziffern, "
                                 "so wie ihn der Sender anzeigt."),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
    }
    if (!code) {
        setButtonChecked(B_Recieve, false);
        return;
    }
    Memo2->clear();
    relocation::RelocationReceiver::Steps steps;
    steps.databaseName = DM ? DM->DB_Bild.databaseName() : QString();
    steps.archiveRoot = archive::ArchiveRoot();
    steps.restore = [this](const QString &source, const QString &dest) {
        if (!F_InterBase)
            throw std::runtime_error("Die Datenbankverwaltung fehlt");
        F_InterBase->restoredatabase(source, dest, Memo2);
    };
    // syncFields runs first, so PrepareKomplete reads the receiver's current paths, protocol and
    // TimeStamp.
    steps.takeOver = [this] {
        syncFields();
        PrepareKomplete();
    };
    m_receiver = std::make_unique<relocation::RelocationReceiver>(std::move(steps), Network);
    // A receiver has no broadcast timer, so the sender's pointer from an earlier run is dropped.
    T_Senden = nullptr;
    T_Wait = m_receiver->watchdogTimer();
    connectPeer(m_receiver.get());
    B_Send->setEnabled(false);
    L_Text->setVisible(false);
    P_Recieve->setVisible(true);
    if (!m_receiver->start(*code)) {
        setButtonChecked(B_Recieve, false);
        B_Send->setEnabled(setupAllowed());
    }
    syncFields();
}

void TF_Relocate::ended(int state)
{
    syncFields();
    // QObject::sender tells which end emitted ended. It is only meaningful inside a slot, and it
    // is compared with the sender end so the receiver's ended goes to the other branch.
    const bool sending = m_sender && QObject::sender() == m_sender.get();
    // For state 99 both buttons go up and are disabled, and stay so until FormShow enables them
    // again by the setup right.
    if (state == 99) {
        setButtonChecked(B_Send, false);
        setButtonChecked(B_Recieve, false);
        B_Send->setEnabled(false);
        B_Recieve->setEnabled(false);
        return;
    }
    if (sending) {
        setButtonChecked(B_Send, false);
        B_Recieve->setEnabled(setupAllowed());
    } else {
        setButtonChecked(B_Recieve, false);
        B_Send->setEnabled(setupAllowed());
    }
}

namespace {

// A machine setting of the active configuration as the next start reads it: from the INI file in
// INI mode, else from the per-user key when that is valid (it replaces the machine-wide one),
// else from the machine key.
QString storedSetting(const QString &name)
{
    if (SetupIniMode())
        return SetupReadString(HKEY_LOCAL_MACHINE, name, QString());
    const BaseKey root
        = KeyValid(HKEY_CURRENT_USER, GetCurrentRegKey()) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    return SetupReadString(root, name, QString());
}

bool storedAsTakenOver(const QString &database, const QString &archivePath)
{
    // A take-over counts as stored only when both values, read as the next start would read them,
    // equal what was written.
    return storedSetting(QStringLiteral("Datenbank")) == database
        && storedSetting(QStringLiteral("Pixelhorstpfad")) == archivePath;
}

// The protocol's lines for a take-over that wrote nothing usable: why, where the received data
// lies, and the failure between the asterisk lines where success would stand.
QStringList failureLines(const QString &why, const QString &database, const QString &archivePath)
{
    // For example, the failure lines are an empty line, the reason, the location line, another
    // empty line, then the asterisk row, the failure text and the asterisk row.
    return { QString(), why,
        text("Die Datenbank liegt in ") + database + text(", das Archiv in ") + archivePath,
        QString(), Stars, text("AKTION FEHLGESCHLAGEN"), Stars };
}

// Where TF_Setup::CopyKey put the copy key: under the machine hive, or only under the user's
// where the machine hive may not be written; nothing when no copy was made.
std::optional<BaseKey> copiedTo(const QString &key)
{
    // The machine hive is checked first, so a copy found under both hives is reported under the
    // machine hive.
    if (registry::Key::exists(HKEY_LOCAL_MACHINE, key))
        return HKEY_LOCAL_MACHINE;
    if (registry::Key::exists(HKEY_CURRENT_USER, key))
        return HKEY_CURRENT_USER;
    return std::nullopt;
}

} // namespace

QString SavedIniSettingsFile(const QString &TimeStamp)
{
    // For a settings file in folder F and TimeStamp T, this gives F/Orignal_T.ini beside the
    // settings file.
    return QFileInfo(SetupIniFileName()).path() + QStringLiteral("/Orignal_") + TimeStamp
        + QStringLiteral(".ini");
}

QStringList AddRelocatedConfiguration(
    const QString &TimeStamp, const QString &Database, const QString &ArchivePath, bool *ok)
{
    // ok is cleared first, so every early return reports failure.
    if (ok)
        *ok = false;
    const QString name = QStringLiteral("Neu_") + TimeStamp;
    // Named configurations live in the settings hives; in INI mode a key made here would make
    // the next start leave the INI file for an empty hive.
    if (SetupIniMode()) {
        say(0, QStringLiteral("[W04 xxxx] Umzug: zusätzliche Konfiguration im INI-Modus nicht "
                              "möglich"));
        return failureLines(text("Zusätzliche Konfigurationen gibt es nur ohne INI-Datei; "
                                 "es wurde keine Konfiguration angelegt."),
            Database, ArchivePath);
    }
    const QString base = ConfigurationBaseKey();
    const QString key = base + QLatin1Char('\\') + name;
    // The new configuration begins as a copy of every current setting; only the two values below
    // are then changed in it.
    TF_Setup::CopyKey(base, key);
    // The two values go where the copy is.
    const std::optional<BaseKey> root = copiedTo(key);
    bool written = false;
    if (root) {
        // The write function writes into the key of the session's configuration; the new key
        // exists now, so it is opened, not created.
        const QString previous = CurrentSession ? CurrentSession->SetupTyp : QString();
        if (CurrentSession)
            CurrentSession->SetupTyp = name;
        try {
            SetupWriteString(*root, QStringLiteral("Datenbank"), Database);
            SetupWriteString(*root, QStringLiteral("Pixelhorstpfad"), ArchivePath);
        } catch (const std::exception &e) {
            say(0, QStringLiteral("[E04 xxxx] Umzug: Konfiguration nicht geschrieben: ")
                    + QString::fromUtf8(e.what()));
        }
        // The read-back goes through a fresh read-only key, so success depends on what is stored,
        // not on whether the write calls returned.
        const auto stored = registry::Key::open(*root, key, registry::Access::Read);
        written = stored && stored->readString(QStringLiteral("Datenbank")) == Database
            && stored->readString(QStringLiteral("Pixelhorstpfad")) == ArchivePath;
        if (CurrentSession)
            CurrentSession->SetupTyp = previous;
    }
    if (!written)
        return failureLines(
            text("Die Konfiguration ") + name + text(" konnte nicht gespeichert werden."), Database,
            ArchivePath);
    if (ok)
        *ok = true;
    return { QString(), text("Setupkonfiguration angelegt: ") + name, QString(), Stars,
        text("AKTION ERFOLGREICH"), Stars };
}

bool TF_Relocate::keepPreviousSettings(const QString &database)
{
    // Outside INI mode the previous settings are kept as a sibling key named Orignal_ and the
    // TimeStamp; success is judged by whether that key exists afterwards.
    if (!SetupIniMode()) {
        const QString base = ConfigurationBaseKey();
        const QString key = base + QStringLiteral("\\Orignal_") + TimeStamp;
        TF_Setup::CopyKey(base, key);
        if (copiedTo(key))
            return true;
        addLines(failureLines(text("Die bisherigen Einstellungen konnten nicht gesichert werden."),
            database, NewArchivePath));
        return false;
    }
    // INI mode keeps the previous settings as a file of their own beside the settings file,
    // which the switch "-ini" can load again.
    const QString current = SetupIniFileName();
    const QString saved = SavedIniSettingsFile(TimeStamp);
    if (!QFileInfo::exists(current))
        return true; // nothing was stored yet: every setting has its default
    // A saved file for the same TimeStamp is never overwritten. An existing one counts as failure,
    // as does a failed copy.
    if (!QFileInfo::exists(saved) && QFile::copy(current, saved)) {
        // It may hold an FTP target with its password.
        QFile::setPermissions(saved, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        addLine(text("Bisherige Einstellungen gesichert: ") + QFileInfo(saved).fileName());
        return true;
    }
    say(0, QStringLiteral("[E04 xxxx] Umzug: Einstellungen nicht gesichert: ") + saved);
    addLines(
        failureLines(text("Die bisherigen Einstellungen konnten nicht gesichert werden: ") + saved,
            database, NewArchivePath));
    // False makes PrepareKomplete stop before the current settings are overwritten.
    return false;
}

void TF_Relocate::OfferRemoval()
{
    // The run's own note of what it made, or (without a run) what the fields name.
    relocation::ReceivedData data = m_receiver
        ? m_receiver->takeReceived()
        : relocation::ReceivedData::adopt(NewArchivePath,
            DaBaProtocol == db::Service::Local ? NewDBPath + NewDBName : QString());
    const QStringList what = data.describe();
    // Nothing to describe means nothing was made, so no question is asked.
    if (what.isEmpty())
        return;
    if (dialogs::MessageDlg(text("Die empfangenen Daten wurden nicht übernommen:\n\n")
                + what.join(QLatin1Char('\n')) + text("\n\nSollen sie entfernt werden?"),
            dialogs::MsgType::Confirmation, dialogs::Buttons::YesNo, this)
        == dialogs::Answer::Yes) {
        for (const QString &l : data.remove())
            addLine(l);
        return;
    }
    // On No the data is kept, and the protocol lists what remains.
    data.keep();
    addLine(text("Die Daten wurden nicht übernommen und bleiben liegen:"));
    for (const QString &w : what)
        addLine(QStringLiteral("  ") + w);
}

void TF_Relocate::PrepareKomplete()
{
    if (dialogs::MessageDlg(text("Die empfangenen Daten sind vollständig geprüft. Jetzt übernehmen?"),
            dialogs::MsgType::Confirmation, dialogs::Buttons::OkCancel, this)
        != dialogs::Answer::Ok) {
        // A refused take-over still offers to remove the received data.
        OfferRemoval();
        return;
    }
    // The connection string is built once and used both for writing and for checking what was
    // stored.
    const QString connection
        = BuildConnectionString(DaBaProtocol, DaBaServerName, NewDBPath, NewDBName);
    // Option 1 leaves the current settings untouched and adds a named configuration; L_R05 is
    // ticked only when that configuration read back correctly.
    if (SetupOption() == 1) {
        bool ok = false;
        addLines(AddRelocatedConfiguration(TimeStamp, connection, NewArchivePath, &ok));
        if (ok)
            setStep(QStringLiteral("L_R05"), StepLook::Done, QString());
        return;
    }
    // Option 0 first saves the previous settings, so a failure there ends the take-over before
    // anything is overwritten.
    if (!keepPreviousSettings(connection))
        return;
    bool written = false;
    if (F_Setup) {
        settings::setSettingPath(settings::PathSetting::Catalogue, connection);
        settings::setSettingPath(settings::PathSetting::ArchiveRoot, NewArchivePath);
        // An exception from writesetup is only logged; the read-back below decides whether the
        // take-over succeeded.
        try {
            F_Setup->writesetup();
        } catch (const std::exception &e) {
            say(0, QStringLiteral("[E04 xxxx] Umzug: Einstellungen nicht geschrieben: ")
                    + QString::fromUtf8(e.what()));
        }
        written = storedAsTakenOver(connection, NewArchivePath);
    }
    // Without F_Setup nothing was written, so this path reports failure too.
    if (!written) {
        addLines(failureLines(text("Die neuen Einstellungen konnten nicht gespeichert werden."),
            connection, NewArchivePath));
        return;
    }
    addLine(text("Konfiguration laden und neue Datenbank öffnen"));
    addLine(QString());
    addLine(Stars);
    addLine(text("AKTION ERFOLGREICH"));
    addLine(Stars);
    // Switching to standby and showing the session again opens the new database. Its errors are
    // shown, but the settings are already stored and the success lines stand.
    if (CurrentSession && DM) {
        try {
            CurrentSession->A_ModeStandByExecute();
            CurrentSession->FormShow();
        } catch (const std::exception &e) {
            dialogs::MessageDlg(QString::fromUtf8(e.what()), dialogs::MsgType::Error,
                dialogs::Buttons::Ok, this);
        }
        // Database-dependent parts of the setup are enabled only when the new database did
        // connect.
        if (DM->DB_Bild.connected() && F_Setup)
            F_Setup->UseDatabaseElements(true);
    }
    if (CurrentSession && F_Setup)
        CurrentSession->SetStatusText(5, settings::settingPath(settings::PathSetting::Catalogue));
    // The step is ticked even if reopening failed, because the settings of the take-over are
    // stored.
    setStep(QStringLiteral("L_R05"), StepLook::Done, QString());
}
