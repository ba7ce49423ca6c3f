#pragma once

#include "ui_tf_msgfinalizedir.h"

#include <QDialog>

// Progress window shown while a full archive directory gets its previews and its HTML index.
// It has no behaviour of its own: the archive functions set its hint and drive its bar.
class TF_MsgFinalizeDir
    : public QDialog
    , public Ui::TF_MsgFinalizeDir
{
    Q_OBJECT

public:
    explicit TF_MsgFinalizeDir(QWidget *parent = nullptr);
    ~TF_MsgFinalizeDir() override;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_MsgFinalizeDir *F_MsgFinalizeDir;
