/*
 * Runs the dialog that asks where a backup goes. Starten accepts once the target field, trimmed,
 * names an existing folder, or a missing absolute folder that the user agrees to have made and
 * that is then created; otherwise it warns with the cause it found and logs it. Abbrechen rejects,
 * the desktop button fills in the desktop folder, and each non-spontaneous show and hide restores
 * or saves the window position under the name TF_BackupDlg.
 */
#include "tf_backupdlg.h"

#include "archive/archivewindows.h"
#include "controls/formplacement.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/paths/writefailure.h"

#include <QDir>
#include <QFileInfo>
#include <QShowEvent>
#include <QStandardPaths>

TF_BackupDlg *F_BackupDlg = nullptr;

TF_BackupDlg::TF_BackupDlg(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    archive::ConnectFolderButton(DE_Ziel_Button, DE_Ziel, this);
    connect(B_Start, &QPushButton::clicked, this, &TF_BackupDlg::B_StartClick);
    connect(B_Abbrechen, &QPushButton::clicked, this, &TF_BackupDlg::B_AbbrechenClick);
    connect(B_Desktop, &QPushButton::clicked, this, &TF_BackupDlg::B_DesktopClick);
    say(2, QStringLiteral("[M03 0001] Formular BackupDlg erzeugt"));
}

TF_BackupDlg::~TF_BackupDlg()
{
    // Only resets the global when it still points to this dialog, so a different instance held
    // there is left alone.
    if (F_BackupDlg == this)
        F_BackupDlg = nullptr;
}

void TF_BackupDlg::B_StartClick()
{
    // The trimmed text is written back because the backup reads DE_Ziel after acceptance, so it
    // uses the same path that was checked here.
    const QString target = DE_Ziel->text().trimmed();
    if (target != DE_Ziel->text())
        DE_Ziel->setText(target); // the backup writes where the field says
    if (!target.isEmpty() && QFileInfo(target).isDir()) {
        accept();
        return;
    }
    // A medium folder that is not there yet (a new folder for the next DVD) is made on request.
    QString cause;
    // Only an absolute path that does not exist at all is offered for creation; an empty field, a
    // relative path or an existing non-folder falls through to the warning with no cause.
    if (!target.isEmpty() && !QFileInfo::exists(target) && QDir::isAbsolutePath(target)) {
        if (dialogs::MessageDlg(
                QStringLiteral("Der Ordner %1 existiert nicht.\nSoll er angelegt werden?").arg(target),
                dialogs::MsgType::Confirmation, dialogs::Buttons::YesNo, this)
            != dialogs::Answer::Yes)
            return;
        const int error = paths::makeFolders(target);
        if (error == 0) {
            say(1, QStringLiteral("[M08 0060] Zielordner für Backup angelegt: ") + target);
            accept();
            return;
        }
        // The error code from makeFolders becomes a readable cause that both the warning and the
        // log line below append.
        cause = paths::classifyWriteFailure(target, error).text();
    }
    dialogs::MessageDlg(QStringLiteral("Das Ziel ist nicht verfügbar")
            + (cause.isEmpty() ? QString() : QLatin1Char('\n') + cause),
        dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
    say(0,
        QStringLiteral("[M08 0019] Backup nicht möglich: Das Ziel ist nicht verfügbar")
            + (cause.isEmpty() ? QString() : QStringLiteral(" - ") + cause));
}

void TF_BackupDlg::B_AbbrechenClick()
{
    say(2, QStringLiteral("[M08 0023] Backup abgebrochen"));
    reject();
}

void TF_BackupDlg::B_DesktopClick()
{
    // The desktop folder is created when it is missing before it is offered as the target.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QDir().mkpath(desktop);
    DE_Ziel->setText(paths::withTrailingDelimiter(desktop));
    say(1, QStringLiteral("[M08 0022] Zielordner für Backup auf dem Desktop erstellt"));
}

void TF_BackupDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimized window; only
    // shows made by the program restore the placement and log.
    if (event->spontaneous())
        return;
    RestoreFormPlacement(this, QStringLiteral("TF_BackupDlg"), Placement::PositionOnly);
    say(2, QStringLiteral("[M08 0020] Fenster Backup geöffnet"));
}

void TF_BackupDlg::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    SaveFormPlacement(this, QStringLiteral("TF_BackupDlg"), Placement::PositionOnly);
    say(2, QStringLiteral("[M08 0021] Fenster Backup geschlossen"));
}
