/*
 * Shows the rows of the main picture dataset as fixed-size cards in an icon-mode list view, drawn
 * by a private delegate that caches each card's decoded preview and plain keyword text by B_ID.
 * The view's selection is turned into a list of B_ID values, and each action locates those ids in
 * the bound dataset to export, mail, toggle keywords, delete, geotag or drag the pictures out as
 * files. The view's current card and the model's current row follow each other in both directions.
 * FormShow binds the model to DS_AlleBilder and FormHide unbinds it, while the main window's cache
 * is switched off on show and on activation, and on again on deactivation and hide. Printing draws
 * the same cards through the delegate on a scaled painter.
 */
#include "export/tf_galeriegrid.h"

#include "controls/formplacement.h"
#include "controls/rowcache.h"
#include "database/tdm.h"
#include "export/tf_addkeywords.h"
#include "export/tf_exportgalerie.h"
#include "geo/tf_georeferencesingle.h"
#include "mainwindow/tf_main.h"
#include "platform/datetime.h"
#include "platform/db/databaseerror.h"
#include "platform/db/datasettablemodel.h"
#include "platform/db/datasource.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "platform/settings/inifile.h"
#include "search/searchgrammar.h"

#include <QApplication>
#include <QCache>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFontInfo>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>

// The first gallery constructed registers itself here and its destructor clears it; a later
// gallery never replaces a registered one.
TF_GalerieGrid *F_GalerieGrid = nullptr;

