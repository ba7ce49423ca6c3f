#pragma once

#include <QString>

// The series a picture belongs to, derived from its name: a name with "_" loses its trailing
// digits and then its trailing "_" characters ("Urlaub_0012" -> "Urlaub"); a name without "_" is
// its own series.
QString SeriesNameFromPictureName(const QString &PictureName);
