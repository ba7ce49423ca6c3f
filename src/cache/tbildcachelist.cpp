/*
 * Keeps owned cache entries in a vector in the order they were added. Lookups by id or file name
 * scan it and return the first match. Eviction removes the entry with the smallest LastUsed.
 * Access by index is range-checked: an index out of range is ignored or answered with null.
 */
#include "cache/tbildcachelist.h"

#include "platform/log/log.h"

TBildCacheList::~TBildCacheList()
{
    Clear();
}

int TBildCacheList::Add(std::unique_ptr<TBildCacheItem> Item)
{
    m_items.push_back(std::move(Item));
    // The returned index stays valid only until an earlier entry is deleted, because Delete shifts
    // every later entry down by one.
    return int(m_items.size()) - 1;
}

void TBildCacheList::Delete(int Index)
{
    // Indexes out of range, negative ones included, are ignored.
    if (Index < 0 || Index >= Count())
        return;
    m_items.erase(m_items.begin() + Index);
}

void TBildCacheList::Clear()
{
    // Pops from the back, so entries are destroyed in reverse order of storing.
    while (!m_items.empty())
        m_items.pop_back();
}

void TBildCacheList::DeleteLRU()
{
    if (m_items.empty())
        return;
    int oldest = 0;
    // Strict less-than keeps the earlier index on equal times: times 5, 3, 3 give index 1.
    for (int i = 1; i < Count(); ++i) {
        if (m_items[std::size_t(i)]->LastUsed < m_items[std::size_t(oldest)]->LastUsed)
            oldest = i;
    }
    // Logged before Delete, while the entry can still be read.
    say(2, QStringLiteral("[M01 0167] BildCache gelöscht ID: ")
            + QString::number(m_items[std::size_t(oldest)]->BildID));
    Delete(oldest);
}

const TBildCacheItem *TBildCacheList::byId(int ID) const
{
    for (const auto &item : m_items)
        if (item->BildID == ID)
            return item.get();
    return nullptr;
}

const TBildCacheItem *TBildCacheList::byName(const QString &AFileName) const
{
    for (const auto &item : m_items)
        if (item->Filename == AFileName)
            return item.get();
    return nullptr;
}

bool TBildCacheList::IsPictureCachedByID(int ID) const
{
    return byId(ID) != nullptr;
}

imaging::Image TBildCacheList::GetCachedPictureByID(int ID) const
{
    const TBildCacheItem *item = byId(ID);
    // Hands out the entry's shared picture; an id that is not cached gives a null image.
    return item ? item->Bild : imaging::Image();
}

QString TBildCacheList::GetPictureNameByID(int ID) const
{
    const TBildCacheItem *item = byId(ID);
    return item ? item->Filename : QString();
}

bool TBildCacheList::IsPictureCachedByName(const QString &AFileName) const
{
    return byName(AFileName) != nullptr;
}

imaging::Image TBildCacheList::GetCachedPictureByName(const QString &AFileName) const
{
    const TBildCacheItem *item = byName(AFileName);
    return item ? item->Bild : imaging::Image();
}

int TBildCacheList::GetPictureTypeByName(const QString &AFileName) const
{
    const TBildCacheItem *item = byName(AFileName);
    // Gives 0 when the name is not cached.
    return item ? item->FileType : 0;
}

const TBildCacheItem *TBildCacheList::GetBildCache(int Index) const
{
    return Index >= 0 && Index < Count() ? m_items[std::size_t(Index)].get() : nullptr;
}

void TBildCacheList::SetBildCache(int Index, std::unique_ptr<TBildCacheItem> Value)
{
    // A null Value or an index out of range leaves the list unchanged; otherwise the entry at that
    // index is destroyed and replaced.
    if (Index >= 0 && Index < Count() && Value)
        m_items[std::size_t(Index)] = std::move(Value);
}
