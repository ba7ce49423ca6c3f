#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct stat;

// Paths, folders and file names as the program needs them.
namespace paths {

// Paths the catalogue stores relative to the archive root use "\" on every workstation, so that a
// catalogue shared by Windows and Linux workstations stays valid.
QString catalogToNative(const QString &relative);
QString nativeToCatalog(const QString &relative);
// The native path of a catalogue-relative path below a root folder.
QString joinCatalogPath(const QString &root, const QString &relative);

// A native path split into drive, folder (with trailing delimiter) and file name. Linux paths
// have no drive letter: the drive part is always empty there.
struct PathParts
{
    QString drive;
    QString folder;
    QString fileName;
};
PathParts splitPath(const QString &path);
QString fileDrive(const QString &path);
QString fileFolder(const QString &path); // with trailing "/", empty when the path has none
QString fileName(const QString &path);
QString fileExtension(const QString &path); // with the dot: ".jpg"; empty when none
QString changeFileExtension(const QString &path, const QString &extension);
QString withTrailingDelimiter(const QString &folder);
QString withoutTrailingDelimiter(const QString &folder);
// "The drive of a path": the root folder of the mounted file system it lies on.
QString driveRoot(const QString &path);

// The program's application data folder, with trailing delimiter (not created here).
QString appDataDir();
// A path or file name from the settings (catalogue, backup file, archive root, hot folder,
// duplicates and export folders) as the program uses it: a relative path lies in the application
// data folder, whatever folder the program was started from. Absolute paths, the name of a
// catalogue on a server ("host:path", "host/port:path") and an empty text stay as they are.
QString settingPath(const QString &text);
// The private temporary folder of this process, with trailing delimiter; created on first use
// and removed when the process ends.
QString tempDir();
// A new, unique file name inside tempDir() that ends in the (safe form of the) given name.
QString uniqueTempFile(const QString &name);

// Where the user's choosers start when he has not chosen a folder before: his picture folder
// (the desktop's "Pictures" folder) when it exists, else his home folder. Nothing is created.
QString userPicturesFolder();
// remembered when it is an existing folder, else userPicturesFolder(): a folder the user chose
// once and that has since gone (an unplugged card) is not offered again.
QString chooserStartFolder(const QString &remembered);

// Gives a file the program wrote into the archive or an export folder the mode any new file of
// the user gets (0666 less the umask). Files made through a private temporary file or copied
// from one keep its owner-only mode otherwise, and the other users of a shared archive could not
// open them. False when the mode cannot be set.
bool applyUsualFileMode(const QString &path);
// The process's umask (read without changing it).
unsigned currentUmask();

// A character no file name of the archive may hold: control characters, and those invalid in
// the file names of Windows workstations that share the archive.
bool invalidNameCharacter(QChar c);

// Reduces a file name that came from outside (catalogue text, a remote path, a relocation path)
// to one safe name component: no folder parts, no "..", no characters that are invalid on any
// workstation, never empty.
QString safeFileName(const QString &outside);
// The name a new file gets from a name that came from outside: safeFileName, and a name the
// listings would hide (a leading dot, above all a name that is only an extension such as ".jpg"
// left of " .jpg") gets the stem "_" in front, as an empty name gets "_". Names of files already
// stored are looked up with safeFileName alone.
QString newFileName(const QString &outside);

// The names in a folder that the file system holds as bytes which are no valid UTF-8: the
// program's file names cannot reach such a file, so the caller can only name and pass it.
QList<QByteArray> undecodableNames(const QString &folder);
// The system's reason for a failed file operation, in German for the reasons a user can act on
// (disk full, no rights, read-only medium, ...), followed by the system's own text:
// "Kein Platz auf dem Gerät (No space left on device)".
QString systemErrorText(int error);

// A raw file name for a log line or a message: valid UTF-8 as it is, every other byte, every
// control character and the backslash as "\xNN".
QString escapedFileName(const QByteArray &raw);

// Why a file found by name was not opened as a plain file.
enum class PlainFileRefusal {
    None,
    CannotOpen, // it is gone, or may not be read (errno tells)
    Link, // a link stands in its place and was not to be followed
    NotRegular, // a pipe, device, socket or folder
};
// Opens a file that whoever may write its folder may have replaced meanwhile: read-only, never
// blocking on the open (a pipe put in its place would hold it forever), a link refused when
// noFollow, and kept only when the descriptor is a regular file (its status in *status when
// given). The descriptor (blocking reads again), or -1 with the reason in *refusal.
int openPlainFile(const QString &path, bool noFollow, struct ::stat *status,
    PlainFileRefusal *refusal);

// Reads a file opened as openPlainFile does (no link followed), at most maxSize bytes. Raises
// std::runtime_error with a German reason that names the file when it cannot be read, is no
// regular file or is larger.
QByteArray readPlainFile(const QString &path, qint64 maxSize);

} // namespace paths
