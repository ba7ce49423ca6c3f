// The CD and directory import: a whole folder tree becomes one archive medium. Sub-folder names
// become the keywords of the files below them and the innermost one their series; the files stay
// on the medium or are copied into the archive tree.
#include "database/tdm.h"
#include "importer/picturepipeline.h"
#include "importer/tf_cdimport.h"
#include "mainwindow/tf_main.h"
#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace {

// The catalogue's size and count columns are 32 bits wide; they keep the low part, as the
// archive tree does for its directory sizes.
int low32(qint64 value)
{
    return int(quint32(quint64(value) & 0xffffffffu));
}

int nextGeneratorValue(const char *generator)
{
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(QStringLiteral("select gen_id(%1, 1) from RDB$DATABASE").arg(QLatin1String(generator)));
    q.execQuery();
    const int value = q.field(0).asInteger();
    q.close();
    return value;
}

// The CD fields are set only while a CD import scans; every way out clears them.
struct CdFieldsReset
{
    ~CdFieldsReset()
    {
        if (!F_Main)
            return;
        F_Main->CD_Stichwort.clear();
        F_Main->CD_BildSerie.clear();
        F_Main->CD_DirID = 0;
    }
};

} // namespace

void TF_Main::A_Datei_CDImportExecute()
{
    if (RefuseWhileImporting() || !F_CDImport)
        return;
    CD_AllPicturesCount = 0;
    CD_AllPicturesSize = 0;
    F_CDImport->ResetProgress();
    CD_Stichwort.clear();
    dialogs::ExecModal(F_CDImport);
    CD_Stichwort.clear();
}

void TF_Main::StartCDImport()
{
    CDImportCompleted = false;
    if (!F_CDImport)
        return;
    const QString source = F_CDImport->DE_DirCDImport->text().trimmed();
    if (source.isEmpty() || !QFileInfo(source).isDir())
        return;
    const bool door = DoorBusy;
    DoorBusy = true;
    struct DoorReset
    {
        bool previous;
        ~DoorReset()
        {
            if (F_Main)
                F_Main->DoorBusy = previous;
        }
    } doorReset { door };
    CdFieldsReset cdReset;

    say(0, QStringLiteral("[M01 0096] CD Bildimport gestartet"));
    const QString medium = F_CDImport->E_MediumName->text();

    // The directory row of the medium: marked erased, so that it never becomes the archive's
    // active directory and its pictures are looked for through the restore folder.
    const int dirId = nextGeneratorValue("DIR_ID_GEN");
    {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringList { QStringLiteral("insert into DIRECTORIES"),
            QStringLiteral("(DIR_ID, DIR_DIRECTORY, DIR_NAME, DIR_BILDER_AB_DATUM, DIR_ERASED)"),
            QStringLiteral("values (:DirID, '/', :Name, :Since, 'Y')") });
        q.paramByName(QStringLiteral("DirID")).setInteger(dirId);
        q.paramByName(QStringLiteral("Name")).setString(medium);
        q.paramByName(QStringLiteral("Since")).setDateTime(QDateTime::currentDateTime());
        say(2, QStringLiteral("[M01 0097] Verzeichnis in der Datenbank angelegt: ") + medium);
        q.execQuery();
    }

    const int number = DM->NextMediumNumber();

    const int amId = nextGeneratorValue("AM_ID_GEN");
    {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringList { QStringLiteral("insert into ARCHIVMEDIEN"),
            QStringLiteral("(AM_ID, AM_DIR_ID, AM_CDNAME, AM_CDNUMMER)"),
            QStringLiteral("values (:AMID, :DirID, :Name, :Number)") });
        q.paramByName(QStringLiteral("AMID")).setInteger(amId);
        q.paramByName(QStringLiteral("DirID")).setInteger(dirId);
        q.paramByName(QStringLiteral("Name")).setString(medium);
        q.paramByName(QStringLiteral("Number")).setInteger(number);
        q.execQuery();
    }
    DM->T_Bild.commitRetaining();
    say(2, QStringLiteral("[M01 0098] Archivmedium in der Datenbank angelegt: ") + medium);

    // The totals go in at the end, and also when a file's failure ends the import: the rows
    // written so far stay and must agree with them.
    const auto storeTotals = [&] {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringList { QStringLiteral("update DIRECTORIES set DIR_SIZE = :Size,"),
            QStringLiteral("DIR_ANZBILDER = :Count, DIR_CD_ID = :AMID where DIR_ID = :DirID") });
        q.paramByName(QStringLiteral("Size")).setInteger(low32(CD_AllPicturesSize));
        q.paramByName(QStringLiteral("Count")).setInteger(low32(CD_AllPicturesCount));
        q.paramByName(QStringLiteral("AMID")).setInteger(amId);
        q.paramByName(QStringLiteral("DirID")).setInteger(dirId);
        q.execQuery();
        q.close();
        q.setSql(QStringList { QStringLiteral("update ARCHIVMEDIEN set AM_CDSIZE = :Size,"),
            QStringLiteral("AM_CDPICTURECOUNT = :Count where AM_ID = :AMID") });
        q.paramByName(QStringLiteral("Size")).setInteger(low32(CD_AllPicturesSize));
        q.paramByName(QStringLiteral("Count")).setInteger(low32(CD_AllPicturesCount));
        q.paramByName(QStringLiteral("AMID")).setInteger(amId);
        q.execQuery();
        DM->T_Bild.commitRetaining();
    };

    CD_DirID = dirId;
    try {
        ScanCDDir(paths::withoutTrailingDelimiter(source), amId);
    } catch (...) {
        try {
            storeTotals();
        } catch (const std::exception &e) {
            say(0, QStringLiteral("[E01 0032] CD-Import: Summen nicht gespeichert: ")
                    + QString::fromUtf8(e.what()));
        }
        throw;
    }
    storeTotals();
    CDImportCompleted = true;
}

