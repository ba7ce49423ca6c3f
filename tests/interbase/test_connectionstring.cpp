// How a catalogue name is split into protocol, server and path for the server services.
#include "database/tf_interbase.h"
#include "platform/db/databaseerror.h"

#include <gtest/gtest.h>

namespace {

// One connection string with the protocol, server name, database path and protocol text that
// parsing it must give.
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
    // A colon after a host name means TCP/IP and a port written as "/3051" stays part of the
    // server name; a colon in the drive position or a leading slash means a local file; a leading
    // double backslash means named pipes; an "@" before a drive means SPX.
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
    // SCOPED_TRACE puts the input string into every failure message of the loop body.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionParts parts = ParseConnectionString(QString::fromUtf8(c.name));
        EXPECT_EQ(parts.Protocol, c.protocol);
        EXPECT_EQ(parts.ServerName, QString::fromUtf8(c.server));
        EXPECT_EQ(parts.DatabasePath, QString::fromUtf8(c.path));
        // The display text is checked too, so each protocol keeps its label.
        EXPECT_EQ(ProtocolDisplayText(parts.Protocol), QString::fromUtf8(c.display));
    }
}

TEST(ParseConnectionString, NamedPipesWithoutPathIsRefused)
{
    // A named-pipe prefix with a server but no database path cannot be split and throws.
    EXPECT_THROW(ParseConnectionString(QStringLiteral("\\\\fotoserver")), db::DatabaseError);
}

} // namespace

TEST(BuildConnectionString, EveryProtocolAndTheWayBack)
{
    // One protocol, server, folder and file name with the exact string they must build.
    struct Build
    {
        db::Service::Protocol protocol;
        const char *server;
        const char *folder;
        const char *name;
        const char *expected;
    };
    // A folder without a closing separator gets one, a folder that ends in one is joined directly,
    // and an empty folder leaves the bare file name.
    const Build cases[] = {
        { db::Service::TcpIp, "fotoserver", "/var/lib/pixelhorst/", "pixelhorst261212_101500.gdb",
            "fotoserver:/var/lib/pixelhorst/pixelhorst261212_101500.gdb" },
        { db::Service::TcpIp, "fotoserver/3051", "C:\\Daten\\", "neu.gdb",
            "fotoserver/3051:C:\\Daten\\neu.gdb" },
        { db::Service::Spx, "fotoserver", "C:\\Daten\\", "neu.gdb", "fotoserver@C:\\Daten\\neu.gdb" },
        { db::Service::NamedPipes, "fotoserver", "C:\\Daten\\", "neu.gdb",
            "\\\\fotoserver\\C:\\Daten\\neu.gdb" },
        { db::Service::Local, "", "/home/anna/bilder", "neu.gdb", "/home/anna/bilder/neu.gdb" },
        { db::Service::Local, "", "", "neu.gdb", "neu.gdb" },
    };
    for (const Build &c : cases) {
        SCOPED_TRACE(c.expected);
        const QString built = BuildConnectionString(c.protocol, QString::fromUtf8(c.server),
            QString::fromUtf8(c.folder), QString::fromUtf8(c.name));
        EXPECT_EQ(built, QString::fromUtf8(c.expected));
        // Parsing what was built gives the same protocol, server and full path.
        const ConnectionParts back = ParseConnectionString(built);
        EXPECT_EQ(back.Protocol, c.protocol);
        EXPECT_EQ(back.ServerName, QString::fromUtf8(c.server));
        const QString folder = QString::fromUtf8(c.folder);
        // Only prefix and suffix are compared, because the parsed path has a separator between
        // folder and name that the folder itself may lack.
        EXPECT_TRUE(back.DatabasePath.endsWith(QString::fromUtf8(c.name)));
        EXPECT_TRUE(back.DatabasePath.startsWith(folder));
    }
}
