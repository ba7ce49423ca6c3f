#pragma once

#include "archive/restorework.h"
#include "ui_tf_restoredlg.h"

#include <QDialog>

// Restores every picture of the directory selected in the archive structure window from a
// backup folder.
class TF_RestoreDlg
    : public QDialog
    , public Ui::TF_RestoreDlg
{
    Q_OBJECT

public:
    explicit TF_RestoreDlg(QWidget *parent = nullptr);
    ~TF_RestoreDlg() override;

    void B_OKClick();
    // The controls the restore work reports in.
    archive::RestoreControls Controls();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

extern TF_RestoreDlg *F_RestoreDlg;
