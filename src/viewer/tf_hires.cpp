/*
 * Shows the current row of the main window's picture dataset in a large viewer: pictures, PDF
 * first pages rendered by Ghostscript, and videos through a player module. The data module reaches
 * it through the hooks FormCreate installs and the destructor clears. Load picks cache, video, PDF
 * or file bytes and shows a copy fitted to the view; the full picture is decoded on a worker
 * thread when the view asks for it, or at once when a copy or export needs it. A generation
 * counter ties each worker result to the picture it was started for. Turns are written to the
 * row's B_ROTATION together with a new preview, and the slide show steps the dataset on Timer1.
 */
#include "viewer/tf_hires.h"

#include "cache/tbildcachelist.h"
#include "controls/formlookup.h"
#include "database/tdm.h"
#include "export/exportcopy.h"
#include "importer/pictureimport.h"
#include "importer/tghostscript.h"
#include "mainwindow/tf_main.h"
#include "platform/dialogs/dialogs.h"
#include "platform/modules/modules.h"
#include "platform/paths/paths.h"
#include "platform/video/videoplayer.h"
#include "settings/settingpaths.h"
#include "settings/tf_setup.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>
#include <QPainter>
#include <QPixmap>
#include <QSizePolicy>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

// The first instance registers itself here in its constructor and clears it in its destructor.
TF_HiRes *F_HiRes = nullptr;

// ViewerRotation is the manual turn in degrees since the picture was loaded; ViewerDisplayRotation
// adds the EXIF orientation's turn and is what the status bar shows. Both are static, so every
// instance shares them.
int TF_HiRes::ViewerRotation = 0;
int TF_HiRes::ViewerDisplayRotation = 0;
// Lasts across showings: FormShow keeps the info panel hidden while this is set, even when the
// setting asks for it.
bool TF_HiRes::InfoPanelHiddenByUser = false;

namespace {

db::Dataset *pictures()
{
    // Null while there is no data module; callers check the result before use.
    return DM ? DM->DS_AlleBilder.dataset() : nullptr;
}

bool hasRow(db::Dataset *ds)
{
    return ds && ds->active() && !ds->isEmpty();
}

int fileTypeOfRow(db::Dataset &ds)
{
    const db::Field type = ds.fieldByName(QStringLiteral("B_DATEITYP"));
    // A null B_DATEITYP counts as type 0, a picture.
    return type.isNull() ? 0 : type.asInteger();
}

// Pictures (0), PDF documents (2) and videos (3) are shown; text cards and unknown types not.
bool shownType(int type)
{
    return type == 0 || type == 2 || type == 3;
}

int quarterTurn(int degrees)
{
    // Brings any angle into 0..359, negative ones included: -90 gives ((-90 % 360) + 360) % 360 =
    // 270, and 450 gives 90.
    return ((degrees % 360) + 360) % 360;
}

QString elapsedText(qint64 ms)
{
    // Seconds and milliseconds only: 2345 ms gives "02:345", while 61000 ms gives "01:000" because
    // the minutes are dropped.
    return QTime(0, 0).addMSecs(int(ms)).toString(QStringLiteral("ss:zzz"));
}

bool settingChecked(QCheckBox *TF_Setup::*box, bool fallback)
{
    // Reads a check box of the setup window through a member pointer; while no setup window exists
    // the fallback answers.
    return F_Setup ? (F_Setup->*box)->isChecked() : fallback;
}

QString pictureId()
{
    db::Dataset *ds = pictures();
    // Empty without a row; the id is used only in log lines.
    return hasRow(ds) ? ds->fieldByName(QStringLiteral("B_ID")).asString() : QString();
}

} // namespace

// A hit fills picture and type and returns true only when the cached picture is not null; a miss
// leaves both arguments as they were.
bool CachedOriginal(const QString &file, imaging::Image &picture, int &type)
{
    if (F_Main && F_Main->CacheList && F_Main->CacheList->IsPictureCachedByName(file)) {
        picture = F_Main->CacheList->GetCachedPictureByName(file);
        type = F_Main->CacheList->GetPictureTypeByName(file);
        return !picture.isNull();
    }
    return false;
}

namespace {

// The full picture, upright when autoRotate: decoded from the file's bytes or taken from a
// picture of the cache. Runs on a worker thread as well.
QImage decodeFull(const QByteArray &bytes, const imaging::Image &cached, bool autoRotate)
{
    // A cached picture takes precedence over the bytes; imaging::load may throw, which the worker
    // in RequestFullResolution catches.
    imaging::Image picture = cached.isNull() ? imaging::load(bytes) : cached;
    if (autoRotate)
        picture = picture.autoRotated();
    return picture.toQImage();
}

QImage turnedImage(const QImage &image, int degrees)
{
    // A null image or a multiple of 360 comes back unchanged.
    if (image.isNull() || quarterTurn(degrees) == 0)
        return image;
    // The angle is negated because a positive QTransform angle turns clockwise on screen: Turn(90)
    // (left) therefore turns counter-clockwise, and -90, normalised to 270, turns clockwise.
    return image.transformed(QTransform().rotate(-quarterTurn(degrees)));
}

// The viewer's shortcut for one of the main window's picture operations; it follows that
// action's enabled state.
QAction *mainOperation(TF_HiRes *viewer, QAction *mainAction, const QString &name,
    const QKeySequence &key = QKeySequence())
{
    // Without a main action the viewer action exists with its shortcut but stays disabled;
    // otherwise triggering it fires the main action, so the main window does the work under its
    // own guards.
    auto *action = new QAction(mainAction ? mainAction->text() : name, viewer);
    action->setObjectName(name);
    action->setShortcut(key);
    viewer->addAction(action);
    if (!mainAction) {
        action->setEnabled(false);
        return action;
    }
    action->setEnabled(mainAction->isEnabled());
    QObject::connect(mainAction, &QAction::enabledChanged, action, &QAction::setEnabled);
    QObject::connect(action, &QAction::triggered, mainAction, &QAction::trigger);
    return action;
}

} // namespace

TF_HiRes::TF_HiRes(QWidget *parent)
    : QDialog(parent)
{
    // Order matters: setupUi makes the actions and widgets that CreateBars places, ConnectActions
    // wires them, and FormCreate installs the hooks last, once the viewer is fully built.
    setupUi(this);
    setObjectName(FormObjectName(u"TF_HiRes"));
    if (!F_HiRes)
        F_HiRes = this;
    CreateBars();
    ConnectActions();
    FormCreate();
}

TF_HiRes::~TF_HiRes()
{
    // The player stops and a running full-picture decode is awaited, so the watcher is not
    // destroyed with a decode still under way.
    if (m_player)
        m_player->stop();
    m_fullWatcher.waitForFinished();
    // The hooks capture this; only the registered instance clears them.
    if (DM && F_HiRes == this) {
        TDM::PictureWindowHooks &h = DM->Hooks;
        h.HiResVisible = nullptr;
        h.HiResLastPicture = nullptr;
        h.LoadHiRes = nullptr;
        h.HiResNewRotation = nullptr;
        h.LoResNeu = nullptr;
        h.StopVideo = nullptr;
        h.ShowHiResPosition = nullptr;
    }
    if (F_HiRes == this)
        F_HiRes = nullptr;
}

