/*
 * Runs the keyword tree dialog in two modes: in select mode (0) the user checks words in a tree
 * and OK hands them to the field that had focus in the session's last active form; in setup mode
 * (any other value, kept as 1) the tree list dataset DM->IBDS_AddWordsTree is edited through
 * navigator buttons and nodes are shaped through a context menu. The chooser combo box mirrors the
 * tree list by KWT_ID, and every navigator step refills it and the no-tree hint. Check states are
 * kept per tree and user: changes in the view set TreeChanged, and hiding the dialog saves them
 * and commits.
 */
#include "keywords/tf_keywordtree.h"

#include "controls/formplacement.h"
#include "database/tdm.h"
#include "keywords/keywordtreechecks.h"
#include "keywords/tkeywordtreeview.h"
#include "metadata/keywordtext.h"
#include "metadata/schemachoice.h"
#include "metadata/txmlinspector.h"
#include "platform/db/fieldlink.h"
#include "platform/dialogs/dialogs.h"
#include "session/session.h"
#include "settings/tf_setup.h"

#include <QHideEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QSignalBlocker>

// Set by the first instance constructed and cleared only by that instance's destructor.
TF_KeyWordTree *F_KeyWordTree = nullptr;

namespace {

const QString kSection = QStringLiteral("TF_KeyWordTree");

// The name of the tree the views show: the current row of the tree list.
QString currentTreeName()
{
    // A null QString when there is no data module, the list is closed or it has no rows.
    if (!DM || !DM->IBDS_AddWordsTree.active() || DM->IBDS_AddWordsTree.isEmpty())
        return {};
    return DM->IBDS_AddWordsTree.fieldByName(QStringLiteral("KWT_NAME")).asString();
}

QString userName()
{
    return CurrentSession ? CurrentSession->User_Name : QString();
}

} // namespace

void SaveUserSettings(TKeywordTreeView *TreeList, bool Changed)
{
    // Nothing is written unless the caller reports a change.
    if (!Changed || !TreeList || !DM)
        return;
    const QString tree = currentTreeName();
    // With DM present a null name means the list is closed or empty; only a closed list ends the
    // call here, so an open, empty list still writes under a null tree name.
    if (tree.isNull() && !DM->IBDS_AddWordsTree.active())
        return;
    // The view's check states are stored under the tree name and the session user's name.
    WriteKeywordTreeChecks(tree, userName(), TreeList->checkStates());
}

void LoadUserSettings(TKeywordTreeView *TreeList)
{
    if (!TreeList || !DM)
        return;
    // When nothing is stored for this tree and user, the view keeps its current check states.
    if (const std::optional<QString> states = ReadKeywordTreeChecks(currentTreeName(), userName()))
        TreeList->applyCheckStates(*states);
}

void CommitTreeWords(const QString &Words, QWidget *Parent)
{
    // The target is the focused widget of the session's last active form, not of this dialog.
    QWidget *form = CurrentSession ? CurrentSession->LastActiveForm.data() : nullptr;
    QWidget *target = form ? form->focusWidget() : nullptr;
    // An editor inside an XML inspector gets the words as the value of the default schema's
    // keyword element; without a default schema id above 0, a schema row or a keyword tag the call
    // ends without a message.
    if (TXMLInspector *inspector = InspectorOfEditor(target)) {
        if (CurrentSession->XSDDefaultID <= 0 || !LocateSchemaRow(CurrentSession->XSDDefaultID)
            || CurrentSchemaKeywordTag().isEmpty())
            return;
        db::Dataset &schema = DM->IBDS_CurrentXSD;
        // The tag is read again from the located schema row and trimmed before the element is
        // looked up.
        const QString keywordTag = schema.active() && !schema.isEmpty()
            ? schema.fieldByName(QStringLiteral("XS_STICHWORTTAG")).asString().trimmed()
            : QString();
        const QDomElement element = inspector->findElement(keywordTag);
        // The value is set only when an element was found and its tag name matches exactly.
        if (!element.isNull() && element.tagName() == keywordTag)
            inspector->setElementValue(element, Words);
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(target)) {
        edit->setText(Words);
        return;
    }
    // Any target that is neither an inspector editor nor a line edit, including no focused widget,
    // gets this warning.
    dialogs::MessageDlg(QStringLiteral("Das ausgewählte Zielfeld ist nicht kompatibel!"),
        dialogs::MsgType::Warning, dialogs::Buttons::Ok, Parent);
}

TF_KeyWordTree::TF_KeyWordTree(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(QStringLiteral("F_KeyWordTree"));
    FormCreate();
    if (!F_KeyWordTree)
        F_KeyWordTree = this;
}

TF_KeyWordTree::~TF_KeyWordTree()
{
    if (F_KeyWordTree == this)
        F_KeyWordTree = nullptr;
}

