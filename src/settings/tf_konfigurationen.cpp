/*
 * Keeps the named configurations in step with the main window's Konfigurationen submenu and the
 * dialog's list. The configurations are subkeys of ConfigurationBaseKey in the machine registry
 * hive. Copying checks the source and the new name, copies the key, then adds a list entry and a
 * menu action placed after the submenu's separator. Deleting removes the key first and drops the
 * action and list entry only on success. Each action's triggered signal leads to
 * A_ChangeSetupExecute, which recovers the name from the action's object name, ends the current
 * catalogue session and rereads the settings.
 */
#include "tf_konfigurationen.h"

#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "platform/dialogs/dialogs.h"
#include "platform/settings/registry.h"
#include "settings/tf_setup.h"
#include "settings/tregistryex.h"

#include <QAction>
#include <QLayout>
#include <QMenu>

using registry::Key;
using registry::Root;

// While this is null, A_NewSetupExecute does nothing and messages from inform have no parent.
TF_Konfigurationen *F_Konfigurationen = nullptr;

namespace {

// List entry and menu name that stand for the base key itself; ConfigurationNameProblem refuses it
// as a new name in any spelling.
const QString kDefault = QStringLiteral("Default");
// Object-name prefix of configuration actions; A_ChangeSetupExecute strips it again to get the
// configuration name.
const QString kActionPrefix = QStringLiteral("A_Setup_");

void inform(const QString &text)
{
    dialogs::MessageDlg(text, dialogs::MsgType::Information, dialogs::Buttons::Ok,
        F_Konfigurationen);
}

// The action of a configuration; registry names compare without regard to case.
QAction *setupTypeAction(const QString &name)
{
    if (!F_Main)
        return nullptr;
    const QString wanted = kActionPrefix + name;
    // Searches every QAction child of the main window, not just the submenu, so an action taken
    // out of the menu is still found.
    for (QAction *action : F_Main->findChildren<QAction *>())
        if (action->objectName().compare(wanted, Qt::CaseInsensitive) == 0)
            return action;
    return nullptr;
}

} // namespace

QString ConfigurationBaseKey()
{
    return QStringLiteral("\\Software\\Pixelhorst");
}

QMenu *ConfigurationsMenu()
{
    return F_Main ? F_Main->findChild<QMenu *>(QStringLiteral("M_Konfigurationen")) : nullptr;
}

QAction *FirstSetupTypeEntry()
{
    QMenu *menu = ConfigurationsMenu();
    if (!menu)
        return nullptr;
    const QList<QAction *> entries = menu->actions();
    // The first separator ends the fixed entries, and the action after it is where new
    // configurations go. A separator at the very end gives null, so insertion appends.
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i]->isSeparator())
            return i + 1 < entries.size() ? entries[i + 1] : nullptr;
    return nullptr;
}

QAction *CreateSetupTypeAction(const QString &Name, QAction *before)
{
    // Refusing an existing name keeps one action per configuration; MakeSetupTypes takes null to
    // mean the entry is skipped.
    if (!F_Main || setupTypeAction(Name))
        return nullptr;
    // The main window owns the action; B_LoeschenClick deletes it when its configuration is
    // removed.
    auto *action = new QAction(Name, F_Main);
    action->setObjectName(kActionPrefix + Name);
    action->setProperty("Category", QStringLiteral("Konfigurationen"));
    action->setCheckable(false);
    action->setEnabled(true);
    // The lambda captures its own action, so the handler learns which configuration was chosen. An
    // exception becomes an error message instead of leaving the slot.
    QObject::connect(action, &QAction::triggered, F_Main, [action] {
        try {
            A_ChangeSetupExecute(action);
        } catch (const std::exception &error) {
            dialogs::MessageDlg(QString::fromLocal8Bit(error.what()), dialogs::MsgType::Error,
                dialogs::Buttons::Ok, F_Main);
        }
    });
    // With before null, insertAction appends at the end of the submenu.
    if (QMenu *menu = ConfigurationsMenu())
        menu->insertAction(before, action);
    return action;
}

