/*
 * Shows the archive catalogue as a tree and runs the archive actions on the node the user picks.
 * MakeTree first refreshes the active directory's size and picture count, then rebuilds the tree
 * from the rows of IBDS_Dirs and their media. Each node carries a StructureNodeData whose NodeKind
 * decides which actions a click enables: 0 root, 1 directory, 2 medium, 3 information or detail
 * line, 4 media branch. Clicks and actions move the shared data module datasets, above all
 * IBDS_Dirs, to the node's rows, and the handlers then read those current rows. Every handler runs
 * inside guarded, and actions that change the catalogue rebuild the tree afterwards.
 */
#include "tf_archivstruktur.h"

#include "archive/archivewindows.h"
#include "archive/tf_changestructure.h"
#include "archive/tf_restoredlg.h"
#include "archive/tf_restoremedium.h"
#include "archive/tf_structurecreate.h"
#include "controls/formplacement.h"
#include "database/tdm.h"
#include "importer/archivedirectory.h"
#include "importer/importerrors.h"
#include "importer/tf_msgfinalizedir.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "session/session.h"
#include "settings/tf_setup.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QUrl>

#include <exception>

TF_Archivstruktur *F_Archivstruktur = nullptr;

namespace {

const QString kSection = QStringLiteral("TF_Archivstruktur");

QString field(db::Dataset &dataset, const char *name)
{
    return dataset.fieldByName(QString::fromLatin1(name)).asString();
}

// An invalid or null date column gives an empty text rather than a formatted default date.
QString dateText(db::Dataset &dataset, const char *name)
{
    const QDateTime value = dataset.fieldByName(QString::fromLatin1(name)).asDateTime();
    return value.isValid() ? QLocale().toString(value, QLocale::ShortFormat) : QString();
}

// Maps node images to standard style icons; any value not listed, such as ImgDirectory or
// ImgMedium, gets the plain folder icon.
QIcon imageIcon(int image)
{
    QStyle *style = QApplication::style();
    switch (image) {
    case TF_Archivstruktur::ImgRoot:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case TF_Archivstruktur::ImgDirectoryWithMedia:
        return style->standardIcon(QStyle::SP_DirLinkIcon);
    case TF_Archivstruktur::ImgErased:
        return style->standardIcon(QStyle::SP_DriveCDIcon);
    case TF_Archivstruktur::ImgInformation:
        return style->standardIcon(QStyle::SP_FileDialogInfoView);
    case TF_Archivstruktur::ImgDetail:
        return style->standardIcon(QStyle::SP_FileIcon);
    case TF_Archivstruktur::ImgMediaBranch:
        return style->standardIcon(QStyle::SP_DirOpenIcon);
    default:
        return style->standardIcon(QStyle::SP_DirIcon);
    }
}

// Actions report their failures in the error box instead of ending the modal loop.
void guarded(QWidget *parent, const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        dialogs::MessageDlg(
            archive::FailureText(e), dialogs::MsgType::Error, dialogs::Buttons::Ok, parent);
    }
}

// The root counts as present only when it exists as a directory; a plain file with that name does
// not count.
bool archiveRootExists()
{
    return QFileInfo(archive::ArchiveRoot()).isDir();
}

} // namespace

