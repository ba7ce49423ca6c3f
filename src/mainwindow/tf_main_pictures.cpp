// The main window's operations on the current picture: full-size view, preview turns and
// recomputation, clipboard copies, deleting, quality marks, opening and printing with other
// programs, dragging the picture out, and the helpers for previews and file sizes.
#include "mainwindow/tf_main.h"

#include "controls/formlookup.h"
#include "database/tdm.h"
#include "export/exportcopy.h"
#include "importer/pictureimport.h"
#include "importer/tghostscript.h"
#include "keywords/tf_additionalwords.h"
#include "platform/codepage.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/desktop/desktop.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "settings/tf_setup.h"
#include "viewer/tf_hires.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

#include <algorithm>
#include <cmath>

namespace {

// Returns the dataset behind the shared DS_AlleBilder source, or null while there is no data
// module; hasPicture below accepts that null, so callers can pass the result straight on.
db::Dataset *currentPictures()
{
    return DM ? DM->DS_AlleBilder.dataset() : nullptr;
}

// A row to work on exists only when the dataset is non-null, open and holds at least one row.
bool hasPicture(db::Dataset *ds)
{
    return ds && ds->active() && !ds->isEmpty();
}

// True while the row holds unposted changes; callers use it either to skip a second edit() or to
// post() pending changes before starting a write of their own.
bool editing(const db::Dataset &ds)
{
    return ds.state() == db::Dataset::Edit || ds.state() == db::Dataset::Insert;
}

} // namespace

// Folds any sum into 0..359, including negative ones, because C++ % keeps the sign of the left
// operand: 0 + (-90) gives -90 % 360 = -90, then +360 = 270, then % 360 = 270; 270 + 90 gives 360
// % 360 = 0.
int AddRotation(int Rotation, int Drehe)
{
    return (((Rotation + Drehe) % 360) + 360) % 360;
}

// The first value depends only on the strip width (width / 8, rounded, plus 2), so it can be asked
// for with a view width of 0; the second is the view width less 4, never below 1. Example: strip
// 200 and view 150 give {27, 146}; view 0 gives {27, 1}.
ThumbnailStripLayout ScrollStripLayout(int StripWidth, int ViewWidth)
{
    return { int(std::lround(StripWidth / 8.0)) + 2, std::max(1, ViewWidth - 4) };
}

// Zero or negative sizes give an empty string; up to and including 1024 the size is shown in
// bytes; above that the next binary unit is used, with two decimals in the locale's decimal sign
// and no group separator. Example: 1536 gives "1.50 KByte" (or "1,50 KByte"); exactly 1048576
// still gives "1024.00 KByte".
QString FilesizeToString(qint64 Groesse)
{
    constexpr qint64 K = 1024;
    if (Groesse <= 0)
        return {};
    if (Groesse <= K)
        return QString::number(Groesse) + QStringLiteral(" Byte");
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto fixed = [&locale](double value) { return locale.toString(value, 'f', 2); };
    if (Groesse <= K * K)
        return fixed(double(Groesse) / K) + QStringLiteral(" KByte");
    if (Groesse <= K * K * K)
        return fixed(double(Groesse) / (K * K)) + QStringLiteral(" MByte");
    return fixed(double(Groesse) / (K * K * K)) + QStringLiteral(" GByte");
}

// The stream is emptied first, so an empty stream afterwards is the failure sign RotateLoRes and
// A_ResampleDefaultExecute test for; with no loaded picture in ImageEn1 nothing is written.
void TF_Main::Resample2Defaults(QByteArray &BildStream, int Rotation)
{
    BildStream.clear();
    if (ImageEn1.isNull()) {
        say(0, QStringLiteral("[E01 0022] Fehler beim schreiben des Streams / Resample2Defaults"));
        return;
    }
    ::Resample2Defaults(ImageEn1, BildStream, Rotation);
}

