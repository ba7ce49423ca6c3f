/*
 * Turns one file under import into what the catalogue row needs. ImportPicture::open reads the
 * file once through one descriptor: whole into Bytes for a picture, only its 64 KiB head
 * otherwise, with the descriptor kept open. DescribePicture and PreparePictureImageEn use those
 * bytes for the date, keywords and preview, and PreparePictureOther uses the kept descriptor for
 * video frames and PDF pages. PreparePicture does the same work ahead, collecting log lines and
 * any error in a PreparedPicture. PreparePictureImageEn later replays those lines and takes the
 * description. UpdateMetaDataFromFile then applies the ".TXT" and ".xml" companions found beside
 * the source.
 */
#include "importer/pictureimport.h"

#include "importer/importerrors.h"
#include "importer/tghostscript.h"
#include "metadata/picturedataxml.h"
#include "platform/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/modules/modules.h"
#include "platform/paths/paths.h"
#include "platform/video/video.h"
#include "session/session.h"
#include "settings/tf_setup.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSlider>
#include <QSpinBox>
#include <QStringDecoder>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <utility>

namespace {

// Bytes read first to tell the file type; a file of unknown type is never read beyond them.
constexpr qint64 HeadSize = 64 * 1024;

// The session's default picture date, used when the EXIF date does not convert; 0 without a
// session or with an invalid date.
TDateTime panelDate()
{
    const QDate date = CurrentSession ? CurrentSession->DefaultPictureDate() : QDate();
    return date.isValid() ? toTDateTime(date) : 0;
}

} // namespace

// --- The file ---------------------------------------------------------------------------------

namespace {

// Raises the plain file error: the file cannot be taken at all.
[[noreturn]] void notTaken(const QString &Text, const QString &File)
{
    throw EFileError(Text + File);
}

// Raises the subclass, so a caller can tell a name now leading elsewhere apart from an unreadable
// file.
[[noreturn]] void replaced(const QString &Text, const QString &File)
{
    throw EFileReplacedError(Text + File);
}

} // namespace

