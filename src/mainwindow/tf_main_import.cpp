// The main window's import of one file: every import door (dialog, dropped files, hot folder,
// versions, CD and directory import, scanner) ends here.
//
// Order of work, so that a process killed at any point loses nothing: the archive copy is
// staged under a hidden name, flushed and published under a free name (importer/placement); the
// row is inserted and posted (the after-post handler commits); only then is the source of a move
// deleted, with the companion files that went into the row. A pending-placement record in the
// application data folder lives from before the copy to the end, and the next session opening
// settles what a killed import left.
#include "database/columntext.h"
#include "database/tdm.h"
#include "importer/archivedirectory.h"
#include "importer/importerrors.h"
#include "importer/pictureimport.h"
#include "importer/picturepipeline.h"
#include "importer/placement.h"
#include "keywords/keywordindex.h"
#include "mainwindow/tf_main.h"
#include "metadata/txmlinspector.h"
#include "metadata/xmlschema.h"
#include "platform/db/savepoint.h"
#include "platform/dialogs/dialogs.h"
#include "platform/imaging/imaging.h"
#include "platform/paths/paths.h"
#include "platform/paths/writefailure.h"
#include "settings/settingpaths.h"
#include "settings/tf_setup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace {

const CatalogueColumn kFileNameColumn { QStringLiteral("BILDER"), QStringLiteral("B_FILENAME") };
const CatalogueColumn kFilePathColumn { QStringLiteral("BILDER"), QStringLiteral("B_FILEPATH") };

bool setupChecked(QCheckBox *TF_Setup::*box)
{
    return F_Setup && (F_Setup->*box)->isChecked();
}

// The hourglass for the time of one import; every way out restores the cursor.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor()
    {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
};

class BusyFlag
{
public:
    explicit BusyFlag(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~BusyFlag() { m_flag = false; }

private:
    bool &m_flag;
};

void showError(const QString &text)
{
    dialogs::MessageDlg(text, dialogs::MsgType::Error, dialogs::Buttons::Ok, F_Main);
}

// A picture's name and series hold what the catalogue's columns take; a longer one (from a long
// file name, the defaults or a sidecar file) is stored cut, and the log says to what, so that the
// user can find and rename it: two names that differ only behind the cut look alike otherwise.
QString CutToCatalogue(
    const QString &what, const QString &text, const CatalogueColumn &column, const QString &file)
{
    const QString cut = FitColumnText(text, column);
    if (cut != text)
        ::say(0,
            QStringLiteral("[W01 0022] ") + ColumnCutText(what, text, cut)
                + QStringLiteral(" (%1)").arg(file));
    return cut;
}

// The folder of a file kept where it is, relative to the root of its file system, in the
// catalogue's form ("Fotos\2017\").
QString keptFolderPath(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    QString relative = QDir(paths::driveRoot(file)).relativeFilePath(folder);
    if (relative == QLatin1String("."))
        relative.clear();
    relative = paths::nativeToCatalog(relative);
    return relative.isEmpty() ? QString() : relative + QLatin1Char('\\');
}

} // namespace

QSpinBox *TF_Main::SearchQualitySpin() const
{
    return findChild<QSpinBox *>(QStringLiteral("E_SearchQuality"));
}

void TF_Main::StopWatch()
{
    if (TB_Pollen && TB_Pollen->isChecked()) {
        if (Timer1)
            Timer1->stop();
        TB_Pollen->setChecked(false);
        ShowWatchState(false);
    }
}

bool TF_Main::IsDuplicate(const QString &AChecksum)
{
    db::Query &q = DM->IBQ_MD5;
    q.close();
    q.paramByName(QStringLiteral("User")).setString(User_Name.toUpper());
    q.paramByName(QStringLiteral("Access"))
        .setString(User_Allow_ViewAll ? QStringLiteral("Y") : QStringLiteral("N"));
    q.paramByName(QStringLiteral("UserID")).setInteger(User_ID);
    q.paramByName(QStringLiteral("ChecksumMD5")).setString(AChecksum);
    q.execQuery();
    const int count = q.eof() ? 0 : q.field(0).asInteger();
    q.close();
    return count > 0;
}

bool TF_Main::MoveDuplicate(const QString &Afile)
{
    return MoveDuplicate(Afile, QString(), FileIdentity());
}

