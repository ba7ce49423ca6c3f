#include "fakesntpserver.h"

#include "platform/settings/registry.h"
#include "settings/tclock.h"
#include "settings/tf_setup.h"
#include "settings/tgettimethread.h"
#include "support/temphome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr double kSecondsPerDay = 86400.0;

// The settings window on its own (no main window, no catalogue), with a time server and camera
// clock difference taken from the machine settings, and new time clients sent to the given port.
class ClockWindow : public ::testing::Test
{
protected:
    void TearDown() override
    {
        window.reset();
        SntpClient::setDefaultPort(SntpClient::StandardPort);
    }

    void create(
        const QString &server, quint16 port, int hours = 0, int minutes = 0, int seconds = 0)
    {
        auto key = registry::Key::open(registry::Root::LocalMachine,
            QStringLiteral("\\Software\\Pixelhorst"), registry::Access::Write, true);
        key->writeString(QStringLiteral("Datenbank"), QStringLiteral("kat.fdb"));
        key->writeString(QStringLiteral("NTPServer"), server);
        key->writeInteger(QStringLiteral("TimeDiffH"), hours);
        key->writeInteger(QStringLiteral("TimeDiffM"), minutes);
        key->writeInteger(QStringLiteral("TimeDiffS"), seconds);
        SntpClient::setDefaultPort(port);
        window = std::make_unique<TF_Setup>();
        setup = window.get();
        setup->IdSNTP1.ReceiveTimeout = 300;
    }

    // Lets queued reports arrive until the GPS clock turns green or time runs out.
    bool waitForGreenGpsClock(int ms = 3000) const
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents();
            if (setup->C_GPSTime->color() == GpsClockSyncedColor)
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    static double seconds(const TClock *clock) { return clock->offset() * kSecondsPerDay; }

    TempHome home;
    std::unique_ptr<TF_Setup> window;
    TF_Setup *setup = nullptr;
};

TEST_F(ClockWindow, MeasurementAtCreationCorrectsBothClocks)
{
    FakeSntpServer server(5000); // the computer's clock is 5 s behind
    create(QStringLiteral("127.0.0.1"), server.port(), 0, 2, 0);
    EXPECT_EQ(setup->C_CamTime->offsetText(), QStringLiteral("00:02:00"));
    ASSERT_TRUE(waitForGreenGpsClock());
    EXPECT_EQ(setup->C_GPSTime->offsetText(), QStringLiteral("-00:00:05"));
    EXPECT_NEAR(seconds(setup->C_CamTime), 115.0, 1e-6);
    // The GPS clock shows the computer's time put right: 5 s later than the computer's clock.
    const qint64 shown = QDateTime::currentDateTime().msecsTo(setup->C_GPSTime->shownTime());
    EXPECT_NEAR(double(shown), 5000.0, 300.0);
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(ClockWindow, NoServerOrNoAnswerLeavesTheClocksAlone)
{
    FakeSntpServer silent(0, FakeSntpServer::Mode::Silent);
    for (const QString &host : { QString(), QStringLiteral("127.0.0.1") }) {
        SCOPED_TRACE(host.toStdString());
        create(host, silent.port(), -1, 30, 0);
        EXPECT_FALSE(waitForGreenGpsClock(800));
        EXPECT_EQ(setup->C_GPSTime->color(), GpsClockUnsyncedColor);
        EXPECT_EQ(setup->C_GPSTime->offsetText(), QStringLiteral("00:00:00"));
        EXPECT_EQ(setup->C_CamTime->offsetText(), QStringLiteral("-00:30:00"));
        EXPECT_EQ(setup->C_CamTime->color(), CamClockColor);
        // The button asks nobody without a host, and raises the client's error otherwise.
        if (host.isEmpty())
            EXPECT_NO_THROW(setup->Button1Click());
        else
            EXPECT_THROW(setup->Button1Click(), SntpError);
        EXPECT_EQ(setup->C_GPSTime->color(), GpsClockUnsyncedColor);
        EXPECT_EQ(setup->C_CamTime->offsetText(), QStringLiteral("-00:30:00"));
        window.reset();
    }
    EXPECT_EQ(silent.requests(), 2); // the thread and the button of the second window
}

// Every measurement replaces the server's share of the camera offset instead of piling up, and
// an edited difference keeps it.
TEST_F(ClockWindow, SynchronisingAgainAndEditingKeepEnteredPlusServerDifference)
{
    FakeSntpServer server(-7000); // the computer's clock is 7 s ahead
    create(QStringLiteral("127.0.0.1"), server.port(), 1, 0, 0);
    ASSERT_TRUE(waitForGreenGpsClock());
    for (int press = 0; press < 2; ++press) {
        setup->IdSNTP1.Port = server.port();
        setup->Button1Click();
        EXPECT_EQ(setup->C_GPSTime->offsetText(), QStringLiteral("00:00:07"));
        EXPECT_NEAR(seconds(setup->C_CamTime), 3607.0, 1e-6);
    }
    setup->E_TimeDiffHours->setValue(-1);
    setup->E_TimeDiffMinutes->setValue(30);
    EXPECT_NEAR(seconds(setup->C_CamTime), -1800.0 + 7.0, 1e-6);
    EXPECT_EQ(setup->C_CamTime->offsetText(), QStringLiteral("-00:29:53"));
}

TEST_F(ClockWindow, ClocksTickOnlyOnTheShownGeotaggingPage)
{
    create(QString(), SntpClient::StandardPort);
    EXPECT_FALSE(setup->C_GPSTime->active());
    setup->show();
    EXPECT_FALSE(setup->C_CamTime->active());
    setup->PageControl1->setCurrentWidget(setup->TS_Geotagging);
    EXPECT_TRUE(setup->C_GPSTime->active());
    EXPECT_TRUE(setup->C_CamTime->active());
    setup->hide();
    EXPECT_FALSE(setup->C_GPSTime->active());
    EXPECT_FALSE(setup->C_CamTime->active());
}

} // namespace