TF_Archivstruktur::TF_Archivstruktur(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    // OpenUrl is a replaceable function member; by default it hands the URL to the desktop's
    // registered viewer.
    OpenUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    // The same QAction objects sit in the menu, the toolbar and the context menu, so enabling or
    // disabling one changes every entry at once.
    MainMenu1 = new QMenuBar(this);
    QMenu *datei = MainMenu1->addMenu(QStringLiteral("&Datei"));
    datei->addActions({ A_Backup, A_Restore, A_Loeschen, A_ViewHTML, A_DeleteMissingPictures });
    datei->addSeparator();
    datei->addAction(A_RemoveCD);
    datei->addSeparator();
    datei->addActions({ A_ForceNewDirectory, A_CreateStructure, A_ChangeDirectorySize });
    datei->addSeparator();
    datei->addAction(A_Close);
    QMenu *drucken = MainMenu1->addMenu(QStringLiteral("D&rucken"));
    drucken->addActions({ A_Drucken, A_HTML });
    ToolBar1 = new QToolBar(this);
    ToolBar1->addActions({ A_Backup, A_Loeschen, A_Restore });
    ToolBar1->addSeparator();
    ToolBar1->addActions({ A_HTML, A_Drucken, A_ViewHTML });
    A_ViewHTML->setIconText(QStringLiteral("Inhalt"));
    mainLayout->setMenuBar(MainMenu1);
    mainLayout->insertWidget(0, ToolBar1);
    PAB_Struktur = new QMenu(this);
    PAB_Struktur->addActions({ A_Backup, A_Loeschen, A_Restore, A_HTML });
    PAB_Struktur->addSeparator();
    PAB_Struktur->addAction(A_RemoveCD);
    connect(TV_Struktur, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { PAB_Struktur->popup(TV_Struktur->mapToGlobal(pos)); });
    TV_Struktur->setMouseTracking(true);

    // Both a click and a change of current item, including one made by keyboard or setCurrentItem,
    // run TV_StrukturClick; the null current item left after clear() is skipped.
    connect(TV_Struktur, &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem *item) { guarded(this, [&] { TV_StrukturClick(item); }); });
    connect(TV_Struktur, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            guarded(this, [&] { TV_StrukturClick(item); });
    });
    // Connects an action to a member handler wrapped in guarded; A_Close is connected directly and
    // needs no wrapping.
    const auto on = [this](QAction *action, void (TF_Archivstruktur::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { guarded(this, [&] { (this->*handler)(); }); });
    };
    on(A_Backup, &TF_Archivstruktur::A_BackupExecute);
    on(A_Loeschen, &TF_Archivstruktur::A_LoeschenExecute);
    on(A_Restore, &TF_Archivstruktur::A_RestoreExecute);
    on(A_HTML, &TF_Archivstruktur::A_HTMLExecute);
    on(A_ViewHTML, &TF_Archivstruktur::A_ViewHTMLExecute);
    on(A_Drucken, &TF_Archivstruktur::A_DruckenExecute);
    on(A_ForceNewDirectory, &TF_Archivstruktur::A_ForceNewDirectoryExecute);
    on(A_CreateStructure, &TF_Archivstruktur::A_CreateStructureExecute);
    on(A_ChangeDirectorySize, &TF_Archivstruktur::A_ChangeDirectorySizeExecute);
    on(A_RemoveCD, &TF_Archivstruktur::A_RemoveCDExecute);
    on(A_DeleteMissingPictures, &TF_Archivstruktur::A_DeleteMissingPicturesExecute);
    connect(A_Close, &QAction::triggered, this, &QDialog::accept);

    // Creating the structure stays off until MakeTree finds it missing, and the directory actions
    // wait until a node is chosen.
    A_CreateStructure->setEnabled(false);
    disableDirectoryActions();
    say(2, QStringLiteral("[M03 0001] Formular Archivstruktur erzeugt"));
}

TF_Archivstruktur::~TF_Archivstruktur()
{
    if (F_Archivstruktur == this)
        F_Archivstruktur = nullptr;
}

StructureNodeData TF_Archivstruktur::NodeData(const QTreeWidgetItem *Node)
{
    // A null node gives default-constructed data.
    return Node ? Node->data(0, DataRole).value<StructureNodeData>() : StructureNodeData {};
}

void TF_Archivstruktur::SetNodeImage(QTreeWidgetItem *Node, int image)
{
    Node->setData(0, ImageRole, image);
    Node->setIcon(0, imageIcon(image));
}

int TF_Archivstruktur::NodeImage(const QTreeWidgetItem *Node)
{
    // Returns -1 for no node; the image number is kept in ImageRole so it can be read back without
    // comparing icons.
    return Node ? Node->data(0, ImageRole).toInt() : -1;
}

// Walks the tree in pre-order, counting from 0 at the first top-level item; an index past the last
// node gives nullptr.
QTreeWidgetItem *TF_Archivstruktur::NodeAt(int index) const
{
    int position = 0;
    for (QTreeWidgetItemIterator it(TV_Struktur); *it; ++it, ++position)
        if (position == index)
            return *it;
    return nullptr;
}

