// The main window's import doors: the import dialog, files dropped on the window, the versions
// of the current picture and the watched hot folder with its preset files. Each collects files
// and hands them one by one to MovePicToDatabase.
#include "controls/formlookup.h"
#include "database/tdm.h"
#include "importer/archivedirectory.h"
#include "importer/hotfolder.h"
#include "importer/importerrors.h"
#include "importer/picturepipeline.h"
#include "mainwindow/tf_main.h"
#include "metadata/localedatetime.h"
#include "metadata/picturedataxml.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "platform/settings/inifile.h"
#include "settings/settingpaths.h"
#include "settings/tf_setup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <functional>

namespace {

// A file younger than this may still be being copied into the hot folder.
constexpr qint64 SettleMilliseconds = 2000;

bool setupChecked(QCheckBox *TF_Setup::*box)
{
    return F_Setup && (F_Setup->*box)->isChecked();
}

QString setupText(QLineEdit *TF_Setup::*edit)
{
    return F_Setup ? (F_Setup->*edit)->text().trimmed() : QString();
}

// A folder of the settings as the program uses it (a relative one lies in the application data
// folder).
QString setupPath(settings::PathSetting which)
{
    return settings::settingPath(which);
}

QString presetTextName()
{
    const QString name = setupText(&TF_Setup::E_PresetFile);
    return name.isEmpty() ? QStringLiteral("Preset.txt") : name;
}

QString presetXmlName()
{
    const QString name = setupText(&TF_Setup::E_XMLPresetFile);
    return name.isEmpty() ? QStringLiteral("Preset.xml") : name;
}

// Whether a file of the hot folder is imported as a picture: no preset, no companion file.
bool importCandidate(const QString &Dateiname)
{
    if (hotfolder::presetKind(Dateiname, presetTextName(), presetXmlName()) != 0)
        return false;
    const QString ext = paths::fileExtension(Dateiname).toUpper();
    if (ext == QLatin1String(".TXT") && setupChecked(&TF_Setup::CB_TXTforMeta))
        return false;
    if (ext == QLatin1String(".XML") && setupChecked(&TF_Setup::CB_XMLforMeta))
        return false;
    return true;
}

// Marks a door as running for its lifetime.
class DoorGuard
{
public:
    explicit DoorGuard(bool &flag)
        : m_flag(flag)
        , m_previous(flag)
    {
        m_flag = true;
    }
    ~DoorGuard() { m_flag = m_previous; }

private:
    bool &m_flag;
    bool m_previous;
};

// The values of the defaults panel a folder scan saves before it reads the folder's presets.
struct PanelValues
{
    QDate Datum;
    QString Bildname;
    int Zaehler = 1;
    bool Neu = true;
    QString Stichworte;
};

PanelValues panelValues(const TF_Main &m)
{
    return { m.dtpVorgaben->date(), m.E_PicName->text(), m.E_Counter->value(),
        m.CB_New->isChecked(), m.E_KeyWord->text() };
}

// After a sub-folder the panel returns to the values the folder had before it went in; a
// counter that the sub-folder advanced for the same picture name goes on from there, so that
// numbers never repeat.
void restorePanel(TF_Main &m, const PanelValues &v)
{
    const bool sameName = m.E_PicName->text() == v.Bildname;
    const int counter = sameName ? std::max(v.Zaehler, m.E_Counter->value()) : v.Zaehler;
    m.dtpVorgaben->setDate(v.Datum);
    m.E_PicName->setText(v.Bildname);
    m.E_Counter->setValue(counter);
    m.CB_New->setChecked(v.Neu);
    m.E_KeyWord->setText(v.Stichworte);
}

// The XML defaults window is open.
bool xmlDefaultsWindowVisible()
{
    const QWidget *window = FindForm(u"TF_XMLDefaults");
    return window && window->isVisible();
}

// The cause of an archive failure for the door's log line, when it is not a missing structure.
QString causeOf(const EPictureError &e)
{
    const auto *write = dynamic_cast<const EWriteError *>(&e);
    return write ? QStringLiteral(" - ") + write->Failure.text() : QString();
}

bool importShowedError(const std::exception &e)
{
    return dynamic_cast<const EPictureError *>(&e) || dynamic_cast<const EDuplicateError *>(&e)
        || dynamic_cast<const EDataBaseError *>(&e) || dynamic_cast<const EFileError *>(&e);
}

} // namespace