namespace {

// "1 Bild", "3 Bilder": the number of selected pictures as the dialogs name it.
QString pictureCount(qsizetype n)
{
    // Only exactly one takes the singular, so an empty selection reads "0 Bilder".
    return QString::number(n) + (n == 1 ? QStringLiteral(" Bild") : QStringLiteral(" Bilder"));
}

// Each value is the position of its field in kColumns and thus the model column that raw() reads;
// both lists must keep the same order.
enum Column { ColId, ColLoRes, ColName, ColDate, ColFile, ColWords, ColSchema };
const QStringList kColumns = { QStringLiteral("B_ID"), QStringLiteral("B_LORES"),
    QStringLiteral("B_PICTURENAME"), QStringLiteral("B_PICTUREDATE"), QStringLiteral("B_FILENAME"),
    QStringLiteral("B_KEYWORDS"), QStringLiteral("B_XS_ID") };

// Card size in view pixels; the printout sets four cards of this width across the page width and
// scales everything by one factor.
constexpr int CardWidth = 192;
constexpr int CardHeight = 250;
// Height of the preview box on each card; the text rows start 6 pixels below it.
constexpr int PreviewHeight = 150;
constexpr int CardsPerPrintedRow = 4;

// Reads the raw field value of the index's row in the given column through Qt::UserRole, whatever
// column the index itself is in, so a column-0 index is enough to reach every field of a row.
QVariant raw(const QModelIndex &index, Column column)
{
    return index.sibling(index.row(), column).data(Qt::UserRole);
}

// One card: the preview stretched proportionally, then name and date (bold), file and the plain
// keywords of the picture.
class CardDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every card gets the same size, which setUniformItemSizes in the constructor relies on.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return { CardWidth, CardHeight };
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        // Painting is split from the view's option so PrintGallery can draw the same card with its
        // own rectangle, no selection and the gallery's palette.
        paintCard(painter, option.rect, index, option.state & QStyle::State_Selected,
            option.palette);
    }

    // Draws one card inside rect. save() and restore() around it keep the caller's pen and font,
    // which matters when PrintGallery calls it once per card on one painter.
    void paintCard(QPainter *p, const QRect &rect, const QModelIndex &index, bool selected,
        const QPalette &palette) const
    {
        p->save();
        // The 2-pixel inset leaves a visible gap between neighbouring cards.
        const QRect card = rect.adjusted(2, 2, -2, -2);
        p->fillRect(card, selected ? palette.color(QPalette::Highlight).lighter(160) : QColor(250, 250, 247));
        p->setPen(QColor(190, 190, 180));
        p->drawRect(card);
        const int id = raw(index, ColId).toInt();
        // A preview is decoded from the B_LORES bytes only on a cache miss and kept under its
        // B_ID; bytes that fail to decode store a null image, and such a card shows an empty
        // preview box.
        const QImage *preview = m_previews.object(id);
        if (!preview) {
            auto *image = new QImage(QImage::fromData(raw(index, ColLoRes).toByteArray()));
            m_previews.insert(id, image);
            preview = image;
        }
        const QRect previewBox(card.left() + 4, card.top() + 4, card.width() - 8, PreviewHeight);
        if (!preview->isNull()) {
            // Worked example: the card is 188 pixels wide after the inset, so the box is 180×150;
            // a 640×480 preview scales to 180×135 and is centred with a left offset of 0 and a top
            // offset of 7 pixels.
            const QSize fitted = preview->size().scaled(previewBox.size(), Qt::KeepAspectRatio);
            const QRect target(previewBox.left() + (previewBox.width() - fitted.width()) / 2,
                previewBox.top() + (previewBox.height() - fitted.height()) / 2, fitted.width(),
                fitted.height());
            p->drawImage(target, *preview);
        }
        // value() yields an empty string on a miss, so contains() decides whether to compute; an
        // empty keyword result is cached like any other. Without a main window the stored keyword
        // text is shown unconverted.
        QString words = m_words.value(id);
        if (!m_words.contains(id)) {
            const QString text = raw(index, ColWords).toString();
            words = F_Main ? F_Main->GetPlainKeyWords(text, raw(index, ColSchema).toInt()) : text;
            m_words.insert(id, words);
        }
        // An invalid or NULL date leaves the time row's value empty.
        const QDateTime date = raw(index, ColDate).toDateTime();
        // One entry per text row: label, value, whether both are drawn bold, and how many text
        // lines the value may take (two for the keywords).
        const struct
        {
            QString label;
            QString value;
            bool bold;
            int lines;
        } rows[] = {
            { QStringLiteral("Name:"), raw(index, ColName).toString(), true, 1 },
            { QStringLiteral("Zeit"), date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString(), true, 1 },
            { QStringLiteral("Datei"), raw(index, ColFile).toString(), false, 1 },
            { QStringLiteral("Worte"), words, false, 2 },
        };
        int y = previewBox.bottom() + 6;
        p->setPen(Qt::black);
        // Heights and elision of every row use these regular-weight metrics, even for the bold
        // rows, because they are taken before the loop changes the font.
        const QFontMetrics fm(p->font());
        // The labels' column is as wide as its widest label in bold ("Name:" no longer loses
        // its colon), at least 40 pixels.
        QFont boldFont = p->font();
        boldFont.setBold(true);
        const QFontMetrics boldMetrics(boldFont);
        int labelWidth = 40;
        for (const auto &row : rows)
            labelWidth = std::max(labelWidth, boldMetrics.horizontalAdvance(row.label) + 2);
        for (const auto &row : rows) {
            QFont font = p->font();
            font.setBold(row.bold);
            p->setFont(font);
            // The value column starts 2 pixels right of the label column and ends 4 pixels inside
            // the card's right edge.
            const QRect labelRect(card.left() + 4, y, labelWidth, fm.height());
            const QRect valueRect(card.left() + 6 + labelWidth, y,
                card.width() - 10 - labelWidth, fm.height() * row.lines);
            p->drawText(labelRect, Qt::AlignLeft | Qt::AlignTop, row.label);
            // The value is first elided to the width of all its lines laid end to end and then
            // word-wrapped into the rectangle, so a keyword text may fill both of its lines before
            // it is cut with an ellipsis.
            p->drawText(valueRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                fm.elidedText(row.value, Qt::ElideRight, valueRect.width() * row.lines));
            // The next row starts below all lines of this one plus one pixel.
            y += fm.height() * row.lines + 1;
        }
        p->restore();
    }

    // Drops every cached preview and keyword text, so each card is decoded and converted again on
    // its next paint.
    void clear()
    {
        m_previews.clear();
        m_words.clear();
    }
    // Drops the cached data of one picture only.
    void forget(int id)
    {
        m_previews.remove(id);
        m_words.remove(id);
    }

private:
    // Holds at most 400 decoded previews, since each is inserted at the default cost of one; an
    // evicted preview is decoded again when its card is next painted.
    mutable QCache<int, QImage> m_previews { 400 };
    // Plain keyword text per B_ID; entries leave only through forget() and clear().
    mutable QHash<int, QString> m_words;
};

// The static cast holds because the constructor installs a CardDelegate as the view's delegate.
CardDelegate *delegateOf(QListView *view)
{
    return static_cast<CardDelegate *>(view->itemDelegate());
}

