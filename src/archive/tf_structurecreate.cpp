/*
 * Lets the user pick a root folder, then walks every row of the directory dataset and creates a
 * folder below that root for each row's directory, named through paths::safeFileName and skipping
 * rows whose directory is "/". The first folder that cannot be made stops the walk with a message
 * naming the cause; folders made before it stay. On success the chosen root replaces the stored
 * archive root setting when it names a different folder, the setup is written if the setup window
 * exists, and the dialog is accepted. Opening and closing are logged, and each opening by the
 * program refills the path from the setting.
 */
#include "tf_structurecreate.h"

#include "archive/archivewindows.h"
#include "database/tdm.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/paths/writefailure.h"
#include "settings/settingpaths.h"
#include "settings/tf_setup.h"

#include <QFileInfo>
#include <QShowEvent>

// The one global instance, cleared by the destructor only while it still points at that dialog.
TF_StructureCreate *F_StructureCreate = nullptr;

TF_StructureCreate::TF_StructureCreate(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setupUi(this);
    archive::ConnectFolderButton(E_Archivpfad_Button, E_Archivpfad, this);
    archive::OnClickReported(B_Erzeugen, this, [this] { B_ErzeugenClick(); });
    connect(B_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
}

TF_StructureCreate::~TF_StructureCreate()
{
    // A newer dialog stored in the global is left alone; only a pointer to this one is cleared.
    if (F_StructureCreate == this)
        F_StructureCreate = nullptr;
}

void TF_StructureCreate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, not from the program, so they neither
    // overwrite a path the user typed nor log a second opening.
    if (event->spontaneous())
        return;
    E_Archivpfad->setText(settings::settingPath(settings::PathSetting::ArchiveRoot));
    say(2, QStringLiteral("[M08 0024] Fenster Struktur neu erzeugen geöffnet"));
}

void TF_StructureCreate::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    say(2, QStringLiteral("[M08 0027] Fenster Struktur neu erzeugen geschlossen"));
}

void TF_StructureCreate::B_ErzeugenClick()
{
    // A relative folder lies in the application data folder, as in the settings.
    const QString root = paths::settingPath(E_Archivpfad->text().trimmed());
    // Checked after relative paths are resolved: a blank text, or one that names no existing
    // folder, stops before any folder is made.
    if (root.trimmed().isEmpty() || !QFileInfo(root).isDir()) {
        dialogs::MessageDlg(QStringLiteral("Angegebener Pfad nicht erreichbar"),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        say(0, QStringLiteral("[E08 0001] Struktur erzeugen: Angebener Pfad nicht erreichbar"));
        return;
    }
    // With the trailing delimiter in place, each directory is appended by plain concatenation.
    const QString base = paths::withTrailingDelimiter(root);
    db::Dataset &dirs = DM->IBDS_Dirs;
    // The loop moves the dataset's shared cursor and leaves it past the last row.
    if (!dirs.active())
        dirs.open();
    for (dirs.first(); !dirs.eof(); dirs.next()) {
        // Reads the directory of the current row, so it must come after the cursor has moved.
        const QString directory = archive::CurrentDirDirectory();
        // A medium imported in place has no folder of its own in the archive.
        if (directory == QLatin1String("/"))
            continue;
        const QString folder = base + paths::safeFileName(directory);
        // A non-zero result is an error code, which classifyWriteFailure turns into a readable
        // cause; folders made for earlier rows are not removed.
        if (const int error = paths::makeFolders(folder)) {
            // Told once by its cause: the next folder would fail alike on a full disk.
            const QString cause = paths::classifyWriteFailure(folder, error).text();
            say(0,
                QStringLiteral("[E08 0009] Struktur erzeugen: Verzeichnis kann nicht erzeugt "
                               "werden: ")
                    + folder + QStringLiteral(" - ") + cause);
            dialogs::MessageDlg(QStringLiteral("Verzeichnis kann nicht erzeugt werden: ") + folder
                    + QLatin1Char('\n') + cause,
                dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
            return;
        }
        say(1, QStringLiteral("[M08 0025] ") + directory + QStringLiteral(" Verzeichnis erzeugt"));
    }
    dialogs::MessageDlg(QStringLiteral("Struktur wiederhergestellt, Daten können jetzt restored "
                                       "werden."),
        dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
    say(0, QStringLiteral("[M08 0026] Struktur wurde neu erzeugt"));
    // The setting keeps the user's text (such as the relative default) while it names this
    // folder.
    if (paths::withTrailingDelimiter(root)
        != paths::withTrailingDelimiter(settings::settingPath(settings::PathSetting::ArchiveRoot)))
        settings::setSettingPath(settings::PathSetting::ArchiveRoot, root);
    // The setup is written through the setup window; without one, nothing is written here.
    if (F_Setup)
        F_Setup->writesetup();
    accept();
}
