/*
 * Confirms the target file for copying a picture back. OK accepts only when E_DestFile is
 * non-empty and its folder exists; otherwise it warns and leaves the dialog open.
 */
#include "importer/tf_copytoorglocation.h"

#include "platform/dialogs/dialogs.h"

#include <QDir>
#include <QFileInfo>

TF_CopyToOrgLocation *F_CopyToOrgLocation = nullptr;

TF_CopyToOrgLocation::TF_CopyToOrgLocation(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(QStringLiteral("F_CopyToOrgLocation"));
    connect(B_OK, &QPushButton::clicked, this, &TF_CopyToOrgLocation::B_OKClick);
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (!F_CopyToOrgLocation)
        F_CopyToOrgLocation = this;
}

TF_CopyToOrgLocation::~TF_CopyToOrgLocation()
{
    if (F_CopyToOrgLocation == this)
        F_CopyToOrgLocation = nullptr;
}

void TF_CopyToOrgLocation::B_OKClick()
{
    const QFileInfo target(E_DestFile->text());
    // absoluteDir resolves a relative name against the current directory. Only the folder is
    // checked, so the file itself may not exist yet.
    if (!E_DestFile->text().isEmpty() && target.absoluteDir().exists()) {
        accept();
        return;
    }
    dialogs::MessageDlg(QStringLiteral("Der Pfad ist nicht vorhanden!"), dialogs::MsgType::Warning,
        dialogs::Buttons::Ok, this);
}
