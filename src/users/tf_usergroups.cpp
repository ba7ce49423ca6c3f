/*
 * Lists and edits the user groups: the grid and the name edit are bound to DM->DS_Groups, and a
 * DatasetActions toolbar works on IBDS_Groups within T_Bild. A show the program asks for opens
 * IBDS_Groups if needed and restores the window placement; a hide the program asks for saves it
 * under the same key.
 */
#include "users/tf_usergroups.h"

#include "database/tdm.h"
#include "platform/log/log.h"
#include "platform/db/datasettablemodel.h"
#include "platform/db/fieldlink.h"
#include "users/datasetactions.h"
#include "controls/formplacement.h"

#include "ui_tf_usergroups.h"

#include <QHideEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>

TF_Usergroups *F_Usergroups = nullptr;

TF_Usergroups::TF_Usergroups(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TF_Usergroups>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_Usergroups"));
    DBGrid1 = ui->DBGrid1;
    E_GroupName = ui->E_GroupName;
    B_Close = ui->B_Close;
    connect(B_Close, &QPushButton::clicked, this, &TF_Usergroups::B_CloseClick);
    // Without DM the form is built with nothing bound and no toolbar, and Actions stays null.
    if (DM) {
        new db::LineEditLink(E_GroupName, &DM->DS_Groups, QStringLiteral("UG_GROUPNAME"));
        m_model = new db::DataSetTableModel(&DM->DS_Groups, this);
        m_model->setColumns({ QStringLiteral("UG_GROUPNAME") }, { QStringLiteral("Gruppenname") });
        LinkGridToDataset(DBGrid1, m_model);
        // The text set here is the German notice that a group of that name exists already.
        Actions = new DatasetActions(&DM->IBDS_Groups, &DM->T_Bild, ui->toolbarLayout, this);
        Actions->DuplicateText
            = QStringLiteral("Eine Gruppe mit diesem Namen gibt es bereits. Bitte einen anderen "
                             "Gruppennamen wählen.");
    }
    say(2, QStringLiteral("[M03 0001] Formular UserGroups erzeugt"));
    if (!F_Usergroups)
        F_Usergroups = this;
}

TF_Usergroups::~TF_Usergroups()
{
    if (F_Usergroups == this)
        F_Usergroups = nullptr;
}

void TF_Usergroups::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_Usergroups::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TF_Usergroups::FormShow()
{
    if (DM && !DM->IBDS_Groups.active())
        DM->IBDS_Groups.open();
    // Restore and save both use the key "TF_Usergroups"; they must name the same key for the
    // placement to come back.
    RestoreFormPlacement(this, QStringLiteral("TF_Usergroups"));
}

void TF_Usergroups::FormHide()
{
    SaveFormPlacement(this, QStringLiteral("TF_Usergroups"));
}

void TF_Usergroups::B_CloseClick()
{
    accept();
}
