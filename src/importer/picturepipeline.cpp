#include "importer/picturepipeline.h"

#include "importer/archivedirectory.h"
#include "platform/imaging/imaging.h"
#include "platform/paths/paths.h"
#include "session/session.h"
#include "settings/tf_setup.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace {

// Bytes read ahead at most, besides the one file the import waits for: enough for a handful
// of camera pictures, far from what would crowd a workstation's memory.
constexpr qint64 AheadBytes = qint64(192) << 20;

// One thread per core (at least two); a thread idle for five seconds ends.
QThreadPool *corePool()
{
    auto *p = new QThreadPool;
    p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    p->setExpiryTimeout(5000);
    return p;
}

// The threads that hold a picture's bytes (reading, checksum, preview, writing the copy): one
// per core. Each thread keeps what it freed in an allocator arena of its own, so every thread
// more that touches whole files adds their size to the memory the import keeps.
QThreadPool &workers()
{
    static QThreadPool *const pool = corePool();
    return *pool;
}

// The threads that wait for the disk (a staged copy's flush, the removal of a moved source)
// and hold no picture bytes, so that the workers stay at the pictures meanwhile.
QThreadPool &flushers()
{
    static QThreadPool *const pool = corePool();
    return *pool;
}

// Whether the active archive directory (when one is known) lies on the root's file system.
bool activeDirectoryBesideRoot(const QString &root)
{
    const QString active = CurrentSession ? CurrentSession->Active_Directory : QString();
    if (active.isEmpty())
        return true;
    struct stat rootStat {};
    struct stat activeStat {};
    if (::stat(QFile::encodeName(root).constData(), &rootStat) != 0
        || ::stat(QFile::encodeName(QDir(root).filePath(active)).constData(), &activeStat) != 0)
        return true;
    return rootStat.st_dev == activeStat.st_dev;
}

QString normalPath(const QString &File)
{
    return QDir::cleanPath(QFileInfo(File).absoluteFilePath());
}

} // namespace

// Work handed over by finishLater, waited for when the pipeline goes.
struct Finishing
{
    std::mutex Lock;
    std::condition_variable Done;
    int Running = 0;
};

struct PicturePipeline::Item
{
    QString File;
    OpenOptions Options;
    StagingPlan Staging;
    qint64 Size = 0;
    enum State { Waiting, Queued, Working, Done } state = Waiting;
    bool Taken = false; // by the import, or dropped
    bool Cancelled = false;
    std::optional<PreparedPicture> Result;
    std::mutex Lock;
    std::condition_variable Finished;
};

// A file per worker being prepared and as many again whose copies wait for the disk.
int PicturePipeline::windowSize()
{
    return workers().maxThreadCount() + flushers().maxThreadCount();
}

PicturePipeline::PicturePipeline(const QStringList &Files, PicturePipeline *&Slot)
    : PicturePipeline(Files, Slot, Door {})
{
}

PicturePipeline::PicturePipeline(const QStringList &Files, PicturePipeline *&Slot, const Door &door)
    : m_finishing(std::make_shared<Finishing>())
    , m_slot(Slot)
    , m_previous(Slot)
{
    m_settings = CurrentPreviewSettings();
    m_noFollow = door.NoFollow;
    // Copies are staged in the archive root, so the copy is named into whichever directory
    // takes it without being copied again. A directory may lie on another file system (a disk
    // mounted into the archive, a folder linking to another disk): while the active one does,
    // nothing is staged ahead, since the copy would have to be made twice.
    if (door.Place) {
        const QString root = archive::ArchiveRoot();
        if (!root.isEmpty() && QFileInfo(root).isDir() && QFileInfo(root).isWritable()
            && activeDirectoryBesideRoot(root)) {
            m_stagingFolder = root;
            m_recordFolder = PendingPlacement::folderIn(paths::appDataDir());
        }
    }
    m_checksum = F_Setup && F_Setup->CB_Doubletten->isChecked();
    // The imaging modules are loaded here, on the main thread, before any worker needs them.
    // Each worker decodes one picture on one thread: the pictures side by side keep the cores
    // busy, and libvips starting threads of its own for every preview would only add churn.
    try {
        imaging::init();
        if (!m_previous)
            imaging::setConcurrency(1);
    } catch (const std::exception &) {
        // Without them the workers fail file by file, and the import says why.
    }
    m_items.reserve(size_t(Files.size()));
    for (qsizetype i = 0; i < Files.size(); ++i) {
        auto item = std::make_shared<Item>();
        item->File = normalPath(Files[i]);
        item->Options.NoFollow = m_noFollow;
        if (i < door.Listed.size())
            item->Options.Expected = door.Listed[i];
        if (!m_stagingFolder.isEmpty()) {
            const archive::PlacementPlan plan = archive::PlanPlacement(item->File);
            item->Staging.Stage = plan.Copy;
            item->Staging.Move = plan.Move;
            item->Staging.Folder = m_stagingFolder;
            item->Staging.RecordFolder = m_recordFolder;
        }
        m_items.push_back(std::move(item));
    }
    m_slot = this;
    fill();
}