void TF_HiRes::CreateBars()
{
    auto *layout = qobject_cast<QVBoxLayout *>(this->layout());

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    layout->setMenuBar(MainMenu1);

    // The main window's export, copy, open and print get viewer actions that forward to it; Ctrl+E
    // and Ctrl+P are their keys here.
    A_HiResExport = mainOperation(this, F_Main ? F_Main->A_HiResExport : nullptr,
        QStringLiteral("A_HiResExport"), QKeySequence(Qt::CTRL | Qt::Key_E));
    A_CopyLoToClipboard = mainOperation(this, F_Main ? F_Main->A_CopyLoToClipboard : nullptr,
        QStringLiteral("A_CopyLoToClipboard"));
    A_Open = mainOperation(this, F_Main ? F_Main->A_Open : nullptr, QStringLiteral("A_Open"));
    A_Drucken = mainOperation(this, F_Main ? F_Main->A_Drucken : nullptr,
        QStringLiteral("A_Drucken"), QKeySequence(Qt::CTRL | Qt::Key_P));

    QMenu *file = MainMenu1->addMenu(QStringLiteral("&Datei"));
    file->addActions({ A_HiResExport, A_Ausschnitt, A_HiToClipboard, A_CopyLoToClipboard, A_Open,
        A_Drucken, A_HiDecrypt });
    file->addSeparator();
    file->addAction(A_Close);
    QMenu *view = MainMenu1->addMenu(QStringLiteral("&Ansicht"));
    view->addActions({ DataSetFirst1, DataSetPrior1, DataSetNext1, DataSetLast1 });
    view->addSeparator();
    view->addActions(
        { A_DiaShow, A_Fullscreen, A_AnsZoom, A_DrehenLinks, A_DrehenRechts, A_HiResInfos });
    QMenu *quality = MainMenu1->addMenu(QStringLiteral("&BildQualität"));
    quality->addActions({ A_Qulität1, A_Qulität2, A_Qulität3, A_Qulität4, A_Qulität5, A_Qulität6,
        A_Qulität7, A_Qulität8, A_Qulität9 });

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->addActions({ DataSetFirst1, DataSetPrior1, DataSetNext1, DataSetLast1 });
    ToolBar1->addSeparator();
    ToolBar1->addActions({ A_DrehenLinks, A_DrehenRechts, A_AnsZoom });
    P_Zoom = new QWidget(ToolBar1);
    P_Zoom->setObjectName(QStringLiteral("P_Zoom"));
    auto *zoomLayout = new QHBoxLayout(P_Zoom);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    CB_Zoom = new QComboBox(P_Zoom);
    CB_Zoom->setObjectName(QStringLiteral("CB_Zoom"));
    CB_Zoom->setEditable(true);
    CB_Zoom->setInsertPolicy(QComboBox::NoInsert);
    // "passend" fits the picture once; the numbers are percentages that CB_ZoomChange reads.
    CB_Zoom->addItems({ QStringLiteral("passend"), QStringLiteral("150"), QStringLiteral("125"),
        QStringLiteral("100"), QStringLiteral("75"), QStringLiteral("50"), QStringLiteral("25"),
        QStringLiteral("15") });
    zoomLayout->addWidget(CB_Zoom);
    zoomLayout->addWidget(new QLabel(QStringLiteral("%"), P_Zoom));
    // The tool bar's slot for the zoom box stays visible while P_Zoom itself is hidden until
    // A_AnsZoomExecute turns zoom mode on.
    ToolBar1->addWidget(P_Zoom)->setVisible(true);
    P_Zoom->hide();
    ToolBar1->addSeparator();
    B_Slideshow = new QToolButton(ToolBar1);
    B_Slideshow->setObjectName(QStringLiteral("B_Slideshow"));
    B_Slideshow->setDefaultAction(A_DiaShow);
    ToolBar1->addWidget(B_Slideshow);
    SpinEdit1 = new QSpinBox(ToolBar1);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    // Slide time in seconds, 1 to 60, 4 by default; ClickFocus keeps the box out of the Tab order.
    SpinEdit1->setRange(1, 60);
    SpinEdit1->setValue(4);
    SpinEdit1->setToolTip(QStringLiteral("Dia Zeit"));
    SpinEdit1->setFocusPolicy(Qt::ClickFocus);
    ToolBar1->addWidget(SpinEdit1);
    ToolBar1->addWidget(new QLabel(QStringLiteral(" Sek. "), ToolBar1));
    ToolBar1->addSeparator();
    ToolBar1->addActions({ A_HiToClipboard, A_Ausschnitt, A_Fullscreen, A_Close });
    layout->insertWidget(0, ToolBar1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Panel 0 takes the position (ShowPosition) and panel 1 the rotation (ShowRotation);
    // StatusPanel finds them again by these object names.
    const int widths[] = { 120, 150, 50 };
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(i == 1 ? QStringLiteral("Rotation") : QString(), StatusBar1);
        panel->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFixedWidth(widths[i]);
        StatusBar1->addWidget(panel);
    }
    // The status bar keeps its own height; all the rest of the window is the picture's.
    StatusBar1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(StatusBar1);
    // The picture view takes all the height that the bars leave.
    layout->setStretchFactor(IE_High, 1);

    PAB_HiRes = new QMenu(this);
    PAB_HiRes->setObjectName(QStringLiteral("PAB_HiRes"));
    PAB_HiRes->addActions({ A_EXIF, A_IPTC });
    PAB_HiRes->addSeparator();
    PAB_HiRes->addActions({ A_Ausschnitt, A_HiToClipboard, A_DrehenLinks, A_DrehenRechts,
        A_AnsZoom, A_Fullscreen, A_DiaShow, A_HiResInfos });
    connect(IE_High, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { PAB_HiRes->popup(IE_High->mapToGlobal(pos)); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // 4000 ms matches the spin box's default of 4 s; A_DiaShowExecute sets the interval from the
    // spin box at every start.
    Timer1->setInterval(4000);
    I_Info->setText(QStringLiteral("ℹ"));
    const QList<QLabel *> texts = { L_Bildinfo, I_Info, L_VideoAnfang, L_VideoPlay, L_VideoPause,
        L_VideoStop };
    for (QLabel *label : texts)
        label->setStyleSheet(QStringLiteral("color: white;"));
    // The video controls are the style's own symbols: the media characters are missing from the
    // fonts of many systems and would be drawn as empty boxes.
    const int symbolSize = style()->pixelMetric(QStyle::PM_SmallIconSize) * 3 / 2;
    const struct
    {
        QLabel *label;
        QStyle::StandardPixmap symbol;
    } symbols[] = { { L_VideoAnfang, QStyle::SP_MediaSkipBackward },
        { L_VideoPlay, QStyle::SP_MediaPlay }, { L_VideoPause, QStyle::SP_MediaPause },
        { L_VideoStop, QStyle::SP_MediaStop } };
    for (const auto &s : symbols) {
        // Drawn in the panel's text colour: the style draws them dark, the panel is dark.
        QPixmap symbol = style()->standardIcon(s.symbol).pixmap(symbolSize, symbolSize);
        QPainter painter(&symbol);
        // SourceIn keeps each pixel's alpha and replaces its colour, so only the symbol's shape
        // shows, in white.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(symbol.rect(), Qt::white);
        painter.end();
        s.label->setPixmap(symbol);
    }
    // Black at alpha 160 of 255 lets the picture show through the info panel.
    P_Infos->setStyleSheet(QStringLiteral("#P_Infos { background: rgba(0, 0, 0, 160); }"));
}

void TF_HiRes::ConnectActions()
{
    // Every action of the form works by its shortcut even when no menu shows it.
    addActions(findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly));

    // Every handler runs inside TF_Main::guardedAction; the member pointer is captured by value
    // for each connection.
    const auto on = [this](QAction *action, void (TF_HiRes::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { TF_Main::guardedAction([&] { (this->*handler)(); }); });
    };
    on(A_Close, &TF_HiRes::A_CloseExecute);
    on(A_Ausschnitt, &TF_HiRes::A_AusschnittExecute);
    on(A_HiToClipboard, &TF_HiRes::A_HiToClipboardExecute);
    on(A_DiaShow, &TF_HiRes::A_DiaShowExecute);
    on(A_Fullscreen, &TF_HiRes::A_FullscreenExecute);
    on(A_AnsZoom, &TF_HiRes::A_AnsZoomExecute);
    on(A_DrehenLinks, &TF_HiRes::A_DrehenLinksExecute);
    on(A_DrehenRechts, &TF_HiRes::A_DrehenRechtsExecute);
    on(A_HiResInfos, &TF_HiRes::A_HiResInfosExecute);
    on(A_EXIF, &TF_HiRes::A_EXIFExecute);
    on(A_IPTC, &TF_HiRes::A_IPTCExecute);
    on(DataSetFirst1, &TF_HiRes::DataSetFirst1Execute);
    on(DataSetPrior1, &TF_HiRes::DataSetPrior1Execute);
    on(DataSetNext1, &TF_HiRes::DataSetNext1Execute);
    on(DataSetLast1, &TF_HiRes::DataSetLast1Execute);
    // All nine quality actions go to the main window's one handler, which receives the triggering
    // action to tell them apart.
    for (QAction *quality : { A_Qulität1, A_Qulität2, A_Qulität3, A_Qulität4, A_Qulität5,
             A_Qulität6, A_Qulität7, A_Qulität8, A_Qulität9 })
        connect(quality, &QAction::triggered, this, [quality] {
            if (F_Main)
                TF_Main::guardedAction([quality] { F_Main->A_Qulität1Execute(quality); });
        });
    // Decryption follows the main window's decrypt action, which the picture list switches.
    on(A_HiDecrypt, &TF_HiRes::A_HiDecryptExecute);
    // Starts with the main decrypt action's state and follows it from then on; without a main
    // window it stays disabled.
    A_HiDecrypt->setEnabled(F_Main && F_Main->A_Decrypt->isEnabled());
    if (F_Main)
        connect(F_Main->A_Decrypt, &QAction::enabledChanged, A_HiDecrypt, &QAction::setEnabled);

    connect(Timer1, &QTimer::timeout, this, [this] { TF_Main::guardedAction([this] { Timer1Timer(); }); });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TF_HiRes::SpinEdit1Change);
    connect(CB_Zoom, &QComboBox::textActivated, this, &TF_HiRes::CB_ZoomChange);
    // Each image change refreshes the info line and, for a new picture, resets the rotation
    // counters.
    connect(IE_High, &TImageView::imageChanged, this, &TF_HiRes::IE_HighImageChange);
    connect(IE_High, &TImageView::viewChanged, this, [this] {
        PlaceInfoPanel();
        ShowZoom();
    });
    // Exporting a region is possible only while the view has a selection.
    connect(IE_High, &TImageView::selectionChanged, A_Ausschnitt, &QAction::setEnabled);
    connect(IE_High, &TImageView::fullResolutionWanted, this, &TF_HiRes::RequestFullResolution);
    // The worker's result is taken over on the GUI thread.
    connect(&m_fullWatcher, &QFutureWatcher<QImage>::finished, this,
        &TF_HiRes::FullResolutionArrived);
    // Play, pause and restart are labels, not buttons: eventFilter reacts to a mouse release on
    // them. L_VideoStop gets no filter.
    for (QLabel *glyph : { L_VideoAnfang, L_VideoPlay, L_VideoPause })
        glyph->installEventFilter(this);
}

