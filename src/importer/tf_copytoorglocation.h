#pragma once

#include "ui_tf_copytoorglocation.h"

#include <QDialog>

// Asks whether a picture found in the archive should be copied back to the folder it was
// imported from (originals kept in place); E_DestFile names the target file.
class TF_CopyToOrgLocation
    : public QDialog
    , public Ui::TF_CopyToOrgLocation
{
    Q_OBJECT

public:
    explicit TF_CopyToOrgLocation(QWidget *parent = nullptr);
    ~TF_CopyToOrgLocation() override;

    // OK closes the dialog only when the target's folder exists.
    void B_OKClick();
};

// The one instance (null before it is created and after it is destroyed).
extern TF_CopyToOrgLocation *F_CopyToOrgLocation;
