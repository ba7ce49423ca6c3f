#include "database/tf_progressdialog.h"

#include "ui_tf_progressdialog.h"

TF_ProgressDialog *F_ProgressDialog = nullptr;

TF_ProgressDialog::TF_ProgressDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TF_ProgressDialog>())
{
    ui->setupUi(this);
    ProgressBar1 = ui->ProgressBar1;
    if (!F_ProgressDialog)
        F_ProgressDialog = this;
}

TF_ProgressDialog::~TF_ProgressDialog()
{
    if (F_ProgressDialog == this)
        F_ProgressDialog = nullptr;
}
