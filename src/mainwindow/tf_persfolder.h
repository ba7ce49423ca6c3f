#pragma once

#include "ui_tf_persfolder.h"

#include "platform/db/datasource.h"

#include <QMainWindow>

#include <memory>

class QMimeData;
class QTreeWidgetItem;
namespace db {
class DataSetTableModel;
}

// The user's personal folders: a tree of named folders on the left, the pictures of the selected
// folder on the right. A picture lies in any number of folders and stays where it is in the
// archive; the folders hold links only. Pictures come in by dragging them from the main window's
// preview or from this window's own picture view (which moves them to another folder).
class TF_PersFolder
    : public QMainWindow
    , public Ui::TF_PersFolder
{
    Q_OBJECT

public:
    explicit TF_PersFolder(QWidget *parent = nullptr);
    ~TF_PersFolder() override;

    // The drag format of a picture: its B_ID as text; a drag from this window also carries the
    // link id (PictureLinkMime), so a drop moves the link instead of adding one.
    static const QString PictureIdMime;
    static const QString PictureLinkMime;

    // Builds the tree from the folder rows: root "*Pixelhorst*" (folder id 0), each folder
    // under its parent whatever the order of the rows.
    void ZeigeOrdner();
    // The folder id of a tree node (0 for the root and for none).
    static int FolderIdOf(const QTreeWidgetItem *Node);
    QTreeWidgetItem *NodeOfFolder(int FolderId) const;
    // Makes the folder the selected one; its pictures follow.
    void SelectFolder(int FolderId);

    void A_D_NeuExecute();
    void A_D_UmbenennenExecute();
    void A_D_LoeschenExecute();
    void A_B_LoeschenExecute();
    // A drop of a picture on a folder; the root (0) and no folder do nothing. True when a link
    // was added or moved.
    bool DropOnFolder(int FolderId, const QMimeData *Data);
    // A drop on the picture view goes to the selected folder.
    bool DropOnPictures(const QMimeData *Data);

    void FormShow();
    void FormHide();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TV_OrdnerChange(QTreeWidgetItem *Node);
    void RenameDone(QTreeWidgetItem *Node);
    void ReopenPictures(int KeepLinkId);
    void StartPictureDrag();
    std::unique_ptr<db::DataSetTableModel> m_pictures;
    db::DataSource m_source; // the folder's picture list, for the picture grid
    bool m_building = false;
    QPoint m_pressPos;
};

extern TF_PersFolder *F_PersFolder;
