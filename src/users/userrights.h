#pragma once

#include <QString>

#include <optional>

class QWidget;
class TSession;

// A user's row of USERTABLE as far as the rights need it; the flags hold "Y" or "N".
struct UserRow
{
    int UT_ID = -1;
    std::optional<int> UT_UGMAIN_ID;
    QString UT_A_SETUP;
    QString UT_A_VIEWALL;
    QString UT_A_ERASE;
    QString UT_A_ERASEALL;
    QString UT_A_ARCHIVSTRUKTUR;
    QString UT_A_INSERT;
    QString UT_A_USERADMIN;
};

// What a session user may do.
struct UserRights
{
    int User_ID = -1;
    int User_GroupID = 0;
    bool Setup = false;
    bool ViewAll = false;
    bool Erase = false;
    bool EraseAll = false;
    bool ViewArchiv = false;
    bool Insert = false;
    bool UserAdmin = false;
};

// The rights model: SYSDBA (any letter case) has every right, row or not, and takes id and
// primary group from its row when there is one; a user with a row has the rights its flags
// grant, the user administration only on an on-disk structure of 11.2 or higher; a user
// without a row is a guest (no right, id -1, group 0).
UserRights RightsOf(const QString &UserName, const std::optional<UserRow> &Row, double OdsVersion);

// Puts the rights into the fields of the session.
void ApplyRights(TSession &Main, const UserRights &Rights);

// An action that needs a right: true when the session's user has it (granted); otherwise a German
// warning says that the action needs the right (named as in the user administration, such as
// "Setup" or "Einfügen / Ändern"), and false.
bool RightOrRefusal(bool granted, const QString &action, const QString &right, QWidget *parent);
