/*
 * Runs the personal-folders window: a tree built from the folder rows of DM->IBDS_Ordner, and an
 * icon grid that reads the detail dataset DM->IBDS_BildInOrdner through m_source and m_pictures.
 * The detail follows the folder dataset through DS_Ordner. Picking a tree node locates its folder
 * row and, when needed, reopens the detail with that folder's F_ID. The tree actions add, rename
 * and delete folder rows, committing each change on T_Bild. An event filter on both viewports
 * handles drag and drop, and m_building is set whenever the code changes tree items itself, so the
 * tree's signals do not write back to the database.
 */
#include "mainwindow/tf_persfolder.h"

#include "controls/formplacement.h"
#include "database/columntext.h"
#include "database/tdm.h"
#include "keywords/keywordindex.h"
#include "mainwindow/foldertree.h"
#include "mainwindow/tf_main.h"
#include "platform/db/databaseerror.h"
#include "platform/db/datasettablemodel.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

// The first instance constructed registers itself here and clears it on destruction; later
// instances leave it untouched.
TF_PersFolder *F_PersFolder = nullptr;

const QString TF_PersFolder::PictureIdMime = QStringLiteral("application/x-pixelhorst-picture-id");
const QString TF_PersFolder::PictureLinkMime = QStringLiteral("application/x-pixelhorst-folder-link");

namespace {

// Item data roles on tree nodes: the folder id, and the folder's sort value when its row has one.
constexpr int OrdIdRole = Qt::UserRole;
constexpr int OrdSortRole = Qt::UserRole + 1;

// Matches the column order given to m_pictures in the constructor: preview bytes, picture id, link
// id.
enum Column { ColLoRes, ColId, ColLink };

// One panel of the picture grid: the preview, fitted.
class PreviewDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A fixed cell size; the grid's minimum width in the constructor is derived from the same 129.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return { 129, 127 };
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        // A 2 px inset on each side keeps neighbouring frames apart; the image is fitted 2 px
        // further inside the frame.
        const QRect r = option.rect.adjusted(2, 2, -2, -2);
        if (option.state & QStyle::State_Selected)
            p->fillRect(r, option.palette.color(QPalette::Highlight).lighter(160));
        // The preview bytes come from the ColLoRes sibling as UserRole data, whatever column the
        // index is in; bytes that do not decode give a null image, so only the frame is drawn.
        const QImage image = QImage::fromData(index.sibling(index.row(), ColLoRes).data(Qt::UserRole).toByteArray());
        if (!image.isNull()) {
            // For a 129x127 cell, r is 125x123 and the fitting area is 121x119. A 640x480 preview
            // scales to 121x90 and is drawn 2 px from the left and 16 px from the top of r.
            const QSize fitted = image.size().scaled(r.size() - QSize(4, 4), Qt::KeepAspectRatio);
            p->drawImage(QRect(r.left() + (r.width() - fitted.width()) / 2,
                             r.top() + (r.height() - fitted.height()) / 2, fitted.width(),
                             fitted.height()),
                image);
        }
        p->setPen(QColor(190, 190, 180));
        p->drawRect(r);
        p->restore();
    }
};

// Every database change in this window is committed through this one call on T_Bild.
void commit()
{
    DM->T_Bild.commitRetaining();
}

// Reads a drag format as Latin-1 decimal text; a missing format, or text that is not an integer,
// gives 0, which callers treat as no id.
int intOf(const QMimeData *data, const QString &format)
{
    bool ok = false;
    const int v = QString::fromLatin1(data->data(format)).toInt(&ok);
    return ok ? v : 0;
}

} // namespace

