#pragma once

#include <QHash>
#include <QList>
#include <QString>

// The personal folders as a tree: each folder row names its parent by id (0 for the top level).
// Rows come in any order; a folder whose parent is not in the list, and every folder of a cycle
// of parents, is placed at the top level, so no folder is lost and the tree always ends.
struct FolderRow
{
    int Id = 0;
    int Parent = 0;
};

// The parent under which each folder is shown (0: the top level), by folder id.
QHash<int, int> FolderTreeParents(const QList<FolderRow> &Rows);
