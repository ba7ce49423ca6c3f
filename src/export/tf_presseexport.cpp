/*
 * Makes one press copy of the current picture of DS_AlleBilder. LoadHiRes reads the file,
 * rendering a document's first page when the picture loader refuses it, turns the picture upright
 * and shows a scaled-down copy in which the user may select an area. Each of eight size buttons
 * crops to that selection, resizes to the configured width, writes a JPEG with IPTC data merged
 * from the original, the XML mapping and an optional export marker, and saves it to a folder or
 * uploads it to an FTP target. Target, button labels and markers come from F_Setup on the first
 * show; on hide the target is stored per user or, for a shared FTP target with a typed password,
 * kept for this user. m_picture and m_source carry the loaded picture from loading to export and
 * are cleared after success.
 */
#include "export/tf_presseexport.h"

#include "controls/formplacement.h"
#include "database/tdm.h"
#include "export/exportcopy.h"
#include "export/exportjobs.h"
#include "importer/tghostscript.h"
#include "mainwindow/tf_main.h"
#include "metadata/iptcmapping.h"
#include "metadata/txmlinspector.h"
#include "platform/codepage.h"
#include "platform/db/dataset.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ftp/ftpclient.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/paths/writefailure.h"
#include "settings/settingpaths.h"
#include "settings/setupstore.h"
#include "settings/sharedftptarget.h"
#include "settings/tf_setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <stdexcept>

// The first dialog constructed registers itself here; its destructor clears it only if it is the
// registered one.
TF_PresseExport *F_PresseExport = nullptr;

namespace {

// Documents are rendered at the resolution a press picture needs.
constexpr int kRenderDpi = 300;
// The press copy keeps the image library's default JPEG quality.
constexpr int kPressJpegQuality = 80;
// The view shows a copy of at most this long side; zooming in asks for the full picture.
constexpr int kShownLongSide = 2048;
constexpr int kSizeButtons = 8; // B_Size1 … B_Size7 and "Original"

// Key under which the dialog's placement is restored on show and saved on hide.
const QString kSection = QStringLiteral("TF_PresseExport");

// Null unless DS_AlleBilder has an open dataset with at least one row; otherwise the dataset,
// positioned at its current row.
db::Dataset *currentRow()
{
    if (!DM || !DM->DS_AlleBilder.dataset() || !DM->DS_AlleBilder.dataset()->active()
        || DM->DS_AlleBilder.dataset()->isEmpty())
        return nullptr;
    return DM->DS_AlleBilder.dataset();
}

// Yields 0 with no row, a missing field or a NULL value, so a missing B_DATEITYP never counts as a
// text card and a missing B_ID is logged as 0.
int rowInteger(const char *name)
{
    db::Dataset *row = currentRow();
    if (!row)
        return 0;
    const db::Field f = row->findField(QString::fromLatin1(name));
    return f.isValid() && !f.isNull() ? f.asInteger() : 0;
}

// An open failure throws a std::runtime_error naming the path; an opened file is read whole.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            (QStringLiteral("Die Datei kann nicht gelesen werden: ") + path).toStdString());
    return file.readAll();
}

// The first page of a document rendered through the PDF interpreter, as picture bytes.
QByteArray renderFirstPage(const QString &document)
{
    say(1, QStringLiteral("[M03 0017] Start: Bild mit Ghostscript vorbereiten"));
    try {
        TGhostScript gs;
        return gs.FirstPageJpeg(document, kRenderDpi);
    } catch (const std::exception &e) {
        throw std::runtime_error((QStringLiteral("Die Datei kann nicht gelesen werden: ") + document
            + QStringLiteral("\n") + QString::fromUtf8(e.what()))
                                     .toStdString());
    }
}

// Writes the copy; empty when written, else the German cause of the failed write.
QString writeCopy(const QString &path, const QByteArray &bytes)
{
    if (const int error = paths::saveFileAtomically(path, bytes, false)) {
        const QString cause = paths::classifyWriteFailure(path, error, bytes.size()).text();
        say(0,
            QStringLiteral("[W01 00xx] Presse Export: Datei nicht geschrieben: ") + path
                + QStringLiteral(" - ") + cause);
        return cause;
    }
    return QString();
}

