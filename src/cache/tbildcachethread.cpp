/*
 * Runs one caching attempt per thread. It waits FDelay milliseconds, reads the picture's catalogue
 * row, finds the original file, decodes it on this thread and adds it to the main window's cache
 * list. The catalogue read and the hand-over go through synchronize, which queues serve to the
 * thread that owns this object and blocks on m_wake until serve reports done or AbortCaching sets
 * m_stop. m_mutex guards m_stop, the hand-shake flags and m_decoding, so AbortCaching can cancel a
 * decode in flight. Each return from run clears FRunning.
 */
#include "cache/tbildcachethread.h"

#include "cache/tbildcachelist.h"
#include "database/tdm.h"
#include "mainwindow/picturepaths.h"
#include "mainwindow/tf_main.h"
#include "platform/paths/paths.h"
#include "settings/settingpaths.h"
#include "settings/tf_setup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

TBildCacheThread::TBildCacheThread(QObject *parent)
    : QThread(parent)
{
}

TBildCacheThread::~TBildCacheThread()
{
    // m_stop also releases a waiting synchronize, so the join does not need the main thread to
    // serve the queued step.
    if (isRunning()) {
        AbortCaching();
        wait();
    }
}

void TBildCacheThread::LogCacheMessage(const QString &Text)
{
    // Written by the main thread, in the order the thread sent them; a line still on its way
    // when the thread is gone is written all the same.
    const QString line = QStringLiteral("ID:") + FThreadID + QLatin1Char(' ') + Text;
    // Queued to the application object so that say runs on its thread; line is captured by value,
    // so the call still works after this object is destroyed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [line] { say(2, line); }, Qt::QueuedConnection);
}

bool TBildCacheThread::stopRequested()
{
    QMutexLocker lock(&m_mutex);
    return m_stop;
}

void TBildCacheThread::AbortCaching()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        // run sets and resets m_decoding under the same mutex, so the decoding cancelled here is
        // still alive.
        if (m_decoding)
            m_decoding->cancel();
        // Wakes both the start-delay wait in run and a synchronize that is waiting.
        m_wake.wakeAll();
    }
    say(2, QStringLiteral("ID:") + FThreadID + QStringLiteral(" [M01 0166] Cache Abbruch: ")
            + QString::number(FCacheBID));
}

bool TBildCacheThread::synchronize(void (TBildCacheThread::*step)())
{
    QMutexLocker lock(&m_mutex);
    // Once stopped, no further step is queued.
    if (m_stop)
        return false;
    m_pending = true;
    m_done = false;
    m_failed = false;
    // serve runs later on the owning thread; m_pending tells it whether anyone still waits for it.
    QMetaObject::invokeMethod(this, [this, step] { serve(step); }, Qt::QueuedConnection);
    // The loop guards against spurious wake-ups; waiting releases the mutex so that serve and
    // AbortCaching can take it.
    while (!m_done && !m_stop)
        m_wake.wait(&m_mutex);
    m_pending = false;
    // True only when the step finished without an exception and no stop arrived, even a stop that
    // came after the step ended.
    return m_done && !m_failed && !m_stop;
}

void TBildCacheThread::serve(void (TBildCacheThread::*step)())
{
    {
        QMutexLocker lock(&m_mutex);
        // A stale queued call, from a request already answered or cancelled, must not run its step
        // after synchronize has returned.
        if (!m_pending || m_stop || m_done)
            return; // answered as cancelled already
    }
    bool failed = false;
    // The step runs without the mutex, so AbortCaching is never blocked behind a slow query.
    try {
        (this->*step)();
    } catch (...) {
        failed = true; // a catalogue error ends the thread without an entry
    }
    QMutexLocker lock(&m_mutex);
    m_failed = failed;
    m_done = true;
    m_wake.wakeAll();
}

void TBildCacheThread::ReadPictureRecord()
{
    // Cleared first, so a missing row or a missing DM leaves empty values rather than those of an
    // earlier read.
    FDataDirErased.clear();
    FDataBFileName.clear();
    FDataDIRDirectory.clear();
    FDataBFilePath.clear();
    FDataBDateiTyp = 0;
    // Read together with the record, so the worker uses the setting's value from this moment.
    FArchiveRoot = settings::settingPath(settings::PathSetting::ArchiveRoot);
    if (!DM)
        return;
    db::Query &q = DM->IBQ_GetFileName;
    // Closed before use in case it was left open, and closed again afterwards because the query is
    // shared.
    q.close();
    q.paramByName(QStringLiteral("BID")).setInteger(FCacheBID);
    q.execQuery();
    if (!q.eof()) {
        FDataDirErased = q.fieldByName(QStringLiteral("DIR_ERASED")).asString();
        FDataBFileName = q.fieldByName(QStringLiteral("B_FILENAME")).asString();
        FDataDIRDirectory = q.fieldByName(QStringLiteral("DIR_DIRECTORY")).asString();
        FDataBFilePath = q.fieldByName(QStringLiteral("B_FILEPATH")).asString();
        FDataBDateiTyp = q.fieldByName(QStringLiteral("B_DATEITYP")).asInteger();
    }
    q.close();
}