bool TF_Main::MoveDuplicate(
    const QString &Afile, const QString &CopyFrom, const FileIdentity &Identity, QString *Reason)
{
    // Without a folder setting there is no duplicates folder: never the root or the working
    // directory.
    const QString setting = settings::settingPath(settings::PathSetting::Duplicates);
    if (setting.isEmpty())
        return false;
    const QString folder = paths::withTrailingDelimiter(setting);
    if (const int error = paths::makeFolders(folder)) {
        if (Reason)
            *Reason = paths::classifyWriteFailure(folder, error).text();
        return false;
    }
    const QString fileName = paths::newFileName(QFileInfo(Afile).fileName());
    QString target;
    try {
        target = PublishCopy(CopyFrom.isEmpty() ? Afile : CopyFrom, nullptr, folder, fileName,
            nullptr, [](int n) {
                ::say(2, QStringLiteral("[M01 0041] Datei existiert, Zähler erhöhen: ") + QString::number(n));
            });
    } catch (const PlacementError &e) {
        if (Reason && !e.fileAlone())
            *Reason = paths::classifyWriteFailure(
                e.Path.isEmpty() ? folder : e.Path, e.Error, QFileInfo(Afile).size())
                          .text();
        return false;
    } catch (const std::runtime_error &) {
        return false;
    }
    if ((Identity.known() && !(IdentityOf(Afile) == Identity)) || !RemoveFileDurably(Afile)) {
        // The source stays: the copy in the duplicates folder would be a second one.
        RemoveFileDurably(target);
        return false;
    }
    return true;
}

QDomDocument TF_Main::XMLDefaults()
{
    if (!DM)
        return {};
    // The defaults the user sees (and may have edited) in the defaults inspector, when it shows
    // the schema of new pictures.
    if (XI_XMLDefaults && !XI_XMLDefaults->document().documentElement().isNull()) {
        XI_XMLDefaults->commitOpenEditor();
        return XI_XMLDefaults->document().cloneNode(true).toDocument();
    }
    db::Dataset &schemas = DM->IBDS_XSD;
    if (!schemas.active())
        schemas.open();
    if (XSDDefaultID != 0)
        schemas.locate(QStringLiteral("XS_ID"), XSDDefaultID);
    if (schemas.isEmpty())
        return {};
    QDomDocument defaults
        = SchemaInstanceSkeleton(schemas.fieldByName(QStringLiteral("XS_SCHEMA")).asString());
    LoadXMLDefaultsFromSetup(defaults, User_Name);
    return defaults;
}

QString TF_Main::MakeKeyWords(const QString &OrgWords)
{
    const QString panel = E_KeyWord->isVisibleTo(this) ? E_KeyWord->text() : QString();
    const bool structured = CB_XMLStichworte->isChecked();
    QString tag;
    QDomDocument defaults;
    if (structured) {
        defaults = XMLDefaults();
        if (DM->IBDS_XSD.active() && !DM->IBDS_XSD.isEmpty())
            tag = DM->IBDS_XSD.fieldByName(QStringLiteral("XS_STICHWORTTAG")).asString().trimmed();
    }
    bool panelUsed = false;
    const QString words
        = MakeKeyWordsText(OrgWords, CD_Stichwort, panel, structured, tag, defaults, &panelUsed);
    if (panelUsed)
        say(2, QStringLiteral("[M01 0014] Stichworte aus Vorgaben eingetragen"));
    if (structured && DM->IBDS_BildInsert.state() == db::Dataset::Insert)
        DM->IBDS_BildInsert.fieldByName(QStringLiteral("B_XS_ID")).setInteger(XSDDefaultID);
    return words;
}

void TF_Main::SettlePendingImports()
{
    if (!DM || !DM->DB_Bild.connected())
        return;
    const auto rowExists = [](int dirId, const QString &fileName, int rowId) {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        // A record that names its row is settled by it alone: another workstation may hold a
        // row of the same folder and file name.
        QStringList sql { QStringLiteral("select count(*) from BILDER"),
            QStringLiteral("where B_DIR_ID = :DirID and B_FILENAME = :FileName") };
        if (rowId > 0)
            sql << QStringLiteral("and B_ID = :ID");
        q.setSql(sql);
        q.paramByName(QStringLiteral("DirID")).setInteger(dirId);
        q.paramByName(QStringLiteral("FileName")).setString(fileName);
        if (rowId > 0)
            q.paramByName(QStringLiteral("ID")).setInteger(rowId);
        q.execQuery();
        return !q.eof() && q.field(0).asInteger() > 0;
    };
    SettlePendingPlacements(PendingPlacement::folderIn(AppDataDir), rowExists,
        [](const QString &line) { ::say(0, QStringLiteral("[M01 0150] ") + line); });
}

