#pragma once

#include "ui_tf_archivstruktur.h"

#include <QDialog>
#include <QMetaType>

#include <functional>

class QMenu;
class QMenuBar;
class QToolBar;
class QTreeWidgetItem;
class QUrl;

// What a node of the archive tree stands for.
struct StructureNodeData
{
    qint32 DirID = 0; // DIR_ID of the node's directory (0 for the root)
    qint32 MediumID = 0; // AM_ID for a medium node and its detail lines
    qint32 DirNodeIndex = 0; // absolute index of the node's directory node (root = 0)
    quint8 NodeKind = 0; // 0 root, 1 directory, 2 medium, 3 information, 4 media branch
};
Q_DECLARE_METATYPE(StructureNodeData)

// The archive as a tree of its directories with their figures and backup media; the start of
// every archive maintenance function (backup, verified deletion, restore, index, a new active
// directory, re-creating or re-distributing the tree, removing a lost medium, the search for
// pictures without original).
class TF_Archivstruktur
    : public QDialog
    , public Ui::TF_Archivstruktur
{
    Q_OBJECT

public:
    // Image indexes of the tree (list IL_DBTree).
    enum Image {
        ImgDirectory = 0,
        ImgDirectoryWithMedia = 1,
        ImgErased = 2,
        ImgMedium = 2,
        ImgDetail = 4,
        ImgInformation = 5,
        ImgMediaBranch = 6,
        ImgRoot = 8
    };
    static constexpr int ImageRole = Qt::UserRole + 1;
    static constexpr int DataRole = Qt::UserRole;

    explicit TF_Archivstruktur(QWidget *parent = nullptr);
    ~TF_Archivstruktur() override;

    void MakeTree();
    QTreeWidgetItem *MakeMediaNode(QTreeWidgetItem *MediaBranch, int AM_ID);
    void TV_StrukturClick(QTreeWidgetItem *Node);

    void A_BackupExecute();
    void A_LoeschenExecute();
    void A_RestoreExecute();
    void A_HTMLExecute();
    void A_ViewHTMLExecute();
    void A_DruckenExecute();
    void A_ForceNewDirectoryExecute();
    void A_CreateStructureExecute();
    void A_ChangeDirectorySizeExecute();
    void A_RemoveCDExecute();
    void A_DeleteMissingPicturesExecute();

    static StructureNodeData NodeData(const QTreeWidgetItem *Node);
    static int NodeImage(const QTreeWidgetItem *Node);
    static void SetNodeImage(QTreeWidgetItem *Node, int image);
    // The node at an absolute (pre-order) index of the tree.
    QTreeWidgetItem *NodeAt(int index) const;
    // "(Größe) " text of a directory size (DIR_SIZE read as unsigned 32 bits).
    static QString SizeText(qint64 bytes);

    // The root folder was missing when the tree was last built.
    bool StructureMissing = false;

    // Opens a file with the program the desktop associates with it (replaceable for tests).
    std::function<bool(const QUrl &url)> OpenUrl;

    QMenuBar *MainMenu1 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QMenu *PAB_Struktur = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text, int image,
        const StructureNodeData &data);
    void refreshActiveDirectoryFigures();
    void reportStructureMissing();
    void disableDirectoryActions();
    void reopenArchiveDatasets();
    bool relocateDirectory(int dirId);
    void runBackup();
    int m_nodeCount = 0;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_Archivstruktur *F_Archivstruktur;
