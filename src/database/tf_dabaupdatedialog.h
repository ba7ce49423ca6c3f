#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TF_DaBaUpdateDialog;
}
class QLabel;

// Shown while other users keep the catalogue open and a schema update is due. It holds no logic
// of its own: "Weiter" accepts (check again), "Programmende" rejects.
class TF_DaBaUpdateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TF_DaBaUpdateDialog(QWidget *parent = nullptr);
    ~TF_DaBaUpdateDialog() override;

    QLabel *L_UserCount;

private:
    std::unique_ptr<Ui::TF_DaBaUpdateDialog> ui;
};

// The one instance, created third at start-up (null before and after).
extern TF_DaBaUpdateDialog *F_DaBaUpdateDialog;
