#include "settings/settingstable.h"
#include "settings/setupstore.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using namespace setuptable;

TEST(SettingsTable, SharedBooleanTextsReadLeniently)
{
    struct Case
    {
        const char *text;
        bool fallback;
        bool expected;
    };
    const Case cases[] = {
        {"-1", false, true},   {"1", false, true},     {"0", true, false},
        {"True", false, true}, {"true", false, true},  {"FALSE", true, false},
        {"False", true, false}, {"yes", false, false}, {"yes", true, true},
        {"", true, true},      {" 5 ", false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textToBool(QString::fromLatin1(c.text), c.fallback), c.expected)
            << c.text << " fallback " << c.fallback;
    EXPECT_EQ(boolToText(Kind::BoolText, true), QStringLiteral("True"));
    EXPECT_EQ(boolToText(Kind::BoolText, false), QStringLiteral("False"));
    EXPECT_EQ(boolToText(Kind::BoolNum, true), QStringLiteral("-1"));
}

TEST(SettingsTable, LinesKeepCrLfAfterEveryLine)
{
    const QStringList paths = {QStringLiteral("/mnt/a"), QStringLiteral("/mnt/b")};
    EXPECT_EQ(joinLines(paths), QStringLiteral("/mnt/a\r\n/mnt/b\r\n"));
    EXPECT_EQ(splitLines(joinLines(paths)), paths);
    EXPECT_EQ(splitLines(QStringLiteral("a\nb")), (QStringList{"a", "b"}));
    EXPECT_TRUE(splitLines(QString()).isEmpty());
    // An empty line in the middle is kept.
    EXPECT_EQ(splitLines(QStringLiteral("a\r\n\r\nb\r\n")), (QStringList{"a", "", "b"}));
}

TEST(SettingsTable, EachKeyOnceAndSharedRowsInSessionOrder)
{
    for (Store store : {Store::Machine, Store::Global, Store::MachineOffline, Store::None}) {
        QSet<QString> keys;
        for (const Setting *row : rowsOf(store))
            EXPECT_FALSE(keys.contains(row->keyName().toUpper())) << row->key;
        for (const Setting *row : rowsOf(store))
            keys.insert(row->keyName().toUpper());
    }
    const auto global = rowsOf(Store::Global);
    ASSERT_GE(global.size(), 3);
    EXPECT_STREQ(global.first()->key, "SE_MediaSizeChoise");
    EXPECT_STREQ(global.last()->key, "E_DMRootPath");
    // The virtual root path is read after every other machine value.
    const Setting *root = find(Store::Machine, QStringLiteral("virtualrootpath"));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->has(ReadLast) && root->has(ConnectedOnly));
}

TEST(SettingsTable, DefaultsInTheirTextForm)
{
    const Setting *dup = find(Store::Machine, QStringLiteral("Doublettenpfad"));
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(readDefaultText(*dup, QStringLiteral("/home/u/.local/share/Pixelhorst/")),
              QStringLiteral("/home/u/.local/share/Pixelhorst/Doubletten"));
    EXPECT_EQ(dup->designText(), QString());
    const Setting *geo = find(Store::Machine, QStringLiteral("GeoTagsToEXIF"));
    ASSERT_NE(geo, nullptr);
    EXPECT_FALSE(readDefaultBool(*geo));
    EXPECT_EQ(geo->designText(), QStringLiteral("1"));
    const Setting *admin = find(Store::Machine, QString::fromLatin1(AdminPasswordKey));
    ASSERT_NE(admin, nullptr);
    EXPECT_TRUE(admin->has(Secret) && admin->has(NeverWritten));
}

TEST(SettingsTable, LogLinesMaskThePasswordOfAnFtpTarget)
{
    struct Case
    {
        const char *value;
        const char *logged;
    };
    const Case cases[] = {
        { "ftp://anna:Pw-77@host/pfad", "ftp://anna:***@host/pfad" },
        { "FTP://anna:Pw-77@host", "FTP://anna:***@host" },
        { "Ftp://anna:Pw-77@host", "Ftp://anna:***@host" },
        { "ftp://anna:geheim wort@host", "ftp://anna:***@host" },
        { "ftp://anna:@host", "ftp://anna:***@host" },
        // The password runs to the last "@" in front of a host, as the export reads the target:
        // whatever "@" and "/" it holds, none of it shows.
        { "ftp://anna:p@ss@host/pfad", "ftp://anna:***@host/pfad" },
        { "ftp://anna:p/a@ss@host:2121/a/b", "ftp://anna:***@host:2121/a/b" },
        { "ftp://anna:p@ss/w@host/pfad", "ftp://anna:***@host/pfad" },
        { "Ziel ftp://anna:x@y@host\nftp://bert:z@h2",
            "Ziel ftp://anna:***@host\nftp://bert:***@h2" },
        { "Ziel ftp://anna:x@y/z@host\n", "Ziel ftp://anna:***@host\n" },
        { "ftp://anna:p/w@host/", "ftp://anna:***@host/" },
        { "ftp://host/pfad", "ftp://host/pfad" },
        { "/srv/export", "/srv/export" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(SetupLogValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.logged))
            << c.value;
}

} // namespace
