// The cache list on its own: lookups by id and by name, and what leaves it first.
#include "cache/tbildcachelist.h"

#include <gtest/gtest.h>

namespace {

// LastUsed is the time DeleteLRU orders by. The type is fixed at 3 and the image is empty.
std::unique_ptr<TBildCacheItem> item(int id, const QString &file, const QDateTime &stored)
{
    auto i = std::make_unique<TBildCacheItem>();
    i->BildID = id;
    i->Filename = file;
    i->LastUsed = stored;
    i->FileType = 3;
    i->Bild = imaging::Image();
    return i;
}

TEST(BildCacheList, LooksUpTheFirstEntryByIdOrExactName)
{
    TBildCacheList list;
    const QDateTime t(QDate(2024, 1, 1), QTime(12, 0));
    // Add returns the index of the new entry, and a second entry with the same id is accepted.
    EXPECT_EQ(list.Add(item(7, QStringLiteral("/a/IMG.JPG"), t)), 0);
    EXPECT_EQ(list.Add(item(7, QStringLiteral("/b/IMG.JPG"), t)), 1);
    EXPECT_TRUE(list.IsPictureCachedByID(7));
    EXPECT_FALSE(list.IsPictureCachedByID(8));
    // By id, the first of the two entries is found.
    EXPECT_EQ(list.GetPictureNameByID(7), QStringLiteral("/a/IMG.JPG"));
    EXPECT_TRUE(list.IsPictureCachedByName(QStringLiteral("/b/IMG.JPG")));
    // Names are compared case-sensitively.
    EXPECT_FALSE(list.IsPictureCachedByName(QStringLiteral("/b/img.jpg")));
    EXPECT_EQ(list.GetPictureTypeByName(QStringLiteral("/b/IMG.JPG")), 3);
    // An unknown name gives type 0, and an unknown id gives a null image.
    EXPECT_EQ(list.GetPictureTypeByName(QStringLiteral("/c")), 0);
    EXPECT_TRUE(list.GetCachedPictureByID(8).isNull());
}

TEST(BildCacheList, TheEntryStoredFirstLeavesFirst)
{
    TBildCacheList list;
    const QDateTime t(QDate(2024, 1, 1), QTime(12, 0));
    list.Add(item(1, QStringLiteral("1"), t.addMSecs(5)));
    // Entries 2 and 3 share a time, so the one added earlier leaves first, then 3, then 1 with its
    // later time.
    list.Add(item(2, QStringLiteral("2"), t)); // same millisecond as the next
    list.Add(item(3, QStringLiteral("3"), t));
    list.DeleteLRU();
    EXPECT_FALSE(list.IsPictureCachedByID(2));
    list.DeleteLRU();
    EXPECT_FALSE(list.IsPictureCachedByID(3));
    list.DeleteLRU();
    EXPECT_EQ(list.Count(), 0);
    list.DeleteLRU(); // empty: nothing
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
