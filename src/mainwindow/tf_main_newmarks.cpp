// New-picture marks, the versions panel ("zugeordnete Bilder") and small main-window handlers:
// the layout of the thumbnail strip and the keyword tree's change mark.
#include "mainwindow/tf_main.h"

#include "controls/rowcache.h"

#include "database/tdm.h"
#include "platform/db/datasettablemodel.h"
#include "platform/dialogs/dialogs.h"
#include "settings/tf_setup.h"
#include "viewer/tf_hires.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QCache>
#include <QItemSelectionModel>
#include <QPen>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

db::Dataset *sharedPictures()
{
    return DM ? DM->DS_AlleBilder.dataset() : nullptr;
}

bool isEditing(const db::Dataset &ds)
{
    return ds.state() == db::Dataset::Edit || ds.state() == db::Dataset::Insert;
}

bool registered(db::Dataset &ds)
{
    return ds.fieldByName(QStringLiteral("B_REGISTERED")).asString() == QLatin1String("Y");
}

// Columns of the versions model, in this order.
enum VersionColumn { VersionFileName, VersionDate, VersionLoRes, VersionColumnCount };

// One card of the versions panel: the preview (stretched proportionally), the file name and
// the picture date, without captions.
class VersionCardDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        painter->save();
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.highlight());
        const QRect card = option.rect.adjusted(4, 4, -4, -4);
        const int textHeight = option.fontMetrics.height();
        const QRect pictureArea = card.adjusted(0, 0, 0, -2 * textHeight - 4);
        QImage preview = QImage::fromData(
            index.siblingAtColumn(VersionLoRes).data(Qt::UserRole).toByteArray());
        if (!preview.isNull() && !pictureArea.isEmpty()) {
            QSize size = preview.size();
            size.scale(pictureArea.size(), Qt::KeepAspectRatio);
            const QRect target(pictureArea.x() + (pictureArea.width() - size.width()) / 2,
                pictureArea.y(), size.width(), size.height());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, preview);
        }
        painter->setPen(option.palette.color(option.state & QStyle::State_Selected
                ? QPalette::HighlightedText
                : QPalette::Text));
        const QRect nameRect(card.x(), pictureArea.bottom() + 4, card.width(), textHeight);
        painter->drawText(nameRect, Qt::AlignHCenter | Qt::AlignVCenter,
            index.siblingAtColumn(VersionFileName).data().toString());
        painter->drawText(nameRect.translated(0, textHeight), Qt::AlignHCenter | Qt::AlignVCenter,
            index.siblingAtColumn(VersionDate).data().toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return { 160, 120 + 2 * option.fontMetrics.height() + 12 };
    }
};

// Columns of the thumbnail strip's model, in this order.
enum StripColumn { StripName, StripLoRes, StripId };

// One thumbnail of the strip: the preview scaled into a black square of the strip's icon size,
// the picture name below it; the current picture framed. Decoded previews are kept per picture,
// so scrolling decodes nothing twice; the bytes are the ones the shown rows already hold.
class ThumbnailStripDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const QSize square = option.decorationSize;
        return { square.width(), square.height() + option.fontMetrics.height() + 4 };
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        painter->save();
        painter->fillRect(option.rect, Qt::black);
        const QSize side = option.decorationSize;
        const QRect square(option.rect.x() + (option.rect.width() - side.width()) / 2,
            option.rect.y(), side.width(), side.height());
        if (const QImage *preview = previewOf(index); preview && !preview->isNull()) {
            const QSize fitted = preview->size().scaled(square.size(), Qt::KeepAspectRatio);
            const QRect target(square.x() + (square.width() - fitted.width()) / 2,
                square.y() + (square.height() - fitted.height()) / 2, fitted.width(),
                fitted.height());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, *preview);
        }
        if (option.state & QStyle::State_Selected) {
            painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
            painter->drawRect(square.adjusted(1, 1, -1, -1));
        }
        painter->setPen(Qt::white);
        const QRect nameRect(option.rect.x(), square.bottom() + 2, option.rect.width(),
            option.fontMetrics.height());
        painter->drawText(nameRect, Qt::AlignHCenter | Qt::AlignVCenter,
            option.fontMetrics.elidedText(
                index.siblingAtColumn(StripName).data().toString(), Qt::ElideRight,
                nameRect.width()));
        painter->restore();
    }

    void clear() { m_previews.clear(); }
    void forget(int id) { m_previews.remove(id); }