void TF_HiRes::FormCreate()
{
    DiaShowStarted = false;
    // Secondary keys: stepping with the arrow keys, space and backspace; Enter and Esc switch
    // full screen (and so never close the dialog).
    DataSetPrior1->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::Key_Backspace),
        QKeySequence(Qt::Key_Left) });
    DataSetNext1->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::Key_Space),
        QKeySequence(Qt::Key_Right) });
    A_Fullscreen->setShortcuts({ QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
        QKeySequence(Qt::Key_Escape) });
    A_DrehenLinks->setShortcuts({ QKeySequence(Qt::Key_L), QKeySequence(Qt::CTRL | Qt::Key_L) });
    A_DrehenRechts->setShortcuts({ QKeySequence(Qt::Key_R), QKeySequence(Qt::CTRL | Qt::Key_R) });
    // The window opens maximised; DisplayBox relies on this before the first showing.
    setWindowState(windowState() | Qt::WindowMaximized);
    say(2, QStringLiteral("[M03 0001] Formular HiRes erzeugt"));

    if (DM) {
        TDM::PictureWindowHooks &h = DM->Hooks;
        h.HiResVisible = [this] { return isVisible(); };
        h.HiResLastPicture = [this] { return LastPicture; };
        // The picture id is stored before loading, so HiResLastPicture already answers with the
        // picture being loaded.
        h.LoadHiRes = [this](const QString &FileName, int BildID) {
            LastPicture = BildID;
            LoadHiRes(FileName);
        };
        h.HiResNewRotation = [this] { return NewRotation; };
        // After the preview is recomputed, NewRotation, which Turn sets when it left the preview
        // for later, is cleared.
        h.LoResNeu = [this](db::Dataset &DataSet) {
            LoResNeu(DataSet);
            NewRotation = false;
        };
        // Stops only while a video is connected; otherwise the call does nothing.
        h.StopVideo = [this] {
            if (VideoConnected())
                StopVideo();
        };
        h.ShowHiResPosition
            = [this](int Akt_Bild, int Ges_Bilder) { ShowPosition(Akt_Bild, Ges_Bilder); };
    }
}

