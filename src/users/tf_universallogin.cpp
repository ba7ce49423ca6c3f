/*
 * Tests a typed user name and password by opening a connection of its own, DB_Check, on the
 * catalogue of DM->DB_Bild. Each show the program asks for empties the password and repoints
 * DB_Check through FormShow. The OK click builds the two login parameters and opens DB_Check; only
 * on success does it accept the dialog, close DB_Check and keep the parameters in LoginParams. A
 * refused login keeps the dialog open; other errors are thrown on to the click lambda, which shows
 * the text of a std::exception.
 */
#include "users/tf_universallogin.h"

#include "database/tdm.h"
#include "platform/log/log.h"
#include "platform/db/databaseerror.h"
#include "platform/dialogs/dialogs.h"

#include "ui_tf_universallogin.h"

#include <QShowEvent>

TF_UniversalLogin *F_UniversalLogin = nullptr;

TF_UniversalLogin::TF_UniversalLogin(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TF_UniversalLogin>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_UniversalLogin"));
    E_User = ui->E_User;
    E_Password = ui->E_Password;
    B_OK = ui->B_OK;
    B_Cancel = ui->B_Cancel;
    connect(B_OK, &QPushButton::clicked, this, [this] {
        try {
            B_OKClick();
        } catch (const std::exception &error) {
            // Whatever is not a refused login (a broken catalogue name, a missing client
            // library) ends the attempt with its own text instead of leaving the click handler.
            dialogs::MessageDlg(QString::fromUtf8(error.what()), dialogs::MsgType::Error,
                dialogs::Buttons::Ok, this);
        }
    });
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The first instance built becomes F_UniversalLogin; later ones leave it pointing at the
    // first.
    if (!F_UniversalLogin)
        F_UniversalLogin = this;
}

TF_UniversalLogin::~TF_UniversalLogin()
{
    if (F_UniversalLogin == this)
        F_UniversalLogin = nullptr;
}

void TF_UniversalLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimized window; only a
    // show the program asks for clears the typed password.
    if (!event->spontaneous())
        FormShow();
}

void TF_UniversalLogin::FormShow()
{
    E_Password->clear();
    DB_Check.close();
    DB_Check.setDatabaseName(DM ? DM->DB_Bild.databaseName() : QString());
}

void TF_UniversalLogin::B_OKClick()
{
    const QStringList params { QStringLiteral("user_name=") + E_User->text(),
        QStringLiteral("password=") + E_Password->text() };
    // Closed first so the open below uses these parameters.
    DB_Check.close();
    DB_Check.setParams(params);
    try {
        DB_Check.open();
    } catch (const db::DatabaseError &error) {
        // A server error code 0 is this layer's own error, not the server's answer to a login.
        if (error.gdscode() == 0)
            throw;
        say(0,
            QStringLiteral("[E07 0001] Login Fehler: ") + QString::number(error.gdscode())
                + QLatin1Char(' ') + error.message());
        dialogs::ShowMessage(error.message(), this);
        E_User->setFocus();
        return;
    }
    accept();
    DB_Check.close();
    say(0, QStringLiteral("[M07 0001] Login getestet"));
    LoginParams = params;
    say(2, QStringLiteral("[M07 0003] Login Parameter übertragen"));
}
