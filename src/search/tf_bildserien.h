#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>

namespace Ui {
class TF_BildSerien;
}
namespace db {
class DataSetTableModel;
}
class QAction;
class QLabel;
class ShownListRefresh;
class QTableView;
class QTimer;

// The picture series ("BildSerien"): the series the user may see that hold more than one
// picture; opens one or several series as search result, all pictures from a series on, jumps
// to a series among all pictures, and renames a series. Always on top.
class TF_BildSerien : public QMainWindow
{
    Q_OBJECT

public:
    explicit TF_BildSerien(QWidget *parent = nullptr);
    ~TF_BildSerien() override;

    void A_OpenExecute(); // TB_OpenClick
    void A_RenameExecute();
    void A_CloseExecute();
    void A_AllPicsHereExecute();
    void A_AllPicsFromHereExecute();

    // Type-ahead: Backspace clears, a character from "0" to "z" extends the text and moves to
    // the first series that begins with it; the timer clears it a second after the last key.
    void cxtv_BildSerienKeyDown(int Key);
    void cxtv_BildSerienKeyPress(QChar Key);
    void Timer1Timer();

    void FormShow();
    void FormHide();

    // The series of the current row (none for the group without a series).
    std::optional<QString> CurrentSeries() const;

    QString alphapos;
    QTableView *cxtv_BildSerien;
    QLabel *L_Empty;
    QTimer *Timer1;
    QAction *A_Open, *A_Rename, *A_Close, *A_AllPicsHere, *A_AllPicsFromHere;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openSeriesList();
    // The list read again, the current series kept.
    void rereadSeriesList();
    void showSearchResult(const QStringList &statement);
    void setStatus(const QString &text);
    void updateEmptyText();

    std::unique_ptr<Ui::TF_BildSerien> ui;
    db::DataSetTableModel *m_model = nullptr;
    ShownListRefresh *m_refresh = nullptr;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_BildSerien *F_BildSerien;
