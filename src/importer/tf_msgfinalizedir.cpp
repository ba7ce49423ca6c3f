/*
 * Sets up the progress window's form; destroying the registered instance resets F_MsgFinalizeDir
 * to null.
 */
#include "tf_msgfinalizedir.h"

TF_MsgFinalizeDir *F_MsgFinalizeDir = nullptr;

TF_MsgFinalizeDir::TF_MsgFinalizeDir(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
}

TF_MsgFinalizeDir::~TF_MsgFinalizeDir()
{
    if (F_MsgFinalizeDir == this)
        F_MsgFinalizeDir = nullptr;
}