int TF_Main::MovePicToDatabase(const QString &BildDatei, qint64 Dateigroesse, bool MoveHi,
    int ParentID, TBildKeyWordItem Defaults)
{
    if (ImportBusy) {
        // The log and the post let the event loop run; a door reached from there must not start
        // a second import inside the first.
        say(0, QStringLiteral("[W01 0005] Import läuft bereits, Datei übergangen: ") + BildDatei);
        return 0;
    }
    BusyFlag busy(ImportBusy);
    TDM &dm = *DM;

    // 1. The panel's defaults.
    if (Defaults.Use_Edits) {
        Defaults.Datum = toTDateTime(dtpVorgaben->date());
        Defaults.Bildname = E_PicName->text();
        Defaults.Zaehler = E_Counter->value();
        Defaults.Stichworte = E_KeyWord->text();
    }
    // 2. Imported pictures can be shown at once.
    if (!dm.DS_AlleBilder.dataset() && ShowImportDirect)
        dm.DS_AlleBilder.setDataset(&dm.IBDS_BildInsert);

    std::unique_ptr<WaitCursor> cursor;
    try {
        // 3.
        if (!DBSizeCheck())
            throw EDataBaseError("Datenbank voll");
        // 4.
        say(0, QStringLiteral("[M01 0019] Neues Bild: ") + BildDatei);
        say(2,
            QStringLiteral("[M01 0020] Neues Bild - Dateigröße: ") + QString::number(Dateigroesse)
                + QStringLiteral(" Byte - ") + BildDatei);
        cursor = std::make_unique<WaitCursor>();
        QByteArray preview;

        // The call's picture object: prepared ahead by the door's workers (with its archive copy
        // staged), or read now. Either way the file is opened once, and its size, checksum and
        // copy all come from that one descriptor.
        const PreviewSettings previewSettings = CurrentPreviewSettings();
        const bool duplicateTest = setupChecked(&TF_Setup::CB_Doubletten);
        std::optional<PreparedPicture> ahead;
        OpenOptions openOptions;
        if (ImportAhead) {
            ahead = ImportAhead->take(BildDatei);
            openOptions = ImportAhead->openOptions(BildDatei);
        }
        PreparedPicture prepared;
        if (ahead && ahead->stillCurrent(previewSettings)
            && (!duplicateTest || !ahead->Checksum.isEmpty()))
            prepared = std::move(*ahead);
        else
            prepared.Picture.open(BildDatei, openOptions);
        ahead.reset(); // a preparation not taken removes its staged copy
        ImportPicture &picture = prepared.Picture;
        // The size of what was read (and copied), not of what the name showed before.
        const qint64 fileSize = picture.Size >= 0 ? picture.Size : Dateigroesse;

        // What the catalogue cannot hold is refused before anything is placed: the row and the
        // file must agree. A copy in the archive gets a name the catalogue holds; a file kept
        // where it is must have one.
        const bool keptInPlace = !MoveHi || setupChecked(&TF_Setup::CB_DontMove);
        if (keptInPlace) {
            const QString name = QFileInfo(BildDatei).fileName();
            const QString folder = MoveHi ? QString() : keptFolderPath(BildDatei);
            if (!FitsCatalogue(name) || !FitsCatalogue(folder) || !FitsColumn(name, kFileNameColumn)
                || !FitsColumn(folder, kFilePathColumn))
                throw EFileError(
                    QStringLiteral("Name oder Ordner der Datei kann nicht in der Datenbank "
                                   "gespeichert werden: ")
                    + BildDatei);
        }

        // 5. Duplicate test.
        QString checksum;
        if (duplicateTest) {
            checksum = prepared.Checksum.isEmpty() ? picture.checksum() : prepared.Checksum;
            if (checksum.isEmpty())
                throw EFileError(QStringLiteral("Datei kann nicht gelesen werden: ") + BildDatei);
            if (IsDuplicate(checksum)) {
                if (!MoveHi
                    || (setupChecked(&TF_Setup::CB_DontMove)
                        && !setupChecked(&TF_Setup::CB_AddPlacesMoveDuplicate))) {
                    say(2,
                        QStringLiteral("[E01 xxxx] Bild ist Duplikat und wird !!nicht!! in den "
                                       "Duplikatordner verschoben!"));
                } else if (QString reason; !MoveDuplicate(BildDatei,
                               prepared.Staged.valid() ? prepared.Staged.path() : QString(),
                               picture.Identity, &reason)) {
                    say(2,
                        QStringLiteral("[E01 xxxx] Fehler beim verschieben in den Duplikatordner")
                            + (reason.isEmpty() ? QString() : QStringLiteral(" - ") + reason));
                    throw EDuplicateError("Fehler im Duplikatverzeichnis", reason);
                } else {
                    say(2, QStringLiteral("[M01 xxxx] Datei in den Duplikateordner verschoben"));
                    if (setupChecked(&TF_Setup::CB_DoublettenNotice)) {
                        cursor.reset();
                        dialogs::MessageDlg(
                            QStringLiteral("Duplikat wurde in den Duplikateordner verschoben"),
                            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
                    }
                }
                return 0;
            }
        }

        // 6. Preview and metadata.
        TDateTime picDate = 0;
        QString keywords;
        int fileType = 0;
        ExifPosition position;
        if (picture.isPicture()) {
            say(2,
                QStringLiteral("[M01 0123] ") + QString::number(int(picture.Type))
                    + QStringLiteral(": ImageEn DateiTyp"));
            PreparePictureImageEn(picture, picDate, keywords, preview, &prepared);
            // A picture of a common format that cannot be decoded is broken: it would enter the
            // catalogue without a preview and leave its source, so it stays where it is. Camera
            // raw and newer formats may lack a decoder here and are still taken without one.
            const auto common = { imaging::FileType::Jpeg, imaging::FileType::Png,
                imaging::FileType::Gif, imaging::FileType::Bmp, imaging::FileType::Tiff };
            if (preview.isEmpty()
                && std::find(common.begin(), common.end(), picture.Type) != common.end())
                throw EFileError(
                    QStringLiteral("Bild ist beschädigt und kann nicht gelesen werden: ")
                    + BildDatei);
            position = ReadExifPosition(picture);
        } else {
            say(2, QStringLiteral("[M01 0124] 0: ImageEn DateiTyp"));
            fileType = PreparePictureOther(picture, picDate, keywords, preview);
        }
        // The bytes are no longer needed once the copy is written; the copy takes them.

        // 8. (drawn ahead) The row's id comes before the copy is named, so that the record
        // names the copy and its row in one write that reaches the disk.
        db::Dataset &insert = dm.IBDS_BildInsert;
        db::Dataset *shown = dm.DS_AlleBilder.dataset();
        dm.DS_AlleBilder.setDataset(nullptr);
        int id = 0;
        const auto dropInsert = [&] {
            try {
                if (insert.state() == db::Dataset::Insert)
                    insert.cancel();
            } catch (...) {
            }
            dm.DS_AlleBilder.setDataset(shown);
        };
        try {
            if (!insert.active())
                insert.open();
            // Appended, so that the last row is the newest: the imported-pictures view moves
            // there after each picture.
            insert.append();
            id = insert.fieldByName(QStringLiteral("B_ID")).asInteger();
        } catch (...) {
            dropInsert();
            throw;
        }

        // 7. Place the original.
        auto pending = std::make_unique<PendingPlacement>(PendingPlacement::folderIn(AppDataDir));
        archive::Placement placement;
        if (MoveHi) {
            try {
                placement = archive::PlacePicture(BildDatei, fileSize,
                    picture.isPicture() && !picture.Bytes.isEmpty() ? &picture.Bytes : nullptr,
                    &pending, &prepared.Staged, picture.descriptor(), id);
            } catch (...) {
                pending->remove();
                dropInsert();
                throw;
            }
            say(2, QStringLiteral("[M01 0021] ") + BildDatei + QStringLiteral(" Bild ins Archiv verschoben"));
        } else {
            placement.Final = BildDatei;
            say(2,
                QStringLiteral("[M01 0022]") + BildDatei
                    + QStringLiteral(" nicht verschoben / verbleibt auf \"Archivmedium\""));
        }
        picture.Bytes.clear();
        const QString finalPath = placement.Final;
        const QString finalName = QFileInfo(finalPath).fileName();
        // Undoes the placement when the row does not reach the catalogue.
        const auto removeOwnCopy = [&] {
            if (!placement.ArchiveCopy.isEmpty())
                RemoveFileDurably(placement.ArchiveCopy);
            pending->remove();
        };

        // 8.-10. The row.
        int counter = Defaults.Zaehler;
        QStringList companions;
        bool committed = false;
        {
            std::unique_ptr<db::Savepoint> savepoint;
            try {
                savepoint = std::make_unique<db::Savepoint>(
                    dm.DB_Bild, dm.T_Bild, QStringLiteral("PH_IMPORT_PICTURE"));
                say(2, QStringLiteral("[M01 0023] Datenbankeintrag erzeugen"));

                // 9. Fill the row.
                insert.fieldByName(QStringLiteral("B_DATEITYP")).setInteger(fileType);
                if (!preview.isEmpty()) {
                    try {
                        insert.fieldByName(QStringLiteral("B_LORES")).setBytes(preview);
                    } catch (const std::exception &) {
                        say(0, QStringLiteral("[E01 0021] Fehler beim lesen des Streams / insert"));
                    }
                }
                PictureNaming naming
                    = NameAndSeries(CD_BildSerie, Defaults.Bildname, counter, finalName);
                switch (naming.From) {
                case PictureNaming::FromCd:
                    say(2, QStringLiteral("[M01 0024] Bildserienname aus CD Eintrag erzeugt: ") + BildDatei);
                    break;
                case PictureNaming::FromDefaults:
                    say(2, QStringLiteral("[M01 0025] Bildserienname aus Vorgaben erzeugt: ") + BildDatei);
                    break;
                case PictureNaming::FromFileName:
                    say(2, QStringLiteral("[M01 0026] Bildserienname aus Dateiname erzeugt: ") + BildDatei);
                    break;
                }
                // A name from a sidecar file replaces the one made here and may be as long.
                QString name = naming.LongName.isEmpty() ? naming.Name : naming.LongName;
                UpdateMetaDataFromFile(BildDatei, picDate, name, keywords, companions);
                insert.fieldByName(QStringLiteral("B_PICTURENAME"))
                    .setString(CutToCatalogue(QStringLiteral("Bildname"), name,
                        { QStringLiteral("BILDER"), QStringLiteral("B_PICTURENAME") }, BildDatei));
                insert.fieldByName(QStringLiteral("B_BILDSERIE"))
                    .setString(CutToCatalogue(QStringLiteral("Bildserie"),
                        naming.LongSeries.isEmpty() ? naming.Series : naming.LongSeries,
                        { QStringLiteral("BILDER"), QStringLiteral("B_BILDSERIE") }, BildDatei));
                insert.fieldByName(QStringLiteral("B_PICTUREDATE"))
                    .setDateTime(fromTDateTime(picDate != 0 ? picDate : Defaults.Datum));
                if (!position.isZero()) {
                    insert.fieldByName(QStringLiteral("B_LATITUDE")).setDouble(position.Latitude);
                    insert.fieldByName(QStringLiteral("B_LONGITUDE")).setDouble(position.Longitude);
                    insert.fieldByName(QStringLiteral("B_ALTITUDE")).setDouble(position.Altitude);
                }
                insert.fieldByName(QStringLiteral("B_KEYWORDS")).setString(MakeKeyWords(keywords));
                if (QSpinBox *quality = SearchQualitySpin())
                    insert.fieldByName(QStringLiteral("B_QUALITY")).setInteger(quality->value());
                if (!checksum.isEmpty())
                    insert.fieldByName(QStringLiteral("B_CHECKSUMMD5")).setString(checksum);
                if (setupChecked(&TF_Setup::CB_LoResEXIF)) {
                    // The turn that stands the original upright once its EXIF mirror is
                    // undone: every turn of the picture starts from it.
                    insert.fieldByName(QStringLiteral("B_ROTATION"))
                        .setInteger(imaging::orientationTurn(picture.Metadata.orientation));
                }
                insert.fieldByName(QStringLiteral("B_FILENAME")).setString(finalName);
                // The catalogue's column is 32 bits wide; it keeps the low part of larger sizes,
                // as the archive tree does for its directory sizes.
                insert.fieldByName(QStringLiteral("B_FILESIZE"))
                    .setInteger(int(quint32(quint64(fileSize) & 0xffffffffu)));
                if (ParentID != 0)
                    insert.fieldByName(QStringLiteral("B_PARENT_ID")).setInteger(ParentID);
                if (MoveHi) {
                    QString dirPath;
                    if (dm.IBDS_Dirs.active()
                        && dm.IBDS_Dirs.locate(QStringLiteral("DIR_ID"), Akt_Dir_ID))
                        dirPath = dm.IBDS_Dirs.fieldByName(QStringLiteral("DIR_DIRECTORY")).asString();
                    insert.fieldByName(QStringLiteral("B_FILEPATH"))
                        .setString(dirPath + QLatin1Char('\\'));
                    insert.fieldByName(QStringLiteral("B_DIR_ID")).setInteger(Akt_Dir_ID);
                    if (setupChecked(&TF_Setup::CB_DontMove))
                        insert.fieldByName(QStringLiteral("B_ALTERNATIVEFILEPATH"))
                            .setString(AlternativePlaces(finalPath, settings::settingPath(settings::PathSetting::VirtualRoot)));
                    say(2,
                        QStringLiteral("[M01 0027] Datenbankeintrag für verschobenes Originalbild: ")
                            + BildDatei);
                } else {
                    insert.fieldByName(QStringLiteral("B_FILEPATH")).setString(keptFolderPath(BildDatei));
                    insert.fieldByName(QStringLiteral("B_DIR_ID")).setInteger(CD_DirID);
                    say(2,
                        QStringLiteral("[M01 0028] Datenbankeintrag für nicht verschobenes "
                                       "Originalbild: ")
                            + BildDatei);
                }
                insert.fieldByName(QStringLiteral("B_REGISTERED"))
                    .setString(CB_New->isChecked() ? QStringLiteral("N") : QStringLiteral("Y"));
                insert.fieldByName(QStringLiteral("B_USERGROUP_ID")).setInteger(User_GroupID);

                // The record names the row (written with the copy's name) before the row can
                // exist, so that a recovery after a kill knows its own row from another
                // workstation's row of the same file name; the companions that go with a moved
                // source are added to it.
                if (pending->written()
                    && (pending->record().RowId != id || !companions.isEmpty())) {
                    pending->record().RowId = id;
                    pending->record().Companions = companions;
                    pending->write();
                }

                // 10. Post: the after-post handler rebuilds the keyword index and commits, the
                // one commit of the picture.
                importsteps::reached("posting");
                insert.post();
                savepoint->dismiss();
                committed = true;
                importsteps::reached("committed");
            } catch (...) {
                // Nothing of the picture stays: neither the row and its index links, nor the
                // insert in the dataset, nor the copy in the archive; source and companions are
                // untouched.
                if (savepoint) {
                    try {
                        savepoint->rollback();
                    } catch (...) {
                    }
                }
                try {
                    if (insert.state() == db::Dataset::Insert) {
                        insert.cancel();
                    } else if (insert.active() && !insert.isEmpty() && id != 0
                        && insert.fieldByName(QStringLiteral("B_ID")).asInteger() == id) {
                        insert.reopen(); // posted, then taken back: the row is no longer there
                    }
                } catch (...) {
                }
                dm.DS_AlleBilder.setDataset(shown);
                removeOwnCopy();
                throw;
            }
        }

        // From here on the picture is imported; what fails now is only logged.
        try {
            dm.DS_AlleBilder.setDataset(shown);
            ShowNewPicturesCount();
            cursor.reset();
            dialogs::LetScreenCatchUp();
            // The source of a move goes, but only while its name still holds the file that was
            // read; the removals reach the disk beside the next pictures (the record, kept until
            // then, would have them done by the next opening).
            QStringList flush;
            if (placement.MoveSource) {
                if (!archive::RemoveMovedSource(BildDatei, picture.Identity, false))
                    say(0, QStringLiteral("[E01 0026] Quelldatei kann nicht gelöscht werden: ") + BildDatei);
                flush << QFileInfo(BildDatei).absolutePath();
            }
            for (const QString &companion : companions) {
                if (QFile::remove(companion))
                    flush << QFileInfo(companion).absolutePath();
            }
            flush.removeDuplicates();
            std::shared_ptr<PendingPlacement> record(std::move(pending));
            auto finish = [flush, record] {
                for (const QString &folder : flush)
                    SyncFolder(folder);
                record->remove();
            };
            if (ImportAhead)
                ImportAhead->finishLater(std::move(finish));
            else
                finish();
            importsteps::reached("finished");
            // 11.
            if (ShowImportDirect) {
                ModeImportExecute();
                insert.last();
            }
        } catch (const std::exception &e) {
            say(0,
                QStringLiteral("[E01 0027] Nacharbeit des Imports fehlgeschlagen: ") + BildDatei
                    + QStringLiteral(" - ") + QString::fromUtf8(e.what()));
        }
        // 12.
        say(1, QStringLiteral("[M01 0133] Bild ") + BildDatei + QStringLiteral(" komplett eingefügt"));
        if (Defaults.Use_Edits)
            E_Counter->setValue(counter);
        Q_UNUSED(committed);
        return id;
    } catch (const EWriteError &e) {
        // The archive is there, but the file cannot be written into it (its disk is full): told
        // by that cause. The door ends the import; the sources of the files not taken stay.
        cursor.reset();
        const QString cause = e.Failure.text();
        showError(cause + QStringLiteral("\nDer Import wurde bei der Datei ")
            + QDir::toNativeSeparators(BildDatei)
            + QStringLiteral(" abgebrochen; die nicht übernommenen Dateien bleiben, wo sie sind."));
        say(0,
            QStringLiteral("[E01 0004] Datei nicht ins Archiv übernommen: ") + BildDatei
                + QStringLiteral(" - ") + cause);
        status_bak = QStringLiteral("Import abgebrochen: ") + cause;
        SetStatusText(1, status_bak);
        StopWatch();
        throw;
    } catch (const EPictureError &e) {
        cursor.reset();
        showError(QStringLiteral("Archivstruktur existiert nicht - Netzwerk- oder Setupproblem!!"));
        // The dialog keeps its text; the log line and the status line say what really failed.
        const QString detail = QString::fromUtf8(e.what());
        say(0,
            QStringLiteral("[E01 0004] Archivstruktur existiert nicht - Netzwerk- oder Setupproblem!!")
                + (detail.isEmpty() || detail == archive::StructureMissingText()
                        ? QString()
                        : QStringLiteral(" - ") + detail));
        if (!e.Reason.isEmpty()) {
            status_bak = QStringLiteral("Datei nicht ins Archiv übernommen: ") + e.Reason;
            SetStatusText(1, status_bak);
        }
        StopWatch();
        throw;
    } catch (const ECancelError &) {
        cursor.reset();
        say(0, QStringLiteral("[E01 0004] Benutzerabbruch"));
        StopWatch();
        return 0;
    } catch (const EDuplicateError &e) {
        cursor.reset();
        const QString cause = e.Reason.isEmpty() ? QString() : QLatin1Char('\n') + e.Reason;
        showError(QStringLiteral("Duplikate können nicht verschoben werden") + cause);
        say(0,
            QStringLiteral("[E01 xxxx] Fehler: Duplikate können nicht verschoben werden")
                + (e.Reason.isEmpty() ? QString() : QStringLiteral(" - ") + e.Reason));
        StopWatch();
        throw;
    } catch (const EDataBaseError &) {
        cursor.reset();
        showError(QStringLiteral("Datenbankfehler - Teilen der Datenbank nicht möglich."));
        say(0, QStringLiteral("[E01 0005] Datenbankfehler"));
        StopWatch();
        throw;
    } catch (const EFileError &e) {
        cursor.reset();
        const QString text = QString::fromUtf8(e.what());
        if (!QuietFileErrors)
            showError(text);
        say(0, QStringLiteral("[E01 0028] ") + text);
        throw;
    }
}