// Refusals are checked before the descriptor, so a link or non-regular file is reported as
// replaced, never as unreadable.
void ImportPicture::open(const QString &File, const OpenOptions &Options)
{
    FileName = File;
    importsteps::reached("opening");
    struct stat st {};
    paths::PlainFileRefusal refusal = paths::PlainFileRefusal::None;
    const int fd = paths::openPlainFile(File, Options.NoFollow, &st, &refusal);
    if (refusal == paths::PlainFileRefusal::Link)
        replaced(QStringLiteral("Datei ist eine Verknüpfung und wird nicht importiert: "), File);
    if (refusal == paths::PlainFileRefusal::NotRegular)
        replaced(QStringLiteral("Keine reguläre Datei, wird nicht importiert: "), File);
    if (fd < 0)
        notTaken(QStringLiteral("Datei kann nicht gelesen werden: "), File);
    // The descriptor is owned here: any throw before the end of open closes it. Only a file of
    // unknown type keeps it in Handle; for a picture it closes when open returns and descriptor()
    // then gives -1.
    auto handle = std::shared_ptr<const int>(new int(fd), [](const int *p) {
        ::close(*p);
        delete p;
    });
    // Device and inode of the opened file; Expected is only compared when it is known.
    Identity = { quint64(st.st_dev), quint64(st.st_ino) };
    if (Options.Expected.known() && !(Identity == Options.Expected))
        replaced(QStringLiteral("Datei wurde nach dem Auflisten ersetzt und wird nicht importiert: "),
            File);
    // Nanoseconds since the epoch, e.g. 1 s and 5 ns give 1000000005; stillCurrent compares
    // against this value.
    ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    importsteps::reached("opened");

    // Retries reads cut short by a signal; any other read error rejects the file, and 0 means end
    // of file.
    const auto readAt = [&](char *data, qint64 size, qint64 offset) {
        for (;;) {
            const ssize_t n = ::pread(fd, data, size_t(size), off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                notTaken(QStringLiteral("Datei kann nicht gelesen werden: "), File);
            return qint64(n);
        }
    };
    QByteArray head(HeadSize, Qt::Uninitialized);
    // The head shrinks to what was read, so a 10-byte file gives a 10-byte head.
    head.truncate(readAt(head.data(), HeadSize, 0));
    Type = imaging::fileTypeOf(head);
    if (Type == imaging::FileType::Unknown) {
        Size = qint64(st.st_size);
        Handle = std::move(handle);
        return;
    }
    // The whole file goes into one buffer of its size: the checksum, the decoder and the archive
    // copy all read these bytes, and none of them may pay for a second copy of a large file.
    Bytes = QByteArray(std::max(qint64(st.st_size), qint64(head.size())), Qt::Uninitialized);
    std::memcpy(Bytes.data(), head.constData(), size_t(head.size()));
    qint64 filled = head.size();
    // Reads until pread returns 0, not just up to the stat size. For a 100000-byte file the buffer
    // fills exactly, grows by 65536, the next read gives 0, and the truncate below drops the spare
    // bytes.
    for (;;) {
        if (filled == Bytes.size()) {
            // A file still growing: what was appended belongs to it as well.
            Bytes.resize(Bytes.size() + (1 << 16));
        }
        const qint64 n = readAt(Bytes.data() + filled, Bytes.size() - filled, filled);
        if (n == 0)
            break;
        filled += n;
    }
    Bytes.truncate(filled);
    Size = filled;
    try {
        Metadata = imaging::readMetadata(Bytes);
    } catch (const imaging::ImagingError &) {
        Metadata = {}; // damaged metadata: the picture is imported without it
    }
}

// A picture is summed from its bytes in memory; anything else through its open descriptor, or by
// name only when no descriptor is held.
QString ImportPicture::checksum() const
{
    if (isPicture())
        return imaging::md5Hex(Bytes);
    return Handle ? imaging::md5HexOfDescriptor(*Handle) : imaging::md5HexOfFile(FileName);
}

// Falls back to the defaults 300 and 50 when the setup window does not exist.
PreviewSettings CurrentPreviewSettings()
{
    PreviewSettings s;
    if (F_Setup) {
        s.MaxPicSize = F_Setup->SE_MaxPicSize->value();
        s.JpegQuality = F_Setup->S_JPEGQuality->value();
    }
    return s;
}

// --- Previews -------------------------------------------------------------------------------

namespace {

// Makes a preview by the given settings; log lines go to Log. False when it failed (the stream
// is then empty).
template<typename Make>
bool makePreview(int width, int height, const PreviewSettings &s, QByteArray &BildStream,
    const LogFunction &Log, const Make &make)
{
    // The factor is logged only with known dimensions, e.g. 6000 by 4000 at 300 gives 20; the
    // preview is made either way.
    if (width > 0 && height > 0) {
        const double factor = double(std::max(width, height)) / s.MaxPicSize;
        Log(2,
            QStringLiteral("[M01 0012] Bildgrößenfaktor für Vorschaubild festlegen: ")
                + QString::number(factor));
    }
    try {
        const imaging::Image preview = make(s.MaxPicSize);
        Log(2,
            QStringLiteral("[M01 0015] LoRes mit ") + QString::number(s.MaxPicSize)
                + QStringLiteral(" Pixeln erzeugt"));
        BildStream = preview.toJpeg(s.JpegQuality);
        return true;
    } catch (const imaging::ImagingError &) {
        BildStream.clear();
        Log(0, QStringLiteral("[E01 0022] Fehler beim schreiben des Streams / Resample2Defaults"));
        return false;
    }
}

// A picture whose header cannot be decoded keeps width and height 0, which only skips the factor
// line.
bool previewOfBytes(const QByteArray &FileBytes, const PreviewSettings &s, QByteArray &BildStream,
    int Rotation, int Orientation, const LogFunction &Log)
{
    int width = 0;
    int height = 0;
    try {
        const imaging::Image header = imaging::load(FileBytes);
        width = header.width();
        height = header.height();
    } catch (const imaging::ImagingError &) {
    }
    return makePreview(width, height, s, BildStream, Log,
        [&](int size) { return imaging::preview(FileBytes, size, Rotation, Orientation); });
}

// Adapts the global say to the LogFunction shape the preview helpers take.
void sayNow(int Level, const QString &Text) { say(Level, Text); }

} // namespace

// A failed preview also restores the busy cursor, since the import goes on without one.
void Resample2Defaults(
    const QByteArray &FileBytes, QByteArray &BildStream, int Rotation, int Orientation)
{
    if (!previewOfBytes(
            FileBytes, CurrentPreviewSettings(), BildStream, Rotation, Orientation, sayNow))
        QApplication::restoreOverrideCursor();
}

void Resample2Defaults(const imaging::Image &Picture, QByteArray &BildStream, int Rotation)
{
    const bool made = makePreview(Picture.width(), Picture.height(), CurrentPreviewSettings(),
        BildStream, sayNow, [&](int size) {
            // The decoded picture's own orientation is applied first, then it is scaled so its
            // longer side matches the setting.
            return Picture.oriented(Picture.orientation(), Rotation).scaledToLongSide(size);
        });
    if (!made)
        QApplication::restoreOverrideCursor();
}

void DescribePicture(const ImportPicture &Picture, const PreviewSettings &Settings,
    PictureDescription &Out, const LogFunction &Log)
{
    const QString &file = Picture.FileName;
    Log(1, QStringLiteral("[M01 0009] Bild vorbereiten (EXIF und IPTC auslesen): ") + file);

    // Camera raw files keep their embedded preview as it is.
    const int orientation
        = Picture.Type != imaging::FileType::Raw ? Picture.Metadata.orientation : 0;
    const int rotation = imaging::orientationTurn(orientation);
    if (rotation == 270)
        Log(2, QStringLiteral("[M01 0010] Bild automatisch gedreht 270°: ") + file);
    else if (rotation == 90)
        Log(2, QStringLiteral("[M01 0011] Bild automatisch gedreht 90°: ") + file);
    else if (rotation == 180)
        Log(2, QStringLiteral("[M01 xxxx] Bild automatisch gedreht 180°: ") + file);
    if (imaging::orientationMirrors(orientation))
        Log(2, QStringLiteral("[M01 xxxx] Bild automatisch gespiegelt: ") + file);

    try {
        // On a date that does not convert, PicDate keeps what Out held and DateInvalid tells the
        // caller to use the panel date.
        Out.PicDate = ExifDateToDateTime(Picture.Metadata.dateTaken, Log);
    } catch (const EConvertError &) {
        Log(0, QStringLiteral("[E01 0003] ungültiges Bilddatum, durch Vorgabe ersetzt: ") + file);
        Out.DateInvalid = true;
    }

    Out.Keywords = IptcKeywordText(Picture.Metadata);
    Log(2, QStringLiteral("[M01 0013] Stichworte aus IPTC-Header eingetragen: ") + file);

    Out.PreviewFailed = !previewOfBytes(
        Picture.Bytes, Settings, Out.Preview, rotation, orientation, Log);
    Out.Rotation = rotation;
    // The settings are stored so stillCurrent can reject a description made with other preview
    // settings.
    Out.Settings = Settings;
    Out.Described = true;
}

int PreparePictureImageEn(const ImportPicture &Picture, TDateTime &PicDate, QString &Stichworte,
    QByteArray &PicStream, PreparedPicture *Prepared)
{
    PictureDescription described;
    // A preparation counts only once it was described; otherwise the file is described now,
    // logging straight away.
    PictureDescription &d = Prepared && Prepared->Description.Described
        ? Prepared->Description
        : described;
    if (&d == &described) {
        DescribePicture(Picture, CurrentPreviewSettings(), d, sayNow);
    } else {
        // Prepared ahead on a worker: its lines are written now, in the order they were said.
        for (const auto &[level, text] : std::as_const(Prepared->Log))
            say(level, text);
        // Cleared so a second call with the same preparation does not write its lines again.
        Prepared->Log.clear();
    }
    // An invalid date takes the panel date; a missing one (0) leaves PicDate as the caller set it.
    if (d.DateInvalid)
        PicDate = panelDate();
    else if (d.PicDate != 0)
        PicDate = d.PicDate;
    Stichworte += d.Keywords;
    // The preview is moved out, so the preparation's own preview is empty afterwards.
    PicStream = std::move(d.Preview);
    if (d.PreviewFailed)
        QApplication::restoreOverrideCursor();
    return d.Rotation;
}

namespace {

// A stage that failed is no failure of the picture: the import copies the file itself and
// reports what fails there; bytes given away already are read again then.
void failedStage(PreparedPicture &p)
{
    // Recorded only once the picture's bytes were handed to the copy: Error makes stillCurrent
    // false, so the file is prepared again and read anew. Bytes still held, non-pictures or an
    // earlier error leave it unchanged.
    if (p.Picture.isPicture() && p.Picture.Bytes.isEmpty() && !p.Error)
        p.Error = std::current_exception();
}

} // namespace

PreparedPicture PreparePicture(const QString &File, const PreviewSettings &Settings,
    bool WithChecksum, const OpenOptions &Options, const StagingPlan &Staging)
{
    PreparedPicture p;
    p.Options = Options;
    try {
        p.Picture.open(File, Options);
        const bool picture = p.Picture.isPicture();
        // The checksum is taken before staging, which may take the picture's bytes away.
        if (WithChecksum && picture)
            p.Checksum = p.Picture.checksum();
        if (picture) {
            DescribePicture(p.Picture, Settings, p.Description,
                [&p](int Level, const QString &Text) { p.Log.append({ Level, Text }); });
        }
        if (Staging.Stage) {
            try {
                QByteArray md5;
                qint64 written = -1;
                // The copy takes the bytes; the import needs only the description.
                QByteArray *release
                    = picture && p.Description.Described ? &p.Picture.Bytes : nullptr;
                p.Staged = StageCopy(File, Staging.Move, picture ? &p.Picture.Bytes : nullptr,
                    p.Picture.descriptor(), Staging.Folder, Staging.RecordFolder,
                    picture ? nullptr : &md5, &written, release);
                if (!picture) {
                    // What reached the archive is what the row describes.
                    p.Picture.Size = written;
                    if (WithChecksum)
                        p.Checksum = QString::fromLatin1(md5);
                }

            } catch (const std::exception &) {
                failedStage(p);
            }
        }
        // A non-picture not staged, or whose stage failed, is summed from its descriptor here.
        if (WithChecksum && !picture && p.Checksum.isEmpty())
            p.Checksum = p.Picture.checksum();
    } catch (...) {
        // Any failure, including open's refusals, is kept to be raised where the import meets this
        // file.
        p.Error = std::current_exception();
    }
    return p;
}

void FinishStaging(PreparedPicture &Prepared)
{
    // Nothing to do without a staged copy or once it was flushed; a second call returns at once.
    if (!Prepared.Staged.valid() || Prepared.Staged.flushed())
        return;
    try {
        Prepared.Staged.flush();
    } catch (const std::exception &) {
        failedStage(Prepared);
    }
}

bool PreparedPicture::stillCurrent(const PreviewSettings &Settings) const
{
    if (Error)
        return false; // a file that could not be read is tried again, now
    // The name must still lead to the very file that was read, unchanged.
    struct stat st {};
    // lstat, so a link now in the name's place is no regular file and counts as changed.
    if (::lstat(QFile::encodeName(Picture.FileName).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const FileIdentity now { quint64(st.st_dev), quint64(st.st_ino) };
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (!(now == Picture.Identity) || modified != Picture.ModifiedNs
        || (Picture.isPicture() && qint64(st.st_size) != Picture.Size))
        return false;
    // Preview settings only matter when a description was made, so a non-picture ignores them.
    return !Description.Described || Description.Settings == Settings;
}

ExifPosition ReadExifPosition(const ImportPicture &Picture)
{
    try {
        return ExifPositionOf(Picture.Metadata.gps);
    } catch (const std::exception &) {
        return {};
    }
}

namespace {

// Reads up to size bytes at offset from the descriptor.
qint64 readAt(int fd, char *data, qint64 size, qint64 offset)
{
    for (;;) {
        const ssize_t n = ::pread(fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        return qint64(n);
    }
}

// A private copy of what the descriptor holds, for a reader in another process (the PDF
// renderer): a file in the process's own temporary folder that nobody else can replace.
QString privateCopyOf(int fd, const QString &name)
{
    const QString copy = paths::uniqueTempFile(name);
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileError(QStringLiteral("Datei kann nicht gelesen werden: ") + name);
    QByteArray block(1 << 20, Qt::Uninitialized);
    // Copies in 1 MiB blocks; a read error or short write removes the partial copy before raising.
    for (qint64 offset = 0;;) {
        const qint64 n = readAt(fd, block.data(), block.size(), offset);
        if (n < 0 || (n > 0 && out.write(block.constData(), n) != n)) {
            out.remove();
            throw EFileError(QStringLiteral("Datei kann nicht gelesen werden: ") + name);
        }
        if (n == 0)
            break;
        offset += n;
    }
    out.close();
    return copy;
}

} // namespace

int PreparePictureOther(const ImportPicture &Picture, TDateTime &PicDate, QString &Stichworte,
    QByteArray &PicStream)
{
    Q_UNUSED(Stichworte);
    const QString &BildDatei = Picture.FileName;
    // Everything below reads the file that was opened and checked, through its descriptor: a
    // file put in the name's place meanwhile is never looked at.
    const int fd = Picture.descriptor();
    // Only a file opened as a non-picture holds a descriptor; anything else is refused here.
    if (fd < 0)
        throw EFileError(QStringLiteral("Datei kann nicht gelesen werden: ") + BildDatei);
    // A video: one frame, scaled like any preview.
    try {
        // Every file is tried as a video first; only after that fails is it looked at as a PDF.
        const imaging::Image frame = video::grabFrame(fd, BildDatei);
        if (CurrentSession)
            CurrentSession->VideoConnected = true;
        Resample2Defaults(frame, PicStream, 0);
        // The modification time of the open file, as it was when it was opened.
        PicDate = toTDateTime(
            QDateTime::fromMSecsSinceEpoch(Picture.ModifiedNs / 1000000).toLocalTime());
        return 3;
    } catch (const modules::ModuleError &e) {
        // An incomplete installation: said once, then the file is handled as no video.
        static bool told = false;
        say(0, e.text());
        if (!std::exchange(told, true))
            dialogs::MessageDlg(e.text(), dialogs::MsgType::Error, dialogs::Buttons::Ok);
    } catch (const std::exception &) {
        say(1, QStringLiteral("[W01 0003] No Videofile: ") + BildDatei);
    }
    say(0, QStringLiteral("[W01 0002] PreparePictureOther"));

    // A PDF document: its first page. Only files that are one reach the interpreter.
    char head[5] = {};
    // A file shorter than the five marker bytes is no PDF.
    const bool isPdf = readAt(fd, head, 5, 0) == 5 && std::memcmp(head, "%PDF-", 5) == 0;
    if (!isPdf) {
        say(1, QStringLiteral("[W01 0001] Bild kann nicht mit Ghostscript aufbereitet werden: ")
                + BildDatei);
        QApplication::restoreOverrideCursor();
        throw EFileError(QStringLiteral("Dateiformat wird nicht unterstützt: ") + BildDatei);
    }
    // A private, unique page file: the document's own name may hold "%", which the interpreter
    // would read as a format of its output name.
    const QString page = paths::uniqueTempFile(QStringLiteral("seite.jpg"));
    QString document;
    try {
        // The renderer is a process of its own: it reads a private copy of the opened file.
        document = privateCopyOf(fd, QStringLiteral("dokument.pdf"));
        TGhostScript gs;
        say(1, QStringLiteral("[M01 0017] Start - Bild mit Ghostscript vorbereiten: ") + BildDatei);
        gs.ExtractJpgFromPDF(page, document, 1, 72, 72);
        QFile::remove(document);
        const imaging::Image rendered = imaging::loadFile(page).inMemory();
        QFile::remove(page);
        const PreviewSettings s = CurrentPreviewSettings();
        // The larger of the two ratios, so both sides fit: a 612 by 792 page at 300 gives f 2.64
        // and 232 by 300 pixels.
        const double f = std::max(double(rendered.width()) / s.MaxPicSize,
            double(rendered.height()) / s.MaxPicSize);
        try {
            // Each side stays at least 1 pixel even for an extremely narrow page.
            PicStream = rendered
                            .resized(std::max(1, int(std::lround(rendered.width() / f))),
                                std::max(1, int(std::lround(rendered.height() / f))),
                                imaging::Image::Filter::Linear)
                            .toJpeg(s.JpegQuality);
        } catch (const imaging::ImagingError &) {
            say(0,
                QStringLiteral(
                    "[E01 0023] Fehler beim schreiben des Streams / PreparePictureOther"));
        }
        say(1, QStringLiteral("[M01 0017] Bild mit Ghostscript vorbereitet: ") + BildDatei);
        return 2;
    } catch (...) {
        QFile::remove(page);
        if (!document.isEmpty())
            QFile::remove(document);
        say(1, QStringLiteral("[W01 0001] Bild kann nicht mit Ghostscript aufbereitet werden: ")
                + BildDatei);
        QApplication::restoreOverrideCursor();
        throw;
    }
}

// --- Companion files ------------------------------------------------------------------------

QString CompanionFile(const QString &Datei, const QString &Extension)
{
    const QFileInfo info(Datei);
    // completeBaseName drops only the last extension: "a.b.jpg" looks for "a.b.TXT".
    const QString wanted = info.completeBaseName() + Extension;
    const QDir dir = info.absoluteDir();
    // Hidden files count too; the first name in the listing that matches without regard to case is
    // taken.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

QByteArray ReadCompanionFile(const QString &File)
{
    try {
        return paths::readPlainFile(File, MaxCompanionSize);
    } catch (const std::runtime_error &e) {
        // The reason keeps its text but becomes a file error, the type the import reports per
        // file.
        throw EFileError(QString::fromUtf8(e.what()));
    }
}

QString DecodeTextFile(const QByteArray &Bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(Bytes);
    if (!utf8.hasError())
        return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    return codepage::fromAnsi(Bytes);
}

void UpdateMetaDataFromFile(const QString &Datei, TDateTime &NeuDatum, QString &NeuBildname,
    QString &NeuStichwort, QStringList &Applied)
{
    // The folder is only searched with the setting on: it may hold thousands of pictures.
    const bool txtOn = F_Setup && F_Setup->CB_TXTforMeta->isChecked();
    const QString txt = txtOn ? CompanionFile(Datei, QStringLiteral(".TXT")) : QString();
    if (!txt.isEmpty()) {
        std::optional<QByteArray> bytes;
        try {
            bytes = ReadCompanionFile(txt);
        } catch (const EFileError &e) {
            say(0, QStringLiteral("[E01 0030] Schlagwortdatei nicht gelesen: ")
                    + QString::fromUtf8(e.what()));
        }
        if (bytes) {
            QString content = DecodeTextFile(*bytes);
            // Lines are normalised to CRLF with one trailing CRLF: "a\nb\n" and "a\r\nb" both give
            // "a\r\nb\r\n".
            content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            QStringList lines = content.split(QLatin1Char('\n'));
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
            // Appended after ", " to keywords already there, e.g. from IPTC.
            NeuStichwort = NeuStichwort.isEmpty() ? text : NeuStichwort + QStringLiteral(", ") + text;
            Applied.append(txt);
            say(2, QStringLiteral("[M01 0114] Stichwort aus TXT Datei eingefügt: ") + txt);
        }
    }

    // Read after the text file, so non-empty XML keywords replace everything gathered so far, the
    // text file's lines included.
    const bool xmlOn = F_Setup && F_Setup->CB_XMLforMeta->isChecked();
    const QString xml = xmlOn ? CompanionFile(Datei, QStringLiteral(".xml")) : QString();
    if (!xml.isEmpty()) {
        try {
            const std::unique_ptr<IXMLXmlType> doc = LoadPictureDataXml(xml);
            IXMLPictureType &picture = doc->picture();
            try {
                const QDateTime date = picture.date();
                if (date.isValid())
                    NeuDatum = toTDateTime(date);
            } catch (const PictureDataXmlError &) {
                // A date that does not convert leaves the picture date as it was.
            }
            // A name or keywords made only of blanks leave the current values as they are.
            if (!picture.picturename().trimmed().isEmpty())
                NeuBildname = picture.picturename();
            if (!picture.keywords().trimmed().isEmpty())
                NeuStichwort = picture.keywords();
            Applied.append(xml);
            say(2, QStringLiteral("[M01 0114] Metadaten aus XML Datei eingefügt: ") + xml);
        } catch (const std::exception &) {
            say(2, QStringLiteral("[M01 0117] XML Datei fehlerhaft ") + xml);
        }
    }
}
