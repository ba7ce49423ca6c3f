// Database names: a plain path goes to the embedded engine, host and port go to a server.
#include "platform/db/connection.h"
#include "platform/db/databaseerror.h"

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

// The errors users commonly meet get a German explanation in front of the server's text, a
// conflict with another session the German sentence alone; the particular reason of an I/O error
// (a catalogue in use) wins over the general one.
TEST(DatabaseErrorText, CommonErrorsAreExplainedInGerman)
{
    struct Case
    {
        QList<qint64> codes;
        const char *german; // empty: the server's text alone
        bool withServerText = true; // the server's text follows the German one
    };
    const Case cases[] = {
        { { db::gds::io_error, 335544734 }, "Die Katalogdatei kann nicht geöffnet werden" },
        { { db::gds::io_error, db::gds::already_opened }, "Der Katalog ist bereits geöffnet" },
        { { db::gds::login }, "Benutzername oder Passwort wurden nicht angenommen." },
        { { db::gds::no_priv, 335544343 }, "Für diesen Zugriff fehlen die Rechte" },
        { { db::gds::lock_conflict }, "Die Daten sind gesperrt", false },
        { { db::gds::deadlock, 335544345 }, "Die Daten sind gesperrt", false },
        { { db::gds::dsql_error }, "" },
    };
    for (const Case &c : cases) {
        const db::DatabaseError e(c.codes, QStringLiteral("engine text"));
        EXPECT_EQ(e.gdscode(), c.codes.first());
        const QString shown = db::UserMessage(e);
        if (*c.german == 0) {
            EXPECT_EQ(shown, QStringLiteral("engine text"));
        } else {
            EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.german))) << qPrintable(shown);
            EXPECT_EQ(shown.contains(QStringLiteral("engine text")), c.withServerText)
                << qPrintable(shown);
        }
    }
}
