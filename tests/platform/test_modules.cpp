// The program's modules: found in the build tree, and a missing module or entry point is refused
// with a German text that names what is unavailable. Errors the FTP and scanner modules raise
// reach the program as the program's own types.
#include "platform/ftp/ftpclient.h"
#include "platform/modules/modules.h"
#include "platform/scanner/scannerbackend.h"

#include "support/temphome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <typeinfo>

TEST(Modules, BuiltModulesAreFoundAndMissingOnesAreSaidInGerman)
{
    EXPECT_FALSE(modules::modulePath(QStringLiteral("video")).isEmpty());
    EXPECT_FALSE(modules::modulePath(QStringLiteral("map")).isEmpty());
    EXPECT_FALSE(modules::modulePath(QStringLiteral("ftp")).isEmpty());
    EXPECT_FALSE(modules::modulePath(QStringLiteral("scanner")).isEmpty());
    EXPECT_TRUE(modules::modulePath(QStringLiteral("gibtesnicht")).isEmpty());

    try {
        modules::resolve(QStringLiteral("gibtesnicht"), "entry", QStringLiteral("die Probe"));
        FAIL() << "a missing module was loaded";
    } catch (const modules::ModuleError &e) {
        const QString text = QString::fromStdString(e.what());
        EXPECT_TRUE(text.contains(QStringLiteral("pixelhorst-gibtesnicht.so"))) << e.what();
        EXPECT_TRUE(text.contains(QStringLiteral("die Probe ist nicht verfügbar"))) << e.what();
    }
    EXPECT_THROW(modules::resolve(QStringLiteral("video"), "kein_einsprung", QStringLiteral("Videos")),
        modules::ModuleError);
    EXPECT_NE(modules::resolve(QStringLiteral("video"), "pixelhorst_video_grab", QStringLiteral("Videos")),
        nullptr);
}

TEST(Modules, FtpErrorsOfTheModuleAreTheProgramsType)
{
    // A port where nobody listens: the module's libcurl fails to connect.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    ftp::FtpClient client;
    client.setTimeout(5);
    try {
        client.connect({ QStringLiteral("127.0.0.1"), port, QStringLiteral("u"), QStringLiteral("p") });
        FAIL() << "a closed port was connected";
    } catch (const std::exception &e) {
        EXPECT_EQ(typeid(e), typeid(ftp::FtpError));
        const auto *error = dynamic_cast<const ftp::FtpError *>(&e);
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->message().startsWith("FTP-Anmeldung bei 127.0.0.1 fehlgeschlagen"))
            << e.what();
    }
    EXPECT_FALSE(client.isConnected());
    EXPECT_THROW(client.changeDir(QStringLiteral("a")), ftp::FtpError);
}

TEST(Modules, ScannerErrorsOfTheModuleAreTheProgramsType)
{
    TempHome home; // SANE with an empty configuration: no devices
    std::unique_ptr<scanner::detail::Backend> backend = scanner::detail::createBackend();
    EXPECT_TRUE(backend->listDevices().isEmpty());
    try {
        backend->readOptions(QStringLiteral("gibtesnicht:0"));
        FAIL() << "an unknown device was opened";
    } catch (const scanner::detail::ScanError &e) {
        EXPECT_TRUE(e.message.startsWith("Scanner: ")) << e.message.toStdString();
    } catch (...) {
        FAIL() << "the module's error was not caught as the program's type";
    }
    backend.reset();

    // The service reports the same failure as its signal.
    scanner::ScannerService service;
    QString failure;
    QObject::connect(&service, &scanner::ScannerService::failed,
        [&](const QString &message) { failure = message; });
    service.readOptions(QStringLiteral("gibtesnicht:0"));
    QElapsedTimer waited;
    waited.start();
    while (failure.isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(failure.startsWith("Scanner: ")) << failure.toStdString();
}