void TF_KeyWordTree::FormCreate()
{
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    PopupMenu2->addActions({ OhneCheckelement1, CheckBox1, Radio1 });
    PopupMenu2->addSeparator();
    PopupMenu2->addActions({ Anhngen1, NeuKindknoten1 });
    // Added to the dialog too, so their shortcuts work without the menu being open.
    addActions({ OhneCheckelement1, CheckBox1, Radio1, Anhngen1, NeuKindknoten1 });
    connect(cxTreeList1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu appears only in setup mode; in select mode ShowMode also turns the view's
        // context menu off.
        if (FormMode != 0)
            PopupMenu2->popup(cxTreeList1->viewport()->mapToGlobal(pos));
    });
    const auto on = [this](QAction *action, void (TF_KeyWordTree::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { guardedAction([&] { (this->*handler)(); }); });
    };
    on(OhneCheckelement1, &TF_KeyWordTree::OhneCheckelement1Click);
    on(CheckBox1, &TF_KeyWordTree::CheckBox1Click);
    on(Radio1, &TF_KeyWordTree::Radio1Click);
    on(Anhngen1, &TF_KeyWordTree::Anhngen1Click);
    on(NeuKindknoten1, &TF_KeyWordTree::NeuKindknoten1Click);
    connect(cxTreeList1, &TKeywordTreeView::treeChanged, this, &TF_KeyWordTree::cxTreeList1Change);
    connect(B_OK, &QPushButton::clicked, this, [this] { guardedAction([this] { B_OKClick(); }); });
    connect(B_Cancel, &QPushButton::clicked, this, &TF_KeyWordTree::B_CancelClick);

    if (DM) {
        new db::LineEditLink(DBEdit1, &DM->DS_AddWordsTree, QStringLiteral("KWT_NAME"));
        const auto step = [this](QAbstractButton *button, std::function<void(db::Dataset &)> work) {
            // Each navigator button opens the tree list if it is closed, runs its step, then
            // refills the chooser so it matches the dataset.
            connect(button, &QAbstractButton::clicked, this, [this, work] {
                guardedAction([&] {
                    db::Dataset &trees = DM->IBDS_AddWordsTree;
                    if (!trees.active())
                        trees.open();
                    work(trees);
                    FillChooser();
                });
            });
        };
        step(NB_First, [](db::Dataset &d) { d.first(); });
        step(NB_Prior, [](db::Dataset &d) { d.prior(); });
        step(NB_Next, [](db::Dataset &d) { d.next(); });
        step(NB_Last, [](db::Dataset &d) { d.last(); });
        step(NB_Insert, [](db::Dataset &d) { d.append(); });
        step(NB_Edit, [](db::Dataset &d) { d.edit(); });
        step(NB_Cancel, [](db::Dataset &d) { d.cancel(); });
        step(NB_Post, [](db::Dataset &d) {
            // The commit follows the post, so a saved tree is durable at once.
            d.post();
            DM->T_Bild.commitRetaining();
        });
        step(NB_Delete, [this](db::Dataset &d) {
            // On an empty list or a declined confirmation nothing is deleted.
            if (d.isEmpty()
                || dialogs::MessageDlg(QStringLiteral("Den Stichwortbaum löschen?"),
                       dialogs::MsgType::Confirmation, dialogs::Buttons::OkCancel, this)
                    != dialogs::Answer::Ok)
                return;
            d.deleteRecord();
            DM->T_Bild.commitRetaining();
        });
        step(NB_Refresh, [](db::Dataset &d) { d.reopen(); });
        // activated fires only for a choice the user makes; the row is located by the KWT_ID
        // stored in the item's data.
        connect(CB_KeyWordTree, &QComboBox::activated, this, [this](int index) {
            guardedAction([&] {
                DM->IBDS_AddWordsTree.locate(
                    QStringLiteral("KWT_ID"), CB_KeyWordTree->itemData(index));
            });
        });
    }
    // The dialog starts in select mode.
    ShowMode(0);
}

void TF_KeyWordTree::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show by the program, not a restore by the window system, reloads the list.
    if (!event->spontaneous())
        guardedAction([this] { FormShow(); });
}

void TF_KeyWordTree::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        guardedAction([this] { FormHide(); });
}

void TF_KeyWordTree::ShowMode(int Mode)
{
    // Any nonzero mode is setup mode: ShowMode(2) stores FormMode 1.
    const bool setup = Mode != 0;
    P_Select->setVisible(!setup);
    P_Setup->setVisible(setup);
    cxTreeList1->setContextMenuPolicy(setup ? Qt::CustomContextMenu : Qt::NoContextMenu);
    cxTreeList1->setEditable(setup);
    for (QAction *a : { OhneCheckelement1, CheckBox1, Radio1, Anhngen1, NeuKindknoten1 })
        a->setEnabled(setup);
    FormMode = setup ? 1 : 0;
    // The hint text depends on FormMode, so it is refreshed after the mode changes.
    ShowNoTreeHint();
}