// Null when the model has no dataset or the dataset is not open; the actions then do nothing.
db::Dataset *galleryDataset(const db::DataSetTableModel *model)
{
    db::Dataset *ds = model ? model->dataset() : nullptr;
    return ds && ds->active() ? ds : nullptr;
}

} // namespace

TF_GalerieGrid::TF_GalerieGrid(QWidget *parent)
    : QMainWindow(parent)
    , m_model(std::make_unique<db::DataSetTableModel>())
{
    setupUi(this);
    // Fixes the model's columns to kColumns, the order the Column enum indexes.
    m_model->setColumns(kColumns);
    GridGalerie->setModel(m_model.get());
    // The delegate is parented to the view and is destroyed with it.
    GridGalerie->setItemDelegate(new CardDelegate(GridGalerie));
    GridGalerie->setViewMode(QListView::IconMode);
    GridGalerie->setResizeMode(QListView::Adjust);
    GridGalerie->setMovement(QListView::Static);
    GridGalerie->setUniformItemSizes(true);
    GridGalerie->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GridGalerie->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridGalerie->setSpacing(2);
    // The filter on the viewport sees button presses and moves before the view does, which is how
    // a file drag starts (see eventFilter).
    GridGalerie->viewport()->installEventFilter(this);
    addAction(A_ViewSave);

    // The card under the cursor is the current picture of the main window.
    connect(GridGalerie->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &current) {
            // Each of the two connections acts only when the row differs, so setting one side does
            // not bounce back through the other.
            if (current.isValid() && m_model->currentRow() != current.row())
                m_model->setCurrentRow(current.row());
        });
    connect(m_model.get(), &db::DataSetTableModel::currentRowChanged, this, [this](int row) {
        // NoUpdate moves the current card without touching the selection, so a multi-selection
        // survives when the main window changes its row.
        if (row >= 0 && GridGalerie->currentIndex().row() != row)
            GridGalerie->selectionModel()->setCurrentIndex(
                m_model->index(row, 0), QItemSelectionModel::NoUpdate);
    });
    // A card whose picture changed (turned, words edited) is drawn anew at once.
    ForgetChangedRows(
        m_model.get(), ColId, this, [this](int id) { delegateOf(GridGalerie)->forget(id); },
        [this] { delegateOf(GridGalerie)->clear(); });
    // Opens the main window's high-resolution view; the click itself has already made the card the
    // model's current row.
    connect(GridGalerie, &QListView::doubleClicked, this, [] {
        if (F_Main)
            F_Main->A_HiResView->trigger();
    });

    // Connects an action to a member handler that runs inside TF_Main::guardedAction, as the F-key
    // actions below do.
    const auto on = [this](QAction *action, void (TF_GalerieGrid::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { TF_Main::guardedAction([&] { (this->*handler)(); }); });
    };
    // Closing only hides the window; hideEvent then runs FormHide.
    connect(A_Close, &QAction::triggered, this, &QWidget::hide);
    on(A_ExportGalerie, &TF_GalerieGrid::A_ExportGalerieExecute);
    on(A_MailToGalerie, &TF_GalerieGrid::A_MailToGalerieExecute);
    on(A_ChangeKeywords, &TF_GalerieGrid::A_ChangeKeywordsExecute);
    on(A_Loeschen, &TF_GalerieGrid::A_LoeschenExecute);
    on(A_PrintGalery, &TF_GalerieGrid::A_PrintGaleryExecute);
    on(A_SelGeotagging, &TF_GalerieGrid::A_SelGeotaggingExecute);
    on(A_ViewSave, &TF_GalerieGrid::A_ViewSaveExecute);
    on(A_ResetView, &TF_GalerieGrid::A_ResetViewExecute);
    // Creates window-wide shortcuts F5 to F12; each toggles the words of the main window's
    // matching field E_F5 … E_F12 on the selected cards.
    for (int key = 5; key <= 12; ++key) {
        auto *a = new QAction(QStringLiteral("F%1").arg(key), this);
        a->setObjectName(QStringLiteral("A_F%1").arg(key));
        a->setShortcut(QKeySequence(QStringLiteral("F%1").arg(key)));
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this,
            [this, key] { TF_Main::guardedAction([&] { A_FKeyExecute(key); }); });
        addAction(a);
        m_fkeys << a;
    }

    // Pop-up menu of the cards: the main window's picture actions and the gallery's own.
    GridGalerie->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The main window's picture actions are added only when it already exists at construction; the
    // gallery's own actions always are.
    if (F_Main)
        GridGalerie->addActions({ F_Main->A_HiResView, F_Main->A_HiResExport, F_Main->A_Open,
            F_Main->A_Drucken, F_Main->A_BildInfos, F_Main->A_CopyLoToClipboard,
            F_Main->A_CopyHiToClipboard });
    GridGalerie->addActions({ A_ExportGalerie, A_MailToGalerie, A_SelGeotagging, A_ChangeKeywords,
        A_Loeschen });
    if (!F_GalerieGrid)
        F_GalerieGrid = this;
}

