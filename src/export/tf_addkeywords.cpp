#include "export/tf_addkeywords.h"

TF_AddKeywords *F_AddKeywords = nullptr;

TF_AddKeywords::TF_AddKeywords(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    if (!F_AddKeywords)
        F_AddKeywords = this;
}

TF_AddKeywords::~TF_AddKeywords()
{
    if (F_AddKeywords == this)
        F_AddKeywords = nullptr;
}
