// Password digest and connection-name split: pure functions the stored catalogues and the
// server services rely on.
#include "platform/db/databaseerror.h"
#include "users/tf_userpassword.h"
#include "users/tf_usersetup.h"

#include <gtest/gtest.h>

TEST(PassWord2MD5, UpperCaseHexOfTheAsciiText)
{
    const struct
    {
        QString password;
        QString digest;
    } cases[] = {
        { QString(), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E") },
        { QStringLiteral("abc"), QStringLiteral("900150983CD24FB0D6963F7D28E17F72") },
        { QStringLiteral("masterkey"), QStringLiteral("ABE6DB4C9F5484FAE8D79F2E868A673C") },
        // Characters above 127 count as "?": "ä€b" hashes like "??b".
        { QStringLiteral("ä€b"), PassWord2MD5(QStringLiteral("??b")) },
    };
    for (const auto &c : cases)
        EXPECT_EQ(PassWord2MD5(c.password), c.digest) << qPrintable(c.password);
    EXPECT_NE(PassWord2MD5(QStringLiteral("??b")), PassWord2MD5(QStringLiteral("b")));
}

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
        const TF_UserSetup::SplitName split = TF_UserSetup::SplitDatabaseName(c.name);
        EXPECT_EQ(split.Protocol, c.protocol);
        EXPECT_EQ(split.Server, c.server);
        EXPECT_EQ(split.Path, c.path);
    }
    EXPECT_THROW(
        TF_UserSetup::SplitDatabaseName(QStringLiteral("\\\\fotoserver")), db::DatabaseError);
}
