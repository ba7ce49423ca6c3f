#pragma once

#include "ui_tf_structurecreate.h"

#include <QDialog>

// Re-creates the empty folder of every catalogued directory below a chosen root (for example on
// a new disk after a loss), which then becomes the archive root; the directories are afterwards
// filled by restores from their media.
class TF_StructureCreate
    : public QDialog
    , public Ui::TF_StructureCreate
{
    Q_OBJECT

public:
    explicit TF_StructureCreate(QWidget *parent = nullptr);
    ~TF_StructureCreate() override;

    void B_ErzeugenClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

extern TF_StructureCreate *F_StructureCreate;
