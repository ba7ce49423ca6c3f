/*
 * Redistributes the pictures of every archive directory into new directories sized for a chosen
 * medium, and separately rewrites stored picture paths relative to the archive root. Starten
 * checks for single-user mode, a reachable archive root and every original of the directories that
 * will move. Then redistribute walks each directory's pictures, asks GetArchivDir for each
 * picture's target and moves it through movePicture, which journals the move before it copies,
 * commits and deletes. A RunGuard sets m_running and disables both buttons for a run, and reject
 * ignores closing while it is set. Every step goes through LogStep into the log and the on-screen
 * protocol.
 */
#include "tf_changestructure.h"

#include "archive/archivefiles.h"
#include "archive/archivejournal.h"
#include "archive/archivewindows.h"
#include "database/tdm.h"
#include "importer/archivedirectory.h"
#include "importer/placement.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "session/session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>

#include <exception>

TF_ChangeStructure *F_ChangeStructure = nullptr;

namespace {

QString text(db::Dataset &dataset, const char *name)
{
    return dataset.fieldByName(QString::fromLatin1(name)).asString();
}

// Formats a message code with four zero-padded digits, for example 52 gives [M08 0052].
QString code(int number)
{
    return QStringLiteral("[M08 %1]").arg(number, 4, 10, QLatin1Char('0'));
}

// The forced directory name of a picture date; the empty date of the platform is 30.12.1899.
QString dateName(const QDateTime &date)
{
    // An invalid date, as for a directory with no pictures, falls back to that day, which formats
    // as 99_12_30.
    const QDate day = date.isValid() ? date.date() : QDate(1899, 12, 30);
    return day.toString(QStringLiteral("yy_MM_dd"));
}

// One directory row read before any picture moves, so the loop works on the list as it stood at
// the start.
struct OldDirectory
{
    int id;
    QString directory;
    QString name;
    // True when DIR_ERASED holds Y.
    bool erased;
};

// A picture row whose post failed after its file moved: the file went back, the run ends.
struct PostFailed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

} // namespace

TF_ChangeStructure::TF_ChangeStructure(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    // CD and DVD set a fixed value in the size box and lock it; only Beliebig enables it for a
    // free value, which the run passes to GetArchivDir as M.
    connect(RB_CD, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            E_MediaSize->setValue(650);
            E_MediaSize->setEnabled(false);
        }
    });
    connect(RB_DVD, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            E_MediaSize->setValue(4700);
            E_MediaSize->setEnabled(false);
        }
    });
    connect(RB_Beliebig, &QRadioButton::toggled, E_MediaSize, &QWidget::setEnabled);
    // Wraps a handler so that any std::exception it throws, PostFailed among them, is logged as
    // E08 0003 in red and shown in a box instead of leaving the slot; the RunGuard inside still
    // unwinds.
    const auto guarded = [this](void (TF_ChangeStructure::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception &e) {
                LogStep(0, QStringLiteral("[E08 0003]"), true, QString::fromUtf8(e.what()));
                dialogs::MessageDlg(QString::fromUtf8(e.what()), dialogs::MsgType::Error,
                    dialogs::Buttons::Ok, this);
            }
        };
    };
    connect(B_Start, &QPushButton::clicked, this, guarded(&TF_ChangeStructure::B_StartClick));
    connect(B_PfadKorrigieren, &QPushButton::clicked, this,
        guarded(&TF_ChangeStructure::B_PfadKorrigierenClick));
    // After a finished run the button reads ENDE and accepts; before that it rejects, which reject
    // ignores while a run is in progress.
    connect(B_Cancel, &QPushButton::clicked, this, [this] {
        if (m_finished)
            accept();
        else
            reject();
    });
    say(2, QStringLiteral("[M03 0001] Formular ChangeStructure erzeugt"));
}

TF_ChangeStructure::~TF_ChangeStructure()
{
    if (F_ChangeStructure == this)
        F_ChangeStructure = nullptr;
}

