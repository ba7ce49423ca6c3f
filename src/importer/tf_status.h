#pragma once

#include "ui_tf_status.h"

#include <QDialog>

// The small status window of long work (exports, the mail hand-off): a title, the position as
// "position/total" and the current action. It stays on top and keeps its position in the window
// placement file.
class TF_Status
    : public QDialog
    , public Ui::TF_Status
{
    Q_OBJECT

public:
    explicit TF_Status(QWidget *parent = nullptr);
    ~TF_Status() override;

    // Sets the three texts at once; the counter reads "Position/Total".
    void ShowProgress(const QString &Titel, int Position, int Total, const QString &Action);

    void FormShow();
    void FormHide();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_Status *F_Status;
