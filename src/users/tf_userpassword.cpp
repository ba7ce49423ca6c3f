#include "users/tf_userpassword.h"

#include "database/tdm.h"
#include "platform/db/services.h"
#include "platform/dialogs/dialogs.h"
#include "session/session.h"
#include "users/tf_usersetup.h"

#include "ui_tf_userpassword.h"

#include <QCryptographicHash>
#include <QShowEvent>

TF_UserPassword *F_UserPassword = nullptr;

TF_UserPassword::TF_UserPassword(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TF_UserPassword>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_UserPassword"));
    E_OldPassword = ui->E_OldPassword;
    E_Password1 = ui->E_Password1;
    E_Password2 = ui->E_Password2;
    B_OK = ui->B_OK;
    B_Cancel = ui->B_Cancel;
    connect(B_OK, &QPushButton::clicked, this, &TF_UserPassword::B_OKClick);
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (!F_UserPassword)
        F_UserPassword = this;
}

TF_UserPassword::~TF_UserPassword()
{
    if (F_UserPassword == this)
        F_UserPassword = nullptr;
}

void TF_UserPassword::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_UserPassword::FormShow()
{
    E_OldPassword->clear();
    E_Password1->clear();
    E_Password2->clear();
}

void TF_UserPassword::B_OKClick()
{
    const QString sessionPassword = CurrentSession ? CurrentSession->User_Password : QString();
    if (E_OldPassword->text() != sessionPassword) {
        dialogs::MessageDlg(QStringLiteral("Altes Passwort nicht korrekt !"),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return;
    }
    if (E_Password1->text() != E_Password2->text()) {
        dialogs::MessageDlg(QStringLiteral("Passworte stimmen nicht überein !"),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return;
    }
    accept();
}

QString PassWord2MD5(const QString &APassword)
{
    // Over the bytes the server gets at login (UTF-8): an ASCII password gives the same digest
    // as ever, and passwords that differ only outside ASCII no longer share one.
    const QByteArray digest
        = QCryptographicHash::hash(APassword.toUtf8(), QCryptographicHash::Md5);
    if (digest.size() != 16)
        return QString();
    return QString::fromLatin1(digest.toHex()).toUpper();
}

void A_PasswordExecute()
{
    if (!CurrentSession || !DM)
        return;
    std::unique_ptr<TF_UserPassword> own;
    TF_UserPassword *dialog = F_UserPassword;
    if (!dialog) {
        own = std::make_unique<TF_UserPassword>();
        dialog = own.get();
    }
    dialog->FormShow();
    if (dialogs::ExecModal(dialog) != QDialog::Accepted)
        return;
    const QString newPassword = dialog->E_Password1->text();
    dialog->FormShow(); // no copy of the passwords stays in the hidden window

    const QString userName = CurrentSession->User_Name;
    // The name stands unquoted in the statement; only a plain identifier may go there.
    if (!TF_UserSetup::IsValidUserIdentifier(userName))
        throw InvalidUserName(userName);
    {
        // The login hands the password to the server as UTF-8. A statement would carry it in
        // the catalogue's Windows-1252 text instead, so a password with an umlaut, "€" or
        // Cyrillic letters could no longer log in; the security service takes UTF-8 as well.
        const TF_UserSetup::SplitName split
            = TF_UserSetup::SplitDatabaseName(DM->DB_Bild.databaseName());
        db::SecurityService security;
        security.setProtocol(split.Protocol);
        security.setServerName(split.Server);
        security.setParams({ QStringLiteral("user_name=") + userName,
            QStringLiteral("password=") + CurrentSession->User_Password });
        security.setUserPassword(userName, newPassword);
    }
    CurrentSession->User_Password = newPassword;
    if (DM->T_Bild.inTransaction())
        DM->T_Bild.commitRetaining();

    db::Dataset &users = DM->IBDS_User;
    if (!users.active())
        users.open();
    if (users.locate(QStringLiteral("UT_USERNAME"), userName, db::Dataset::CaseInsensitive)) {
        // The user window's typed password belongs to whatever row it showed, not to this
        // change; the digest below is the one to store.
        if (F_UserSetup)
            F_UserSetup->Passwd_changed = false;
        users.edit();
        users.fieldByName(QStringLiteral("UT_PASSWORD")).setString(PassWord2MD5(newPassword));
        if (TF_UserSetup::SessionMayAdministerUsers()) {
            users.post(); // the user administration's after-post handler commits
        } else {
            // Any user may change his own password, but the after-post handler re-creates
            // server rights, which only a user administrator may do: store the digest alone.
            db::Dataset::EventBlocker quiet(&users, { db::Dataset::AfterPost });
            users.post();
            DM->T_Bild.commitRetaining();
        }
    }
    dialogs::MessageDlg(QStringLiteral("Das Passwort wurde geändert"),
        dialogs::MsgType::Information, dialogs::Buttons::Ok, nullptr);
}