void error(const QString &text, QWidget *parent)
{
    dialogs::MessageDlg(text, dialogs::MsgType::Error, dialogs::Buttons::Ok, parent);
}

} // namespace

// Each element looked up while the mapping is applied is read from the global setup section IPTC,
// but only while DB_Bild is connected; otherwise every lookup yields an empty string.
void InjectPressIPTCFromXML(const QDomNode &Node, QList<imaging::IptcEntry> &Iptc)
{
    InjectIPTCFromXML(Node, Iptc, [](const QString &element) {
        return DM && DM->DB_Bild.connected()
            ? GlobalSetupReadString(element, QStringLiteral("IPTC"), QString())
            : QString();
    });
}

// Every record-2 dataset that Mapped sets is removed from Original as a whole, then the mapped
// record-2 entries are appended; record-1 entries of Mapped are dropped. Example: Original 1:90,
// three 2:25, 2:120 and Mapped 1:90, 2:120 give 1:90, the three 2:25, then the mapped 2:120.
QList<imaging::IptcEntry> MergeMappedIPTC(
    const QList<imaging::IptcEntry> &Original, const QList<imaging::IptcEntry> &Mapped)
{
    QSet<int> replaced;
    for (const imaging::IptcEntry &e : Mapped)
        if (e.record == 2)
            replaced.insert(e.dataset);
    QList<imaging::IptcEntry> merged;
    for (const imaging::IptcEntry &e : Original)
        if (e.record != 2 || !replaced.contains(e.dataset))
            merged.append(e);
    for (const imaging::IptcEntry &e : Mapped)
        if (e.record == 2)
            merged.append(e);
    return merged;
}

// The first 2:118 entry gets the marker, converted by codepage::toAnsi; later 2:118 entries keep
// their value. Without one, a new entry is appended.
void SetExportMarker(QList<imaging::IptcEntry> &Iptc, const QString &Marker)
{
    constexpr int kMarkerDataSet = 118;
    const QByteArray value = codepage::toAnsi(Marker);
    for (imaging::IptcEntry &e : Iptc) {
        if (e.record == 2 && e.dataset == kMarkerDataSet) {
            e.value = value;
            return;
        }
    }
    Iptc.append(imaging::IptcEntry { 2, kMarkerDataSet, value });
}

TF_PresseExport::TF_PresseExport(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    // Each of the eight size buttons passes its index to B_SizeClick inside
    // TF_Main::guardedAction.
    for (int i = 0; i < kSizeButtons; ++i)
        connect(SizeButton(i), &QPushButton::clicked, this,
            [this, i] { TF_Main::guardedAction([this, i] { B_SizeClick(i); }); });
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(B_PresseExport, &QToolButton::clicked, this, &TF_PresseExport::ChooseFolder);
    connect(ImageEnView1, &TImageView::selectionChanged, this, [this] { ShowSelectionSize(); });
    connect(ImageEnView1, &TImageView::imageChanged, this, [this] { ShowSelectionSize(); });
    // The view holds a copy of at most kShownLongSide; when it wants full resolution it gets the
    // loaded picture, if one is loaded.
    connect(ImageEnView1, &TImageView::fullResolutionWanted, this, [this] {
        if (!m_picture.isNull())
            ImageEnView1->setFullResolution(m_picture.toQImage());
    });
    // Filtered for Esc, see eventFilter.
    ImageEnView1->installEventFilter(this);
    // False makes the first FormShow read the settings.
    loaded = false;
    say(2, QStringLiteral("[M03 0001] Formular PresseExport erzeugt"));
    if (!F_PresseExport)
        F_PresseExport = this;
}

TF_PresseExport::~TF_PresseExport()
{
    if (F_PresseExport == this)
        F_PresseExport = nullptr;
}

// Indexes 0..6 are the configured sizes and 7 is Original; callers must pass 0..7.
QPushButton *TF_PresseExport::SizeButton(int Index) const
{
    QPushButton *const buttons[kSizeButtons]
        = { B_Size1, B_Size2, B_Size3, B_Size4, B_Size5, B_Size6, B_Size7, B_Size_Original };
    return buttons[Index];
}

