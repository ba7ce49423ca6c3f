/*
 * Formats a number by a digit mask. The '0's and '#'s after the point set the minimum and maximum
 * decimals, and the '0's before it set the minimum integer digits.
 */
#include "metadata/floatmask.h"

#include <QLocale>

#include <cmath>

QString FormatFloatMask(double Value, const QString &Mask, QChar DecimalSeparator)
{
    // NaN and infinities give an empty text.
    if (!std::isfinite(Value))
        return {};
    const qsizetype point = Mask.indexOf(QLatin1Char('.'));
    const QString integerMask = point < 0 ? Mask : Mask.left(point);
    const QString decimalMask = point < 0 ? QString() : Mask.mid(point + 1);
    const int minInteger = int(integerMask.count(QLatin1Char('0')));
    const int minDecimals = int(decimalMask.count(QLatin1Char('0')));
    const int maxDecimals = int(decimalMask.count(QLatin1Char('0')) + decimalMask.count(QLatin1Char('#')));

    // 3.14159 with "#0.###" rounds to "3.142".
    const QString digits = QString::number(std::fabs(Value), 'f', maxDecimals);
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    QString integerPart = dot < 0 ? digits : digits.left(dot);
    QString decimals = dot < 0 ? QString() : digits.mid(dot + 1);
    while (decimals.size() > minDecimals && decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    // 0.5 with "#.##" gives "0.50", then "5", and the integer "0" is dropped.
    if (integerPart == QLatin1String("0"))
        integerPart.clear();
    while (integerPart.size() < minInteger)
        integerPart.prepend(QLatin1Char('0'));

    QString out = integerPart;
    if (!decimals.isEmpty())
        out += DecimalSeparator + decimals;
    // A result of only zeros, such as -0.0001 with "0.00" giving "0.00", gets no minus sign.
    const bool zero = (integerPart + decimals).count(QLatin1Char('0'))
        == (integerPart + decimals).size();
    if (Value < 0 && !zero)
        out.prepend(QLatin1Char('-'));
    return out;
}

QString FormatFloatMask(double Value, const QString &Mask)
{
    // Takes the first character of the default locale's decimal point.
    return FormatFloatMask(Value, Mask, QLocale().decimalPoint().at(0));
}
