// The data module's handlers of the user dataset: they keep the server users and their rights
// in step with the rows of USERTABLE. The server work needs the user window (its edits and its
// security service); without it, the rows are written alone.
#include "database/tdm.h"

#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "session/session.h"
#include "users/tf_userpassword.h"
#include "users/tf_usersetup.h"

#include <QLineEdit>

#include <utility>

namespace {

const char *const kRightFlags[] = { "UT_A_SETUP", "UT_A_VIEWALL", "UT_A_ERASE", "UT_A_ERASEALL",
    "UT_A_ARCHIVSTRUKTUR", "UT_A_INSERT", "UT_A_USERADMIN" };

QString userNameOf(db::Dataset *DataSet)
{
    return DataSet->fieldByName(QStringLiteral("UT_USERNAME")).asString().trimmed();
}

// A refusal the user reads: the message, then the operation stops without a further one.
[[noreturn]] void refuse(const QString &text, dialogs::MsgType type = dialogs::MsgType::Warning)
{
    dialogs::MessageDlg(text, type, dialogs::Buttons::Ok, F_UserSetup);
    throw db::Abort();
}

} // namespace

void TDM::ConnectUserEvents()
{
    connect(&IBDS_User, &db::Dataset::newRecord, this, &TDM::IBQ_UserNewRecord);
    connect(&IBDS_User, &db::Dataset::beforeInsert, this, &TDM::IBQ_UserBeforeInsert);
    connect(&IBDS_User, &db::Dataset::beforeEdit, this, &TDM::IBQ_UserBeforeEdit);
    connect(&IBDS_User, &db::Dataset::beforePost, this, &TDM::IBQ_UserBeforePost);
    connect(&IBDS_User, &db::Dataset::afterPost, this, &TDM::IBQ_UserAfterPost);
    connect(&IBDS_User, &db::Dataset::beforeDelete, this, &TDM::IBQ_UserBeforeDelete);
    connect(&IBDS_User, &db::Dataset::afterDelete, this, &TDM::IBQ_UserAfterDelete);
    connect(&IBDS_User, &db::Dataset::afterScroll, this, &TDM::IBQ_UserAfterScroll);
    connect(&DS_User, &db::DataSource::dataChanged, this, &TDM::DS_UserDataChange);
}

void TDM::IBQ_UserNewRecord(db::Dataset *DataSet)
{
    for (const char *flag : kRightFlags)
        DataSet->fieldByName(QString::fromLatin1(flag)).setString(QStringLiteral("N"));
}

void TDM::IBQ_UserBeforeInsert(db::Dataset *)
{
    if (F_UserSetup)
        F_UserSetup->old_username.clear();
}

void TDM::IBQ_UserBeforeEdit(db::Dataset *DataSet)
{
    if (F_UserSetup)
        F_UserSetup->old_username = userNameOf(DataSet);
}

void TDM::IBQ_UserBeforePost(db::Dataset *DataSet)
{
    // The name becomes a server user and stands in GRANT statements: it is checked before
    // anything reaches the server, so a bad name leaves neither a row nor a server user.
    db::Field name = DataSet->fieldByName(QStringLiteral("UT_USERNAME"));
    const QString typed = name.asString().trimmed();
    if (!TF_UserSetup::IsValidUserIdentifier(typed))
        refuse(InvalidUserName(typed).what());
    if (name.asString() != typed.toUpper())
        name.setString(typed.toUpper());

    TF_UserSetup *w = F_UserSetup;
    if (!w || !w->Passwd_changed)
        return;
    if (w->E_Password->text() != w->E_Passwort2->text())
        refuse(QStringLiteral("Passworte stimmen nicht überein"));
    DataSet->fieldByName(QStringLiteral("UT_PASSWORD"))
        .setString(PassWord2MD5(w->E_Password->text()));
}