int TF_PresseExport::SizeSetting(int Index) const
{
    // Index 7 (Original), any index outside 0..6 and a missing setup give 0, which B_SizeClick
    // takes as keeping the size.
    if (!F_Setup || Index < 0 || Index >= 7)
        return 0;
    QSpinBox *const sizes[7] = { F_Setup->E_Size1, F_Setup->E_Size2, F_Setup->E_Size3,
        F_Setup->E_Size4, F_Setup->E_Size5, F_Setup->E_Size6, F_Setup->E_Size7 };
    return sizes[Index]->value();
}

bool TF_PresseExport::PerUserFolder() const
{
    return F_Setup && F_Setup->CB_PressExportUseLocalFolder->isChecked();
}

void TF_PresseExport::LoadPressExportSettings()
{
    if (!F_Setup)
        return;
    // Per user: the target stored for the current user, defaulting to the export path; a blank
    // stored value leaves the shown target as it was. Shared: the configured press export path.
    if (PerUserFolder()) {
        const QString dir = SetupReadString(
            HKEY_CURRENT_USER, QStringLiteral("PressExport_Dir"), settings::settingPath(settings::PathSetting::Export));
        if (!dir.trimmed().isEmpty())
            ShowTarget(dir);
    } else {
        ShowTarget(settings::settingPath(settings::PathSetting::PressExport));
    }
    QLineEdit *const names[7] = { F_Setup->E_NameSize1, F_Setup->E_NameSize2, F_Setup->E_NameSize3,
        F_Setup->E_NameSize4, F_Setup->E_NameSize5, F_Setup->E_NameSize6, F_Setup->E_NameSize7 };
    for (int i = 0; i < 7; ++i) {
        // A button without a name still says what it makes.
        const QString name = names[i]->text();
        // Example: an unnamed third button with size 800 reads "800 Pixel".
        SizeButton(i)->setText(
            name.isEmpty() ? QString::number(SizeSetting(i)) + QStringLiteral(" Pixel") : name);
    }
    // One marker per line of the setup text; only one empty last entry, from a final line break,
    // is dropped.
    QStringList markers = F_Setup->M_Exportkennung->toPlainText().split(
        QRegularExpression(QStringLiteral("\\r?\\n")));
    if (!markers.isEmpty() && markers.last().isEmpty())
        markers.removeLast();
    CB_Exportkennung->clear();
    CB_Exportkennung->addItems(markers);
    // The first marker is preselected; with none the combo's text is empty and no marker is set on
    // export.
    CB_Exportkennung->setCurrentIndex(markers.isEmpty() ? -1 : 0);
}

int TF_PresseExport::LoadHiRes(const QString &HiDatei)
{
    // A text card has no picture to export.
    if (rowInteger("B_DATEITYP") == 1)
        return 0;
    ClearViews();
    const QByteArray bytes = readFile(HiDatei);
    imaging::Image picture;
    imaging::FileType type = imaging::fileTypeOf(bytes);
    QString source;
    try {
        // An unknown type goes straight to rendering, the same path as a picture the loader
        // rejects.
        if (type == imaging::FileType::Unknown)
            throw imaging::ImagingError(QStringLiteral("no picture"));
        picture = imaging::load(bytes).inMemory();
        // Only a directly loaded picture keeps its path; a rendered document leaves m_source
        // empty, so its export reads no original bytes and carries no EXIF or original IPTC data.
        source = HiDatei;
    } catch (const imaging::ImagingError &) {
        // A document (or anything the picture loader refuses) gets its first page rendered.
        const QByteArray page = renderFirstPage(HiDatei);
        type = imaging::fileTypeOf(page);
        try {
            picture = imaging::load(page).inMemory();
        } catch (const imaging::ImagingError &e) {
            throw std::runtime_error((QStringLiteral("Die Datei kann nicht gelesen werden: ")
                + HiDatei + QStringLiteral("\n") + QString::fromUtf8(e.what()))
                                         .toStdString());
        }
    }
    // Mirrored as its EXIF orientation says, turned by the stored rotation or, when the row
    // stores none, stood up by its orientation as the preview is (a rendered page has no
    // orientation).
    db::Dataset *row = currentRow();
    // Without a current row the stored rotation counts as 0.
    const std::optional<int> stored = row
        ? exportcopy::StoredTurnOf(row->findField(QStringLiteral("B_ROTATION")))
        : std::optional<int>(0);
    picture
        = picture
              .oriented(picture.orientation(), exportcopy::CopyTurn(stored, picture.orientation()))
              .inMemory();
    m_picture = picture;
    m_source = source;
    // Example: a 6000×4000 picture is shown at about 2048×1365 while the view is told the full
    // 6000×4000; B_SizeClick crops m_picture with the view's selection unchanged, so the selection
    // is in full-picture pixels.
    const imaging::Image shown = std::max(picture.width(), picture.height()) > kShownLongSide
        ? picture.scaledToLongSide(kShownLongSide, imaging::Image::Filter::Linear)
        : picture;
    ImageEnView1->setPicture(shown.toQImage(), QSize(picture.width(), picture.height()));
    ShowSelectionSize();
    return int(type);
}

