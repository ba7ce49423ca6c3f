// Where a picture's file is: the places a catalogue row can have its original in (the picture
// cache, the source folder of originals kept in place, the archive tree, the restore folder),
// tried in a fixed order, and the copy back to the source folder of a file found in the archive.
#include "mainwindow/tf_main.h"

#include "archive/archivewindows.h"
#include "archive/tf_filesearch.h"
#include "database/tdm.h"
#include "database/tf_interbase.h"
#include "importer/tf_copytoorglocation.h"
#include "mainwindow/picturepaths.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "platform/paths/writefailure.h"
#include "settings/settingpaths.h"
#include "settings/tf_setup.h"

#include <QApplication>
#include <QFileInfo>
#include <QListWidget>

namespace {

QString field(db::Dataset &ds, const char *name)
{
    const db::Field f = ds.findField(QString::fromLatin1(name));
    return f.isValid() ? f.asString() : QString();
}

// A folder of the catalogue or the settings as a native folder with trailing delimiter; empty
// stays empty (the name alone then stands for itself, as the catalogue always had it).
QString folder(const QString &text)
{
    const QString native = paths::catalogToNative(text.trimmed());
    return native.isEmpty() ? QString() : paths::withTrailingDelimiter(native);
}

bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

QStringList sourceRoots()
{
    QStringList roots;
    if (!F_Setup)
        return roots;
    roots << settings::settingPath(settings::PathSetting::VirtualRoot);
    for (int i = 0; i < F_Setup->LB_DMAddtionalPaths->count(); ++i)
        roots << F_Setup->LB_DMAddtionalPaths->item(i)->text();
    return roots;
}

} // namespace

using picturepaths::below;
using picturepaths::climbsOut;
using picturepaths::nameComponent;