private:
    const QImage *previewOf(const QModelIndex &index) const
    {
        const int id = index.siblingAtColumn(StripId).data(Qt::UserRole).toInt();
        if (QImage *known = m_previews.object(id))
            return known;
        auto *image = new QImage(QImage::fromData(
            index.siblingAtColumn(StripLoRes).data(Qt::UserRole).toByteArray()));
        m_previews.insert(id, image);
        return m_previews.object(id);
    }

    mutable QCache<int, QImage> m_previews { 300 };
};

} // namespace

void TF_Main::SetupThumbnailStrip()
{
    m_thumbnailModel = std::make_unique<db::DataSetTableModel>();
    m_thumbnailModel->setColumns(
        { QStringLiteral("B_PICTURENAME"), QStringLiteral("B_LORES"), QStringLiteral("B_ID") });
    QListView *strip = ImageEnMView1;
    strip->setModel(m_thumbnailModel.get());
    strip->setModelColumn(StripName);
    auto *delegate = new ThumbnailStripDelegate(strip);
    strip->setItemDelegate(delegate);
    strip->setViewMode(QListView::ListMode);
    strip->setFlow(QListView::TopToBottom);
    strip->setWrapping(false);
    strip->setUniformItemSizes(true);
    strip->setSpacing(1); // two pixels between thumbnails
    strip->setFrameShape(QFrame::NoFrame);
    // No bars: the thumbnails keep the strip's full width; the wheel scrolls, and the strip
    // scrolls itself to the current picture.
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strip->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette black = strip->palette();
    for (const QPalette::ColorRole role : { QPalette::Base, QPalette::Window })
        black.setColor(role, Qt::black);
    strip->setPalette(black);
    P_Scroll->setPalette(black);
    P_Scroll->setAutoFillBackground(true);

    // The strip follows the cursor of the shown dataset ...
    const auto showCurrent = [this] {
        const int row = m_thumbnailModel->currentRow();
        if (row < 0 || row >= m_thumbnailModel->rowCount())
            return;
        const QModelIndex index = m_thumbnailModel->index(row, StripName);
        if (ImageEnMView1->currentIndex() != index)
            ImageEnMView1->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect);
        ImageEnMView1->scrollTo(index);
    };
    connect(m_thumbnailModel.get(), &db::DataSetTableModel::currentRowChanged, strip, showCurrent);
    // A turned picture shows its new preview at once.
    ForgetChangedRows(
        m_thumbnailModel.get(), StripId, strip, [delegate](int id) { delegate->forget(id); },
        [delegate] { delegate->clear(); });
    connect(m_thumbnailModel.get(), &QAbstractItemModel::modelReset, strip, showCurrent,
        Qt::QueuedConnection);
    // ... and a choice in it moves the cursor there. Leaving a picture saves it, which lets
    // the event loop run; inside the strip's own handling of a press, that could scroll the
    // strip under the pointer and make the same click choose another picture. A click is
    // therefore followed once it is complete (PictureEvent), the keys at once.
    connect(strip->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!m_stripPressed)
            FollowStripChoice();
    });
    strip->viewport()->installEventFilter(this);
    P_ScrollResize();
}

void TF_Main::FollowStripChoice()
{
    if (!m_thumbnailModel)
        return;
    const QModelIndex current = ImageEnMView1->currentIndex();
    if (current.isValid() && current.row() != m_thumbnailModel->currentRow())
        guardedAction([&] { m_thumbnailModel->setCurrentRow(current.row()); });
}

void TF_Main::SetNotNew()
{
    db::Dataset *ds = sharedPictures();
    if (!ds || !ds->active() || ds->isEmpty() || registered(*ds))
        return;
    if (!isEditing(*ds))
        ds->edit();
    ds->fieldByName(QStringLiteral("B_REGISTERED")).setString(QStringLiteral("Y"));
    ShowNewPicturesCount();
    say(1, QStringLiteral("[M01 0068] Bild beschlagwortet Bild ID: ")
            + ds->fieldByName(QStringLiteral("B_ID")).asString());
}

