/*
 * Runs the compare of an archive folder with its backup as a chain of worker threads, each stage
 * started by the previous one's finished signal. StartFolderScan checks both folders and starts
 * two listings; when the second ends, the names are matched; that worker's end starts the byte
 * compare, whose end forms the verdict and emits finished. Each stage copies its inputs from the
 * previous worker before scheduling that worker for deletion, and every result gathers in m_result
 * on the controller's thread. m_running blocks a second compare. Abandon detaches the workers and
 * lets them free themselves, while the destructor stops them and waits.
 */
#include "foldercompare.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <dirent.h>

namespace archive {

namespace {

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool readableFolder(const QString &folder)
{
    // opendir proves that the folder can actually be listed, which isDir alone does not; the
    // handle is only closed again.
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

// Stops a worker that is no longer wanted; it frees itself when it has ended.
void dropWorker(QThread *worker)
{
    if (!worker)
        return;
    // Disconnecting first keeps a dropped worker's finished and progress signals from reaching the
    // controller that gave it up.
    worker->disconnect();
    worker->requestInterruption();
    // The finished connection frees a worker that is still running; one that has already finished
    // sends no further finished signal, so it is scheduled for deletion at once.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (worker->isFinished())
        worker->deleteLater();
}

} // namespace

TGetFolderContents::TGetFolderContents(
    const QString &Folder, bool SearchSubFolders, QObject *parent)
    : QThread(parent)
    , FFolder(Folder)
    , FSearchSubFolder(SearchSubFolders)
{ }

void TGetFolderContents::run()
{
    // A listing cut short by interruption counts as incomplete even when ListFolderFiles
    // succeeded.
    Complete = ListFolderFiles(FFolder, FSearchSubFolder, FFilesList) && !isInterruptionRequested();
    Count = int(FFilesList.size());
}

TCompareFilesList::TCompareFilesList(
    const QStringList &FilesList1, const QStringList &FilesList2, QObject *parent)
    : QThread(parent)
    , FFilesList1(FilesList1)
    , FFilesList2(FilesList2)
{ }

void TCompareFilesList::run()
{
    CompareFileLists(FFilesList1, FFilesList2, F1Additionals, F2Additionals, Commons);
}

TCompareFilesContents::TCompareFilesContents(const QString &Folder1, const QString &Folder2,
    const QList<CommonName> &FilesList, QObject *parent)
    : QThread(parent)
    , FFolder1(withSlash(Folder1))
    , FFolder2(withSlash(Folder2))
    , FFilesList(FilesList)
{ }

void TCompareFilesContents::run()
{
    int FileCounter = 0;
    // FileCounter lives outside the loop so that after the last file it equals the count for the
    // closing report.
    for (; FileCounter < FFilesList.size(); ++FileCounter) {
        // Interruption is checked only between files; the partial lists stay and Complete turns
        // false.
        if (isInterruptionRequested()) {
            Complete = false;
            return;
        }
        const CommonName &name = FFilesList[FileCounter];
        Q_EMIT progress(FileCounter, name.archive);
        const QString original = FFolder1 + name.archive;
        // The stamp is taken before the read, so a change during or after the compare shows as a
        // changed stamp when the deletion checks it.
        const FileStamp stamp = StampOf(original);
        switch (CompareFileContents(original, FFolder2 + name.backup)) {
        case FileCompare::Equal:
            FCommonSims.append({ name, stamp });
            break;
        // An unreadable pair counts as different and also marks the compare incomplete.
        case FileCompare::Unreadable:
            Complete = false;
            FCommonDiffs << name.archive;
            break;
        case FileCompare::Different:
            FCommonDiffs << name.archive;
            break;
        }
    }
    // The closing report, with an empty name, is skipped for an empty list, so a listener told of
    // 0 files gets no progress.
    if (!FFilesList.isEmpty())
        Q_EMIT progress(FileCounter, QString());
}

FolderCompare::FolderCompare(QObject *parent)
    : QObject(parent)
{ }

FolderCompare::~FolderCompare()
{
    // Unlike Abandon, this waits for each worker before deleting it. The QPointer members skip
    // workers already freed by deleteLater.
    for (QThread *worker : std::initializer_list<QThread *> {
             ThrdGetF1Contents, ThrdGetF2Contents, ThrdCmpFilesList, ThrdCmpFilesContents }) {
        if (!worker)
            continue;
        worker->disconnect();
        worker->requestInterruption();
        worker->wait();
        delete worker;
    }
}

QString FolderCompare::OverlapText()
{
    return QStringLiteral("Das Backupverzeichnis ist das Archivverzeichnis oder liegt darin");
}

QString FolderCompare::UnreadableText(const QString &folder)
{
    return QStringLiteral("Verzeichnis nicht lesbar: ") + folder;
}

void FolderCompare::refuse(const QString &text)
{
    // Clearing first keeps a refusal from carrying the lists of an earlier compare.
    m_result = {};
    m_result.refused = true;
    m_result.error = text;
}

bool FolderCompare::StartFolderScan(const QString &archiveFolder, const QString &backupFolder)
{
    if (m_running)
        return false;
    FFolder1 = archiveFolder;
    FFolder2 = backupFolder;
    // Each folder must be a directory that opens for listing; the first one that fails names the
    // refusal.
    for (const QString &folder : { archiveFolder, backupFolder }) {
        if (!QFileInfo(folder).isDir() || !readableFolder(folder)) {
            refuse(UnreadableText(folder));
            return false;
        }
    }
    if (FoldersOverlap(archiveFolder, backupFolder)) {
        refuse(OverlapText());
        return false;
    }
    m_result = {};
    m_running = true;
    // Taken as complete until a listing reports otherwise in StartListCompare.
    m_listingComplete = true;
    ThrdGetF1Contents = new TGetFolderContents(archiveFolder, false);
    ThrdGetF2Contents = new TGetFolderContents(backupFolder, false);
    // Counts the listings still running; FolderScanDone starts the next stage when the count
    // reaches zero.
    FThreadsRunning = 2;
    for (TGetFolderContents *worker : { ThrdGetF1Contents.data(), ThrdGetF2Contents.data() }) {
        connect(worker, &QThread::finished, this, &FolderCompare::FolderScanDone);
        worker->start();
    }
    return true;
}

void FolderCompare::FolderScanDone()
{
    // Both listings signal this slot; only the second arrival goes on.
    if (--FThreadsRunning > 0)
        return;
    StartListCompare();
}

void FolderCompare::StartListCompare()
{
    // An incomplete listing does not stop the compare: the names are still matched and compared,
    // the result is only marked incomplete, and the first unreadable folder's text is kept.
    for (TGetFolderContents *listing : { ThrdGetF1Contents.data(), ThrdGetF2Contents.data() }) {
        if (!listing->Complete) {
            m_listingComplete = false;
            if (m_result.error.isEmpty())
                m_result.error = UnreadableText(listing->FFolder);
        }
    }
    // The lists are copied into the next worker before the listings are scheduled for deletion.
    ThrdCmpFilesList = new TCompareFilesList(
        ThrdGetF1Contents->FFilesList, ThrdGetF2Contents->FFilesList);
    ThrdGetF1Contents->deleteLater();
    ThrdGetF2Contents->deleteLater();
    connect(ThrdCmpFilesList, &QThread::finished, this, &FolderCompare::ListCompareDone);
    ThrdCmpFilesList->start();
}

void FolderCompare::ListCompareDone()
{
    m_result.archiveOnly = ThrdCmpFilesList->F1Additionals;
    m_result.backupOnly = ThrdCmpFilesList->F2Additionals;
    StartContentCompare();
}

void FolderCompare::StartContentCompare()
{
    // The common names are copied in the same way before the list worker is released.
    ThrdCmpFilesContents = new TCompareFilesContents(FFolder1, FFolder2, ThrdCmpFilesList->Commons);
    ThrdCmpFilesList->deleteLater();
    connect(ThrdCmpFilesContents, &TCompareFilesContents::progress, this, &FolderCompare::progress);
    connect(ThrdCmpFilesContents, &QThread::finished, this, &FolderCompare::ContentCompareDone);
    // Emitted before the start so that listeners know the count before the first progress report
    // arrives.
    Q_EMIT contentCompareStarted(int(ThrdCmpFilesContents->FFilesList.size()));
    ThrdCmpFilesContents->start();
}

void FolderCompare::ContentCompareDone()
{
    m_result.equal = ThrdCmpFilesContents->FCommonSims;
    m_result.different = ThrdCmpFilesContents->FCommonDiffs;
    // Complete only when both listings and the content compare ran through.
    m_result.complete = m_listingComplete && ThrdCmpFilesContents->Complete;
    ThrdCmpFilesContents->deleteLater();
    // CataloguedNames is read here, so it must be set before the compare reaches its end.
    m_result.verdict = JudgeCompare(m_result.archiveOnly, m_result.backupOnly, m_result.different,
        m_result.complete, CataloguedNames);
    // m_running drops before finished, so a slot on finished may start the next compare.
    m_running = false;
    Q_EMIT finished();
}

void FolderCompare::Abandon()
{
    if (!m_running)
        return;
    dropWorker(ThrdGetF1Contents);
    dropWorker(ThrdGetF2Contents);
    dropWorker(ThrdCmpFilesList);
    dropWorker(ThrdCmpFilesContents);
    // Dropped workers free themselves; nothing waits for them but the program's end.
    ThrdGetF1Contents = ThrdGetF2Contents = nullptr;
    ThrdCmpFilesList = nullptr;
    ThrdCmpFilesContents = nullptr;
    m_running = false;
}

FolderCompareResult FolderCompare::CompareAndWait(
    const QString &archiveFolder, const QString &backupFolder)
{
    // A refusal returns at once with its reason in the result, without entering the loop.
    if (!StartFolderScan(archiveFolder, backupFolder))
        return m_result;
    QEventLoop loop;
    connect(this, &FolderCompare::finished, &loop, &QEventLoop::quit);
    // The workers' finished signals are queued to this thread, so the chain only advances and
    // finished only arrives while this nested loop runs.
    if (m_running)
        loop.exec();
    return m_result;
}

} // namespace archive