// Divides by powers of 1024 and shows two decimals once the value is strictly above a unit: 1536
// gives 1.50 KB, while exactly 1024 stays 1024 Byte.
QString TF_Archivstruktur::SizeText(qint64 bytes)
{
    const QLocale locale;
    constexpr double KB = 1024.0;
    const auto n = double(bytes);
    if (n > KB * KB * KB)
        return locale.toString(n / (KB * KB * KB), 'f', 2) + QStringLiteral(" GB");
    if (n > KB * KB)
        return locale.toString(n / (KB * KB), 'f', 2) + QStringLiteral(" MB");
    if (n > KB)
        return locale.toString(n / KB, 'f', 2) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" Byte");
}

QTreeWidgetItem *TF_Archivstruktur::addNode(
    QTreeWidgetItem *parent, const QString &text, int image, const StructureNodeData &data)
{
    // A null parent makes a top-level item. MakeTree adds nodes in pre-order, so m_nodeCount
    // before an add equals the new node's NodeAt index.
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TV_Struktur);
    node->setText(0, text);
    node->setData(0, DataRole, QVariant::fromValue(data));
    SetNodeImage(node, image);
    ++m_nodeCount;
    return node;
}

void TF_Archivstruktur::disableDirectoryActions()
{
    for (QAction *a : { A_Backup, A_Loeschen, A_Restore, A_HTML, A_Drucken, A_RemoveCD })
        a->setEnabled(false);
}

// Closing and opening makes the directory and medium rows be read again; IBQ_AlleMedien is only
// opened when it is closed, not reread.
void TF_Archivstruktur::reopenArchiveDatasets()
{
    DM->IBDS_Dirs.close();
    DM->IBDS_Dirs.open();
    DM->IBQ_ArchivMedien.close();
    DM->IBQ_ArchivMedien.open();
    if (!DM->IBQ_AlleMedien.active())
        DM->IBQ_AlleMedien.open();
}

bool TF_Archivstruktur::relocateDirectory(int dirId)
{
    db::Dataset &dirs = DM->IBDS_Dirs;
    if (!dirs.active())
        dirs.open();
    // Returns false when no row of IBDS_Dirs has this DIR_ID.
    return dirs.locate(QStringLiteral("DIR_ID"), dirId);
}

void TF_Archivstruktur::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Cleared before MakeTree, which sets it again through reportStructureMissing when the archive
    // root is missing.
    StructureMissing = false;
    RestoreFormPlacement(this, kSection, Placement::PositionOnly);
    guarded(this, [this] {
        // All four datasets are read again on each opening; the compare view is only opened when
        // it is closed.
        DM->IBDS_Dirs.close();
        DM->IBDS_Dirs.open();
        DM->IBQ_ArchivMedien.close();
        DM->IBQ_ArchivMedien.open();
        DM->IBQ_AlleMedien.close();
        DM->IBQ_AlleMedien.open();
        if (!DM->IBDS_ZeigeMedienCompare.active())
            DM->IBDS_ZeigeMedienCompare.open();
        MakeTree();
    });
    say(2, QStringLiteral("[M08 0002] Fenster Archivstruktur geöffnet"));
}

void TF_Archivstruktur::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    SaveFormPlacement(this, kSection, Placement::PositionOnly);
    // The datasets are closed only while the data module exists.
    if (DM) {
        DM->IBDS_ZeigeMedienCompare.close();
        DM->IBQ_AlleMedien.close();
    }
    say(2, QStringLiteral("[M08 0003] Fenster Archivstruktur geschlossen"));
}

void TF_Archivstruktur::reportStructureMissing()
{
    // Besides setting the flag, this enables creating the structure, so the user can act on the
    // message right away.
    StructureMissing = true;
    A_CreateStructure->setEnabled(true);
    say(0, QStringLiteral("[M08 0001] Archivstruktur existiert nicht - Netzwerk- oder Setupproblem"));
    dialogs::MessageDlg(archive::StructureMissingText(), dialogs::MsgType::Error,
        dialogs::Buttons::Ok, this);
}