QLabel *TF_HiRes::StatusPanel(int Index) const
{
    // Found by object name on every call; findChild yields null when the panel is missing.
    return StatusBar1->findChild<QLabel *>(QStringLiteral("StatusBar1_Panel%1").arg(Index));
}

void TF_HiRes::ShowPosition(int Akt_Bild, int Ges_Bilder)
{
    // For example "Bild 3 von 12"; L_Bildnummer shows the bare number, visible only in full
    // screen.
    StatusPanel(0)->setText(QStringLiteral("Bild ") + QString::number(Akt_Bild)
        + QStringLiteral(" von ") + QString::number(Ges_Bilder));
    L_Bildnummer->setText(QString::number(Akt_Bild));
}

void TF_HiRes::ShowRotation()
{
    // For example "Rotation : 270°".
    StatusPanel(1)->setText(
        QStringLiteral("Rotation : ") + QString::number(ViewerDisplayRotation) + QStringLiteral("°"));
}

// --- Loading ----------------------------------------------------------------------------------

int TF_HiRes::LoadHiRes(const QString &HiDatei)
{
    db::Dataset *ds = pictures();
    // The file type comes from the current row; without a row the file counts as a picture.
    return Load(HiDatei, hasRow(ds) ? fileTypeOfRow(*ds) : 0, true);
}

int TF_HiRes::LoadHiRes(const QString &HiDatei, int Dateityp)
{
    // Not the current row: a type that is not shown is ignored rather than skipped, and a turn
    // does not write any row.
    return Load(HiDatei, Dateityp, false);
}

int TF_HiRes::Load(const QString &HiDatei, int type, bool CurrentRow)
{
    QElapsedTimer clock;
    clock.start();
    // m_loadClock runs on until IE_HighImageChange logs the time until the picture was ready.
    m_loadClock.start();
    m_loadFailed = false;
    m_showsCurrentRow = CurrentRow;
    // Stays 0 for videos, failed loads and types not shown; otherwise it is the picture library's
    // or the cache's file type.
    int result = 0;
    // For the current row SkipRow moves on to the next shown row; otherwise nothing changes and
    // the view keeps what it showed.
    if (!shownType(type)) {
        if (CurrentRow)
            SkipRow();
    } else {
        // A slide show whose timer a video stopped starts ticking again at the next load.
        if (DiaShowStarted && !Timer1->isActive())
            Timer1->start();
        if (VideoConnected())
            StopVideo();
        imaging::Image cached;
        int cachedType = 0;
        // Only pictures are looked up in the cache; documents and videos always come from the
        // file.
        if (type == 0 && CachedOriginal(HiDatei, cached, cachedType)) {
            ShowCached(HiDatei, cached, cachedType);
            result = cachedType;
            say(1, QStringLiteral("[M03 xxxx] Bild aus dem Cache geladen"));
        } else if (type == 3) {
            ShowVideo(HiDatei);
        } else if (type == 2) {
            ShowRenderedPdf(HiDatei, result);
        } else {
            // Failing to open and failing to read both end up as the reason that LoadFailed
            // reports.
            QFile file(HiDatei);
            QByteArray bytes;
            QString reason;
            if (!file.open(QIODevice::ReadOnly)) {
                reason = file.errorString();
            } else {
                bytes = file.readAll();
                if (file.error() != QFileDevice::NoError)
                    reason = file.errorString();
            }
            if (!reason.isEmpty())
                LoadFailed(HiDatei, reason);
            else if (!ShowPictureBytes(bytes, HiDatei, false, result, reason)) {
                // What the picture library cannot read may still be a document.
                if (bytes.startsWith("%PDF-"))
                    ShowRenderedPdf(HiDatei, result);
                else
                    LoadFailed(HiDatei, reason);
            }
        }
    }
    // Logged for every call, skipped rows included.
    say(1, QStringLiteral("[M03 0040] Bild geladen in s:ms: ") + elapsedText(clock.elapsed()));
    return result;
}

QSize TF_HiRes::DisplayBox() const
{
    // A hidden viewer with a 0x0 view on a screen with 1920x1040 available gets 1920x1040; a
    // visible view is never below 64x64.
    QSize box = IE_High->size();
    // Before the first showing the view has no size of its own yet: the window opens
    // maximised, so the screen tells the size.
    if (!isVisible() || box.width() < 64 || box.height() < 64) {
        if (const QScreen *s = screen())
            box = box.expandedTo(s->availableGeometry().size());
    }
    return box.expandedTo(QSize(64, 64));
}

void TF_HiRes::PrepareNewPicture(const QString &FileName, int FileType)
{
    // The new generation makes FullResolutionArrived ignore a worker still decoding the previous
    // picture; every per-picture member is reset before the caller fills it in.
    ++m_generation;
    m_fullUpright = QImage();
    m_bytes.clear();
    m_cached = imaging::Image();
    m_orientation = 0;
    m_autoRotate = false;
    m_fileName = FileName;
    m_fileType = FileType;
    // Every new picture starts unturned.
    HiRes_Rotation_done = false;
}

bool TF_HiRes::ShowPictureBytes(
    const QByteArray &Bytes, const QString &FileName, bool Rendered, int &FileType, QString &Reason)
{
    // Rendered documents are never turned by EXIF; files follow EXIFAutoOrientation.
    const bool autoRotate = !Rendered && EXIFAutoOrientation;
    const QSize box = DisplayBox();
    QImage shown;
    imaging::PictureSize full;
    imaging::FileType type = imaging::FileType::Unknown;
    // Both calls read the bytes; if either throws, no member has been touched yet, so the previous
    // picture stays until LoadFailed reports.
    try {
        shown = imaging::fitted(Bytes, box.width(), box.height(), autoRotate, &type).toQImage();
        full = imaging::pictureSize(Bytes, autoRotate);
    } catch (const imaging::ImagingError &e) {
        Reason = QString::fromUtf8(e.what());
        return false;
    }
    PrepareNewPicture(FileName, int(type));
    m_bytes = Bytes;
    m_autoRotate = autoRotate;
    m_orientation = full.orientation;
    FileType = int(type);
    P_Videoplayer->hide();
    I_Info->show();
    // The view gets the fitted copy together with the full picture's size.
    IE_High->setPicture(shown, QSize(full.width, full.height));
    return true;
}

bool TF_HiRes::ShowRenderedPdf(const QString &FileName, int &FileType)
{
    say(1, QStringLiteral("[M03 0017] Start: Bild mit Ghostscript vorbereiten"));
    QByteArray bytes;
    try {
        TGhostScript gs;
        // The document's first page comes back as JPEG bytes and is then shown like a picture file
        // with Rendered set; any exception becomes a load failure.
        bytes = gs.FirstPageJpeg(FileName, 300);
    } catch (const std::exception &e) {
        LoadFailed(FileName, QString::fromUtf8(e.what()));
        return false;
    }
    QString reason;
    // FileType receives the type of the rendered JPEG, not of the document.
    if (!ShowPictureBytes(bytes, FileName, true, FileType, reason)) {
        LoadFailed(FileName, reason);
        return false;
    }
    return true;
}

