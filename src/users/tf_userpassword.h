#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TF_UserPassword;
}
class QLineEdit;
class QPushButton;
class QShowEvent;

// Asks for the old password and twice for the new one. It closes with OK only when the old
// password is the session's and both new entries agree.
class TF_UserPassword : public QDialog
{
    Q_OBJECT

public:
    explicit TF_UserPassword(QWidget *parent = nullptr);
    ~TF_UserPassword() override;

    // Empties the three edits.
    void FormShow();
    void B_OKClick();

    QLineEdit *E_OldPassword;
    QLineEdit *E_Password1;
    QLineEdit *E_Password2;
    QPushButton *B_OK;
    QPushButton *B_Cancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TF_UserPassword> ui;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_UserPassword *F_UserPassword;

// MD5 (RFC 1321) of the password's UTF-8 bytes, the bytes the login sends, as 32 upper-case
// hexadecimal digits. Empty when hashing fails.
QString PassWord2MD5(const QString &APassword);

// The main window's password change (its action A_Password calls this): asks through
// TF_UserPassword, sets the new password on the server, keeps it for the session and stores
// its digest in the user's row.
void A_PasswordExecute();