PicturePipeline::~PicturePipeline()
{
    m_slot = m_previous;
    {
        std::unique_lock lock(m_finishing->Lock);
        m_finishing->Done.wait(lock, [&] { return m_finishing->Running == 0; });
    }
    for (const std::shared_ptr<Item> &item : m_items) {
        std::unique_lock lock(item->Lock);
        item->Cancelled = true;
        if (item->state == Item::Queued)
            item->state = Item::Done; // the worker that reaches it passes it by
        item->Finished.wait(lock, [&] { return item->state != Item::Working; });
        item->Result.reset();
    }
    if (!m_previous) {
        try {
            imaging::setConcurrency(0); // libvips' own default again
        } catch (const std::exception &) {
        }
    }
}

int PicturePipeline::inFlight() const
{
    int n = 0;
    for (size_t i = 0; i < m_next; ++i) {
        const Item &item = *m_items[i];
        if (!item.Taken)
            ++n;
    }
    return n;
}

void PicturePipeline::drop(Item &item)
{
    std::lock_guard lock(item.Lock);
    item.Taken = true;
    item.Cancelled = true;
    if (item.state == Item::Queued)
        item.state = Item::Done;
    item.Result.reset(); // a worker still at it frees its result when it ends
}

void PicturePipeline::fill()
{
    const size_t window = size_t(windowSize());
    // Files passed over long ago are not coming back: their memory is freed.
    size_t behind = 0;
    for (size_t i = m_cursor; i-- > 0;) {
        Item &item = *m_items[i];
        if (i >= m_next || item.Taken)
            continue;
        if (++behind > window)
            drop(item);
    }
    size_t ahead = 0;
    qint64 bytes = 0;
    for (size_t i = m_cursor; i < m_next; ++i) {
        if (!m_items[i]->Taken) {
            ++ahead;
            bytes += m_items[i]->Size;
        }
    }
    while (m_next < m_items.size() && ahead < window) {
        std::shared_ptr<Item> item = m_items[m_next];
        item->Size = QFileInfo(item->File).size();
        if (ahead > 0 && bytes + item->Size > AheadBytes)
            break;
        ++m_next;
        ++ahead;
        bytes += item->Size;
        item->state = Item::Queued;
        const PreviewSettings settings = m_settings;
        const bool checksum = m_checksum;
        workers().start([item, settings, checksum] {
            {
                std::lock_guard lock(item->Lock);
                if (item->state != Item::Queued || item->Cancelled)
                    return;
                item->state = Item::Working;
            }
            auto prepared = std::make_shared<PreparedPicture>(
                PreparePicture(item->File, settings, checksum, item->Options, item->Staging));
            // The bytes are written and freed; the wait for the disk is a flusher's.
            flushers().start([item, prepared] {
                bool cancelled = false;
                {
                    std::lock_guard lock(item->Lock);
                    cancelled = item->Cancelled;
                }
                if (!cancelled)
                    FinishStaging(*prepared);
                std::lock_guard lock(item->Lock);
                if (!item->Cancelled)
                    item->Result = std::move(*prepared);
                item->state = Item::Done;
                item->Finished.notify_all();
                // A result dropped meanwhile takes its staged copy with it, here.
            });
        });
    }
}

std::optional<PreparedPicture> PicturePipeline::take(const QString &File)
{
    const QString file = normalPath(File);
    size_t index = m_items.size();
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i]->Taken && m_items[i]->File == file) {
            index = i;
            break;
        }
    }
    if (index == m_items.size())
        return std::nullopt;
    const std::shared_ptr<Item> item = m_items[index];
    bool workHere = false;
    {
        std::lock_guard lock(item->Lock);
        item->Taken = true;
        // Not yet begun by a worker: the import does it itself rather than queue behind others.
        if (item->state == Item::Waiting || item->state == Item::Queued) {
            item->state = Item::Working;
            workHere = true;
        }
    }
    if (index >= m_next)
        m_next = index + 1; // the files between were passed over before they were begun
    m_cursor = std::max(m_cursor, index + 1);
    fill(); // the workers go on with the next files while this one is finished

    std::optional<PreparedPicture> result;
    if (workHere) {
        result = PreparePicture(item->File, m_settings, m_checksum, item->Options, item->Staging);
        FinishStaging(*result); // the import waits for this picture anyway
        std::lock_guard lock(item->Lock);
        item->state = Item::Done;
        item->Finished.notify_all();
    } else {
        std::unique_lock lock(item->Lock);
        item->Finished.wait(lock, [&] { return item->state == Item::Done; });
        result = std::move(item->Result);
        item->Result.reset();
    }
    return result;
}

OpenOptions PicturePipeline::openOptions(const QString &File) const
{
    const QString file = normalPath(File);
    for (const std::shared_ptr<Item> &item : m_items) {
        if (item->File == file)
            return item->Options;
    }
    OpenOptions options;
    options.NoFollow = m_noFollow;
    return options;
}

void PicturePipeline::finishLater(std::function<void()> Work)
{
    const std::shared_ptr<Finishing> finishing = m_finishing;
    {
        std::lock_guard lock(finishing->Lock);
        ++finishing->Running;
    }
    flushers().start([finishing, work = std::move(Work)] {
        try {
            work();
        } catch (...) {
            // Only flushing is left here; what it could not do, the next opening settles.
        }
        std::lock_guard lock(finishing->Lock);
        --finishing->Running;
        finishing->Done.notify_all();
    });
}