void TF_Main::SetAutoNotNew()
{
    if (!F_Setup || !F_Setup->CB_FirstViewNotNew->isChecked() || !DM)
        return;
    db::Dataset *ds = sharedPictures();
    // The pictures of a running import are not looked at yet.
    if (!ds || ds == &DM->IBDS_BildInsert || !ds->active() || ds->isEmpty() || registered(*ds))
        return;
    if (!isEditing(*ds))
        ds->edit();
    ds->fieldByName(QStringLiteral("B_REGISTERED")).setString(QStringLiteral("Y"));
    say(2, QStringLiteral("[M01 0129] Automatisch: Nicht Neu ID")
            + ds->fieldByName(QStringLiteral("B_ID")).asString());
    ds->post();
}

void TF_Main::CreateVersionsPanel()
{
    if (m_versionsModel || !DM)
        return;
    m_versionsModel = std::make_unique<db::DataSetTableModel>();
    m_versionsModel->setColumns(
        { QStringLiteral("B_FILENAME"), QStringLiteral("B_PICTUREDATE"), QStringLiteral("B_LORES") });
    m_versionsModel->setDataSource(&DM->DS_AssortedPic);
    LV_AssortedPic->setModel(m_versionsModel.get());
    LV_AssortedPic->setItemDelegate(new VersionCardDelegate(LV_AssortedPic));
    LV_AssortedPic->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV_AssortedPic->setSelectionMode(QAbstractItemView::SingleSelection);
    LV_AssortedPic->setContextMenuPolicy(Qt::CustomContextMenu);

    // "<Kein Bild zugeordnet>" stands where no card is.
    auto *empty = new QLabel(QStringLiteral("<Kein Bild zugeordnet>"), P_ZugeordneteBilder);
    empty->setObjectName(QStringLiteral("L_KeinBildZugeordnet"));
    empty->setAlignment(Qt::AlignCenter);
    P_ZugeordneteBilder->layout()->addWidget(empty);
    const auto showEmpty = [this, empty] {
        db::Dataset &versions = DM->IBDS_AssortedPic;
        empty->setVisible(!versions.active() || versions.isEmpty());
    };
    connect(&DM->DS_AssortedPic, &db::DataSource::dataChanged, empty, showEmpty);
    connect(&DM->DS_AssortedPic, &db::DataSource::stateChanged, empty, showEmpty);
    connect(&DM->DS_AssortedPic, &db::DataSource::datasetChanged, empty, showEmpty);
    connect(m_versionsModel.get(), &QAbstractItemModel::modelReset, empty, showEmpty);
    showEmpty();

    // The card the user picks is the current version.
    connect(LV_AssortedPic->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &current) {
            if (current.isValid())
                guardedAction([&] { m_versionsModel->setCurrentRow(current.row()); });
        });
    connect(LV_AssortedPic, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex &index) {
            guardedAction([&] {
                m_versionsModel->setCurrentRow(index.row());
                cxGrid1DBCardView1DblClick();
            });
        });

    // The pop-up menu (made with the window, "Import" in it) gets "Export" before and "Als
    // Preview aktivieren" after its items.
    if (!PM_Assorted) {
        PM_Assorted = new QMenu(this);
        PM_Assorted->setObjectName(QStringLiteral("PM_Assorted"));
        connect(LV_AssortedPic, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PM_Assorted->popup(LV_AssortedPic->mapToGlobal(pos)); });
    }
    auto *exportVersion = new QAction(QStringLiteral("Export"), PM_Assorted);
    exportVersion->setObjectName(QStringLiteral("A_AssortedExport"));
    connect(exportVersion, &QAction::triggered, this,
        [this] { guardedAction([this] { Export_AssortedExecute(); }); });
    PM_Assorted->insertAction(
        PM_Assorted->actions().isEmpty() ? nullptr : PM_Assorted->actions().first(), exportVersion);
    QAction *activate = PM_Assorted->addAction(QStringLiteral("Als Preview aktivieren"));
    activate->setObjectName(QStringLiteral("AlsPreviewAktivieren1"));
    connect(activate, &QAction::triggered, this,
        [this] { guardedAction([this] { AlsPreviewAktivieren1Click(); }); });
    // A right click makes the card under the pointer the current version.
    connect(LV_AssortedPic, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = LV_AssortedPic->indexAt(pos);
        if (index.isValid())
            LV_AssortedPic->setCurrentIndex(index);
    });

    P_Scroll->installEventFilter(this);
    connect(cxTreeList1, &QTreeWidget::itemChanged, this, [this] { cxTreeList1Change(); });
}

