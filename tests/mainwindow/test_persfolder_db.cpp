// Personal folders on a real catalogue: the tree whatever the order of the rows, drops from the
// main window's preview and from the folder's own picture view, the checks before a folder is
// deleted, and removing a picture from a folder.
#include "../database/dbhelpers.h"
#include "mainwindow/foldertree.h"
#include "mainwindow/tf_main.h"
#include "mainwindow/tf_persfolder.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace {

// The tree as text: "name(child,child)" below the root.
QString shape(const QTreeWidgetItem *node)
{
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i)
        children << shape(node->child(i));
    return node->text(0) + (children.isEmpty() ? QString() : u'(' + children.join(u',') + u')');
}

class PersFolder : public ::testing::Test
{
protected:
    PersFolder() { fx.connect(); }

    int folder(const QString &name, int parent, int sort)
    {
        const int id = scalar(QStringLiteral("select gen_id(F_ID_GEN, 1) from RDB$DATABASE")).toInt();
        exec(QStringLiteral("insert into FOLDERS (F_ID, F_FOLDERNAME, F_FOLDERPARENT, F_FOLDERSORT) "
                            "values (%1, '%2', %3, %4)")
                 .arg(id)
                 .arg(name)
                 .arg(parent)
                 .arg(sort));
        return id;
    }
    int picture()
    {
        const int id = scalar(QStringLiteral("select gen_id(B_ID_GEN, 1) from RDB$DATABASE")).toInt();
        exec(QStringLiteral("insert into BILDER (B_ID, B_FILENAME) values (%1, 'P%1.JPG')").arg(id));
        return id;
    }
    int links(int folderId)
    {
        return scalar(QStringLiteral("select count(*) from PICTURE_IN_FOLDER where PIF_FOLDER_ID = %1")
                          .arg(folderId))
            .toInt();
    }
    static std::unique_ptr<QMimeData> drag(int bildId, int linkId = 0)
    {
        auto mime = std::make_unique<QMimeData>();
        mime->setData(TF_PersFolder::PictureIdMime, QByteArray::number(bildId));
        if (linkId)
            mime->setData(TF_PersFolder::PictureLinkMime, QByteArray::number(linkId));
        return mime;
    }

    CatalogueFixture fx;
    TF_PersFolder window;
};

} // namespace

TEST(FolderTree, ParentsWhateverTheOrder)
{
    // 3 comes before its parent 5; 7 has no parent row; 8 and 9 are each other's parents;
    // 10 hangs below that cycle; 11 is its own parent.
    const QHash<int, int> p = FolderTreeParents(
        { { 3, 5 }, { 5, 0 }, { 7, 42 }, { 8, 9 }, { 9, 8 }, { 10, 8 }, { 11, 11 } });
    EXPECT_EQ(p.value(3), 5);
    EXPECT_EQ(p.value(5), 0);
    EXPECT_EQ(p.value(7), 0);
    EXPECT_EQ(p.value(8), 0);
    EXPECT_EQ(p.value(9), 0);
    EXPECT_EQ(p.value(10), 8);
    EXPECT_EQ(p.value(11), 0);
}