bool TF_Main::ThisPictureAvailable(db::Dataset &Datenquelle, QString &Filename, bool checkOnly)
{
    say(2, QStringLiteral("[M01 0057] Dateipfad und -name ermitteln "));
    const QString name = nameComponent(field(Datenquelle, "B_FILENAME"));
    const QString filePath = field(Datenquelle, "B_FILEPATH");
    const QStringList alternatives = field(Datenquelle, "B_ALTERNATIVEFILEPATH")
                                         .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const int pictureId = Datenquelle.fieldByName(QStringLiteral("B_ID")).asInteger();

    bool erased = false;
    QString directory;
    if (DM) {
        db::Dataset &dirs = DM->IBDS_Dirs;
        if (!dirs.active())
            dirs.open();
        const db::Field dirId = Datenquelle.fieldByName(QStringLiteral("B_DIR_ID"));
        if (!dirId.isNull() && dirs.locate(QStringLiteral("DIR_ID"), dirId.value())) {
            erased = dirs.fieldByName(QStringLiteral("DIR_ERASED")).asString()
                == QLatin1String("Y");
            directory = dirs.fieldByName(QStringLiteral("DIR_DIRECTORY")).asString();
        }
    }

    // 1: the picture cache read the file already.
    const QString cached = CachedPictureFileName(pictureId);
    if (!cached.isEmpty()) {
        Filename = cached;
        return true;
    }
    if (name.isEmpty()) {
        say(2, QStringLiteral("[M01 0060] Bild nicht in den Systempfaden gefunden"));
        return false;
    }

    const auto tryPath = [&Filename](const QString &path) {
        Filename = path;
        return isFile(path);
    };
    // Catalogue paths that climb out of their root are never tried: the row could name any
    // file of the computer as the picture's original.
    const auto relativeUsable = [this](const QString &relative) {
        if (!climbsOut(relative))
            return true;
        say(2, QStringLiteral("[W01 0010] Pfad mit \"..\" wird nicht versucht: ") + relative);
        return false;
    };

    const bool dontMove = F_Setup && F_Setup->CB_DontMove->isChecked();
    const QString archiveRoot = settings::settingPath(settings::PathSetting::ArchiveRoot);
    const QString restore = settings::settingPath(settings::PathSetting::Restore);
    bool found = false;
    bool offerCopyBack = false;

    if (!erased) {
        // 2 and 3: originals kept in their source folders.
        if (dontMove && !alternatives.isEmpty()) {
            found = tryPath(folder(alternatives.first()) + name);
            for (int i = 0; !found && i < alternatives.size(); ++i) {
                found = tryPath(folder(alternatives[i]) + name);
                const QStringList roots = sourceRoots();
                for (int r = 0; !found && r < roots.size(); ++r) {
                    if (roots[r].trimmed().isEmpty())
                        continue;
                    found = tryPath(below(roots[r], alternatives[i]) + name);
                }
            }
        }
        // 4 and 5: the archive tree.
        const bool haveArchive = !archiveRoot.trimmed().isEmpty();
        if (!found && haveArchive && relativeUsable(filePath)) {
            found = tryPath(below(archiveRoot, filePath) + name);
            offerCopyBack = found && dontMove;
        }
        if (!found && haveArchive && relativeUsable(directory)) {
            found = tryPath(below(archiveRoot, directory) + name);
            offerCopyBack = found && dontMove;
        }
        if (!found) {
            if (F_FileSearch)
                F_FileSearch->L_Hinweis->setText(
                    QStringLiteral("Das Bild konnte im Archiv nicht gefunden werden"));
            say(2, QStringLiteral("[W01 0003] Bild kann nicht gefunden werden"));
        }
    }

    // 6 to 8: the restore folder.
    if (!found && !restore.trimmed().isEmpty()) {
        if (relativeUsable(filePath)) {
            found = tryPath(below(restore, filePath) + name);
            if (found) {
                say(2, QStringLiteral("[M01 0058] Bild im Archiv gefunden: ") + Filename);
            } else {
                found = tryPath(below(paths::driveRoot(restore), filePath) + name);
                if (found)
                    say(2, QStringLiteral("[M01 0059] Bild im Restorepfad gefunden: ") + Filename);
            }
        }
        if (!found) {
            found = tryPath(folder(restore) + name);
            if (found)
                say(2, QStringLiteral("[M01 0060] Bild in sonstigem Pfad gefunden: ") + Filename);
        }
    }
    if (!found) {
        say(2, QStringLiteral("[M01 0060] Bild nicht in den Systempfaden gefunden"));
        return false;
    }

    if (offerCopyBack && F_CopyToOrgLocation) {
        const QString source = alternatives.isEmpty() ? QString() : alternatives.first();
        F_CopyToOrgLocation->E_DestFile->setText(folder(source) + name);
        if (!checkOnly && dialogs::ExecModal(F_CopyToOrgLocation) == QDialog::Accepted) {
            const QString target = F_CopyToOrgLocation->E_DestFile->text();
            // The copy never replaces an existing file.
            bool sourceFailed = false;
            if (const int error = paths::copyNewFile(Filename, target, &sourceFailed)) {
                QApplication::beep();
                const QString cause = sourceFailed
                    ? paths::systemErrorText(error)
                    : paths::classifyWriteFailure(target, error, QFileInfo(Filename).size()).text();
                dialogs::MessageDlg(QStringLiteral("Das Bild konnte nicht zurückkopiert werden: ")
                        + target + QLatin1Char('\n') + cause,
                    dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
            }
        }
    }
    return true;
}

bool TF_Main::ThisPictureName(QString &Filename)
{
    if (!DM || !DM->DS_AlleBilder.dataset())
        return false;
    db::Dataset &pictures = *DM->DS_AlleBilder.dataset();
    if (!pictures.active() || pictures.isEmpty())
        return false;
    return PictureNameOrAsk(pictures, Filename);
}

bool TF_Main::APictureNameViaID(db::Dataset &Datenquelle, int ID, QString &Filename)
{
    if (!Datenquelle.active() || !Datenquelle.locate(QStringLiteral("B_ID"), ID))
        return false;
    return PictureNameOrAsk(Datenquelle, Filename);
}

bool TF_Main::PictureNameOrAsk(db::Dataset &Datenquelle, QString &Filename)
{
    if (F_FileSearch)
        F_FileSearch->L_Hinweis->clear();
    if (ThisPictureAvailable(Datenquelle, Filename, false))
        return true;
    say(2, QStringLiteral("[M01 0061] Bild nicht im Pfad gefunden: ") + Filename);
    // The last resort: the user names the folder of the backup medium that holds the file.
    if (!F_FileSearch)
        return false;
    F_FileSearch->L_BildName->setText(field(Datenquelle, "B_FILENAME"));
    F_FileSearch->DE_Quelle->setText(archive::RestoreFolderSetting());
    if (dialogs::ExecModal(F_FileSearch) != QDialog::Accepted)
        return false;
    Filename = F_FileSearch->BildMitPfad;
    say(2, QStringLiteral("[M01 0062] Bild auf Archivmedium gefunden: ") + Filename);
    return true;
}

bool TF_Main::APictureDataViaID(int ID, QString &Filename)
{
    if (!DM)
        return false;
    db::Dataset &single = DM->IBDS_SinglePicture;
    single.close();
    single.paramByName(QStringLiteral("BildID")).setInteger(ID);
    single.open();
    if (single.isEmpty()) {
        single.close();
        return false;
    }
    single.first();
    if (!ThisPictureAvailable(single, Filename, false))
        Filename.clear();
    return true;
}

bool TF_Main::ThisPictureArchived()
{
    if (!DM || !DM->DS_AlleBilder.dataset() || !DM->DS_AlleBilder.dataset()->active())
        return true;
    db::Dataset &pictures = *DM->DS_AlleBilder.dataset();
    const db::Field dirId = pictures.fieldByName(QStringLiteral("B_DIR_ID"));
    db::Dataset &dirs = DM->IBDS_Dirs;
    if (!dirs.active())
        dirs.open();
    if (!dirId.isNull())
        dirs.locate(QStringLiteral("DIR_ID"), dirId.value());
    db::Dataset &media = DM->IBQ_ArchivMedien;
    media.close();
    media.paramByName(QStringLiteral("Directory")).setValue(dirId.value());
    media.open();
    media.fetchAll();
    const bool none = media.isEmpty();
    media.close();
    return none;
}

QString TF_Main::ThisPictureNewFileName()
{
    if (!DM || !DM->DS_AlleBilder.dataset() || !DM->DS_AlleBilder.dataset()->active())
        return {};
    db::Dataset &pictures = *DM->DS_AlleBilder.dataset();
    const QString fileName = pictures.fieldByName(QStringLiteral("B_FILENAME")).asString();
    const QString newName = ExportFileName(
        pictures.fieldByName(QStringLiteral("B_PICTURENAME")).asString(), fileName);
    say(1, QStringLiteral("[M01 0063] Bild für Export unbenannt: ") + fileName
            + QStringLiteral(" --> ") + newName);
    return newName;
}

QString ExportFileName(const QString &PictureName, const QString &FileName)
{
    // Exports and drags write this name into folders of the user's choice, so it is reduced to
    // one safe name component after the extension was put in place.
    const QString extension = paths::fileExtension(paths::catalogToNative(FileName));
    return paths::safeFileName(
        paths::changeFileExtension(paths::safeFileName(PictureName), extension));
}

void TF_Main::ConnectDataModuleHooks()
{
    if (!DM)
        return;
    DM->Hooks.ThisPictureName = [this](QString &Filename) { return ThisPictureName(Filename); };
    DM->Hooks.ThisPictureArchived = [this] { return ThisPictureArchived(); };
    DM->Hooks.FilesizeToString = [](qint64 Groesse) { return ::FilesizeToString(Groesse); };
    if (F_InterBase)
        F_InterBase->MakeNewDataBaseFile = [this] { SplitDatabaseOnRequest(); };
    DM->Hooks.DoCaching = [this] { return DoCaching(); };
    DM->Hooks.FillCache = [this](int ThisID, int NextID) { FillCache(ThisID, NextID); };
    // The archive windows find originals as every other window does.
    archive::ThisPictureAvailable() = [this](db::Dataset &Pictures, QString &Filename,
                                          bool checkOnly) {
        return ThisPictureAvailable(Pictures, Filename, checkOnly);
    };
    ConnectXMLHooks();
    ConnectKeywordTreeHooks();
}
