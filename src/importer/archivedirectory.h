#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class PendingPlacement;
class StagedCopy;
struct FileIdentity;

// The tree of archive directories below the archive root: which directory receives the next
// file, when a new one is started, how a full one is finished (previews in "LoRes", the index
// "Archiv.htm", its DIRECTORIES row completed), and the folder helpers the archive maintenance
// windows use. The main window forwards its methods of the same names here.
//
// Folder arguments and results are native paths; a root or directory path "with trailing
// delimiter" ends in "/". Directory names and file names read from the catalogue are reduced to
// one safe name component before they reach the file system, so nothing is ever written outside
// the archive root.
namespace archive {

// The text shown when the archive structure is not reachable.
QString StructureMissingText();

// The archive root: the settings' archive path with trailing delimiter.
QString ArchiveRoot();
// Makes the archive root folder with missing parents; true when it exists afterwards.
bool MakeArchiveRoot(const QString &root);

// The directory that receives new files: the newest DIRECTORIES row not marked erased, when its
// folder exists below the archive root; else empty. dirId (optional) gets that row's DIR_ID.
QString GetActiveDirectory(int *dirId = nullptr);

// The receiving folder (with trailing delimiter) for a file of picsize bytes. Finishes the
// active directory and starts a new one when the file would take it past nine tenths of a
// medium of MaxDirSize MB, or when ForceNew is set; starts the first one when there is none.
// Sets the main window's Active_Directory and Akt_Dir_ID. Raises EPictureError when the root is
// missing or a folder cannot be made.
QString GetArchivDir(qint64 picsize, bool ForceNew, qint64 MaxDirSize, const QString &ForceName);

// A free folder name below ursprungsdir: "bilder_" + ForceName (or today as yy_mm_dd), with
// "#1", "#2", ... appended while that folder exists.
QString GetNewArchivDirName(const QString &ursprungsdir, const QString &ForceName);

// Places one imported file (BildDatei, Dateigroesse bytes) and returns the path it is found
// under afterwards: moved into the archive from the hot folder, else copied there, or kept in its
// source folder (optionally copied too) as the settings and the keep-in-place dialog decide.
// Raises ECancelError ("Abbruch") when the dialog is cancelled, EPictureError when the archive
// cannot take the file.
QString MovePicOnFilesystem(const QString &BildDatei, qint64 Dateigroesse);

// Where PlacePicture put a file.
struct Placement
{
    QString Final; // the path the file is found under afterwards
    QString ArchiveCopy; // the copy made in the archive; empty when none was made
    bool MoveSource = false; // the file came from the hot folder: its source is to be deleted
};
// The same choice as MovePicOnFilesystem, made safe against an interrupted import: every copy
// into the archive is staged under a hidden name, flushed and then named without replacing a
// file (Content, when given, is written instead of reading the source again), and the source of
// a move is left for the caller to delete (RemoveMovedSource) once the row is committed. With a
// pending-placement record the names are written into it before each step.
// A copy staged ahead (Staged) is named instead of copying again when a copy is wanted, and its
// record then takes the place of Pending's; otherwise it is discarded. SourceFd, when not -1,
// is read for the copy instead of opening the file by its name again. RowId (when not -1) is the
// picture's B_ID, recorded with the copy's name.
Placement PlacePicture(const QString &BildDatei, qint64 Dateigroesse,
    const QByteArray *Content = nullptr, std::unique_ptr<PendingPlacement> *Pending = nullptr,
    StagedCopy *Staged = nullptr, int SourceFd = -1, int RowId = -1);

// What PlacePicture will do with a file, as far as the settings tell without asking.
struct PlacementPlan
{
    bool Copy = false; // a copy goes into the archive without asking
    bool Move = false; // the file comes from the hot folder (or the scan folder): it goes
    bool Keep = false; // the settings keep the file where it is
    bool AlsoCopy = false; // the settings want a copy of a kept file in the archive as well
    bool Ask = false; // the keep-in-place dialog decides
};
PlacementPlan PlanPlacement(const QString &BildDatei);
// The folder where scanned pictures wait for their import (application data folder, "Scan/").
// Its files always go into the archive tree and leave the folder, like hot-folder files.
QString ScanFolder();

// Deletes the source of a move and logs it; false when it cannot be deleted.
bool RemoveMovedSource(const QString &BildDatei);
// The same, only while the name still holds the file of Identity (when known); without Durably
// the caller makes the removal reach the disk (SyncFolder of its folder).
bool RemoveMovedSource(const QString &BildDatei, const FileIdentity &Identity, bool Durably);

// State of the running import sequence; the main window's fields of these names are these. Both
// are cleared when a new import sequence starts.
inline bool AlternPlacesYesToAll = false; // the keep-in-place dialog was answered for all files
inline bool set_break = false; // the user cancelled the sequence

// Records a new directory in the catalogue and returns its DIR_ID.
int CreateDatabaseDirectory(const QString &dirName);

// Finishes the directory dir below pfad (previews, index, date range, size and count of its
// row). Nothing happens when the directory has no row.
void FinalizeDirectory(const QString &pfad, const QString &dir);

// Writes the previews into dir's "LoRes" folder and its "Archiv.htm" for the directory of the
// current IBDS_Dirs row.
void WriteHTMLDirecory(const QString &pfad, const QString &dir);

// The text of "Archiv.htm" for the pictures of one directory.
QString ArchiveIndexHtml(int dirId);

// Sum of the sizes of the entries directly in the folder (no recursion); raises EPictureError
// when the folder does not exist.
qint64 GetDirectorySize(const QString &Directory);
// Number of files the folder holds: the files directly in it, without its previews' folder
// "LoRes" (or any other folder), the index "Archiv.htm" and hidden files.
int GetDirectoryFileCount(const QString &Directory);
// Size of a file; 0 when it is not found.
qint64 GetFileSize(const QString &FileName);

// The name with its extension replaced by ".JPG".
QString GetJPGName(const QString &Datei);
// The name with every blank replaced by "%20".
QString GetHtmlName(const QString &Datei);
QString GetHtmlJPGName(const QString &Datei);

// Copies the files directly in fromDir (not its sub-folders) into toDir, which is made when
// missing. A file of the same name in toDir is never overwritten: an identical one counts as
// copied, a different one stays as it is and its name goes to notCopied. True when every file is
// in toDir as in fromDir.
bool CopyDir(const QString &fromDir, const QString &toDir, QStringList *notCopied = nullptr);
// True for an existing folder without any entry.
bool IsDirEmpty(const QString &Directory);

} // namespace archive
