#pragma once

#include "importer/picturemetadata.h"
#include "importer/placement.h"
#include "platform/datetime.h"
#include "platform/imaging/imaging.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

// The import's preview and metadata of one file: what the main window's off-screen picture
// object did, as an object the import call holds.

// How a file is opened for its import.
struct OpenOptions
{
    // A link in its place is refused instead of followed: a file found in a folder listing.
    bool NoFollow = false;
    // The file the listing saw; another one found under its name is refused.
    FileIdentity Expected;
};

// One file under import, opened once: its size, checksum and archive copy all come from that
// one descriptor, never from the name again. A picture is read once: its bytes give the
// checksum, the metadata and the preview. Videos and documents are never held whole; their
// descriptor stays open instead.
struct ImportPicture
{
    QString FileName;
    QByteArray Bytes; // the whole file when it is a picture
    imaging::FileType Type = imaging::FileType::Unknown;
    imaging::Metadata Metadata;
    qint64 Size = -1; // of what was read, or of the open file when it is not a picture
    qint64 ModifiedNs = 0; // the open file's modification time
    FileIdentity Identity; // of the open file
    std::shared_ptr<const int> Handle; // the open descriptor of a file that is not a picture
    // Opens the file (a non-regular file and, with the options, a link or a file other than the
    // listed one are refused) and reads its head and, for a picture, the whole file. Raises
    // EFileError with a German text naming the file when it cannot be taken.
    void open(const QString &File, const OpenOptions &Options = {});
    bool isPicture() const { return Type != imaging::FileType::Unknown; }
    int descriptor() const { return Handle ? *Handle : -1; }
    // The checksum of the file: from the bytes of a picture, in blocks of the descriptor for
    // anything else.
    QString checksum() const;
};

// The settings the preview maker and the companions follow.
struct PreviewSettings
{
    int MaxPicSize = 300; // "Max LoResPicSize"
    int JpegQuality = 50; // "LoRes JPEGQuality"
    bool operator==(const PreviewSettings &) const = default;
};
PreviewSettings CurrentPreviewSettings();

// The preview of a picture file: longer side exactly MaxPicSize (small pictures enlarged),
// shrunk while decoding, mirrored as the EXIF Orientation says and turned by Rotation degrees
// (imaging::Image::oriented), JPEG of the settings' quality written into BildStream. Logs the
// factor (M01 0012) and the size (M01 0015); a failure logs E01 0022 and leaves the stream
// empty, and the import goes on. The second form takes a decoded picture (a video frame, a
// rendered page, an original loaded with its metadata, which gives the orientation).
void Resample2Defaults(
    const QByteArray &FileBytes, QByteArray &BildStream, int Rotation, int Orientation = 0);
void Resample2Defaults(const imaging::Image &Picture, QByteArray &BildStream, int Rotation);

// What a picture file says about itself: the EXIF date (DateInvalid when it does not convert;
// 0 without one), the IPTC keyword text, the preview by Settings and the turn applied to it.
struct PictureDescription
{
    bool Described = false;
    TDateTime PicDate = 0;
    bool DateInvalid = false;
    QString Keywords;
    QByteArray Preview;
    bool PreviewFailed = false;
    int Rotation = 0;
    PreviewSettings Settings;
};
// Needs neither catalogue nor window, so it may run on any thread: preview stood upright by the
// EXIF orientation (mirrored for 2, 4, 5 and 7, turned by imaging::orientationTurn; camera raw
// files are not turned).
void DescribePicture(const ImportPicture &Picture, const PreviewSettings &Settings,
    PictureDescription &Out, const LogFunction &Log);

// Where the copy of a file is staged ahead, when the import will copy it into the archive
// without asking.
struct StagingPlan
{
    bool Stage = false;
    QString Folder; // in the archive, on the file system of its directories
    QString RecordFolder; // of the pending-placement records
    bool Move = false; // the source goes once its row is committed
};

// The import's work on one file that needs no catalogue and no window, done ahead of its turn:
// the file read once, its checksum (when asked for), for a picture its description, and the
// copy staged in the archive when planned. A failure is kept and raised where the import would
// have met it; a failed stage is no failure (the import copies the file itself and says why).
struct PreparedPicture
{
    ImportPicture Picture;
    OpenOptions Options;
    QString Checksum;
    PictureDescription Description;
    StagedCopy Staged;
    QList<std::pair<int, QString>> Log;
    std::exception_ptr Error;
    // Whether it still stands for the file as it is now (the same file, unchanged), made by
    // these settings.
    bool stillCurrent(const PreviewSettings &Settings) const;
};
// Safe on any thread: everything it needs comes in as arguments. A staged copy still waits for
// its flush (FinishStaging), which a thread holding no picture bytes can do.
PreparedPicture PreparePicture(const QString &File, const PreviewSettings &Settings,
    bool WithChecksum, const OpenOptions &Options = {}, const StagingPlan &Staging = {});
// Makes the staged copy of a preparation reach the disk (any thread); a copy that cannot is gone
// and counts as a failed stage. Nothing to do for a preparation without such a copy.
void FinishStaging(PreparedPicture &Prepared);

// A picture file: picture date from EXIF (E01 0003 and the panel date when it does not
// convert), IPTC keyword text appended to Stichworte, preview as DescribePicture makes it.
// With a Prepared picture that was described ahead, its log lines are written and its
// description is taken instead of describing the file again. Returns the turn applied.
int PreparePictureImageEn(const ImportPicture &Picture, TDateTime &PicDate, QString &Stichworte,
    QByteArray &PicStream, PreparedPicture *Prepared = nullptr);

// Any other file, opened by ImportPicture::open: a video gives a frame and type 3 (its date is
// the open file's modification time), a PDF document its first page and type 2. Only the open
// descriptor is read (the renderer gets a private copy of it), never the name again. Raises
// EFileError ("Dateiformat wird nicht unterstützt: ") for anything else after the W01 0001
// line; a document the renderer fails on passes the renderer's error on.
int PreparePictureOther(const ImportPicture &Picture, TDateTime &PicDate, QString &Stichworte,
    QByteArray &PicStream);

// The EXIF position of a picture; any failure gives 0, 0, 0.
ExifPosition ReadExifPosition(const ImportPicture &Picture);

// Companion files beside the source: a ".TXT" keyword file and an ".xml" picture data file
// (extensions compared without regard to case), each only with its setting on. Applied
// companions are added to Applied; the caller deletes them once the row is committed.
void UpdateMetaDataFromFile(const QString &Datei, TDateTime &NeuDatum, QString &NeuBildname,
    QString &NeuStichwort, QStringList &Applied);

// The companion of a file with another extension, found without regard to case; empty when none.
QString CompanionFile(const QString &Datei, const QString &Extension);

// The most a companion or preset file may hold.
constexpr qint64 MaxCompanionSize = 4 * 1024 * 1024;
// A companion or preset file, read whole. It lies in a folder others may write into, so it is
// opened like a picture: no link followed, a pipe or device in its place refused without
// waiting for it, a regular file by its descriptor. Raises EFileError with a German reason that
// names the file.
QByteArray ReadCompanionFile(const QString &File);

// A text file's content: UTF-8 when it is valid UTF-8 (or has its mark), else Windows-1252.
QString DecodeTextFile(const QByteArray &Bytes);
