/*
 * Runs the additional-words window over the DM->IBQ_AddWords dataset: a read-only grid lists the
 * words through a table model, E_Word edits the current row's word, and DatasetActions supplies
 * the toolbar. Showing the window reopens the list with the session user's parameters; hiding it
 * posts or cancels a word being typed, commits the transaction and closes the list, and the same
 * keep-the-word step runs before the catalogue connection goes away. A double click hands the
 * current word to the session's togglekeyword for the current picture, and an event filter on the
 * grid's viewport turns a left-button press and move into a text drag of the current word.
 */
#include "keywords/tf_additionalwords.h"

#include "controls/formplacement.h"
#include "database/tdm.h"
#include "platform/db/connection.h"
#include "platform/db/databaseerror.h"
#include "platform/db/datasettablemodel.h"
#include "platform/db/fieldlink.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "session/session.h"
#include "users/datasetactions.h"

#include "ui_tf_additionalwords.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTableView>

// Set by the first instance constructed and cleared only by that instance's destructor.
TF_AdditionalWords *F_AdditionalWords = nullptr;

namespace {

const QString kSection = QStringLiteral("TF_AdditionalWords");

void showError(const std::exception &e, QWidget *parent)
{
    dialogs::MessageDlg(
        QString::fromUtf8(e.what()), dialogs::MsgType::Error, dialogs::Buttons::Ok, parent);
}

} // namespace

TF_AdditionalWords::TF_AdditionalWords(QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TF_AdditionalWords>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_AdditionalWords"));
    cxtv_Stichworte = ui->cxtv_Stichworte;
    E_Word = ui->E_Word;
    L_Drag = ui->L_Drag;
    // A child of the viewport, so it lies over the grid's rows and is sized to the viewport in
    // updateEmptyText and on each viewport resize.
    L_Empty = new QLabel(QStringLiteral("Keine Stichworte"), cxtv_Stichworte->viewport());
    L_Empty->setObjectName(QStringLiteral("L_Empty"));
    L_Empty->setAlignment(Qt::AlignCenter);
    FormCreate();
    // A later instance does not replace the published one.
    if (!F_AdditionalWords)
        F_AdditionalWords = this;
}

TF_AdditionalWords::~TF_AdditionalWords()
{
    if (F_AdditionalWords == this)
        F_AdditionalWords = nullptr;
}

void TF_AdditionalWords::FormCreate()
{
    cxtv_Stichworte->verticalHeader()->setVisible(true); // the row indicator
    cxtv_Stichworte->horizontalHeader()->setStretchLastSection(true);
    // The filter receives the viewport's mouse and resize events before the view does; see
    // eventFilter.
    cxtv_Stichworte->viewport()->installEventFilter(this);
    connect(cxtv_Stichworte, &QTableView::doubleClicked, this,
        &TF_AdditionalWords::cxtv_StichworteDblClick);
    // Without DM no model is made, so m_model stays null and the empty-list label stays visible.
    if (DM) {
        // The grid shows the word read-only; the word of the current row is edited in E_Word.
        new db::LineEditLink(E_Word, &DM->DS_AddWords, QStringLiteral("AW_WORD"));
        m_model = new db::DataSetTableModel(&DM->DS_AddWords, this);
        m_model->setColumns({ QStringLiteral("AW_WORD") }, { QStringLiteral("Stichworte") });
        LinkGridToDataset(cxtv_Stichworte, m_model);
        Actions = new DatasetActions(&DM->IBQ_AddWords, nullptr, ui->toolbarLayout, this);
        // Any change in the row count can switch the empty-list label, so resets, insertions and
        // removals all update it.
        connect(
            m_model, &QAbstractItemModel::modelReset, this, &TF_AdditionalWords::updateEmptyText);
        connect(
            m_model, &QAbstractItemModel::rowsInserted, this, &TF_AdditionalWords::updateEmptyText);
        connect(
            m_model, &QAbstractItemModel::rowsRemoved, this, &TF_AdditionalWords::updateEmptyText);
        // A new or changed word is typed into E_Word; the grid only lists the words.
        connect(&DM->IBQ_AddWords, &db::Dataset::stateChanged, this, [this] {
            // Only while the window is shown, so a state change made elsewhere does not move focus
            // into this window.
            const db::Dataset::State state = DM->IBQ_AddWords.state();
            if (isVisible() && (state == db::Dataset::Insert || state == db::Dataset::Edit)) {
                E_Word->setFocus(Qt::OtherFocusReason);
                E_Word->selectAll();
            }
        });
        // An empty word is not stored: the row stays open for the word.
        connect(&DM->IBQ_AddWords, &db::Dataset::beforePost, this, [this] {
            // A word that is not empty passes; an empty or blank one is refused by throwing
            // db::Abort, which KeepTypedWord catches to cancel the row.
            if (!WordIsEmpty())
                return;
            if (isVisible()) {
                dialogs::MessageDlg(QStringLiteral("Ein leeres Stichwort wird nicht gespeichert. "
                                                   "Bitte ein Stichwort eingeben."),
                    dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
                E_Word->setFocus(Qt::OtherFocusReason);
            }
            throw db::Abort();
        });
        // The catalogue closed under the shown window (a diagnosis, a new session) takes the list
        // with it; the list is read again once the catalogue is back.
        connect(&DM->DB_Bild, &db::Connection::beforeDisconnect, this, [this] {
            // Runs before the disconnect so the typed word can still be posted or cancelled while
            // the connection is up.
            if (isVisible())
                KeepTypedWord();
        });
        connect(DM, &TDM::CatalogueReopened, this, [this] {
            // Reopens only a list that is closed, so a list still open is not read again.
            if (isVisible() && !DM->IBQ_AddWords.active())
                OpenList();
        });
    }
    if (CurrentSession)
        CurrentSession->AdditionalWordsShown(false);
    updateEmptyText();
}

void TF_AdditionalWords::updateEmptyText()
{
    // Shown when there is no model or the model has no rows.
    L_Empty->setVisible(!m_model || m_model->rowCount() == 0);
    L_Empty->setGeometry(cxtv_Stichworte->viewport()->rect());
}

void TF_AdditionalWords::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window,
    // so the list is reopened only when the program shows the window.
    if (!event->spontaneous()) {
        try {
            FormShow();
        } catch (const std::exception &e) {
            // An error from opening the list is reported in a message box instead of leaving the
            // event handler.
            showError(e, this);
        }
    }
}

