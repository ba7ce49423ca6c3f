#include "geo/coordinates.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// Fixed notation with `decimals` places after the value was rounded to `precision` significant
// digits, the way the program has always shown coordinates. A result that rounds to zero carries
// no minus sign. Qt's number formatting always writes "." (the C library's would follow the
// process locale, which the application object sets from the environment).
QString fixedText(double value, int precision, int decimals)
{
    const double rounded = QString::number(value, 'e', precision - 1).toDouble();
    QString text = QString::number(rounded, 'f', decimals);
    if (text.startsWith(u'-') && QStringView(text).mid(1).toDouble() == 0.0)
        text.remove(0, 1);
    return text;
}

// Reads a number with "." as decimal separator; false for anything else (also inf and nan).
bool readNumber(QString text, double &value)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    const double number = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(number))
        return false;
    value = number;
    return true;
}

bool readDecimal(QString text, double &value)
{
    return readNumber(text.replace(u',', u'.'), value);
}

bool readWhole(const QString &text, int &value)
{
    if (text.isEmpty())
        return false;
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

const QRegularExpression &letterExpression()
{
    static const QRegularExpression expression(QStringLiteral("[NSWEO]"));
    return expression;
}

} // namespace

int HemisphereSign(QChar letter, TCoorOrientation orientation)
{
    if ((letter == u'S' && orientation == co_lat) || (letter == u'W' && orientation == co_lon))
        return -1;
    return 1;
}

QChar HemisphereLetter(TCoorOrientation orientation, double value)
{
    if (orientation == co_lon)
        return value < 0 ? u'W' : u'E';
    return value < 0 ? u'S' : u'N';
}

double DmsToDecimal(
    TCoorOrientation orientation, QChar letter, int degrees, int minutes, int seconds)
{
    return (degrees + minutes / 60.0 + seconds / 3600.0) * HemisphereSign(letter, orientation);
}

bool DecimalToDms(TCoorOrientation orientation, double value, QString &letter, double &degrees,
    double &minutes, double &seconds)
{
    const double absolute = std::fabs(value);
    degrees = std::trunc(absolute);
    const double allMinutes = (absolute - degrees) * 60.0;
    minutes = std::trunc(allMinutes);
    // The default floating-point rounding mode rounds a half to the even neighbour.
    seconds = std::nearbyint((allMinutes - minutes) * 60.0);
    letter = HemisphereLetter(orientation, value);
    return true;
}

QString CoorDecToText(double value)
{
    return fixedText(value, 10, 6) + u'°';
}

QString CoorDegToText(double value, TCoorOrientation orientation)
{
    const double absolute = std::fabs(value);
    const double degrees = std::trunc(absolute);
    const double minutes = (absolute - degrees) * 60.0;
    return QString(HemisphereLetter(orientation, value)) + u' '
        + QStringLiteral("%1° %2'")
              .arg(degrees, 3, 'f', 0, QLatin1Char('0'))
              .arg(minutes, 6, 'f', 3, QLatin1Char('0'));
}

QString CoorDmsToText(double value, TCoorOrientation orientation)
{
    QString letter;
    double degrees = 0, minutes = 0, seconds = 0;
    DecimalToDms(orientation, value, letter, degrees, minutes, seconds);
    return letter + u' '
        + QStringLiteral("%1° %2' %3\"")
              .arg(degrees, 2, 'f', 0)
              .arg(minutes, 0, 'f', 0)
              .arg(seconds, 0, 'f', 0);
}

QString CoorAltToText(double value)
{
    QString text = fixedText(value, 7, 2);
    text.replace(u'.', QLocale().decimalPoint());
    return text + (value >= 0 ? QStringLiteral(" über NN") : QStringLiteral(" unter NN"));
}

QString CoordinateToText(double value, TCoorFormat format, TCoorOrientation orientation)
{
    switch (format) {
    case cf_deg:
        return CoorDegToText(value, orientation);
    case cf_dms:
        return CoorDmsToText(value, orientation);
    case cf_alt:
        return CoorAltToText(value);
    case cf_dec:
        break;
    }
    return CoorDecToText(value);
}

namespace {

// A latitude beyond ±90 or a longitude beyond ±180 is no position: it reads as unreadable text.
double onGlobe(double value, TCoorOrientation orientation)
{
    const double limit = orientation == co_lat ? 90.0 : orientation == co_lon ? 180.0 : 0.0;
    if (limit > 0 && (value < -limit || value > limit))
        return 0;
    return value;
}

} // namespace

