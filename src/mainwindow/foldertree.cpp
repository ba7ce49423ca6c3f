#include "mainwindow/foldertree.h"

#include <QSet>

QHash<int, int> FolderTreeParents(const QList<FolderRow> &Rows)
{
    QHash<int, int> parentOf;
    for (const FolderRow &r : Rows)
        if (!parentOf.contains(r.Id))
            parentOf.insert(r.Id, r.Parent);
    QHash<int, int> shown;
    for (const FolderRow &r : Rows) {
        if (shown.contains(r.Id))
            continue;
        int parent = parentOf.value(r.Id);
        if (parent == r.Id || !parentOf.contains(parent)) {
            shown.insert(r.Id, 0);
            continue;
        }
        // Walk up: a chain that comes back to this folder is a cycle.
        QSet<int> seen { r.Id };
        bool cycle = false;
        for (int step = parent; step != 0 && parentOf.contains(step); step = parentOf.value(step)) {
            if (step == r.Id) {
                cycle = true;
                break;
            }
            if (seen.contains(step))
                break; // a cycle above this folder; its members go to the top level themselves
            seen.insert(step);
        }
        shown.insert(r.Id, cycle ? 0 : parent);
    }
    return shown;
}
