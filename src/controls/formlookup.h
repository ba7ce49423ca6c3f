#pragma once

#include <QString>
#include <QStringView>

class QWidget;

// One naming rule for the program's windows: a window's object name is the name of its one
// global instance, which is its class name without the leading "T" ("TF_Suchen2" is "F_Suchen2",
// the data module "TDM" is "DM"). Windows name themselves by it and every lookup of a window by
// its class name goes through FindForm, so a window is found whoever created it.
QString FormObjectName(QStringView ClassName);

// The existing window of that class (a top-level window with the rule's object name), or null.
QWidget *FindForm(QStringView ClassName);