void TF_Main::guardedImport(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        if (!importShowedError(e))
            dialogs::MessageDlg(QString::fromUtf8(e.what()), dialogs::MsgType::Error,
                dialogs::Buttons::Ok, F_Main);
    }
}

bool TF_Main::RefuseWhileImporting()
{
    if (!ImportRunning())
        return false;
    dialogs::MessageDlg(QStringLiteral("Es läuft bereits ein Import."),
        dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
    return true;
}

void TF_Main::ConnectImportDoors()
{
    const auto on = [this](QAction *action, void (TF_Main::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { guardedImport([&] { (this->*handler)(); }); });
    };
    on(A_import, &TF_Main::A_importExecute);
    on(A_Datei_CDImport, &TF_Main::A_Datei_CDImportExecute);
    A_import->setEnabled(false);
    A_Datei_CDImport->setEnabled(false);

    connect(TB_Pollen, &QToolButton::clicked, this,
        [this] { guardedImport([this] { TB_PollenClick(); }); });
    ShowWatchState(false);
    connect(Timer1, &QTimer::timeout, this, [this] { guardedImport([this] { Timer1Timer(); }); });

    // The versions panel's pop-up menu; the item needs a current picture.
    PM_Assorted = new QMenu(this);
    PM_Assorted->setObjectName(QStringLiteral("PM_Assorted"));
    Import_Assorted = PM_Assorted->addAction(QStringLiteral("Import"));
    Import_Assorted->setObjectName(QStringLiteral("Import_Assorted"));
    connect(Import_Assorted, &QAction::triggered, this,
        [this] { guardedImport([this] { Import_AssortedClick(); }); });
    connect(PM_Assorted, &QMenu::aboutToShow, this, [this] {
        db::Dataset *current = DM ? DM->DS_AlleBilder.dataset() : nullptr;
        Import_Assorted->setEnabled(
            User_Allow_Insert && current && current->active() && !current->isEmpty());
    });
    LV_AssortedPic->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LV_AssortedPic, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { PM_Assorted->popup(LV_AssortedPic->mapToGlobal(pos)); });

    // The scanner sources, third entry of the first menu; shown once a scanner is known.
    M_Bildquellen = new QMenu(QStringLiteral("Bildquellen"), this);
    M_Bildquellen->setObjectName(QStringLiteral("M_Bildquellen"));
    M_Datei->insertMenu(A_Open, M_Bildquellen);
    M_Bildquellen->menuAction()->setVisible(false);
}

void TF_Main::StartNewImportSequence()
{
    archive::AlternPlacesYesToAll = false;
    archive::set_break = false;
}

// --- Import dialog, drop, versions ------------------------------------------------------------

void TF_Main::A_importExecute()
{
    if (RefuseWhileImporting())
        return;
    const QStringList files = ChooseImportFiles();
    if (files.isEmpty())
        return;
    DoorGuard door(DoorBusy);
    StartNewImportSequence();
    PicturePipeline ahead(files, ImportAhead);
    for (const QString &file : files) {
        say(2, QStringLiteral("[M01 0085] Dateiimport ") + file);
        try {
            MovePicToDatabase(file, archive::GetFileSize(file), true, 0, {});
        } catch (const EPictureError &e) {
            say(2, QStringLiteral("[E01 0009] Dateiimport Fehler in der Struktur") + causeOf(e));
            break;
        } catch (const EFileError &) {
            // Shown and logged by the import; the other files are still wanted.
            continue;
        }
    }
}