void TF_HiRes::ShowCached(const QString &FileName, const imaging::Image &Picture, int FileType)
{
    const bool autoRotate = EXIFAutoOrientation;
    imaging::Image upright = autoRotate ? Picture.autoRotated() : Picture;
    const QSize box = DisplayBox();
    // Never above 1: a 4000x3000 picture in a 1920x1040 box gets min(1, 0.48, 0.3467), so it is
    // shown at 1387x1040; a picture smaller than the box keeps its own size.
    const double scale = std::min({ 1.0, double(box.width()) / upright.width(),
        double(box.height()) / upright.height() });
    const QSize fullSize(upright.width(), upright.height());
    if (scale < 1.0)
        upright = upright.resized(std::max(1, int(std::lround(upright.width() * scale))),
            std::max(1, int(std::lround(upright.height() * scale))), imaging::Image::Filter::Linear);
    const QImage shown = upright.toQImage();
    PrepareNewPicture(FileName, FileType);
    // The unturned cached picture is kept; decodeFull applies the EXIF orientation again when the
    // full picture is needed.
    m_cached = Picture;
    m_autoRotate = autoRotate;
    m_orientation = Picture.orientation();
    P_Videoplayer->hide();
    IE_High->setPicture(shown, fullSize);
}

void TF_HiRes::ShowVideo(const QString &FileName)
{
    // The slide show waits for the video's end.
    Timer1->stop();
    // The player is made at the first video and then reused; its callbacks check m_videoFile, so
    // events arriving after StopVideo are ignored.
    if (!m_player) {
        video::PlayerEvents events;
        events.frame = [this](const QImage &frame) {
            if (!m_videoFile.isEmpty())
                IE_High->setVideoFrame(frame);
        };
        events.endOfMedia = [this] {
            if (m_videoFile.isEmpty())
                return;
            m_player->stop();
            if (DiaShowStarted)
                Timer1->start();
        };
        events.error = [this](const QString &text) {
            if (m_videoFile.isEmpty())
                return;
            // The name is copied because StopVideo clears m_videoFile.
            const QString file = m_videoFile;
            StopVideo();
            LoadFailed(file, text);
            if (DiaShowStarted)
                Timer1->start();
        };
        try {
            m_player = video::createPlayer(events);
        } catch (const modules::ModuleError &e) {
            // An incomplete installation: the user reads why no video plays.
            LoadFailed(FileName, e.text(), true);
            return;
        }
    }
    // Bytes and cache stay empty, so RequestFullResolution does nothing and LoResNeu takes its
    // video-frame path.
    PrepareNewPicture(FileName, 0);
    m_videoFile = FileName;
    IE_High->clear();
    P_Infos->show();
    P_Videoplayer->show();
    I_Info->hide();
    // Called directly, so the info line and the rotation reset do not wait for the first frame.
    IE_HighImageChange();
    m_player->setSource(FileName);
    m_player->setPosition(0);
    m_player->play();
}

bool TF_HiRes::VideoConnected() const
{
    // False after StopVideo or a player error even though the player object lives on.
    return m_player && !m_videoFile.isEmpty();
}

void TF_HiRes::StopVideo()
{
    m_videoFile.clear();
    if (m_player) {
        m_player->stop();
        // The empty source lets go of the file.
        m_player->setSource(QString());
    }
    P_Videoplayer->hide();
    I_Info->show();
}

void TF_HiRes::VideoPlay()
{
    if (VideoConnected())
        m_player->play();
}

void TF_HiRes::VideoPause()
{
    if (VideoConnected())
        m_player->pause();
}

void TF_HiRes::VideoRestart()
{
    if (!VideoConnected())
        return;
    m_player->setPosition(0);
    m_player->play();
}