void TF_Main::A_HiResViewExecute()
{
    // Nothing is shown in DatasetMode 0, without a row, or for rows of file type 1.
    db::Dataset *ds = currentPictures();
    if (DatasetMode == 0 || !hasPicture(ds))
        return;
    if (ds->fieldByName(QStringLiteral("B_DATEITYP")).asInteger() == 1)
        return;
    QString file;
    if (!ThisPictureName(file)) {
        say(2, QStringLiteral("[W01 0004] Bild nicht gefunden: keine Anzeige des HiRes: "));
        return;
    }
    if (!F_HiRes)
        return;
    Direction = mvforeward;
    F_HiRes->LoadHiRes(file);
    // A file that could not be shown has been reported; an empty viewer would say nothing more.
    if (!F_HiRes->LastLoadFailed())
        dialogs::ExecModal(F_HiRes);
    say(2, QStringLiteral("[M01 0064] Bild gefunden: anzeigen des HiRes: ") + file);
}

void TF_Main::A_Qulität1Execute(QObject *Sender)
{
    const QString name = Sender ? Sender->objectName() : QString();
    // The quality is the last character of the sender's object name, e.g. "A_Qulität7" gives 7; a
    // name ending in a non-digit gives 0, which the range check below rejects.
    const int number = name.isEmpty() ? 0 : name.right(1).toInt();
    db::Dataset *ds = currentPictures();
    if (number < 1 || number > 9 || !hasPicture(ds))
        return;
    // The mark is posted at once, together with any changes the row already had pending.
    if (!editing(*ds))
        ds->edit();
    ds->fieldByName(QStringLiteral("B_QUALITY")).setInteger(number);
    ds->post();
}

void TF_Main::ConnectPictureActions()
{
    // Each handler is wrapped in guardedAction, so an exception thrown inside a handler is passed
    // to guardedAction instead of leaving the signal.
    const auto on = [this](QAction *action, void (TF_Main::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { guardedAction([&] { (this->*handler)(); }); });
    };
    on(A_HiResView, &TF_Main::A_HiResViewExecute);
    on(A_RotateLeft, &TF_Main::A_RotateLeftExecute);
    on(A_RotateRight, &TF_Main::A_RotateRightExecute);
    on(A_CopyLoToClipboard, &TF_Main::A_CopyLoToClipboardExecute);
    on(A_CopyHiToClipboard, &TF_Main::A_CopyHiToClipboardExecute);
    on(A_BildLoeschen, &TF_Main::A_BildLoeschenExecute);
    on(DataSetDelete2, &TF_Main::A_BildLoeschenExecute);
    // DataSetDelete2 copies A_BildLoeschen's state now and follows every later change, so the loop
    // below also disables it.
    DataSetDelete2->setEnabled(A_BildLoeschen->isEnabled());
    connect(A_BildLoeschen, &QAction::enabledChanged, DataSetDelete2, &QAction::setEnabled);
    on(A_Open, &TF_Main::A_OpenExecute);
    on(A_Drucken, &TF_Main::A_DruckenExecute);
    on(A_ResampleDefault, &TF_Main::A_ResampleDefaultExecute);
    // The picture list and the rights switch these on.
    for (QAction *a : { A_HiResView, A_RotateLeft, A_RotateRight, A_CopyHiToClipboard,
             A_CopyLoToClipboard, A_BildLoeschen, A_Drucken, A_Open })
        a->setEnabled(false);
    // Dragging a word onto the keyword memo, typing into it, and dragging the picture out.
    DBM_KeyWord->setAcceptDrops(true);
    // The watched objects installed here and below are the ones PictureEvent tests for.
    DBM_KeyWord->installEventFilter(this);
    DBM_KeyWord->viewport()->installEventFilter(this);
    // With mouse tracking off, move events arrive only while a button is held, which is all a drag
    // start needs.
    IV_Bild->setMouseTracking(false);
    RichEdit1->viewport()->installEventFilter(this);
    // Each quality action is captured by the lambda, because A_Qulität1Execute reads the number
    // from the sender's object name.
    for (QAction *quality : { A_Qulität1, A_Qulität2, A_Qulität3, A_Qulität4, A_Qulität5,
             A_Qulität6, A_Qulität7, A_Qulität8, A_Qulität9 })
        connect(quality, &QAction::triggered, this,
            [this, quality] { guardedAction([&] { A_Qulität1Execute(quality); }); });
}

