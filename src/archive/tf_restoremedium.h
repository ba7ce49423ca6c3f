#pragma once

#include "archive/restorework.h"
#include "ui_tf_restoremedium.h"

#include <QDialog>

// Restores the pictures linked to one backup medium into the archive folder of the directory
// selected in the archive structure window.
class TF_RestoreMedium
    : public QDialog
    , public Ui::TF_RestoreMedium
{
    Q_OBJECT

public:
    explicit TF_RestoreMedium(QWidget *parent = nullptr);
    ~TF_RestoreMedium() override;

    void B_OKClick();
    // The controls the restore work reports in.
    archive::RestoreControls Controls();

    // AM_ID of the medium to restore, set by the caller.
    int ArchivmediumID = 0;

protected:
    void showEvent(QShowEvent *event) override;
};

extern TF_RestoreMedium *F_RestoreMedium;
