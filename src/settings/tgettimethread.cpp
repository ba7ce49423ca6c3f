/*
 * Converts clock differences into day fractions and measures the computer's offset from a time
 * server on a worker thread. TGetTimeThread::run produces the difference through MeasureTimeDiff.
 * ApplyTimeDiff sets the GPS clock before calling SetCameraDifference, which reads the GPS clock's
 * offset, so that order must stay.
 */
#include "settings/tgettimethread.h"

#include "settings/tclock.h"

namespace {

constexpr double kMsPerDay = 86400000.0;

} // namespace

double CameraClockDifference(int hours, int minutes, int seconds)
{
    // Each part is turned into days and summed with its sign, e.g. 1 h and -30 min give 1/24 -
    // 30/1440 ≈ 0.0208 days, which is 30 minutes.
    return hours / 24.0 + minutes / 1440.0 + seconds / 86400.0;
}

double MeasureTimeDiff(const SntpClient &client)
{
    const qint64 server = client.DateTime().toMSecsSinceEpoch();
    // A computer clock 43,200,000 ms ahead gives 0.5 days.
    return double(QDateTime::currentMSecsSinceEpoch() - server) / kMsPerDay;
}

void SetCameraDifference(TClock *camClock, const TClock *gpsClock, double enteredDifference)
{
    // Through the text form, so that the clock holds exactly the whole seconds the user entered.
    camClock->setOffsetText(OffsetTextOf(enteredDifference));
    camClock->setOffset(camClock->offset() + gpsClock->offset());
}

void ApplyTimeDiff(TClock *gpsClock, TClock *camClock, double enteredDifference, double timeDiff)
{
    gpsClock->setOffsetText(OffsetTextOf(timeDiff));
    gpsClock->setColor(GpsClockSyncedColor);
    SetCameraDifference(camClock, gpsClock, enteredDifference);
}

TGetTimeThread::TGetTimeThread(const QString &host, QObject *parent)
    : QThread(parent)
{
    IdSNTP.Host = host;
}

void TGetTimeThread::run()
{
    // With a blank host, no measurement is made and TimeMeasured is never sent.
    if (IdSNTP.Host.trimmed().isEmpty())
        return;
    try {
        FTimeDiff = MeasureTimeDiff(IdSNTP);
    } catch (const SntpError &) {
        return;
    }
    Q_EMIT TimeMeasured(FTimeDiff);
}