void TF_PresseExport::ShowSelectionSize()
{
    // Edit1 and Edit2 show width and height of the selection, or of the whole picture without one;
    // both are blank when the view is empty.
    QSize size = ImageEnView1->hasSelection() ? ImageEnView1->selection().size()
                                              : ImageEnView1->pictureSize();
    if (ImageEnView1->isEmpty())
        size = QSize();
    Edit1->setText(size.isValid() ? QString::number(size.width()) : QString());
    Edit2->setText(size.isValid() ? QString::number(size.height()) : QString());
}

void TF_PresseExport::ClearViews()
{
    // Empties the view and the picture state, so a size click without a new LoadHiRes exports
    // nothing.
    ImageEnView1->clear();
    m_picture = imaging::Image();
    m_source.clear();
    ShowSelectionSize();
}

void TF_PresseExport::ShowTarget(const QString &Target)
{
    // m_storedTarget keeps the full target, including a password, for TargetText and B_SizeClick
    // to unmask the shown text against.
    m_storedTarget = Target;
    // An FTP target's password is not shown on the screen. A shared target without one shows
    // so, for the user to type his own.
    E_PresseExport->setText(
        FTPTargetWithoutPassword(Target) == Target ? Target : SetupLogValue(Target));
    // Its start (scheme, user and the masked password) is what tells a target apart.
    E_PresseExport->setCursorPosition(0);
}

QString TF_PresseExport::TargetText() const
{
    const QString shown = E_PresseExport->text().trimmed();
    // If the field still shows the masked stored target, the stored one is returned; otherwise
    // what was typed, with any password removed.
    return UnmaskFTPTarget(shown, m_storedTarget).value_or(FTPTargetWithoutPassword(shown));
}

void TF_PresseExport::ChooseFolder()
{
    // The chosen folder only replaces the field; m_storedTarget changes on export or hide.
    const QString chosen = dialogs::DialogService::instance().chooseFolder(
        QStringLiteral("Export nach"), E_PresseExport->text(), this);
    if (!chosen.isEmpty())
        E_PresseExport->setText(chosen);
}