TF_PersFolder::TF_PersFolder(QWidget *parent)
    : QMainWindow(parent)
    , m_pictures(std::make_unique<db::DataSetTableModel>())
{
    setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // This order gives ColLoRes, ColId and ColLink their meaning.
    m_pictures->setColumns(
        { QStringLiteral("B_LORES"), QStringLiteral("B_ID"), QStringLiteral("PIF_ID") });
    DBCtrlGrid1->setModel(m_pictures.get());
    DBCtrlGrid1->setItemDelegate(new PreviewDelegate(DBCtrlGrid1));
    DBCtrlGrid1->setViewMode(QListView::IconMode);
    DBCtrlGrid1->setMovement(QListView::Static);
    DBCtrlGrid1->setResizeMode(QListView::Adjust);
    DBCtrlGrid1->setUniformItemSizes(true);
    DBCtrlGrid1->setMinimumWidth(2 * 129 + 30);
    DBCtrlGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBCtrlGrid1->addAction(A_B_Loeschen);
    // A folder is renamed in place: the editor takes no more than the name's column holds.
    LimitItemEditorsToColumn(
        TV_Ordner, { QStringLiteral("FOLDERS"), QStringLiteral("F_FOLDERNAME") });
    TV_Ordner->setContextMenuPolicy(Qt::ActionsContextMenu);
    TV_Ordner->addActions({ A_D_Neu, A_D_Umbenennen, A_D_Loeschen });
    // Both viewports share one event filter: it handles the drops, and on the grid also the press
    // and move that start a drag.
    for (QWidget *target : { TV_Ordner->viewport(), DBCtrlGrid1->viewport() }) {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }
    // Keeps the model's current row on the grid's current item; an invalid index, as after a
    // cleared selection, leaves the row where it was.
    connect(DBCtrlGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &current) {
            if (current.isValid())
                m_pictures->setCurrentRow(current.row());
        });
    // A new current node selects that folder, and an edited node text is stored as a rename; both
    // handlers return early while m_building is set.
    connect(TV_Ordner, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *current) { TV_OrdnerChange(current); });
    connect(TV_Ordner, &QTreeWidget::itemChanged, this,
        [this](QTreeWidgetItem *node) { RenameDone(node); });
    // Wires each action to its handler inside TF_Main::guardedAction; the member pointer is
    // captured, so one helper serves all four actions.
    const auto on = [this](QAction *action, void (TF_PersFolder::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { TF_Main::guardedAction([&] { (this->*handler)(); }); });
    };
    on(A_D_Neu, &TF_PersFolder::A_D_NeuExecute);
    on(A_D_Umbenennen, &TF_PersFolder::A_D_UmbenennenExecute);
    on(A_D_Loeschen, &TF_PersFolder::A_D_LoeschenExecute);
    on(A_B_Loeschen, &TF_PersFolder::A_B_LoeschenExecute);
    // Close only hides the window; hideEvent then saves its placement.
    connect(A_D_Close, &QAction::triggered, this, &QWidget::hide);
    if (!F_PersFolder)
        F_PersFolder = this;
}

TF_PersFolder::~TF_PersFolder()
{
    if (F_PersFolder == this)
        F_PersFolder = nullptr;
}

int TF_PersFolder::FolderIdOf(const QTreeWidgetItem *Node)
{
    return Node ? Node->data(0, OrdIdRole).toInt() : 0;
}

QTreeWidgetItem *TF_PersFolder::NodeOfFolder(int FolderId) const
{
    // A breadth-first search from the root; the root itself matches FolderId 0, and an empty tree
    // gives nullptr.
    QList<QTreeWidgetItem *> open { TV_Ordner->topLevelItem(0) };
    while (!open.isEmpty()) {
        QTreeWidgetItem *node = open.takeFirst();
        if (!node)
            continue;
        if (FolderIdOf(node) == FolderId)
            return node;
        for (int i = 0; i < node->childCount(); ++i)
            open << node->child(i);
    }
    return nullptr;
}

