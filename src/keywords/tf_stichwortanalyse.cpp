/*
 * Shows the keyword index words in a table bound to DS_Stichwortindex, lets the user jump through
 * them by typing, and turns the chosen words into a picture search. Keys reaching the table pass
 * through eventFilter: a press grows the prefix held in alphapos and moves the list with a
 * partial, case-insensitive locate, Timer1 drops the prefix two seconds after the last key, and
 * Enter starts the search when it is released. TB_SuchenClick builds the statement with SearchSql,
 * opens it in IBDS_SuchBilder and hands that dataset to the session as the gallery. Showing the
 * window restores its placement and opens the word list; hiding saves the placement, closes the
 * list and commits T_Bild retaining. Analyse rebuilds the whole index behind a progress dialog and
 * then deletes the words that no picture links to.
 */
#include "keywords/tf_stichwortanalyse.h"

#include "controls/formplacement.h"
#include "controls/shownlist.h"
#include "database/tdm.h"
#include "keywords/keywordindex.h"
#include "platform/db/datasettablemodel.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "session/session.h"
#include "settings/tf_setup.h"
#include "users/datasetactions.h"

#include "ui_tf_stichwortanalyse.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

// Set by the first instance that is constructed and cleared by that instance's destructor; any
// later instance leaves it alone.
TF_StichwortAnalyse *F_StichwortAnalyse = nullptr;

namespace {

// Settings section under which the window placement is saved and restored.
const QString kSection = QStringLiteral("TF_StichwortAnalyse");

// Quotes text as an SQL string literal by doubling each single quote, so it's becomes 'it''s'.
QString sqlLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

// An own top-level window that stays on top, with a title, a system menu and a close button.
TF_StichwortAnalyse::TF_StichwortAnalyse(QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TF_StichwortAnalyse>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_StichwortAnalyse"));
    setProperty("HelpContext", HelpContext);
    cxtv_Stichworte = ui->cxtv_Stichworte;
    TB_Suchen = ui->TB_Suchen;
    ToolButton1 = ui->ToolButton1;
    StatusBar1 = ui->StatusBar1;
    // The label gets stretch factor 1, so it fills the status bar and shows the typed prefix.
    StatusPanel = new QLabel(StatusBar1);
    StatusPanel->setObjectName(QStringLiteral("StatusBar1_Panel0"));
    StatusBar1->addWidget(StatusPanel, 1);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Single shot of 2000 ms: each key restarts it in cxtv_StichworteKeyDown, so the prefix lives
    // two seconds after the last key.
    Timer1->setInterval(2000);
    Timer1->setSingleShot(true);
    // FormCreate uses the widget pointers copied above and must run after them.
    FormCreate();
    if (!F_StichwortAnalyse)
        F_StichwortAnalyse = this;
}

TF_StichwortAnalyse::~TF_StichwortAnalyse()
{
    if (F_StichwortAnalyse == this)
        F_StichwortAnalyse = nullptr;
}

void TF_StichwortAnalyse::FormCreate()
{
    cxtv_Stichworte->horizontalHeader()->setStretchLastSection(true);
    // Keys of the table reach eventFilter first, so the table does not also run its own keyboard
    // search on the characters the type-ahead takes.
    cxtv_Stichworte->installEventFilter(this);
    // Errors are caught here and shown because they must not leave a Qt slot.
    connect(cxtv_Stichworte, &QTableView::doubleClicked, this, [this] {
        try {
            TB_SuchenClick();
        } catch (const std::exception &e) {
            showError(e);
        }
    });
    connect(TB_Suchen, &QToolButton::clicked, this, [this] {
        try {
            TB_SuchenClick();
        } catch (const std::exception &e) {
            showError(e);
        }
    });
    connect(ToolButton1, &QToolButton::clicked, this, &TF_StichwortAnalyse::ToolButton1Click);
    connect(Timer1, &QTimer::timeout, this, &TF_StichwortAnalyse::Timer1Timer);
    // Without DM the table gets no model and no refresh, and stays empty.
    if (DM) {
        m_model = new db::DataSetTableModel(&DM->DS_Stichwortindex, this);
        m_model->setColumns({ QStringLiteral("SWI_WORT") }, { QStringLiteral("Stichwort") });
        LinkGridToDataset(cxtv_Stichworte, m_model);
        // The words are those of the pictures' keywords: a picture stored elsewhere with other
        // words changes the list while the window stays open.
        m_refresh = new ShownListRefresh(this, [this] {
            try {
                rereadWordList();
            } catch (const std::exception &e) {
                showError(e);
            }
        });
        // A change of picture rows is passed to the refresh object, whose callback rereads the
        // list while keeping the current word.
        connect(DM, &TDM::PictureRowsChanged, m_refresh, &ShownListRefresh::Changed);
    }
    if (CurrentSession) {
        // "Stichwortanalyse" of the main window: the word list with the session's parameters,
        // then the window.
        CurrentSession->KeywordAnalysisRequested
            = [this, self = QPointer<TF_StichwortAnalyse>(this)] {
                  if (!self)
                      return;
                  try {
                      // The list is opened only when it is closed, so an open list keeps its
                      // position.
                      if (DM && !DM->IBDS_Stichwortindex.active())
                          OpenKeywordWordList(false);
                      dialogs::ShowWindow(this, SessionWindow());
                      activateWindow();
                  } catch (const std::exception &e) {
                      showError(e);
                  }
              };
    }
}

void TF_StichwortAnalyse::showError(const std::exception &e)
{
    dialogs::MessageDlg(
        QString::fromUtf8(e.what()), dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
}

void TF_StichwortAnalyse::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show and hide events come from the window system, for example on minimizing;
    // only shows and hides done by the program run FormShow and FormHide.
    if (!event->spontaneous()) {
        try {
            FormShow();
        } catch (const std::exception &e) {
            showError(e);
        }
    }
}

void TF_StichwortAnalyse::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        try {
            FormHide();
        } catch (const std::exception &e) {
            showError(e);
        }
    }
}

