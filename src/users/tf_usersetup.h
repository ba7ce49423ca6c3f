#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <stdexcept>

// The user administration. For now it carries the grant function that the schema update and
// the user dataset's handlers use; it needs no window to run.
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
    // or "$", at most 31 characters.
    static bool IsValidUserIdentifier(const QString &UserName);

    // The statements GrantToUser sends after its "REVOKE ALL", for the objects that exist in the
    // catalogue (tables and procedures in the order users need them, then the generators).
    static QStringList GrantStatements(const QString &UserName, bool AdminOption,
        const QString &Grantor, const QStringList &ExistingTables,
        const QStringList &ExistingProcedures, const QStringList &ExistingGenerators);
};

class InvalidUserName : public std::runtime_error
{
public:
    explicit InvalidUserName(const QString &name);
};

// The one instance (null before it is created and after it is destroyed).
extern TF_UserSetup *F_UserSetup;
