/*
 * Runs the GPX import dialog. It takes a file name typed in or picked with the file chooser,
 * passes it to ImportGpxFile and writes each progress line the import reports into the memo. Each
 * non-spontaneous showing clears the previous import, remembering its folder for the next chooser.
 * The insert right is checked on every OK click, before anything is read. A successful import
 * relabels the cancel button "ENDE"; failures are reported in a message box and leave the label
 * unchanged.
 */
#include "geo/tf_gpximport.h"

#include "geo/gpximport.h"
#include "platform/db/databaseerror.h"
#include "platform/dialogs/dialogs.h"
#include "session/session.h"
#include "users/userrights.h"

#include "ui_tf_gpximport.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>

TF_GPXImport *F_GPXImport = nullptr;

TF_GPXImport::TF_GPXImport(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TF_GPXImport>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_GPXImport"));
    JvFilenameEdit2 = ui->JvFilenameEdit2;
    Memo1 = ui->Memo1;
    B_OK = ui->B_OK;
    B_Cancel = ui->B_Cancel;
    B_Browse = ui->B_Browse;
    connect(B_OK, &QPushButton::clicked, this, &TF_GPXImport::B_OKClick);
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(B_Browse, &QToolButton::clicked, this, &TF_GPXImport::B_BrowseClick);
    // The first dialog created becomes the global instance, and only that one clears it again on
    // destruction.
    if (!F_GPXImport)
        F_GPXImport = this;
}

TF_GPXImport::~TF_GPXImport()
{
    if (F_GPXImport == this)
        F_GPXImport = nullptr;
}

void TF_GPXImport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// The folder is taken before the field is cleared; if this were done after clearing, the chooser
// would lose the previous file's folder.
void TF_GPXImport::FormShow()
{
    // Every opening is a new import: the file and the lines of the one before are gone, the
    // button cancels again, and what the user types goes into the file field.
    if (!JvFilenameEdit2->text().trimmed().isEmpty())
        m_lastFolder = QFileInfo(JvFilenameEdit2->text().trimmed()).absolutePath();
    JvFilenameEdit2->clear();
    Memo1->clear();
    B_Cancel->setText(QStringLiteral("Abbruch"));
    JvFilenameEdit2->setFocus(Qt::OtherFocusReason);
}

void TF_GPXImport::B_BrowseClick()
{
    const QString typed = JvFilenameEdit2->text().trimmed();
    // The chooser opens in the folder of a typed name, or else in the remembered folder.
    // Cancelling the chooser returns an empty string and leaves the field unchanged.
    const QString chosen = dialogs::DialogService::instance().openFile(QStringLiteral("GPX Datei"),
        typed.isEmpty() ? m_lastFolder : QFileInfo(typed).absolutePath(),
        QStringLiteral("GPX Dateien (*.gpx);;Alle Dateien (*.*)"), this);
    if (!chosen.isEmpty())
        JvFilenameEdit2->setText(chosen);
}

void TF_GPXImport::B_OKClick()
{
    // The session must exist and allow inserts; otherwise nothing is read or written.
    if (!RightOrRefusal(CurrentSession && CurrentSession->User_Allow_Insert,
            QStringLiteral("Das Speichern von GPS-Tracks"), QStringLiteral("Einfügen / Ändern"), this))
        return;
    try {
        ImportGpxFile(
            JvFilenameEdit2->text(), [this](const QString &line) { Memo1->appendPlainText(line); });
        // The relabel is reached only when no exception was thrown, so the button reads "ENDE"
        // only after a successful import. FormShow sets it back to "Abbruch".
        B_Cancel->setText(QStringLiteral("ENDE"));
    } catch (const GpxError &e) {
        dialogs::MessageDlg(e.message(), dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
    } catch (const db::DatabaseError &e) {
        dialogs::MessageDlg(QStringLiteral("Der GPX-Import wurde abgebrochen, es wurde nichts "
                                           "gespeichert:\n%1")
                                .arg(e.message()),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
    } catch (const std::exception &e) {
        // Whatever else goes wrong with one file ends this import, not the program.
        dialogs::MessageDlg(QStringLiteral("Der GPX-Import wurde abgebrochen, es wurde nichts "
                                           "gespeichert:\n%1")
                                .arg(QString::fromLocal8Bit(e.what())),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
    }
}
