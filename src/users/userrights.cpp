/*
 * Turns a user name and its USERTABLE row into the user's rights, copies them into the session's
 * fields, and gates an action on one right. RightsOf alone applies the SYSDBA exception and the
 * on-disk structure threshold for the user administration, where a 1e-9 margin keeps a stored 11.2
 * that comes out as a double just below 11.2 from failing; ApplyRights only copies, so a session
 * follows a changed row only when both run in turn.
 */
#include "users/userrights.h"

#include "platform/dialogs/dialogs.h"
#include "session/session.h"

namespace {

bool granted(const QString &flag)
{
    // Surrounding spaces are dropped, so a padded "Y " still grants; "y", "N" and any other value
    // grant nothing.
    return flag.trimmed() == QLatin1String("Y");
}

} // namespace

UserRights RightsOf(const QString &UserName, const std::optional<UserRow> &Row, double OdsVersion)
{
    UserRights rights;
    // Id and primary group are taken before the SYSDBA check, so SYSDBA with a row keeps them; a
    // row without a primary group gives group 0.
    if (Row) {
        rights.User_ID = Row->UT_ID;
        rights.User_GroupID = Row->UT_UGMAIN_ID.value_or(0);
    }
    // toUpper lets "sysdba" or "SysDba" count as SYSDBA as well.
    if (UserName.toUpper() == QLatin1String("SYSDBA")) {
        rights.Setup = rights.ViewAll = rights.Erase = rights.EraseAll = rights.ViewArchiv
            = rights.Insert = rights.UserAdmin = true;
        return rights;
    }
    if (!Row)
        return rights;
    rights.Setup = granted(Row->UT_A_SETUP);
    rights.ViewAll = granted(Row->UT_A_VIEWALL);
    rights.Erase = granted(Row->UT_A_ERASE);
    rights.EraseAll = granted(Row->UT_A_ERASEALL);
    rights.ViewArchiv = granted(Row->UT_A_ARCHIVSTRUKTUR);
    rights.Insert = granted(Row->UT_A_INSERT);
    // Below 11.2 only SYSDBA may change server users, whatever the row says.
    rights.UserAdmin = granted(Row->UT_A_USERADMIN) && OdsVersion >= 11.2 - 1e-9;
    return rights;
}

void ApplyRights(TSession &Main, const UserRights &Rights)
{
    Main.User_ID = Rights.User_ID;
    Main.User_GroupID = Rights.User_GroupID;
    Main.User_Allow_Setup = Rights.Setup;
    Main.User_Allow_ViewAll = Rights.ViewAll;
    Main.User_Allow_Erase = Rights.Erase;
    Main.User_Allow_EraseAll = Rights.EraseAll;
    Main.User_Allow_ViewArchiv = Rights.ViewArchiv;
    Main.User_Allow_Insert = Rights.Insert;
    Main.User_Allow_UserAdmin = Rights.UserAdmin;
}

// Returns true at once without any dialog when granted, so callers can write the check as a guard
// clause that simply returns on false.
bool RightOrRefusal(bool granted, const QString &action, const QString &right, QWidget *parent)
{
    if (granted)
        return true;
    dialogs::MessageDlg(QString::fromUtf8("%1 ist ohne das Recht „%2“ nicht möglich.").arg(action, right),
        dialogs::MsgType::Warning, dialogs::Buttons::Ok, parent);
    return false;
}
