#pragma once

// Pieces of the main window that the session opening reaches by name. A window that already
// has them (its form) keeps its own.
#include "mainwindow/tf_main.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "users/tf_login.h"

template<typename T>
T *ensureChild(const QString &name)
{
    if (T *existing = F_Main->findChild<T *>(name))
        return existing;
    T *made = nullptr;
    if constexpr (std::is_same_v<T, QAction>)
        made = new QAction(name, F_Main);
    else
        made = new T(F_Main);
    made->setObjectName(name);
    return made;
}

inline QAction *action(const char *name)
{
    return ensureChild<QAction>(QLatin1String(name));
}

inline QString statusPanel(int n)
{
    return ensureChild<QLabel>(QStringLiteral("StatusBar1_Panel%1").arg(n))->text();
}

// The session-relevant parts, made before the opening and in their starting state.
inline void prepareMainWindow()
{
    for (const char *name : { "A_Programmeinstellungen", "A_XSDShow", "A_Userverwaltung",
             "A_Usergroups", "A_Password", "A_Struktur", "A_Datenbank", "A_import" })
        action(name)->setEnabled(false);
    // The opening makes the user actions visible (an invisible action reports disabled).
    for (const char *name : { "A_Userverwaltung", "A_Usergroups", "A_Password" })
        action(name)->setVisible(false);
    for (int n : { 0, 2, 5 })
        ensureChild<QLabel>(QStringLiteral("StatusBar1_Panel%1").arg(n))->clear();
    ensureChild<QWidget>(QStringLiteral("P_Vorgaben"));
    ensureChild<QPlainTextEdit>(QStringLiteral("DBM_KeyWord"));
    ensureChild<QCheckBox>(QStringLiteral("CB_EigeneBilderSchnell"));
}

// A login dialog step: types user and password and presses OK; returns the dialog's result.
inline int typeLogin(QDialog *dialog, const QString &user, const QString &password)
{
    auto *login = qobject_cast<TF_Login *>(dialog);
    login->E_User->setText(user);
    login->E_Password->setText(password);
    login->B_OK->click();
    return login->result();
}