void TF_Main::AlsPreviewAktivieren1Click()
{
    db::Dataset *ds = sharedPictures();
    db::Dataset &versions = DM->IBDS_AssortedPic;
    if (!ds || !ds->active() || ds->isEmpty() || !versions.active() || versions.isEmpty())
        return;
    if (isEditing(*ds))
        ds->post();
    const int mainId = ds->fieldByName(QStringLiteral("B_ID")).asInteger();
    const int versionId = versions.fieldByName(QStringLiteral("B_ID")).asInteger();
    if (versionId == mainId)
        return;
    const int position = ds->recNo();
    ds->disableControls();
    struct ControlsBack
    {
        db::Dataset *ds;
        ~ControlsBack() { ds->enableControls(); }
    } controlsBack { ds };

    // Every link in one transaction step: the browsing datasets do not write B_PARENT_ID, and a
    // failure must leave nothing half linked.
    try {
        db::Query link(&DM->DB_Bild, &DM->T_Bild);
        link.setSql(QStringLiteral(
            "update BILDER set B_PARENT_ID = :V where B_PARENT_ID = :M and B_ID <> :V"));
        link.paramByName(QStringLiteral("V")).setInteger(versionId);
        link.paramByName(QStringLiteral("M")).setInteger(mainId);
        link.execQuery();
        link.close();
        link.setSql(QStringLiteral("update BILDER set B_PARENT_ID = :V where B_ID = :M"));
        link.paramByName(QStringLiteral("V")).setInteger(versionId);
        link.paramByName(QStringLiteral("M")).setInteger(mainId);
        link.execQuery();
        link.close();
        link.setSql(QStringLiteral("update BILDER set B_PARENT_ID = null where B_ID = :V"));
        link.paramByName(QStringLiteral("V")).setInteger(versionId);
        link.execQuery();
        link.close();
        DM->T_Bild.commitRetaining();
    } catch (const std::exception &e) {
        DM->T_Bild.rollbackRetaining();
        dialogs::MessageDlg(QStringLiteral("Das Bild konnte nicht als Vorschau aktiviert werden: ")
                + QString::fromUtf8(e.what()),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return;
    }
    say(1, QStringLiteral("[M01 xxxx] Version als Preview aktiviert Bild ID: ")
            + QString::number(versionId));
    // The pictures of a running import are appended, not selected: that list stays as it is.
    if (ds == &DM->IBDS_BildInsert)
        return;
    ds->close();
    ds->open();
    if (!ds->isEmpty())
        ds->setRecNo(std::max(1, position));
}

void TF_Main::cxGrid1DBCardView1DblClick()
{
    db::Dataset &versions = DM->IBDS_AssortedPic;
    if (!versions.active() || versions.isEmpty() || !F_HiRes)
        return;
    const int id = versions.fieldByName(QStringLiteral("B_ID")).asInteger();
    const db::Field type = versions.fieldByName(QStringLiteral("B_DATEITYP"));
    QString file;
    if (!APictureNameViaID(versions, id, file))
        return;
    F_HiRes->LoadHiRes(file, type.isNull() ? 0 : type.asInteger());
    if (!F_HiRes->LastLoadFailed())
        dialogs::ShowWindow(F_HiRes, this);
}

void TF_Main::P_ScrollResize()
{
    // The margins come first: the thumbnails fill the width that is left between them.
    const int margin = ScrollStripLayout(P_Scroll->width(), 0).Margin;
    ImageEnMView1->setContentsMargins(margin, 0, margin, 0);
    const ThumbnailStripLayout layout
        = ScrollStripLayout(P_Scroll->width(), ImageEnMView1->viewport()->width());
    ImageEnMView1->setIconSize(QSize(layout.ThumbSize, layout.ThumbSize));
}

void TF_Main::cxTreeList1Change()
{
    KeyWordTreeChanged = true;
}