QString ConfigurationNameProblem(const QString &Name)
{
    // Checks run from emptiness, to spacing, to characters, to existence; the first failing one
    // decides the message.
    if (Name.trimmed().isEmpty())
        return QStringLiteral("Die neue Konfiguration muß einen Namen haben");
    if (Name != Name.trimmed())
        return QStringLiteral("Der Name einer Konfiguration darf nicht mit Leerzeichen beginnen "
                              "oder enden");
    // Backslash and slash would make the name a subkey path; control characters are refused along
    // with the listed characters.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|[]=");
    for (const QChar c : Name)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            return QStringLiteral("Der Name einer Konfiguration darf keines der Zeichen "
                                  "\\ / : * ? \" < > | [ ] = enthalten");
    // "." and ".." are refused as names of their own.
    if (Name == QLatin1String(".") || Name == QLatin1String(".."))
        return QStringLiteral("\"%1\" ist kein gültiger Name für eine Konfiguration").arg(Name);
    // Existence is checked in the machine hive only, and "Default" counts as taken in any
    // spelling.
    if (Name.compare(kDefault, Qt::CaseInsensitive) == 0
        || Key::exists(Root::LocalMachine, ConfigurationBaseKey() + QLatin1Char('\\') + Name))
        return QStringLiteral("Konfiguration \"%1\" existiert bereits").arg(Name);
    return {};
}

TF_Konfigurationen::TF_Konfigurationen(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(QStringLiteral("F_Konfigurationen"));
    // A fixed dialog: title bar with the system menu only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The layout's size hint fixes the dialog's size, so it cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The help context number is kept as a dynamic property of the dialog.
    setProperty("HelpContext", HelpContext);
    connect(B_Loeschen, &QPushButton::clicked, this, &TF_Konfigurationen::B_LoeschenClick);
    connect(B_Kopieren, &QPushButton::clicked, this, &TF_Konfigurationen::B_KopierenClick);
    connect(B_Close, &QPushButton::clicked, this, &QDialog::accept);
    FormCreate();
    if (F_Main) {
        // If the main window has no "A_SetupNeu" action, nothing is connected and the dialog is
        // opened only through A_NewSetupExecute.
        if (QAction *open = F_Main->findChild<QAction *>(QStringLiteral("A_SetupNeu")))
            connect(open, &QAction::triggered, this, [] { A_NewSetupExecute(); });
    }
}

void TF_Konfigurationen::FormCreate()
{
    // "Default" always stands first, followed by the subkeys as the registry lists them; if the
    // base key cannot be opened, only "Default" appears.
    CB_Konfig->clear();
    CB_Konfig->addItem(kDefault);
    if (const auto base = Key::open(Root::LocalMachine, ConfigurationBaseKey(),
            registry::Access::Read))
        CB_Konfig->addItems(base->subKeyNames());
    CB_Konfig->setCurrentIndex(0);
}

bool TF_Konfigurationen::CheckKonfig(const QString &Konfiguration)
{
    // "Default" needs no subkey and is accepted without a registry look-up.
    if (Konfiguration == kDefault)
        return true;
    // A name with a path character would reach another key than a configuration of its own.
    if (Konfiguration.trimmed().isEmpty() || Konfiguration.contains(QLatin1Char('\\'))
        || Konfiguration.contains(QLatin1Char('/')))
        return false;
    // Existence is tested by opening for reading, so a key that exists but cannot be read counts
    // as missing.
    return Key::open(Root::LocalMachine, ConfigurationBaseKey() + QLatin1Char('\\') + Konfiguration,
               registry::Access::Read)
        .has_value();
}