// --- Preview turns, clipboard, new preview ------------------------------------------------------

namespace {

// Detaches the data module's data-change handler of the shared data source for a while: a
// write of the current row reads no details again.
class DataChangeDetached
{
public:
    // Every write to the current row between construction and destruction happens without
    // TDM::DS_AlleBilderDataChange running.
    DataChangeDetached()
    {
        if (DM)
            QObject::disconnect(&DM->DS_AlleBilder, &db::DataSource::dataChanged, DM,
                &TDM::DS_AlleBilderDataChange);
    }
    // Reconnects with Qt::UniqueConnection, so the handler is never attached twice, and it is
    // attached even if it was not connected before construction.
    ~DataChangeDetached()
    {
        if (DM)
            QObject::connect(&DM->DS_AlleBilder, &db::DataSource::dataChanged, DM,
                &TDM::DS_AlleBilderDataChange, Qt::UniqueConnection);
    }
    // Not copyable: each object disconnects once and reconnects once.
    DataChangeDetached(const DataChangeDetached &) = delete;
    DataChangeDetached &operator=(const DataChangeDetached &) = delete;
};

class WaitCursor
{
public:
    // The override cursor is restored by the destructor on every exit, including the early return
    // in A_CopyHiToClipboardExecute and exceptions thrown while printing.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The original as a picture of the image library: from the cache when it holds the file, else
// read from the file.
imaging::Image originalPicture(const QString &file)
{
    imaging::Image cached;
    int type = 0;
    // The file type CachedOriginal reports is not used here; imaging::loadFile may throw
    // imaging::ImagingError, which RotateLoRes and A_ResampleDefaultExecute catch.
    if (CachedOriginal(file, cached, type))
        return cached;
    return imaging::loadFile(file);
}

// The turn a preview made from the row's original stands by: the stored one, or, when the row
// stores none, the one the original's EXIF orientation asks for, as the import made it.
int previewTurn(db::Dataset &ds, const imaging::Image &original)
{
    // B_ROTATION is looked up with findField, so a row without that column still passes through
    // StoredTurnOf.
    return exportcopy::CopyTurn(
        exportcopy::StoredTurnOf(ds.findField(QStringLiteral("B_ROTATION"))), original.orientation());
}

} // namespace

void TF_Main::RotateLoRes(int Drehe)
{
    db::Dataset *ds = currentPictures();
    if (!hasPicture(ds))
        return;
    // Pending changes are posted first, so the turn is written in an edit of its own.
    if (editing(*ds))
        ds->post();
    // Stays detached until the function returns, covering the edit, the field writes and the post.
    DataChangeDetached detached;
    ds->edit();

    QByteArray stream;
    QString file;
    bool fromOriginal = false;
    // Two ways to a new preview: from the original, when the file is found and can be read, or
    // else from the stored preview bytes.
    if (ThisPictureAvailable(*ds, file, true)) {
        try {
            ImageEn1 = originalPicture(file);
            fromOriginal = true;
        } catch (const imaging::ImagingError &) {
            // An original that cannot be read is treated like a missing one.
        }
    }
    // A row that stores no turn shows its preview stood upright by the EXIF orientation; the
    // user turns it from there.
    if (fromOriginal)
        rotation = previewTurn(*ds, ImageEn1);
    // From the original, the stored turn is the base; without it, the value rotation already holds
    // is used. Example: a stored turn of 90 and Drehe 90 give B_ROTATION 180.
    rotation = AddRotation(rotation, Drehe);
    ds->fieldByName(QStringLiteral("B_ROTATION")).setInteger(rotation);
    // B_ROTATION is written before the preview is made, so it is posted even when no new preview
    // can be made.
    if (fromOriginal) {
        // The preview is the original turned by the whole stored angle.
        Resample2Defaults(stream, rotation);
    } else {
        try {
            ImageEn1 = imaging::load(ds->fieldByName(QStringLiteral("B_LORES")).asBytes());
            // The stored preview already carries the earlier turns, so only Drehe is added to it:
            // with a stored turn of 90 and Drehe 90, the old preview turns by 90 more, while the
            // original path turns the original by the full 180.
            stream = ImageEn1.rotated(Drehe).toJpeg(100);
        } catch (const imaging::ImagingError &) {
            say(0, QStringLiteral("[E01 0024] Fehler beim schreiben des Streams / RotateLoRes"));
        }
    }
    // An empty stream keeps the old preview bytes; the row is posted either way.
    if (stream.isEmpty())
        say(2, QStringLiteral("[E01 0019] Fehler beim lesen des Streams / rotate"));
    else
        ds->fieldByName(QStringLiteral("B_LORES")).setBytes(stream);
    ds->post();
}

void TF_Main::A_RotateLeftExecute()
{
    // Plus 90 turns left; the matching turn to the right is -90, which AddRotation stores as 270.
    RotateLoRes(90);
    say(2, QStringLiteral("[M01 0101] LoRes manuell 90° drehen BildID: ") + currentPictureId());
}

void TF_Main::A_RotateRightExecute()
{
    // -90 is stored as 270, which is the angle the log line names.
    RotateLoRes(-90);
    say(2, QStringLiteral("[M01 0102] LoRes manuell 270° drehen BildID: ") + currentPictureId());
}

QString TF_Main::currentPictureId() const
{
    db::Dataset *ds = currentPictures();
    // An empty string when there is no row; callers read it after RotateLoRes has posted, so it
    // names the row that was turned.
    return hasPicture(ds) ? ds->fieldByName(QStringLiteral("B_ID")).asString() : QString();
}

void TF_Main::A_CopyLoToClipboardExecute()
{
    db::Dataset *ds = currentPictures();
    if (!hasPicture(ds))
        return;
    const QImage preview
        = QImage::fromData(ds->fieldByName(QStringLiteral("B_LORES")).asBytes());
    // Bytes that do not decode leave the clipboard untouched and log nothing.
    if (preview.isNull())
        return;
    QApplication::clipboard()->setImage(preview);
    say(1, QStringLiteral("[M01 0103] LoRes in die Zwischenablage kopiert BildID: ")
            + currentPictureId());
}

// The picture goes through the high-resolution viewer, so the clipboard gets the full-resolution
// image rather than the preview; a failed load returns without a log line.
void TF_Main::A_CopyHiToClipboardExecute()
{
    QString file;
    if (!ThisPictureName(file) || !F_HiRes)
        return;
    {
        WaitCursor wait;
        F_HiRes->LoadHiRes(file);
        if (F_HiRes->LastLoadFailed())
            return;
        QApplication::clipboard()->setImage(F_HiRes->FullResolutionPicture());
    }
    say(1, QStringLiteral("[M01 0104] HiRes in die Zwischenablage kopiert BildID: ")
            + currentPictureId());
}

void TF_Main::A_ResampleDefaultExecute()
{
    db::Dataset *ds = currentPictures();
    QString file;
    if (!hasPicture(ds) || !ThisPictureName(file))
        return;
    try {
        // An unreadable original is reported in a dialog, and the row is left untouched.
        ImageEn1 = originalPicture(file);
    } catch (const imaging::ImagingError &e) {
        dialogs::MessageDlg(QStringLiteral("Die Datei \"") + file
                + QStringLiteral("\" kann nicht gelesen werden: ") + QString::fromUtf8(e.what()),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return;
    }
    QByteArray stream;
    // Unlike RotateLoRes, B_ROTATION is not changed and the data-change handler stays connected;
    // the preview is remade at the turn the row already stands by.
    Resample2Defaults(stream, previewTurn(*ds, ImageEn1));
    if (!editing(*ds))
        ds->edit();
    if (stream.isEmpty())
        say(2, QStringLiteral("[E01 0020] Fehler beim lesen des Streams / resample"));
    else
        ds->fieldByName(QStringLiteral("B_LORES")).setBytes(stream);
    ds->post();
}

// --- Deleting ---------------------------------------------------------------------------------

void TF_Main::A_BildLoeschenExecute()
{
    // Both flags are reset at the start of each deletion.
    DeleteYesToAll = false;
    DeleteYesToAllHiRes = false;
    db::Dataset *ds = currentPictures();
    if (!hasPicture(ds))
        return;
    // The neighbour to show afterwards is found by walking the dataset with controls disabled and
    // scroll events blocked, so neither views nor scroll handlers see the walk; 0 means no
    // neighbour.
    const db::Dataset::Bookmark here = ds->bookmark();
    db::Dataset::Bookmark neighbour = 0;
    {
        ds->disableControls();
        struct ControlsBack
        {
            db::Dataset *ds;
            ~ControlsBack() { ds->enableControls(); }
        } controlsBack { ds };
        db::Dataset::EventBlocker quiet(ds, { db::Dataset::BeforeScroll, db::Dataset::AfterScroll });
        // The row shown afterwards: the previous one, the next one at the beginning.
        if (ds->bof())
            ds->next();
        else
            ds->prior();
        // Still on the same row after the first step, a step in the other direction is tried; a
        // single-row dataset stays in place, and neighbour remains 0.
        if (ds->bookmark() == here) {
            ds->next();
        }
        if (ds->bookmark() != here)
            neighbour = ds->bookmark();
        // Returns to the row being deleted, because deleteRecord acts on the current row.
        if (ds->bookmarkValid(here))
            ds->gotoBookmark(here);
    }
    // The id is read before deletion, for the log line.
    const QString id = ds->fieldByName(QStringLiteral("B_ID")).asString();
    try {
        ds->deleteRecord();
    } catch (const db::Abort &) {
        DM->ClearPendingDelete();
        return; // the confirmation was declined: nothing changed
    } catch (...) {
        DM->ClearPendingDelete();
        throw;
    }
    // The picture count drops only after a successful delete.
    --Ges_Bilder;
    say(2, QStringLiteral("[M01 0067] Datenbankeintrag gelöscht BildID: ") + id);
    // A neighbour that is no longer valid leaves the dataset where the delete left it.
    if (neighbour != 0 && ds->bookmarkValid(neighbour))
        ds->gotoBookmark(neighbour);
    ShowPicturePosition();
}

// --- Opening and printing with other programs -------------------------------------------------

void TF_Main::A_OpenExecute()
{
    db::Dataset *ds = currentPictures();
    QString file;
    if (!hasPicture(ds) || !ThisPictureName(file))
        return;
    // File type 0 selects the picture settings, any other type the settings for other files;
    // without a setup form the associated program is used.
    const bool picture = ds->fieldByName(QStringLiteral("B_DATEITYP")).asInteger() == 0;
    const bool useDefault = F_Setup
        ? (picture ? F_Setup->CB_PicOpenDefault : F_Setup->CB_OtherOpenDefault)->isChecked()
        : true;
    const QString program = F_Setup
        ? (picture ? F_Setup->E_PicOpenWith : F_Setup->E_OtherOpenWith)->text().trimmed()
        : QString();
    if (useDefault) {
        desktop::openWithAssociatedProgram(file);
    } else if (!desktop::startProgram(program, file)) {
        if (dialogs::MessageDlg(program
                    + QStringLiteral(" kann nicht gestartet werden! Bild  mit dem Default "
                                     "Programm öffnen?"),
                dialogs::MsgType::Error, dialogs::Buttons::OkCancel, this)
            == dialogs::Answer::Ok)
            desktop::openWithAssociatedProgram(file);
    }
    say(1, QStringLiteral("[M01 0088] Bild ") + file + QStringLiteral(" zur Bearbeitung geöffnet"));
}

namespace {

// Every page of a document, rendered at the printer's resolution (at most 300 dpi) and scaled
// onto its page.
void printPdf(QPrinter &printer, const QString &file)
{
    // The temporary folder, and the page images in it, are removed when the function returns,
    // after printing.
    QTemporaryDir pages(paths::tempDir() + QStringLiteral("druck-XXXXXX"));
    if (!pages.isValid())
        throw std::runtime_error("Kein temporärer Ordner für die Druckseiten");
    // The resolution is bounded to 72..300 dpi, e.g. a 600 dpi printer gets pages rendered at 300
    // dpi.
    const int dpi = std::clamp(printer.resolution(), 72, 300);
    TGhostScript gs;
    const QStringList files = gs.ExtractJpgPagesFromPDF(pages.path(), file, dpi);
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("Der Drucker kann nicht beginnen");
    for (int i = 0; i < files.size(); ++i) {
        if (i > 0)
            printer.newPage();
        const QImage page(files[i]);
        // Each page is scaled with its aspect ratio kept into the top left of the printable area;
        // viewport and window are then restored, so the next page starts from the full area again.
        const QRect area = painter.viewport();
        QSize size = page.size();
        size.scale(area.size(), Qt::KeepAspectRatio);
        painter.setViewport(area.x(), area.y(), size.width(), size.height());
        painter.setWindow(page.rect());
        painter.drawImage(0, 0, page);
        painter.setViewport(area);
        painter.setWindow(area);
    }
    painter.end();
}

// The file is decoded as UTF-8; if any byte sequence is invalid, the whole file is decoded again
// with codepage::fromAnsi.
QString textOfFile(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(f.errorString().toStdString());
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // Text cards of older workstations are Windows-1252.
    return utf8.hasError() ? codepage::fromAnsi(bytes) : text;
}

} // namespace

void TF_Main::A_DruckenExecute()
{
    db::Dataset *ds = currentPictures();
    if (!hasPicture(ds))
        return;
    const db::Field typeField = ds->fieldByName(QStringLiteral("B_DATEITYP"));
    const int type = typeField.asInteger();
    // Pictures are printed from the programs made for them.
    if (typeField.isNull() || type == 0)
        return;
    QString file;
    if (!ThisPictureName(file))
        return;
    if (type == 3) {
        dialogs::MessageDlg(QStringLiteral("Videos können nicht gedruckt werden."),
            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(file).fileName());
    if (!dialogs::PrintDialog(&printer, this))
        return;
    // Kept until the end of the function, so the cursor also comes back when printPdf or
    // textOfFile throws.
    WaitCursor wait;
    if (type == 2) {
        printPdf(printer, file);
    } else {
        QTextDocument text;
        text.setPlainText(textOfFile(file));
        text.print(&printer);
    }
    say(1, QStringLiteral("[M01 0089] Datei gedruckt: ") + file);
}

// --- Keyword drop and dragging the picture out ----------------------------------------------

bool TF_Main::DBM_KeyWordDragOver(QObject *Source) const
{
    // Only the drag label of the additional-words form is accepted as a source.
    return F_AdditionalWords && Source && Source == F_AdditionalWords->L_Drag;
}

void TF_Main::DBM_KeyWordDragDrop(QObject *Source)
{
    db::Dataset *ds = currentPictures();
    if (!DBM_KeyWordDragOver(Source) || !hasPicture(ds))
        return;
    const QString word = F_AdditionalWords->CurrentWord();
    if (word.isEmpty())
        return;
    // The row is left in edit: SetNotNew sets B_REGISTERED and refreshes the count, but does not
    // post.
    if (!editing(*ds))
        ds->edit();
    togglekeyword(word, true);
    SetNotNew();
}

bool DragDistanceReached(QPoint Press, QPoint Now)
{
    // The drag starts at 10 pixels on either axis: (0,0) to (10,3) counts, (0,0) to (9,9) does
    // not.
    return std::abs(Now.x() - Press.x()) >= 10 || std::abs(Now.y() - Press.y()) >= 10;
}

namespace {

// What a drag of the current picture offers: its id for the personal folders, and, made only
// when a target asks for it, the file (a copy of the original, or with Alt the preview) in a
// fresh private folder.
class PictureDragData : public QMimeData
{
public:
    PictureDragData(int BildID, bool Preview, bool Files, QString Name, QByteArray LoRes,
        QString Original)
        : m_id(BildID)
        , m_preview(Preview)
        , m_files(Files)
        , m_name(std::move(Name))
        , m_loRes(std::move(LoRes))
        , m_original(std::move(Original))
    { }

    // The picture id is always offered; a file list only when files are allowed, that is when no
    // personal folder is shown.
    QStringList formats() const override
    {
        QStringList f { QString::fromLatin1(PictureIdMimeType) };
        if (m_files)
            f << QStringLiteral("text/uri-list");
        return f;
    }
    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        // The id travels as decimal text, e.g. 4711 as the bytes "4711".
        if (mimeType == QLatin1String(PictureIdMimeType))
            return QByteArray::number(m_id);
        if (mimeType != QLatin1String("text/uri-list") || !m_files)
            return QMimeData::retrieveData(mimeType, type);
        // The file is made only when a target asks for the URI list; failure gives an empty
        // variant, so the target receives no file.
        const QString file = makeFile();
        if (file.isEmpty())
            return {};
        return QVariantList { QUrl::fromLocalFile(file) };
    }

private:
    QString makeFile() const
    {
        // Later requests within the same drag return the same path instead of making another copy.
        if (!m_made.isEmpty())
            return m_made;
        // Each drag gets a folder of its own: two pictures of the same name never meet, and a
        // moving target takes exactly this file.
        QTemporaryDir folder(paths::tempDir() + QStringLiteral("drag-XXXXXX"));
        if (!folder.isValid())
            return {};
        // The folder is kept after the drag, so a target can still read or move the file.
        folder.setAutoRemove(false);
        const QString target = QDir(folder.path()).filePath(paths::safeFileName(m_name));
        if (m_preview) {
            QFile out(target);
            // The preview is written from the bytes taken when the drag began; for the original,
            // the file is copied.
            if (m_loRes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(m_loRes) < 0)
                return {};
        } else {
            if (m_original.isEmpty() || !QFile::copy(m_original, target))
                return {};
            say(2, QStringLiteral("[M01 0084] Drag&Drop - kopieren ins Tempverzeichnis"));
        }
        m_made = target;
        return target;
    }

    int m_id;
    bool m_preview;
    bool m_files;
    QString m_name;
    QByteArray m_loRes;
    QString m_original;
    mutable QString m_made;
};

} // namespace

// Collects everything the drag data needs up front, reading the row once; the file itself is made
// later, only on request.
QMimeData *TF_Main::PictureDragMimeData(bool Preview)
{
    db::Dataset *ds = currentPictures();
    if (!hasPicture(ds))
        return nullptr;
    const int id = ds->fieldByName(QStringLiteral("B_ID")).asInteger();
    // Onto a personal folder only the picture travels, never a file.
    const bool folders = PersonalFoldersShown();
    QString name;
    QString original;
    QByteArray loRes;
    // When a personal folder is shown, name, original and preview stay empty and files are not
    // offered.
    if (!folders) {
        name = ThisPictureNewFileName();
        if (Preview) {
            // A preview is named "Lo_" plus the new file name with its extension changed to .jpg.
            name = QStringLiteral("Lo_") + paths::changeFileExtension(name, QStringLiteral(".jpg"));
            loRes = ds->fieldByName(QStringLiteral("B_LORES")).asBytes();
        } else if (!ThisPictureAvailable(*ds, original, true)) {
            // An empty original makes makeFile give no file.
            original.clear(); // the drop is cancelled: there is no file to give
        }
    }
    return new PictureDragData(id, Preview, !folders, name, loRes, original);
}

bool TF_Main::PersonalFoldersShown() const
{
    // Only a personal-folder form that exists and is visible counts.
    const QWidget *folders = FindForm(u"TF_PersFolder");
    return folders && folders->isVisible();
}

void TF_Main::IV_BildMouseDown(QPoint Pos)
{
    m_dragPress = Pos;
    m_dragPressed = true;
}

void TF_Main::IV_BildMouseMove(QPoint Pos, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift)
{
    // A drag needs a recorded press, no drag already running, DatasetMode other than 0, the left
    // or right button held, and the distance reached.
    if (!m_dragPressed || m_dragRunning || DatasetMode == 0)
        return;
    if (!(Buttons & (Qt::LeftButton | Qt::RightButton)))
        return;
    if (!DragDistanceReached(m_dragPress, Pos))
        return;
    // The press is used up before the drag data is built, so one press starts at most one drag.
    m_dragPressed = false;
    QMimeData *data = PictureDragMimeData(Shift & Qt::AltModifier);
    if (!data)
        return;
    // exec blocks until the drop; the guard clears m_dragRunning however exec returns, so moves
    // that arrive meanwhile start no second drag.
    m_dragRunning = true;
    struct Running
    {
        bool &flag;
        ~Running() { flag = false; }
    } running { m_dragRunning };
    auto *drag = new QDrag(IV_Bild);
    drag->setMimeData(data);
    // Alt (see the call above) offers the preview instead of the original; move is the default
    // action.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    say(2, QStringLiteral("[M01 0083] Drag&Drop start"));
}

// Returns true only where an event is consumed: a word drop onto the memo, or a key refused for
// lack of room; everything else goes on to its widget.
bool TF_Main::PictureEvent(QObject *watched, QEvent *event)
{
    if (watched == P_Scroll) {
        if (event->type() == QEvent::Resize)
            P_ScrollResize();
        return false;
    }
    if (watched == ImageEnMView1->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // While pressed, currentChanged in SetupThumbnailStrip does not follow the strip, so a
            // save that scrolls cannot retarget the same click.
            m_stripPressed = true;
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::Hide: // a strip hidden under the button gets no release
            m_stripPressed = false;
            // After the strip has handled the release.
            QTimer::singleShot(0, this, &TF_Main::FollowStripChoice);
            break;
        default:
            break;
        }
        return false;
    }
    const bool keywordMemo = watched == DBM_KeyWord || watched == DBM_KeyWord->viewport();
    if (keywordMemo) {
        // Drag and drop events of words are handled by WordDropEvent with the accept and drop
        // tests above.
        if (WordDropEvent(
                event, [this](QObject *source) { return DBM_KeyWordDragOver(source); },
                [this](QObject *source) { guardedAction([&] { DBM_KeyWordDragDrop(source); }); }))
            return true;
        switch (event->type()) {
        case QEvent::KeyPress: {
            // Typing keywords marks the picture as no longer new.
            auto *key = static_cast<QKeyEvent *>(event);
            // Printable text, Backspace and Delete count as typing; on a read-only memo the key is
            // passed on unchanged.
            const bool typing = !key->text().isEmpty() || key->key() == Qt::Key_Backspace
                || key->key() == Qt::Key_Delete;
            if (!typing || DBM_KeyWord->isReadOnly())
                return false;
            // A character that does not fit is refused before it lands, and the user is told.
            const bool adds = key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Delete
                && !key->text().isEmpty() && key->text().at(0).isPrint()
                && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            const bool newLine = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // The selected text is replaced by the key, so its length is passed as well: typing
            // "a" over three selected characters asks KeywordRoomFor(1, 3); Return or Enter counts
            // as one character.
            if ((adds || newLine)
                && !KeywordRoomFor(newLine ? 1 : int(key->text().size()),
                    int(DBM_KeyWord->textCursor().selectedText().size())))
                return true;
            // The row is marked as no longer new before the key reaches the memo.
            guardedAction([this] { SetNotNew(); });
            return false;
        }
        default:
            return false;
        }
    }
    const bool pictureView = watched == IV_Bild || watched == RichEdit1->viewport();
    if (!pictureView)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        // A press records the start point, a release drops it, and a move may start the drag; none
        // of these are consumed.
        IV_BildMouseDown(static_cast<QMouseEvent *>(event)->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_dragPressed = false;
    } else if (event->type() == QEvent::MouseMove) {
        auto *move = static_cast<QMouseEvent *>(event);
        guardedAction([&] {
            IV_BildMouseMove(move->position().toPoint(), move->buttons(), move->modifiers());
        });
    }
    return false;
}
