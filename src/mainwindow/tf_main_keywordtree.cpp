// The main window's keyword-tree panel: the tree the user ticks words in, the commit of the
// ticked words and the search for them; and the data module's hooks that load and store both
// tree views.
#include "database/tdm.h"
#include "keywords/keywordtreestream.h"
#include "keywords/tf_keywordtree.h"
#include "keywords/tkeywordtreeview.h"
#include "mainwindow/tf_main.h"
#include "platform/dialogs/dialogs.h"
#include "settings/tf_setup.h"

#include <QAction>
#include <QSignalBlocker>


void TF_Main::CreateKeywordTreePanel()
{
    connect(cxTreeList1, &TKeywordTreeView::treeChanged, this, [this] { KeyWordTreeChanged = true; });
    connect(B_TreeCommit, &QPushButton::clicked, this,
        [this] { guardedAction([this] { B_TreeCommitClick(); }); });
    connect(B_TreeSearch, &QPushButton::clicked, this,
        [this] { guardedAction([this] { B_TreeSearchClick(); }); });
    connect(A_KeyWordTreeSetup, &QAction::triggered, this, [] {
        if (!F_KeyWordTree)
            return;
        F_KeyWordTree->ShowMode(1);
        dialogs::ExecModal(F_KeyWordTree);
    });
    connect(CB_KeyWordTree, &QComboBox::activated, this, [this](int index) {
        guardedAction([&] {
            if (DM && DM->IBDS_AddWordsTree.active())
                DM->IBDS_AddWordsTree.locate(
                    QStringLiteral("KWT_ID"), CB_KeyWordTree->itemData(index));
        });
    });
}

void TF_Main::ConnectKeywordTreeHooks()
{
    DM->Hooks.LoadKeywordTrees = [this](const QByteArray *Tree) {
        KeywordTree tree;
        if (Tree) {
            try {
                tree = ReadKeywordTree(*Tree);
            } catch (const KeywordTreeStreamError &error) {
                // The views keep what they showed.
                dialogs::MessageDlg(QString::fromUtf8(error.what()), dialogs::MsgType::Error,
                    dialogs::Buttons::Ok, this);
                return;
            }
        }
        QList<TKeywordTreeView *> views { cxTreeList1 };
        if (F_KeyWordTree)
            views << F_KeyWordTree->cxTreeList1;
        for (TKeywordTreeView *view : views) {
            if (!Tree) {
                view->clearTree();
                continue;
            }
            view->loadTree(tree);
            LoadUserSettings(view);
        }
        FillTreeChooser(CB_KeyWordTree);
        if (F_KeyWordTree) {
            F_KeyWordTree->FillChooser();
            F_KeyWordTree->TreeChanged = false;
        }
    };
    DM->Hooks.SaveKeywordTreeChecks = [this] {
        if (F_KeyWordTree && F_KeyWordTree->isVisible())
            SaveUserSettings(F_KeyWordTree->cxTreeList1, F_KeyWordTree->TreeChanged);
        else
            SaveUserSettings(cxTreeList1, KeyWordTreeChanged);
    };
    DM->Hooks.KeywordTreeStream = [this] {
        return F_KeyWordTree ? F_KeyWordTree->cxTreeList1->stream() : cxTreeList1->stream();
    };
    DM->Hooks.NewKeywordTree = [this] {
        if (F_KeyWordTree)
            F_KeyWordTree->cxTreeList1->newTree();
        else
            cxTreeList1->newTree();
    };
}

void TF_Main::B_TreeCommitClick()
{
    const QString words = cxTreeList1->parseTree();
    if (F_Setup && F_Setup->CB_KeyKordTreeToDefault->isChecked()) {
        E_KeyWord->setText(words);
        return;
    }
    CommitTreeWords(words, this);
}

QString TF_Main::GetTreeSearchWords() const
{
    QString words = cxTreeList1->parseTree();
    if (!E_TreeAddWords->text().isEmpty())
        words += QLatin1Char(',') + E_TreeAddWords->text();
    return words;
}

void TF_Main::B_TreeSearchClick()
{
    E_Schnellsuche->setText(GetTreeSearchWords());
    B_SchnellsucheClick();
}

void TF_Main::SaveMainTreeChecks()
{
    if (!DM || !DM->DB_Bild.connected() || !DM->IBDS_AddWordsTree.active()
        || DM->IBDS_AddWordsTree.isEmpty() || !KeyWordTreeChanged)
        return;
    SaveUserSettings(cxTreeList1, KeyWordTreeChanged);
    DM->T_Bild.commitRetaining();
    KeyWordTreeChanged = false;
}
