/*
 * Turns a catalogue row's stored folder and file name into local paths, normalising delimiters
 * through the paths helpers.
 */
#include "mainwindow/picturepaths.h"

#include "platform/paths/paths.h"

#include <QStringList>

#include <algorithm>

namespace picturepaths {

bool climbsOut(const QString &relative)
{
    // Only a component that is exactly ".." counts, so a name like "a..b" does not.
    const QStringList parts = paths::catalogToNative(relative).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

QString nameComponent(const QString &stored)
{
    // Either delimiter ends the folder part; with none, cut is -1 and the whole name is kept.
    const qsizetype cut
        = std::max(stored.lastIndexOf(QLatin1Char('/')), stored.lastIndexOf(QLatin1Char('\\')));
    const QString name = stored.mid(cut + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

QString below(const QString &root, const QString &relative)
{
    const QString rel = paths::catalogToNative(relative.trimmed());
    if (rel.isEmpty())
        return paths::withTrailingDelimiter(root);
    return paths::withTrailingDelimiter(paths::joinCatalogPath(root, rel));
}

} // namespace picturepaths
