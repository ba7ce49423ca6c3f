#pragma once

#include "ui_tf_keywordtree.h"

#include <QDialog>

class QComboBox;
class QHideEvent;
class QMenu;
class QShowEvent;
class TKeywordTreeView;

// "Stichwortbaum": a keyword tree of the catalogue. In select mode the user ticks words and
// commits them into the field last active in the main window or the search dialog; in setup
// mode the tree itself is edited (nodes, texts, check elements) and stored with its row.
class TF_KeyWordTree
    : public QDialog
    , public Ui::TF_KeyWordTree
{
    Q_OBJECT

public:
    explicit TF_KeyWordTree(QWidget *parent = nullptr);
    ~TF_KeyWordTree() override;

    void FormCreate();
    void FormShow();
    void FormHide();
    // 0 select, any other value setup.
    void ShowMode(int Mode);
    void B_OKClick();
    void B_CancelClick();
    void cxTreeList1Change();
    void OhneCheckelement1Click();
    void CheckBox1Click();
    void Radio1Click();
    void Anhngen1Click();
    void NeuKindknoten1Click();
    // parseTree of the window's tree, + "," + Edit1 when that is not empty.
    QString TreeWordsWithExtra() const;
    // Refills the chooser with the names of the trees and selects the current one.
    void FillChooser();
    // Without any tree the window says how to make one (in the words of its mode).
    void ShowNoTreeHint();

    int FormMode = 0;
    bool TreeChanged = false;
    QMenu *PopupMenu2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

// The user's check states of a tree view, stored under the current tree's name (nothing when
// Changed is false) and applied to a view.
void SaveUserSettings(TKeywordTreeView *TreeList, bool Changed);
void LoadUserSettings(TKeywordTreeView *TreeList);

// Fills a tree chooser with the names of every tree (KWT_ID as item data) and selects the
// current one, without moving the tree list.
void FillTreeChooser(QComboBox *Box);

// Puts tree words into the field last active in the main window or the search dialog: a line
// edit takes them as its text; the editor of an XML inspector puts them into the keyword element
// of its document. Anything else gets the warning "Das ausgewählte Zielfeld ist nicht
// kompatibel!".
void CommitTreeWords(const QString &Words, QWidget *Parent);

extern TF_KeyWordTree *F_KeyWordTree;
