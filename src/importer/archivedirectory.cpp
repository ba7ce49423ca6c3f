/*
 * Manages the archive's picture folders on disk and their rows in the catalogue. GetArchivDir
 * chooses where new pictures go: the active directory, or a fresh folder and row when none is
 * active, when the next picture would pass 90 % of the media size, or when a new one is forced,
 * the old directory then being finalized first. PlacePicture asks PlanPlacement whether a picture
 * is moved, kept, copied or the user is asked, and publishes the archive copy from a staged copy
 * or straight from the source. FinalizeDirectory writes low-resolution previews and an HTML index
 * into the folder, then stores the pictures' date range, folder size and file count in the row.
 */
#include "archivedirectory.h"

#include "database/tdm.h"
#include "importer/importerrors.h"
#include "importer/picturemetadata.h"
#include "importer/placement.h"
#include "importer/tf_alternativeplacesdialog.h"
#include "importer/tf_msgfinalizedir.h"
#include "platform/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/paths/writefailure.h"
#include "session/session.h"
#include "settings/settingpaths.h"
#include "settings/tf_setup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSpinBox>

#include <algorithm>

namespace archive {

namespace {

// Caps the rows ArchiveIndexHtml writes into one index page.
constexpr int MaxIndexRows = 10000;

QString dirsField(const char *name)
{
    return QString::fromLatin1(name);
}

// Entries directly in a folder, "." and ".." left out, hidden and system files included.
QFileInfoList folderEntries(const QString &directory)
{
    return QDir(directory).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// A directory name from the catalogue or a caller as one name component below the root.
QString safeDirName(const QString &name)
{
    return paths::safeFileName(name);
}

// Characters that would end an unquoted HTML attribute value or start an entity are given as
// URL escapes; the blank gets the "%20" every reader of the index expects.
QString attributeUrl(const QString &name)
{
    // GetHtmlName has already turned each blank into %20, so only the other characters are
    // checked; each listed one becomes % and its code in two upper-case hex digits, e.g. "a&b
    // c.jpg" gives "a%26b%20c.jpg".
    QString out;
    for (const QChar c : GetHtmlName(name)) {
        if (c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'=' || c == u'`' || c == u'&'
            || c.isSpace())
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

void updateProgress(int position)
{
    // Without a progress window the bar updates are skipped.
    if (!F_MsgFinalizeDir)
        return;
    F_MsgFinalizeDir->ProgressBar1->setValue(position);
    if (F_MsgFinalizeDir->isVisible())
        F_MsgFinalizeDir->repaint();
}

void restoreNormalCursor()
{
    // Override cursors stack, so it pops until none is left; a single restore could leave an outer
    // one set.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// Hides the progress window however finishing ends.
struct ProgressWindowShown
{
    ProgressWindowShown()
    {
        // Both constructor and destructor check for the window, so finishing also works when no
        // progress window exists.
        if (!F_MsgFinalizeDir)
            return;
        F_MsgFinalizeDir->L_Hinweis->setText(
            QStringLiteral("Das aktive Verzeichnis wird abgeschlossen"));
        dialogs::PlaceAboveProgramWindows(F_MsgFinalizeDir);
        F_MsgFinalizeDir->show();
        dialogs::LetScreenCatchUp();
    }
    ~ProgressWindowShown()
    {
        if (F_MsgFinalizeDir)
            F_MsgFinalizeDir->hide();
    }
    ProgressWindowShown(const ProgressWindowShown &) = delete;
    ProgressWindowShown &operator=(const ProgressWindowShown &) = delete;
};

void ensureOpen(db::Dataset &dataset)
{
    if (!dataset.active())
        dataset.open();
}

// Finds the directory's row in IBDS_Dirs, reading the table again once when the buffer does not
// hold it (a row added by another workstation).
bool locateDirectoryRow(const QString &dir)
{
    // The row is left current in IBDS_Dirs, where callers read DIR_ID or edit it.
    db::Dataset &dirs = DM->IBDS_Dirs;
    ensureOpen(dirs);
    if (dirs.locate(dirsField("DIR_DIRECTORY"), dir))
        return true;
    // Closing and reopening reads the table from the database again.
    dirs.close();
    dirs.open();
    return dirs.locate(dirsField("DIR_DIRECTORY"), dir);
}

void makeFolder(const QString &folder)
{
    // A nonzero error code is turned into a classified write failure and thrown, so the caller
    // never goes on without the folder.
    if (const int error = paths::makeFolders(folder))
        ThrowArchiveWriteFailure(paths::classifyWriteFailure(folder, error));
}

// Writes one file of a directory's index or previews.
void saveArchiveFile(const QString &path, const QByteArray &content)
{
    // The content size is passed along so the failure can be classified, e.g. as a full disk.
    if (const int error = paths::saveFileAtomically(path, content))
        ThrowArchiveWriteFailure(paths::classifyWriteFailure(path, error, content.size()));
}

void setSessionDirectory(const QString &name, int dirId)
{
    // Without a session the directory is not remembered anywhere.
    if (!CurrentSession)
        return;
    CurrentSession->Active_Directory = name;
    CurrentSession->Akt_Dir_ID = dirId;
}

} // namespace

QString StructureMissingText()
{
    return QStringLiteral("Archivstruktur existiert nicht - Netzwerk- oder Setupproblem!!");
}

QString ArchiveRoot()
{
    return paths::withTrailingDelimiter(settings::settingPath(settings::PathSetting::ArchiveRoot));
}

bool MakeArchiveRoot(const QString &root)
{
    // True only when the root exists as a folder afterwards, also when it existed before.
    return QDir().mkpath(root) && QFileInfo(root).isDir();
}

QString GetActiveDirectory(int *dirId)
{
    db::Query &query = DM->IBQ_ActiveDirectory;
    query.close();
    query.execQuery();
    // No row means no active directory; the empty result makes GetArchivDir create one.
    if (query.eof()) {
        query.close();
        say(2, QStringLiteral("[W01 0005] kein Verzeichnis in der Struktur vorhanden"));
        return QString();
    }
    const QString directory = query.fieldByName(dirsField("DIR_DIRECTORY")).asString();
    const int id = query.fieldByName(dirsField("DIR_ID")).asInteger();
    query.close();
    say(2, QStringLiteral("[M01 0081] aktives Verzeichnis finden: ") + directory);
    // A name that is not one plain component cannot be a folder this program made.
    if (directory.isEmpty() || safeDirName(directory) != directory
        || !QFileInfo(ArchiveRoot() + directory).isDir())
        return QString();
    // dirId is written only on success, so callers keep their own default otherwise.
    if (dirId)
        *dirId = id;
    return directory;
}

QString GetArchivDir(qint64 picsize, bool ForceNew, qint64 MaxDirSize, const QString &ForceName)
{
    const QString root = ArchiveRoot();
    // A missing root stops the import before any folder or row is made.
    if (!QFileInfo(root).isDir())
        throw EPictureError();
    int activeId = 0;
    const QString active = GetActiveDirectory(&activeId);

    if (active.isEmpty()) {
        const QString name = GetNewArchivDirName(root, ForceName);
        // Without its folder every following copy would fail unnoticed; stop here instead.
        makeFolder(root + name);
        say(0,
            QStringLiteral("[M01 0038] Archivverzeichnis angelegt - Erstes oder Reparatur: ")
                + name);
        setSessionDirectory(name, CreateDatabaseDirectory(name));
        return root + name + QLatin1Char('/');
    }

    const qint64 size = GetDirectorySize(root + active);
    // MaxDirSize is in MB and the folder rolls over at 90 % of it: 650 gives 650 * 1,048,576 * 0.9
    // = 613,416,960 bytes.
    const auto limit = static_cast<qint64>(static_cast<double>(MaxDirSize) * 1024 * 1024 * 0.9);
    if (size + picsize > limit || ForceNew) {
        // The full directory gets its previews, index and statistics before the new one starts; a
        // failure there throws, so no new folder or row is made.
        FinalizeDirectory(root, active);
        const QString name = GetNewArchivDirName(root, ForceName);
        makeFolder(root + name);
        say(0, QStringLiteral("[M01 0039] Neues Archivverzeichnis angelegt: ") + name);
        setSessionDirectory(name, CreateDatabaseDirectory(name));
        return root + name + QLatin1Char('/');
    }

    int dirId = activeId;
    // DIR_ID from the located table row is preferred; the query's id stands when the row cannot be
    // found.
    if (locateDirectoryRow(active))
        dirId = DM->IBDS_Dirs.fieldByName(dirsField("DIR_ID")).asInteger();
    setSessionDirectory(active, dirId);
    say(2, QStringLiteral("[M01 0040] aktuelles Archivverzeichnis ermittelt: ") + active);
    return root + active + QLatin1Char('/');
}

namespace {

// The folder lies in the hot folder or below it. An empty setting names no folder, and a folder
// merely sharing the beginning of the name ("Import2" beside "Import") is not inside it: its
// files would otherwise be taken away from a folder the user keeps.
bool inHotFolder(const QString &folder, const QString &hotFolder)
{
    if (hotFolder.trimmed().isEmpty())
        return false;
    // Trailing delimiters are stripped from both, so "Import/" and "Import" compare equal.
    const QString hot = paths::withoutTrailingDelimiter(hotFolder);
    const QString dir = paths::withoutTrailingDelimiter(folder);
    return dir == hot || dir.startsWith(paths::withTrailingDelimiter(hot));
}

} // namespace

PlacementPlan PlanPlacement(const QString &BildDatei)
{
    const paths::PathParts source = paths::splitPath(BildDatei);
    PlacementPlan plan;
    // The configured hot folder counts only while the setup dialog exists; the scan folder always
    // counts.
    plan.Move = (F_Setup
                    && inHotFolder(source.drive + source.folder,
                        settings::settingPath(settings::PathSetting::HotFolder)))
        || inHotFolder(source.drive + source.folder, ScanFolder());
    // Keeping applies only to sources outside both hot folders, and only when the setup's
    // CB_DontMove box is checked.
    plan.Keep = !plan.Move && F_Setup && F_Setup->CB_DontMove->isChecked();
    plan.AlsoCopy = F_Setup && F_Setup->CB_DMAddtionalCopy->isChecked();
    plan.Ask = plan.Keep && F_Setup->CB_DMShowCopyDialog->isChecked();
    // Without asking, a copy is made unless the source is kept without an extra copy; when asking,
    // the dialog decides later.
    plan.Copy = !plan.Ask && (!plan.Keep || plan.AlsoCopy);
    return plan;
}

Placement PlacePicture(const QString &BildDatei, qint64 Dateigroesse, const QByteArray *Content,
    std::unique_ptr<PendingPlacement> *Pending, StagedCopy *Staged, int SourceFd, int RowId)
{
    const paths::PathParts source = paths::splitPath(BildDatei);
    // 650 MB is the size limit when there is no setup dialog.
    const QString archiveDir = GetArchivDir(
        Dateigroesse, false, F_Setup ? F_Setup->E_MediaSize->value() : 650, QString());
    // The row stores the name in the catalogue's code page: the file gets the same name.
    const QString fileName = CatalogueSafeFileName(paths::newFileName(source.fileName));

    const PlacementPlan plan = PlanPlacement(BildDatei);
    const bool fromHotFolder = plan.Move;
    bool keep = plan.Keep;
    bool copy = plan.AlsoCopy;

    if (plan.Ask) {
        if (!F_AlternativePlacesDialog)
            F_AlternativePlacesDialog = new TF_AlternativePlacesDialog();
        // After "yes to all" the dialog is not shown again and its last choice stands for every
        // later picture.
        if (!AlternPlacesYesToAll) {
            const int result = dialogs::ExecModal(F_AlternativePlacesDialog);
            if (result == TF_AlternativePlacesDialog::YesToAll)
                AlternPlacesYesToAll = true;
            else if (result != QDialog::Accepted) {
                // Any result other than Accepted or yes to all cancels: set_break is set and
                // ECancelError thrown.
                set_break = true;
                throw ECancelError("Abbruch");
            }
        }
        const int choice = F_AlternativePlacesDialog->ItemIndex();
        // Choice 0 keeps the source only, 1 keeps it and adds an archive copy, 2 makes the archive
        // copy the final place; since asking happens only outside the hot folders, MoveSource
        // stays false and the source file stays.
        keep = choice != 2;
        copy = choice == 1;
    }

    Placement placement;
    // Nothing goes into the archive: a copy staged ahead is thrown away and the source stays the
    // final place.
    if (keep && !copy) {
        if (Staged)
            Staged->discard();
        placement.Final = QDir::cleanPath(BildDatei);
        return placement;
    }
    const int dirId = CurrentSession ? CurrentSession->Akt_Dir_ID : 0;
    const auto clash = [](int n) {
        say(2, QStringLiteral("[M01 0041] Datei existiert, Zähler erhöhen: ") + QString::number(n));
    };
    QString target;
    try {
        if (Staged && Staged->valid()) {
            // Copied ahead on a worker: only the name is given here, to a copy on the disk (its
            // flush ran on a thread of its own; here it only ever waits for one left undone).
            Staged->flush();
            const QString staged = Staged->path();
            const FileIdentity identity = Staged->identity();
            // takeRecord hands the pending record over; a caller that passed Pending becomes its
            // owner, otherwise the local record is kept only until publishing succeeds and is then
            // removed.
            std::unique_ptr<PendingPlacement> record = Staged->takeRecord();
            PendingRecord &r = record->record();
            r.DirId = dirId;
            r.Move = fromHotFolder;
            if (RowId >= 0)
                r.RowId = RowId;
            if (Pending)
                *Pending = std::move(record);
            PendingPlacement *pending = Pending ? Pending->get() : record.get();
            try {
                target = PublishStaged(staged, identity, archiveDir, fileName, pending, clash);
            } catch (...) {
                // A failed publish removes the staged file before the error goes on, so it does
                // not outlive the failure.
                RemoveFileDurably(staged);
                throw;
            }
            if (!Pending)
                record->remove();
        } else {
            if (Staged)
                Staged->discard();
            // A pending record is filled only when the caller asked for one; PublishCopy otherwise
            // gets nullptr.
            PendingPlacement *pending = Pending ? Pending->get() : nullptr;
            if (pending) {
                PendingRecord &r = pending->record();
                r.Source = BildDatei;
                r.DirId = dirId;
                r.Move = fromHotFolder;
                if (RowId >= 0)
                    r.RowId = RowId;
            }
            target = PublishCopy(BildDatei, Content, archiveDir, fileName, pending, clash, SourceFd);
        }
    } catch (const PlacementError &e) {
        // The message is built once for both outcomes below; for a write failure the path falls
        // back to the archive folder when the error names none.
        const QString text = QStringLiteral("Datei konnte nicht ins Archiv übernommen werden: ")
            + BildDatei + QStringLiteral(" - ") + QString::fromUtf8(e.what());
        // A name or a source this one file cannot give is the file's failure alone: the other
        // files go on.
        if (e.fileAlone())
            throw EFileError(text);
        // A file that did not reach the archive must not be recorded as if it had. A folder
        // that went is the archive structure's failure; a full disk (or one closed to the user)
        // is told as such, and every further file would meet it as well.
        ThrowArchiveWriteFailure(paths::classifyWriteFailure(
                                     e.Path.isEmpty() ? archiveDir : e.Path, e.Error, Dateigroesse),
            text.toStdString(), e.Reason);
    } catch (const std::runtime_error &e) {
        // Any other runtime error from publishing becomes an EPictureError carrying the same
        // message.
        throw EPictureError((QStringLiteral("Datei konnte nicht ins Archiv übernommen werden: ")
                                + BildDatei + QStringLiteral(" - ") + QString::fromUtf8(e.what()))
                                .toStdString(),
            QString());
    }
    placement.ArchiveCopy = target;
    // Kept with a copy: the source stays the final place and ArchiveCopy names the extra copy.
    if (keep) {
        say(2, QStringLiteral("[M01 0xxx] Bild kopiert: ") + BildDatei);
        placement.Final = QDir::cleanPath(BildDatei);
        return placement;
    }
    if (!fromHotFolder)
        say(2, QStringLiteral("[M01 0043] Bild kopiert: ") + BildDatei);
    placement.Final = target;
    // Only a source from a hot folder is marked for removal; the removal itself is left to the
    // caller, e.g. MovePicOnFilesystem.
    placement.MoveSource = fromHotFolder;
    return placement;
}

QString ScanFolder()
{
    return paths::appDataDir() + QStringLiteral("Scan/");
}

bool RemoveMovedSource(const QString &BildDatei, const FileIdentity &Identity, bool Durably)
{
    // With a known identity, a file now at the name that differs from the imported one is left
    // alone; an unknown identity skips the check.
    if (Identity.known() && !(IdentityOf(BildDatei) == Identity))
        return false; // another file took the name meanwhile: it is not the one imported
    if (Durably)
        return RemoveMovedSource(BildDatei);
    // The plain remove is not made durable; Durably selects RemoveFileDurably instead.
    if (!QFile::remove(BildDatei))
        return false;
    say(2, QStringLiteral("[M01 0042] Bild verschoben: ") + BildDatei);
    return true;
}

bool RemoveMovedSource(const QString &BildDatei)
{
    if (!RemoveFileDurably(BildDatei))
        return false;
    say(2, QStringLiteral("[M01 0042] Bild verschoben: ") + BildDatei);
    return true;
}

QString MovePicOnFilesystem(const QString &BildDatei, qint64 Dateigroesse)
{
    // Calls PlacePicture with no staged copy or pending record, then removes a hot-folder source
    // right away.
    const Placement placement = PlacePicture(BildDatei, Dateigroesse);
    if (placement.MoveSource)
        RemoveMovedSource(BildDatei);
    return placement.Final;
}

QString GetNewArchivDirName(const QString &ursprungsdir, const QString &ForceName)
{
    // The base is "bilder_" with today's date as yy_MM_dd, or the sanitized ForceName; a taken
    // name gets "#1", "#2" and so on until neither a file nor a folder holds it.
    const QString base = QStringLiteral("bilder_")
        + (ForceName.isEmpty() ? QDate::currentDate().toString(QStringLiteral("yy_MM_dd"))
                               : safeDirName(ForceName));
    const QString root = paths::withTrailingDelimiter(ursprungsdir);
    QString candidate = base;
    for (int n = 1; QFileInfo::exists(root + candidate); ++n)
        candidate = base + QLatin1Char('#') + QString::number(n);
    say(2, QStringLiteral("[M01 0032] Archivverzeichnis ermitteln: ") + candidate);
    return candidate;
}

int CreateDatabaseDirectory(const QString &dirName)
{
    say(2, QStringLiteral("[M01 0036] Neues Archivverzeichnis erzeugen ") + dirName);
    db::Dataset &dirs = DM->IBDS_Dirs;
    ensureOpen(dirs);
    // The row is inserted and posted first, DIR_ID is read after the post, and only then is the
    // change committed through T_Bild.
    dirs.insert();
    dirs.fieldByName(dirsField("DIR_DIRECTORY")).setString(dirName);
    dirs.fieldByName(dirsField("DIR_NAME")).setString(dirName);
    dirs.fieldByName(dirsField("DIR_BILDER_AB_DATUM")).setDateTime(QDateTime::currentDateTime());
    dirs.fieldByName(dirsField("DIR_ERASED")).setString(QStringLiteral("N"));
    dirs.post();
    const int id = dirs.fieldByName(dirsField("DIR_ID")).asInteger();
    DM->T_Bild.commitRetaining();
    say(2, QStringLiteral("[M01 0037] Neues Archivverzeichnis erzeugt ") + dirName);
    return id;
}

void FinalizeDirectory(const QString &pfad, const QString &dir)
{
    // A directory without a catalogue row is left as it is: no index, no statistics.
    if (!locateDirectoryRow(dir))
        return;
    db::Dataset &dirs = DM->IBDS_Dirs;
    const QString folder = paths::withTrailingDelimiter(pfad) + safeDirName(dir);
    try {
        say(0, QStringLiteral("[M01 0034] Archivverzeichnis wird abgeschlossen ") + pfad + dir);
        {
            // The inner scope hides the progress window as soon as the previews and index are
            // written, and also when writing throws.
            ProgressWindowShown progress;
            WriteHTMLDirecory(pfad, dir);
        }

        // A directory without pictures keeps the empty date of the platform (30.12.1899).
        QDateTime first(QDate(1899, 12, 30), QTime(0, 0));
        QDateTime last = first;
        db::Query &dates = DM->IBQ_BildDatum_FuerDir;
        dates.close();
        dates.paramByName(QStringLiteral("VerzeichnissID"))
            .setValue(dirs.fieldByName(dirsField("DIR_ID")).asInteger());
        dates.execQuery();
        // first and last are the dates of the first and last rows the query returns.
        if (!dates.eof()) {
            first = dates.fieldByName(QStringLiteral("B_PICTUREDATE")).asDateTime();
            while (!dates.eof()) {
                last = dates.fieldByName(QStringLiteral("B_PICTUREDATE")).asDateTime();
                dates.next();
            }
        }
        dates.close();

        dirs.edit();
        dirs.fieldByName(dirsField("DIR_BILDER_AB_DATUM")).setDateTime(first);
        dirs.fieldByName(dirsField("DIR_BILDER_BIS_DATUM")).setDateTime(last);
        // The column holds 32 bits; existing catalogues keep the low 32 bits of larger sizes.
        dirs.fieldByName(dirsField("DIR_SIZE"))
            .setInteger(static_cast<qint32>(static_cast<quint32>(GetDirectorySize(folder))));
        dirs.fieldByName(dirsField("DIR_ANZBILDER")).setInteger(GetDirectoryFileCount(folder));
        dirs.post();
        DM->T_Bild.commitRetaining();
        say(0, QStringLiteral("[M01 0035] Archivverzeichnis wurde abgeschlossen ") + pfad + dir);
    } catch (const EWriteError &e) {
        // Told once, by the work that wanted the new directory.
        say(0,
            QStringLiteral("[E01 0006] Problem beim abschließen des Archivverzeichnisses ") + pfad
                + dir + QStringLiteral(" - ") + e.Failure.text());
        // Any override cursor is removed before rethrowing.
        restoreNormalCursor();
        throw;
    } catch (const EPictureError &) {
        say(0,
            QStringLiteral("[E01 0006] Problem beim abschließen des Archivverzeichnisses ") + pfad
                + dir);
        // An EPictureError, such as GetDirectorySize's for a missing folder, is shown to the user
        // with the structure text before rethrowing.
        dialogs::MessageDlg(StructureMissingText(), dialogs::MsgType::Error, dialogs::Buttons::Ok);
        restoreNormalCursor();
        throw;
    }
}

void WriteHTMLDirecory(const QString &pfad, const QString &dir)
{
    say(1, QStringLiteral("[M01 0033] HTML Vorschau erzeugen für Verzeichnis: ") + pfad + dir);
    // Same sanitized name as FinalizeDirectory, so both work in one folder.
    const QString folder = paths::withTrailingDelimiter(pfad) + safeDirName(dir) + QLatin1Char('/');
    const QString lores = folder + QStringLiteral("LoRes/");
    // Creating the preview folder throws on failure, before any query runs.
    makeFolder(lores);

    // Reads DIR_ID of the current IBDS_Dirs row, so the caller must have located the directory's
    // row first.
    const int dirId = DM->IBDS_Dirs.fieldByName(dirsField("DIR_ID")).asInteger();
    db::Query &pictures = DM->IBQ_SingleDir;
    pictures.close();
    pictures.paramByName(QStringLiteral("VerzeichnissID")).setValue(dirId);
    // The bar needs the number of rows before the walk.
    int rows = 0;
    pictures.execQuery();
    for (; !pictures.eof(); pictures.next())
        ++rows;
    pictures.close();
    if (F_MsgFinalizeDir)
        F_MsgFinalizeDir->ProgressBar1->setMaximum(rows);
    updateProgress(0);

    int position = 0;
    pictures.execQuery();
    for (; !pictures.eof(); pictures.next()) {
        // Previews are stored under the sanitized name with a .JPG extension, the same name the
        // index links to.
        const QString name = GetJPGName(
            paths::safeFileName(pictures.fieldByName(QStringLiteral("B_FILENAME")).asString()));
        // A failed write throws and stops the walk; previews written so far stay.
        saveArchiveFile(lores + name, pictures.fieldByName(QStringLiteral("B_LORES")).asBytes());
        updateProgress(++position);
    }
    pictures.close();

    saveArchiveFile(
        folder + QStringLiteral("Archiv.htm"), codepage::toAnsi(ArchiveIndexHtml(dirId)));
}

QString ArchiveIndexHtml(int dirId)
{
    static const char *const header[] = { "<title>Pixelhorst:  Inhalt des Backupmediums</title>",
        "<style>", "<!--", "body,td,div,.p,a{font-family:arial,sans-serif }", "div,td{color:#000}",
        ".f,.fl:link{color:#6f6f6f}", "a:link,.w,a.w:link,.w a:link{color:#00c}",
        "a:visited,.fl:visited{color:#551a8b}", "a:active,.fl:active{color:#f00}",
        ".t a:link,.t a:active,.t a:visited,.t{color:#ffffff}", ".t{background-color:#3366cc}",
        ".h{color:#3366cc;font-size:14px}", ".i,.i:link{color:#a90a08}",
        ".a,.a:link{color:#008000}", ".z{display:none}", "div.n {margin-top: 1ex}",
        ".n a{font-size:10pt; color:#000}", ".n .i{font-size:10pt; font-weight:bold}",
        ".q a:visited,.q a:link,.q a:active,.q {text-decoration: none; color: #00c;}",
        ".b{font-size: 12pt; color:#00c; font-weight:bold}", ".ch{cursor:pointer;cursor:hand}",
        "//-->", "</style>",
        "<Table Width=\"95%\" CellSpacing=1 CellPadding=1 Border=1><Caption >PIXELHORST - "
        "BACKUP<br></Caption>",
        "<TR><TH>Bild</TH><TH>Verwaltung</TH><TH>Stichworte</TH></TR>" };
    const QString crlf = QStringLiteral("\r\n");
    QString html;
    // Header lines are joined with CRLF, as the rows below.
    for (const char *line : header)
        html += QString::fromUtf8(line) + crlf;

    db::Query &pictures = DM->IBQ_SingleDir;
    pictures.close();
    pictures.paramByName(QStringLiteral("VerzeichnissID")).setValue(dirId);
    pictures.execQuery();
    const QLocale locale;
    // At most MaxIndexRows rows are written; further pictures are left out of the page.
    for (int row = 0; !pictures.eof() && row < MaxIndexRows; pictures.next(), ++row) {
        // Catalogue text goes into the page escaped, so a name or keyword cannot add markup;
        // the links use the same safe names the previews and files are stored under.
        const QString fileName
            = paths::safeFileName(pictures.fieldByName(QStringLiteral("B_FILENAME")).asString());
        const QString user
            = pictures.fieldByName(QStringLiteral("B_CREATEUSER")).asString().toHtmlEscaped();
        const QDateTime date = pictures.fieldByName(QStringLiteral("B_PICTUREDATE")).asDateTime();
        const QString keywords
            = pictures.fieldByName(QStringLiteral("B_KEYWORDS")).asString().toHtmlEscaped();
        // The preview path is relative to the index's folder.
        const QString bild = QStringLiteral("<img src=LoRes\\") + attributeUrl(GetJPGName(fileName))
            + QLatin1Char('>');
        // An invalid date leaves the date cell empty; dates use the default locale's short format.
        const QString verwaltung = QStringLiteral("<b>Benutzer </b><br>") + user
            + QStringLiteral("<br><br><b>Datum </b><br>")
            + (date.isValid() ? locale.toString(date, QLocale::ShortFormat) : QString())
            + QStringLiteral("<br><br><b>Bildname </b><br>") + fileName.toHtmlEscaped()
            + QStringLiteral("<br><br><br><a href=") + attributeUrl(fileName)
            + QStringLiteral("> HiRes </a>");
        html += QStringLiteral("<TR>") + crlf + QStringLiteral("<TD WIDTH=300 ALIGN=right>") + bild
            + QStringLiteral("</TD>") + crlf
            + QStringLiteral("<TD Align=\"left\" VAlign=\"top\" WIDTH=180 CELLPADDING=5>")
            + verwaltung + QStringLiteral("</TD>") + crlf
            + QStringLiteral("<TD Align=\"left\" VAlign=\"top\">") + keywords
            + QStringLiteral("</TD>") + crlf + QStringLiteral("</TR>") + crlf;
    }
    pictures.close();
    html += QStringLiteral("</Table>") + crlf;
    return html;
}

qint64 GetDirectorySize(const QString &Directory)
{
    // A missing folder is reported as the missing archive structure.
    if (!QFileInfo(Directory).isDir())
        throw EPictureError(StructureMissingText().toStdString());
    qint64 sum = 0;
    // Only files directly in the folder count; the LoRes subfolder and its previews do not.
    for (const QFileInfo &entry : folderEntries(Directory))
        if (!entry.isDir())
            sum += entry.size();
    say(2,
        QStringLiteral("[M01 0029] Verzeichnisgröße ermitteln: ") + QString::number(sum)
            + QStringLiteral(" Byte"));
    return sum;
}

int GetDirectoryFileCount(const QString &Directory)
{
    // The archive's own additions to a directory are no pictures of it.
    const QFileInfoList files = QDir(Directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    const auto count = static_cast<int>(
        std::count_if(files.cbegin(), files.cend(), [](const QFileInfo &entry) {
            return entry.fileName().compare(QLatin1String("Archiv.htm"), Qt::CaseInsensitive) != 0;
        }));
    say(2, QStringLiteral("[M01 0030] Dateien zählen: ") + QString::number(count));
    return count;
}

qint64 GetFileSize(const QString &FileName)
{
    const QFileInfo info(FileName);
    // A missing path or a folder gives 0 and logs nothing.
    if (!info.exists() || info.isDir())
        return 0;
    const qint64 size = info.size();
    say(2, QStringLiteral("[M01 0031] 64bit Dateigröße ermittelt: ") + QString::number(size));
    return size;
}

QString GetJPGName(const QString &Datei)
{
    return paths::changeFileExtension(Datei, QStringLiteral(".JPG"));
}

QString GetHtmlName(const QString &Datei)
{
    QString name = Datei;
    // Only blanks are replaced; attributeUrl escapes the rest.
    return name.replace(QLatin1Char(' '), QStringLiteral("%20"));
}

QString GetHtmlJPGName(const QString &Datei)
{
    return GetHtmlName(GetJPGName(Datei));
}

namespace {

bool sameContent(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    // Sizes are compared by path before opening; a difference or a file that cannot be opened
    // means not the same.
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        // Compared in 64 KiB chunks; equal sizes let both files end together.
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

} // namespace

bool CopyDir(const QString &fromDir, const QString &toDir, QStringList *notCopied)
{
    const QString from = paths::withTrailingDelimiter(fromDir);
    const QString to = paths::withTrailingDelimiter(toDir);
    if (!QFileInfo(from).isDir() || !QDir().mkpath(to))
        return false;
    bool ok = true;
    const QFileInfoList files
        = QDir(from).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : files) {
        const QString target = to + entry.fileName();
        // An existing target counts as copied only when its content is the same; a different one
        // is left untouched and reported.
        const bool copied = QFileInfo::exists(target) ? sameContent(entry.filePath(), target)
                                                      : QFile::copy(entry.filePath(), target);
        if (!copied) {
            ok = false;
            if (notCopied)
                *notCopied << entry.fileName();
        }
    }
    return ok;
}

bool IsDirEmpty(const QString &Directory)
{
    // A missing path is not empty; hidden and system entries make a folder non-empty.
    return QFileInfo(Directory).isDir() && folderEntries(Directory).isEmpty();
}

} // namespace archive
