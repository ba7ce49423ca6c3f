/*
 * Connects a model's change and reset signals to the caller's forget callbacks, with Context
 * bounding how long the connections last.
 */
#include "controls/rowcache.h"

#include <QAbstractItemModel>

void ForgetChangedRows(const QAbstractItemModel *Model, int IdColumn, QObject *Context,
    std::function<void(int Id)> Forget, std::function<void()> ForgetAll)
{
    QObject::connect(Model, &QAbstractItemModel::dataChanged, Context,
        [Model, IdColumn, Forget](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
            // Every row in the changed range is forgotten, whichever columns changed: rows 3 to 5
            // call Forget three times.
            for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                Forget(Model->index(row, IdColumn).data(Qt::UserRole).toInt());
        });
    QObject::connect(Model, &QAbstractItemModel::modelReset, Context, ForgetAll);
}
