/*
 * Derives a child's background from its parent's: the low byte of the change value is subtracted
 * from each channel, wrapping modulo 256, and the result is set on the child's palette only when
 * needed.
 */
#include "controls/backgroundcolor.h"

#include <QPalette>
#include <QWidget>

QColor DeriveBackgroundColor(const QColor &parentColor, int colorChangeValue)
{
    // Example: a value of 20 on channel 10 gives (10 - 20) & 0xFF = 246; a value of -10 has low
    // byte 246, so channel 100 gives (100 - 246) & 0xFF = 110.
    const int change = colorChangeValue & 0xFF;
    const auto channel = [change](int value) {
        return (value - change) & 0xFF;
    };
    return QColor(
        channel(parentColor.red()), channel(parentColor.green()), channel(parentColor.blue()));
}

void ApplyBackgroundColor(QWidget *control, int colorChangeValue)
{
    const QWidget *parent = control->parentWidget();
    if (!parent)
        return;
    const QColor derived = DeriveBackgroundColor(
        parent->palette().color(parent->backgroundRole()), colorChangeValue);
    // Both conditions are needed: a palette with the right colour but no auto-fill would not paint
    // it.
    if (control->autoFillBackground()
        && control->palette().color(control->backgroundRole()) == derived)
        return;
    QPalette pal = control->palette();
    pal.setColor(control->backgroundRole(), derived);
    control->setPalette(pal);
    control->setAutoFillBackground(true);
}
