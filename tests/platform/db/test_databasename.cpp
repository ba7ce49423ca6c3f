// Database names: a plain path goes to the embedded engine, host and port go to a server.
#include "platform/db/connection.h"

#include <gtest/gtest.h>

TEST(DatabaseName, Forms)
{
    struct Case
    {
        const char *name;
        const char *host;
        int port;
        const char *path;
    };
    const Case cases[] = {
        { "Pixelhorst.gdb", "", 0, "Pixelhorst.gdb" },
        { "/var/lib/bilder/katalog.fdb", "", 0, "/var/lib/bilder/katalog.fdb" },
        { "C:\\Daten\\Pixelhorst.gdb", "", 0, "C:\\Daten\\Pixelhorst.gdb" },
        { "server:/data/katalog.fdb", "server", 0, "/data/katalog.fdb" },
        { "server:C:\\Daten\\Pixelhorst.gdb", "server", 0, "C:\\Daten\\Pixelhorst.gdb" },
        { "127.0.0.1/3051:/data/k.fdb", "127.0.0.1", 3051, "/data/k.fdb" },
    };
    for (const Case &c : cases) {
        const db::DatabaseName n = db::DatabaseName::parse(QString::fromUtf8(c.name));
        EXPECT_EQ(n.host, QString::fromUtf8(c.host)) << c.name;
        EXPECT_EQ(n.port, c.port) << c.name;
        EXPECT_EQ(n.path, QString::fromUtf8(c.path)) << c.name;
        EXPECT_EQ(n.isLocal(), *c.host == 0) << c.name;
        EXPECT_EQ(n.toString(), QString::fromUtf8(c.name)) << c.name;
    }
    EXPECT_EQ(db::DatabaseName::parse("127.0.0.1/3051:/x").server(), "127.0.0.1/3051");
    // Named pipes and SPX name a server too; "@" without a colon is part of a local name.
    const Case windowsForms[] = {
        { "\\\\server\\C:\\Daten\\Pixelhorst.gdb", "server", 0, "C:\\Daten\\Pixelhorst.gdb" },
        { "server@C:\\Daten\\Pixelhorst.gdb", "server", 0, "C:\\Daten\\Pixelhorst.gdb" },
        { "bilder@home.gdb", "", 0, "bilder@home.gdb" },
    };
    for (const Case &c : windowsForms) {
        const db::DatabaseName n = db::DatabaseName::parse(QString::fromUtf8(c.name));
        EXPECT_EQ(n.host, QString::fromUtf8(c.host)) << c.name;
        EXPECT_EQ(n.path, QString::fromUtf8(c.path)) << c.name;
    }
}