TF_GalerieGrid::~TF_GalerieGrid()
{
    if (F_GalerieGrid == this)
        F_GalerieGrid = nullptr;
}

QList<int> TF_GalerieGrid::SelectedIds() const
{
    // selectedIndexes() may hold one index per selected cell and comes in selection order; sorting
    // by row and keeping only column 0 gives one id per card in view order. Example: selecting row
    // 5 and then row 2 returns the id of row 2 first.
    QModelIndexList rows = GridGalerie->selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end(),
        [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<int> ids;
    for (const QModelIndex &index : rows)
        if (index.column() == 0)
            ids << raw(index, ColId).toInt();
    return ids;
}

void TF_GalerieGrid::SelectIds(const QList<int> &Ids)
{
    // All rows are fetched first so that ids beyond the batch loaded so far can be found; this
    // loads the whole dataset.
    while (m_model->canFetchMore({}))
        m_model->fetchMore({});
    QItemSelection selection;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (Ids.contains(raw(index, ColId).toInt()))
            selection.select(index, index);
    }
    // ClearAndSelect replaces any earlier selection; ids without a row are ignored.
    GridGalerie->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TF_GalerieGrid::ChangeGridKeywords(const QString &NewWords)
{
    db::Dataset *ds = galleryDataset(m_model.get());
    if (!ds || !F_Main || !DM)
        return;
    const QList<int> ids = SelectedIds();
    const QStringList words = ParseWords(NewWords);
    // The main window is detached from the datasource while rows are located and edited, and the
    // Rebind guard's destructor binds it to DS_AlleBilder again on every exit, including an
    // exception from locate or post.
    F_Main->AssignDatasource(nullptr);
    struct Rebind
    {
        ~Rebind()
        {
            if (F_Main && DM)
                F_Main->AssignDatasource(&DM->DS_AlleBilder);
        }
    } rebind;
    for (int id : ids) {
        // Ids whose row can no longer be found are skipped.
        if (!ds->locate(QStringLiteral("B_ID"), id))
            continue;
        // Every word is toggled on the located row, which is now the dataset's current row; the
        // row is posted only when toggling put it into edit state.
        for (const QString &word : words)
            F_Main->togglekeyword(word, false);
        if (ds->state() == db::Dataset::Edit)
            ds->post();
    }
    // Keywords of many cards may have changed, so the whole cache is dropped and the view
    // repainted.
    delegateOf(GridGalerie)->clear();
    GridGalerie->viewport()->update();
}

void TF_GalerieGrid::A_FKeyExecute(int Key)
{
    if (!F_Main)
        return;
    // The field for key k is fields[k - 5], so F9 maps to E_F9; keys outside 5..12 do nothing.
    const QLineEdit *fields[] = { F_Main->E_F5, F_Main->E_F6, F_Main->E_F7, F_Main->E_F8,
        F_Main->E_F9, F_Main->E_F10, F_Main->E_F11, F_Main->E_F12 };
    if (Key >= 5 && Key <= 12)
        ChangeGridKeywords(fields[Key - 5]->text());
}

namespace {

QList<TBildExportItem> jobsFor(const QList<int> &ids, const TF_ExportGalerie &dlg)
{
    // One export job per id, in the order of ids, each built from the settings of the accepted
    // dialog.
    QList<TBildExportItem> jobs;
    for (int id : ids)
        jobs << dlg.JobFor(id);
    return jobs;
}

} // namespace

void TF_GalerieGrid::A_ExportGalerieExecute()
{
    const QList<int> ids = SelectedIds();
    if (ids.isEmpty() || !F_ExportGalerie || !F_Main)
        return;
    TF_ExportGalerie &dlg = *F_ExportGalerie;
    // For three cards the title reads "3 Bilder exportieren"; the target folder and the jobs are
    // read only after the dialog is accepted.
    dlg.Prepare(pictureCount(ids.size()) + QStringLiteral(" exportieren"),
        QStringLiteral("Speichern"), true);
    if (dialogs::ExecModal(&dlg) != QDialog::Accepted)
        return;
    F_Main->ExportPictures(dlg.TargetFolder(), jobsFor(ids, dlg));
}

void TF_GalerieGrid::A_MailToGalerieExecute()
{
    const QList<int> ids = SelectedIds();
    if (ids.isEmpty() || !F_ExportGalerie || !F_Main)
        return;
    TF_ExportGalerie &dlg = *F_ExportGalerie;
    // Same dialog as for export, prepared with a send title and button and the last flag false;
    // the jobs are built only after acceptance.
    dlg.Prepare(pictureCount(ids.size()) + QStringLiteral(" per Mail versenden"),
        QStringLiteral("Senden"), false);
    if (dialogs::ExecModal(&dlg) != QDialog::Accepted)
        return;
    F_Main->MailPictures(jobsFor(ids, dlg));
}

void TF_GalerieGrid::A_ChangeKeywordsExecute()
{
    if (!F_AddKeywords)
        return;
    // With no selection the label reads "0 Bilder ändern" and accepting changes no row.
    F_AddKeywords->L_Anzahl->setText(
        pictureCount(SelectedIds().size()) + QStringLiteral(" ändern"));
    if (dialogs::ExecModal(F_AddKeywords) == QDialog::Accepted)
        ChangeGridKeywords(F_AddKeywords->E_Neu->text());
}

void TF_GalerieGrid::A_LoeschenExecute()
{
    db::Dataset *ds = galleryDataset(m_model.get());
    if (!ds || !F_Main || !DM)
        return;
    // Both yes-to-all flags of the main window are reset at the start of every delete run, even
    // when nothing is selected.
    F_Main->DeleteYesToAll = false;
    F_Main->DeleteYesToAllHiRes = false;
    const QList<int> ids = SelectedIds();
    if (ids.isEmpty())
        return;
    int skipped = 0;
    for (int id : ids) {
        if (!ds->locate(QStringLiteral("B_ID"), id))
            continue;
        // Only pictures the user may erase: all of them, or his own with the erase right.
        const QString creator = ds->fieldByName(QStringLiteral("B_CREATEUSER")).asString();
        // A user with User_Allow_EraseAll may delete any row; with only User_Allow_Erase, just
        // rows whose B_CREATEUSER equals User_Name ignoring case. Every other row is counted and
        // reported after the loop.
        if (!F_Main->User_Allow_EraseAll
            && !(F_Main->User_Allow_Erase
                && creator.compare(F_Main->User_Name, Qt::CaseInsensitive) == 0)) {
            ++skipped;
            continue;
        }
        try {
            // A db::Abort leaves the row in place and counts it neither as deleted nor as skipped.
            ds->deleteRecord();
        } catch (const db::Abort &) {
            continue; // the user kept this one
        }
        // Ges_Bilder drops by one per deleted row.
        --F_Main->Ges_Bilder;
        F_Main->say(2, QStringLiteral("[M01 0067] Datenbankeintrag gelöscht"));
    }
    // One commitRetaining after the loop, also when no row was deleted.
    DM->T_Bild.commitRetaining();
    F_Main->ShowPicturePosition();
    if (skipped > 0)
        dialogs::MessageDlg(QString::number(skipped)
                + (skipped == 1 ? QStringLiteral(" Bild wurde nicht gelöscht")
                                : QStringLiteral(" Bilder wurden nicht gelöscht"))
                + QStringLiteral(": Sie dürfen nur Bilder löschen, die Sie selbst erfasst haben."),
            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
}

int TF_GalerieGrid::PrintGallery(QPrinter *Printer)
{
    // A4 portrait with 12.7 mm margins on every side, set before the page rectangle is read.
    Printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter));
    // Every row is fetched so the printout covers the whole dataset, not only the part loaded so
    // far.
    while (m_model->canFetchMore({}))
        m_model->fetchMore({});
    const int count = m_model->rowCount();
    QPainter painter;
    // If the printer cannot be opened, nothing is printed and 0 pages are reported.
    if (!painter.begin(Printer))
        return 0;
    const QRect page = Printer->pageLayout().paintRectPixels(Printer->resolution());
    // 6.35 mm in device pixels kept free at the top of each page and reserved again at the bottom
    // in rowsPerPage; at 1200 dpi that is 300 pixels.
    const double headerFooter = 6.35 / 25.4 * Printer->resolution();
    // Worked example at 1200 dpi: the A4 paint width is 184.6 mm, about 8721 pixels, so scale is
    // 8721 / 768 ≈ 11.36 and a card is about 2839 pixels high; the 271.6 mm paint height, about
    // 12831 pixels, minus 600 leaves room for 4 rows, 16 cards a page.
    const double scale = double(page.width()) / (CardsPerPrintedRow * CardWidth);
    const double cardHeight = CardHeight * scale;
    const int rowsPerPage
        = std::max(1, int(std::floor((page.height() - 2 * headerFooter) / cardHeight)));
    // Rows and pages are rounded up: 10 cards make 3 rows, and even 0 cards report one page.
    const int rows = (count + CardsPerPrintedRow - 1) / CardsPerPrintedRow;
    const int pages = std::max(1, (rows + rowsPerPage - 1) / rowsPerPage);
    const CardDelegate *cards = delegateOf(GridGalerie);
    // The cards are laid out in the gallery's pixels and scaled to the page. A font in points
    // would be sized for the printer's resolution first and then scaled again (giant letters
    // cut by their boxes): the printed cards take the gallery's font at the pixel size the
    // gallery shows it, so that the whole card scales as one.
    QFont cardFont = GridGalerie->font();
    cardFont.setPixelSize(GridGalerie->viewport()->fontInfo().pixelSize());
    painter.setFont(cardFont);
    for (int i = 0; i < count; ++i) {
        const int row = i / CardsPerPrintedRow;
        const int column = i % CardsPerPrintedRow;
        // A new page starts with the first card of a row whose index is a multiple of rowsPerPage,
        // never before the first card; with 4 rows a page, card 16 opens page 2.
        if (i > 0 && column == 0 && row % rowsPerPage == 0)
            Printer->newPage();
        painter.save();
        // The translation is in page pixels and happens before scaling, so only the card itself is
        // scaled.
        painter.translate(column * CardWidth * scale, headerFooter + (row % rowsPerPage) * cardHeight);
        painter.scale(scale, scale);
        // Cards print unselected, with the gallery's palette, through the same code the view uses.
        cards->paintCard(&painter, QRect(0, 0, CardWidth, CardHeight), m_model->index(i, 0), false,
            GridGalerie->palette());
        painter.restore();
    }
    painter.end();
    return pages;
}