void TF_PersFolder::ZeigeOrdner()
{
    if (!DM || !DM->DB_Bild.connected())
        return;
    // Stays set for the whole rebuild, so signals from clearing and refilling the tree neither
    // locate nor rename rows.
    m_building = true;
    db::Dataset &folders = DM->IBDS_Ordner;
    db::Dataset &pictures = DM->IBDS_BildInOrdner;
    // The detail is detached from DS_Ordner while the folder rows are walked, and reattached once
    // the cursor is back on the first row.
    pictures.setDataSource(nullptr);
    // The current folder id, used to put the cursor back after the walk; it is 0 when the dataset
    // is closed or empty.
    const int remembered = folders.active() && !folders.isEmpty()
        ? folders.fieldByName(QStringLiteral("F_ID")).asInteger()
        : 0;

    TV_Ordner->clear();
    auto *root = new QTreeWidgetItem(TV_Ordner, { QStringLiteral("*Pixelhorst*") });
    root->setData(0, OrdIdRole, 0);

    folders.disableControls();
    if (!folders.active()) {
        // Users with User_Allow_ViewAll, and SYSDBA, open the folder query with Access "Y".
        // Without a main window, the database user name is sent and Access is always "Y".
        const bool viewAll = F_Main
            && (F_Main->User_Allow_ViewAll || F_Main->User_Name.toUpper() == u"SYSDBA");
        folders.paramByName(QStringLiteral("User"))
            .setString(F_Main ? F_Main->User_Name.toUpper() : DM->DB_Bild.userName().toUpper());
        folders.paramByName(QStringLiteral("Access"))
            .setString(viewAll || !F_Main ? QStringLiteral("Y") : QStringLiteral("N"));
        folders.open();
    }
    QList<FolderRow> rows;
    QHash<int, QTreeWidgetItem *> nodes;
    for (folders.first(); !folders.eof(); folders.next()) {
        const int id = folders.fieldByName(QStringLiteral("F_ID")).asInteger();
        // A repeated F_ID is skipped, so each folder gets exactly one node and one FolderRow.
        if (nodes.contains(id))
            continue;
        rows << FolderRow { id, folders.fieldByName(QStringLiteral("F_FOLDERPARENT")).asInteger() };
        auto *node = new QTreeWidgetItem({ folders.fieldByName(QStringLiteral("F_FOLDERNAME")).asString() });
        node->setData(0, OrdIdRole, id);
        const db::Field sort = folders.fieldByName(QStringLiteral("F_FOLDERSORT"));
        // The sort value is stored on the node only when F_FOLDERSORT is not null.
        if (!sort.isNull())
            node->setData(0, OrdSortRole, sort.asInteger());
        node->setFlags(node->flags() | Qt::ItemIsEditable);
        nodes.insert(id, node);
    }
    // All nodes are created before any is attached, so a row may precede its parent's row; a
    // parent of 0 puts the folder under the root.
    const QHash<int, int> parents = FolderTreeParents(rows);
    for (const FolderRow &r : rows) {
        const int parent = parents.value(r.Id);
        (parent == 0 ? root : nodes.value(parent))->addChild(nodes.value(r.Id));
    }
    root->setExpanded(true);
    if (remembered)
        folders.locate(QStringLiteral("F_ID"), remembered);
    folders.enableControls();
    // The visibility parameters are set only on a closed detail; an open detail keeps the ones it
    // was opened with.
    if (!pictures.active())
        SetSessionVisibilityParams(pictures);
    folders.first();
    // When the detail is closed, it is opened on the first folder's F_ID, or on 0 when there are
    // no folders.
    pictures.setDataSource(&DM->DS_Ordner);
    if (!pictures.active()) {
        pictures.paramByName(QStringLiteral("F_ID"))
            .setInteger(folders.isEmpty() ? 0 : folders.fieldByName(QStringLiteral("F_ID")).asInteger());
        pictures.open();
    }
    m_source.setDataset(&pictures);
    m_pictures->setDataSource(&m_source);
    // The signal from clearing the current item comes while m_building is still set, so it is
    // ignored.
    TV_Ordner->setCurrentItem(nullptr);
    TV_Ordner->clearSelection();
    m_building = false;
}

void TF_PersFolder::SelectFolder(int FolderId)
{
    if (QTreeWidgetItem *node = NodeOfFolder(FolderId))
        TV_Ordner->setCurrentItem(node);
}

