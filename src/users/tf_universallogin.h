#pragma once

#include "platform/db/connection.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TF_UniversalLogin;
}
class QLineEdit;
class QPushButton;
class QShowEvent;

// Asks for the SYSDBA password before a server function that needs the administrator (the
// database window's services) and tests it with a connection of its own. The tested login stays
// in LoginParams for the rest of the run; the password never reaches the log.
class TF_UniversalLogin : public QDialog
{
    Q_OBJECT

public:
    explicit TF_UniversalLogin(QWidget *parent = nullptr);
    ~TF_UniversalLogin() override;

    // Empties the password edit and points DB_Check at the catalogue the session uses.
    void FormShow();
    // Tests the typed login. Success closes the dialog with OK and replaces LoginParams; a
    // rejected login is logged and shown and the dialog stays open. Other errors are raised.
    void B_OKClick();

    QLineEdit *E_User;
    QLineEdit *E_Password;
    QPushButton *B_OK;
    QPushButton *B_Cancel;

    // Only used to test a login; never left connected.
    db::Connection DB_Check;
    // "user_name=…" and "password=…" of the last login that was tested successfully.
    QStringList LoginParams;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TF_UniversalLogin> ui;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_UniversalLogin *F_UniversalLogin;
