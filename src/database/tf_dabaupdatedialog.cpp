/*
 * Builds the dialog from its generated form, exposes its user-count label, and registers only the
 * first instance in the global pointer, which the destructor clears again.
 */
#include "database/tf_dabaupdatedialog.h"

#include "ui_tf_dabaupdatedialog.h"

TF_DaBaUpdateDialog *F_DaBaUpdateDialog = nullptr;

TF_DaBaUpdateDialog::TF_DaBaUpdateDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TF_DaBaUpdateDialog>())
{
    ui->setupUi(this);
    L_UserCount = ui->L_UserCount;
    if (!F_DaBaUpdateDialog)
        F_DaBaUpdateDialog = this;
}

TF_DaBaUpdateDialog::~TF_DaBaUpdateDialog()
{
    if (F_DaBaUpdateDialog == this)
        F_DaBaUpdateDialog = nullptr;
}
