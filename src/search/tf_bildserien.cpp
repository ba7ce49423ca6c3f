/*
 * Lists the picture series of DM->IBQ_Serien in a grid and turns the chosen series into a search
 * result. Each action builds its statement with the searchstatement functions, and
 * showSearchResult loads it into IBDS_SuchBilder and shows the gallery. The list is opened when
 * the window is shown and closed when it is hidden; picture changes made elsewhere reread it
 * through ShownListRefresh, which keeps the cursor on its series. Typed characters collect in
 * alphapos and move the cursor to the first matching series, and Timer1 clears them one second
 * after the last key.
 */
#include "search/tf_bildserien.h"

#include "controls/formplacement.h"
#include "controls/shownlist.h"
#include "database/tdm.h"
#include "keywords/keywordindex.h"
#include "platform/db/datasettablemodel.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "search/searchstatement.h"
#include "search/tf_dlgrename.h"
#include "session/session.h"
#include "users/datasetactions.h"

#include "ui_tf_bildserien.h"

#include <QAction>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

// Set by the constructor only while it is null and cleared by the destructor only for that same
// window, so it always names the first window that is still alive.
TF_BildSerien *F_BildSerien = nullptr;

namespace {

// Section under which the window's placement is saved on hide and restored on show.
const QString kSection = QStringLiteral("TF_BildSerien");

// A NULL B_BILDSERIE becomes an empty optional, so the group without a series stays apart from
// every text value when statements are built.
std::optional<QString> seriesAt(db::Dataset &series, int row)
{
    const QVariant value = series.valueAt(row, series.fieldIndex(QStringLiteral("B_BILDSERIE")));
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

TF_BildSerien::TF_BildSerien(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , ui(std::make_unique<Ui::TF_BildSerien>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_BildSerien"));
    cxtv_BildSerien = ui->cxtv_BildSerien;
    L_Empty = ui->L_Empty;
    A_Open = ui->A_Open;
    A_Rename = ui->A_Rename;
    A_Close = ui->A_Close;
    A_AllPicsHere = ui->A_AllPicsHere;
    A_AllPicsFromHere = ui->A_AllPicsFromHere;
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TF_BildSerien::Timer1Timer);

    cxtv_BildSerien->addActions({ A_Open, A_Rename, A_AllPicsHere, A_AllPicsFromHere });
    // Every action handler runs inside guardedAction, so a failure in a handler is caught there
    // instead of escaping the signal.
    const auto on = [this](QAction *action, void (TF_BildSerien::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { guardedAction([&] { (this->*handler)(); }); });
    };
    on(A_Open, &TF_BildSerien::A_OpenExecute);
    on(A_Rename, &TF_BildSerien::A_RenameExecute);
    on(A_Close, &TF_BildSerien::A_CloseExecute);
    on(A_AllPicsHere, &TF_BildSerien::A_AllPicsHereExecute);
    on(A_AllPicsFromHere, &TF_BildSerien::A_AllPicsFromHereExecute);
    // A double click goes through A_Open, so it is held to the same checks and enabled state as
    // the menu action.
    connect(cxtv_BildSerien, &QTableView::doubleClicked, A_Open, &QAction::trigger);
    cxtv_BildSerien->installEventFilter(this);

    // Without DM no model or refresh is made: the grid stays empty, and m_refresh stays null, so
    // FormShow skips Read.
    if (DM) {
        m_model = new db::DataSetTableModel(&DM->DS_Serien, this);
        m_model->setColumns({ QStringLiteral("B_BILDSERIE"), QStringLiteral("DATUM_AB"),
                                QStringLiteral("ANZAHL") },
            { QStringLiteral("Bildserie"), QStringLiteral("Bilder seit"),
                QStringLiteral("Anzahl") });
        LinkGridToDataset(cxtv_BildSerien, m_model);
        connect(m_model, &QAbstractItemModel::modelReset, this, &TF_BildSerien::updateEmptyText);
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &TF_BildSerien::updateEmptyText);
        // The series are made from the pictures: an import, a rename or a delete elsewhere
        // changes them while the window stays open.
        m_refresh = new ShownListRefresh(this, [this] { guardedAction([this] { rereadSeriesList(); }); });
        connect(DM, &TDM::PictureRowsChanged, m_refresh, &ShownListRefresh::Changed);
        // Only a visible window reopens its list, because FormHide closes the list whenever the
        // window is hidden.
        connect(DM, &TDM::CatalogueReopened, this, [this] {
            if (isVisible())
                guardedAction([this] { openSeriesList(); });
        });
    }
    updateEmptyText();
    if (!F_BildSerien)
        F_BildSerien = this;
}

TF_BildSerien::~TF_BildSerien()
{
    if (F_BildSerien == this)
        F_BildSerien = nullptr;
}

void TF_BildSerien::updateEmptyText()
{
    // Empty also covers a closed list, so after FormHide every action except Close is disabled.
    const bool empty = !DM || !DM->IBQ_Serien.active() || DM->IBQ_Serien.isEmpty();
    L_Empty->setVisible(empty);
    // Renaming changes pictures: only users who may change picture data may do it.
    A_Rename->setEnabled(!empty && CurrentSession && CurrentSession->User_Allow_Insert);
    for (QAction *a : { A_Open, A_AllPicsHere, A_AllPicsFromHere })
        a->setEnabled(!empty);
}

void TF_BildSerien::setStatus(const QString &text)
{
    if (text.isEmpty())
        ui->StatusBar1->clearMessage();
    else
        ui->StatusBar1->showMessage(text);
}

// The empty optional stands both for "no row" and for "the row without a series"; callers rule out
// the first case before they call.
std::optional<QString> TF_BildSerien::CurrentSeries() const
{
    if (!DM || !DM->IBQ_Serien.active() || DM->IBQ_Serien.isEmpty())
        return std::nullopt;
    return seriesAt(DM->IBQ_Serien, DM->IBQ_Serien.currentRow());
}

// Needs DM. The list is closed before its parameters change, and it is reopened with the session's
// visibility parameters, so only the pictures the user may see make up the series.
void TF_BildSerien::openSeriesList()
{
    db::Dataset &series = DM->IBQ_Serien;
    series.close();
    series.paramByName(QStringLiteral("Anzahl")).setInteger(1);
    SetSessionVisibilityParams(series);
    series.open();
    updateEmptyText();
}

// The current series is read before openSeriesList because reopening moves the cursor. If the list
// was empty there is nothing to return to; a NULL series is looked up with a null QVariant.
void TF_BildSerien::rereadSeriesList()
{
    if (!DM || !DM->DB_Bild.connected())
        return;
    // The user stays on the series he stood on, when it is still listed.
    const bool had = DM->IBQ_Serien.active() && !DM->IBQ_Serien.isEmpty();
    const std::optional<QString> current = CurrentSeries();
    openSeriesList();
    if (had)
        DM->IBQ_Serien.locate(QStringLiteral("B_BILDSERIE"),
            current ? QVariant(*current) : QVariant());
}

// Dereferences DM and CurrentSession, so every caller checks both first. Order matters: the
// picture datasets close and search mode starts before the new SQL is set and opened, and the
// count is taken from the opened result. The log names the cursor row, even when several rows were
// opened.
void TF_BildSerien::showSearchResult(const QStringList &statement)
{
    TDM &dm = *DM;
    TSession &main = *CurrentSession;
    main.ClosePicDatasets();
    main.EnterSearchMode();
    db::Dataset &result = dm.IBDS_SuchBilder;
    result.setSelectSql(statement);
    SetSessionVisibilityParams(result);
    dm.DS_AlleBilder.setDataset(&result);
    // Opened as every list is shown: the windows show its first picture at once.
    result.open();
    result.first();
    main.SetPictureCount(result, dm.QueryCountRecords(result));
    const std::optional<QString> current = CurrentSeries();
    say(1,
        QStringLiteral("[M05 0006] Bildserie ") + current.value_or(QString())
            + QStringLiteral(" als Suchergebnis"));
    main.ShowGalleryAfterSearch();
}

void TF_BildSerien::A_OpenExecute()
{
    if (!DM || !CurrentSession || !DM->IBQ_Serien.active() || DM->IBQ_Serien.isEmpty())
        return;
    // Several rows selected open together (and are limited by the quality); otherwise the row
    // the cursor stands on.
    const QModelIndexList rows = cxtv_BildSerien->selectionModel()
        ? cxtv_BildSerien->selectionModel()->selectedRows()
        : QModelIndexList();
    QList<std::optional<QString>> series;
    // For example, three selected rows give three series with selected = true, so the quality
    // condition is appended. A single selected row counts as no selection: the cursor row opens
    // without the quality condition.
    const bool selected = rows.size() > 1;
    if (selected) {
        for (const QModelIndex &row : rows)
            series << seriesAt(DM->IBQ_Serien, row.row());
    } else {
        series << CurrentSeries();
    }
    showSearchResult(SeriesOpenStatement(series, selected, CurrentSession->UseQualityMarks(),
                         CurrentSession->SearchQuality()));
}

void TF_BildSerien::A_AllPicsFromHereExecute()
{
    if (!DM || !CurrentSession || !DM->IBQ_Serien.active() || DM->IBQ_Serien.isEmpty())
        return;
    showSearchResult(SeriesFromHereStatement(CurrentSeries(), CurrentSession->UseQualityMarks(),
                         CurrentSession->SearchQuality()));
}

// Switches the session to all pictures and then moves to the first picture whose series begins
// with the name, ignoring case.
void TF_BildSerien::A_AllPicsHereExecute()
{
    if (!DM || !CurrentSession || !DM->IBQ_Serien.active() || DM->IBQ_Serien.isEmpty())
        return;
    const QString series = CurrentSeries().value_or(QString());
    CurrentSession->A_ModeAllPicsExecute();
    if (DM->IBDS_AlleBilder.active())
        DM->IBDS_AlleBilder.locate(QStringLiteral("B_BILDSERIE"), series,
            db::Dataset::CaseInsensitive | db::Dataset::PartialKey);
}

// Needs the rename dialog and the insert right. Both fields start with the old name; only after
// Accepted is the list reread and searched by the old name, as a case-insensitive prefix.
void TF_BildSerien::A_RenameExecute()
{
    if (!DM || !CurrentSession || !F_DlgRename || !CurrentSession->User_Allow_Insert
        || !DM->IBQ_Serien.active() || DM->IBQ_Serien.isEmpty())
        return;
    const QString old = CurrentSeries().value_or(QString());
    F_DlgRename->E_OldName->setText(old);
    F_DlgRename->E_NewName->setText(old);
    say(1, QStringLiteral("[M05 0017] Bildserie umbenennen: Starten des Dialoges"));
    if (dialogs::ExecModal(F_DlgRename, this) != QDialog::Accepted)
        return;
    openSeriesList();
    DM->IBQ_Serien.locate(QStringLiteral("B_BILDSERIE"), old,
        db::Dataset::CaseInsensitive | db::Dataset::PartialKey);
}

void TF_BildSerien::A_CloseExecute()
{
    hide();
}

// Each key restarts the one-second timer, so characters keep collecting while the gaps stay under
// a second; Backspace drops the collected text at once.
void TF_BildSerien::cxtv_BildSerienKeyDown(int Key)
{
    Timer1->stop();
    if (Key == Qt::Key_Backspace) {
        alphapos.clear();
        setStatus(QString());
    }
    Timer1->start();
}

void TF_BildSerien::cxtv_BildSerienKeyPress(QChar Key)
{
    // Only characters from '0' to 'z' in ASCII count. For example, typing "ab" within a second
    // moves the cursor to the first series starting with "ab" in any case, and the status bar
    // shows "ab".
    if (Key.unicode() < 48 || Key.unicode() > 122)
        return;
    alphapos += Key;
    if (DM && DM->IBQ_Serien.active())
        DM->IBQ_Serien.locate(QStringLiteral("B_BILDSERIE"), alphapos,
            db::Dataset::CaseInsensitive | db::Dataset::PartialKey);
    setStatus(alphapos);
}

void TF_BildSerien::Timer1Timer()
{
    alphapos.clear();
    setStatus(QString());
}

// Every key press restarts the timer, but only a single collected character is consumed. Enter
// acts on its release and opens the current series.
bool TF_BildSerien::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cxtv_BildSerien) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            cxtv_BildSerienKeyDown(key->key());
            const QString text = key->text();
            if (text.size() == 1 && text[0].unicode() >= 48 && text[0].unicode() <= 122) {
                cxtv_BildSerienKeyPress(text[0]);
                return true; // the grid's own search would move the cursor again
            }
        } else if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                A_Open->trigger();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TF_BildSerien::FormShow()
{
    say(2, QStringLiteral("[M05 0007] Fenster Bildsieren geöffnet"));
    RestoreFormPlacement(this, kSection);
    if (DM)
        openSeriesList();
    if (m_refresh)
        m_refresh->Read();
}

// Closing the list here is what disables the actions while the window is hidden.
void TF_BildSerien::FormHide()
{
    if (DM)
        DM->IBQ_Serien.close();
    updateEmptyText();
    SaveFormPlacement(this, kSection);
    say(2, QStringLiteral("[M05 0008] Fenster Bildsieren geschlossen"));
}

// Only shows and hides that the program itself causes open or close the list; spontaneous ones,
// such as those from the window system, are skipped.
void TF_BildSerien::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        guardedAction([this] { FormShow(); });
}

void TF_BildSerien::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous())
        guardedAction([this] { FormHide(); });
}