void TF_GalerieGrid::A_PrintGaleryExecute()
{
    QPrinter printer(QPrinter::HighResolution);
    // The preview emits paintRequested whenever it needs the pages, and each time PrintGallery
    // fetches and lays out every row again; the returned page count is not used here.
    QPrintPreviewDialog preview(&printer, this);
    // Qt's own size hides half of the tool bar and shows the page too small to read a caption.
    preview.resize(900, 860);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
        [this](QPrinter *p) { PrintGallery(p); });
    dialogs::ExecModal(&preview);
}

void TF_GalerieGrid::A_SelGeotaggingExecute()
{
    if (!F_GeoreferenceSingle || !F_Main || !DM)
        return;
    // The list is rebuilt from the current selection each time.
    F_GeoreferenceSingle->BildRefList.Clear();
    for (int id : SelectedIds()) {
        QString file;
        // Ids the main window cannot resolve are skipped. The date is read from IBDS_SinglePicture
        // right after a successful call, so that call must leave this picture's row there.
        if (!F_Main->APictureDataViaID(id, file))
            continue;
        const QDateTime date
            = DM->IBDS_SinglePicture.fieldByName(QStringLiteral("B_PICTUREDATE")).asDateTime();
        F_GeoreferenceSingle->BildRefList.AddPicture(id, toTDateTime(date), file);
    }
    // The dialog opens even when no picture was added.
    dialogs::ExecModal(F_GeoreferenceSingle);
}

