#pragma once

#include <QPoint>
#include <QWidget>

#include <memory>

namespace Ui {
class TF_AdditionalWords;
}
namespace db {
class DataSetTableModel;
}
class DatasetActions;
class QHideEvent;
class QLabel;
class QLineEdit;
class QShowEvent;
class QTableView;

// The additional words: a list of ready-made keywords kept in the catalogue. A double click
// toggles the current word in the current picture's keywords; the word can also be dragged (as
// text, with L_Drag as the drag source) onto the main window's keyword memo or quick search.
// Each user keeps an own list unless the shared setting lets every user see every word.
class TF_AdditionalWords : public QWidget
{
    Q_OBJECT

public:
    explicit TF_AdditionalWords(QWidget *parent = nullptr);
    ~TF_AdditionalWords() override;

    void FormCreate();
    // Opens the list for the logged-in user (re-read at every show).
    void FormShow();
    // Makes the edits of the list durable and closes it.
    void FormHide();
    void cxtv_StichworteDblClick();
    // Left button below the column header: a drag of the current word may begin once the mouse
    // moved by the system's drag distance. Returns whether a drag is pending.
    bool cxtv_StichworteMouseDown(Qt::MouseButton Button, const QPoint &GridPos);
    void cxtv_StichworteMouseUp();
    // Starts the pending drag when the mouse moved far enough; returns whether it started.
    bool cxtv_StichworteMouseMove(const QPoint &GridPos);
    bool dragPending() const { return m_dragPending; }

    // The word of the current row; empty when the list is closed or empty.
    QString CurrentWord() const;

    QTableView *cxtv_Stichworte;
    QLineEdit *E_Word;
    QLabel *L_Drag;
    QLabel *L_Empty; // "Keine Stichworte" over the empty grid
    DatasetActions *Actions = nullptr;

    // Rows this close to the top of the grid belong to its column header.
    static constexpr int HeaderHeight = 16;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateEmptyText();
    // Reads the list for the logged-in user.
    void OpenList();
    // Posts a word still being typed.
    void KeepTypedWord();
    // The word of the current row is empty or only blanks.
    bool WordIsEmpty() const;

    std::unique_ptr<Ui::TF_AdditionalWords> ui;
    db::DataSetTableModel *m_model = nullptr;
    bool m_dragPending = false;
    QPoint m_dragStart;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_AdditionalWords *F_AdditionalWords;
