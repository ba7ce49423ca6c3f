#pragma once

#include <QChar>
#include <QString>

// A number formatted by a mask of the kind the EXIF window uses ("####.###", "#0.#####", "00"):
// "0" is a digit always written, "#" a digit written only when it carries value, "." stands for
// the decimal separator. The value is rounded to the mask's decimals; decimals beyond the
// required ones are dropped when they are zero, and an integer part of 0 is left out unless
// the mask requires a digit there ("#.##" formats 0.5 as ",5" and 0 as an empty text).
QString FormatFloatMask(double Value, const QString &Mask, QChar DecimalSeparator);
// The same with the decimal separator of the user's regional settings.
QString FormatFloatMask(double Value, const QString &Mask);