void TF_AdditionalWords::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TF_AdditionalWords::OpenList()
{
    // Without a session, a data module or a connected catalogue the list is left as it is.
    if (!DM || !CurrentSession || !DM->DB_Bild.connected())
        return;
    db::Dataset &words = DM->IBQ_AddWords;
    // Closed first so the new parameter values take effect when it is opened again.
    words.close();
    words.paramByName(QStringLiteral("Benutzer")).setString(CurrentSession->User_Name);
    words.paramByName(QStringLiteral("ALLOW_ALL"))
        .setString(
            CurrentSession->User_Allow_AllKeyWords ? QStringLiteral("Y") : QStringLiteral("N"));
    words.open();
    updateEmptyText();
}

bool TF_AdditionalWords::WordIsEmpty() const
{
    // Trimmed first, so a word of only spaces counts as empty; needs DM, which every caller in
    // this file has checked or is connected through.
    return DM->IBQ_AddWords.fieldByName(QStringLiteral("AW_WORD")).asString().trimmed().isEmpty();
}

void TF_AdditionalWords::KeepTypedWord()
{
    db::Dataset &words = DM->IBQ_AddWords;
    try {
        // A word still being typed would be thrown away by the close; keep it. A row left
        // without a word is no word: the new one goes, the changed one keeps its word.
        if (words.state() != db::Dataset::Edit && words.state() != db::Dataset::Insert)
            return;
        if (WordIsEmpty())
            words.cancel();
        else
            words.post();
    } catch (const db::Abort &) {
        // The beforePost handler refused the word; cancelling leaves the dataset browsing so the
        // following close or commit is not held up by an open row.
        words.cancel();
    } catch (const std::exception &e) {
        showError(e, this);
        // Any other failure is shown and the row is dropped too, so the dataset is never left in
        // Insert or Edit.
        words.cancel();
    }
}

void TF_AdditionalWords::FormShow()
{
    OpenList();
    if (CurrentSession)
        CurrentSession->AdditionalWordsShown(true);
    // The placement is restored after the list has been opened.
    RestoreFormPlacement(this, kSection);
    say(2, QStringLiteral("[M99 0005] Fenster Zusätzliche Stichworte geöffnet"));
    updateEmptyText();
    update();
}

