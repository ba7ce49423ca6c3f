// Backup of an archive directory to a medium folder, and the verified deletion of its originals
// after a compare with such a backup.
#include "tf_archivstruktur.h"

#include "archive/archivefiles.h"
#include "archive/archivejournal.h"
#include "archive/archivewindows.h"
#include "archive/tf_archivcompare.h"
#include "archive/tf_backupdlg.h"
#include "archive/tf_protokoll.h"
#include "database/columntext.h"
#include "database/tdm.h"
#include "importer/archivedirectory.h"
#include "importer/placement.h"
#include "importer/tf_msgfinalizedir.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/paths/writefailure.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

QString text(db::Dataset &dataset, const char *name)
{
    return dataset.fieldByName(QString::fromLatin1(name)).asString();
}

// The pictures of one directory, oldest first, as a dataset the picture lookup can read.
class DirectoryPictures : public db::Dataset
{
public:
    explicit DirectoryPictures(int dirId)
        : db::Dataset(&DM->DB_Bild, &DM->T_Bild)
    {
        setSelectSql(DM->IBQ_SingleDir.sql());
        paramByName(QStringLiteral("VerzeichnissID")).setValue(dirId);
        open();
    }
};

// The columns the medium name goes into.
const CatalogueColumn kDirMediumTitle { QStringLiteral("DIRECTORIES"),
    QStringLiteral("DIR_CDTITEL") };

// One backup run ends early with this text.
struct BackupAborted
{
    QString text;
};

} // namespace

void TF_Archivstruktur::A_BackupExecute()
{
    const int dirId = archive::CurrentDirId();
    // In every case the directories are read again, and the selected one stays current.
    struct ReadDirsAgain
    {
        TF_Archivstruktur *window;
        int dirId;
        ~ReadDirsAgain()
        {
            try {
                DM->IBDS_Dirs.close();
                DM->IBDS_Dirs.open();
                window->relocateDirectory(dirId);
            } catch (...) {
            }
        }
    } readAgain { this, dirId };
    runBackup();
}

