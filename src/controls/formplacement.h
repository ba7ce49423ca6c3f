#pragma once

#include <QString>

class QWidget;

// Window placement in "Formulare.ini" of the application data folder, one section per window.
// Windows of a fixed size keep only their position.
enum class Placement { Geometry, PositionOnly };

QString FormPlacementFile();
void RestoreFormPlacement(
    QWidget *window, const QString &section, Placement kind = Placement::Geometry);
void SaveFormPlacement(
    const QWidget *window, const QString &section, Placement kind = Placement::Geometry);
