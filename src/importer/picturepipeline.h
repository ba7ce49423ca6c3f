#pragma once

#include "importer/pictureimport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Prepares the pictures an import door is about to hand over, a few ahead and on every core:
// reading, checksum, metadata, preview and the archive copy with its flush need neither
// catalogue nor window. One worker per core holds a picture's bytes; the wait for a copy's flush
// is left to threads that hold none, so that only as many threads as cores ever keep memory of
// whole files. The door still imports file by file on the main thread, which names the
// staged copy, posts the row and commits in file order; the import takes each file's
// preparation from here when there is one. Memory stays bounded: only a few files are read ahead, and what the door
// passes over is dropped. Going out of scope (the door ended or was cancelled) drops everything
// not taken and waits only for the pictures a worker is in the middle of.
class PicturePipeline
{
public:
    // How the door hands its files over.
    struct Door
    {
        // The files are moved or copied into the archive (false: they stay where they are).
        bool Place = true;
        // The files come from a folder listing: a link in their place is refused, and with
        // Listed (one identity per file, as listed) so is any other file found under the name.
        bool NoFollow = false;
        QList<FileIdentity> Listed;
    };
    // Files in the order the door will import them. While it exists, Slot points at it (the
    // previous value comes back when it goes, so that a nested folder scan has its own).
    PicturePipeline(const QStringList &Files, PicturePipeline *&Slot);
    PicturePipeline(const QStringList &Files, PicturePipeline *&Slot, const Door &door);
    ~PicturePipeline();
    PicturePipeline(const PicturePipeline &) = delete;
    PicturePipeline &operator=(const PicturePipeline &) = delete;

    // The preparation of File, waiting for it when a worker is still at it; none when File was
    // not announced or already taken. Files announced before it and not taken are assumed
    // passed over and dropped once they fall far enough behind.
    std::optional<PreparedPicture> take(const QString &File);

    // How File is opened, also when the import has to open it again itself.
    OpenOptions openOptions(const QString &File) const;

    // Work left after a picture is committed (flushing the removal of its source, its record)
    // runs beside the next pictures; the pipeline waits for it before it goes.
    void finishLater(std::function<void()> Work);

    // How many files are worked on or prepared and not taken: never more than a few.
    int inFlight() const;
    // The number of files read ahead at most.
    static int windowSize();

    struct Item;

private:
    void fill();
    void drop(Item &item);

    std::vector<std::shared_ptr<Item>> m_items;
    size_t m_next = 0; // the next item to hand to a worker
    size_t m_cursor = 0; // one past the last item taken
    PreviewSettings m_settings;
    bool m_checksum = false;
    bool m_noFollow = false;
    QString m_recordFolder;
    QString m_stagingFolder;
    std::shared_ptr<struct Finishing> m_finishing;
    PicturePipeline *&m_slot;
    PicturePipeline *m_previous;
};