QStringList TF_Main::ChooseImportFiles()
{
    const QStringList chosen
        = dialogs::DialogService::instance().openFiles(QStringLiteral("Datei importieren"),
            paths::chooserStartFolder(LastImportFolder), hotfolder::importDialogFilter(), this);
    // Every name the user gave is imported or named: a typed name that names no file is
    // refused in one message, and the others go in.
    QStringList files;
    QStringList refused;
    for (const QString &file : chosen)
        (QFileInfo(file).isFile() ? files : refused) << file;
    if (!refused.isEmpty()) {
        for (const QString &file : std::as_const(refused))
            say(1,
                QStringLiteral("[W01 0011] Dateiimport: Datei nicht gefunden, nicht importiert: ")
                    + file);
        QStringList names;
        for (const QString &file : std::as_const(refused))
            names << QDir::toNativeSeparators(file);
        dialogs::MessageDlg(
            (refused.size() == 1 ? QStringLiteral("Diese Datei gibt es nicht, sie wird nicht "
                                                  "importiert:\n")
                                 : QStringLiteral("Diese Dateien gibt es nicht, sie werden nicht "
                                                  "importiert:\n"))
                + names.join(QLatin1Char('\n')),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
    }
    if (!chosen.isEmpty())
        LastImportFolder = QFileInfo(chosen.first()).absolutePath();
    return files;
}

bool DragFromThisProgram(const QDropEvent &Event)
{
    // The source is known only for a drag of this process; the picture id travels with every
    // drag of a picture, also into another running copy of the program.
    return Event.source() || Event.mimeData()->hasFormat(QString::fromLatin1(PictureIdMimeType));
}

void TF_Main::dragEnterEvent(QDragEnterEvent *event)
{
    // The program's own drags link pictures to personal folders (in their window) and copy
    // files out; released here they do nothing.
    if (DragFromThisProgram(*event))
        event->ignore();
    else if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(event);
}

void TF_Main::dropEvent(QDropEvent *event)
{
    if (DragFromThisProgram(*event)) {
        event->ignore();
        return;
    }
    if (!event->mimeData()->hasUrls()) {
        QMainWindow::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    const QList<QUrl> urls = event->mimeData()->urls();
    // The drag source waits for the drop to return: the import runs once it has.
    QTimer::singleShot(0, this, [this, urls] { guardedImport([&] { DropFileTarget1Drop(urls); }); });
}

void TF_Main::DropFileTarget1Drop(const QList<QUrl> &Urls)
{
    if (RefuseWhileImporting())
        return;
    StartNewImportSequence();
    archive::set_break = false;
    if (!User_Allow_Insert) {
        dialogs::MessageDlg(QStringLiteral("Sie haben keine Rechte Bilder einzufügen"),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        say(0, QStringLiteral("[W01 0006] Kein Berechtigung Bilder einfügen (Drag&Drop)"));
        return;
    }
    DoorGuard door(DoorBusy);
    QStringList localFiles;
    for (const QUrl &url : Urls) {
        if (url.isLocalFile())
            localFiles << url.toLocalFile();
    }
    PicturePipeline ahead(localFiles, ImportAhead);
    for (const QUrl &url : Urls) {
        if (archive::set_break)
            break;
        if (!url.isLocalFile()) {
            say(1,
                QStringLiteral("[W01 0009] Drag&Drop: keine lokale Datei, übergangen: ")
                    + url.toString(QUrl::RemoveUserInfo));
            continue;
        }
        const QString file = url.toLocalFile();
        if (!QFileInfo(file).isFile()) {
            say(1, QStringLiteral("[W01 0010] Drag&Drop: keine Datei, übergangen: ") + file);
            continue;
        }
        say(2, QStringLiteral("[M01 0085] Dateiimport ") + file);
        try {
            MovePicToDatabase(file, archive::GetFileSize(file), true, 0, {});
        } catch (const EPictureError &) {
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
            break;
        } catch (const EFileError &) {
            continue;
        }
    }
}

void TF_Main::Import_AssortedClick()
{
    if (RefuseWhileImporting())
        return;
    db::Dataset *current = DM ? DM->DS_AlleBilder.dataset() : nullptr;
    if (!current || !current->active() || current->isEmpty())
        return; // the item is disabled without a current picture
    const int parentId = current->fieldByName(QStringLiteral("B_ID")).asInteger();
    const QStringList files = ChooseImportFiles();
    if (files.isEmpty())
        return;
    DoorGuard door(DoorBusy);
    // The versions stay out of the imported-pictures view while they go in.
    struct RestoreShowDirect
    {
        ~RestoreShowDirect()
        {
            if (F_Main)
                F_Main->ShowImportDirect = setupChecked(&TF_Setup::CB_ShowImportDirect);
        }
    } restore;
    ShowImportDirect = false;
    PicturePipeline ahead(files, ImportAhead);
    for (const QString &file : files) {
        say(2, QStringLiteral("[M01 0085] Dateiimport ") + file);
        try {
            MovePicToDatabase(file, archive::GetFileSize(file), true, parentId, {});
        } catch (const EPictureError &e) {
            say(2, QStringLiteral("[E01 0009] Dateiimport Fehler in der Struktur") + causeOf(e));
            break;
        } catch (const EFileError &) {
            continue;
        }
        DM->IBDS_AssortedPic.close();
        DM->IBDS_AssortedPic.open();
    }
}

// --- Hot folder -------------------------------------------------------------------------------

void TF_Main::ShowWatchState(bool On)
{
    TB_Pollen->setProperty("ImageIndex", On ? 27 : 26);
    TB_Pollen->setIcon(style()->standardIcon(On ? QStyle::SP_MediaPlay : QStyle::SP_MediaStop));
    // The button says what it does and whether it does it now: an icon alone was not found.
    TB_Pollen->setText(On ? QStringLiteral("Überwachen: Ein") : QStringLiteral("Überwachen: Aus"));
    TB_Pollen->setToolTip(On
            ? QStringLiteral("Hotfolder-Überwachung ist eingeschaltet: neue Dateien im "
                             "überwachten Ordner werden regelmäßig importiert. Klicken schaltet "
                             "sie aus.")
            : QStringLiteral("Hotfolder-Überwachung ist ausgeschaltet. Klicken schaltet sie ein: "
                             "neue Dateien im überwachten Ordner werden dann regelmäßig "
                             "importiert."));
    TB_Pollen->setStatusTip(TB_Pollen->toolTip());
}

void TF_Main::TB_PollenClick()
{
    const QString hot = setupPath(settings::PathSetting::HotFolder);
    const hotfolder::WatchCheck check = hotfolder::checkWatchFolder(hot,
        setupPath(settings::PathSetting::ArchiveRoot), setupPath(settings::PathSetting::Duplicates));
    if (TB_Pollen->isChecked() && check != hotfolder::WatchCheck::Ok) {
        TB_Pollen->setChecked(false);
        ShowWatchState(false);
        if (check == hotfolder::WatchCheck::Missing) {
            dialogs::MessageDlg(
                QStringLiteral("Kein überwachter Ordner definiert, oder Ordner existiert nicht"),
                dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
            say(0,
                QStringLiteral("[E01 0007] Kein überwachter Ordner definiert, oder Ordner "
                               "existiert nicht"));
        } else {
            const QString text = QStringLiteral(
                "Der überwachte Ordner darf nicht im Archiv liegen oder es enthalten");
            dialogs::MessageDlg(text, dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
            say(0, QStringLiteral("[E01 0031] ") + text + QStringLiteral(": ") + hot);
        }
        return;
    }
    if (TB_Pollen->isChecked()) {
        ImportBreak = false;
        if (CB_XMLStichworte->isChecked() && !XMLDefaultChanged && !xmlDefaultsWindowVisible()) {
            if (dialogs::MessageDlg(
                    QStringLiteral("Es wurden keine XML Vorgabewerte eingetragen oder geändert"),
                    dialogs::MsgType::Warning, dialogs::Buttons::IgnoreCancel, this)
                != dialogs::Answer::Ignore) {
                TB_Pollen->setChecked(false);
                ShowWatchState(false);
                return;
            }
        }
        ShowWatchState(true);
        Timer1Timer();
        // A pass that ended in an import error has switched watching off again.
        if (TB_Pollen->isChecked()) {
            Timer1->start();
            say(1, QStringLiteral("[M01 0044] Hotfolder: Überwachung gestartet"));
        }
    } else {
        ShowWatchState(false);
        ImportBreak = true;
        Timer1->stop();
        say(1, QStringLiteral("[M01 0045] Hotfolder: Überwachung beendet"));
    }
}

void TF_Main::Timer1Timer()
{
    // A tick while another import runs waits for the next interval.
    if (ImportRunning())
        return;
    Timer1->stop();
    const QString hot = setupPath(settings::PathSetting::HotFolder);
    if (hotfolder::checkWatchFolder(hot, setupPath(settings::PathSetting::ArchiveRoot),
            setupPath(settings::PathSetting::Duplicates))
        != hotfolder::WatchCheck::Ok) {
        // The settings changed while watching: the folder is no longer one that may be watched.
        say(0, QStringLiteral("[E01 0007] Kein überwachter Ordner definiert, oder Ordner existiert nicht"));
        StopWatch();
        ShowWatchState(false);
        return;
    }
    DoorGuard door(DoorBusy);
    const bool quiet = QuietFileErrors;
    QuietFileErrors = true;
    struct Restore
    {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restoreQuiet { QuietFileErrors, quiet };

    say(2, QStringLiteral("[M01 0001] Hotfolder: zyklische Überwachung  gestartet"));
    status_bak = StatusText(1);
    ImportDir(paths::withTrailingDelimiter(hot));
    SetStatusText(1, status_bak);
    say(2, QStringLiteral("[M01 0003] Hotfolder: zyklische Überwachung  beendet"));
    if (TB_Pollen->isChecked())
        Timer1->start();
    else
        ShowWatchState(false);
}

void TF_Main::ImportDir(const QString &directory)
{
    const QString dir = paths::withTrailingDelimiter(directory);
    const QString archiveRoot = setupPath(settings::PathSetting::ArchiveRoot);
    const QString duplicates = setupPath(settings::PathSetting::Duplicates);
    const QString hot = setupPath(settings::PathSetting::HotFolder);
    // Hidden entries (names with a leading dot) and special files are not seen.
    const QFileInfoList entries
        = QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    if (!entries.isEmpty())
        SetStatusText(1, QStringLiteral("suche.."));
    dialogs::LetScreenCatchUp();
    StartNewImportSequence();

    // An entry passed over on every pass is named once; the status line keeps the last one.
    const auto noticeOnce = [this](int level, const QString &line, const QString &path) {
        if (NoticedHotEntries.contains(path))
            return false;
        NoticedHotEntries.insert(path);
        say(level, line + path);
        return true;
    };
    // A name the file system holds as bytes that are no UTF-8 cannot be opened by its listed
    // name; it stays where it is.
    for (const QByteArray &raw : paths::undecodableNames(dir)) {
        if (raw.startsWith('.'))
            continue;
        const QString escaped = paths::escapedFileName(raw);
        if (noticeOnce(0, QStringLiteral("[E01 0029] Hotfolder: Datei nicht importiert, der Name "
                                         "ist kein gültiges UTF-8: "),
                dir + escaped)) {
            status_bak = QStringLiteral("Datei nicht importiert: ") + StatusFileName(escaped);
            SetStatusText(1, status_bak);
        }
    }

    // Preset files are found whatever the case of their names; a link is no preset.
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QString &preset : { presetTextName(), presetXmlName() }) {
        for (const QString &name : names) {
            if (name.compare(preset, Qt::CaseInsensitive) == 0) {
                ReadPresetFile(dir + name);
                break;
            }
        }
    }

    const auto refused = [this](const QFileInfo &info) {
        const auto it = RefusedHotFiles.constFind(info.absoluteFilePath());
        return it != RefusedHotFiles.constEnd() && it->first == info.size()
            && it->second == info.lastModified();
    };
    // The group of a file in the order it is imported; young when a member may still be being
    // copied in.
    const auto groupOf = [&](const QStringList &present, const QString &name,
                             const std::function<bool(const QString &)> &accepted, bool &young) {
        QList<hotfolder::GroupFile> group;
        const QDateTime now = QDateTime::currentDateTime();
        for (const QString &member : hotfolder::baseNameGroup(present, name)) {
            const QFileInfo info(dir + member);
            if (member.startsWith(QLatin1Char('.')) || info.isSymLink() || !info.isFile()
                || refused(info))
                continue;
            if (!accepted(member))
                continue;
            if (info.lastModified().msecsTo(now) < SettleMilliseconds)
                young = true;
            hotfolder::GroupFile row;
            row.FileName = info.absoluteFilePath();
            row.Extension = paths::fileExtension(member);
            row.DateTime = info.lastModified();
            row.Order = row.Extension.compare(QLatin1String(".JPG"), Qt::CaseInsensitive) == 0 ? 0 : 1;
            row.Filesize = info.size();
            group << row;
        }
        hotfolder::sortGroup(group);
        return group;
    };

    // The files of this folder in the order the groups below import them, prepared ahead. Each
    // is opened without following a link and must still be the file listed here.
    QStringList upcoming;
    QList<FileIdentity> listedAs;
    {
        QStringList present;
        for (const QFileInfo &f : entries) {
            if (f.isFile() && !f.isSymLink())
                present << f.fileName();
        }
        QSet<QString> seen;
        for (const QString &name : std::as_const(present)) {
            if (seen.contains(name) || !importCandidate(name))
                continue;
            bool young = false;
            const QList<hotfolder::GroupFile> group = groupOf(present, name,
                [&](const QString &member) { return importCandidate(member); }, young);
            for (const hotfolder::GroupFile &row : group) {
                seen.insert(QFileInfo(row.FileName).fileName());
                if (!young) {
                    upcoming << row.FileName;
                    listedAs << IdentityOf(row.FileName);
                }
            }
        }
    }
    PicturePipeline::Door door;
    door.NoFollow = true;
    door.Listed = listedAs;
    PicturePipeline ahead(upcoming, ImportAhead, door);

    for (const QFileInfo &listed : entries) {
        if (ImportBreak)
            break;
        const QString name = listed.fileName();
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QFileInfo entry(dir + name); // as it is now: a group may have taken it already
        // A link is never followed: its target lies outside the watched folder, and anyone who
        // may write into the folder could point it at any file this user can read.
        if (entry.isSymLink()) {
            noticeOnce(1,
                entry.isDir() ? QStringLiteral("[M01 0118] Hotfolder: Verknüpfung auf Ordner übergangen: ")
                              : QStringLiteral("[M01 0118] Hotfolder: Verknüpfung übergangen: "),
                dir + name);
            continue;
        }
        if (!entry.exists())
            continue;
        if (entry.isDir()) {
            if (!setupChecked(&TF_Setup::CB_IncludeSubDirs))
                continue;
            if (hotfolder::isProtectedFolder(dir + name, archiveRoot, duplicates))
                continue;
            say(1,
                QStringLiteral("[M01 0116] Neues Importverzeichniss gefunden / gewechselt: ") + dir
                    + name);
            // A preset of the sub-folder holds there only; this folder's own preset (read
            // above) and its counter stay in force for the entries after it.
            const PanelValues saved = panelValues(*this);
            ImportDir(dir + name + QLatin1Char('/'));
            if (hotfolder::normalFolder(dir + name) != hotfolder::normalFolder(hot)
                && setupChecked(&TF_Setup::CB_EraseSubDirs)) {
                if (QDir(dir).rmdir(name))
                    say(1, QStringLiteral("[M01 0117] Importverzeichniss gelöscht: ") + dir + name);
            }
            restorePanel(*this, saved);
            continue;
        }
        if (!entry.isFile()) {
            say(2, QStringLiteral("[M01 0119] Hotfolder: keine reguläre Datei, übergangen: ") + dir
                    + name);
            continue;
        }
        if (refused(entry))
            continue;
        say(1, QStringLiteral("[M01 0002] Hotfolder: neue Dateien gefunden"));
        if (!CheckImportFile(dir, name))
            continue;

        // The base-name group: the file and every file of its base name.
        QStringList present;
        for (const QFileInfo &f : QDir(dir).entryInfoList(QDir::Files, QDir::Name))
            present << f.fileName();
        bool young = false;
        QList<hotfolder::GroupFile> VT_Files = groupOf(present, name,
            [&](const QString &member) { return member == name || CheckImportFile(dir, member); },
            young);
        if (young) {
            // It may still be being copied in: the next pass takes the whole group.
            say(2, QStringLiteral("[M01 0120] Hotfolder: Datei noch in Arbeit, nächster Durchlauf: ")
                    + dir + name);
            continue;
        }

        int parentId = 0;
        for (const hotfolder::GroupFile &row : std::as_const(VT_Files)) {
            SetStatusText(1, QStringLiteral("Bild zur Datenbank.."));
            importsteps::reached("listed");
            try {
                const int id = MovePicToDatabase(row.FileName, row.Filesize, true, parentId, {});
                if (parentId == 0)
                    parentId = id;
            } catch (const EFileReplacedError &e) {
                // Something else took the file's place after the listing: nothing of it is
                // read, and the next pass looks at the name again.
                say(0,
                    QStringLiteral("[E01 0029] Hotfolder: Datei nicht importiert: ") + row.FileName
                        + QStringLiteral(" - ") + QString::fromUtf8(e.what()));
                status_bak = QStringLiteral("Datei nicht importiert: ")
                    + StatusFileName(QFileInfo(row.FileName).fileName());
                SetStatusText(1, status_bak);
                continue;
            } catch (const EFileError &e) {
                // This file alone cannot be imported: it stays and waits for a change.
                const QFileInfo info(row.FileName);
                RefusedHotFiles.insert(info.absoluteFilePath(), { info.size(), info.lastModified() });
                say(0,
                    QStringLiteral("[E01 0029] Hotfolder: Datei nicht importiert: ") + row.FileName
                        + QStringLiteral(" - ") + QString::fromUtf8(e.what()));
                status_bak = QStringLiteral("Datei nicht importiert: ") + StatusFileName(info.fileName());
                SetStatusText(1, status_bak);
                continue;
            } catch (const EDataBaseError &) {
                say(0, QStringLiteral("[E01 0002] Hotfolder: Fehler der Datenbank, Überwachung abgebrochen"));
                SetStatusText(1, status_bak);
                ImportBreak = true; // the whole pass ends, enclosing folders included
                return;
            } catch (const EPictureError &e) {
                say(0,
                    QStringLiteral(
                        "[E01 0001] Hotfolder: Fehler im Dateisystem, Überwachung abgebrochen")
                        + causeOf(e));
                SetStatusText(1, status_bak);
                ImportBreak = true;
                return;
            } catch (const EDuplicateError &) {
                say(0, QStringLiteral("[E01 0001] Hotfolder: Fehler im Dateisystem, Überwachung abgebrochen"));
                SetStatusText(1, status_bak);
                ImportBreak = true;
                return;
            }
            SetStatusText(1, QStringLiteral("suche.."));
        }
    }
}

bool TF_Main::CheckImportFile(const QString &Pfad, const QString &Dateiname)
{
    if (hotfolder::presetKind(Dateiname, presetTextName(), presetXmlName()) != 0) {
        ReadPresetFile(paths::withTrailingDelimiter(Pfad) + Dateiname);
        return false;
    }
    return importCandidate(Dateiname);
}

void TF_Main::ReadPresetFile(const QString &PresetDatei)
{
    const int kind
        = hotfolder::presetKind(QFileInfo(PresetDatei).fileName(), presetTextName(), presetXmlName());
    if (kind == 1) {
        const QString section = QStringLiteral("Vorgaben");
        try {
            // Read once, as a picture is opened: a pipe in its place must not hold the pass.
            const ::IniFile ini = ::IniFile::fromContent(PresetDatei, ReadCompanionFile(PresetDatei));
            if (ini.valueExists(section, QStringLiteral("Datum"))) {
                const QString text = ini.readString(section, QStringLiteral("Datum"), QString());
                const auto date = LocaleStringToDateTime(text, QLocale::system());
                // The settings window's template writes the system's short date, which some
                // locales spell with a month name.
                const QDate written = QLocale::system().toDate(text.trimmed(), QLocale::ShortFormat);
                if (date)
                    dtpVorgaben->setDate(date->date());
                else if (written.isValid())
                    dtpVorgaben->setDate(written);
            }
            if (ini.valueExists(section, QStringLiteral("Bildname")))
                E_PicName->setText(ini.readString(section, QStringLiteral("Bildname"), QString()));
            if (ini.valueExists(section, QStringLiteral("Zähler")))
                E_Counter->setValue(ini.readInteger(section, QStringLiteral("Zähler"), 1));
            if (ini.valueExists(section, QStringLiteral("Suchworte")))
                E_KeyWord->setText(ini.readString(section, QStringLiteral("Suchworte"), QString()));
            if (ini.valueExists(section, QStringLiteral("Neu")))
                CB_New->setChecked(ini.readBool(section, QStringLiteral("Neu"), true));
            // Said only when the presets were read: a refused file changed nothing.
            say(0, QStringLiteral("[M01 0113] Vorgaben für neue Bilder über PRESET.TXT geändert"));
        } catch (const EFileError &e) {
            // A file that cannot be read changes nothing; it is removed all the same.
            say(0, QStringLiteral("[E01 0017] Vorgabedatei nicht gelesen: ")
                    + QString::fromUtf8(e.what()));
        } catch (const std::exception &) {
            // A file that cannot be read changes nothing; it is removed all the same.
        }
        P_Vorgaben->repaint();
        QFile::remove(PresetDatei);
        return;
    }
    if (!QFileInfo::exists(PresetDatei))
        return;
    try {
        const std::unique_ptr<IXMLXmlType> xml = LoadPictureDataXml(PresetDatei, QLocale::system());
        IXMLDefaultsType &d = xml->defaults();
        try {
            dtpVorgaben->setDate(d.date().date());
        } catch (const PictureDataXmlError &) {
        }
        if (!d.picturename().trimmed().isEmpty())
            E_PicName->setText(d.picturename());
        try {
            E_Counter->setValue(d.counter());
        } catch (const PictureDataXmlError &) {
        }
        if (!d.keywords().trimmed().isEmpty())
            E_KeyWord->setText(d.keywords());
        try {
            CB_New->setChecked(d.isNew());
        } catch (const PictureDataXmlError &) {
        }
        QFile::remove(PresetDatei);
        say(2, QStringLiteral("[M01 0122] Vorgaben über XML Datei geändert ") + PresetDatei);
    } catch (const PictureDataXmlError &) {
        // A broken preset stays in the folder until the user mends or removes it, and every
        // pass meets it twice (listing and files): reported once per state of the file, in the
        // log and in the status bar.
        const QFileInfo info(PresetDatei);
        const QString seen = info.absoluteFilePath() + QLatin1Char('|')
            + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|')
            + QString::number(info.size());
        if (seen == m_reportedPreset)
            return;
        m_reportedPreset = seen;
        say(2, QStringLiteral("[E01 0017] XML Datei fehlerhaft ") + PresetDatei);
        status_bak = QStringLiteral("Vorgabedatei fehlerhaft: ") + StatusFileName(info.fileName());
        SetStatusText(1, status_bak);
    }
}
