#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TF_Login;
}
class QLineEdit;
class QPushButton;

// The login dialog of the session opening. It logs the user in as a server user of the
// catalogue connection DB_Bild; a catalogue that cannot be opened (and, for SYSDBA, any server
// error but a refused login) leaves only the settings usable, so that the database name can be
// corrected. The password never reaches the log.
class TF_Login : public QDialog
{
    Q_OBJECT

public:
    explicit TF_Login(QWidget *parent = nullptr);
    ~TF_Login() override;

    // One connection attempt as user with password. True when connected and also when the
    // setup-only mode was entered (the dialog then closes); false otherwise. With showerror
    // false nothing is shown to the user. Errors that are no database errors reach the caller.
    bool Login(const QString &user, const QString &password, bool showerror);

    // "OK": Login with the typed texts; closes the dialog on success, else the password edit
    // gets the focus and the dialog stays.
    void Button1Click();
    // "Abbrechen" and Escape: the dialog closes with Cancel and the main window is closed,
    // which ends the program.
    void Button2Click();

    QLineEdit *E_User;
    QLineEdit *E_Password;
    QPushButton *B_OK;
    QPushButton *B_Cancel;

public Q_SLOTS:
    // Escape and the window's close button act as "Abbrechen".
    void reject() override;

private:
    std::unique_ptr<Ui::TF_Login> ui;
};

// The instance the program creates at start; the session opening makes its own dialog each time.
extern TF_Login *F_Login;
