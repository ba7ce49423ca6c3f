#pragma once

#include <QString>

class QWidget;

// Window placement in "Formulare.ini" of the application data folder, one section per window.
QString FormPlacementFile();
void RestoreFormPlacement(QWidget *window, const QString &section);
void SaveFormPlacement(const QWidget *window, const QString &section);