void TF_PresseExport::B_SizeClick(int Index)
{
    const int width = SizeSetting(Index);
    const std::optional<QString> typed
        = FTPTargetToUse(E_PresseExport->text().trimmed(), m_storedTarget, this);
    // No target from FTPTargetToUse ends the click with nothing done.
    if (!typed)
        return;
    const QString target = *typed;
    // A password asked for stays with the target as the field shows it.
    m_storedTarget = target;

    // Whatever ends the export, a standing FTP connection is closed.
    bool ftpOpen = false;
    // The guard's destructor runs on every exit from here, including an exception, and disconnects
    // only when this click opened the connection.
    struct CloseFtp
    {
        bool &open;
        ~CloseFtp()
        {
            if (open && F_Main && F_Main->FTP_Upload && F_Main->FTP_Upload->isConnected()) {
                F_Main->FTP_Upload->disconnect();
                say(1, QStringLiteral("[M01 0144] FTP Disconnect"));
            }
        }
    } closeFtp { ftpOpen };

    if (IsFTPTarget(target) && F_Main) {
        QString serverpfad, reason;
        if (!F_Main->ConnectFTPTarget(target, serverpfad, reason)) {
            error(QStringLiteral("Die FTP-Verbindung ist fehlgeschlagen.\n") + reason, this);
            return;
        }
        ftpOpen = true;
        // A failed directory change returns after the connection was opened, so the guard
        // disconnects.
        if (!F_Main->ChangeFTPDir(serverpfad)) {
            say(0, QStringLiteral("[E01 0028] FTP Verzeichniswechsel fehlgeschlagen"));
            error(QStringLiteral("Der FTP-Ordner \"") + serverpfad
                    + QStringLiteral("\" kann nicht angelegt oder geöffnet werden."),
                this);
            return;
        }
    }
    // A local target must be an existing folder; an open FTP connection skips this check.
    if (!ftpOpen && (target.isEmpty() || !QFileInfo(target).isDir())) {
        error(QStringLiteral("Das Exportverzeichnis existiert nicht"), this);
        return;
    }
    // The target is checked, and an FTP connection opened, even when no picture is loaded; the
    // click then ends here.
    if (m_picture.isNull())
        return;

    imaging::Image picture = m_picture;
    if (ImageEnView1->hasSelection()) {
        const QRect r = ImageEnView1->selection();
        picture = picture.cropped(r.x(), r.y(), r.width(), r.height());
    }
    // Width 0 keeps the size. Example: a 1200×800 selection for 800 pixels becomes 800×533
    // (800·800/1200 rounded); a selection exactly 800 wide is refused, since it must be wider.
    if (width > 0) {
        if (picture.width() <= width) {
            error(QStringLiteral("Das Bild oder der Bildausschnitt ist zu klein für die gewählte "
                                 "Exportvariante"),
                this);
            return;
        }
        const int height = std::max(1,
            int(std::lround(double(picture.height()) * double(width) / double(picture.width()))));
        picture = picture.resized(width, height, imaging::Image::Filter::Cubic);
    }

    QByteArray jpeg;
    try {
        // The original is read again at export time; a read failure falls to the catch below.
        const QByteArray source = m_source.isEmpty() ? QByteArray() : readFile(m_source);
        // The picture's own IPTC data (keywords, caption, city ...) goes along; what the XML
        // document maps replaces the datasets it sets.
        QList<imaging::IptcEntry> original;
        if (!source.isEmpty()) {
            try {
                original = imaging::readMetadata(source).iptc;
            } catch (const imaging::ImagingError &) {
                original.clear(); // a damaged block: only the mapped values
            }
        }
        // The mapped texts follow the character set the original declares (record 1).
        QList<imaging::IptcEntry> mapped;
        // Mapped starts with the original's record-1 entries; MergeMappedIPTC appends only record
        // 2 of it, so the original's record-1 entries end up in the copy once.
        for (const imaging::IptcEntry &e : original)
            if (e.record == 1)
                mapped.append(e);
        // The XML mapping applies only when the inspector exists and the current XSD row has an
        // XS_ID above 0.
        if (F_Main && F_Main->XMLInspector1 && DM && DM->IBDS_CurrentXSD.active()
            && !DM->IBDS_CurrentXSD.isEmpty()
            && DM->IBDS_CurrentXSD.fieldByName(QStringLiteral("XS_ID")).asInteger() > 0) {
            const QDomDocument document = F_Main->XMLInspector1->document();
            if (!document.isNull())
                InjectPressIPTCFromXML(document.documentElement(), mapped);
        }
        QList<imaging::IptcEntry> iptc = MergeMappedIPTC(original, mapped);
        // An empty marker text leaves dataset 2:118 as merged.
        if (!CB_Exportkennung->currentText().isEmpty())
            SetExportMarker(iptc, CB_Exportkennung->currentText());
        // The copy keeps the original's EXIF data (upright, its own size) and gets the IPTC list.
        jpeg = imaging::writeExportMetadata(picture.toJpeg(kPressJpegQuality), source, iptc);
    } catch (const std::exception &e) {
        error(QStringLiteral("Das Bild kann nicht gespeichert werden.\n")
                + QString::fromUtf8(e.what()),
            this);
        return;
    }

    // The main window's new name for the picture wins, else the source file's name; either is then
    // made safe and turned into the copy's name.
    QString exportName = F_Main ? F_Main->ThisPictureNewFileName() : QString();
    if (exportName.isEmpty())
        exportName = QFileInfo(m_source).fileName();
    exportName = exportcopy::CopyFileName(paths::safeFileName(exportName), false);
    const QString id = QString::number(rowInteger("B_ID"));

    // ftpOpen is only true when F_Main existed to connect, so the upload below can use it.
    if (ftpOpen) {
        // The JPEG goes to a unique temporary file first, which the RemoveFile guard deletes on
        // every exit, and is then uploaded under the export name.
        const QString local = paths::uniqueTempFile(exportName);
        struct RemoveFile
        {
            QString path;
            ~RemoveFile() { QFile::remove(path); }
        } removeLocal { local };
        QString reason;
        if (const QString cause = writeCopy(local, jpeg); !cause.isEmpty()) {
            error(QStringLiteral("Die Kopie kann nicht geschrieben werden: ") + local
                    + QLatin1Char('\n') + cause,
                this);
            return;
        }
        if (!F_Main->UploadFTPFile(local, exportName, reason)) {
            error(
                QStringLiteral("Das Bild kann nicht auf den FTP-Server geladen werden.\n") + reason,
                this);
            return;
        }
        say(1, QStringLiteral("[M01 0140] Bild ID: ") + id + QStringLiteral(" exportiert (FTP)"));
    } else {
        // GetExportFileName decides the final path from the target folder and the export name; its
        // log lines go to say at level 2.
        const QString file = GetExportFileName(
            paths::withTrailingDelimiter(QDir::fromNativeSeparators(target)) + exportName,
            [](const QString &line) { say(2, line); });
        if (const QString cause = writeCopy(file, jpeg); !cause.isEmpty()) {
            error(QStringLiteral("Die Datei kann nicht geschrieben werden: ") + file
                    + QLatin1Char('\n') + cause,
                this);
            return;
        }
        say(1, QStringLiteral("[M01 0141] Bild ID: ") + id + QStringLiteral(" exportiert"));
    }
    // Only success clears the picture and accepts the dialog; each failure above keeps the dialog
    // open with the picture loaded.
    ClearViews();
    done(QDialog::Accepted);
}

