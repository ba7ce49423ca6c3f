#include "controls/formplacement.h"

#include "mainwindow/tf_main.h"
#include "platform/settings/inifile.h"

#include <QRect>
#include <QWidget>

QString FormPlacementFile()
{
    return F_Main ? F_Main->AppDataDir + QStringLiteral("Formulare.ini") : QString();
}

void RestoreFormPlacement(QWidget *window, const QString &section, Placement kind)
{
    const QString file = FormPlacementFile();
    if (file.isEmpty())
        return;
    const IniFile ini(file);
    if (!ini.sectionExists(section))
        return;
    if (kind == Placement::PositionOnly) {
        window->move(ini.readInteger(section, QStringLiteral("Left"), window->x()),
            ini.readInteger(section, QStringLiteral("Top"), window->y()));
        return;
    }
    const QRect r(ini.readInteger(section, QStringLiteral("Left"), window->x()),
        ini.readInteger(section, QStringLiteral("Top"), window->y()),
        ini.readInteger(section, QStringLiteral("Width"), window->width()),
        ini.readInteger(section, QStringLiteral("Height"), window->height()));
    if (r.width() > 0 && r.height() > 0)
        window->setGeometry(r);
}

void SaveFormPlacement(const QWidget *window, const QString &section, Placement kind)
{
    const QString file = FormPlacementFile();
    if (file.isEmpty())
        return;
    IniFile ini(file);
    if (kind == Placement::PositionOnly) {
        // The frame's position, as move() takes it back.
        ini.writeInteger(section, QStringLiteral("Left"), window->x());
        ini.writeInteger(section, QStringLiteral("Top"), window->y());
        return;
    }
    const QRect r = window->geometry();
    ini.writeInteger(section, QStringLiteral("Left"), r.x());
    ini.writeInteger(section, QStringLiteral("Top"), r.y());
    ini.writeInteger(section, QStringLiteral("Width"), r.width());
    ini.writeInteger(section, QStringLiteral("Height"), r.height());
}
