// Password digest and connection-name split: pure functions the stored catalogues and the
// server services rely on.
#include "platform/db/databaseerror.h"
#include "users/tf_userpassword.h"
#include "users/tf_usersetup.h"
#include "users/userrights.h"

#include <gtest/gtest.h>

// Each digest is compared as uppercase hexadecimal; the empty password is one of the cases.
TEST(PassWord2MD5, UpperCaseHexOfTheUtf8Text)
{
    const struct
    {
        QString password;
        QString digest;
    } cases[] = {
        { QString(), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E") },
        { QStringLiteral("abc"), QStringLiteral("900150983CD24FB0D6963F7D28E17F72") },
        { QStringLiteral("masterkey"), QStringLiteral("AB98CD8AD55BCDBA1BA5D0445940B2F9") },
        // The bytes the login sends (UTF-8), so "ä€b" and "??b" no longer share a digest.
        { QStringLiteral("ä€b"), QStringLiteral("75E93F5F3DAB2B180146429B6D1E6554") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(PassWord2MD5(c.password), c.digest) << qPrintable(c.password);
    // Checked on its own, so the two texts must differ whatever the table holds.
    EXPECT_NE(PassWord2MD5(QStringLiteral("??b")), PassWord2MD5(QStringLiteral("ä€b")));
}

// The form picks the protocol: leading backslashes mean NamedPipes, "@" means Spx, and a host
// before ":" means TcpIp with any "/port" kept in Server. A single drive letter or a plain path
// means Local.
TEST(SplitDatabaseName, ProtocolServerAndPath)
{
    using P = db::Service::Protocol;
    const struct
    {
        QString name;
        P protocol;
        QString server;
        QString path;
    } cases[] = {
        { QStringLiteral("\\\\fotoserver\\d:\\bilder\\archiv.fdb"), P::NamedPipes,
            QStringLiteral("fotoserver"), QStringLiteral("d:\\bilder\\archiv.fdb") },
        { QStringLiteral("fotoserver@d:\\bilder\\archiv.fdb"), P::Spx, QStringLiteral("fotoserver"),
            QStringLiteral("d:\\bilder\\archiv.fdb") },
        { QStringLiteral("fotoserver:d:\\bilder\\archiv.fdb"), P::TcpIp,
            QStringLiteral("fotoserver"), QStringLiteral("d:\\bilder\\archiv.fdb") },
        { QStringLiteral("127.0.0.1/3051:/srv/archiv.fdb"), P::TcpIp,
            QStringLiteral("127.0.0.1/3051"), QStringLiteral("/srv/archiv.fdb") },
        { QStringLiteral("C:\\bilder\\archiv.fdb"), P::Local, QString(),
            QStringLiteral("C:\\bilder\\archiv.fdb") },
        { QStringLiteral("/home/foto/archiv.fdb"), P::Local, QString(),
            QStringLiteral("/home/foto/archiv.fdb") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // SplitDatabaseName is static and needs no window or connection.
        const TF_UserSetup::SplitName split = TF_UserSetup::SplitDatabaseName(c.name);
        EXPECT_EQ(split.Protocol, c.protocol);
        EXPECT_EQ(split.Server, c.server);
        EXPECT_EQ(split.Path, c.path);
    }
    // A named-pipe form with a server but no path is refused with db::DatabaseError.
    EXPECT_THROW(
        TF_UserSetup::SplitDatabaseName(QStringLiteral("\\\\fotoserver")), db::DatabaseError);
}

TEST(RightsOf, SysdbaRowUserAndGuest)
{
    // A row with every right flag set to "N", and with an id and a group to see where RightsOf
    // copies them.
    UserRow none;
    none.UT_ID = 7;
    none.UT_UGMAIN_ID = 3;
    for (QString *flag :
        { &none.UT_A_SETUP, &none.UT_A_VIEWALL, &none.UT_A_ERASE, &none.UT_A_ERASEALL,
            &none.UT_A_ARCHIVSTRUKTUR, &none.UT_A_INSERT, &none.UT_A_USERADMIN })
        *flag = QStringLiteral("N");
    const auto all = [](const UserRights &r) {
        return r.Setup && r.ViewAll && r.Erase && r.EraseAll && r.ViewArchiv && r.Insert
            && r.UserAdmin;
    };
    const auto anything = [](const UserRights &r) {
        return r.Setup || r.ViewAll || r.Erase || r.EraseAll || r.ViewArchiv || r.Insert
            || r.UserAdmin;
    };

    // SYSDBA keeps every right with a row full of "N", and takes id and group from it.
    const UserRights sysdba = RightsOf(QStringLiteral("sysdba"), none, 12.0);
    EXPECT_TRUE(all(sysdba));
    EXPECT_EQ(sysdba.User_ID, 7);
    EXPECT_EQ(sysdba.User_GroupID, 3);
    // The name is matched without regard to case; without a row, the id becomes -1 and the group
    // 0.
    const UserRights sysdbaWithoutRow = RightsOf(QStringLiteral("SYSDBA"), std::nullopt, 11.0);
    EXPECT_TRUE(all(sysdbaWithoutRow));
    EXPECT_EQ(sysdbaWithoutRow.User_ID, -1);
    EXPECT_EQ(sysdbaWithoutRow.User_GroupID, 0);

    // Any other user without a row gets no right at all, with the same -1 and 0.
    const UserRights guest = RightsOf(QStringLiteral("GAST"), std::nullopt, 12.0);
    EXPECT_FALSE(anything(guest));
    EXPECT_EQ(guest.User_ID, -1);
    EXPECT_EQ(guest.User_GroupID, 0);

    UserRow some = none;
    // Without a primary group the group id becomes 0.
    some.UT_UGMAIN_ID.reset();
    some.UT_A_VIEWALL = QStringLiteral("Y");
    some.UT_A_ARCHIVSTRUKTUR = QStringLiteral("Y");
    some.UT_A_USERADMIN = QStringLiteral("Y");
    const UserRights user = RightsOf(QStringLiteral("ANNA"), some, 12.0);
    EXPECT_TRUE(user.ViewAll && user.ViewArchiv && user.UserAdmin);
    EXPECT_FALSE(user.Setup || user.Erase || user.EraseAll || user.Insert);
    EXPECT_EQ(user.User_GroupID, 0);
    // The user administration needs on-disk structure 11.2.
    EXPECT_FALSE(RightsOf(QStringLiteral("ANNA"), some, 11.1).UserAdmin);
}
