#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TF_Usergroups;
}
namespace db {
class DataSetTableModel;
}
class DatasetActions;
class QHideEvent;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTableView;

// The user groups: a grid of the group names over IBDS_Groups and an edit of the current one.
class TF_Usergroups : public QDialog
{
    Q_OBJECT

public:
    explicit TF_Usergroups(QWidget *parent = nullptr);
    ~TF_Usergroups() override;

    void FormShow();
    void FormHide();
    void B_CloseClick();

    QTableView *DBGrid1;
    QLineEdit *E_GroupName;
    QPushButton *B_Close;
    DatasetActions *Actions = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Ui::TF_Usergroups> ui;
    db::DataSetTableModel *m_model = nullptr;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_Usergroups *F_Usergroups;
