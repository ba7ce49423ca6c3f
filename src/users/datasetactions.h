#pragma once

#include <QObject>

class QAction;
class QTableView;
class QBoxLayout;
class QToolBar;
class QWidget;

namespace db {
class Dataset;
class DataSetTableModel;
class Transaction;
} // namespace db

// The insert, delete, edit, post and cancel buttons over one dataset, as the administration
// windows show them above their grid. A handler that aborts an operation stays silent; a server
// error is shown in German and leaves the row as it is. With a transaction given,
// a row posted or deleted without error is committed (retaining) at once, so that the other
// workstations see it; without one, the dataset's own handlers decide when to commit.
class DatasetActions : public QObject
{
    Q_OBJECT

public:
    DatasetActions(
        db::Dataset *dataset, db::Transaction *transaction, QBoxLayout *place, QWidget *window);

    QAction *A_Insert;
    QAction *A_Delete;
    QAction *A_Edit;
    QAction *A_Post;
    QAction *A_Cancel;
    QToolBar *ToolBar;

    // Enables the actions that fit the dataset's state.
    void updateActions();

    // What the window says when a posted value already exists where it must be unique (a group
    // name, a user name); a general German text when empty.
    QString DuplicateText;

private:
    void run(void (db::Dataset::*operation)());

    db::Dataset *m_dataset;
    db::Transaction *m_transaction;
    QWidget *m_window;
};

// Shows the model in the grid and keeps the grid's current row and the dataset's cursor together.
void LinkGridToDataset(QTableView *grid, db::DataSetTableModel *model);
