#pragma once

#include "ui_tf_konfigurationen.h"

#include <QDialog>
#include <QString>

class QAction;
class QMenu;

// "Konfigurationen bearbeiten": copies a named configuration (a complete set of machine
// settings with its own catalogue) under a new name, or deletes one. The list is read once when
// the window is created; afterwards only this window's own copies and deletes change it.
class TF_Konfigurationen
    : public QDialog
    , public Ui::TF_Konfigurationen
{
    Q_OBJECT

public:
    explicit TF_Konfigurationen(QWidget *parent = nullptr);

    void FormCreate();
    void B_LoeschenClick();
    void B_KopierenClick();

    // True for "Default"; otherwise whether the machine hive has that configuration.
    static bool CheckKonfig(const QString &Konfiguration);

    static constexpr int HelpContext = 50900;
};

extern TF_Konfigurationen *F_Konfigurationen;

// Main window actions of the configurations. A_ChangeSetupExecute switches to the configuration
// of its action (Sender): the running session writes its settings into the configuration it
// leaves and ends, and a new one opens with the same login. A_NewSetupExecute shows the dialog.
void A_ChangeSetupExecute(QAction *Sender);
void A_NewSetupExecute();

// The configuration key of the machine settings; the named configurations are its subkeys.
QString ConfigurationBaseKey();

// The main window's submenu "Konfigurationen" (below "Erzeugen / Entfernen" and a separator),
// null without a main window.
QMenu *ConfigurationsMenu();

// Makes the main window's action for one configuration ("A_Setup_" + name, category
// "Konfigurationen") and places it in the submenu before `before` (null: at the end). Null when
// there is no main window or an action of that name exists already.
QAction *CreateSetupTypeAction(const QString &Name, QAction *before);

// The menu entry directly after the submenu's separator (null when there is none).
QAction *FirstSetupTypeEntry();

// Why a name cannot become a new configuration, or empty when it can. A configuration name is a
// registry key name and part of an action name.
QString ConfigurationNameProblem(const QString &Name);