void TF_StichwortAnalyse::rereadWordList()
{
    // Without a connected picture database nothing is reread.
    if (!DM || !DM->DB_Bild.connected())
        return;
    db::Dataset &list = DM->IBDS_Stichwortindex;
    // The user stays on the word he stood on, when a picture still has it.
    const bool had = list.active() && !list.isEmpty();
    // The word is read before OpenKeywordWordList(true) reopens the list and is looked up again
    // afterwards by its value in SWI_WORT.
    const QVariant word = had ? list.fieldByName(QStringLiteral("SWI_WORT")).value() : QVariant();
    OpenKeywordWordList(true);
    if (had)
        list.locate(QStringLiteral("SWI_WORT"), word);
}

void TF_StichwortAnalyse::FormShow()
{
    // The placement is restored before the word list is opened.
    RestoreFormPlacement(this, kSection);
    if (DM)
        OpenKeywordWordList(true);
    if (m_refresh)
        m_refresh->Read();
    say(2, QStringLiteral("[M05 0012] Fenster Stichwortanalyse geöffnet"));
}

void TF_StichwortAnalyse::FormHide()
{
    SaveFormPlacement(this, kSection);
    // The timer is stopped and the prefix cleared, so the next show starts with an empty prefix.
    Timer1->stop();
    setPrefix(QString());
    if (DM) {
        // The list is closed while the window is hidden; the next FormShow opens it again.
        DM->IBDS_Stichwortindex.close();
        if (DM->T_Bild.inTransaction())
            DM->T_Bild.commitRetaining();
    }
    say(2, QStringLiteral("[M05 0013] Fenster Stichwortanalyse geschlossen"));
}

void TF_StichwortAnalyse::ToolButton1Click()
{
    hide();
}

void TF_StichwortAnalyse::setPrefix(const QString &prefix)
{
    // alphapos and the status panel always hold the same text.
    alphapos = prefix;
    StatusPanel->setText(prefix);
}

void TF_StichwortAnalyse::Timer1Timer()
{
    Timer1->stop();
    setPrefix(QString());
}

void TF_StichwortAnalyse::cxtv_StichworteKeyDown(int Key)
{
    // Runs for every key press, before cxtv_StichworteKeyPress. Backspace drops the whole prefix,
    // not one character, and the timer starts again either way.
    Timer1->stop();
    if (Key == Qt::Key_Backspace)
        setPrefix(QString());
    Timer1->start();
}

bool TF_StichwortAnalyse::cxtv_StichworteKeyPress(QChar Key)
{
    // Digits, letters and the signs between them; umlauts and blanks do not count.
    if (Key.unicode() < 48 || Key.unicode() > 122)
        return false;
    // One character per key: typing b and then a gives the prefix "ba", and the list moves to the
    // first word beginning with "ba" in any case.
    setPrefix(alphapos + Key);
    // While the list is closed the prefix grows without moving anything.
    if (DM && DM->IBDS_Stichwortindex.active())
        DM->IBDS_Stichwortindex.locate(QStringLiteral("SWI_WORT"), alphapos,
            db::Dataset::CaseInsensitive | db::Dataset::PartialKey);
    // The key was taken by the type-ahead, so eventFilter consumes it.
    return true;
}

void TF_StichwortAnalyse::cxtv_StichworteKeyUp(int Key)
{
    // Enter runs the search on release; eventFilter consumes the matching press.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        TB_SuchenClick();
}