void TF_PersFolder::TV_OrdnerChange(QTreeWidgetItem *Node)
{
    // The root and nodes without a positive id change nothing.
    if (m_building || !DM || !Node)
        return;
    const int id = FolderIdOf(Node);
    if (id <= 0)
        return;
    db::Dataset &folders = DM->IBDS_Ordner;
    folders.disableControls();
    const bool found = folders.locate(QStringLiteral("F_ID"), id);
    folders.enableControls();
    db::Dataset &pictures = DM->IBDS_BildInOrdner;
    // Reopens only when the folder row was found and the detail's F_ID parameter differs; a closed
    // detail stays closed.
    if (found && pictures.active()
        && pictures.paramByName(QStringLiteral("F_ID")).value().toInt() != id) {
        // The detail follows its master; make sure it shows this folder.
        pictures.close();
        pictures.paramByName(QStringLiteral("F_ID")).setInteger(id);
        pictures.open();
    }
    // In DatasetMode 4, the main window's count is taken after fetchAll, with the cursor put back
    // on the first picture.
    if (F_Main && F_Main->DatasetMode == 4 && pictures.active()) {
        pictures.disableControls();
        pictures.fetchAll();
        pictures.first();
        pictures.enableControls();
        F_Main->SetPictureCount(pictures, pictures.recordCount());
    }
}

void TF_PersFolder::A_D_NeuExecute()
{
    if (!DM)
        return;
    QTreeWidgetItem *parentNode = TV_Ordner->currentItem();
    if (!parentNode)
        parentNode = TV_Ordner->topLevelItem(0); // without a selection: a top-level folder
    if (!parentNode)
        return;
    db::Dataset &folders = DM->IBDS_Ordner;
    // The new row gets the parent's id (0 under the root) and a default name; F_ID is read after
    // post and before the commit.
    folders.append();
    folders.fieldByName(QStringLiteral("F_FOLDERPARENT")).setInteger(FolderIdOf(parentNode));
    folders.fieldByName(QStringLiteral("F_FOLDERNAME")).setString(QStringLiteral("neuer Eintrag"));
    folders.post();
    const int id = folders.fieldByName(QStringLiteral("F_ID")).asInteger();
    commit();
    // Any itemChanged caused by adding the node is ignored, so it is not taken as a rename; the
    // setCurrentItem afterwards runs TV_OrdnerChange for the new folder.
    m_building = true;
    auto *node = new QTreeWidgetItem({ QStringLiteral("neuer Eintrag") });
    node->setData(0, OrdIdRole, id);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    parentNode->addChild(node);
    parentNode->setExpanded(true);
    m_building = false;
    TV_Ordner->setCurrentItem(node);
    if (TV_Ordner->isVisible())
        TV_Ordner->editItem(node);
}

void TF_PersFolder::A_D_UmbenennenExecute()
{
    QTreeWidgetItem *node = TV_Ordner->currentItem();
    // The root, or no current node, cannot be renamed.
    if (node && FolderIdOf(node) > 0)
        TV_Ordner->editItem(node);
}

void TF_PersFolder::RenameDone(QTreeWidgetItem *Node)
{
    if (m_building || !DM || !Node)
        return;
    const int id = FolderIdOf(Node);
    db::Dataset &folders = DM->IBDS_Ordner;
    // When the row cannot be located, the new name stays in the tree only.
    if (id <= 0 || !folders.locate(QStringLiteral("F_ID"), id))
        return;
    folders.edit();
    folders.fieldByName(QStringLiteral("F_FOLDERNAME")).setString(Node->text(0));
    folders.post();
    commit();
}

