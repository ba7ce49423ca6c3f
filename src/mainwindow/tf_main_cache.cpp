// The picture cache of the main window: the list of decoded originals and the two prefetch
// threads (current picture, neighbour) that the picture datasets' scrolling starts.
#include "mainwindow/tf_main.h"

#include "cache/tbildcachelist.h"
#include "cache/tbildcachethread.h"
#include "settings/tf_setup.h"

#include <QCheckBox>
#include <QSpinBox>

// Caching runs only while no DisableCache call is outstanding, the setup window exists and its
// caching box is checked.
bool TF_Main::DoCaching() const
{
    return FCacheEnabled == 0 && F_Setup && F_Setup->CB_CachingEnabled->isChecked();
}

void TF_Main::DisableCache()
{
    // The flag is a counter so that disabling nests: two DisableCache calls need two EnableCache
    // calls before DoCaching can return true again.
    ++FCacheEnabled;
    say(2, QStringLiteral("[M01 0168] Cache disabled. Counter: ") + QString::number(FCacheEnabled));
}

void TF_Main::EnableCache()
{
    // The guard keeps the counter at zero or above, because a negative value would also fail
    // DoCaching's test for zero.
    if (FCacheEnabled > 0)
        --FCacheEnabled;
    say(2, QStringLiteral("[M01 0169] Cache enabled. Counter: ") + QString::number(FCacheEnabled));
}

void TF_Main::StartCacheThread(int Slot, int BildID, const char *EndedLog, const char *CreateLog)
{
    // FillCache uses slot 0 for the current picture and slot 1 for the neighbour; a new request
    // replaces whatever thread held the slot.
    std::unique_ptr<TBildCacheThread> &slot = m_cacheThreads[std::size_t(Slot)];
    if (slot) {
        if (slot->running() || slot->isRunning()) {
            // The thread ends at once: its delay, a pending catalogue read and a running
            // decode all give way to the stop, so this wait serves no events.
            slot->AbortCaching();
            say(2, QString::fromUtf8(EndedLog).arg(slot->FThreadID));
            slot->wait();
        } else {
            say(2, QStringLiteral("[M01 0xxx] %1  Thread Freed").arg(slot->FThreadID));
        }
        slot.reset();
    }
    // The list is trimmed below the limit before the new thread adds a picture: with a limit of 10
    // and 10 cached, one is dropped, leaving 9. A limit of 0 empties the list, and the count test
    // then ends the loop.
    const int keep = F_Setup ? F_Setup->E_CachingFiles->value() : 10;
    while (CacheList->Count() > 0 && CacheList->Count() >= keep)
        CacheList->DeleteLRU();

    // The counter gives each thread a fresh ID for the log lines.
    ++m_cacheThreadCounter;
    const QString number = QString::number(m_cacheThreadCounter);
    say(2, QString::fromUtf8(CreateLog).arg(number));
    slot = std::make_unique<TBildCacheThread>();
    slot->FThreadID = number;
    slot->FCacheBID = BildID;
    slot->FDelay = F_Setup ? F_Setup->E_CachingDelay->value() : 500;
    // With idle priority the thread is scheduled only when no other thread is ready to run.
    slot->start(QThread::IdlePriority);
}

void TF_Main::FillCache(int ThisID, int NextID)
{
    say(2, QStringLiteral("[M01 0154] Start Cache - Bilder im Cache: ")
            + QString::number(CacheList->Count()));
    if (CacheList->IsPictureCachedByID(ThisID))
        say(2, QStringLiteral("[M01 0157] BildID: ") + QString::number(ThisID)
                + QStringLiteral("  breits im Cache"));
    else
        StartCacheThread(
            0, ThisID, "[M01 0155] %1  Thread Beendet", "[M01 0156] %1  Thread create");

    // A NextID of 0 means there is no neighbour, so slot 1 is left untouched.
    if (NextID == 0 || CacheList->IsPictureCachedByID(NextID)) {
        say(2, QStringLiteral("[M01 0160] BildID: ") + QString::number(NextID)
                + QStringLiteral("  breits im Cache"));
        return;
    }
    StartCacheThread(
        1, NextID, "[M01 0158] %1  Thread Beendet", "[M01 0159] %1  Thread create");
}

void TF_Main::StopCaching()
{
    for (std::unique_ptr<TBildCacheThread> &slot : m_cacheThreads) {
        if (slot && slot->isRunning()) {
            slot->AbortCaching();
            slot->wait();
        }
        // Each slot is emptied, including finished threads that needed no wait.
        slot.reset();
    }
}

QString TF_Main::CachedPictureFileName(int BildID) const
{
    // Without a cache list the name is an empty string.
    return CacheList ? CacheList->GetPictureNameByID(BildID) : QString();
}

bool TF_Main::CacheBusy() const
{
    for (const std::unique_ptr<TBildCacheThread> &slot : m_cacheThreads)
        if (slot && slot->isRunning())
            return true;
    return false;
}