void TF_HiRes::LoadFailed(const QString &FileName, const QString &Reason, bool ShowReason)
{
    m_loadFailed = true;
    // Logged at level 0 always; the user is told by a dialog only outside a slide show.
    say(0,
        QStringLiteral("[E03 0001] Bild kann nicht angezeigt werden: ") + FileName
            + QStringLiteral(" - ") + Reason);
    const QString text = ShowReason
        ? Reason
        : QStringLiteral("Die Datei \"") + FileName + QStringLiteral("\" kann nicht angezeigt werden.");
    // A running slide show is not held up by a dialog: it notes the file and goes on.
    if (DiaShowStarted)
        L_Bildinfo->setText(text);
    else
        dialogs::MessageDlg(text, dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
}

void TF_HiRes::SkipRow()
{
    db::Dataset *ds = pictures();
    if (!hasRow(ds))
        return;
    // Without a main window the search runs forward.
    const bool forward = !F_Main || F_Main->Direction == TF_Main::mvforeward;
    // A bookmark of 0 stands for "no shown row found".
    db::Dataset::Bookmark target = 0;
    {
        // The search for the next shown row moves nothing on the screen; only the one move to
        // it, made after this handler has returned, scrolls.
        ds->disableControls();
        // Turns the controls back on at every exit from this block, exceptions included.
        struct ControlsBack
        {
            db::Dataset *ds;
            ~ControlsBack() { ds->enableControls(); }
        } controlsBack { ds };
        // Scroll events are held back, so the data module does not react to each row passed during
        // the search.
        db::Dataset::EventBlocker quiet(ds, { db::Dataset::BeforeScroll, db::Dataset::AfterScroll });
        const db::Dataset::Bookmark here = ds->bookmark();
        for (;;) {
            if (forward) {
                ds->next();
                if (ds->eof())
                    break;
            } else {
                ds->prior();
                if (ds->bof())
                    break;
            }
            if (shownType(fileTypeOfRow(*ds))) {
                target = ds->bookmark();
                break;
            }
        }
        // The search returns to its starting row; when no shown row lies ahead in that direction,
        // nothing moves at all.
        ds->gotoBookmark(here);
    }
    if (target == 0)
        return;
    QPointer<db::Dataset> dataset(ds);
    // The deferred move checks that the dataset still exists, is open, is still the picture
    // dataset and still knows the bookmark.
    QTimer::singleShot(0, this, [dataset, target] {
        if (dataset && dataset->active() && dataset->bookmarkValid(target)
            && DM && DM->DS_AlleBilder.dataset() == dataset)
            TF_Main::guardedAction([&] { dataset->gotoBookmark(target); });
    });
}

// --- The image-change step, turning, the full picture -----------------------------------------

void TF_HiRes::IE_HighImageChange()
{
    db::Dataset *ds = pictures();
    if (!ds || !ds->active())
        return;
    // For example quality, date and the plain keywords, as "B / 2020-01-01 Haus".
    if (!ds->isEmpty()) {
        const QString plain = F_Main ? F_Main->GetCurrentPlainKeyWords() : QString();
        L_Bildinfo->setText(ds->fieldByName(QStringLiteral("B_QUALITY")).asString()
            + QStringLiteral(" / ") + ds->fieldByName(QStringLiteral("B_PICTUREDATE")).asString()
            + QStringLiteral(" ") + plain);
    }
    // Only the first image change after a new picture (or a new showing) resets the counters;
    // image-change events are off meanwhile, and later changes such as turns leave the counters
    // alone.
    if (!HiRes_Rotation_done) {
        IE_High->setImageChangeEnabled(false);
        ViewerRotation = 0;
        ViewerDisplayRotation = 0;
        // The picture stands as its EXIF orientation put it; the status bar tells by how much.
        if (m_autoRotate)
            ViewerDisplayRotation = imaging::orientationTurn(m_orientation);
        HiRes_Rotation_done = true;
        ShowRotation();
        IE_High->setImageChangeEnabled(true);
    }
    say(1,
        QStringLiteral("[M03 0041] Bild zum Anzeigen vorbereitet in s:ms: ")
            + elapsedText(m_loadClock.isValid() ? m_loadClock.elapsed() : 0));
}

void TF_HiRes::A_DrehenLinksExecute()
{
    // Left is +90 and right -90; Turn, turnedImage and the log lines all rely on this sign.
    Turn(90);
}

void TF_HiRes::A_DrehenRechtsExecute()
{
    Turn(-90);
}

void TF_HiRes::Turn(int Degrees)
{
    db::Dataset *ds = pictures();
    // Nothing is turned without a row or without a picture on view.
    if (!hasRow(ds) || IE_High->isEmpty())
        return;
    // The turn writes the row without the windows reloading it: no image change, no reread of
    // the details, no preview recomputation on the way.
    struct Detached
    {
        TF_HiRes *viewer;
        Detached(TF_HiRes *v)
            : viewer(v)
        {
            viewer->IE_High->setImageChangeEnabled(false);
            if (DM)
                QObject::disconnect(&DM->DS_AlleBilder, &db::DataSource::dataChanged, DM,
                    &TDM::DS_AlleBilderDataChange);
        }
        ~Detached()
        {
            viewer->IE_High->setImageChangeEnabled(true);
            if (DM)
                QObject::connect(&DM->DS_AlleBilder, &db::DataSource::dataChanged, DM,
                    &TDM::DS_AlleBilderDataChange, Qt::UniqueConnection);
        }
    } detached(this);
    // BeforeScroll is held back while the row is edited and posted.
    db::Dataset::EventBlocker noScroll(ds, { db::Dataset::BeforeScroll });

    IE_High->rotate(Degrees);
    // Both counters advance by the same step; the display counter also carries the EXIF turn.
    ViewerRotation = AddRotation(ViewerRotation, Degrees);
    ViewerDisplayRotation = AddRotation(ViewerDisplayRotation, Degrees);
    // A version shown beside the list is not the current row: its turn stays on the screen
    // rather than landing on another picture's row.
    if (m_showsCurrentRow) {
        // An open insert or edit is reused, so the turn is written with it.
        if (ds->state() != db::Dataset::Edit && ds->state() != db::Dataset::Insert)
            ds->edit();
        // StoredTurn: the EXIF turn plus the manual turn when EXIF orientation is applied, the
        // manual turn alone otherwise.
        ds->fieldByName(QStringLiteral("B_ROTATION")).setInteger(StoredTurn());
        // The preview is made for the stored turn in the same post: the main window, its strip
        // and the exports show the picture as it stands now, not only once the picture is left.
        const bool previewTurned = settingChecked(&TF_Setup::CB_ManuellesDrehen, true);
        if (previewTurned)
            LoResNeu(*ds);
        ds->post();
        NewRotation = !previewTurned;
    }
    ShowRotation();
    say(1,
        (Degrees > 0 ? QStringLiteral("[M03 0009] Bild manuell 90° gedreht - Bild ID: ")
                     : QStringLiteral("[M03 0010] Bild manuell 270° gedreht - Bild ID: "))
            + pictureId());
}

int TF_HiRes::StoredTurn() const
{
    // For example an EXIF turn of 90 and a manual turn of -90 are combined by AddRotation.
    return AddRotation(m_autoRotate ? imaging::orientationTurn(m_orientation) : 0, ViewerRotation);
}

QImage TF_HiRes::TurnedFullResolution(const QImage &Upright) const
{
    // Only the manual turn, since Upright already carries the EXIF turn when auto-rotation is on.
    return turnedImage(Upright, ViewerRotation);
}

void TF_HiRes::RequestFullResolution()
{
    // At most one decode per picture: none once the full picture is there, while one is running,
    // or for a video.
    if (!m_fullUpright.isNull() || m_fullWatcher.isRunning() || VideoConnected())
        return;
    if (m_bytes.isEmpty() && m_cached.isNull())
        return;
    // Copies are captured, so the worker reads no member while a new picture may replace them.
    const QByteArray bytes = m_bytes;
    const imaging::Image cached = m_cached;
    const bool autoRotate = m_autoRotate;
    m_fullGeneration = m_generation;
    m_fullWatcher.setFuture(QtConcurrent::run([bytes, cached, autoRotate]() -> QImage {
        try {
            return decodeFull(bytes, cached, autoRotate);
        } catch (const std::exception &) {
            return QImage(); // the copy on the screen stays
        }
    }));
}

void TF_HiRes::FullResolutionArrived()
{
    // A result from an older picture is dropped, as is one arriving after FullResolutionPicture
    // already waited for it.
    if (m_fullGeneration != m_generation || !m_fullUpright.isNull())
        return;
    const QImage full = m_fullWatcher.result();
    if (full.isNull())
        return;
    m_fullUpright = full;
    // Handed over turned by the current manual turn.
    IE_High->setFullResolution(TurnedFullResolution(m_fullUpright));
}

QImage TF_HiRes::FullResolutionPicture()
{
    // A video frame is all there is of a video.
    if (VideoConnected())
        return IE_High->shownImage();
    // A decode running for an older picture is not waited for; its result belongs to another
    // picture.
    if (m_fullUpright.isNull() && m_fullWatcher.isRunning() && m_fullGeneration == m_generation) {
        m_fullWatcher.waitForFinished();
        m_fullUpright = m_fullWatcher.result();
    }
    // Decodes on the GUI thread when no worker result is available; the call blocks until done.
    if (m_fullUpright.isNull() && (!m_bytes.isEmpty() || !m_cached.isNull()))
        m_fullUpright = decodeFull(m_bytes, m_cached, m_autoRotate);
    // Falls back to the fitted copy when nothing can be decoded.
    if (m_fullUpright.isNull())
        return IE_High->shownImage();
    return TurnedFullResolution(m_fullUpright);
}

void TF_HiRes::LoResNeu(db::Dataset &Abfrage)
{
    say(2, QStringLiteral("[M03 0007] LoRes neu berechnen"));
    QByteArray stream;
    // B_LORES is set on the dataset in its current state; the caller posts it.
    if (!m_bytes.isEmpty() || !m_cached.isNull()) {
        // Made from the original by the turn the row now stores, as every export makes its
        // copy, so preview and copies stand alike. With the EXIF orientation applied this is
        // the picture as shown.
        const int turn = exportcopy::CopyTurn(
            exportcopy::StoredTurnOf(Abfrage.findField(QStringLiteral("B_ROTATION"))),
            m_orientation);
        if (!m_cached.isNull())
            Resample2Defaults(m_cached, stream, turn);
        else
            Resample2Defaults(m_bytes, stream, turn, m_orientation);
    } else {
        // A video frame: what is shown is all there is.
        const int maxSize = F_Setup ? F_Setup->SE_MaxPicSize->value() : 300;
        QImage source = IE_High->shownImage();
        // A copy smaller than the preview would be enlarged: then the full picture serves.
        if (std::max(source.width(), source.height()) < maxSize)
            source = FullResolutionPicture();
        if (!source.isNull())
            Resample2Defaults(imaging::Image::fromQImage(source), stream, 0);
    }
    // An empty stream leaves B_LORES as it was.
    if (!stream.isEmpty())
        Abfrage.fieldByName(QStringLiteral("B_LORES")).setBytes(stream);
    say(2,
        QStringLiteral("[M03 0008] LoRes neu berechnet- Bild ID: ")
            + Abfrage.fieldByName(QStringLiteral("B_ID")).asString());
}

// --- Actions ----------------------------------------------------------------------------------

void TF_HiRes::A_CloseExecute()
{
    // Only a modal viewer closes here; a modeless one ignores the action.
    if (isModal())
        accept();
}

void TF_HiRes::A_AusschnittExecute()
{
    if (!IE_High->hasSelection())
        return;
    const QRect region = IE_High->selection();
    QString proposal = F_Main ? F_Main->ThisPictureNewFileName() : QString();
    // The region is written as JPEG, so the proposed name says so.
    if (!proposal.isEmpty())
        proposal = paths::changeFileExtension(proposal, QStringLiteral(".jpg"));
    const QString folder = settings::settingPath(settings::PathSetting::Export);
    QString target = dialogs::DialogService::instance().saveFile(
        QStringLiteral("Ausschnitt exportieren"),
        folder.isEmpty() ? proposal : paths::withTrailingDelimiter(folder) + proposal,
        QStringLiteral("JPEG-Bilder (*.jpg *.jpeg)"), this);
    // A cancelled dialog writes nothing.
    if (target.isEmpty())
        return;
    // A name without a suffix gets ".jpg"; any other suffix stays, though the file is still
    // written as JPEG.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".jpg");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor at every exit, an exception from saving included.
    struct Cursor
    {
        ~Cursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    // The full picture, decoded at once if the worker has not delivered it.
    const QImage full = FullResolutionPicture();
    const QImage part = full.copy(region);
    // 75 is the picture library's own default quality.
    imaging::Image::fromQImage(part).saveJpeg(target, 75);
    say(1, QStringLiteral("[M03 0002] Bildausschnitt exportiert - Bild ID: ") + pictureId());
}

void TF_HiRes::A_HiToClipboardExecute()
{
    if (IE_High->isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        struct Cursor
        {
            ~Cursor() { QApplication::restoreOverrideCursor(); }
        } cursor;
        // The cursor is restored when this block ends, before the log line.
        QApplication::clipboard()->setImage(FullResolutionPicture());
    }
    say(1, QStringLiteral("[M03 0015] Bild in die Zwischenablage kopiert - Bild ID: ") + pictureId());
}

void TF_HiRes::A_DiaShowExecute()
{
    db::Dataset *ds = pictures();
    // A dataset that fetches lazily may report fewer than two rows; fetching two settles whether a
    // show is possible.
    if (ds && ds->active() && ds->recordCount() < 2 && !ds->allFetched())
        ds->fetchRows(2);
    if (!ds || !ds->active() || ds->recordCount() < 2) {
        say(2, QStringLiteral("[W03 0001] Keine Diashow mit weniger als 2 Bildern"));
        dialogs::MessageDlg(QStringLiteral("Keine Diashow mit weniger als 2 Bildern"),
            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
        return;
    }
    // The same action starts and stops the show.
    if (DiaShowStarted) {
        DiaShowStarted = false;
        say(2, QStringLiteral("[M03 0003] Diashow gestoppt"));
        Timer1->stop();
        A_AnsZoom->setEnabled(true);
    } else {
        DiaShowStarted = true;
        say(2, QStringLiteral("[M03 0004] Diashow gestartet"));
        // Zoom mode is left and stays disabled while the show runs; stopping here or FormHide
        // enables it again.
        if (A_AnsZoom->isChecked()) {
            A_AnsZoom->setChecked(false);
            A_AnsZoomExecute();
        }
        A_AnsZoom->setEnabled(false);
        // The spin box gives seconds, the timer wants milliseconds.
        Timer1->setInterval(SpinEdit1->value() * 1000);
        // A playing video holds the show until its end.
        if (!VideoConnected() || (m_player && !m_player->isPlaying()))
            Timer1->start();
    }
}

void TF_HiRes::Timer1Timer()
{
    db::Dataset *ds = pictures();
    if (!hasRow(ds))
        return;
    // Forward, so SkipRow passes over rows that are not shown in the show's direction.
    if (F_Main)
        F_Main->Direction = TF_Main::mvforeward;
    ds->next();
    // At the end the show starts again from the first row.
    if (ds->eof())
        ds->first();
}

void TF_HiRes::SpinEdit1Change(int Value)
{
    // Also applies while the show runs; the timer restarts with the new interval.
    Timer1->setInterval(Value * 1000);
}

void TF_HiRes::A_AnsZoomExecute()
{
    // Zoom on: no fitting, the mouse scrolls and zooming is smooth; off: fit to the view, and the
    // mouse selects a region for export.
    if (A_AnsZoom->isChecked()) {
        P_Zoom->show();
        IE_High->setFit(false);
        IE_High->setMouseMode(TImageView::MouseMode::Scroll);
        IE_High->setSmoothZoom(true);
        IE_High->setFocus();
        say(2, QStringLiteral("[M03 0013] Zoomen eingeschaltet"));
    } else {
        P_Zoom->hide();
        IE_High->setFit(true);
        IE_High->setMouseMode(TImageView::MouseMode::Select);
        IE_High->setSmoothZoom(false);
        IE_High->update();
        say(2, QStringLiteral("[M03 0014] Zoomen ausgeschaltet"));
    }
    ShowZoom();
}

void TF_HiRes::CB_ZoomChange(const QString &Text)
{
    if (Text == QLatin1String("passend")) {
        IE_High->fitOnce();
        return;
    }
    // A typed value counts like a chosen one; anything that is no positive number is ignored.
    QString number = Text;
    number.remove(QLatin1Char('%'));
    bool ok = false;
    double percent = QLocale().toDouble(number.trimmed(), &ok);
    if (!ok)
        percent = number.trimmed().toDouble(&ok);
    if (ok && percent > 0)
        IE_High->setZoom(percent);
    else
        ShowZoom();
}

void TF_HiRes::ShowZoom()
{
    // Signals are blocked while the box shows the value; for example a zoom of 33.333 shows as
    // "33,33" in a German locale.
    const QSignalBlocker block(CB_Zoom);
    CB_Zoom->setEditText(QLocale().toString(std::round(IE_High->zoom() * 100.0) / 100.0, 'f', 2));
}

void TF_HiRes::A_FullscreenExecute()
{
    SetFullScreen(!m_fullScreen);
}

void TF_HiRes::SetFullScreen(bool On)
{
    // Timer and info panel state are read before the window state changes and restored afterwards.
    const bool timerRunning = Timer1->isActive();
    const bool infos = P_Infos->isVisible();
    if (On) {
        // Decides on leaving full screen whether the window goes back maximised or normal.
        m_wasMaximized = isMaximized();
        MainMenu1->hide();
        ToolBar1->hide();
        StatusBar1->hide();
        L_Bildnummer->show();
        m_fullScreen = true;
        // While hidden only the flag and the bars change; FormHide calls this with false.
        if (isVisible())
            showFullScreen();
    } else {
        MainMenu1->show();
        ToolBar1->show();
        StatusBar1->show();
        L_Bildnummer->hide();
        m_fullScreen = false;
        if (isVisible()) {
            if (m_wasMaximized)
                showMaximized();
            else
                showNormal();
        }
    }
    dialogs::LetScreenCatchUp();
    if (timerRunning && !Timer1->isActive())
        Timer1->start();
    // The panel gets its earlier visibility back and is placed again, since the picture's area has
    // changed.
    P_Infos->setVisible(infos);
    PlaceInfoPanel();
}

void TF_HiRes::A_HiResInfosExecute()
{
    if (P_Infos->isVisible()) {
        P_Infos->hide();
        // Remembered for the next showing.
        InfoPanelHiddenByUser = true;
    } else {
        P_Infos->show();
        InfoPanelHiddenByUser = false;
        PlaceInfoPanel();
    }
}

void TF_HiRes::A_EXIFExecute()
{
    say(2, QStringLiteral("[M03 0005] EXIF Informationen lesen"));
    QString file;
    // EXIF reads the main window's picture name, IPTC the file loaded here, which may be a
    // decrypted copy.
    if (F_Main && F_Main->ThisPictureName(file))
        F_Main->ShowExifInfo(file, this);
}

void TF_HiRes::A_IPTCExecute()
{
    say(2, QStringLiteral("[M03 0006] IPTC Informationen lesen"));
    if (F_Main && !m_fileName.isEmpty())
        F_Main->ShowIptcInfo(m_fileName, this);
}

void TF_HiRes::A_HiDecryptExecute()
{
    if (!F_Main)
        return;
    const QString decrypted = F_Main->DecryptCurrentPicture();
    // An empty result loads nothing; otherwise the decrypted file is loaded as the current row.
    if (!decrypted.isEmpty())
        LoadHiRes(decrypted);
}

void TF_HiRes::PlaceInfoPanel()
{
    // The panel spans the bottom of the visible part of the picture: a 1000x800 view showing the
    // picture at (100,0) sized 800x800 with a panel 40 high gives (100, 760, 800, 40); without a
    // visible picture the whole view is used.
    QRect picture = IE_High->pictureRect().intersected(IE_High->rect());
    if (picture.isEmpty())
        picture = IE_High->rect();
    const int height = P_Infos->sizeHint().height();
    P_Infos->setGeometry(picture.left(), picture.bottom() + 1 - height, picture.width(), height);
    P_Infos->raise();
    L_Bildnummer->raise();
}

void TF_HiRes::DataSetFirst1Execute()
{
    if (F_Main) {
        // Direction is set before each step, so SkipRow passes over rows not shown in the same
        // direction; first counts as forward, last as backward.
        F_Main->Direction = TF_Main::mvforeward;
        F_Main->DataSetFirst1Execute();
    }
}

void TF_HiRes::DataSetPrior1Execute()
{
    if (F_Main) {
        F_Main->Direction = TF_Main::mvbackward;
        F_Main->DataSetPrior1Execute();
    }
}

void TF_HiRes::DataSetNext1Execute()
{
    if (F_Main) {
        F_Main->Direction = TF_Main::mvforeward;
        F_Main->DataSetNext1Execute();
    }
}

void TF_HiRes::DataSetLast1Execute()
{
    if (F_Main) {
        F_Main->Direction = TF_Main::mvbackward;
        F_Main->DataSetLast1Execute();
    }
}

// --- Window events ----------------------------------------------------------------------------

void TF_HiRes::FormShow()
{
    // Each showing starts with no last picture, no owed preview and a pending rotation reset.
    LastPicture = 0;
    NewRotation = false;
    HiRes_Rotation_done = false;
    // Off without a setup window, and off while the user keeps it hidden.
    P_Infos->setVisible(
        settingChecked(&TF_Setup::CB_ShowHiResBildInfo, false) && !InfoPanelHiddenByUser);
    PlaceInfoPanel();
    // The position of an earlier showing would stand until the first step otherwise.
    if (F_Main)
        ShowPosition(F_Main->Akt_Bild, F_Main->Ges_Bilder);
    say(2, QStringLiteral("[M03 0012] Formular HiRes geöffnet"));
}

void TF_HiRes::FormHide()
{
    Timer1->stop();
    if (DiaShowStarted) {
        DiaShowStarted = false;
        A_AnsZoom->setEnabled(true);
    }
    if (VideoConnected())
        StopVideo();
    if (m_fullScreen)
        SetFullScreen(false);
    // Commits work such as turns posted while viewing and keeps the picture transaction open.
    if (DM && DM->DB_Bild.connected())
        DM->T_Bild.commitRetaining();
    say(2, QStringLiteral("[M03 0011] Formular HiRes geschlossen"));
}

void TF_HiRes::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only showing and hiding by the program run FormShow and FormHide; spontaneous events from
    // the window system do not.
    if (!event->spontaneous())
        TF_Main::guardedAction([this] { FormShow(); });
}

void TF_HiRes::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        TF_Main::guardedAction([this] { FormHide(); });
}

void TF_HiRes::keyPressEvent(QKeyEvent *event)
{
    // Enter and Esc belong to full screen; the dialog's own use of them (accept, reject) would
    // close the viewer.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool TF_HiRes::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == L_VideoAnfang)
            VideoRestart();
        else if (watched == L_VideoPlay)
            VideoPlay();
        else if (watched == L_VideoPause)
            VideoPause();
    }
    // The event goes on, so the labels still receive it.
    return QDialog::eventFilter(watched, event);
}
