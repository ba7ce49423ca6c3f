#include "testserver.h"

TestServer TestServer::fromEnvironment()
{
    TestServer s;
    s.m_host = qEnvironmentVariable("PIXELHORST_TEST_FB_HOST");
    s.m_port = qEnvironmentVariableIntValue("PIXELHORST_TEST_FB_PORT");
    s.m_password = qEnvironmentVariable("PIXELHORST_TEST_FB_PASSWORD");
    s.m_dataDir = qEnvironmentVariable("PIXELHORST_TEST_FB_DATA");
    return s;
}
