/*
 * Reads the private test server's host, port, SYSDBA password and data folder from the
 * PIXELHORST_TEST_FB_* variables, and reports why the engine's log cannot be read by trying to
 * open it.
 */
#include "testserver.h"

#include <QFile>

TestServer TestServer::fromEnvironment()
{
    TestServer s;
    s.m_host = qEnvironmentVariable("PIXELHORST_TEST_FB_HOST");
    // An unset or non-numeric variable leaves the port at 0.
    s.m_port = qEnvironmentVariableIntValue("PIXELHORST_TEST_FB_PORT");
    s.m_password = qEnvironmentVariable("PIXELHORST_TEST_FB_PASSWORD");
    s.m_dataDir = qEnvironmentVariable("PIXELHORST_TEST_FB_DATA");
    return s;
}

QString engineLogRefusal()
{
    // Debian's build of the engine: its log folder and file name.
    QFile log(QStringLiteral("/var/log/firebird/firebird3.0.log"));
    if (log.open(QIODevice::ReadOnly))
        return QString();
    return QStringLiteral("the engine's log %1 cannot be read by this account (%2); reading it "
                          "needs root or the firebird group")
        .arg(log.fileName(), log.errorString());
}