void TBildCacheThread::StoreInCache()
{
    // Without the main window or its list, the decoded picture is dropped.
    if (!F_Main || !F_Main->CacheList)
        return;
    auto item = std::make_unique<TBildCacheItem>();
    // Stamped when stored; DeleteLRU evicts by this time.
    item->LastUsed = QDateTime::currentDateTime();
    item->BildID = FCacheBID;
    item->Bild = FBild;
    item->Filename = FCacheFileName;
    item->FileType = FFileType;
    F_Main->CacheList->Add(std::move(item));
    LogCacheMessage(
        QStringLiteral("[M01 0165] HighRes Bild im Cache ID: ") + QString::number(FCacheBID));
}

QString TBildCacheThread::candidateFile() const
{
    using picturepaths::below;
    using picturepaths::climbsOut;
    const QString name = picturepaths::nameComponent(FDataBFileName);
    if (FArchiveRoot.trimmed().isEmpty() || name.isEmpty())
        return {};
    // The catalogue's folders never climb out of their root.
    if (!climbsOut(FDataDIRDirectory)) {
        const QString inArchive = below(FArchiveRoot, FDataDIRDirectory) + name;
        if (QFileInfo(inArchive).isFile())
            return inArchive;
    }
    // A picture kept in its source folder stores that folder without its drive: it lies below
    // the drive of the archive, never below whatever folder the program was started in.
    if (!climbsOut(FDataBFilePath)) {
        // The source-folder candidate is tried only when the archive copy is missing.
        const QString ownPath = below(paths::driveRoot(FArchiveRoot), FDataBFilePath) + name;
        if (QFileInfo(ownPath).isFile())
            return ownPath;
    }
    return {};
}

void TBildCacheThread::run()
{
    FRunning = true;
    {
        QMutexLocker lock(&m_mutex);
        // The deadline is fixed once, so after any wake-up without a stop the wait resumes only
        // for the time left.
        const QDeadlineTimer deadline(FDelay);
        while (!m_stop && !deadline.hasExpired())
            m_wake.wait(&m_mutex, deadline);
    }
    if (stopRequested()) {
        LogCacheMessage(QStringLiteral("[M01 0164] Terminated vor Timeout"));
        FRunning = false;
        return;
    }
    LogCacheMessage(QStringLiteral("[M01 0161] Caching: ") + QString::number(FCacheBID));

    // Fails when a stop arrived meanwhile or the catalogue read threw.
    if (!synchronize(&TBildCacheThread::ReadPictureRecord)) {
        FRunning = false;
        return;
    }
    // A directory marked as erased has no file to cache.
    if (FDataDirErased == QLatin1String("Y")) {
        FRunning = false;
        return;
    }
    FCacheFileName = candidateFile();
    // A B_DATEITYP of 3 is never cached, even when the file exists.
    if (FCacheFileName.isEmpty() || FDataBDateiTyp == 3) {
        LogCacheMessage(QStringLiteral("[W01 0009] Nichts zum cachen gefunden"));
        FRunning = false;
        return;
    }

    LogCacheMessage(QStringLiteral("[M01 0162] Caching: ") + QString::number(FCacheBID));
    bool decoded = false;
    try {
        QFile file(FCacheFileName);
        if (!file.open(QIODevice::ReadOnly))
            throw imaging::ImagingError(file.errorString());
        const QByteArray bytes = file.readAll();
        // The type comes from the file's bytes, not from its name.
        FFileType = int(imaging::fileTypeOf(bytes));
        const imaging::Decoding decoding(imaging::load(bytes));
        {
            // The thread holds the decoding until it lets go of it below, so a cancel never
            // reaches a decoding that is gone.
            QMutexLocker lock(&m_mutex);
            // When a stop has already arrived, m_decoding stays empty and the check below skips
            // the decode.
            if (!m_stop)
                m_decoding = decoding;
        }
        if (!stopRequested()) {
            // Cancelled or broken while decoding: a null picture, and nothing is stored.
            FBild = decoding.run();
            // A stop during decoding discards even a complete picture.
            decoded = !FBild.isNull() && !stopRequested();
        }
    } catch (const imaging::ImagingError &) {
        LogCacheMessage(QStringLiteral("[E01 0030] Cache Bildlesefehler"));
    }
    {
        QMutexLocker lock(&m_mutex);
        // Released under the mutex before the local decoding goes out of scope, so a later
        // AbortCaching finds nothing to cancel.
        m_decoding.reset();
    }
    // StoreInCache copies FBild into the new entry on the owning thread.
    if (decoded && !stopRequested())
        synchronize(&TBildCacheThread::StoreInCache);
    FBild = imaging::Image(); // the entry holds its own share
    LogCacheMessage(QStringLiteral("[M01 0163] ThreadENDE"));
    FRunning = false;
}
