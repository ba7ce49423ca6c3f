/*
 * Wraps the place-choice dialog that setupUi builds. Its three buttons end it with Accepted,
 * Rejected or YesToAll, and the checked radio item maps to the index 0, 1 or 2.
 */
#include "tf_alternativeplacesdialog.h"

TF_AlternativePlacesDialog *F_AlternativePlacesDialog = nullptr;

TF_AlternativePlacesDialog::TF_AlternativePlacesDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    connect(B_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(B_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    // done(YesToAll) makes exec() return 10, a result distinct from Accepted and Rejected.
    connect(B_OKAll, &QPushButton::clicked, this, [this] { done(YesToAll); });
}

TF_AlternativePlacesDialog::~TF_AlternativePlacesDialog()
{
    if (F_AlternativePlacesDialog == this)
        F_AlternativePlacesDialog = nullptr;
}

int TF_AlternativePlacesDialog::ItemIndex() const
{
    if (Item1->isChecked())
        return 1;
    if (Item2->isChecked())
        return 2;
    // When neither Item1 nor Item2 is checked, the result is 0 (keep).
    return 0;
}

void TF_AlternativePlacesDialog::setItemIndex(int index)
{
    (index == 1 ? Item1 : index == 2 ? Item2 : Item0)->setChecked(true);
}
