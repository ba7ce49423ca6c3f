/*
 * Checks the folders and file names that hot-folder watching and import work with. normalFolder
 * turns a path into its canonical form, and sameOrInside compares those forms by prefix.
 * checkWatchFolder and isProtectedFolder build on that pair to keep the archive root and the
 * duplicates folder apart from watched folders. The remaining helpers group files that share a
 * base name, order such a group, tell the two preset file names apart and build the import
 * dialog's filter string.
 */
#include "importer/hotfolder.h"

#include "platform/paths/paths.h"
#include "platform/video/video.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace hotfolder {

QString normalFolder(const QString &folder)
{
    // Blank input gives an empty result, which sameOrInside treats as no match.
    if (folder.trimmed().isEmpty())
        return {};
    const QFileInfo info(folder);
    // canonicalFilePath is empty for a path that does not exist, so such a path falls back to its
    // cleaned absolute form, e.g. "a/../b" becomes "<current folder>/b".
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool sameOrInside(const QString &path, const QString &folder)
{
    const QString f = normalFolder(folder);
    const QString p = normalFolder(path);
    if (f.isEmpty() || p.isEmpty())
        return false;
    // The trailing delimiter keeps "/pics2" from counting as inside "/pics".
    return p == f || p.startsWith(paths::withTrailingDelimiter(f));
}

WatchCheck checkWatchFolder(
    const QString &hotFolder, const QString &archiveRoot, const QString &duplicatesFolder)
{
    if (hotFolder.trimmed().isEmpty() || !QFileInfo(hotFolder).isDir())
        return WatchCheck::Missing;
    // Watching moves every file away: the archive and the duplicates folder must never be seen
    // as new pictures.
    if (sameOrInside(hotFolder, archiveRoot) || sameOrInside(archiveRoot, hotFolder))
        return WatchCheck::ArchiveRelated;
    // The duplicates folder is only compared for equality, not nesting; an empty setting skips
    // this check.
    if (!duplicatesFolder.trimmed().isEmpty()
        && normalFolder(hotFolder) == normalFolder(duplicatesFolder))
        return WatchCheck::ArchiveRelated;
    return WatchCheck::Ok;
}

bool isProtectedFolder(
    const QString &folder, const QString &archiveRoot, const QString &duplicatesFolder)
{
    return sameOrInside(folder, archiveRoot) || sameOrInside(folder, duplicatesFolder);
}

QStringList baseNameGroup(const QStringList &Names, const QString &Name)
{
    // dot > 0 keeps a name such as ".x" whole. For "IMG_1.JPG" the base is "IMG_1", so
    // "img_1.jpg", "IMG_1" and "IMG_1.xmp" join the group, case-insensitively.
    const int dot = Name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? Name.left(dot) : Name;
    const QString prefix = base + QLatin1Char('.');
    QStringList group;
    for (const QString &n : Names) {
        if (n.compare(Name, Qt::CaseInsensitive) == 0 || n.compare(base, Qt::CaseInsensitive) == 0
            || n.startsWith(prefix, Qt::CaseInsensitive))
            group << n;
    }
    return group;
}

void sortGroup(QList<GroupFile> &Group)
{
    // Stable, so files equal in Order, DateTime and FileName keep their input order.
    std::stable_sort(Group.begin(), Group.end(), [](const GroupFile &a, const GroupFile &b) {
        if (a.Order != b.Order)
            return a.Order < b.Order;
        if (a.DateTime != b.DateTime)
            return a.DateTime < b.DateTime;
        return a.FileName < b.FileName;
    });
}

int presetKind(const QString &Name, const QString &TextName, const QString &XmlName)
{
    // The text name is tested first, so a name matching both gives 1; an empty configured name
    // never matches.
    if (!TextName.isEmpty() && Name.compare(TextName, Qt::CaseInsensitive) == 0)
        return 1;
    if (!XmlName.isEmpty() && Name.compare(XmlName, Qt::CaseInsensitive) == 0)
        return 2;
    return 0;
}

QString importDialogFilter()
{
    const auto both = [](const QStringList &patterns) {
        QStringList all;
        // Each pattern appears in lower and upper case, e.g. "*.jpg *.JPG"; mixed-case extensions
        // such as "*.Jpg" are not listed.
        for (const QString &p : patterns)
            all << p.toLower() << p.toUpper();
        all.removeDuplicates();
        return all.join(QLatin1Char(' '));
    };
    const QStringList pictures { QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
        QStringLiteral("*.tif"), QStringLiteral("*.tiff"), QStringLiteral("*.bmp"),
        QStringLiteral("*.gif"), QStringLiteral("*.wmf"), QStringLiteral("*.emf"),
        QStringLiteral("*.pcx"), QStringLiteral("*.png"), QStringLiteral("*.tga") };
    const QStringList documents { QStringLiteral("*.pdf") };
    const QStringList videos = video::fileNamePatterns();
    // The first filter is the one the dialog opens with: it shows everything an import takes.
    return QStringList { QStringLiteral("Alle Bilder (") + both(pictures + documents + videos)
            + QLatin1Char(')'),
        QStringLiteral("JPG's (") + both({ QStringLiteral("*.jpg") }) + QLatin1Char(')'),
        QStringLiteral("TIFF (") + both({ QStringLiteral("*.tif"), QStringLiteral("*.tiff") })
            + QLatin1Char(')'),
        QStringLiteral("PDF (") + both(documents) + QLatin1Char(')'),
        QStringLiteral("Videos (") + both(videos) + QLatin1Char(')'),
        QStringLiteral("Alle Dateien (*)") }
        .join(QStringLiteral(";;"));
}

} // namespace hotfolder
