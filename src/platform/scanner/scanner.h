#pragma once

#include <QDialog>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

// Scanners through SANE. Every SANE call runs on one worker thread of this module (listing the
// devices can take seconds, a scan much longer); results reach the thread that made the
// service as queued signals. SANE reads its configuration (SANE_CONFIG_DIR) when the worker
// first needs it. SANE is in the program's scanner module, which the worker loads with its first
// request; when the module is missing, that request fails with the module's German text.
namespace scanner {

struct Device
{
    QString name; // SANE's device name, "test:0"
    QString vendor;
    QString model;
    QString type;
    // What the user sees: vendor and model with the device name.
    QString label() const;
};

// What a device offers and what it is set to.
struct Options
{
    QStringList modes; // empty when the device has no mode option
    QString mode;
    QList<int> resolutions; // dpi the user can choose
    int resolution = 0; // 0 when the device has no resolution option
};

class Worker;

class ScannerService : public QObject
{
    Q_OBJECT
public:
    explicit ScannerService(QObject *parent = nullptr);
    ~ScannerService() override; // ends the worker (and SANE) after the request it runs

    // Each request is answered once by its signal or by failed().
    void listDevices();
    void readOptions(const QString &device);
    // One page with the given mode and resolution (an empty mode or 0 keeps the device's).
    void scan(const QString &device, const QString &mode, int resolution);

Q_SIGNALS:
    void devicesListed(const QList<scanner::Device> &devices);
    void optionsRead(const QString &device, const scanner::Options &options);
    void scanned(const QString &device, const QImage &picture);
    void failed(const QString &message);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The small non-modal source dialog: the device's name, its modes and resolutions, "Scannen"
// (one page per press, handed to the picture handler) and "Schließen".
class SourceDialog : public QDialog
{
    Q_OBJECT
public:
    using PictureHandler = std::function<void(const QImage &)>;
    // CanScan is asked before each scan; false leaves the press without effect.
    SourceDialog(ScannerService *service, const Device &device, PictureHandler onPicture,
        std::function<bool()> canScan = {}, QWidget *parent = nullptr);

    QString deviceName() const { return m_device.name; }
    // Starts a scan as the button does (tests press it through this).
    void Scannen();

    QLabel *L_Device;
    QComboBox *CB_Mode;
    QComboBox *CB_Resolution;
    QPushButton *B_Scannen;
    QPushButton *B_Schliessen;
    QLabel *L_State;

private:
    ScannerService *m_service;
    Device m_device;
    PictureHandler m_onPicture;
    std::function<bool()> m_canScan;
    bool m_busy = false;
};

} // namespace scanner

Q_DECLARE_METATYPE(scanner::Device)
Q_DECLARE_METATYPE(scanner::Options)
