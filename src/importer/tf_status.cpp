/*
 * Runs the always-on-top progress window. Start resets CancelRequested and shows the window, and
 * Progress and ShowProgress update the counter and action texts. The position is restored on every
 * show and saved on every hide. The cancel button, the close box and Esc only set CancelRequested;
 * the window stays until the work hides it.
 */
#include "importer/tf_status.h"

#include "controls/formplacement.h"

#include <QCloseEvent>

TF_Status *F_Status = nullptr;

TF_Status::TF_Status(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    // With CustomizeWindowHint and only WindowTitleHint, the title bar shows just the title,
    // without close or system-menu buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
        | Qt::CustomizeWindowHint);
    // The button stays hidden until Start offers it for cancellable work.
    B_Abbrechen->hide();
    connect(B_Abbrechen, &QPushButton::clicked, this, [this] {
        CancelRequested = true;
        // Disabling the button after the first press keeps closeEvent and reject from clicking it
        // again.
        B_Abbrechen->setEnabled(false);
        L_Action->setText(QStringLiteral("wird abgebrochen …"));
    });
    FormCreate();
    if (!F_Status)
        F_Status = this;
}

TF_Status::~TF_Status()
{
    if (F_Status == this)
        F_Status = nullptr;
}

void TF_Status::FormCreate()
{
    // The placement file lies in the application data folder (FormPlacementFile).
}

void TF_Status::FormShow()
{
    RestoreFormPlacement(this, QStringLiteral("TF_Status"), Placement::PositionOnly);
}

void TF_Status::FormHide()
{
    SaveFormPlacement(this, QStringLiteral("TF_Status"), Placement::PositionOnly);
}

void TF_Status::Start(const QString &Titel, int Total, bool Cancellable)
{
    CancelRequested = false;
    L_Titel->setText(Titel);
    // The counter starts at the first step, for example "1/10" for a Total of 10.
    L_Counter->setText(QStringLiteral("1/") + QString::number(Total));
    L_Action->clear();
    B_Abbrechen->setVisible(Cancellable);
    B_Abbrechen->setEnabled(Cancellable);
    show();
    raise();
}

void TF_Status::ShowProgress(const QString &Titel, int Position, int Total, const QString &Action)
{
    L_Titel->setText(Titel);
    Progress(Position, Total, Action);
}

void TF_Status::Progress(int Position, int Total, const QString &Action)
{
    L_Counter->setText(QString::number(Position) + QLatin1Char('/') + QString::number(Total));
    // After a cancel request, "wird abgebrochen …" stays instead of the next action text.
    if (!CancelRequested)
        L_Action->setText(Action);
}

void TF_Status::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TF_Status::hideEvent(QHideEvent *event)
{
    FormHide();
    QDialog::hideEvent(event);
}

void TF_Status::closeEvent(QCloseEvent *event)
{
    // Closing the window while cancellable work runs asks it to stop; the work hides it.
    if (B_Abbrechen->isVisible() && B_Abbrechen->isEnabled())
        B_Abbrechen->click();
    // The close is ignored in every case, so the window stays until the work hides it.
    event->ignore();
}

void TF_Status::reject()
{
    // Esc does the same as closing.
    if (B_Abbrechen->isVisible() && B_Abbrechen->isEnabled())
        B_Abbrechen->click();
}