void TDM::IBQ_UserAfterPost(db::Dataset *)
{
    TF_UserSetup *w = F_UserSetup;
    if (!w || !w->SetSecurityService())
        return;
    const QString user = w->E_User->text();
    say(1, QStringLiteral("[M06 0014] Benutzer einfügen / ändern - Benutzer: ") + user);
    if (user.isEmpty())
        return;

    db::ServerUser serverUser;
    serverUser.userName = user;
    serverUser.firstName = w->E_FirstName->text();
    serverUser.lastName = w->E_LastName->text();
    db::ServerUser listed;
    if (!w->old_username.isEmpty() && w->checkuser(user, &listed)) {
        say(2, QStringLiteral("[M06 0017] Benutzerdaten geändert: ") + user);
        // The service writes every name it is given: the middle name stays the server's.
        serverUser.middleName = listed.middleName;
        if (w->Passwd_changed)
            serverUser.password = w->E_Password->text();
        w->IBSecurity.modifyUser(serverUser);
    } else {
        say(2, QStringLiteral("[M06 0015] Neuer Benutzer: ") + user);
        serverUser.password = w->E_Password->text();
        w->IBSecurity.addUser(serverUser);
        if (!w->old_username.isEmpty() && w->old_username != user) {
            say(2, QStringLiteral("[M06 0016] Benutzername geändert: ") + user);
            w->IBSecurity.deleteUser(w->old_username);
        }
    }
    w->GrantRigths();
    T_Bild.commitRetaining();
    say(1, QStringLiteral("[M06 0010] Benutzer geändert - Benutzer: ") + user);
}

void TDM::IBQ_UserBeforeDelete(db::Dataset *DataSet)
{
    T_Bild.commitRetaining();
    TF_UserSetup *w = F_UserSetup;
    if (!w || !w->checkuser(w->E_User->text()))
        return;
    const QString user = userNameOf(DataSet);
    if (dialogs::MessageDlg(user + QStringLiteral(" wirklich löschen?"),
            dialogs::MsgType::Confirmation, dialogs::Buttons::OkCancel, w)
        != dialogs::Answer::Ok)
        throw db::Abort();
    const QString sessionUser
        = CurrentSession ? CurrentSession->User_Name : TF_UserSetup::SessionUser();
    if (user.toUpper() == sessionUser.toUpper())
        refuse(QStringLiteral("Ein Benutzer kann sich nicht selbst löschen"));
    // The name stands unquoted in the statements below.
    if (!TF_UserSetup::IsValidUserIdentifier(user))
        refuse(InvalidUserName(user).what(), dialogs::MsgType::Error);

    // The server user goes only together with the row: the row's delete runs first inside the
    // catalogue's transaction, the server user is dropped after it (IBQ_UserAfterDelete), and
    // the row comes back when the drop fails.
    m_pendingServerUserDrop = user;
}

void TDM::IBQ_UserAfterDelete(db::Dataset *)
{
    const QString user = std::exchange(m_pendingServerUserDrop, QString());
    TF_UserSetup *w = F_UserSetup;
    if (user.isEmpty() || !w)
        return;
    try {
        if (TF_UserSetup::SessionOdsVersion() < 11.2 - 1e-9) {
            w->IBSecurity.deleteUser(user);
        } else {
            TF_UserSetup::OpenAdminConnection();
            try {
                IBScript_Uni.setSql(
                    { QStringLiteral("REVOKE ALL ON ALL FROM USER ") + user + QLatin1Char(';') });
                IBScript_Uni.execute();
                IBScript_Uni.setSql({ QStringLiteral("DROP USER ") + user + QLatin1Char(';') });
                IBScript_Uni.execute();
                T_Admin.commit();
                DB_Admin.close();
            } catch (...) {
                try {
                    if (T_Admin.inTransaction())
                        T_Admin.rollback();
                    DB_Admin.close();
                } catch (...) { }
                throw;
            }
        }
    } catch (...) {
        // Row and server user must not disagree: the row returns.
        T_Bild.rollbackRetaining();
        IBDS_User.reopen();
        throw;
    }
    T_Bild.commitRetaining();
    say(1, QStringLiteral("[M06 0011] Benutzer gelöscht - Benutzer: ") + user);
}

void TDM::IBQ_UserAfterScroll(db::Dataset *)
{
    if (F_UserSetup && F_UserSetup->isVisible())
        F_UserSetup->UserScrolled();
}

void TDM::DS_UserDataChange(db::DataSource *)
{
    if (F_UserSetup && IBDS_User.state() == db::Dataset::Browse)
        F_UserSetup->E_Passwort2->setText(F_UserSetup->E_Password->text());
}
