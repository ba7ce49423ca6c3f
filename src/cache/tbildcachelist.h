#pragma once

#include "platform/imaging/imaging.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

// One decoded original kept in memory. The picture is shared, never changed: whoever takes it
// from the cache holds a copy that costs nothing and decodes nothing again.
struct TBildCacheItem
{
    QDateTime LastUsed; // when the entry was stored; never updated
    int BildID = 0;
    imaging::Image Bild;
    QString Filename; // the file it was read from
    int FileType = 0; // imaging::FileType of that file
};

// The decoded originals of the pictures browsed last, in the order they were stored. Used on
// the main thread only. Several entries may carry one B_ID; lookups give the first.
class TBildCacheList
{
public:
    TBildCacheList() = default;
    ~TBildCacheList();
    TBildCacheList(const TBildCacheList &) = delete;
    TBildCacheList &operator=(const TBildCacheList &) = delete;

    int Add(std::unique_ptr<TBildCacheItem> Item);
    void Delete(int Index);
    void Clear();
    // Removes the entry stored first (the oldest LastUsed; the earlier one on equal times).
    void DeleteLRU();

    bool IsPictureCachedByID(int ID) const;
    imaging::Image GetCachedPictureByID(int ID) const; // a null picture when not cached
    QString GetPictureNameByID(int ID) const;
    // By the exact, case-sensitive full path.
    bool IsPictureCachedByName(const QString &AFileName) const;
    imaging::Image GetCachedPictureByName(const QString &AFileName) const;
    int GetPictureTypeByName(const QString &AFileName) const;

    const TBildCacheItem *GetBildCache(int Index) const;
    void SetBildCache(int Index, std::unique_ptr<TBildCacheItem> Value);
    int Count() const { return int(m_items.size()); }

private:
    const TBildCacheItem *byId(int ID) const;
    const TBildCacheItem *byName(const QString &AFileName) const;

    std::vector<std::unique_ptr<TBildCacheItem>> m_items;
};
