// The keyword tree on the screen: checked words, radio groups, and where the tree window puts
// its words (the field last active in the main window or the search dialog).
#include "keywords/tf_keywordtree.h"
#include "keywords/tkeywordtreeview.h"
#include "mainwindow/tf_main.h"
#include "metadata/txmlinspector.h"
#include "metadata/xmlschema.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

KeywordTreeNode node(const QString &text, quint8 check, int children)
{
    KeywordTreeNode n;
    n.Text = text;
    n.Check = check;
    n.ChildCount = children;
    return n;
}

// Jahreszeit (radio) with Sommer and Winter; Wetter (check boxes) with Sonne, Regen; both
// under a top-level node with check boxes.
KeywordTree weatherTree()
{
    KeywordTree tree;
    tree.TopLevelCount = 1;
    tree.Nodes = { node("Themen", kwt::CheckGroup, 2), node("Jahreszeit", kwt::RadioGroup, 2),
        node("Sommer", 0, 0), node("Winter", 0, 0), node("Wetter", kwt::CheckGroup, 2),
        node("Sonne", 0, 0), node("Regen", 0, 0) };
    return tree;
}

QTreeWidgetItem *item(TKeywordTreeView &view, const QString &text)
{
    return view.findItems(text, Qt::MatchExactly | Qt::MatchRecursive).value(0);
}

class KeywordTreeGui : public ::testing::Test
{
protected:
    CatalogueFixture fx;
};

} // namespace

TEST_F(KeywordTreeGui, CheckedLeavesRadioGroupsAndStates)
{
    TKeywordTreeView view;
    view.loadTree(weatherTree());
    EXPECT_EQ(view.parseTree(), QString());
    // Inner nodes never count.
    view.setChecked(item(view, "Jahreszeit"), true);
    view.setChecked(item(view, "Wetter"), true);
    EXPECT_EQ(view.parseTree(), QString());

    // The user's clicks: one radio button at a time, check boxes independent.
    item(view, "Sommer")->setCheckState(0, Qt::Checked);
    item(view, "Winter")->setCheckState(0, Qt::Checked);
    item(view, "Sonne")->setCheckState(0, Qt::Checked);
    item(view, "Regen")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(view.parseTree(), QStringLiteral("Winter,Sonne,Regen"));
    EXPECT_EQ(item(view, "Sommer")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(view.checkStates(), QStringLiteral("0101111"));

    // A shorter string leaves the rest as it is; a longer one is used up to the node count.
    view.applyCheckStates(QStringLiteral("001"));
    EXPECT_EQ(view.checkStates(), QStringLiteral("0011111"));
    view.applyCheckStates(QStringLiteral("0000000111"));
    EXPECT_EQ(view.checkStates(), QStringLiteral("0000000"));

    // What the view writes reads back with the same shape.
    TKeywordTreeView copy;
    copy.loadStream(view.stream());
    EXPECT_EQ(copy.nodeCount(), 7);
    EXPECT_EQ(copy.groupType(item(copy, "Jahreszeit")), TKeywordTreeView::GroupType::Radio);
    EXPECT_EQ(item(copy, "Wetter")->childCount(), 2);
    // A broken stream leaves the view as it was.
    EXPECT_THROW(copy.loadStream(QByteArray("kaputt")), KeywordTreeStreamError);
    EXPECT_EQ(copy.nodeCount(), 7);
}

TEST_F(KeywordTreeGui, WordsGoToTheLastActiveFieldOrWarn)
{
    TF_KeyWordTree window;
    window.cxTreeList1->loadTree(weatherTree());
    window.cxTreeList1->setChecked(item(*window.cxTreeList1, "Sonne"), true);
    window.cxTreeList1->setChecked(item(*window.cxTreeList1, "Winter"), true);
    window.Edit1->setText(QStringLiteral("Eis"));
    EXPECT_EQ(window.TreeWordsWithExtra(), QStringLiteral("Winter,Sonne,Eis"));

    // A plain edit field takes the words as its text.
    F_Main->LastActiveForm = F_Main;
    F_Main->E_PicName->setText(QStringLiteral("alt"));
    F_Main->E_PicName->setFocus();
    ASSERT_EQ(F_Main->focusWidget(), F_Main->E_PicName);
    window.B_OKClick();
    EXPECT_EQ(F_Main->E_PicName->text(), QStringLiteral("Winter,Sonne,Eis"));

    // Anything else is refused with the warning and keeps its state.
    F_Main->CB_New->setFocus();
    const bool before = F_Main->CB_New->isChecked();
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("Das ausgewählte Zielfeld ist nicht kompatibel!"));
    window.B_OKClick();
    EXPECT_TRUE(dialogs.allAnswered());
    EXPECT_EQ(F_Main->CB_New->isChecked(), before);

    // The inspector of the picture's document without a schema for new pictures: nothing.
    F_Main->XSDDefaultID = 0;
    F_Main->XMLInspector1->setDocument(ParseXmlDocument("<Bild><Ueberschrift/></Bild>", "XML"));
    F_Main->XMLInspector1->setFocus();
    window.B_OKClick();
    EXPECT_EQ(F_Main->XMLInspector1->xmlText(-1).contains("Winter"), false);
}