void TF_PersFolder::A_D_LoeschenExecute()
{
    QTreeWidgetItem *node = TV_Ordner->currentItem();
    if (!node || !DM)
        return;
    const int id = FolderIdOf(node);
    // The root and folders with children are refused before any database work.
    if (id <= 0) {
        dialogs::MessageDlg(QStringLiteral("Systemordner kann nicht gelöscht werden"),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    }
    if (node->childCount() > 0) {
        dialogs::MessageDlg(QStringLiteral("Übergeordneter Ordner kann nicht gelöscht werden"),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    }
    db::Dataset &folders = DM->IBDS_Ordner;
    if (!folders.locate(QStringLiteral("F_ID"), id))
        return;
    // Selects the folder first, so the detail holds this folder's pictures before its emptiness is
    // checked.
    TV_OrdnerChange(node);
    db::Dataset &pictures = DM->IBDS_BildInOrdner;
    // Pictures the user may not see do not count: for him the folder is empty.
    if (pictures.active() && !pictures.isEmpty()) {
        dialogs::MessageDlg(QStringLiteral("Ordner ist nicht leer"), dialogs::MsgType::Warning,
            dialogs::Buttons::Ok, this);
        return;
    }
    if (dialogs::MessageDlg(QStringLiteral("Ordner wirklich löschen ?"),
            dialogs::MsgType::Confirmation, dialogs::Buttons::OkCancel, this)
        != dialogs::Answer::Ok)
        return;
    // The links go with the folder, also those of pictures the user cannot see.
    db::Query links(&DM->DB_Bild, &DM->T_Bild);
    // The links are deleted before the folder row, on the same transaction, and both are committed
    // by the one commit below.
    links.setSql(QStringLiteral("delete from PICTURE_IN_FOLDER where PIF_FOLDER_ID = :ID"));
    links.paramByName(QStringLiteral("ID")).setInteger(id);
    links.execQuery();
    links.close();
    folders.deleteRecord();
    commit();
    // Deleting the node changes the tree's current item; m_building keeps that change from
    // locating another folder.
    m_building = true;
    delete node;
    m_building = false;
}

void TF_PersFolder::A_B_LoeschenExecute()
{
    if (!DM)
        return;
    db::Dataset &pictures = DM->IBDS_BildInOrdner;
    if (!pictures.active() || pictures.isEmpty())
        return;
    try {
        pictures.deleteRecord(); // the link only; the picture row stays
    } catch (const db::Abort &) {
        return;
    }
    commit();
}

bool TF_PersFolder::DropOnFolder(int FolderId, const QMimeData *Data)
{
    // The root, no folder, no data, or a drag without a picture id changes nothing.
    if (FolderId <= 0 || !Data || !Data->hasFormat(PictureIdMime) || !DM)
        return false;
    const int bildId = intOf(Data, PictureIdMime);
    const int linkId = intOf(Data, PictureLinkMime);
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    // With a link id (a drag from this grid), the link is moved; otherwise a new link gets an id
    // from PIF_ID_GEN. Dragging link 17 onto folder 3 runs the update with F=3 and L=17; dropping
    // picture 5 alone inserts (new id, 3, 5).
    if (linkId > 0) {
        q.setSql(QStringLiteral("update PICTURE_IN_FOLDER set PIF_FOLDER_ID = :F where PIF_ID = :L"));
        q.paramByName(QStringLiteral("L")).setInteger(linkId);
    } else if (bildId > 0) {
        q.setSql(QStringLiteral("insert into PICTURE_IN_FOLDER (PIF_ID, PIF_FOLDER_ID, PIF_BILD_ID) "
                                "values (gen_id(PIF_ID_GEN, 1), :F, :B)"));
        q.paramByName(QStringLiteral("B")).setInteger(bildId);
    } else {
        return false;
    }
    q.paramByName(QStringLiteral("F")).setInteger(FolderId);
    q.execQuery();
    q.close();
    commit();
    say(2, QStringLiteral("[M05 00xx] Bild in persönlichen Ordner: ") + QString::number(FolderId));
    // Reloads the detail so that an added or moved link appears in, or leaves, the grid.
    ReopenPictures(linkId);
    return true;
}

bool TF_PersFolder::DropOnPictures(const QMimeData *Data)
{
    // The picture view takes no drop from itself.
    if (!Data || Data->hasFormat(PictureLinkMime))
        return false;
    // With the root or no node current, FolderIdOf gives 0, and DropOnFolder refuses the drop.
    return DropOnFolder(FolderIdOf(TV_Ordner->currentItem()), Data);
}

void TF_PersFolder::ReopenPictures(int KeepLinkId)
{
    db::Dataset &pictures = DM->IBDS_BildInOrdner;
    if (!pictures.active())
        return;
    // The row to return to is KeepLinkId when given, else the current PIF_ID; on an empty detail
    // it is 0, and the cursor stays where open left it.
    const int current = KeepLinkId > 0 || pictures.isEmpty()
        ? KeepLinkId
        : pictures.fieldByName(QStringLiteral("PIF_ID")).asInteger();
    // Closing and opening refetches the rows for the detail's current F_ID parameter.
    pictures.disableControls();
    pictures.close();
    pictures.open();
    if (current > 0)
        pictures.locate(QStringLiteral("PIF_ID"), current);
    pictures.enableControls();
}

void TF_PersFolder::StartPictureDrag()
{
    db::Dataset &pictures = DM->IBDS_BildInOrdner;
    if (!pictures.active() || pictures.isEmpty())
        return;
    // Both ids go as Latin-1 decimal text, the form intOf reads back; exec runs until the drag
    // ends.
    auto *mime = new QMimeData;
    mime->setData(PictureIdMime, pictures.fieldByName(QStringLiteral("B_ID")).asString().toLatin1());
    mime->setData(PictureLinkMime, pictures.fieldByName(QStringLiteral("PIF_ID")).asString().toLatin1());
    auto *drag = new QDrag(DBCtrlGrid1);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

bool TF_PersFolder::eventFilter(QObject *watched, QEvent *event)
{
    // Events of any other object go to the base class.
    const bool tree = watched == TV_Ordner->viewport();
    const bool grid = watched == DBCtrlGrid1->viewport();
    if (!tree && !grid)
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both.
        auto *e = static_cast<QDragMoveEvent *>(event);
        const QMimeData *data = e->mimeData();
        bool ok = data->hasFormat(PictureIdMime);
        // Over the tree, a move is accepted only above a real folder; over the grid, only a drag
        // without a link id is taken.
        if (tree && event->type() == QEvent::DragMove)
            ok = ok && FolderIdOf(TV_Ordner->itemAt(e->position().toPoint())) > 0;
        else if (!tree)
            ok = ok && !data->hasFormat(PictureLinkMime);
        // A drag the tree refuses on entering never reaches it again: the tree takes the
        // picture wherever the pointer comes in, and only the row under the pointer decides
        // whether it may be released there.
        if (ok)
            e->acceptProposedAction();
        else
            e->ignore();
        // Entering over the root or empty space accepts the drag but sets no drop action, until a
        // DragMove over a folder accepts it.
        if (tree && event->type() == QEvent::DragEnter && ok
            && FolderIdOf(TV_Ordner->itemAt(e->position().toPoint())) <= 0)
            e->setDropAction(Qt::IgnoreAction);
        // Returning true keeps the views' own drag handling out.
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        // A tree drop goes to the folder under the pointer, a grid drop to the current folder; a
        // refused drop is ignored.
        const bool done = tree
            ? DropOnFolder(FolderIdOf(TV_Ordner->itemAt(e->position().toPoint())), e->mimeData())
            : DropOnPictures(e->mimeData());
        if (done)
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::MouseButtonPress:
        // The press is stored and still passed on, so clicking keeps selecting in the grid.
        if (grid)
            m_pressPos = static_cast<QMouseEvent *>(event)->pos();
        break;
    // A left-button move of at least startDragDistance (Manhattan length) starts the drag and is
    // not passed on to the grid.
    case QEvent::MouseMove:
        if (grid && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton)
            && (static_cast<QMouseEvent *>(event)->pos() - m_pressPos).manhattanLength()
                >= QApplication::startDragDistance()) {
            StartPictureDrag();
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TF_PersFolder::FormShow()
{
    say(2, QStringLiteral("[M05 0014] Fenster Persönliche Ordner geöffnet"));
    // Placement is restored before the tree is rebuilt; showEvent calls this after the base class
    // has handled the event.
    RestoreFormPlacement(this, QStringLiteral("TF_PersFolder"));
    ZeigeOrdner();
}

void TF_PersFolder::FormHide()
{
    // Saves under the same key that FormShow restores from; hideEvent calls this before the base
    // class.
    SaveFormPlacement(this, QStringLiteral("TF_PersFolder"));
    say(2, QStringLiteral("[M05 0015] Fenster Persönliche Ordner geschlossen"));
}

void TF_PersFolder::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TF_PersFolder::hideEvent(QHideEvent *event)
{
    FormHide();
    QMainWindow::hideEvent(event);
}
