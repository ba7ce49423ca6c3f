/*
 * Computes when a database file needs a successor and what that successor is called, using only
 * the medium size and the path.
 */
#include "mainwindow/databasesplit.h"

#include <algorithm>
#include <cmath>

qint64 DatabaseSizeLimit(qint64 MediaSizeMB)
{
    // For a 700 MB medium: 734003200 × 0.95 = 697303040 bytes, which is under the 4 GiB cap, so
    // that is the limit.
    const qint64 medium = std::llround(double(MediaSizeMB) * 1048576.0 * 0.95);
    const qint64 fourGiB = std::llround(4294967296.0 * 0.99);
    return std::max<qint64>(104857600, std::min(medium, fourGiB));
}

QString SecondaryFileName(
    const QString &DatabasePath, int Count, const std::function<bool(const QString &)> &Exists)
{
    const int slash
        = std::max(DatabasePath.lastIndexOf(QLatin1Char('/')), DatabasePath.lastIndexOf(QLatin1Char('\\')));
    const QString folder = DatabasePath.left(slash + 1);
    const QString file = DatabasePath.mid(slash + 1);
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? file.mid(dot) : QString();
    const QString stem = dot > 0 ? file.left(dot) : file;
    // With Count 0 the first try is stem_2; the loop ends only when Exists is empty or rejects a
    // name.
    for (int n = Count + 2;; ++n) {
        const QString name = folder + stem + QLatin1Char('_') + QString::number(n) + extension;
        if (!Exists || !Exists(name))
            return name;
    }
}