void TF_AdditionalWords::FormHide()
{
    if (DM) {
        db::Dataset &words = DM->IBQ_AddWords;
        // The typed word is posted before the commit, so it is part of what gets committed.
        KeepTypedWord();
        try {
            if (DM->T_Bild.inTransaction())
                DM->T_Bild.commitRetaining();
        } catch (const std::exception &e) {
            showError(e, this);
        }
        // The list is closed even when the commit failed and the error was shown.
        words.close();
    }
    if (CurrentSession)
        CurrentSession->AdditionalWordsShown(false);
    SaveFormPlacement(this, kSection);
    say(2, QStringLiteral("[M99 0006] Fenster Zusätzliche Stichworte geschlossen"));
}

QString TF_AdditionalWords::CurrentWord() const
{
    // Empty for a missing data module, a closed list or a list without rows, so callers can test
    // for an empty word alone.
    if (!DM || !DM->IBQ_AddWords.active() || DM->IBQ_AddWords.isEmpty())
        return {};
    return DM->IBQ_AddWords.fieldByName(QStringLiteral("AW_WORD")).asString();
}

void TF_AdditionalWords::cxtv_StichworteDblClick()
{
    // While the gallery window is shown, the word goes to the gallery's selected pictures
    // (TF_GalerieGrid::ChangeGridKeywords) instead; the gallery is not part of this build.
    if (!CurrentSession || !DM)
        return;
    const QString word = CurrentWord();
    // The picture dataset may be missing, closed or empty; each case ends the handler before
    // anything is edited.
    db::Dataset *pictures = DM->DS_AlleBilder.dataset();
    // Without a current picture, editing would start a new, empty picture row.
    if (word.isEmpty() || !pictures || !pictures->active() || pictures->isEmpty())
        return;
    try {
        // An edit is started only when none is open, so an edit or insert already in progress is
        // kept.
        if (pictures->state() != db::Dataset::Edit && pictures->state() != db::Dataset::Insert)
            pictures->edit();
        CurrentSession->togglekeyword(word, true);
        CurrentSession->SetNotNew();
    } catch (const std::exception &e) {
        showError(e, this);
    }
}

bool TF_AdditionalWords::cxtv_StichworteMouseDown(Qt::MouseButton Button, const QPoint &GridPos)
{
    // GridPos is in the grid's own coordinates, so a press at y 10 lies in the header band and
    // does not arm a drag, and no drag is armed while the list has no current word.
    m_dragPending
        = Button == Qt::LeftButton && GridPos.y() > HeaderHeight && !CurrentWord().isEmpty();
    m_dragStart = GridPos;
    return m_dragPending;
}

void TF_AdditionalWords::cxtv_StichworteMouseUp()
{
    m_dragPending = false;
}

bool TF_AdditionalWords::cxtv_StichworteMouseMove(const QPoint &GridPos)
{
    // Example: a press at (20,30) and a move to (23,32) give a distance of 5, which stays below a
    // drag distance of 10, so no drag starts yet.
    if (!m_dragPending
        || (GridPos - m_dragStart).manhattanLength() < QApplication::startDragDistance())
        return false;
    // Cleared before the drag runs, so moves after it do not start a second drag until the button
    // is pressed again.
    m_dragPending = false;
    auto *drag = new QDrag(L_Drag); // drop targets accept only drags coming from L_Drag
    // The mime data is handed to the drag with setMimeData, which then owns it.
    auto *mime = new QMimeData;
    mime->setText(CurrentWord());
    drag->setMimeData(mime);
    // exec runs until the drop or the cancel and offers only a copy.
    drag->exec(Qt::CopyAction);
    return true;
}

bool TF_AdditionalWords::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cxtv_Stichworte->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *me = static_cast<QMouseEvent *>(event);
            // Mapped from viewport to grid coordinates, the space HeaderHeight is measured in.
            const QPoint gridPos
                = cxtv_Stichworte->viewport()->mapTo(cxtv_Stichworte, me->position().toPoint());
            cxtv_StichworteMouseDown(me->button(), gridPos);
            break;
        }
        case QEvent::MouseMove: {
            auto *me = static_cast<QMouseEvent *>(event);
            // Moves without the left button held never start a drag.
            if ((me->buttons() & Qt::LeftButton)
                && cxtv_StichworteMouseMove(
                    cxtv_Stichworte->viewport()->mapTo(cxtv_Stichworte, me->position().toPoint())))
                return true;
            break;
        }
        case QEvent::MouseButtonRelease:
            cxtv_StichworteMouseUp();
            break;
        case QEvent::Resize:
            // Keeps the empty-list label covering the viewport after every resize.
            L_Empty->setGeometry(cxtv_Stichworte->viewport()->rect());
            break;
        default:
            break;
        }
    }
    // All other events, and those handled above without return, still reach the view.
    return QWidget::eventFilter(watched, event);
}