void TF_Archivstruktur::refreshActiveDirectoryFigures()
{
    // Without a directory row nothing would measure the root and find it missing; the user
    // must still learn of it and be offered to create it.
    if (!archiveRootExists()) {
        reportStructureMissing();
        return;
    }
    // The active directory's id comes from its own query, which is closed again before IBDS_Dirs
    // is moved to that row.
    db::Query &active = DM->IBQ_ActiveDirectory;
    active.close();
    active.execQuery();
    // No active directory row means there is nothing to measure.
    if (active.eof()) {
        active.close();
        return;
    }
    const int id = active.fieldByName(QStringLiteral("DIR_ID")).asInteger();
    active.close();
    db::Dataset &dirs = DM->IBDS_Dirs;
    if (!relocateDirectory(id))
        return;
    const QString folder = archive::CurrentDirFolder();
    try {
        const qint64 size = archive::GetDirectorySize(folder);
        // 3221225472 bytes (3 GiB), for example, are stored as -1073741824, which MakeTree reads
        // back through quint32 and shows as 3.00 GB.
        dirs.edit();
        // The column holds 32 bits; it keeps the low 32 bits and is shown unsigned.
        dirs.fieldByName(QStringLiteral("DIR_SIZE")).setInteger(qint32(quint32(size)));
        dirs.fieldByName(QStringLiteral("DIR_ANZBILDER"))
            .setInteger(archive::GetDirectoryFileCount(folder));
        dirs.post();
    } catch (const EPictureError &) {
        if (dirs.state() != db::Dataset::Browse)
            dirs.cancel();
        // The root is present but the active folder is not: the same GetArchivDir call as the
        // close-active-directory action runs, and then the directory rows are read again.
        if (archiveRootExists()) {
            say(0,
                QStringLiteral(
                    "[M08 0034] Archivstruktur: das aktive Verzeichnis ist nicht vorhanden"));
            archive::GetArchivDir(1, true, archive::SettingsMediaSize(), QString());
            dirs.close();
            dirs.open();
        } else {
            reportStructureMissing();
        }
    }
}

void TF_Archivstruktur::MakeTree()
{
    // The rebuild leaves no current node, so the directory actions stay off until the next click.
    disableDirectoryActions();
    // The figures are refreshed first, so the tree shows the new size and count and
    // StructureMissing is known before the two actions below are set.
    refreshActiveDirectoryFigures();
    A_CreateStructure->setEnabled(StructureMissing);
    // Closing the active directory needs the archive to be there.
    A_ForceNewDirectory->setEnabled(!StructureMissing);

    TV_Struktur->clear();
    m_nodeCount = 0;
    QTreeWidgetItem *root = addNode(nullptr, QStringLiteral("*Pixelhorst*"), ImgRoot, {});
    root->setExpanded(true);

    db::Dataset &dirs = DM->IBDS_Dirs;
    if (!dirs.active())
        dirs.open();
    db::Dataset &media = DM->IBQ_ArchivMedium;
    for (dirs.first(); !dirs.eof(); dirs.next()) {
        const int dirId = archive::CurrentDirId();
        // dirIndex is the directory node's pre-order position; every node below it stores this
        // value so NodeAt can find the directory node again.
        const int dirIndex = m_nodeCount;
        QTreeWidgetItem *dirNode
            = addNode(root, field(dirs, "DIR_NAME"), ImgDirectory, { dirId, 0, dirIndex, 1 });
        // The Informationen node and its six lines share one data value of kind 3.
        const StructureNodeData info { dirId, 0, dirIndex, 3 };
        QTreeWidgetItem *infoNode
            = addNode(dirNode, QStringLiteral("Informationen"), ImgInformation, info);
        // DIR_SIZE is read back as unsigned, undoing the signed cast that
        // refreshActiveDirectoryFigures writes.
        const quint32 size = quint32(dirs.fieldByName(QStringLiteral("DIR_SIZE")).asInteger());
        const QString lines[] = {
            QStringLiteral("(erstellt am) ") + dateText(dirs, "DIR_CREATEDATE"),
            QStringLiteral("(erstellt von) ") + field(dirs, "DIR_CREATEUSER"),
            QStringLiteral("(Größe) ") + SizeText(size),
            QStringLiteral("(Anzahl) ") + field(dirs, "DIR_ANZBILDER"),
            QStringLiteral("(Bilder ab) ") + dateText(dirs, "DIR_BILDER_AB_DATUM"),
            QStringLiteral("(Bilder bis) ") + dateText(dirs, "DIR_BILDER_BIS_DATUM"),
        };
        for (const QString &line : lines)
            addNode(infoNode, line, ImgDetail, info);

        media.close();
        // IBQ_ArchivMedium lists the media of one directory through its Directory parameter; any
        // row switches the directory to the with-media image and adds a Medien branch.
        media.paramByName(QStringLiteral("Directory")).setValue(dirId);
        media.open();
        if (!media.eof()) {
            SetNodeImage(dirNode, ImgDirectoryWithMedia);
            QTreeWidgetItem *branch = addNode(
                dirNode, QStringLiteral("Medien"), ImgMediaBranch, { dirId, 0, dirIndex, 4 });
            for (; !media.eof(); media.next())
                MakeMediaNode(branch, media.fieldByName(QStringLiteral("AM_ID")).asInteger());
        }
        media.close();
        // Set last, so an erased directory shows the erased image even when it has media.
        if (field(dirs, "DIR_ERASED") == QLatin1String("Y"))
            SetNodeImage(dirNode, ImgErased);
    }
}

