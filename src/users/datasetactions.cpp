/*
 * Builds the editing toolbar of an administration window and links a grid to its dataset model.
 * Each action calls its Dataset member through run(), which catches and reports errors, commits
 * after a write and then re-enables the actions. The dataset's stateChanged signal also re-enables
 * them.
 */
#include "users/datasetactions.h"

#include "platform/db/databaseerror.h"
#include "platform/db/dataset.h"
#include "platform/db/datasettablemodel.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"

#include <QAction>
#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolBar>

DatasetActions::DatasetActions(
    db::Dataset *dataset, db::Transaction *transaction, QBoxLayout *place, QWidget *window)
    : QObject(window)
    , m_dataset(dataset)
    , m_transaction(transaction)
    , m_window(window)
{
    ToolBar = new QToolBar(window);
    place->addWidget(ToolBar);
    const auto add
        = [this](const char *name, const QString &text, void (db::Dataset::*operation)()) {
              QAction *action = ToolBar->addAction(text);
              action->setObjectName(QString::fromLatin1(name));
              // Every button goes through run(), so all five share the same error handling and
              // commit rule.
              connect(action, &QAction::triggered, this, [this, operation] { run(operation); });
              return action;
          };
    A_Insert = add("A_Insert", QStringLiteral("Neu"), &db::Dataset::insert);
    A_Delete = add("A_Delete", QStringLiteral("Löschen"), &db::Dataset::deleteRecord);
    A_Edit = add("A_Edit", QStringLiteral("Bearbeiten"), &db::Dataset::edit);
    A_Post = add("A_Post", QStringLiteral("Speichern"), &db::Dataset::post);
    A_Cancel = add("A_Cancel", QStringLiteral("Abbrechen"), &db::Dataset::cancel);
    connect(dataset, &db::Dataset::stateChanged, this, &DatasetActions::updateActions);
    updateActions();
}

void DatasetActions::updateActions()
{
    const db::Dataset::State state = m_dataset->state();
    const bool browsing = state == db::Dataset::Browse;
    // Any other state enables none of the five actions.
    const bool editing = state == db::Dataset::Edit || state == db::Dataset::Insert;
    A_Insert->setEnabled(browsing);
    // Delete and edit need a current row, so an empty dataset in Browse offers only insert.
    A_Delete->setEnabled(browsing && !m_dataset->isEmpty());
    A_Edit->setEnabled(browsing && !m_dataset->isEmpty());
    A_Post->setEnabled(editing);
    A_Cancel->setEnabled(editing);
}

void DatasetActions::run(void (db::Dataset::*operation)())
{
    try {
        (m_dataset->*operation)();
        // Only post and deleteRecord write to the server; insert, edit and cancel change only the
        // dataset's local state.
        const bool written
            = operation == &db::Dataset::post || operation == &db::Dataset::deleteRecord;
        // With no transaction, or none active, nothing is committed here.
        if (written && m_transaction && m_transaction->inTransaction())
            m_transaction->commitRetaining();
    } catch (const db::Abort &) {
        // A handler refused the operation and has said why, or chose to say nothing.
    } catch (const db::DatabaseError &error) {
        dialogs::ShowMessage(error.message(), m_window);
    } catch (const std::exception &error) {
        dialogs::ShowMessage(QString::fromUtf8(error.what()), m_window);
    }
    // This also runs after a caught error, because the failed operation may have left the dataset
    // in Edit or Insert.
    updateActions();
}

void LinkGridToDataset(QTableView *grid, db::DataSetTableModel *model)
{
    grid->setModel(model);
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
        [model](const QModelIndex &current) {
            // The row comparisons in this lambda and the next one stop the two connections from
            // calling each other back and forth.
            if (current.isValid() && current.row() != model->currentRow())
                model->setCurrentRow(current.row());
        });
    QObject::connect(model, &db::DataSetTableModel::currentRowChanged, grid, [grid](int row) {
        // Row -1 (no current record) leaves the grid's selection as it is.
        if (row >= 0 && grid->currentIndex().row() != row)
            grid->selectRow(row);
    });
    // Columns are as wide as what they show (the caption and the rows fetched so far), so names
    // and dates are read whole.
    const auto fit = [grid] { grid->resizeColumnsToContents(); };
    QObject::connect(model, &QAbstractItemModel::modelReset, grid, fit);
    // Rows fetched later widen the columns again.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, grid, fit);
    fit();
}