void TF_PresseExport::FormShow()
{
    RestoreFormPlacement(this, kSection);
    // Settings are read on the first show only; later shows keep the target, labels and markers as
    // they are.
    if (!loaded) {
        LoadPressExportSettings();
        loaded = true;
    }
    ShowSelectionSize();
}

void TF_PresseExport::FormHide()
{
    SaveFormPlacement(this, kSection);
    // The per-user target is saved from the field, unmasked, to the current user's
    // PressExport_Dir.
    if (PerUserFolder()) {
        m_storedTarget = TargetText();
        SetupWriteString(HKEY_CURRENT_USER, QStringLiteral("PressExport_Dir"), m_storedTarget);
    } else if (F_Setup) {
        // A password typed into the shared FTP target stays with this user, in his own
        // settings; the shared setting keeps the target alone.
        const QString typed = TargetText();
        const QString shared = settings::settingPath(settings::PathSetting::PressExport);
        // Only a typed target that differs from the shared one but matches it without the password
        // counts as a typed password.
        if (typed != shared && FTPTargetWithoutPassword(typed) == FTPTargetWithoutPassword(shared)) {
            KeepFTPTargetPassword(typed, OwnFTPTargetKey(QStringLiteral("E_ExportPresse")));
            F_Setup->setSettingPath(settings::PathSetting::PressExport, typed);
            m_storedTarget = typed;
        }
    }
}

void TF_PresseExport::showEvent(QShowEvent *event)
{
    // Spontaneous show and hide events come from the window system, such as minimizing and
    // restoring, and neither reload nor save the settings.
    if (!event->spontaneous())
        TF_Main::guardedAction([this] { FormShow(); });
    QDialog::showEvent(event);
}

void TF_PresseExport::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        TF_Main::guardedAction([this] { FormHide(); });
    QDialog::hideEvent(event);
}

bool TF_PresseExport::eventFilter(QObject *watched, QEvent *event)
{
    // Esc in the view removes the selection (and does not close the dialog).
    if (watched == ImageEnView1 && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        ImageEnView1->clearSelection();
        ShowSelectionSize();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
