#pragma once

#include <functional>

class QAbstractItemModel;
class QObject;

// A view that keeps what it drew for a row under the row's picture id (a decoded preview, the
// plain keywords) draws a row anew once its values change (a turned preview, edited words), and
// every row anew after the model was reset: Forget is called with the id of every changed row,
// ForgetAll on a reset. The id is the Qt::UserRole value of column IdColumn.
void ForgetChangedRows(const QAbstractItemModel *Model, int IdColumn, QObject *Context,
    std::function<void(int Id)> Forget, std::function<void()> ForgetAll);
