#include "tf_restoremedium.h"

#include "archive/archivewindows.h"
#include "archive/restorework.h"
#include "database/tdm.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"

#include <QShowEvent>

TF_RestoreMedium *F_RestoreMedium = nullptr;

TF_RestoreMedium::TF_RestoreMedium(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    archive::ConnectFolderButton(DE_Quelle_Button, DE_Quelle, this);
    archive::OnClickReported(
        B_OK, this, [this] { B_OKClick(); }, [this] { Panel1->hide(); });
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TF_RestoreMedium::~TF_RestoreMedium()
{
    if (F_RestoreMedium == this)
        F_RestoreMedium = nullptr;
}

void TF_RestoreMedium::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    L_Result->hide();
    B_Cancel->setText(QStringLiteral("Abbrechen"));
}

void TF_RestoreMedium::B_OKClick()
{
    db::Query &pictures = DM->IBQ_BilderAufMedium;
    pictures.close();
    pictures.paramByName(QStringLiteral("ArchivmediumID")).setValue(ArchivmediumID);
    QStringList names;
    for (pictures.execQuery(); !pictures.eof(); pictures.next())
        names << paths::safeFileName(pictures.fieldByName(QStringLiteral("B_FILENAME")).asString());
    pictures.close();
    archive::RunRestore({ this, DE_Quelle, L_Result, Panel1, Label4, ProgressBar1, B_Cancel },
        names,
        { QStringLiteral("Falsches Medium oder Quellverzeichnis"),
            QStringLiteral("[M08 0033] Restore: Falsche Backupquelle"),
            QStringLiteral("[M08 0055] Restore Medium ID: ") + QString::number(ArchivmediumID)
                + QStringLiteral(" gestartet"),
            QStringLiteral("Schließen"), true });
}