void TF_ChangeStructure::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Each fresh show resets the flag and the button text, so the ENDE of an earlier run does not
    // carry over.
    m_finished = false;
    B_Cancel->setText(QStringLiteral("Abbruch"));
}

// In QDialog, Escape and closing the window also come through here, so both are held off while
// m_running is set.
void TF_ChangeStructure::reject()
{
    // A run in progress finishes its directory first; closing now would leave it half done.
    if (m_running)
        return;
    QDialog::reject();
}

// Built at the start of each run and destroyed at its end, also when an exception leaves the
// handler, so the flag and both buttons come back.
TF_ChangeStructure::RunGuard::RunGuard(TF_ChangeStructure *window)
    : w(window)
{
    w->m_running = true;
    w->B_Start->setEnabled(false);
    w->B_PfadKorrigieren->setEnabled(false);
}

TF_ChangeStructure::RunGuard::~RunGuard()
{
    w->m_running = false;
    w->B_Start->setEnabled(true);
    w->B_PfadKorrigieren->setEnabled(true);
}

// Writes the code and Text to the log, and Shown, or Text when Shown is empty, to the protocol,
// then scrolls the protocol to its end.
void TF_ChangeStructure::LogStep(
    int Level, const QString &Code, bool Error, const QString &Text, const QString &Shown)
{
    say(Level, Code + QLatin1Char(' ') + Text);
    Memo1->append(Shown.isEmpty() ? Text : Shown);
    // The appended line is the document's last block, hence blockCount minus one.
    if (Error)
        ColorLogLine(Memo1->document()->blockCount() - 1, Qt::red);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TF_ChangeStructure::ColorLogLine(int Line, const QColor &Color)
{
    // An out-of-range line number gives an invalid block, and nothing is colored.
    const QTextBlock block = Memo1->document()->findBlockByNumber(Line);
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    // Selects from the block's start to its end, so the merged format colors the whole line.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setForeground(Color);
    cursor.mergeCharFormat(format);
}

void TF_ChangeStructure::B_StartClick()
{
    if (m_running)
        return;
    Memo1->clear();
    PB_Dirs->setValue(0);
    PB_Files->setValue(0);
    const QString R = archive::ArchiveRoot();
    const int M = E_MediaSize->value();
    LogStep(0, code(52), false, QStringLiteral("Strukturwurzel: ") + R);
    // The run is refused whenever two or more attachments exist, that is, unless this session is
    // alone on the database.
    if (DM->AttachmentCount() >= 2) {
        dialogs::MessageDlg(QStringLiteral("Es sind mehrere Benutzer in der Datenbank angemeldet. "
                                           "Diese Funktion kann nur im Singleusermodus ausgeführt "
                                           "werden! "),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        LogStep(0, code(35), true,
            QStringLiteral("Strukturänderung abgebrochen: nicht im Singelusermode"));
        return;
    }
    if (!QFileInfo(R).isDir()) {
        dialogs::MessageDlg(QStringLiteral("Die Verzeichnisstruktur ist nicht erreichbar! Der "
                                           "Vorgang wird abgebrochen "),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        LogStep(0, code(36), true,
            QStringLiteral("Strukturänderung abgebrochen: Verzeichnisstruktur nicht erreichbar"));
        return;
    }
    // Only OK goes on; any other answer returns before a guard exists, so the buttons never
    // change.
    if (dialogs::MessageDlg(QStringLiteral("Dieser Vorgang kann NICHT rückgängig gemacht werden "
                                           "und kann längere Zeit in Anspruch nehmen. Soll die "
                                           "Struktur jetzt geändert werden? "),
            dialogs::MsgType::Information, dialogs::Buttons::OkCancel, this)
        != dialogs::Answer::Ok)
        return;

    // The guard lives to the end of the function, so both buttons stay disabled through
    // redistribute and all its messages.
    RunGuard running(this);
    switch (redistribute(R, M)) {
    case Outcome::Finished:
        // The log keeps its line as it always was; the protocol is read by the user.
        LogStep(0, code(49), false, QStringLiteral("Stukturänderung abgeschlossen"),
            QStringLiteral("Strukturänderung abgeschlossen"));
        break;
    // Refused means nothing moved: the button stays Abbruch and m_finished stays false.
    case Outcome::Refused:
        return;
    case Outcome::Stopped:
        // What moved so far is committed: the structure window shows it.
        break;
    }
    // Reached after Finished or Stopped only.
    B_Cancel->setText(QStringLiteral("ENDE"));
    m_finished = true;
}

// A picture the run found without its original; the run stops before its row moves.
QString TF_ChangeStructure::missingOriginal(
    const QString &R, const QList<int> &dirIds, const QStringList &directories)
{
    // Shares the picture dataset with redistribute and reopens it for each directory; it is closed
    // on both returns, so the caller can reopen it with another parameter.
    db::Dataset &pictures = DM->IBDS_PicInThisDirectory;
    for (qsizetype i = 0; i < dirIds.size(); ++i) {
        const QString folder = R + paths::safeFileName(directories[i]) + QLatin1Char('/');
        // A directory without its folder is skipped here just as the loop in redistribute skips
        // it, so its pictures are not demanded.
        if (!QFileInfo(folder).isDir())
            continue;
        pictures.close();
        pictures.paramByName(QStringLiteral("VerzeichnissID")).setValue(dirIds[i]);
        pictures.open();
        for (pictures.first(); !pictures.eof(); pictures.next()) {
            const QString file = folder + paths::safeFileName(text(pictures, "B_FILENAME"));
            // The first missing file ends the search and is returned as a full path; an empty
            // result means every file was found.
            if (!QFileInfo(file).isFile()) {
                pictures.close();
                return file;
            }
        }
    }
    pictures.close();
    return QString();
}

// Tells once, in the log in red and in a box, that the run ended on a write failure and which file
// stayed in place.
void TF_ChangeStructure::stopForWriteFailure(
    const QString &file, const paths::WriteFailure &failure)
{
    LogStep(0, QStringLiteral("[E08 0004]"), true,
        file + QStringLiteral(" - Datei konnte nicht verschoben werden: ") + failure.text());
    dialogs::MessageDlg(failure.text()
            + QStringLiteral("\nDie Strukturänderung wird abgebrochen; %1 bleibt in seinem "
                             "Verzeichnis, die bisher verschobenen Bilder bleiben verschoben.")
                  .arg(file),
        dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
}

// Logs the missing file twice, at level 2 as M08 0050 and at level 0 as E08 0006, then tells the
// user.
void TF_ChangeStructure::stopForMissing(const QString &file)
{
    LogStep(2, code(50), true, QStringLiteral("Datei nicht vorhanden ") + file);
    LogStep(0, QStringLiteral("[E08 0006]"), true,
        QStringLiteral("Strukturänderung abgebrochen: Datei nicht vorhanden ") + file);
    dialogs::MessageDlg(QStringLiteral("Die Datei %1 ist nicht vorhanden. Die Strukturänderung "
                                       "wird abgebrochen, das Bild bleibt in seinem Verzeichnis.")
                            .arg(file),
        dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
}

TF_ChangeStructure::Outcome TF_ChangeStructure::redistribute(const QString &R, int M)
{
    // The directories are read into old before anything changes; the same dataset is used later to
    // locate rows for DIR_MOVED_TO, which moves its cursor.
    db::Dataset &dirs = DM->IBDS_Dir4Structure;
    dirs.close();
    dirs.open();
    QList<OldDirectory> old;
    for (dirs.first(); !dirs.eof(); dirs.next())
        old.append({ dirs.fieldByName(QStringLiteral("DIR_ID")).asInteger(),
            text(dirs, "DIR_DIRECTORY"), text(dirs, "DIR_NAME"),
            text(dirs, "DIR_ERASED") == QLatin1String("Y") });
    const int n = int(old.size());
    // qMax keeps the bar's maximum at least 1, so an empty list still gives a valid range.
    PB_Dirs->setMaximum(qMax(1, n));
    // The log keeps the plural in every case; only the protocol line uses the singular for one
    // directory.
    LogStep(2, code(37), false,
        QStringLiteral("Strukturänderung: ") + QString::number(n)
            + QStringLiteral(" Verzeichnisse gefunden"),
        QStringLiteral("Strukturänderung: ") + QString::number(n)
            + (n == 1 ? QStringLiteral(" Verzeichnis gefunden")
                      : QStringLiteral(" Verzeichnisse gefunden")));
    // With zero or one directory there is nothing to merge, and the run counts as finished.
    if (n < 2) {
        LogStep(0, code(53), false,
            QStringLiteral("keine Änderung durchführbar, da nur ein Verzeichnis existiert"));
        return Outcome::Finished;
    }

    // A row whose original is not where it names it would move without its file: nothing
    // starts until every original of the directories that move is in place.
    {
        QList<int> ids;
        QStringList names;
        for (const OldDirectory &dir : std::as_const(old))
            if (dir.directory != QLatin1String("/") && !dir.erased) {
                ids << dir.id;
                names << dir.directory;
            }
        const QString missing = missingOriginal(R, ids, names);
        if (!missing.isEmpty()) {
            stopForMissing(missing);
            return Outcome::Refused;
        }
    }

    db::Dataset &pictures = DM->IBDS_PicInThisDirectory;
    const auto openPictures = [&pictures](int dirId) {
        pictures.close();
        pictures.paramByName(QStringLiteral("VerzeichnissID")).setValue(dirId);
        pictures.open();
    };
    // The first target comes from GetArchivDir with size 1 and the flag set, named after the date
    // of the first picture row of the first directory, or 99_12_30 when it has none.
    L_Dir->setText(old.first().directory);
    openPictures(old.first().id);
    const QDateTime newest = pictures.isEmpty()
        ? QDateTime()
        : pictures.fieldByName(QStringLiteral("B_PICTUREDATE")).asDateTime();
    pictures.close();
    QString N = archive::GetArchivDir(1, true, M, dateName(newest));
    const auto relative
        = [&R](const QString &folder) { return archive::StripRootPrefix(folder, R); };
    QString Nrel = relative(N);
    // The target directory's id is read from the session's Akt_Dir_ID after GetArchivDir; without
    // a session it is 0 here and later keeps its last value.
    int newId = CurrentSession ? CurrentSession->Akt_Dir_ID : 0;
    LogStep(2, code(38), false, QStringLiteral("Erstes neues Strukturverzeichnis: ") + N);
    // Erased directories stay as they are (below), so no picture of one is put into a new
    // directory and the bound is always the whole medium.

    // Statements with parameters of their own; IBSQL_Update passes its text unchecked.
    db::Query sql(&DM->DB_Bild, &DM->T_Bild);
    // Directories are handled one by one and each merged one is committed at its end, so a stop
    // keeps every earlier directory done.
    for (const OldDirectory &dir : std::as_const(old)) {
        PB_Dirs->setValue(PB_Dirs->value() + 1);
        L_Dir->setText(QStringLiteral("Bearbeite: Verzeichnis: ") + dir.directory);
        dialogs::LetScreenCatchUp();
        const QString D = dir.directory;
        // A directory named "/" is an imported medium and is never redistributed.
        if (D == QLatin1String("/")) {
            LogStep(2, code(54), false, dir.name + QStringLiteral(" - überspringe importiertes Medium"));
            continue;
        }
        // The originals of an erased directory are only on its media, which hold them under
        // this directory's name; spread over new directories neither the erased state nor the
        // media would be true of them. It keeps its pictures, its media and its mark.
        if (dir.erased) {
            LogStep(2, code(56), true,
                D + QStringLiteral(" - Verzeichnis wurde nach dem Backup gelöscht, es bleibt "
                                   "unverändert"));
            continue;
        }
        // The folder is built exactly as in missingOriginal, so the check before the start and the
        // move look at the same files.
        const QString folder = R + paths::safeFileName(D) + QLatin1Char('/');
        // Without its folder the pictures of a directory in use cannot move: it stays as it is.
        if (!QFileInfo(folder).isDir()) {
            LogStep(2, code(51), true, D + QStringLiteral(" - Verzeichnis nicht vorhanden "));
            continue;
        }
        LogStep(2, code(39), false, D + QStringLiteral(" - Beginne Verzeichnis: "));
        openPictures(dir.id);
        // fetchAll loads every row, so recordCount is the real total for the file bar.
        pictures.fetchAll();
        PB_Files->setMaximum(qMax(1, pictures.recordCount()));
        PB_Files->setValue(0);
        bool allMoved = true;
        for (pictures.first(); !pictures.eof(); pictures.next()) {
            PB_Files->setValue(PB_Files->value() + 1);
            L_File->setText(QStringLiteral("Bearbeite Bild: ") + text(pictures, "B_PICTURENAME"));
            // Each picture asks GetArchivDir for its folder using its rounded size and its own
            // date; an answer other than N means a new target, and N, Nrel and newId follow it.
            const qint64 s = archive::RoundedPictureSize(
                pictures.fieldByName(QStringLiteral("B_FILESIZE")).asInt64());
            const QString next = archive::GetArchivDir(s, false, M,
                dateName(pictures.fieldByName(QStringLiteral("B_PICTUREDATE")).asDateTime()));
            if (next != N) {
                N = next;
                Nrel = relative(N);
                newId = CurrentSession ? CurrentSession->Akt_Dir_ID : newId;
                LogStep(2, code(40), false, QStringLiteral("Neues Archivverzeichnis: ") + N);
            }
            const QString oldName = paths::safeFileName(text(pictures, "B_FILENAME"));
            if (!QFileInfo(folder + oldName).isFile()) {
                // Gone since the check before the start.
                pictures.close();
                // What moved before this picture is committed, then the run ends as Stopped.
                DM->T_Bild.commitRetaining();
                stopForMissing(folder + oldName);
                return Outcome::Stopped;
            }
            paths::WriteFailure writeFailure;
            const QString name
                = movePicture(pictures, folder, oldName, N, Nrel, newId, writeFailure);
            if (name.isEmpty() && writeFailure.failed()) {
                // Every further picture would fail alike (a full disk): the run ends here,
                // told once by the cause; what moved so far stays moved and committed.
                pictures.close();
                DM->T_Bild.commitRetaining();
                stopForWriteFailure(oldName, writeFailure);
                return Outcome::Stopped;
            }
            // An empty name without a write failure skips only this picture; allMoved turns false,
            // and the directory is kept below instead of merged.
            if (name.isEmpty()) {
                LogStep(2, QStringLiteral("[E08 0004]"), true,
                    oldName + QStringLiteral(" - Datei konnte nicht verschoben werden"));
                allMoved = false;
                continue;
            }
            dialogs::LetScreenCatchUp();
        }
        pictures.close();
        PB_Files->setValue(PB_Files->maximum());
        // A directory with a picture left behind keeps its media and its folder; what moved out of
        // it is still committed.
        if (!allMoved) {
            LogStep(2, QStringLiteral("[E08 0005]"), true,
                D + QStringLiteral(" - Verzeichnis nicht zusammengeführt, nicht alle Dateien "
                                   "verschoben"));
            DM->T_Bild.commitRetaining();
            continue;
        }

        sql.close();
        // Every medium whose AM_DIR_ID is the old directory gets a Dir2AM row for newId, which at
        // this point is the target of the last picture moved.
        sql.setSql(QStringList { QStringLiteral("insert into Dir2AM (Dir2AM_DirID, Dir2AM_AMID)"),
            QStringLiteral("select cast(:NEWDIR as integer) as NEW_DIR_ID, AM_ID from Directories"),
            QStringLiteral("join ARCHIVMEDIEN on AM_DIR_ID = DIR_ID"),
            QStringLiteral("where DIR_ID = :OLDDIR") });
        sql.paramByName(QStringLiteral("NEWDIR")).setValue(newId);
        sql.paramByName(QStringLiteral("OLDDIR")).setValue(dir.id);
        sql.execQuery();
        sql.close();
        LogStep(2, code(44), false, QStringLiteral("Archivmedien zugeordnet von ") + D);
        // DIR_MOVED_TO is set to the same last target; when the row cannot be located, it stays as
        // it was.
        if (dirs.locate(QStringLiteral("DIR_ID"), dir.id)) {
            dirs.edit();
            dirs.fieldByName(QStringLiteral("DIR_MOVED_TO")).setInteger(newId);
            dirs.post();
        }
        const QString lores = folder + QStringLiteral("LoRes");
        // rmdir succeeds only on an empty folder; the failure message covers both a foreign file
        // and a missing LoRes folder.
        if (archive::IsDirEmpty(lores) && QDir().rmdir(lores))
            LogStep(2, code(45), false, D + QStringLiteral(" - LoRes Verzeichnis gelöscht: "));
        else
            LogStep(2, code(46), true,
                D
                    + QStringLiteral(" - LoRes Verzeichnis NICHT gelöscht - es sind \"fremde\" "
                                     "Dateien enthalten (oder das Vezeichnis ist nicht "
                                     "vorhanden): "));
        // Archiv.htm is removed first because it would otherwise keep the folder from being empty.
        if (QFileInfo::exists(folder + QStringLiteral("Archiv.htm")))
            QFile::remove(folder + QStringLiteral("Archiv.htm"));
        if (archive::IsDirEmpty(folder) && QDir().rmdir(folder))
            LogStep(2, code(47), false, D + QStringLiteral(" - HiRes Verzeichnis gelöscht: "));
        else
            LogStep(2, code(48), true,
                D
                    + QStringLiteral(" - HiRes Verzeichnis NICHT gelöscht - es sind \"fremde\" "
                                     "Dateien enthalten: "));
        // One commit for each merged directory.
        DM->T_Bild.commitRetaining();
    }
    return Outcome::Finished;
}

// Moves one picture so that a kill at any moment loses nothing: the record first, then a copy
// under a free name in N that is read back against the original, then the row, committed on its
// own, and only then the old file and its preview. Returns the new name, empty when the copy
// could not be made (the row and the original are then as they were).
QString TF_ChangeStructure::movePicture(db::Dataset &pictures, const QString &folder,
    const QString &oldName, const QString &N, const QString &Nrel, int newId,
    paths::WriteFailure &writeFailure)
{
    const QString source = folder + oldName;
    // The preview lies in LoRes under the JPG name of the file and is listed as a companion only
    // when it exists.
    const QString preview = folder + QStringLiteral("LoRes/") + archive::GetJPGName(oldName);
    // The pending record is written before each copy attempt and removed before each return and
    // before PostFailed is thrown, so a record left behind marks an interrupted move.
    PendingPlacement pending(archive::ArchiveWorkFolder());
    PendingRecord &record = pending.record();
    record.Source = source;
    record.DirId = newId;
    record.Move = true;
    if (QFileInfo::exists(preview))
        record.Companions << preview;

    const QString ext = paths::fileExtension(oldName);
    const QString stem = oldName.left(oldName.size() - ext.size());
    QString name = oldName;
    // The counter goes between stem and extension and only increases, so each retry tries a name
    // not tried before.
    int i = 0;
    for (;;) {
        // QFileInfo::exists follows symlinks and is false for a dangling one, hence the separate
        // isSymLink check.
        while (QFileInfo::exists(N + name) || QFileInfo(N + name).isSymLink()) {
            name = stem + QString::number(++i) + ext;
            LogStep(2, code(41), false,
                QStringLiteral("Datei existiert, Zähler erhöhen: ") + QString::number(i));
        }
        // Temporary and Final are set to the current name before each attempt, so the record names
        // the file that attempt may produce.
        record.Temporary = N + name + QStringLiteral(".part");
        record.Final = N + name;
        pending.write();
        const archive::CopyOutcome copied
            = archive::CopyPictureChecked(source, N + name, false, &writeFailure);
        if (copied == archive::CopyOutcome::Copied)
            break;
        // ExistsDifferent and AlreadyEqual mean the name was taken between the check and the copy,
        // so the loop counts on; any other outcome returns empty with writeFailure as the copy
        // left it.
        if (copied != archive::CopyOutcome::ExistsDifferent
            && copied != archive::CopyOutcome::AlreadyEqual) {
            pending.remove();
            return QString();
        }
        // The name was taken meanwhile: the next one.
    }
    importsteps::reached("moved");
    LogStep(2, code(42), false, name + QStringLiteral(" - Datei physikalisch verschoben nach; ") + N);

    // The row is changed and committed on its own before the original goes, so from here on the
    // catalogue names the copy.
    try {
        pictures.edit();
        pictures.fieldByName(QStringLiteral("B_FILENAME")).setString(name);
        pictures.fieldByName(QStringLiteral("B_DIR_ID")).setInteger(newId);
        pictures.fieldByName(QStringLiteral("B_FILEPATH")).setString(paths::nativeToCatalog(Nrel));
        pictures.post();
        DM->T_Bild.commitRetaining();
    } catch (const std::exception &e) {
        if (pictures.state() == db::Dataset::Edit)
            pictures.cancel();
        // The row still names the old place, where the original still is: the copy goes.
        RemoveFileDurably(N + name);
        pending.remove();
        // PostFailed reaches the guarded handler, which logs it and shows it, while the RunGuard
        // restores the buttons.
        throw PostFailed(e.what());
    }
    importsteps::reached("committed");
    LogStep(2, code(43), false, name + QStringLiteral(" - Datei logisch verschoben"));
    // The old preview and the original are removed only after the commit, so a kill before this
    // point leaves two copies rather than none.
    if (QFileInfo::exists(preview))
        RemoveFileDurably(preview);
    RemoveFileDurably(source);
    pending.remove();
    importsteps::reached("finished");
    return name;
}

// Rewrites B_FILEPATH of every picture the dataset returns to its path relative to the archive
// root, one post each; without a session the parameters are an empty user, N and -1.
void TF_ChangeStructure::B_PfadKorrigierenClick()
{
    if (m_running)
        return;
    RunGuard running(this);
    const QString R = archive::ArchiveRoot();
    db::Dataset &all = DM->IBDS_AlleBilder;
    all.close();
    all.paramByName(QStringLiteral("User"))
        .setValue(CurrentSession ? CurrentSession->User_Name.toUpper() : QString());
    all.paramByName(QStringLiteral("Access"))
        .setValue(
            QString::fromLatin1(CurrentSession && CurrentSession->User_Allow_ViewAll ? "Y" : "N"));
    all.paramByName(QStringLiteral("UserID"))
        .setValue(CurrentSession ? CurrentSession->User_ID : -1);
    all.open();
    for (all.first(); !all.eof(); all.next()) {
        const QString path = text(all, "B_FILEPATH");
        all.edit();
        all.fieldByName(QStringLiteral("B_FILEPATH")).setString(archive::StripRootPrefix(path, R));
        all.post();
    }
    all.close();
}
