#pragma once
// Free SQL conditions of the kinds users write in the search dialog. Each is accepted by the
// check and is valid SQL on the picture row (the catalogue test runs them all).
#include <QString>

#include <array>

inline const std::array<const char *, 16> kOrdinaryFreeSql = {
    "B_QUALITY >= 3 and B_PICTURENAME like 'Urlaub%'",
    "upper(B_PICTURENAME) containing 'MEER' or B_BILDSERIE starting with 'Som'",
    "B_ID in (1, 2, 3) or B_DIR_ID between 2 and 5 or B_CD_ID is not null",
    "B_PICTUREDATE is null or extract(year from B_PICTUREDATE) = 2017",
    "cast(B_PICTUREDATE as date) = '2017-06-01' and coalesce(B_QUALITY, 0) < 5",
    "dateadd(-7 day to current_date) <= B_CREATEDATE",
    "datediff(day, B_PICTUREDATE, current_timestamp) > 30",
    "substring(B_FILENAME from 1 for 3) = 'IMG' and lower(B_FILENAME) like '%.jpg'",
    "char_length(trim(B_PICTURENAME)) > 0 and B_PICTURENAME not starting with 'x'",
    "cast(B_FILESIZE as varchar(20)) starting with '1' or B_FILESIZE is null",
    "case when B_QUALITY is null then 0 else B_QUALITY end >= (2 - 2)",
    // Windows-1252 beyond Latin-1 ("„", "“", "€", "–") goes through unchanged.
    "B_KEYWORDS containing 'Straße' or B_PICTURENAME = 'Zitat „x“ € – y'",
    "iif(B_QUALITY > 3, 1, 0) = 0 and B_PICTURENAME is distinct from 'a'",
    "UG_GROUPNAME is null -- Bilder ohne Gruppe\nor UG_GROUPNAME = 'Team'",
    "B_PICTURENAME similar to 'B[a-z]+' escape '\\' or left(B_FILENAME, 4) = 'IMG_'",
    "\"B_QUALITY\" is null /* ohne Marke */ or extract(month from B_CREATEDATE) between 1 and 12",
};
