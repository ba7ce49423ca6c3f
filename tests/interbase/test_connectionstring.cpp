// How a catalogue name is split into protocol, server and path for the server services.
#include "database/tf_interbase.h"
#include "platform/db/databaseerror.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char *name;
    db::Service::Protocol protocol;
    const char *server;
    const char *path;
    const char *display;
};

TEST(ParseConnectionString, EveryFormGivesItsProtocolServerAndPath)
{
    const Case cases[] = {
        { "fotoserver:C:\\Daten\\Pixelhorst.gdb", db::Service::TcpIp, "fotoserver",
            "C:\\Daten\\Pixelhorst.gdb", "TCP / IP" },
        { "fotoserver/3051:/var/lib/pixelhorst.fdb", db::Service::TcpIp, "fotoserver/3051",
            "/var/lib/pixelhorst.fdb", "TCP / IP" },
        { "C:\\Daten\\Pixelhorst.gdb", db::Service::Local, "", "C:\\Daten\\Pixelhorst.gdb",
            "local" },
        { "/home/anna/pixelhorst.fdb", db::Service::Local, "", "/home/anna/pixelhorst.fdb",
            "local" },
        { "\\\\fotoserver\\C:\\Daten\\Pixelhorst.gdb", db::Service::NamedPipes, "fotoserver",
            "C:\\Daten\\Pixelhorst.gdb", "NamedPipes (FIFO)" },
        { "fotoserver@C:\\Daten\\Pixelhorst.gdb", db::Service::Spx, "fotoserver",
            "C:\\Daten\\Pixelhorst.gdb", "SPX / IPX" },
        // "@" without a colon behind the drive position is no server name.
        { "fotoserver@Daten\\Pixelhorst.gdb", db::Service::Local, "",
            "fotoserver@Daten\\Pixelhorst.gdb", "local" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionParts parts = ParseConnectionString(QString::fromUtf8(c.name));
        EXPECT_EQ(parts.Protocol, c.protocol);
        EXPECT_EQ(parts.ServerName, QString::fromUtf8(c.server));
        EXPECT_EQ(parts.DatabasePath, QString::fromUtf8(c.path));
        EXPECT_EQ(ProtocolDisplayText(parts.Protocol), QString::fromUtf8(c.display));
    }
}

TEST(ParseConnectionString, NamedPipesWithoutPathIsRefused)
{
    EXPECT_THROW(ParseConnectionString(QStringLiteral("\\\\fotoserver")), db::DatabaseError);
}

} // namespace
