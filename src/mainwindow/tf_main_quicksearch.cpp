// The quick search of the main window: one line of text matched against the picture name and,
// term by term, against the keywords; its history, the completion from the keyword index and the
// drop of an additional word.
#include "mainwindow/tf_main.h"

#include "controls/formlookup.h"
#include "database/tdm.h"
#include "keywords/keywordindex.h"
#include "keywords/tf_additionalwords.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/dialogs/dialogs.h"
#include "search/searchstatement.h"
#include "search/tf_bildserien.h"
#include "search/tf_suchen2.h"
#include "settings/tf_setup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>

// Quality marks count only when the setup window exists and its checkbox is ticked; without
// F_Setup the quick search ignores E_SearchQuality.
bool TF_Main::UseQualityMarks() const
{
    return F_Setup && F_Setup->CB_UseQuality->isChecked();
}

void TF_Main::EnterSearchMode()
{
    DatasetMode = 3;
    SetGalerieCaption(QStringLiteral("Galerie: Gesuchte Bilder"));
    A_ModeSearchPic->setChecked(true);
}

void TF_Main::ShowGalleryAfterSearch()
{
    // The gallery opens after a search only when the setup window exists and its option is ticked.
    if (!F_Setup || !F_Setup->CB_GalerieAfterSearch->isChecked())
        return;
    dialogs::ShowWindow(FindForm(u"TF_GalerieGrid"), this);
}

void TF_Main::B_SchnellsucheClick()
{
    if (!DM)
        return;
    // The picture datasets are closed before IBDS_SuchBilder is given a new statement, and the
    // window is switched into search mode before the query runs.
    ClosePicDatasets();
    EnterSearchMode();
    say(1, QStringLiteral("[M01 0089] Schnellsuche gestartet"));

    // The input carries the typed text, the own-pictures filter, the user name and the quality
    // limit, and QuickSearchStatement builds the SQL from these.
    QuickSearchInput in;
    in.text = E_Schnellsuche->text();
    in.ownOnly = CB_EigeneBilderSchnell->isChecked();
    in.userName = User_Name;
    in.useQuality = UseQualityMarks();
    in.quality = E_SearchQuality->value();

    db::Dataset &result = DM->IBDS_SuchBilder;
    result.setSelectSql(QuickSearchStatement(in));
    // The session visibility parameters are set after the statement is assigned and before open,
    // so the query opens with them in place.
    SetSessionVisibilityParams(result);
    // DS_AlleBilder is pointed at the search result, so whatever reads from it now shows the
    // pictures that were found.
    DM->DS_AlleBilder.setDataset(&result);
    result.open();

    // When nothing is found, the user is told and the window falls back to standby, and the
    // gallery is left alone.
    if (result.isEmpty()) {
        dialogs::MessageDlg(QStringLiteral("Es wurden keine Dokumente /Bilder gefunden"),
            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
        say(1, QStringLiteral("[M01 0090] Schnellsuche - keine Bilder gefunden"));
        A_ModeStandByExecute();
        return;
    }
    result.first();
    SetPictureCount(result, DM->QueryCountRecords(result));
    ShowGalleryAfterSearch();
}

bool TF_Main::E_SchnellsucheKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    // SearchKeyNow is set before any handler changes the text, so the textChanged handler in
    // SetupQuickSearch can tell the completion's own setText from typing.
    SearchKeyNow = Key;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Return stores the text in the history and then searches. SearchLastKey becomes Return,
        // so the next Ctrl+Tab locates again instead of stepping.
        RememberSearchText(SearchList, SearchIndex, E_Schnellsuche->text());
        SearchLastKey = Qt::Key_Return;
        B_SchnellsucheClick();
        return true;
    }
    case Qt::Key_Up:
        if (!SearchList.isEmpty()) {
            // Up walks backwards and wraps. With three entries, an index of 0 or one out of range
            // (such as 3) becomes 2, and 2 becomes 1.
            SearchIndex = SearchIndex <= 0 || SearchIndex > SearchList.size()
                ? int(SearchList.size()) - 1
                : SearchIndex - 1;
            E_Schnellsuche->setText(SearchList.at(SearchIndex));
        }
        SearchLastKey = Qt::Key_Up;
        return true;
    case Qt::Key_Down:
        if (!SearchList.isEmpty()) {
            // Down walks forwards and wraps. With three entries, an index of 2 or -1 becomes 0,
            // and 0 becomes 1.
            SearchIndex = SearchIndex < 0 || SearchIndex >= SearchList.size() - 1
                ? 0
                : SearchIndex + 1;
            E_Schnellsuche->setText(SearchList.at(SearchIndex));
        }
        SearchLastKey = 0; // the key was consumed
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Plain Tab returns false, so focus moves as usual. Only Ctrl+Tab completes, and
        // Ctrl+Shift+Tab completes backwards.
        if (!(Shift & Qt::ControlModifier))
            return false;
        // Backtab is also recorded as Tab, so the textChanged handler keeps SearchLastKey during a
        // backward completion too.
        SearchKeyNow = Qt::Key_Tab;
        CompleteQuickSearchWord(Key == Qt::Key_Backtab || (Shift & Qt::ShiftModifier));
        // With Tab in SearchLastKey, the next Ctrl+Tab steps through the index instead of
        // searching it again.
        SearchLastKey = Qt::Key_Tab;
        return true;
    default:
        return false;
    }
}

