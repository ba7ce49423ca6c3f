/*
 * Derives a series by chopping trailing digits, then trailing "_", from names containing "_";
 * "Foto_2_" thus stays "Foto_2".
 */
#include "database/seriesname.h"

QString SeriesNameFromPictureName(const QString &PictureName)
{
    if (!PictureName.contains(QLatin1Char('_')))
        return PictureName;
    QString name = PictureName;
    while (!name.isEmpty() && name.back() >= QLatin1Char('0') && name.back() <= QLatin1Char('9'))
        name.chop(1);
    while (!name.isEmpty() && name.back() == QLatin1Char('_'))
        name.chop(1);
    return name;
}
