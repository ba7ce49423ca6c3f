#pragma once

#include "platform/db/services.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace Ui {
class TF_UserSetup;
}
namespace db {
class DataSetTableModel;
}
class DatasetActions;
class QCheckBox;
class QComboBox;
class QHideEvent;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QShowEvent;
class QTableView;

// The user administration: the rows of USERTABLE with their rights and groups, and the server
// users behind them. The data module's handlers of the user dataset (tdm_users.cpp) do the
// server work through this window's security service and read its edits.
class TF_UserSetup : public QDialog
{
    Q_OBJECT

public:
    explicit TF_UserSetup(QWidget *parent = nullptr);
    ~TF_UserSetup() override;

    // Gives the program user every right on the catalogue's tables, procedures and generators
    // (with grant option and the administrator role when AdminOption is set). Raises the
    // server's error, or InvalidUserName when the name cannot stand in a GRANT statement.
    static void GrantToUser(const QString &UserName, bool AdminOption);

    // A name that can stand unquoted in a GRANT statement: a letter, then letters, digits, "_"
    // or "$", at most 31 characters, and none of the names the server gives a meaning of its
    // own (PUBLIC, the system prefixes RDB$, MON$ and SEC$, reserved words).
    static bool IsValidUserIdentifier(const QString &UserName);
    // Why a name is refused as a program user name (German); empty when it is accepted.
    static QString UserNameProblem(const QString &UserName);

    // The statements GrantToUser sends after its "REVOKE ALL", for the objects that exist in the
    // catalogue (tables and procedures in the order users need them, then the generators).
    static QStringList GrantStatements(const QString &UserName, bool AdminOption,
        const QString &Grantor, const QStringList &ExistingTables,
        const QStringList &ExistingProcedures, const QStringList &ExistingGenerators);

    // A catalogue connection name split into what the server services need.
    struct SplitName
    {
        db::Service::Protocol Protocol = db::Service::Local;
        QString Server;
        QString Path;
    };
    // "\\server\path" (named pipe), "server@path" (SPX), "server:path" (TCP/IP) or a local
    // path. A named-pipe name without a "\" after the server raises db::DatabaseError.
    static SplitName SplitDatabaseName(const QString &DatabaseName);

    // The session's on-disk structure version (from the connection while the session does not
    // know it yet).
    static double SessionOdsVersion();
    // The session user and password as the administrator connection and the services use them.
    static QString SessionUser();
    static QString SessionPassword();
    // Whether the session may change server users: SYSDBA, or the user-administration right.
    static bool SessionMayAdministerUsers();
    // Connects DB_Admin to the catalogue as the session user in the role RDB$ADMIN, starts
    // T_Admin and runs the check query. The caller disconnects.
    static void OpenAdminConnection();

    // Points IBSecurity at the catalogue's server with the session's login. False, after a
    // warning, when a user other than SYSDBA works on a catalogue below on-disk structure 11.2.
    bool SetSecurityService();
    // Whether the server knows the user, read from the server's user list (nothing is written
    // to the server); Found gets the server's data of the user.
    bool checkuser(const QString &TestUserName, db::ServerUser *Found = nullptr);
    // GrantToUser for the user in E_User with the state of DBCB_UserAdmin.
    void GrantRigths();

    // Window events.
    void FormShow();
    void FormHide();
    void B_CloseClick();
    // After a scroll of the user dataset: forget the typed password and list the groups with
    // the current user's memberships.
    void UserScrolled();
    // Rebuilds CLB_U2G from IBDS_User2Groups.
    void FillGroupList();
    // A click on an item's box adds or removes the membership row.
    void CLB_U2GClickCheck(QListWidgetItem *item);
    // The primary-group choice follows the current row.
    void ShowMainGroup();

    // Item data of CLB_U2G: membership row id (0 when none), member flag, group id.
    enum GroupItemRole { U2G_IDRole = Qt::UserRole + 1, MemberRole, UG_IDRole };

    // State of the row being edited.
    QString old_username;
    bool Passwd_changed = false;
    db::SecurityService IBSecurity;

    QLineEdit *E_User;
    QLineEdit *E_FirstName;
    QLineEdit *E_LastName;
    QComboBox *DBLCB_MainGroup;
    QLineEdit *E_Password;
    QLineEdit *E_Passwort2;
    QCheckBox *DBCB_Setup;
    QCheckBox *DBCB_ViewAll;
    QCheckBox *DBCB_Erase;
    QCheckBox *DBCB_EraseAll;
    QCheckBox *DBCB_Archivstruktur;
    QCheckBox *DBCB_Insert;
    QCheckBox *DBCB_UserAdmin;
    QListWidget *CLB_U2G;
    QTableView *DBGrid1;
    QPushButton *B_Close;
    DatasetActions *Actions = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Ui::TF_UserSetup> ui;
    db::DataSetTableModel *m_model = nullptr;
    bool m_filling = false;
};

class InvalidUserName : public std::runtime_error
{
public:
    explicit InvalidUserName(const QString &name);
};

// The one instance (null before it is created and after it is destroyed).
extern TF_UserSetup *F_UserSetup;
