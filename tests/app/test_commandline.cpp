#include "app/commandline.h"

#include <gtest/gtest.h>

namespace {

QStringList split(const QString &cmdLine)
{
    QStringList items;
    CmdLineSplitParams(cmdLine, items);
    return items;
}

TEST(CommandLine, StripAndSplit)
{
    struct Case
    {
        const char *cmdLine;
        const char *stripped;
        QStringList items;
    };
    const Case cases[] = {
        // An unquoted program path alone stays as the only parameter.
        { "/usr/bin/pixelhorst", "/usr/bin/pixelhorst", { "/usr/bin/pixelhorst" } },
        { "\"/opt/Pixel Horst/pixelhorst\"", "", {} },
        { "\"/opt/Pixel Horst/pixelhorst\"  -s:Büro   ", "-s:Büro", { "-s:Büro" } },
        { "pixelhorst -u:anna -p:x", "-u:anna -p:x", { "-u:anna ", "-p:x" } },
        // A quoted part followed by a blank keeps the item together, quotes included ...
        { "pixelhorst -p:\"geheim wort\" -u:anna", "-p:\"geheim wort\" -u:anna",
            { "-p:\"geheim wort\" ", "-u:anna" } },
        // ... but at the very end there is no blank after the quote, so it is cut.
        { "pixelhorst -u:anna -p:\"geheim wort\"", "-u:anna -p:\"geheim wort\"",
            { "-u:anna ", "-p:\"geheim ", "wort\"" } },
        { "pixelhorst", "pixelhorst", { "pixelhorst" } },
        { "", "", {} },
    };
    for (const Case &c : cases) {
        const QString cmd = QString::fromUtf8(c.cmdLine);
        EXPECT_EQ(CmdLineStripProgram(cmd), QString::fromUtf8(c.stripped)) << c.cmdLine;
        EXPECT_EQ(split(cmd), c.items) << c.cmdLine;
    }
    // Items are appended to what the list already holds.
    QStringList list { QStringLiteral("vorher") };
    CmdLineSplitParams(QStringLiteral("p -a"), list);
    EXPECT_EQ(list, (QStringList { QStringLiteral("vorher"), QStringLiteral("-a") }));
}

TEST(CommandLine, SwitchValuesAndPresence)
{
    struct Case
    {
        const char *cmdLine;
        const char *sw;
        const char *value;
        bool has;
    };
    const Case cases[] = {
        { "/usr/bin/pixelhorst", "-s", "", false },
        { "/usr/bin/pixelhorst", "ini", "", false },
        { "pixelhorst -s:Büro", "-s", "Büro", true },
        { "pixelhorst /s:Büro", "-s", "Büro", false },
        { "pixelhorst s:Büro", "s", "Büro", false },
        { "pixelhorst -s: Büro", "-s", "", true }, // the value ends at the blank
        { "pixelhorst -ini", "ini", "", true },
        { "pixelhorst -ini:test.ini", "ini", "test.ini", true },
        { "pixelhorst -ini:test.ini", "-ini", "test.ini", true },
        { "pixelhorst -inifile", "ini", "", true },
        { "pixelhorst -user:x", "-u", "", true }, // present by its prefix, but no "u:" value
        { "pixelhorst -u:anna -u:bert", "-u", "anna", true },
        { "pixelhorst -p:\"geheim wort\" -u:anna", "-p", "\"geheim wort\"", true },
        { "pixelhorst -u:anna -p:\"geheim wort\"", "-p", "\"geheim", true },
        { "pixelhorst -s:a:b", "-s", "a:b", true },
        { "pixelhorst -x -S:Gross", "-s", "", false }, // names compare with case
        { "\"/opt/a b/pixelhorst\" -s:Atelier -ini", "-s", "Atelier", true },
        { "\"/opt/a b/pixelhorst\" -s:Atelier -ini", "ini", "", true },
    };
    for (const Case &c : cases) {
        const QString cmd = QString::fromUtf8(c.cmdLine);
        const QString sw = QString::fromUtf8(c.sw);
        EXPECT_EQ(CmdLineSwitchValue(cmd, sw), QString::fromUtf8(c.value))
            << c.cmdLine << " / " << c.sw;
        EXPECT_EQ(CmdLineHasSwitch(cmd, sw), c.has) << c.cmdLine << " / " << c.sw;
    }
}

TEST(CommandLine, ArgvIsQuotedAsTypedOnWindows)
{
    struct Case
    {
        QStringList argv;
        const char *cmdLine;
    };
    const Case cases[] = {
        { { "/usr/bin/pixelhorst" }, "/usr/bin/pixelhorst" },
        { { "/opt/Pixel Horst/pixelhorst", "-s:Büro", "-ini" },
            "\"/opt/Pixel Horst/pixelhorst\" -s:Büro -ini" },
        { { "pixelhorst", "-p:geheim wort", "-u:anna" }, "pixelhorst -p:\"geheim wort\" -u:anna" },
        { { "pixelhorst", "frei text" }, "pixelhorst \"frei text\"" },
        { { "pixelhorst", "-p:sag \"ja\"" }, "pixelhorst -p:\"sag \\\"ja\\\"\"" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildCommandLine(c.argv), QString::fromUtf8(c.cmdLine));

    // A password with a blank survives the round trip through argv (with its quotes, which the
    // login takes off).
    const QString cmd = BuildCommandLine({ QStringLiteral("pixelhorst"),
        QStringLiteral("-p:geheim wort"), QStringLiteral("-u:anna") });
    EXPECT_EQ(CmdLineSwitchValue(cmd, QStringLiteral("-p")), QStringLiteral("\"geheim wort\""));
    EXPECT_EQ(CmdLineSwitchValue(cmd, QStringLiteral("-u")), QStringLiteral("anna"));
}

} // namespace