QTreeWidgetItem *TF_Archivstruktur::MakeMediaNode(QTreeWidgetItem *MediaBranch, int AM_ID)
{
    db::Dataset &all = DM->IBQ_AlleMedien;
    if (!all.active())
        all.open();
    // A medium not found in IBQ_AlleMedien, or one without a CD name, gets no node, and nullptr is
    // returned.
    if (!all.locate(QStringLiteral("AM_ID"), AM_ID))
        return nullptr;
    const QString name = field(all, "AM_CDNAME");
    if (name.isEmpty())
        return nullptr;
    const StructureNodeData branch = NodeData(MediaBranch);
    // DirID comes from the current IBDS_Dirs row, which MakeTree's loop keeps on the directory
    // being built; DirNodeIndex is copied from the branch node.
    const StructureNodeData data { archive::CurrentDirId(), AM_ID, branch.DirNodeIndex, 2 };
    QTreeWidgetItem *node = addNode(MediaBranch,
        QStringLiteral("CD ") + field(all, "AM_CDNUMMER") + QStringLiteral(" (") + name
            + QStringLiteral(")"),
        ImgMedium, data);
    const StructureNodeData detail { data.DirID, AM_ID, branch.DirNodeIndex, 3 };
    addNode(node, QStringLiteral("(erstellt am) ") + dateText(all, "AM_CREATEDATE"), ImgDetail,
        detail);
    addNode(node, QStringLiteral("(erstellt von) ") + field(all, "AM_CREATEUSER"), ImgDetail,
        detail);
    return node;
}

void TF_Archivstruktur::TV_StrukturClick(QTreeWidgetItem *Node)
{
    const StructureNodeData data = NodeData(Node);
    // IBDS_Dirs is moved to the node's directory first, because the checks below and the actions
    // read its current row.
    relocateDirectory(data.DirID);
    const bool free = !StructureMissing;
    // Kind 0 is the root; every other kind belongs to a directory and is judged by that
    // directory's media and its erased mark.
    if (data.NodeKind == 0) {
        A_Backup->setEnabled(false);
        A_Restore->setEnabled(false);
        A_Loeschen->setEnabled(false);
    } else {
        db::Dataset &media = DM->IBQ_ArchivMedium;
        media.close();
        media.paramByName(QStringLiteral("Directory")).setValue(data.DirID);
        media.open();
        const bool withMedia = !media.eof();
        media.close();
        const bool erased = field(DM->IBDS_Dirs, "DIR_ERASED") == QLatin1String("Y");
        // Without media only a backup is possible. With media and not erased, backup, restore and
        // deleting are offered, deleting never for the active directory. When erased, only restore
        // is offered. Backup, deleting and an erased restore also need the structure to be
        // present.
        if (!withMedia) {
            A_Backup->setEnabled(free);
            A_Restore->setEnabled(false);
            A_Loeschen->setEnabled(false);
        } else if (!erased) {
            A_Backup->setEnabled(free);
            A_Restore->setEnabled(true);
            A_Loeschen->setEnabled(free
                && archive::CurrentDirDirectory() != archive::ActiveDirectoryName());
        } else {
            A_Backup->setEnabled(false);
            A_Restore->setEnabled(free);
            A_Loeschen->setEnabled(false);
        }
        A_RemoveCD->setEnabled(data.NodeKind == 2);
    }
    // Printing and removing a medium apply only to medium nodes, and for these the node's medium
    // becomes the current row of IBQ_AlleMedien.
    A_Drucken->setEnabled(free && data.NodeKind == 2);
    if (data.NodeKind == 2)
        DM->IBQ_AlleMedien.locate(QStringLiteral("AM_ID"), data.MediumID);
    // Rewriting the HTML is allowed exactly when a backup is.
    A_HTML->setEnabled(A_Backup->isEnabled());
    A_CreateStructure->setEnabled(StructureMissing);
}