TEST_F(PersFolder, TreeDropsAndDeleteChecks)
{
    const int urlaub = folder(QStringLiteral("Urlaub"), 0, 2);
    const int italien = folder(QStringLiteral("Italien"), 0, 1); // parent set below
    exec(QStringLiteral("update FOLDERS set F_FOLDERPARENT = %1 where F_ID = %2").arg(urlaub).arg(italien));
    const int familie = folder(QStringLiteral("Familie"), 0, 3);
    const int waise = folder(QStringLiteral("Waise"), 999, 4);
    DM->T_Bild.commitRetaining();
    window.ZeigeOrdner();
    EXPECT_EQ(shape(window.TV_Ordner->topLevelItem(0)),
        QStringLiteral("*Pixelhorst*(Urlaub(Italien),Familie,Waise)"));
    EXPECT_EQ(window.TV_Ordner->currentItem(), nullptr);

    // From the main window's preview: a link; twice gives two links.
    const int a = picture();
    const int b = picture();
    DM->T_Bild.commitRetaining();
    EXPECT_TRUE(window.DropOnFolder(italien, drag(a).get()));
    EXPECT_TRUE(window.DropOnFolder(italien, drag(a).get()));
    EXPECT_TRUE(window.DropOnFolder(italien, drag(b).get()));
    EXPECT_FALSE(window.DropOnFolder(0, drag(b).get())); // the root holds no pictures
    EXPECT_EQ(links(italien), 3);

    // From the folder's own picture view: the link moves to the other folder.
    window.SelectFolder(italien);
    db::Dataset &pictures = DM->IBDS_BildInOrdner;
    ASSERT_TRUE(pictures.locate(QStringLiteral("PIF_BILD_ID"), b));
    const int link = pictures.fieldByName(QStringLiteral("PIF_ID")).asInteger();
    EXPECT_FALSE(window.DropOnPictures(drag(b, link).get())); // not onto its own source
    EXPECT_TRUE(window.DropOnFolder(familie, drag(b, link).get()));
    EXPECT_EQ(links(italien), 2);
    EXPECT_EQ(links(familie), 1);

    ScriptedDialogs dialogs;
    // Checks in their order: the root, a folder with sub-folders, a folder with pictures.
    window.TV_Ordner->setCurrentItem(window.TV_Ordner->topLevelItem(0));
    dialogs.expectMessage(QStringLiteral("Systemordner kann nicht gelöscht werden"));
    window.A_D_LoeschenExecute();
    window.SelectFolder(urlaub);
    dialogs.expectMessage(QStringLiteral("Übergeordneter Ordner kann nicht gelöscht werden"));
    window.A_D_LoeschenExecute();
    window.SelectFolder(familie);
    dialogs.expectMessage(QStringLiteral("Ordner ist nicht leer"));
    window.A_D_LoeschenExecute();

    // Removing the picture asks about the folder only; the picture row stays.
    dialogs.expectMessage(QStringLiteral("Bild aus dem Ordner entfernen?"), dialogs::Answer::Yes);
    window.A_B_LoeschenExecute();
    EXPECT_EQ(links(familie), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from BILDER where B_ID = %1").arg(b)).toInt(), 1);

    dialogs.expectMessage(QStringLiteral("Ordner wirklich löschen ?"), dialogs::Answer::Ok);
    window.A_D_LoeschenExecute();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from FOLDERS where F_ID = %1").arg(familie)).toInt(), 0);
    EXPECT_EQ(window.NodeOfFolder(familie), nullptr);
    EXPECT_NE(window.NodeOfFolder(waise), nullptr);

    // "Neu" without a selection makes a top-level folder.
    window.TV_Ordner->setCurrentItem(nullptr);
    window.A_D_NeuExecute();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from FOLDERS where F_FOLDERNAME = 'neuer "
                                    "Eintrag' and F_FOLDERPARENT = 0"))
                  .toInt(),
        1);
}

// A drag may come into the tree anywhere (over the root, below the rows, between them); it is
// released only over a folder, and links the picture there.
TEST_F(PersFolder, ADragEnteringTheTreeAnywhereLinksWhereItIsReleased)
{
    const int hafen = folder(QStringLiteral("Hafen"), 0, 1);
    const int a = picture();
    DM->T_Bild.commitRetaining();
    window.resize(400, 500);
    window.show();
    QTreeWidgetItem *node = window.NodeOfFolder(hafen);
    ASSERT_NE(node, nullptr);
    QWidget *tree = window.TV_Ordner->viewport();
    const QPoint below(10, tree->height() - 5);
    ASSERT_NE(window.TV_Ordner->itemAt(below), node);
    const QPoint over = window.TV_Ordner->visualItemRect(node).center();
    const auto mime = drag(a);
    const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;

    QDragEnterEvent enter(below, actions, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent outside(below, actions, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree, &outside);
    EXPECT_FALSE(outside.isAccepted()); // nothing to drop on here
    QDragMoveEvent onFolder(over, actions, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree, &onFolder);
    EXPECT_TRUE(onFolder.isAccepted());
    QDropEvent drop(QPointF(over), actions, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(links(hafen), 1);
    window.hide();
}
