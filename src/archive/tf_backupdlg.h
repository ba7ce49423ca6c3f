#pragma once

#include "ui_tf_backupdlg.h"

#include <QDialog>

// Asks for the target folder, the name and the description of a backup medium. Returns OK from
// "Starten" only when the target folder exists.
class TF_BackupDlg
    : public QDialog
    , public Ui::TF_BackupDlg
{
    Q_OBJECT

public:
    explicit TF_BackupDlg(QWidget *parent = nullptr);
    ~TF_BackupDlg() override;

    void B_StartClick();
    void B_AbbrechenClick();
    void B_DesktopClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

extern TF_BackupDlg *F_BackupDlg;
