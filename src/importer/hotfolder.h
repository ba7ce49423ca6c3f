#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Rules of the import doors that need no window: which folder may be watched, which entries a
// folder scan takes, how files sharing a base name form one picture with its versions, and the
// file filter of the import dialog.
namespace hotfolder {

// The folder as the file system names it (links resolved) when it exists, else its clean
// absolute form; empty for an empty setting.
QString normalFolder(const QString &folder);

// Path lies in Folder or is Folder itself (both normalised first). An empty Folder never
// matches, and "Import2" does not lie in "Import".
bool sameOrInside(const QString &path, const QString &folder);

// Whether a folder may be watched.
enum class WatchCheck {
    Ok,
    Missing, // empty setting or no such folder
    ArchiveRelated, // the archive root, inside it, containing it, or the duplicates folder
};
WatchCheck checkWatchFolder(
    const QString &hotFolder, const QString &archiveRoot, const QString &duplicatesFolder);

// An entry a folder scan never enters: the archive root or the duplicates folder (or a folder
// inside them).
bool isProtectedFolder(
    const QString &folder, const QString &archiveRoot, const QString &duplicatesFolder);

// One row of the base-name group table.
struct GroupFile
{
    QString FileName; // full path
    QString Extension; // with its dot
    QDateTime DateTime; // last modification
    int Order = 1; // 0 for ".JPG" in any case, 1 otherwise
    qint64 Filesize = 0;
};

// The names of Names that belong to the group of Name: Name itself and every name that is its
// base name (the name without its last extension) followed by "." and anything, compared
// without regard to case. Names are compared as text: "*" and "?" in a name are plain
// characters.
QStringList baseNameGroup(const QStringList &Names, const QString &Name);

// The group in the order it is imported: the ".JPG" file first, then the others by time (equal
// times by name).
void sortGroup(QList<GroupFile> &Group);

// The preset file that Name is, compared without regard to case: 1 the text preset, 2 the XML
// preset, 0 none. An empty setting name matches nothing.
int presetKind(const QString &Name, const QString &TextName, const QString &XmlName);

// The filter of the import dialog: first everything an import takes (the picture files the
// imaging layer reads, imaging::pictureFilePatterns, and nothing it cannot read; PDF documents;
// videos), each pattern in lower and upper case, since cameras write "*.JPG" and file systems
// here tell the cases apart.
QString importDialogFilter();

} // namespace hotfolder
