#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>

// One picture of an export: what to read, how to change it and where it goes.
class QPushButton;
class QWidget;

struct TBildExportItem
{
    QString Highres_FileName; // the original to read
    int BildID = 0;
    int Breite = 0; // target width in pixels; 0: unlimited
    int Hoehe = 0; // target height in pixels; 0: unlimited
    bool KeepAspect = true;
    int JPGCompression = 80;
    // Degrees counter-clockwise as the row stores them (B_ROTATION); none when the row stores
    // no turn, and the copy then stands upright by its EXIF orientation, as the preview does.
    std::optional<int> Rotation = 0;
    QString Dest_Filename; // target file name without folder; empty: the picture's file name
    bool Crypt = false;
    QString Password;
    QString XML_Text; // the picture's keyword text
    int XSD_ID = 0; // its schema id
};

struct TPictureDimensions
{
    int Width = 0;
    int Height = 0;
};

// The size of a picture of Ratio (width / height) fitted into the box AMaxWidth x AMaxHeight
// with its proportions kept, the fitted side cut off to whole pixels (never below 1). A side of
// the box that is 0 or less is unlimited. Of the two ways to fit (by width, by height) the one
// that stays inside the box is taken, the larger when both do, so a box this function made is
// fitted to itself: the size the copy dialogs show is the size the copy gets. 0 x 0 for a box
// without any limit or a Ratio that is not positive.
TPictureDimensions FitKeepingAspect(double Ratio, int AMaxWidth, int AMaxHeight);

// The size of an AWidth x AHeight picture fitted to the box AMaxWidth x AMaxHeight (smaller
// pictures are enlarged; with Keep as FitKeepingAspect, else the box itself). A side of the box
// that is 0 or less is unlimited: the picture is fitted to the other side with its aspect kept.
// With both sides unlimited, or a picture without width or height, the result is 0 x 0 (nothing
// to resample).
TPictureDimensions GetResizeValues(int AMaxWidth, int AMaxHeight, bool Keep, int AWidth, int AHeight);

// AfileName when no such file exists; otherwise path + base + "_" + n + extension with the
// smallest n >= 1 that does not exist. Each step is reported through log (if given).
QString GetExportFileName(
    const QString &AfileName, const std::function<void(const QString &line)> &log = {});

// One way to read an FTP target "ftp://user:password@host/server/path": its parts, and where
// the password stands in the text.
struct FTPTargetReading
{
    QString server; // host, optionally ":" and a port
    QString serverpfad;
    QString user;
    QString pw;
    qsizetype pwFrom = 0;
};
// The hosts an FTP target may name, each with its reading. The scheme is taken in any letter
// case; the user name runs to the first ":". The password runs to an "@" that a host follows
// (letters, digits, ".", "-", "_", or an address in brackets, optionally ":" and a port, up to
// the next "/" or the end), and a text can be read three ways: the password up to the first "@"
// (as the target was always read), the user part up to the last "@" before the first "/" (as an
// address is read), and, for a password holding "@" or "/", up to the last "@" a host follows.
// Readings that name the same host are one (the first of them in that order); a text that does
// not have the form gives none. Where two remain, the text does not say without doubt which host
// the login is for.
QList<FTPTargetReading> FTPTargetReadings(const QString &FTP_String);
// The parts of an FTP target that names its host without doubt (FTPTargetReadings gives one
// reading); any other text gives empty parts and false.
bool ParseFTPConnect(
    const QString &FTP_String, QString &server, QString &serverpfad, QString &user, QString &pw);
// The reading of an FTP target the login goes by. A target that names two hosts is never taken
// as one of them on a guess: the user is asked, with both hosts and folders named, and his
// choice for that target holds for the rest of the session (the same text is not asked for
// again). Nothing when the text is no FTP target or he cancels.
std::optional<FTPTargetReading> ChooseFTPTargetReading(
    const QString &FTP_String, QWidget *parent = nullptr);
// True when the text names an FTP target (scheme "ftp://" in any letter case).
bool IsFTPTarget(const QString &Pfad);
// The FTP target with password in place of its password ("***" masks it, an empty one takes it
// out): of a target that names two hosts, the password of the host the user chose in this
// session, else what any reading takes for the password, so that nothing that may be a password
// is left. A text that is no FTP target comes back unchanged.
QString WithFTPPassword(const QString &target, const QString &password);
// The same with password in place of the password of one reading of the target.
QString WithFTPPassword(const QString &target, const FTPTargetReading &reading, const QString &password);
// A window shows an FTP target with its password masked ("***", as the log does). What the
// user leaves in the field goes back to the real target: a target whose password still reads
// "***" gets the password of the stored target, but only while user and host (with its port)
// are the ones the password was stored with; the server path may change. With another user or
// host the mask stands for no password: nothing (the password has to be asked for). A field
// that names two hosts, one of them behind the mask, gets the stored password only for the
// host the user then chooses (ChooseFTPTargetReading). Any other text is taken as typed.
std::optional<QString> UnmaskFTPTarget(const QString &shown, const QString &stored);
// The target a window's field stands for (UnmaskFTPTarget). When the mask stands for no
// password, the user is asked for it (masked input); nothing when he cancels.
std::optional<QString> FTPTargetToUse(
    const QString &shown, const QString &stored, QWidget *parent = nullptr);

// The folders to enter, from the server's root, for a server path: "\" counts as "/", empty
// components are skipped ("" and "/" give none: the root).
QStringList FTPDirComponents(const QString &Pfad);

// The size a quick button of the copy dialogs puts into the size fields for a picture of
// AspectRatio (width / height) and the preset w x h: with Keep the picture fitted into the
// preset (FitKeepingAspect, the fit the copy is made with), else the preset itself.
TPictureDimensions QuickButtonSize(double AspectRatio, int w, int h, bool Keep);

// A quick button of the copy dialogs and the preset size it stands for.
struct QuickSizeButton
{
    QPushButton *button;
    int w, h;
};
// Makes each button call set(w, h) when clicked. The buttons are no default buttons, so Enter in
// a size field never presses one.
void ConnectQuickSizeButtons(
    std::initializer_list<QuickSizeButton> buttons, const std::function<void(int, int)> &set);

// The value of a size field: a whole number >= 0 (blanks around it allowed); nothing for any
// other text, so a typo never sends full-size originals.
std::optional<int> SizeFieldValue(const QString &Text);
// Both size fields at 0: the copy dialogs send the original unchanged, so there is nothing to
// encrypt.
bool SizeFieldsMeanOriginal(const QString &Width, const QString &Height);