void TF_KeyWordTree::ShowNoTreeHint()
{
    const db::Dataset *trees = DM ? &DM->IBDS_AddWordsTree : nullptr;
    // A tree being made has no row in the chooser yet, but is one.
    const bool making = trees && trees->active() && trees->state() == db::Dataset::Insert;
    // The hint shows when the chooser is empty and no tree is being inserted.
    const bool none = CB_KeyWordTree->count() == 0 && !making;
    L_KeinBaum->setText(FormMode == 0
            ? QStringLiteral("Es gibt noch keinen Stichwortbaum. Einen Baum legen Sie im Menü "
                             "„XML“ unter „Setup Stichwortbaum“ an.")
            : QStringLiteral("Es gibt noch keinen Stichwortbaum. Legen Sie mit „+“ einen an, "
                             "geben Sie ihm einen Baumnamen, fügen Sie mit der rechten Maustaste "
                             "Knoten hinzu und sichern Sie ihn mit „Speichern“."));
    L_KeinBaum->setVisible(none);
}

void TF_KeyWordTree::FormShow()
{
    RestoreFormPlacement(this, kSection);
    // Without a connected catalogue the list is neither opened nor read into the chooser.
    if (DM && DM->DB_Bild.connected()) {
        db::Dataset &trees = DM->IBDS_AddWordsTree;
        if (!trees.active())
            trees.open();
        // In select mode with an empty view, the row with the setup form's E_KWT_ID is located;
        // text that is not a number gives toInt's 0.
        if (FormMode == 0 && cxTreeList1->nodeCount() == 0 && F_Setup)
            trees.locate(QStringLiteral("KWT_ID"), F_Setup->E_KWT_ID->text().toInt());
        FillChooser();
    }
    // Reset after the show, so only changes made while the dialog is shown count.
    TreeChanged = false;
}

void TF_KeyWordTree::FormHide()
{
    SaveFormPlacement(this, kSection);
    // Check states are saved and committed only when the view changed during this showing.
    if (DM && DM->DB_Bild.connected() && TreeChanged) {
        SaveUserSettings(cxTreeList1, TreeChanged);
        DM->T_Bild.commitRetaining();
        TreeChanged = false;
    }
}

void FillTreeChooser(QComboBox *Box)
{
    // Signals stay blocked while the box is cleared and refilled and its selection is set.
    const QSignalBlocker blocker(Box);
    Box->clear();
    if (!DM || !DM->IBDS_AddWordsTree.active())
        return;
    db::Dataset &trees = DM->IBDS_AddWordsTree;
    trees.fetchAll();
    const int idField = trees.fieldIndex(QStringLiteral("KWT_ID"));
    const int nameField = trees.fieldIndex(QStringLiteral("KWT_NAME"));
    for (int row = 0; row < trees.recordCount(); ++row)
        Box->addItem(
            trees.stringAt(row, nameField), QVariant(trees.valueAt(row, idField).toLongLong()));
    // Selects the item of the dataset's current row; when no item has that id, findData gives -1
    // and nothing is selected.
    if (!trees.isEmpty())
        Box->setCurrentIndex(Box->findData(
            QVariant(qlonglong(trees.fieldByName(QStringLiteral("KWT_ID")).asInt64()))));
}

void TF_KeyWordTree::FillChooser()
{
    FillTreeChooser(CB_KeyWordTree);
    ShowNoTreeHint();
}

QString TF_KeyWordTree::TreeWordsWithExtra() const
{
    // Text in Edit1 is appended after a comma: tree words "Haus" and extra "Garten" give
    // "Haus,Garten"; an empty Edit1 adds nothing.
    QString words = cxTreeList1->parseTree();
    if (!Edit1->text().isEmpty())
        words += QLatin1Char(',') + Edit1->text();
    return words;
}

void TF_KeyWordTree::B_OKClick()
{
    CommitTreeWords(TreeWordsWithExtra(), this);
}

void TF_KeyWordTree::B_CancelClick()
{
    // Closing hides the dialog, which runs FormHide and so saves changed check states.
    close();
}

void TF_KeyWordTree::cxTreeList1Change()
{
    // Set by every treeChanged signal and cleared by FormShow and after FormHide saves.
    TreeChanged = true;
}

void TF_KeyWordTree::OhneCheckelement1Click()
{
    // Like the other menu handlers, this acts on the current item and does nothing when there is
    // none.
    if (QTreeWidgetItem *item = cxTreeList1->currentItem())
        cxTreeList1->setGroupType(item, TKeywordTreeView::GroupType::None);
}

void TF_KeyWordTree::CheckBox1Click()
{
    if (QTreeWidgetItem *item = cxTreeList1->currentItem())
        cxTreeList1->setGroupType(item, TKeywordTreeView::GroupType::Check);
}

void TF_KeyWordTree::Radio1Click()
{
    if (QTreeWidgetItem *item = cxTreeList1->currentItem())
        cxTreeList1->setGroupType(item, TKeywordTreeView::GroupType::Radio);
}

void TF_KeyWordTree::Anhngen1Click()
{
    if (QTreeWidgetItem *item = cxTreeList1->currentItem())
        cxTreeList1->addSibling(item);
}

void TF_KeyWordTree::NeuKindknoten1Click()
{
    if (QTreeWidgetItem *item = cxTreeList1->currentItem())
        cxTreeList1->addChild(item);
}