double CoorDecFromText(const QString &text, TCoorOrientation orientation)
{
    QString rest = text;
    int sign = 1;
    const QRegularExpressionMatch letter = letterExpression().match(rest);
    if (letter.hasMatch()) {
        sign = HemisphereSign(letter.captured(0).at(0), orientation);
        rest.remove(u'-');
        rest.remove(letterExpression());
    }
    rest.remove(u'°');
    double number = 0;
    if (!readDecimal(rest, number))
        return 0;
    return onGlobe(number * sign, orientation);
}

double CoorDegFromText(const QString &text, TCoorOrientation orientation)
{
    // Letter, degrees, minutes with a "." or "," separator.
    static const QRegularExpression decimalMinutes(
        QStringLiteral("([NSWEO])[\\s ]*([0-9]*)[° ]*(\\d*[.,]\\d*)[\\x{27}\\x{60}\\x{b4} ]*"));
    // Whole minutes ("N 12° 30'") or none ("N 12°"). Tried only when the form above finds
    // nothing: its optional parts would otherwise match at an earlier capital letter ("GPS:
    // N 48° 08.229'") and hide the position behind it.
    static const QRegularExpression wholeMinutes(
        QStringLiteral("([NSWEO])[\\s ]*([0-9]+)[° ]*(\\d*)[\\x{27}\\x{60}\\x{b4} ]*"));
    QRegularExpressionMatch match = decimalMinutes.match(text);
    if (!match.hasMatch())
        match = wholeMinutes.match(text);
    if (!match.hasMatch())
        return 0;
    int degrees = 0;
    if (!readWhole(match.captured(2), degrees))
        return 0;
    double minutes = 0;
    const QString minuteText = match.captured(3);
    if (!minuteText.isEmpty() && !readDecimal(minuteText, minutes))
        return 0;
    return onGlobe(
        (degrees + minutes / 60.0) * HemisphereSign(match.captured(1).at(0), orientation),
        orientation);
}

double CoorDmsFromText(const QString &text, TCoorOrientation orientation)
{
    static const QRegularExpression expression(
        QStringLiteral("([NSWEO])[\\s ]*([0-9]*)[° ]*(\\d*)[\\x{27}\\x{60}\\x{b4} ]+(\\d*)[\" ]*"));
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return 0;
    int degrees = 0, minutes = 0, seconds = 0;
    if (!readWhole(match.captured(2), degrees) || !readWhole(match.captured(3), minutes))
        return 0;
    // Whole minutes without seconds ("N 12° 30'") are a complete position.
    const QString secondText = match.captured(4);
    if (!secondText.isEmpty() && !readWhole(secondText, seconds))
        return 0;
    return onGlobe((degrees + minutes / 60.0 + seconds / 3600.0)
            * HemisphereSign(match.captured(1).at(0), orientation),
        orientation);
}

double CoorAltFromText(const QString &text)
{
    static const QRegularExpression signExpression(QStringLiteral("(\\+|-)"));
    static const QRegularExpression wordExpression(QStringLiteral(".*(über|unter|over|under).*"));
    // Whole metres ("350 über NN") count as well as decimals.
    static const QRegularExpression numberExpression(QStringLiteral("\\d+(?:[.,]\\d*)?|[.,]\\d+"));

    int sign = 1;
    const QRegularExpressionMatch signMatch = signExpression.match(text);
    if (signMatch.hasMatch())
        sign = signMatch.captured(1) == u"-" ? -1 : 1;
    const QRegularExpressionMatch wordMatch = wordExpression.match(text);
    if (wordMatch.hasMatch()) {
        const QString word = wordMatch.captured(1);
        if (word == u"unter" || word == u"under")
            sign = -1;
    }
    const QRegularExpressionMatch numberMatch = numberExpression.match(text);
    double number = 0;
    if (!numberMatch.hasMatch() || !readDecimal(numberMatch.captured(0), number))
        return 0;
    return number * sign;
}

double CoordinateFromText(const QString &text, TCoorFormat format, TCoorOrientation orientation)
{
    switch (format) {
    case cf_deg:
        return CoorDegFromText(text, orientation);
    case cf_dms:
        return CoorDmsFromText(text, orientation);
    case cf_alt:
        return CoorAltFromText(text);
    case cf_dec:
        break;
    }
    return CoorDecFromText(text, orientation);
}
