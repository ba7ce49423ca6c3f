#pragma once

#include "archive/archivefiles.h"

#include <QObject>
#include <QPointer>
#include <QThread>

// The compare of an archive folder with its backup, each step in a worker thread: both folders
// listed in parallel, the names matched, the common files compared byte by byte, then the
// verdict. Workers touch no catalogue and no widget; their results are read on the thread that
// started them once they have finished (their finished signal arrives queued there).
namespace archive {

// Lists the files directly in a folder (or, with SearchSubFolders, below it).
class TGetFolderContents : public QThread
{
    Q_OBJECT

public:
    TGetFolderContents(const QString &Folder, bool SearchSubFolders, QObject *parent = nullptr);

    const QString FFolder;
    const bool FSearchSubFolder;
    // Results, valid after the thread finished.
    QStringList FFilesList;
    int Count = 0;
    bool Complete = false;

protected:
    void run() override;
};

// Splits two listings into one-sided and common names.
class TCompareFilesList : public QThread
{
    Q_OBJECT

public:
    TCompareFilesList(
        const QStringList &FilesList1, const QStringList &FilesList2, QObject *parent = nullptr);

    const QStringList FFilesList1;
    const QStringList FFilesList2;
    QStringList F1Additionals;
    QStringList F2Additionals;
    QList<CommonName> Commons;

protected:
    void run() override;
};

// A common file the compare found equal, with the original's stamp taken before it was read.
struct EqualFile
{
    CommonName name;
    FileStamp stamp;
};

// Compares the contents of the common files; reports each file before it is compared.
class TCompareFilesContents : public QThread
{
    Q_OBJECT

public:
    TCompareFilesContents(const QString &Folder1, const QString &Folder2,
        const QList<CommonName> &FilesList, QObject *parent = nullptr);

    const QString FFolder1;
    const QString FFolder2;
    const QList<CommonName> FFilesList;
    QList<EqualFile> FCommonSims;
    QStringList FCommonDiffs;
    bool Complete = true; // no file failed to read and the run was not interrupted

Q_SIGNALS:
    // FileNo counts from 0; after the last file it equals the count and FileName is empty.
    void progress(int FileNo, const QString &FileName);

protected:
    void run() override;
};

// What a compare found.
struct FolderCompareResult
{
    bool refused = false; // stopped before listing: error says why
    bool complete = false; // both listings and every content compare finished
    QString error;
    QStringList archiveOnly;
    QStringList backupOnly;
    QStringList different;
    QList<EqualFile> equal;
    CompareVerdict verdict;
};

// The chain of workers over one pair of folders. One compare at a time; a new start while one
// runs is refused.
class FolderCompare : public QObject
{
    Q_OBJECT

public:
    explicit FolderCompare(QObject *parent = nullptr);
    // Stops running workers and waits for them.
    ~FolderCompare() override;

    // The text when the backup folder is the archive folder or one lies in the other.
    static QString OverlapText();
    // The text for a folder that is missing or cannot be read.
    static QString UnreadableText(const QString &folder);

    // File names the catalogue gives the directory's pictures; the verdict never tolerates them.
    QStringList CataloguedNames;

    // Checks both folders and starts the listings. False when refused (result() tells why) or
    // when a compare is running already; finished follows only a true return.
    bool StartFolderScan(const QString &archiveFolder, const QString &backupFolder);
    // Stops the running compare; its result is dropped and finished is not emitted.
    void Abandon();
    bool Running() const { return m_running; }
    const FolderCompareResult &Result() const { return m_result; }

    // Runs a whole compare and waits for it (for tools without a window).
    FolderCompareResult CompareAndWait(const QString &archiveFolder, const QString &backupFolder);

    QString FFolder1;
    QString FFolder2;

Q_SIGNALS:
    // The content compare starts over count common files.
    void contentCompareStarted(int count);
    void progress(int FileNo, const QString &FileName);
    void finished();

private:
    void FolderScanDone();
    void StartListCompare();
    void ListCompareDone();
    void StartContentCompare();
    void ContentCompareDone();
    void refuse(const QString &text);
    void stopWorkers();

    QPointer<TGetFolderContents> ThrdGetF1Contents;
    QPointer<TGetFolderContents> ThrdGetF2Contents;
    QPointer<TCompareFilesList> ThrdCmpFilesList;
    QPointer<TCompareFilesContents> ThrdCmpFilesContents;
    int FThreadsRunning = 0;
    bool m_running = false;
    bool m_listingComplete = false;
    FolderCompareResult m_result;
};

} // namespace archive
