#include "users/tf_login.h"

#include "database/tdm.h"
#include "platform/db/databaseerror.h"
#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "session/session.h"

#include "ui_tf_login.h"

#include <algorithm>

TF_Login *F_Login = nullptr;

namespace {

constexpr qint64 kFileNotOpened = db::gds::io_error; // the catalogue file cannot be opened
constexpr qint64 kLoginRejected = db::gds::login; // user name and password not accepted

const QString kNotConnected = QStringLiteral("mit keiner Datenbank verbunden");

// The embedded engine takes any user name; a user the catalogue grants nothing cannot even read
// its version. Other errors of the probe (no catalogue at all) are left to the schema update.
bool catalogueGrantsNothing(QString *serverText)
{
    db::Query probe(&DM->DB_Bild, &DM->T_Bild);
    probe.setSql(QStringLiteral("select first 1 VE_VERSIONNUMMER from VERSIONEN"));
    try {
        probe.execQuery();
        probe.close();
    } catch (const db::DatabaseError &e) {
        if (!e.hasCode(db::gds::no_priv))
            return false;
        *serverText = QString::number(e.gdscode()) + QLatin1Char(' ') + e.message();
        return true;
    }
    return false;
}

// Settings-only mode: the settings stay usable so that the database name can be set.
void enterSettingsOnly()
{
    if (!CurrentSession)
        return;
    CurrentSession->User_Allow_Setup = true;
    CurrentSession->SetSessionActionEnabled(QStringLiteral("A_Programmeinstellungen"), true);
    CurrentSession->SetStatusText(5, kNotConnected);
}

} // namespace

TF_Login::TF_Login(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TF_Login>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_Login"));
    // A fixed dialog without border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The fixed size follows the fields: they are made wide enough that the title bar, with its
    // icon and button, shows "Pixelhorst Login" whole.
    const int titleRoom = fontMetrics().horizontalAdvance(windowTitle()) + 160;
    const int labels = std::max(ui->Label1->sizeHint().width(), ui->Label2->sizeHint().width());
    ui->E_User->setMinimumWidth(std::max(ui->E_User->minimumWidth(), titleRoom - labels));
    E_User = ui->E_User;
    E_Password = ui->E_Password;
    B_OK = ui->B_OK;
    B_Cancel = ui->B_Cancel;
    E_Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    connect(B_OK, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(B_Cancel, &QPushButton::clicked, this, [this] { Button2Click(); });
    if (!F_Login)
        F_Login = this;
}

TF_Login::~TF_Login()
{
    if (F_Login == this)
        F_Login = nullptr;
}

bool TF_Login::Login(const QString &user, const QString &password, bool showerror)
{
    say(1, QStringLiteral("Login gestartet"));
    // Exactly these two parameters: nothing of an earlier login (a role) may remain.
    DM->DB_Bild.setParams({ QStringLiteral("user_name=%1").arg(user),
        QStringLiteral("password=%1").arg(password) });
    try {
        DM->DB_Bild.open();
        if (!DM->T_Bild.inTransaction())
            DM->T_Bild.start();
    } catch (const db::DatabaseError &error) {
        const QString logged
            = QString::number(error.gdscode()) + QLatin1Char(' ') + error.message();
        if (user.toUpper() != QLatin1String("SYSDBA") && error.gdscode() != kFileNotOpened) {
            say(0, QStringLiteral("[E07 0002] Login Fehler: ") + logged);
            if (showerror)
                dialogs::ShowMessage(db::UserMessage(error), this);
            if (CurrentSession)
                CurrentSession->SetStatusText(5, kNotConnected);
            return false;
        }
        if (error.gdscode() != kLoginRejected) {
            say(0, QStringLiteral("[E07 0003] Login Fehler: ") + logged);
            if (showerror)
                dialogs::ShowMessage(
                    db::UserMessage(error) + QStringLiteral("  !! nur SETUP möglich"), this);
            enterSettingsOnly();
            accept();
            return true;
        }
        if (showerror)
            dialogs::ShowMessage(QStringLiteral("Die Logindaten sind ungültig - bitte geben melden "
                                                "Sie sich erneut am Datenbankserver an."),
                this);
        return false;
    }
    // A user the catalogue refuses is a failed login like a wrong password: the dialog stays
    // open for another user. The settings-only session is for a catalogue that cannot be
    // opened at all; it would hand the setup right to anyone the server knows.
    QString refused;
    if (DM->DB_Bild.connected() && catalogueGrantsNothing(&refused)) {
        DM->DB_Bild.close();
        say(0, QStringLiteral("[E07 0002] Login Fehler: ") + refused);
        if (showerror)
            dialogs::ShowMessage(
                QStringLiteral("Der Benutzer %1 hat keine Rechte in diesem Katalog.").arg(user),
                this);
        if (CurrentSession)
            CurrentSession->SetStatusText(5, kNotConnected);
        return false;
    }
    if (CurrentSession) {
        CurrentSession->User_Name = user;
        CurrentSession->User_Password = password;
    }
    if (DM->DB_Bild.connected())
        say(0, QStringLiteral("[M07 0005] Login erfolgt"));
    accept();
    return true;
}

void TF_Login::Button1Click()
{
    if (Login(E_User->text(), E_Password->text(), true)) {
        accept();
        return;
    }
    E_Password->setFocus();
}

void TF_Login::Button2Click()
{
    done(QDialog::Rejected);
    if (CurrentSession)
        CurrentSession->CloseHostWindow();
    say(1, QStringLiteral("[M07 0007] Login abgebrochen"));
}

void TF_Login::reject()
{
    Button2Click();
}
