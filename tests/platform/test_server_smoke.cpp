// The private test server that scripts/test starts answers through the client library.
#include "support/testserver.h"

#include <firebird/Interface.h>

#include <gtest/gtest.h>

using namespace Firebird;

TEST(TestServer, AcceptsSysdbaWithTheGeneratedPassword)
{
    const TestServer server = TestServer::fromEnvironment();
    if (!server.available())
        GTEST_SKIP() << "PIXELHORST_TEST_FB_* not set: run through scripts/test";

    IMaster *master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    IProvider *prov = master->getDispatcher();
    IXpbBuilder *spb = nullptr;
    IService *svc = nullptr;
    try {
        spb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::SPB_ATTACH, nullptr, 0);
        spb->insertString(&status, isc_spb_user_name, "SYSDBA");
        spb->insertString(&status, isc_spb_password, server.password().toUtf8().constData());
        const QByteArray name = (server.hostPort() + QStringLiteral(":service_mgr")).toUtf8();
        svc = prov->attachServiceManager(&status, name.constData(), spb->getBufferLength(&status),
                                         spb->getBuffer(&status));
        const unsigned char query[] = {isc_info_svc_server_version};
        unsigned char result[256] = {};
        svc->query(&status, 0, nullptr, sizeof(query), query, sizeof(result), result);
        EXPECT_EQ(result[0], isc_info_svc_server_version);
        svc->detach(&status);
        svc = nullptr;
    } catch (const FbException &e) {
        char text[512];
        master->getUtilInterface()->formatStatus(text, sizeof(text), e.getStatus());
        ADD_FAILURE() << text;
    }
    if (svc)
        svc->release();
    if (spb)
        spb->dispose();
    prov->release();
    status.dispose();
}