void TF_Konfigurationen::B_LoeschenClick()
{
    const QString name = CB_Konfig->currentText();
    // Without a main window the active name is empty, so only "Default" is protected.
    const QString active = F_Main ? F_Main->SetupTyp : QString();
    // The registry does not tell "büro" from "Büro": the active configuration by any spelling.
    if (name == kDefault || name.compare(active, Qt::CaseInsensitive) == 0) {
        inform(QStringLiteral("Default bzw. aktuelle Konfiguration darf nicht gelöscht werden"));
        say(1, QStringLiteral("[M04 0018] Konfiguration Default bzw. aktuelle Konfiguration darf "
                              "nicht gelöscht werden"));
        return;
    }
    if (!CheckKonfig(name)) {
        inform(QStringLiteral("Konfiguration \"%1\" existiert nicht").arg(name));
        say(1, QStringLiteral("[M04 0017] Konfiguration löschen: \"%1\" existiert nicht").arg(name));
        return;
    }
    // Only OK continues; Cancel or closing the box leaves everything as it was.
    if (dialogs::MessageDlg(QStringLiteral("Konfiguration \"%1\" wirklich löschen").arg(name),
            dialogs::MsgType::Warning, dialogs::Buttons::OkCancel, this)
        != dialogs::Answer::Ok)
        return;
    say(1, QStringLiteral("[M04 0016] Löschen der Konfiguration: ") + name);
    // The key goes before the action and the list entry, so a failed removal leaves the menu, the
    // list and the registry in agreement.
    if (!Key::remove(Root::LocalMachine, ConfigurationBaseKey() + QLatin1Char('\\') + name)) {
        // Nothing was deleted: the entry stays, and the user learns why.
        dialogs::MessageDlg(
            QStringLiteral("Konfiguration \"%1\" konnte nicht gelöscht werden").arg(name),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    }
    // Deleting the QAction also takes it out of the menu; when no action exists, the pointer is
    // null and delete does nothing.
    delete setupTypeAction(name);
    // MatchFixedString compares without regard to case, like the action search.
    const int index = CB_Konfig->findText(name, Qt::MatchFixedString);
    if (index >= 0)
        CB_Konfig->removeItem(index);
    inform(QStringLiteral("Konfiguration \"%1\" wurde gelöscht").arg(name));
    // The dialog closes after each successful delete or copy.
    accept();
}

void TF_Konfigurationen::B_KopierenClick()
{
    const QString source = CB_Konfig->currentText();
    if (!CheckKonfig(source)) {
        inform(QStringLiteral("Konfiguration \"%1\" existiert nicht").arg(source));
        say(1,
            QStringLiteral("[M04 0020] Konfiguration kopieren: \"%1\" existiert nicht").arg(source));
        return;
    }
    // The typed name is trimmed first, so " Büro " is checked and stored as "Büro".
    const QString name = E_Neu->text().trimmed();
    if (name.isEmpty()) {
        inform(QStringLiteral("Die neue Konfiguration muß einen Namen haben"));
        say(1, QStringLiteral("[M04 0019] Konfiguration kopieren: die neue Konfiguration muß "
                              "einen Namen haben"));
        return;
    }
    // The name becomes a registry key and an action name: path characters or an existing
    // configuration's name would copy into another key or merge two configurations.
    if (const QString problem = ConfigurationNameProblem(name); !problem.isEmpty()) {
        inform(problem);
        return;
    }
    // "Default" means the base key itself; any other source is one of its subkeys.
    const QString sourceKey = source == kDefault
        ? ConfigurationBaseKey()
        : ConfigurationBaseKey() + QLatin1Char('\\') + source;
    // CopyKey writes into each hive where the source can be opened for writing.
    TF_Setup::CopyKey(sourceKey, ConfigurationBaseKey() + QLatin1Char('\\') + name);
    CB_Konfig->addItem(name);
    // The new action goes directly after the separator, at the top of the configuration entries.
    CreateSetupTypeAction(name, FirstSetupTypeEntry());
    inform(QStringLiteral("Konfiguration \"%1\" wurde erzeugt").arg(name));
    accept();
}

void A_NewSetupExecute()
{
    if (!F_Konfigurationen)
        return;
    if (F_Main) {
        // Centres the dialog over the main window before each showing.
        QRect frame = F_Konfigurationen->frameGeometry();
        frame.moveCenter(F_Main->frameGeometry().center());
        F_Konfigurationen->move(frame.topLeft());
    }
    dialogs::ExecModal(F_Konfigurationen);
}

void A_ChangeSetupExecute(QAction *Sender)
{
    if (!F_Main || !Sender)
        return;
    // The name is the object name without the prefix: "A_Setup_Büro" gives "Büro".
    const QString name = Sender->objectName().mid(kActionPrefix.size());
    // "Default" is kept as an empty SetupTyp, so choosing "Default" while SetupTyp is empty
    // returns without asking.
    const QString setupType = name == kDefault ? QString() : name;
    if (setupType == F_Main->SetupTyp)
        return;
    if (dialogs::MessageDlg(QStringLiteral("Konfiguration \"%1\" wird geladen").arg(name),
            dialogs::MsgType::Warning, dialogs::Buttons::OkCancel, F_Main)
        != dialogs::Answer::Ok)
        return;
    // Standby: no picture is shown while the catalogue changes.
    F_Main->A_ModeStandByExecute();
    if (DM) {
        // Writes the settings into the configuration being left while still connected.
        DM->DataModuleDestroy();
        if (DM->DB_Bild.connected())
            DM->DB_Bild.close();
    }
    // Logs the configuration being left, before SetupTyp changes.
    say(0, QStringLiteral("[M01 0106] Konfiguration wechseln: ") + F_Main->SetupTyp);
    // SetupTyp changes only after the data module has been torn down, then readsetup fills the
    // settings window and FormShow reopens the main window.
    F_Main->SetupTyp = setupType;
    F_Main->setWindowTitle(QStringLiteral("Pixelhorst - ") + F_Main->SetupTyp);
    if (F_Setup)
        F_Setup->readsetup();
    F_Main->FormShow();
}

void TF_Setup::MakeSetupTypes()
{
    // Without a readable base key, no configuration entries are made at all.
    const auto base = Key::open(Root::LocalMachine, ConfigurationBaseKey(), registry::Access::Read);
    if (!base) {
        say(2, QStringLiteral("[W04 0002] Problem beim lesen der Registry"));
        return;
    }
    try {
        say(2, QStringLiteral("[M04 0007] Registry: Lesen der Setuptypen"));
        const QStringList names = base->subKeyNames();
        // With no subkeys, not even "Default" gets an entry.
        if (names.isEmpty())
            return;
        // Example: subkeys A, B, C give the menu order Default, C, B, A. If a "Default" action
        // already exists, defaultEntry is null, indexOf finds nothing and each entry is appended.
        QAction *defaultEntry = CreateSetupTypeAction(kDefault, FirstSetupTypeEntry());
        say(2, QStringLiteral("[M04 0021] Einfügen Konfiguration in Menue: Default"));
        for (const QString &name : names) {
            // Each one directly below "Default", so they stand in reverse order.
            QAction *before = nullptr;
            if (QMenu *menu = ConfigurationsMenu()) {
                const QList<QAction *> entries = menu->actions();
                const qsizetype at = entries.indexOf(defaultEntry);
                if (at >= 0 && at + 1 < entries.size())
                    before = entries[at + 1];
            }
            // A subkey spelled like "Default" would stand for the base key's settings.
            if (!CreateSetupTypeAction(name, before))
                continue;
            say(2, QStringLiteral("[M04 0021] Einfügen Konfiguration in Menue: ") + name);
        }
    } catch (const std::exception &) {
        say(0, QStringLiteral("[E04 0002] Nur Benutzer mit Administratorrechten dürfen in der "
                              "Registry nach HKLM schreiben"));
        dialogs::MessageDlg(
            QStringLiteral("Nur der Benutzer \"Administrator\" darf in die Registry schreiben"),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
    }
}

void TF_Setup::CopyKey(const QString &SourceKey, const QString &DestKey)
{
    // In INI mode the hives stay untouched: a key made here would make the next start choose
    // the hive over the INI file and find no settings in it.
    if (SetupIniMode()) {
        say(1, QStringLiteral("[W04 xxxx] INI-Modus: keine Konfiguration kopiert: ") + DestKey);
        return;
    }
    say(2, QStringLiteral("[M04 0001] Registry: Kopieren des Programmsetups"));
    // The same source and destination paths are used in both hives, machine first.
    for (const Root root : { Root::LocalMachine, Root::CurrentUser }) {
        try {
            // Opening the source for writing tests access; a root where that fails is skipped.
            if (!Key::open(root, SourceKey, registry::Access::Write, true))
                continue; // no write access under this root: the other one still gets its copy
            TRegistryEx(root).CopyKey(SourceKey, DestKey, false);
        } catch (const registry::HiveError &error) {
            say(0, QStringLiteral("[E04 0002] Nur Benutzer mit Administratorrechten dürfen in der "
                                  "Registry nach HKLM schreiben: ")
                    + QString::fromLocal8Bit(error.what()));
        }
    }
    say(0, QStringLiteral("[M04 0002] Setup kopiert: ") + SourceKey + QStringLiteral(" -> ")
            + DestKey);
}
