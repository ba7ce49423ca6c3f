#pragma once

#include "ui_tf_status.h"

#include <QDialog>

#include <atomic>

// Small window that shows how far a long piece of work is: a title, the position among the
// total ("3/10") and what is being done. Stays on top, centred over its owner. Work that can be
// stopped shows the button "Abbrechen" and asks CancelRequested between its steps.
class TF_Status
    : public QDialog
    , public Ui::TF_Status
{
    Q_OBJECT

public:
    explicit TF_Status(QWidget *parent = nullptr);
    ~TF_Status() override;

    void FormCreate();
    void FormShow();
    void FormHide();

    // Shows the window for a piece of work; with Cancellable the button "Abbrechen" is offered
    // and CancelRequested starts false.
    void Start(const QString &Titel, int Total, bool Cancellable);
    // Sets the three texts at once; the counter reads "Position/Total".
    void ShowProgress(const QString &Titel, int Position, int Total, const QString &Action);
    // Counter "Position/Total" and the action text.
    void Progress(int Position, int Total, const QString &Action);

    // Set by "Abbrechen" (and by closing the window while cancellable work runs); read from
    // any thread.
    std::atomic_bool CancelRequested { false };

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_Status *F_Status;
