/*
 * Maps a class name to the object name of its single instance and searches the top-level widgets
 * for a window with that name.
 */
#include "controls/formlookup.h"

#include <QApplication>
#include <QWidget>

QString FormObjectName(QStringView ClassName)
{
    // Only one leading T is dropped: TF_Main gives F_Main, and a name without a leading T stays as
    // it is.
    if (ClassName.startsWith(u'T'))
        ClassName = ClassName.mid(1);
    return ClassName.toString();
}

QWidget *FindForm(QStringView ClassName)
{
    const QString wanted = FormObjectName(ClassName);
    // A linear search; when two windows share the name, the first in Qt's list wins.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == wanted)
            return w;
    }
    return nullptr;
}
