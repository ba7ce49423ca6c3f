#pragma once

#include <QChar>
#include <QString>

// Geographic positions are decimal degrees (south and west negative), altitudes metres (negative
// below sea level). The values of TCoorFormat 0 to 2 are the item indexes of the coordinate-format
// combo boxes, so their order is fixed.
enum TCoorFormat { cf_dec = 0, cf_deg = 1, cf_dms = 2, cf_alt = 3 };
enum TCoorOrientation { co_lat = 0, co_lon = 1, co_alt = 2 };

// -1 for "S" with co_lat and "W" with co_lon, +1 for anything else (letters are upper case only;
// "O" is accepted as east).
int HemisphereSign(QChar letter, TCoorOrientation orientation);
// "S"/"N" for latitudes, "W"/"E" for longitudes; zero counts as north or east.
QChar HemisphereLetter(TCoorOrientation orientation, double value);

// Whole degrees, minutes and seconds with a hemisphere letter to signed decimal degrees.
double DmsToDecimal(
    TCoorOrientation orientation, QChar letter, int degrees, int minutes, int seconds);
// Signed decimal degrees to non-negative whole degrees, minutes and seconds plus the letter.
// Seconds are rounded (a half to the even neighbour) and not carried, so they may read 60.
bool DecimalToDms(TCoorOrientation orientation, double value, QString &letter, double &degrees,
    double &minutes, double &seconds);

// The text forms of a value: "48.137154°", "N 048° 08.229'", "N 48° 8' 14\"", "350,50 über NN".
// The altitude uses the decimal separator of the user's locale (QLocale's default).
QString CoorDecToText(double value);
QString CoorDegToText(double value, TCoorOrientation orientation);
QString CoorDmsToText(double value, TCoorOrientation orientation);
QString CoorAltToText(double value);
QString CoordinateToText(double value, TCoorFormat format, TCoorOrientation orientation);

// Parsers of the text forms. None throws; text that cannot be read gives 0.
double CoorDecFromText(const QString &text, TCoorOrientation orientation);
double CoorDegFromText(const QString &text, TCoorOrientation orientation);
double CoorDmsFromText(const QString &text, TCoorOrientation orientation);
double CoorAltFromText(const QString &text);
double CoordinateFromText(const QString &text, TCoorFormat format, TCoorOrientation orientation);