void TF_Archivstruktur::runBackup()
{
    const int dirId = archive::CurrentDirId();
    const QString dirName = archive::CurrentDirDirectory();
    const QString folderName = archive::CurrentDirFolderName();
    const QString source = archive::CurrentDirFolder();

    const int number = DM->NextMediumNumber();
    F_BackupDlg->DE_Ziel->setText(archive::BackupFolderSetting());
    // The name goes into the medium row and the directory row: the edit takes what both hold,
    // and a directory name longer than that shows cut before the backup starts.
    LimitEditToColumns(F_BackupDlg->E_Name, { kMediumNameColumn, kDirMediumTitle });
    F_BackupDlg->E_Name->setText(dirName);
    F_BackupDlg->M_Beschreibung->clear();
    F_BackupDlg->L_CDTitel->setText(QStringLiteral("CD-Nummer : ") + QString::number(number));
    if (dialogs::ExecModal(F_BackupDlg) != QDialog::Accepted)
        return;

    say(0,
        QStringLiteral("[M08 0004] Originalbilder auf Backup Medium sichern Verzeichnis: ")
            + dirName);
    const QString T = paths::withTrailingDelimiter(F_BackupDlg->DE_Ziel->text());
    const QString target = T + folderName + QLatin1Char('/');
    const auto refuse = [this](const QString &message) {
        // One line in the log, however many the message box shows.
        say(0,
            QStringLiteral("[E08 0002] Backup abgebrochen: ")
                + QString(message).replace(QLatin1Char('\n'), QStringLiteral(" - ")));
        dialogs::MessageDlg(message, dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
    };
    // What the catalogue cannot record is refused before the first file is copied.
    const QString mediumName = F_BackupDlg->E_Name->text();
    for (const CatalogueColumn &column : { kMediumNameColumn, kDirMediumTitle }) {
        const QString tooLong
            = ColumnTooLongText(QStringLiteral("Der Medienname"), mediumName, column);
        if (!tooLong.isEmpty()) {
            refuse(tooLong + QStringLiteral("\nEs wurde nichts gesichert."));
            return;
        }
    }
    // A backup into the directory itself would compare the originals with themselves.
    const bool inside = QFileInfo::exists(T + folderName)
        ? archive::FolderIsOrInside(T + folderName, source)
        : archive::FolderIsOrInside(T, source);
    if (inside) {
        refuse(archive::FolderCompare::OverlapText());
        return;
    }
    if (const int error = paths::makeFolders(target + QStringLiteral("LoRes"))) {
        refuse(QStringLiteral("Das Backupverzeichnis kann nicht angelegt werden: ") + target
            + QLatin1Char('\n') + paths::classifyWriteFailure(target, error).text());
        return;
    }

    archive::RewriteIndexWithProgress();

    F_Protokoll->M_Protokoll->clear();
    F_Protokoll->Label1->setText(target + QStringLiteral("Backup_")
        + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt"));
    // This window runs modally: the protocol, which stays open after the backup, must not be
    // blocked by it, so it becomes this window's transient window (the modal window lets those
    // through); it keeps its owner, it is only placed in this window's stack, above the windows
    // that stay on top when this one is.
    dialogs::PlaceAboveProgramWindows(F_Protokoll, this);
    F_Protokoll->show();

    QList<int> linked;
    int pictureCount = 0;
    try {
        // A write onto the medium that fails ends the backup, told once by its cause: every
        // further file would fail alike on a full medium.
        const auto writeFailed = [](const QString &what, const paths::WriteFailure &failure) {
            return BackupAborted { what + QLatin1Char('\n') + failure.text() };
        };
        const auto protocol = [&writeFailed](const QString &line) {
            if (const int error = F_Protokoll->AddLine(line))
                throw writeFailed(QStringLiteral("Das Protokoll kann nicht geschrieben werden: ")
                        + F_Protokoll->Label1->text(),
                    paths::classifyWriteFailure(F_Protokoll->Label1->text(), error));
        };
        DirectoryPictures pictures(dirId);
        for (pictures.first(); !pictures.eof(); pictures.next()) {
            ++pictureCount;
            const QString name = paths::safeFileName(text(pictures, "B_FILENAME"));
            QString found;
            if (!archive::ThisPictureAvailable()(pictures, found, false)) {
                protocol(found + QStringLiteral(": nicht gefunden"));
                continue;
            }
            paths::WriteFailure failure;
            switch (archive::CopyPictureChecked(found, target + name, false, &failure)) {
            case archive::CopyOutcome::Copied:
            case archive::CopyOutcome::AlreadyEqual: {
                const QString preview = target + QStringLiteral("LoRes/") + name;
                const QByteArray bytes = pictures.fieldByName(QStringLiteral("B_LORES")).asBytes();
                if (const int error = paths::saveFileAtomically(preview, bytes))
                    throw writeFailed(
                        QStringLiteral("Das Vorschaubild kann nicht gesichert werden: ") + preview,
                        paths::classifyWriteFailure(preview, error, bytes.size()));
                protocol(name + QStringLiteral(" kopiert nach: ") + target);
                linked << pictures.fieldByName(QStringLiteral("B_ID")).asInteger();
                break;
            }
            case archive::CopyOutcome::ExistsDifferent:
                protocol(name + QStringLiteral(" bereits vorhanden, abweichender Inhalt"));
                break;
            case archive::CopyOutcome::SourceMissing:
            case archive::CopyOutcome::Failed:
                if (failure.failed())
                    throw writeFailed(
                        QStringLiteral("Die Datei %1 konnte nicht gesichert werden.").arg(found),
                        failure);
                throw BackupAborted { QStringLiteral("Die Datei %1 konnte nicht gesichert werden.")
                                          .arg(found) };
            }
            dialogs::LetScreenCatchUp();
        }
        // The index beside the protocol makes the folder a complete copy of the directory.
        paths::WriteFailure failure;
        const archive::CopyOutcome index
            = archive::CopyPictureChecked(source + QStringLiteral("Archiv.htm"),
                target + QStringLiteral("Archiv.htm"), true, &failure);
        if (index != archive::CopyOutcome::Copied && index != archive::CopyOutcome::AlreadyEqual) {
            const QString what = QStringLiteral("Die Datei %1 konnte nicht gesichert werden.")
                                     .arg(source + QStringLiteral("Archiv.htm"));
            throw failure.failed() ? writeFailed(what, failure) : BackupAborted { what };
        }
    } catch (const BackupAborted &aborted) {
        refuse(aborted.text + QStringLiteral("\nDas Backup wurde abgebrochen, es wurde kein "
                                             "Archivmedium angelegt."));
        return;
    }

    // The catalogue: all rows of this medium or none.
    db::Query &sql = DM->IBSQL_Update;
    const auto run = [&sql](const QString &statement) {
        sql.close();
        sql.setSql(statement);
        sql.execQuery();
    };
    db::Dataset &dirs = DM->IBDS_Dirs;
    db::Dataset &medium = DM->IBQ_ArchivMedien;
    int amId = 0;
    const auto takeBack = [&] {
        if (dirs.state() != db::Dataset::Browse && dirs.state() != db::Dataset::Inactive)
            dirs.cancel();
        if (medium.state() != db::Dataset::Browse && medium.state() != db::Dataset::Inactive)
            medium.cancel();
        run(QStringLiteral("ROLLBACK TO SAVEPOINT ARCHIVE_BACKUP"));
        run(QStringLiteral("RELEASE SAVEPOINT ARCHIVE_BACKUP"));
        medium.close();
    };
    run(QStringLiteral("SAVEPOINT ARCHIVE_BACKUP"));
    try {
        relocateDirectory(dirId);
        dirs.edit();
        dirs.fieldByName(QStringLiteral("DIR_CDTITEL")).setString(F_BackupDlg->E_Name->text());
        medium.close();
        medium.paramByName(QStringLiteral("Directory")).setValue(dirId);
        medium.open();
        medium.insert();
        amId = medium.fieldByName(QStringLiteral("AM_ID")).asInteger();
        const auto copy = [&](const char *to, const char *from) {
            medium.fieldByName(QString::fromLatin1(to))
                .setValue(dirs.fieldByName(QString::fromLatin1(from)).value());
        };
        medium.fieldByName(QStringLiteral("AM_DIR_ID")).setInteger(dirId);
        medium.fieldByName(QStringLiteral("AM_CDNAME")).setString(F_BackupDlg->E_Name->text());
        medium.fieldByName(QStringLiteral("AM_CDTEXT"))
            .setString(F_BackupDlg->M_Beschreibung->toPlainText());
        copy("AM_CDSIZE", "DIR_SIZE");
        copy("AM_CDPICTURECOUNT", "DIR_ANZBILDER");
        copy("AM_CDPICTURESINCE", "DIR_BILDER_AB_DATUM");
        copy("AM_CDPICTURETO", "DIR_BILDER_BIS_DATUM");
        medium.fieldByName(QStringLiteral("AM_CDNUMMER")).setValue(number);
        dirs.fieldByName(QStringLiteral("DIR_CD_ID")).setInteger(dirId);
        dirs.post();
        medium.post();
        // Statements with parameters of their own; IBSQL_Update passes its text unchecked.
        db::Query link(&DM->DB_Bild, &DM->T_Bild);
        link.setSql(QStringLiteral(
            "insert into DIR2AM (DIR2AM_DIRID, DIR2AM_AMID) values (:DIRID, :AMID)"));
        link.paramByName(QStringLiteral("DIRID")).setValue(dirId);
        link.paramByName(QStringLiteral("AMID")).setValue(amId);
        link.execQuery();
        // Only the pictures whose copy is on the medium are linked to it.
        link.close();
        link.setSql(
            QStringLiteral("insert into BILD2AM (B2AM_BID, B2AM_AMID) values (:BID, :AMID)"));
        for (int id : std::as_const(linked)) {
            link.paramByName(QStringLiteral("BID")).setValue(id);
            link.paramByName(QStringLiteral("AMID")).setValue(amId);
            link.execQuery();
        }
        link.close();
        run(QStringLiteral("RELEASE SAVEPOINT ARCHIVE_BACKUP"));
    } catch (const db::Abort &) {
        takeBack();
        throw;
    } catch (const std::exception &e) {
        try {
            takeBack();
        } catch (const std::exception &) {
            // The rows were not written either way; what the user must hear comes below.
        }
        // The files are in the backup folder, the catalogue knows nothing of them: said in
        // German, in the protocol beside the copied files and in the log.
        const auto *dbError = dynamic_cast<const db::DatabaseError *>(&e);
        const QString reason = dbError ? db::UserMessage(*dbError) : QString::fromUtf8(e.what());
        const QString notRecorded
            = QStringLiteral("Das Archivmedium Nummer %1 wurde nicht im Katalog eingetragen: %2")
                  .arg(number)
                  .arg(reason);
        say(0,
            QStringLiteral("[E08 0020] Backup nicht im Katalog eingetragen - Verzeichnis: ")
                + dirName + QStringLiteral(": ")
                + (dbError ? dbError->message() : QString::fromUtf8(e.what())));
        F_Protokoll->AddLine(QString(notRecorded).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        dialogs::MessageDlg(
            QStringLiteral("%1 von %2 Bildern wurden nach %3 gesichert (Protokoll: %4).\n\n")
                    .arg(linked.size())
                    .arg(pictureCount)
                    .arg(target, F_Protokoll->Label1->text())
                + notRecorded
                + QStringLiteral("\n\nDas Backup liegt nur im Ordner, nicht als Archivmedium im "
                                 "Katalog: es kann nicht zum Löschen nach Vergleich verwendet "
                                 "werden."),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return;
    } catch (...) {
        takeBack();
        throw;
    }
    DM->T_Bild.commitRetaining();

    if (dialogs::MessageDlg(
            QStringLiteral("Medium Nummer %1 wurde erstellt. Cover drucken?").arg(number),
            dialogs::MsgType::Information, dialogs::Buttons::OkCancel, this)
        == dialogs::Answer::Ok)
        A_DruckenExecute();

    QTreeWidgetItem *dirNode = nullptr;
    if (QTreeWidgetItem *root = TV_Struktur->topLevelItem(0))
        for (int i = 0; i < root->childCount() && !dirNode; ++i)
            if (NodeData(root->child(i)).DirID == dirId)
                dirNode = root->child(i);
    if (dirNode) {
        SetNodeImage(dirNode, ImgDirectoryWithMedia);
        QTreeWidgetItem *branch = dirNode->child(dirNode->childCount() - 1);
        if (!branch || NodeData(branch).NodeKind != 4) {
            const StructureNodeData d = NodeData(dirNode);
            branch = addNode(
                dirNode, QStringLiteral("Medien"), ImgMediaBranch, { dirId, 0, d.DirNodeIndex, 4 });
        }
        DM->IBQ_AlleMedien.close();
        DM->IBQ_AlleMedien.open();
        relocateDirectory(dirId);
        MakeMediaNode(branch, amId);
    }
    say(0,
        QStringLiteral("[M08 0005] Originalbilder auf Backup Medium gesichert - Verzeichnis: ")
            + dirName);
}

void TF_Archivstruktur::A_LoeschenExecute()
{
    const int dirId = archive::CurrentDirId();
    const QString dirName = archive::CurrentDirDirectory();
    const QString folder = archive::CurrentDirFolder();
    say(0, QStringLiteral("[M08 0007] Archivierte Bilder löschen: ") + dirName);

    db::Dataset &pictures = DM->IBDS_PicInThisDirectory;
    pictures.close();
    pictures.paramByName(QStringLiteral("VerzeichnissID")).setValue(dirId);
    pictures.open();
    QStringList names;
    for (pictures.first(); !pictures.eof(); pictures.next())
        names << paths::safeFileName(text(pictures, "B_FILENAME"));
    pictures.close();

    F_ArchivCompare->compareOK = false;
    F_ArchivCompare->ProgressBar1->setValue(0);
    F_ArchivCompare->Label4->clear();
    F_ArchivCompare->DE_Quelle->setText(folder);
    F_ArchivCompare->DE_Ziel->setText(
        archive::BackupFolderSetting() + archive::CurrentDirFolderName() + QLatin1Char('/'));
    F_ArchivCompare->CataloguedNames = names;
    dialogs::ExecModal(F_ArchivCompare);
    if (!F_ArchivCompare->compareOK)
        return;

    // Only what the compare found equal goes, and only while it is unchanged since.
    QHash<QString, archive::EqualFile> equal;
    for (const archive::EqualFile &file : std::as_const(F_ArchivCompare->CommonFiles))
        equal.insert(file.name.archive.toCaseFolded(), file);
    F_ArchivCompare->compareOK = false;
    QList<archive::ErasedFile> files;
    int changed = 0;
    for (const QString &name : std::as_const(names)) {
        const auto it = equal.constFind(name.toCaseFolded());
        if (it != equal.constEnd()) {
            const QString path = folder + it->name.archive;
            files.append({ it->name.archive, it->stamp, it->name.backup });
            if (QFileInfo::exists(path) && archive::StampOf(path) != it->stamp)
                ++changed;
        } else if (QFileInfo::exists(folder + name)) {
            ++changed;
        }
    }
    const auto warnChanged = [this](int count) {
        dialogs::MessageDlg(QStringLiteral("%1 Bilder wurden seit dem Vergleich geändert und nicht "
                                           "gelöscht. Bitte vergleichen Sie erneut.")
                                .arg(count),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
    };
    if (changed > 0) {
        // The directory is not erased while originals of it are still only in the archive.
        warnChanged(changed);
        return;
    }

    // The mark is durable before the first original goes; the record says the deletion is under
    // way, so that a kill in between is finished by the next session opening.
    relocateDirectory(dirId);
    // The backup folder goes into the record, so that a deletion finished after a kill can
    // compare what is left with the medium again.
    archive::ErasureRecord record(dirId, folder, F_ArchivCompare->Compare().FFolder2, files, names);
    record.write();
    db::Dataset &dirs = DM->IBDS_Dirs;
    dirs.edit();
    dirs.fieldByName(QStringLiteral("DIR_ERASED")).setString(QStringLiteral("Y"));
    dirs.post();
    DM->T_Bild.commitRetaining();
    importsteps::reached("marked");
    const int kept = archive::EraseVerifiedFiles(folder, files, names);
    if (kept > 0) {
        relocateDirectory(dirId);
        dirs.edit();
        dirs.fieldByName(QStringLiteral("DIR_ERASED")).setString(QStringLiteral("N"));
        dirs.post();
        DM->T_Bild.commitRetaining();
        record.remove();
        warnChanged(kept);
        return;
    }
    record.remove();
    dialogs::MessageDlg(QStringLiteral("Alle archivierten Bilder wurden gelöscht"),
        dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
    say(0,
        QStringLiteral("[M08 0008] Archivierte Bilder wurden gelöscht - Verzeichnis: ") + dirName);
    if (QTreeWidgetItem *root = TV_Struktur->topLevelItem(0))
        for (int i = 0; i < root->childCount(); ++i)
            if (NodeData(root->child(i)).DirID == dirId)
                SetNodeImage(root->child(i), ImgErased);
    TV_Struktur->viewport()->update();
}
