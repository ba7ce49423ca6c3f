// The users' check states of keyword trees in the catalogue: per user and tree, beyond 1,024
// nodes, with long tree names, and fresh for a renamed tree.
#include "../database/dbhelpers.h"
#include "keywords/keywordtreechecks.h"
#include "keywords/tkeywordtreeview.h"
#include "mainwindow/tf_main.h"
#include "keywords/tf_keywordtree.h"
#include "support/cataloguefixture.h"

#include <gtest/gtest.h>

namespace {

// Each test connects to the catalogue and then binds the main window's picture data source.
class KeywordTreeDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx.connect();
        F_Main->BindPictureDataSource();
    }

    // A tree row with one top-level node of n check-box children.
    qint64 insertTree(const QString &name, int n)
    {
        // The nodes are stored flat: the top node first, then its n leaves. ChildCount ties those
        // leaves to it, so for n = 1500 the list holds 1501 entries.
        KeywordTree tree;
        tree.TopLevelCount = 1;
        KeywordTreeNode top;
        top.Text = QStringLiteral("Wurzel");
        top.Check = kwt::CheckGroup;
        top.ChildCount = n;
        tree.Nodes.push_back(top);
        for (int i = 0; i < n; ++i) {
            KeywordTreeNode leaf;
            leaf.Text = QStringLiteral("Wort %1").arg(i);
            tree.Nodes.push_back(leaf);
        }
        db::Dataset &trees = DM->IBDS_AddWordsTree;
        if (!trees.active())
            trees.open();
        trees.append();
        trees.fieldByName(QStringLiteral("KWT_NAME")).setString(name);
        // The id is read before post because the append already fills it, as in the import's
        // dataset.
        const qint64 id = trees.fieldByName(QStringLiteral("KWT_ID")).asInt64();
        // The hook is set before the post so the post can take the tree's stream from it; the
        // lambda holds its own copy of tree.
        DM->Hooks.KeywordTreeStream = [tree] { return WriteKeywordTree(tree); };
        trees.post();
        DM->T_Bild.commitRetaining();
        F_Main->ConnectDataModuleHooks();
        return id;
    }

    CatalogueFixture fx;
};

} // namespace

TEST_F(KeywordTreeDb, StatesPerUserLongTreesAndLongNames)
{
    const QString longName = QString(100, QLatin1Char('B'));
    WriteKeywordTreeChecks(QStringLiteral("Orte"), QStringLiteral("ANNA"), QStringLiteral("101"));
    WriteKeywordTreeChecks(QStringLiteral("Orte"), QStringLiteral("BERT"), QStringLiteral("010"));
    // The 1,500 states have a '1' at every seventh index (0, 7, ..., 1498), 215 ticks in all,
    // which is more than one 1,024-node row can hold.
    QString many;
    for (int i = 0; i < 1500; ++i)
        many += (i % 7 == 0) ? QLatin1Char('1') : QLatin1Char('0');
    WriteKeywordTreeChecks(longName, QStringLiteral("ANNA"), many);
    DM->T_Bild.commitRetaining();

    EXPECT_EQ(ReadKeywordTreeChecks(QStringLiteral("Orte"), QStringLiteral("ANNA")),
        QStringLiteral("101"));
    EXPECT_EQ(ReadKeywordTreeChecks(QStringLiteral("Orte"), QStringLiteral("BERT")),
        QStringLiteral("010"));
    // The lookup is exact: another case is another tree.
    EXPECT_FALSE(ReadKeywordTreeChecks(QStringLiteral("orte"), QStringLiteral("ANNA")));
    EXPECT_EQ(ReadKeywordTreeChecks(longName, QStringLiteral("ANNA")), many);
    // The 100-character tree name gives a setup key cut to 50 characters.
    EXPECT_EQ(KeywordTreeSetupKey(longName).size(), 50);
    // Only the 1,500-state string is over 1,024, so exactly one continuation row exists.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from SETUPFIELDS where SF_NAME starting "
                                    "with 'TREX_'"))
                  .toInt(),
        1);

    // A tree that shrinks below 1,024 nodes leaves no continuation row behind.
    WriteKeywordTreeChecks(longName, QStringLiteral("ANNA"), many.left(900));
    DM->T_Bild.commitRetaining();
    EXPECT_EQ(ReadKeywordTreeChecks(longName, QStringLiteral("ANNA")), many.left(900));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from SETUPFIELDS where SF_NAME starting "
                                    "with 'TREX_'"))
                  .toInt(),
        0);
}

TEST_F(KeywordTreeDb, MainTreeKeepsTheUsersTicksAndARenamedTreeStartsFresh)
{
    // The user name decides whose ticks are saved and read back.
    F_Main->User_Name = QStringLiteral("ANNA");
    const qint64 id = insertTree(QStringLiteral("Orte"), 1500);
    db::Dataset &trees = DM->IBDS_AddWordsTree;
    trees.close();
    trees.open();
    ASSERT_TRUE(trees.locate(QStringLiteral("KWT_ID"), id));
    TKeywordTreeView *view = F_Main->cxTreeList1;
    // The top node plus its 1,500 leaves make 1501 nodes.
    ASSERT_EQ(view->nodeCount(), 1501);
    auto nodes = view->nodesInOrder();
    // Index i + 1 is the leaf "Wort i", so index 1400 is "Wort 1399". That tick lies past the
    // 1,024th node and goes to the continuation row.
    nodes[1]->setCheckState(0, Qt::Checked);
    nodes[1400]->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(F_Main->KeyWordTreeChanged);
    F_Main->SaveMainTreeChecks();

    // Another user sees the tree as stored; the first one gets his ticks back.
    F_Main->User_Name = QStringLiteral("BERT");
    // Closing, reopening and locating the tree loads it again, with the ticks of the current user.
    trees.close();
    trees.open();
    trees.locate(QStringLiteral("KWT_ID"), id);
    // parseTree joins the texts of the ticked leaves with commas; with no ticks it gives an empty
    // string.
    EXPECT_EQ(view->parseTree(), QString());
    F_Main->User_Name = QStringLiteral("ANNA");
    trees.close();
    trees.open();
    trees.locate(QStringLiteral("KWT_ID"), id);
    EXPECT_EQ(view->parseTree(), QStringLiteral("Wort 0,Wort 1399"));

    // Renamed, the tree starts without ticks.
    exec(QStringLiteral("update KEYWORDTREES set KWT_NAME = 'Orte neu' where KWT_ID = %1").arg(id));
    trees.close();
    trees.open();
    trees.locate(QStringLiteral("KWT_ID"), id);
    EXPECT_EQ(view->parseTree(), QString());
}