void TF_Archivstruktur::A_RestoreExecute()
{
    const StructureNodeData data = NodeData(TV_Struktur->currentItem());
    // A medium node opens the medium restore for that medium; any other node opens the directory
    // restore. Both start from the saved restore folder.
    if (data.NodeKind == 2) {
        F_RestoreMedium->DE_Quelle->setText(archive::RestoreFolderSetting());
        F_RestoreMedium->ArchivmediumID = data.MediumID;
        dialogs::ExecModal(F_RestoreMedium);
    } else {
        F_RestoreDlg->DE_Quelle->setText(archive::RestoreFolderSetting());
        dialogs::ExecModal(F_RestoreDlg);
    }
    // The erased mark may have gone: the directory shows its media image again.
    const int dirId = data.DirID;
    // MakeTree leaves IBDS_Dirs past its last row, so it is moved back to the restored directory
    // afterwards.
    MakeTree();
    relocateDirectory(dirId);
}

void TF_Archivstruktur::A_HTMLExecute()
{
    say(0,
        QStringLiteral("[M08 0006] HTML Vorschau neu schreiben für Verzeichnis: ")
            + archive::CurrentDirDirectory());
    archive::RewriteIndexWithProgress();
    dialogs::MessageDlg(QStringLiteral("HTML wurde neu geschrieben"),
        dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
}

void TF_Archivstruktur::A_ViewHTMLExecute()
{
    const QString file = archive::CurrentDirFolder() + QStringLiteral("Archiv.htm");
    // Opens Archiv.htm in the current directory's folder; when that is not an existing file, the
    // structure-missing message is shown instead.
    if (QFileInfo(file).isFile()) {
        OpenUrl(QUrl::fromLocalFile(file));
        return;
    }
    dialogs::MessageDlg(archive::StructureMissingText(), dialogs::MsgType::Error,
        dialogs::Buttons::Ok, this);
}

void TF_Archivstruktur::A_DruckenExecute()
{
    // The cover print has no content of its own.
}

void TF_Archivstruktur::A_ForceNewDirectoryExecute()
{
    // The root is checked at the moment of the action, not taken from StructureMissing.
    if (!archiveRootExists()) {
        dialogs::MessageDlg(archive::StructureMissingText(), dialogs::MsgType::Error,
            dialogs::Buttons::Ok, this);
        return;
    }
    // Without an active directory there is nothing to close and no space to speak of.
    const QString question = archive::ActiveDirectoryName().isEmpty()
        ? QStringLiteral("Es gibt noch kein aktives Verzeichnis.\n"
                         "Soll jetzt ein neues Verzeichnis angelegt werden?")
        : QStringLiteral("Soll das aktive Verzeichnis abgeschlossen werden,\n"
                         "obwohl noch Platz vorhanden ist? \n"
                         "Diese Aktion kann nicht rückgängig gemacht werden !");
    if (dialogs::MessageDlg(question, dialogs::MsgType::Warning, dialogs::Buttons::OkCancel, this)
        != dialogs::Answer::Ok)
        return;
    say(0, QStringLiteral("[M08 0009] Aktivies Verzeichnis abschließen ..."));
    archive::GetArchivDir(1, true, archive::SettingsMediaSize(), QString());
    // After GetArchivDir the directory rows are read again and the tree is rebuilt to show the new
    // state.
    reopenArchiveDatasets();
    MakeTree();
    say(0, QStringLiteral("[M08 0010] Aktivies Verzeichnis abgeschlossen ..."));
}

void TF_Archivstruktur::A_CreateStructureExecute()
{
    const QString root = archive::ArchiveRoot();
    // When the root is missing and the user agrees, it is created, and an empty catalogue ends the
    // action there. In every other case, including a declined question or a root that already
    // exists, the structure dialog runs and this window closes.
    if (!archiveRootExists()
        && dialogs::MessageDlg(QStringLiteral("Der Archivordner existiert nicht:\n") + root
                + QStringLiteral("\nSoll er jetzt angelegt werden?"),
               dialogs::MsgType::Confirmation, dialogs::Buttons::YesNo, this)
            == dialogs::Answer::Yes) {
        if (!archive::MakeArchiveRoot(root)) {
            say(0, QStringLiteral("[E08 0007] Archivordner konnte nicht angelegt werden: ") + root);
            dialogs::MessageDlg(QStringLiteral("Der Archivordner konnte nicht angelegt werden:\n")
                    + root,
                dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
            return;
        }
        say(0, QStringLiteral("[M08 0059] Archivordner angelegt: ") + root);
        // A catalogue without directories needs nothing more: the next import starts the first.
        db::Dataset &dirs = DM->IBDS_Dirs;
        if (!dirs.active())
            dirs.open();
        if (dirs.isEmpty()) {
            StructureMissing = false;
            reopenArchiveDatasets();
            MakeTree();
            return;
        }
    }
    dialogs::ExecModal(F_StructureCreate);
    accept();
}

void TF_Archivstruktur::A_ChangeDirectorySizeExecute()
{
    // Only an accepted change rereads the datasets; selecting the root afterwards runs
    // TV_StrukturClick on it through currentItemChanged.
    if (dialogs::ExecModal(F_ChangeStructure) != QDialog::Accepted)
        return;
    reopenArchiveDatasets();
    DM->IBDS_ZeigeMedienCompare.close();
    DM->IBDS_ZeigeMedienCompare.open();
    MakeTree();
    TV_Struktur->setCurrentItem(TV_Struktur->topLevelItem(0));
}

void TF_Archivstruktur::A_RemoveCDExecute()
{
    const auto ask = [this](const QString &text) {
        return dialogs::MessageDlg(
                   text, dialogs::MsgType::Warning, dialogs::Buttons::OkCancel, this)
            == dialogs::Answer::Ok;
    };
    // Up to three confirmations: the first and the last are always asked, and a middle one only
    // when the medium is the only child of its branch.
    if (!ask(QStringLiteral("Soll das Archivmedium endgültig aus der Datenbank gelöscht werden ? ")))
        return;
    const QList<QTreeWidgetItem *> selected = TV_Struktur->selectedItems();
    // The selection is checked only after the first question; exactly one medium node is needed.
    if (selected.size() != 1 || NodeData(selected.first()).NodeKind != 2) {
        dialogs::MessageDlg(QStringLiteral("Kein oder mehr als ein Medium ausgewählt"),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    }
    QTreeWidgetItem *node = selected.first();
    if (node->parent() && node->parent()->childCount() == 1
        && !ask(QStringLiteral("Dies ist das einzige Archivmedium, wirklich löschen??")))
        return;
    if (!ask(QStringLiteral("Das Löschen kann nicht rückgängig gemacht werden, fortfahren")))
        return;
    say(0, QStringLiteral("[M08 0011] Defektes oder verlorenes Archivmedium aus der Struktur "
                          "entfernen"));
    db::Dataset &all = DM->IBQ_AlleMedien;
    if (!all.active())
        all.open();
    // When the row is not found nothing is deleted in the database, but the node still leaves the
    // tree.
    if (all.locate(QStringLiteral("AM_ID"), NodeData(node).MediumID)) {
        all.deleteRecord();
        DM->T_Bild.commitRetaining();
        say(0, QStringLiteral("[M08 0012] Defektes oder verlorenes Archivmedium aus der Struktur "
                              "entfernt"));
    }
    delete node; // its detail lines go with it
}

void TF_Archivstruktur::A_DeleteMissingPicturesExecute()
{
    db::Dataset &search = DM->IBDS_SuchBilder;
    search.close();
    // Selects the top-level pictures (no B_PARENT_ID) of directories that are not erased and that
    // the user may see: with view-all access, as their creator, or through one of the user's
    // groups. OwnPicturesOnly narrows this further to the user's own pictures.
    QStringList sql = { QStringLiteral("Select * from Bilder left join usergroups "),
        QStringLiteral("on B_USERGROUP_ID = UG_ID"),
        QStringLiteral("join DIRECTORIES D on (B_DIR_ID = D.DIR_ID)"), QStringLiteral("where"),
        QStringLiteral("B_PARENT_ID is null and"),
        // The originals of erased directories live on their media; they are not missing.
        QStringLiteral("coalesce(D.DIR_ERASED, 'N') <> 'Y' and") };
    if (CurrentSession && CurrentSession->OwnPicturesOnly())
        sql << QStringLiteral("B_CREATEUSER = :User") << QStringLiteral("and");
    sql << QStringLiteral("(") << QStringLiteral("(:Access = 'Y') or")
        << QStringLiteral("(B_CREATEUSER = :User) or")
        << QStringLiteral("(B_USERGROUP_ID in (select U2G_GROUP_ID from USER_2_GROUPS where "
                          "U2G_USER_ID=:UserID))")
        << QStringLiteral(")");
    search.setSelectSql(sql);
    // The user name is compared in upper case; without a session the parameters become an empty
    // user, 'N' and -1.
    search.paramByName(QStringLiteral("User"))
        .setValue(CurrentSession ? CurrentSession->User_Name.toUpper() : QString());
    search.paramByName(QStringLiteral("Access"))
        .setValue(
            QString::fromLatin1(CurrentSession && CurrentSession->User_Allow_ViewAll ? "Y" : "N"));
    search.paramByName(QStringLiteral("UserID"))
        .setValue(CurrentSession ? CurrentSession->User_ID : -1);

    QStringList ids;
    search.open();
    for (search.first(); !search.eof(); search.next()) {
        QString fileName;
        // ThisPictureAvailable returns a checker; when it gives false for the current row, the
        // picture counts as missing and its B_ID is collected.
        if (!archive::ThisPictureAvailable()(search, fileName, true))
            ids << search.fieldByName(QStringLiteral("B_ID")).asString();
    }
    search.close();
    // The lookup moved IBDS_Dirs: the actions wait for the next click.
    disableDirectoryActions();

    if (ids.isEmpty()) {
        dialogs::MessageDlg(QStringLiteral("Alle Originaldateien wurden gefunden"),
            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
        return;
    }
    if (dialogs::MessageDlg(QString::number(ids.size())
                + (ids.size() == 1 ? QStringLiteral(" Bild gefunden - aktivieren?")
                                   : QStringLiteral(" Bilder gefunden - aktivieren?")),
            dialogs::MsgType::Confirmation, dialogs::Buttons::OkCancel, this)
        != dialogs::Answer::Ok)
        return;

    // The server takes at most 1500 values in one IN list.
    QStringList result = { QStringLiteral("Select * from Bilder left join usergroups "),
        QStringLiteral("on B_USERGROUP_ID = UG_ID"), QStringLiteral("where (") };
    // For example, 3200 ids give B_ID in (1500 ids) or B_ID in (1500 ids) or B_ID in (200 ids).
    for (qsizetype i = 0; i < ids.size(); i += 1500)
        result << (i ? QStringLiteral("or ") : QString()) + QStringLiteral("B_ID in (")
                + ids.mid(i, 1500).join(QLatin1Char(',')) + QStringLiteral(")");
    // Ordered as every browsing mode is; the count of the status line reads up to the order.
    result << QStringLiteral(")") << QStringLiteral("order by B_PICTUREDATE, B_PICTURENAME");
    search.setSelectSql(result);
    // The search becomes the source of the picture view, and the session switches to search mode
    // with the result count before the gallery is shown.
    DM->DS_AlleBilder.setDataset(&search);
    search.open();
    search.first();
    if (CurrentSession) {
        CurrentSession->EnterSearchMode();
        CurrentSession->SetPictureCount(search, DM->QueryCountRecords(search));
    }
    if (CurrentSession)
        CurrentSession->ShowGalleryAfterSearch();
    dialogs::MessageDlg(QStringLiteral("Bilder ohne Originaldatei als Suchergebnis geöffnet"),
        dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
}
