#pragma once

#include <QColor>

class QWidget;

// The colour rule shared by the background group box and panel: each channel of the parent's
// colour minus the low byte of the change value, modulo 256. A channel smaller than the value
// wraps round to a high value; a negative value brightens.
QColor DeriveBackgroundColor(const QColor &parentColor, int colorChangeValue);

// Applies the rule to a control from its parent's background colour, and sets the control's
// colour only when the result differs from it. A control without a parent keeps its colour.
void ApplyBackgroundColor(QWidget *control, int colorChangeValue);
