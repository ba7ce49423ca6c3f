#include "importer/tf_status.h"

#include "controls/formlookup.h"
#include "controls/formplacement.h"
#include "mainwindow/tf_main.h"

#include <QApplication>
#include <QHideEvent>
#include <QShowEvent>

TF_Status *F_Status = nullptr;

namespace {
const QString section = QStringLiteral("TF_Status");
}

TF_Status::TF_Status(QWidget *parent)
    : QDialog(parent ? parent : F_Main, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setupUi(this);
    setObjectName(FormObjectName(u"TF_Status"));
    if (!F_Status)
        F_Status = this;
}

TF_Status::~TF_Status()
{
    if (F_Status == this)
        F_Status = nullptr;
}

void TF_Status::ShowProgress(const QString &Titel, int Position, int Total, const QString &Action)
{
    L_Titel->setText(Titel);
    L_Counter->setText(QString::number(Position) + QLatin1Char('/') + QString::number(Total));
    L_Action->setText(Action);
    if (isVisible())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TF_Status::FormShow()
{
    // Centred over its owner until the user has placed it somewhere.
    RestoreFormPlacement(this, section, Placement::PositionOnly);
}

void TF_Status::FormHide()
{
    SaveFormPlacement(this, section, Placement::PositionOnly);
}

void TF_Status::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_Status::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}
