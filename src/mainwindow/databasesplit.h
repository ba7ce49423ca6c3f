#pragma once

#include <QString>

#include <functional>

// Rules of the database split by medium size that need no catalogue.

// The size in bytes at which the last database file gets a successor: the larger of 100 MiB and
// the smaller of 95 % of the medium (MediaSizeMB megabytes) and 99 % of 4 GiB.
qint64 DatabaseSizeLimit(qint64 MediaSizeMB);

// The name of the next secondary file of the database file DatabasePath that has Count
// secondary files: folder, name without extension, "_", Count + 2 and the extension; the number
// advances while Exists says the name is taken.
QString SecondaryFileName(const QString &DatabasePath, int Count,
    const std::function<bool(const QString &)> &Exists = {});
