#pragma once

#include <QString>

class QWidget;

// Window placement in "Formulare.ini" of the application data folder, one section per window.
// Windows of a fixed size keep only their position.
enum class Placement { Geometry, PositionOnly };

QString FormPlacementFile();
// Without a stored placement the window gets a first one: a size that shows its contents,
// centred on the window it belongs to.
void RestoreFormPlacement(
    QWidget *window, const QString &section, Placement kind = Placement::Geometry);
void SaveFormPlacement(
    const QWidget *window, const QString &section, Placement kind = Placement::Geometry);
