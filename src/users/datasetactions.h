#pragma once

#include <QObject>

class QAction;
class QBoxLayout;
class QToolBar;
class QWidget;

namespace db {
class Dataset;
}

// The insert, delete, edit, post and cancel buttons over one dataset, as the administration
// windows show them above their grid. A handler that aborts an operation stays silent; a server
// error is shown as the server's message and leaves the row as it is.
class DatasetActions : public QObject
{
    Q_OBJECT

public:
    DatasetActions(db::Dataset *dataset, QBoxLayout *place, QWidget *window);

    QAction *A_Insert;
    QAction *A_Delete;
    QAction *A_Edit;
    QAction *A_Post;
    QAction *A_Cancel;
    QToolBar *ToolBar;

    // Enables the actions that fit the dataset's state.
    void updateActions();

private:
    void run(void (db::Dataset::*operation)());

    db::Dataset *m_dataset;
    QWidget *m_window;
};
