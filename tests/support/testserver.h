#pragma once

#include <QString>

// The private Firebird server that scripts/test starts for the `server` tests. Its address and
// the SYSDBA password generated for the run come through the environment.
class TestServer
{
public:
    static TestServer fromEnvironment();

    bool available() const { return !m_host.isEmpty() && !m_password.isEmpty(); }
    QString host() const { return m_host; }
    int port() const { return m_port; }
    // "host/port", the server part of a connection string.
    QString hostPort() const { return QStringLiteral("%1/%2").arg(m_host).arg(m_port); }
    QString password() const { return m_password; }
    // A folder the server may create databases in.
    QString dataDir() const { return m_dataDir; }

private:
    QString m_host;
    int m_port = 0;
    QString m_password;
    QString m_dataDir;
};

// Why the engine's own log cannot be read by this account, or empty when it can. The engine
// (the private server as well as the embedded one) keeps its log at the place fixed when it was
// built, the machine's log folder, open to root and the firebird group only; the log service of
// an ordinary account fails there, whatever server it asks.
QString engineLogRefusal();
