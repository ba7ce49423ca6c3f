#include "platform/settings/registry.h"
#include "support/temphome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using registry::Access;
using registry::Key;
using registry::Root;

namespace {

const QString base = QStringLiteral("\\Software\\Pixelhorst");

TEST(Registry, MachineHiveRefusedFallsBackToUserHive)
{
    TempHome home;
    {
        auto machine = Key::open(Root::LocalMachine, base, Access::Write, true);
        ASSERT_TRUE(machine);
        machine->writeString(QStringLiteral("Datenbank"), QStringLiteral("/srv/a.gdb"));
    }
    home.makeMachineHiveReadOnly();

    EXPECT_FALSE(registry::hiveWritable(Root::LocalMachine));
    EXPECT_FALSE(Key::open(Root::LocalMachine, base, Access::Write, true));
    EXPECT_FALSE(Key::remove(Root::LocalMachine, base));
    // Reading still works.
    auto readOnly = Key::open(Root::LocalMachine, base, Access::Read);
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(readOnly->readString(QStringLiteral("datenbank")), QStringLiteral("/srv/a.gdb"));
    EXPECT_THROW(readOnly->writeInteger(QStringLiteral("x"), 1), registry::HiveError);

    // The caller's fall-back: the same key in the user hive.
    auto user = Key::open(Root::CurrentUser, base, Access::Write, true);
    ASSERT_TRUE(user);
    user->writeInteger(QStringLiteral("Poll Intervall"), 10);
    EXPECT_TRUE(QFile::exists(registry::hiveFile(Root::CurrentUser)));
    EXPECT_TRUE(registry::hiveFile(Root::CurrentUser).startsWith(home.configHome()));
    EXPECT_EQ(Key::open(Root::LocalMachine, base, Access::Read)->valueNames(),
        QStringList { QStringLiteral("Datenbank") });
}

TEST(Registry, TypedValuesKeysAndSubkeys)
{
    TempHome home;
    auto k = Key::open(Root::CurrentUser, base + QStringLiteral("\\Büro"), Access::Write, true);
    ASSERT_TRUE(k);
    const QString awkward = QStringLiteral("Zeile 1\nC:\\Bilder\\ [x]=y\r\n€");
    k->writeString(QStringLiteral("Suchstrings"), awkward);
    k->writeInteger(QStringLiteral("Counter"), -7);
    k->writeInteger(QStringLiteral("COUNTER"), 8); // same value, other spelling

    // Parent keys exist through their subkey; names compare without regard to case.
    EXPECT_TRUE(Key::exists(Root::CurrentUser, QStringLiteral("software\\PIXELHORST")));
    EXPECT_FALSE(Key::exists(Root::LocalMachine, base));
    EXPECT_FALSE(Key::open(Root::CurrentUser, base + QStringLiteral("\\Fehlt"), Access::Read));
    EXPECT_FALSE(Key::open(Root::CurrentUser, base + QStringLiteral("\\Fehlt"), Access::Write));

    auto r = Key::open(
        Root::CurrentUser, QStringLiteral("Software\\Pixelhorst\\BÜRO\\"), Access::Read);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->readString(QStringLiteral("suchstrings")), awkward);
    EXPECT_EQ(r->readInteger(QStringLiteral("counter")), 8);
    // A value of the other type is not returned as this type.
    EXPECT_FALSE(r->readString(QStringLiteral("Counter")));
    EXPECT_FALSE(r->readInteger(QStringLiteral("Suchstrings")));
    EXPECT_EQ(r->valueNames().size(), 2);

    ASSERT_TRUE(
        Key::open(Root::CurrentUser, base + QStringLiteral("\\Atelier"), Access::Write, true));
    auto parent = Key::open(Root::CurrentUser, base, Access::Read);
    EXPECT_EQ(
        parent->subKeyNames(), (QStringList { QStringLiteral("Büro"), QStringLiteral("Atelier") }));

    // Raw copy of the values, then deletion of the source key with its subkeys.
    ASSERT_TRUE(Key::copyValues(Root::CurrentUser, base + QStringLiteral("\\Büro"),
        Root::LocalMachine, QStringLiteral("Software\\Kopie")));
    auto copy = Key::open(Root::LocalMachine, QStringLiteral("Software\\Kopie"), Access::Read);
    EXPECT_EQ(copy->readString(QStringLiteral("Suchstrings")), awkward);
    EXPECT_EQ(copy->readInteger(QStringLiteral("Counter")), 8);

    EXPECT_TRUE(Key::remove(Root::CurrentUser, base));
    EXPECT_FALSE(Key::exists(Root::CurrentUser, base + QStringLiteral("\\Büro")));
    EXPECT_TRUE(Key::exists(Root::LocalMachine, QStringLiteral("Software\\Kopie")));
}

TEST(Registry, TheUsersHiveIsTheUsersAloneTheMachineHiveStaysReadable)
{
    TempHome home;
    const mode_t previous = ::umask(022);
    Key::open(Root::CurrentUser, base, Access::Write, true)
        ->writeString(QStringLiteral("GalerieExport_Dir"), QStringLiteral("ftp://a:geheim@host"));
    Key::open(Root::LocalMachine, base, Access::Write, true)
        ->writeString(QStringLiteral("Datenbank"), QStringLiteral("/srv/a.gdb"));
    ::umask(previous);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_EQ(QFile::permissions(registry::hiveFile(Root::CurrentUser)) & others,
        QFileDevice::Permissions());
    // Every user of the workstation reads the machine settings.
    EXPECT_TRUE(QFile::permissions(registry::hiveFile(Root::LocalMachine)) & QFileDevice::ReadOther);
}

} // namespace