void TF_Main::ScanCDDir(const QString &Dir, int MediumID)
{
    say(2, QStringLiteral("[M01 0094] CD-Import Verzeichnis ") + Dir);
    StartNewImportSequence();
    if (F_CDImport)
        F_CDImport->ShowDirectory(paths::withTrailingDelimiter(Dir));
    const bool copy = F_CDImport && F_CDImport->CheckBox1->isChecked();
    int countCurrent = 0;
    // Hidden entries (a leading dot) and special files are not seen.
    const QFileInfoList entries
        = QDir(Dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    // Names held as bytes that are no UTF-8 are not among the entries: the import cannot open
    // such a file, so it names it (escaped) instead of passing it over without a word.
    for (const QByteArray &raw : paths::undecodableNames(Dir)) {
        if (raw.startsWith('.'))
            continue;
        const QString escaped = paths::escapedFileName(raw);
        say(0, QStringLiteral("[E01 0029] CD-Import: Datei nicht importiert, der Name ist kein "
                              "gültiges UTF-8: ")
                + paths::withTrailingDelimiter(Dir) + escaped);
        SetStatusText(1, QStringLiteral("Datei nicht importiert: ") + StatusFileName(escaped));
    }
    QStringList files;
    for (const QFileInfo &entry : entries) {
        if (entry.isFile() && !entry.fileName().startsWith(QLatin1Char('.')))
            files << entry.absoluteFilePath();
    }
    PicturePipeline::Door door;
    door.Place = copy; // files imported in place are not copied ahead
    PicturePipeline ahead(files, ImportAhead, door);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.')))
            continue;
        if (entry.isDir()) {
            if (entry.isSymLink())
                continue; // a link could lead back up the tree
            const QString stichwort = CD_Stichwort;
            const QString serie = CD_BildSerie;
            CD_BildSerie = name;
            CD_Stichwort += (CD_Stichwort.isEmpty() ? QString() : QStringLiteral(",")) + name;
            ScanCDDir(Dir + QLatin1Char('/') + name, MediumID);
            CD_Stichwort = stichwort;
            CD_BildSerie = serie;
            // Back in this folder: the panel names it and its count again.
            if (F_CDImport) {
                F_CDImport->ShowDirectory(paths::withTrailingDelimiter(Dir));
                F_CDImport->L_CountCurrent->setText(QString::number(countCurrent));
            }
            continue;
        }
        if (!entry.isFile())
            continue;
        say(2, QStringLiteral("[M01 0095] CD-Import Bild gefunden ") + name);
        const qint64 size = entry.size();
        const int id = MovePicToDatabase(entry.absoluteFilePath(), size, copy, 0, {});
        db::Dataset &insert = DM->IBDS_BildInsert;
        if (id > 0 && insert.active() && insert.locate(QStringLiteral("B_ID"), id)) {
            insert.edit();
            insert.fieldByName(QStringLiteral("B_CD_ID")).setInteger(MediumID);
            insert.post();
            DM->T_Bild.commitRetaining();
        }
        ++CD_AllPicturesCount;
        CD_AllPicturesSize += size;
        ++countCurrent;
        if (F_CDImport) {
            F_CDImport->L_CountCurrent->setText(QString::number(countCurrent));
            F_CDImport->L_CountAll->setText(QString::number(CD_AllPicturesCount));
        }
    }
}