QString TF_GalerieGrid::LayoutFile() const
{
    // AppDataDir is prepended as it is, so it must end in a separator; without a main window the
    // file is "Galerie.ini" relative to the working directory.
    return (F_Main ? F_Main->AppDataDir : QString()) + QStringLiteral("Galerie.ini");
}

void TF_GalerieGrid::A_ViewSaveExecute()
{
    IniFile ini(LayoutFile());
    // Geometry and the main-window state (tool bars, docks) are stored as base64 text in section
    // Galerie.
    ini.writeString(QStringLiteral("Galerie"), QStringLiteral("Geometry"),
        QString::fromLatin1(saveGeometry().toBase64()));
    ini.writeString(QStringLiteral("Galerie"), QStringLiteral("State"),
        QString::fromLatin1(saveState().toBase64()));
}

void TF_GalerieGrid::A_ResetViewExecute()
{
    const QString file = LayoutFile();
    // Without a saved file the user is told and the window stays as it is.
    if (!QFile::exists(file)) {
        dialogs::MessageDlg(QStringLiteral("Datei %1 ist nicht vorhanden").arg(file),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    }
    IniFile ini(file);
    // A missing key reads as empty, which restoreGeometry and restoreState reject, leaving that
    // part of the window unchanged.
    restoreGeometry(QByteArray::fromBase64(
        ini.readString(QStringLiteral("Galerie"), QStringLiteral("Geometry"), QString()).toLatin1()));
    restoreState(QByteArray::fromBase64(
        ini.readString(QStringLiteral("Galerie"), QStringLiteral("State"), QString()).toLatin1()));
}

void TF_GalerieGrid::FormShow()
{
    // Prefetching originals would compete with loading the cards.
    if (F_Main)
        F_Main->DisableCache();
    RestoreFormPlacement(this, QStringLiteral("TF_GalerieGrid"));
    if (F_Main) {
        F_Main->A_Galerie->setChecked(true);
        setWindowTitle(F_Main->GalerieCaption);
    }
    // The model is bound only while the gallery is shown; FormHide unbinds it first.
    if (DM)
        m_model->setDataSource(&DM->DS_AlleBilder);
    if (F_Main)
        F_Main->say(2, QStringLiteral("[M03 0017] Formular Galerie geöffnet"));
}

void TF_GalerieGrid::FormHide()
{
    m_model->setDataSource(nullptr);
    SaveFormPlacement(this, QStringLiteral("TF_GalerieGrid"));
    if (F_Main) {
        F_Main->A_Galerie->setChecked(false);
        F_Main->say(2, QStringLiteral("[M03 0018] Formular Galerie geschlossen"));
    }
    // The activation switch-off is released before the show-time one, so each DisableCache of the
    // gallery gets its matching EnableCache.
    SetActiveCacheOff(false);
    if (F_Main)
        F_Main->EnableCache();
}

void TF_GalerieGrid::SetActiveCacheOff(bool Off)
{
    // Repeated calls with the same value do nothing, so DisableCache and EnableCache alternate;
    // without a main window the flag stays unchanged.
    if (Off == m_cacheOffWhileActive || !F_Main)
        return;
    m_cacheOffWhileActive = Off;
    if (Off)
        F_Main->DisableCache();
    else
        F_Main->EnableCache();
}

void TF_GalerieGrid::showEvent(QShowEvent *event)
{
    // FormShow runs before the base class shows the window.
    FormShow();
    QMainWindow::showEvent(event);
}

void TF_GalerieGrid::hideEvent(QHideEvent *event)
{
    FormHide();
    QMainWindow::hideEvent(event);
}

void TF_GalerieGrid::changeEvent(QEvent *event)
{
    // On every activation change the cache goes off when the gallery is the visible active window
    // and on otherwise.
    if (event->type() == QEvent::ActivationChange)
        SetActiveCacheOff(isVisible() && isActiveWindow());
    QMainWindow::changeEvent(event);
}

bool TF_GalerieGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == GridGalerie->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Each press in the view records its position as the drag start.
            DragPoint = static_cast<QMouseEvent *>(event)->pos();
        } else if (event->type() == QEvent::MouseMove && !AlreadyDragging) {
            auto *move = static_cast<QMouseEvent *>(event);
            const Qt::MouseButtons buttons = move->buttons();
            const Qt::KeyboardModifiers mods = move->modifiers();
            // Only exact button and modifier combinations count: left or right alone, or left with
            // Alt alone; Alt with left drags the previews instead of the originals.
            const bool left = buttons == Qt::LeftButton && mods == Qt::NoModifier;
            const bool right = buttons == Qt::RightButton && mods == Qt::NoModifier;
            const bool altLeft = buttons == Qt::LeftButton && mods == Qt::AltModifier;
            const QPoint d = move->pos() - DragPoint;
            // Example: a press at (100,100) and a move to (105,111) start a drag, since 11 exceeds
            // 9; the press must have been over a card.
            if ((left || right || altLeft) && (std::abs(d.x()) > 9 || std::abs(d.y()) > 9)
                && GridGalerie->indexAt(DragPoint).isValid()) {
                DragShiftState = mods;
                StartFileDrag(altLeft);
                // The move is consumed, so the view never receives it.
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TF_GalerieGrid::StartFileDrag(bool LoRes)
{
    db::Dataset *ds = galleryDataset(m_model.get());
    // Nothing is dragged without an open, non-empty dataset or a main window.
    if (!ds || ds->isEmpty() || !F_Main)
        return;
    // While the personal folders are open, cards go there by their own drag, not as files.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("TF_PersFolder") && w->isVisible())
            return;
    QList<int> ids = SelectedIds();
    // With one card or none selected, the dataset's current row is dragged, which the view keeps
    // on the current card.
    if (ids.size() <= 1)
        ids = { ds->fieldByName(QStringLiteral("B_ID")).asInteger() };
    F_Main->say(2,
        ids.size() > 1 ? QStringLiteral("[M03 0022] Drag&Drop Operation - mehrere Dateien einfügen")
                       : QStringLiteral("[M03 0021] Drag&Drop Operation - einzelne Datei einfügen"));
    // The files of one drag go into a fresh private folder, so cards with one export name get
    // "_1", "_2" and nothing of an earlier drag is taken.
    QTemporaryDir folder(F_Main->GetTempDirectory() + QStringLiteral("drag-XXXXXX"));
    // The folder and its files are kept when this method returns, since a drop target may read
    // them later; each file is added to TempFileList.
    folder.setAutoRemove(false);
    QList<QUrl> urls;
    QSet<QString> used;
    // The current record is saved and restored after the locates, but only when recNo() is above
    // 0.
    const int current = ds->recNo();
    // disableControls keeps bound controls from following each locate and is paired with
    // enableControls after the loop.
    ds->disableControls();
    bool ok = true;
    for (int id : ids) {
        if (!ds->locate(QStringLiteral("B_ID"), id))
            continue;
        QString name = ExportFileName(ds->fieldByName(QStringLiteral("B_PICTURENAME")).asString(),
            ds->fieldByName(QStringLiteral("B_FILENAME")).asString());
        // A preview drag names each file Lo_<base name>.jpg and writes the stored B_LORES bytes
        // unchanged.
        if (LoRes)
            name = QStringLiteral("Lo_") + QFileInfo(name).completeBaseName() + QStringLiteral(".jpg");
        QString candidate = name;
        // Names are compared in lower case. Example: two cards both named Haus.jpg give Haus.jpg
        // and Haus_1.jpg; a third gives Haus_2.jpg.
        for (int n = 1; used.contains(candidate.toLower()); ++n)
            candidate = QFileInfo(name).completeBaseName() + QLatin1Char('_') + QString::number(n)
                + QLatin1Char('.') + QFileInfo(name).suffix();
        used.insert(candidate.toLower());
        const QString file = folder.filePath(candidate);
        if (LoRes) {
            QFile out(file);
            const QByteArray preview = ds->fieldByName(QStringLiteral("B_LORES")).asBytes();
            // A short write counts as a failure.
            ok = out.open(QIODevice::WriteOnly) && out.write(preview) == preview.size();
        } else {
            QString original;
            // The original is found by id and copied; in the fresh folder with unique names
            // QFile::copy never meets an existing target.
            ok = F_Main->APictureNameViaID(*ds, id, original) && QFile::copy(original, file);
        }
        // The first failure stops the loop and no drag starts; files already written stay in the
        // folder and in TempFileList.
        if (!ok)
            break;
        F_Main->TempFileList << file;
        urls << QUrl::fromLocalFile(file);
    }
    if (current > 0)
        ds->setRecNo(current);
    ds->enableControls();
    if (!ok || urls.isEmpty())
        return; // an original that cannot be found cancels the drag
    F_Main->say(2,
        ids.size() > 1 ? QStringLiteral("[M03 0024] Drag&Drop Operation - mehrere Dateien kopieren")
                       : QStringLiteral("[M03 0023] Drag&Drop Operation - einzelne Datei kopieren"));
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    AlreadyDragging = true;
    // exec blocks until the drop ends; copy is proposed by default, move is allowed too.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    AlreadyDragging = false;
}
