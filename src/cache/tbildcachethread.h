#pragma once

#include "platform/imaging/imaging.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <optional>

// Reads and decodes the original of one picture in the background and hands it to the main
// window's cache list. The catalogue read and the hand-over run on the main thread; a thread
// that is replaced stops at once: the start delay ends, a pending main-thread step is answered
// as cancelled and a running decode is killed, so the main thread can wait for it without
// serving events.
class TBildCacheThread : public QThread
{
    Q_OBJECT

public:
    explicit TBildCacheThread(QObject *parent = nullptr);
    ~TBildCacheThread() override;

    // Main thread: tells the thread to stop (logs M01 0166).
    void AbortCaching();
    bool running() const { return FRunning.load(); }

    QString FThreadID;
    int FCacheBID = 0;
    int FDelay = 500; // milliseconds before reading starts

    // Read from the catalogue on the main thread.
    QString FDataDirErased, FDataBFileName, FDataDIRDirectory, FDataBFilePath;
    int FDataBDateiTyp = 0;
    QString FArchiveRoot;
    QString FCacheFileName;

protected:
    void run() override; // Execute

private:
    // Main-thread steps.
    void ReadPictureRecord();
    void StoreInCache();
    // Runs a step on the main thread and waits for it; false when the thread was told to stop
    // meanwhile (or the step raised).
    bool synchronize(void (TBildCacheThread::*step)());
    void serve(void (TBildCacheThread::*step)());
    void LogCacheMessage(const QString &Text);
    bool stopRequested();
    // The file to read: archive root + directory + name, else the picture's own path below the
    // archive's drive; empty when neither exists.
    QString candidateFile() const;

    std::atomic<bool> FRunning { false };
    imaging::Image FBild;
    int FFileType = 0;

    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false;
    bool m_pending = false;
    bool m_done = false;
    bool m_failed = false;
    std::optional<imaging::Decoding> m_decoding; // what a cancel must reach while decoding
};