bool TF_StichwortAnalyse::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses and releases on the table are handled here; all other events take the base
    // path.
    if (watched == cxtv_Stichworte
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        try {
            if (event->type() == QEvent::KeyPress) {
                cxtv_StichworteKeyDown(key->key());
                // A character the type-ahead takes is consumed so the table does not act on it as
                // well.
                if (key->text().size() == 1 && cxtv_StichworteKeyPress(key->text().at(0)))
                    return true;
                if (enter)
                    return true; // the search runs when the key goes up
            } else if (!key->isAutoRepeat()) {
                cxtv_StichworteKeyUp(key->key());
                if (enter)
                    return true;
            }
        } catch (const std::exception &e) {
            showError(e);
            // After an error the key is consumed.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QStringList TF_StichwortAnalyse::SearchSql(
    const QStringList &words, bool useQuality, int minQuality)
{
    // Only pictures without a parent, and of those only the ones that :Access = 'Y' allows, that
    // :User created or whose group holds :UserID; TB_SuchenClick calls SetSessionVisibilityParams
    // on the dataset before opening it.
    QStringList sql = { QStringLiteral("Select * from Bilder LEFT JOIN USERGROUPS on"),
        QStringLiteral("B_USERGROUP_ID = UG_ID"), QStringLiteral("where"),
        QStringLiteral("B_PARENT_ID is null and"), QStringLiteral("("),
        QStringLiteral("(:Access = 'Y') or"), QStringLiteral("(B_CREATEUSER = :User) or"),
        QStringLiteral("(B_USERGROUP_ID in (select U2G_GROUP_ID from USER_2_GROUPS where "
                       "U2G_USER_ID=:UserID))"),
        QStringLiteral(")"), QStringLiteral("and") };
    // The words go as they are: CONTAINING ignores case by itself, and the catalogue's UPPER
    // leaves umlauts alone, so an upper-cased "BÄUME" would never find "Bäume".
    const auto condition = [](const QString &word) {
        // A null word, which TB_SuchenClick passes for a word field that is null, asks for
        // pictures without keywords.
        return word.isNull() ? QStringLiteral("B_KEYWORDS is null")
                             : QStringLiteral("B_KEYWORDS containing ") + sqlLiteral(word);
    };
    // words must not be empty; TB_SuchenClick always passes at least one. Example: {"Baum",
    // "Haus"} gives ( B_KEYWORDS containing 'Baum' or B_KEYWORDS containing 'Haus' ), since the
    // loop puts "or" after each condition and removeLast drops the last one; a single word goes
    // without parentheses.
    if (words.size() == 1) {
        sql << condition(words.first());
    } else {
        sql << QStringLiteral("(");
        for (const QString &word : words)
            sql << condition(word) << QStringLiteral("or");
        sql.removeLast();
        sql << QStringLiteral(")");
    }
    // Pictures without a quality pass the quality filter as well.
    if (useQuality)
        sql << QStringLiteral("and") << QStringLiteral("(")
            << QStringLiteral("B_QUALITY >= ") + QString::number(minQuality)
                + QStringLiteral(" or B_QUALITY is null")
            << QStringLiteral(")");
    sql << QStringLiteral("order by B_PICTUREDATE, B_PICTURENAME");
    return sql;
}

void TF_StichwortAnalyse::TB_SuchenClick()
{
    // Nothing happens without DM or a session, or while the list is closed or empty.
    if (!DM || !CurrentSession)
        return;
    db::Dataset &list = DM->IBDS_Stichwortindex;
    if (!list.active() || list.isEmpty())
        return;
    const int wordField = list.fieldIndex(QStringLiteral("SWI_WORT"));
    // A null field gives a null QString, which SearchSql turns into "B_KEYWORDS is null".
    const auto wordAt = [&](int row) {
        const QVariant v = list.valueAt(row, wordField);
        return v.isNull() ? QString() : v.toString();
    };
    QStringList words;
    const QModelIndexList selected = cxtv_Stichworte->selectionModel()
        ? cxtv_Stichworte->selectionModel()->selectedRows()
        : QModelIndexList();
    // The row of each selected index is taken as the row of the dataset.
    for (const QModelIndex &index : selected)
        words << wordAt(index.row());
    // The current word is the one searched when nothing is selected; it also names the search in
    // the log.
    const QString current = wordAt(list.currentRow());
    if (words.isEmpty())
        words << current;

    // The open picture datasets are closed before the session switches to search mode and gets the
    // result.
    CurrentSession->ClosePicDatasets();
    CurrentSession->EnterSearchMode();

    // The quality filter applies only when the setup window exists and its box is checked; the
    // threshold comes from the session.
    const bool useQuality = F_Setup && F_Setup->CB_UseQuality->isChecked();
    int minQuality = 1;
    minQuality = CurrentSession->SearchQuality();
    db::Dataset &result = DM->IBDS_SuchBilder;
    result.setSelectSql(SearchSql(words, useQuality, minQuality));
    SetSessionVisibilityParams(result);
    result.open();
    // The count is taken right after opening and is handed to the session with the dataset.
    const int count = DM->DataSetCountRecords(result);
    result.first();
    // DS_AlleBilder now points at the result, so whatever is bound to it shows the found pictures.
    DM->DS_AlleBilder.setDataset(&result);
    CurrentSession->SetPictureCount(result, count);
    say(1, QStringLiteral("[M05 0009] Stichwort ") + current + QStringLiteral(" als Suchergebnis"));
    CurrentSession->ShowGalleryAfterSearch();
}

void TF_StichwortAnalyse::Analyse(QObject *)
{
    TDM &dm = *DM;
    // The progress dialog is made once and reused. With no cancel button the rebuild cannot be
    // stopped from it; autoReset off keeps the full bar when the maximum is reached, and a minimum
    // duration of 0 shows it at once.
    if (!ProgressDialog1) {
        ProgressDialog1 = std::make_unique<QProgressDialog>(SessionWindow());
        ProgressDialog1->setWindowTitle(QStringLiteral("Stichwortanalyse Phase 1 von 2"));
        ProgressDialog1->setCancelButton(nullptr);
        ProgressDialog1->setAutoReset(false);
        ProgressDialog1->setAutoClose(true);
        ProgressDialog1->setMinimumDuration(0);
    }

    say(1, QStringLiteral("[M05 0010] Stichwortanalyse SQL Start"));
    dm.IBQ_simple.close();
    dm.IBQ_simple.setSql(QStringLiteral("select count(*) from Bilder"));
    dm.IBQ_simple.execQuery();
    const int pictures = dm.IBQ_simple.field(0).asInteger();
    dm.IBQ_simple.close();
    // The count of pictures is the maximum; std::max keeps a range of at least 1 for an empty
    // table, since a range of 0 to 0 would make the dialog a busy indicator.
    ProgressDialog1->setMaximum(std::max(pictures, 1));
    ProgressDialog1->setValue(0);
    dialogs::LetScreenCatchUp();

    db::Dataset &links = dm.IBDS_B2Swi_SelectBild;
    // The link dataset is closed for the rebuild; restore opens it again only when it was open
    // before and the browsed picture dataset is active.
    const bool linksWereOpen = links.active();
    links.close();
    // Paired with enableControls on both paths below, the one after the delete and the one in the
    // catch.
    dm.IBDS_Stichwortindex.disableControls();
    ProgressDialog1->show();

    // Runs after success and after failure: the links are bound to DS_AlleBilder again and the
    // dialog is filled and hidden.
    const auto restore = [&] {
        links.setDataSource(&dm.DS_AlleBilder);
        db::Dataset *browsed = dm.DS_AlleBilder.dataset();
        if (linksWereOpen && browsed && browsed->active())
            links.open();
        ProgressDialog1->setValue(ProgressDialog1->maximum());
        ProgressDialog1->hide();
    };
    try {
        // Receives the number of pictures done, moves the bar and lets the screen repaint.
        RebuildKeywordIndex([this](int done) {
            ProgressDialog1->setValue(done);
            dialogs::LetScreenCatchUp();
        });

        // Words without links go. Asking whether a word has a link, rather than counting its
        // links, reads one link per word instead of all of them: a word's links lie spread over
        // the whole table, and counting them all reads nearly every page of it once per word.
        dm.IBQ_simple.close();
        dm.IBQ_simple.setSql(QStringList { QStringLiteral("delete"),
            QStringLiteral("from stichwortindex"), QStringLiteral("where"),
            QStringLiteral("not exists (select 1 from Bild_2_swi where "
                           "B2s_swiid = swi_id)") });
        dm.IBQ_simple.execQuery();
        // The delete is committed retaining before the list is read again.
        dm.T_Bild.commitRetaining();
        say(1, QStringLiteral("[M05 0011] Stichwortanalyse SQL Ende"));

        dm.IBDS_Stichwortindex.enableControls();
        dialogs::LetScreenCatchUp();
        // The rows the list held are those before the rebuild. The shown window reads the
        // rebuilt words now; otherwise the list stays closed, and the next post (or the window,
        // or the quick search) opens it with the rebuilt words.
        if (isVisible())
            OpenKeywordWordList(true);
        else
            dm.IBDS_Stichwortindex.close();
    } catch (...) {
        // Controls and the link dataset are restored and the error goes on to the caller; the
        // prefix is reset only on success.
        dm.IBDS_Stichwortindex.enableControls();
        restore();
        throw;
    }
    // The old prefix belongs to the list as it was before the rebuild, so it is dropped.
    Timer1->stop();
    setPrefix(QString());
    restore();
}
