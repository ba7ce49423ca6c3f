#pragma once

#include "settings/sntpclient.h"

#include <QColor>
#include <QThread>

class TClock;

// Faces of the settings' clocks: the GPS clock is light red until a time server was reached.
inline const QColor GpsClockUnsyncedColor { 254, 175, 175 };
inline const QColor GpsClockSyncedColor { 187, 254, 175 };
inline const QColor CamClockColor { 192, 192, 192 };

// The camera clock difference entered as hours, minutes and seconds, as a day fraction. The
// three values may carry different signs; their sum counts.
double CameraClockDifference(int hours, int minutes, int seconds);

// How far the computer's clock is ahead of the server's (days, negative when it is behind).
// Throws SntpError when the server cannot be asked.
double MeasureTimeDiff(const SntpClient &client);

// The camera clock shows the entered difference plus what the time server found (nothing until
// a measurement succeeded, which is what the GPS clock's offset holds).
void SetCameraDifference(TClock *camClock, const TClock *gpsClock, double enteredDifference);
// A measurement succeeded: the GPS clock takes the difference and turns green, and the camera
// clock's offset becomes the entered difference plus this difference.
void ApplyTimeDiff(TClock *gpsClock, TClock *camClock, double enteredDifference, double timeDiff);

// Measures the clock difference once, away from the window. Created suspended; start() runs the
// one measurement, then the thread ends. The result reaches the window only through the queued
// TimeMeasured signal; a failure ends the thread without a word, as a missing network at start
// is nothing the user has to hear about.
class TGetTimeThread : public QThread
{
    Q_OBJECT

public:
    explicit TGetTimeThread(const QString &host, QObject *parent = nullptr);

    // Days, computer minus server; valid once TimeMeasured was sent.
    double FTimeDiff = 0.0;
    SntpClient IdSNTP;

Q_SIGNALS:
    void TimeMeasured(double timeDiff);

protected:
    void run() override; // Execute
};
