#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TF_ProgressDialog;
}
class QProgressBar;

// A plain progress window for long database work (schema update, viewer); callers drive its bar.
class TF_ProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TF_ProgressDialog(QWidget *parent = nullptr);
    ~TF_ProgressDialog() override;

    QProgressBar *ProgressBar1;

private:
    std::unique_ptr<Ui::TF_ProgressDialog> ui;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_ProgressDialog *F_ProgressDialog;