void TF_Main::CompleteQuickSearchWord(bool Backwards)
{
    if (!DM)
        return;
    db::Dataset &words = DM->IBDS_Stichwortindex;
    if (!words.active()) {
        SetSessionVisibilityParams(words);
        words.open();
    }
    // The greedy "(.* )" splits at the last space. "rot blau gr" gives prefix "rot blau " and word
    // "gr". Text without a space does not match, so the whole text is the word and the prefix
    // stays empty.
    static const QRegularExpression split(QStringLiteral("^(.* )(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QString text = E_Schnellsuche->text();
    QString prefix;
    QString word = text;
    if (const QRegularExpressionMatch m = split.match(text); m.hasMatch()) {
        prefix = m.captured(1);
        word = m.captured(2);
    }
    // The first Ctrl+Tab locates the first index word that starts with the word, ignoring case.
    // Repeated presses move to the next or prior record, and the prefix is kept each time.
    if (SearchLastKey != Qt::Key_Tab) {
        words.locate(QStringLiteral("SWI_WORT"), word,
            db::Dataset::CaseInsensitive | db::Dataset::PartialKey);
    } else if (Backwards) {
        words.prior();
    } else {
        words.next();
    }
    // With an empty index the field keeps its text.
    if (words.isEmpty())
        return;
    E_Schnellsuche->setText(prefix + words.fieldByName(QStringLiteral("SWI_WORT")).asString());
}

bool TF_Main::E_SchnellsucheDragOver(QObject *Source) const
{
    // Only drags whose source is L_Drag of the additional-words window are accepted; any other
    // source or a null source is refused.
    return F_AdditionalWords && Source && Source == F_AdditionalWords->L_Drag;
}

void TF_Main::E_SchnellsucheDragDrop(QObject *Source)
{
    if (!E_SchnellsucheDragOver(Source))
        return;
    const QString word = F_AdditionalWords->CurrentWord();
    const QString text = E_Schnellsuche->text();
    // The dropped word is appended after one space, or becomes the whole text if the field was
    // empty.
    E_Schnellsuche->setText(text.isEmpty() ? word : text + QLatin1Char(' ') + word);
}

bool TF_Main::QuickSearchEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Ctrl+Tab belongs to the completion, not to a shortcut of the window.
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && (key->modifiers() & Qt::ControlModifier)) {
            // Accepting the ShortcutOverride keeps the window's shortcuts from taking Ctrl+Tab, so
            // it arrives as a KeyPress for the completion.
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        bool consumed = false;
        // A true result stops the event here, so Return, the arrows and Ctrl+Tab do not also act
        // inside the QLineEdit.
        guardedAction([&] { consumed = E_SchnellsucheKeyDown(key->key(), key->modifiers()); });
        return consumed;
    }
    case QEvent::FocusOut:
        // Leaving the field ends a completion cycle, so the next Ctrl+Tab searches anew.
        SearchLastKey = 0;
        return false;
    default:
        // All other events go to WordDropEvent, which handles the drag and drop of additional
        // words.
        return WordDropEvent(
            event, [this](QObject *source) { return E_SchnellsucheDragOver(source); },
            [this](QObject *source) { E_SchnellsucheDragDrop(source); });
    }
}

void TF_Main::SetupQuickSearch()
{
    E_Schnellsuche->installEventFilter(this);
    E_Schnellsuche->setAcceptDrops(true);
    // The quality is stepped, never typed.
    if (auto *edit = E_SearchQuality->findChild<QLineEdit *>())
        edit->setReadOnly(true);
    connect(E_Schnellsuche, &QLineEdit::textChanged, this, [this] {
        // Any text change not caused by the completion resets SearchLastKey, so after typing,
        // Ctrl+Tab locates from the new word.
        if (SearchKeyNow != Qt::Key_Tab)
            SearchLastKey = 0;
    });
    connect(B_Schnellsuche, &QPushButton::clicked, this,
        [this] { guardedAction([this] { B_SchnellsucheClick(); }); });
}

void TF_Main::A_Suchen2Execute()
{
    if (!F_Suchen2)
        return;
    dialogs::ShowWindow(F_Suchen2, this);
    // activateWindow also brings an already open search window to the front.
    F_Suchen2->activateWindow();
}

void TF_Main::A_Search_seriesExecute()
{
    dialogs::ShowWindow(F_BildSerien, this);
}

bool TF_Main::WordDropEvent(QEvent *event, const std::function<bool(QObject *)> &accepts,
    const std::function<void(QObject *)> &drop)
{
    // Drag enter, drag move and drop all count as handled. accepts only decides whether the
    // proposed action is taken, and drop runs only for an accepted Drop.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (accepts(drag->source()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *dropped = static_cast<QDropEvent *>(event);
        if (accepts(dropped->source())) {
            dropped->acceptProposedAction();
            drop(dropped->source());
        } else {
            dropped->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}
