/*
 * Runs scanner requests away from the GUI thread. ScannerService owns a QThread with one Worker
 * moved onto it, and each request posts a lambda to that worker; the lambda calls the backend and
 * emits either the result or failed(). The backend is made from the scanner module on the first
 * request, so SANE stays unloaded until something needs it. SourceDialog drives the service: it
 * asks for options when built, fills its combo boxes from optionsRead, sends scan requests and
 * matches each answer by device name. The service's destructor deletes the worker on the worker's
 * thread before it stops that thread.
 */
#include "platform/scanner/scanner.h"

#include "platform/dialogs/dialogs.h"
#include "platform/modules/modules.h"
#include "platform/scanner/scannerbackend.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace scanner {

// Vendor and model are joined and trimmed, giving for example "Acme Scan1 (test:0)"; when both are
// empty only the device name is shown.
QString Device::label() const
{
    const QString product = (vendor + QLatin1Char(' ') + model).trimmed();
    return product.isEmpty() ? name : product + QStringLiteral(" (") + name + QLatin1Char(')');
}

namespace detail {

// Looks up the module's exported entry by name. A module error becomes ScanError with the module's
// text, so callers handle a single exception type for both a missing module and a failing SANE
// call.
std::unique_ptr<Backend> createBackend()
{
    try {
        const auto create = modules::entry<CreateBackend>(
            QStringLiteral("scanner"), kCreateBackendEntry, QStringLiteral("das Scannen"));
        return std::unique_ptr<Backend>(create());
    } catch (const modules::ModuleError &e) {
        throw ScanError { e.text() };
    }
}

} // namespace detail

// Lives on the worker thread; every member runs there.
class Worker : public QObject
{
public:
    // The module's backend, made with the first request. A missing module fails that request
    // like a failed SANE call, with the module's German text.
    detail::Backend &backend()
    {
        // Made lazily on the worker thread, so the module and SANE are loaded on the same thread
        // that later uses them.
        if (!m_backend)
            m_backend = detail::createBackend();
        return *m_backend;
    }

private:
    std::unique_ptr<detail::Backend> m_backend; // ends SANE when the worker is deleted
};

struct ScannerService::Private
{
    QThread thread;
    Worker *worker = nullptr; // lives on the thread and is deleted there
};

ScannerService::ScannerService(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    // Signals that carry these types cross threads through queued connections, which copy their
    // arguments; that only works for registered metatypes.
    qRegisterMetaType<scanner::Device>();
    qRegisterMetaType<scanner::Options>();
    qRegisterMetaType<QList<scanner::Device>>();
    d->thread.setObjectName(QStringLiteral("SANE"));
    // The worker has no parent so it can be moved to the thread; it is deleted explicitly in the
    // destructor instead.
    d->worker = new Worker;
    d->worker->moveToThread(&d->thread);
    d->thread.start();
}

ScannerService::~ScannerService()
{
    // The worker closes the device and ends SANE on its own thread, after the request it runs.
    QMetaObject::invokeMethod(d->worker, [w = d->worker] { delete w; }, Qt::BlockingQueuedConnection);
    // BlockingQueuedConnection returns only after the worker is gone, so quit() cannot cut off its
    // deletion. For the same reason this destructor must not run on the worker thread itself.
    d->thread.quit();
    d->thread.wait();
}

void ScannerService::listDevices()
{
    // Queued onto the worker's thread, so requests run one after another in the order they were
    // posted. The signals are emitted from that thread and reach receivers on their own threads as
    // queued calls.
    QMetaObject::invokeMethod(
        d->worker,
        [this, w = d->worker] {
            try {
                Q_EMIT devicesListed(w->backend().listDevices());
            } catch (const detail::ScanError &e) {
                Q_EMIT failed(e.message);
            }
        },
        Qt::QueuedConnection);
}

void ScannerService::readOptions(const QString &device)
{
    QMetaObject::invokeMethod(
        d->worker,
        [this, w = d->worker, device] {
            try {
                // The device name is sent along because every dialog connected to this service
                // receives the answer and has to tell whose it is.
                Q_EMIT optionsRead(device, w->backend().readOptions(device));
            } catch (const detail::ScanError &e) {
                Q_EMIT failed(e.message);
            }
        },
        Qt::QueuedConnection);
}

void ScannerService::scan(const QString &device, const QString &mode, int resolution)
{
    QMetaObject::invokeMethod(
        d->worker,
        [this, w = d->worker, device, mode, resolution] {
            try {
                // A scan can run for minutes; any request posted meanwhile waits in the worker
                // thread's queue until it finishes.
                Q_EMIT scanned(device, w->backend().scan(device, mode, resolution));
            } catch (const detail::ScanError &e) {
                Q_EMIT failed(e.message);
            }
        },
        Qt::QueuedConnection);
}

// --- Source dialog ------------------------------------------------------------------------------

SourceDialog::SourceDialog(ScannerService *service, const Device &device, PictureHandler onPicture,
    std::function<bool()> canScan, QWidget *parent)
    : QDialog(parent)
    , m_service(service)
    , m_device(device)
    , m_onPicture(std::move(onPicture))
    , m_canScan(std::move(canScan))
{
    setObjectName(QStringLiteral("ScannerSourceDialog"));
    setWindowTitle(QStringLiteral("Bildquelle"));
    // The dialog is non-modal and frees itself when closed, so its owner must not keep using the
    // pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    L_Device = new QLabel(device.label(), this);
    CB_Mode = new QComboBox(this);
    CB_Resolution = new QComboBox(this);
    L_State = new QLabel(QStringLiteral("Einstellungen werden gelesen.."), this);
    B_Scannen = new QPushButton(QStringLiteral("Scannen"), this);
    B_Schliessen = new QPushButton(QStringLiteral("Schließen"), this);
    // Stays disabled until the options answer arrives; a failure re-enables it as well.
    B_Scannen->setEnabled(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Modus"), CB_Mode);
    form->addRow(QStringLiteral("Auflösung (dpi)"), CB_Resolution);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(B_Scannen);
    buttons->addWidget(B_Schliessen);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(L_Device);
    layout->addLayout(form);
    layout->addWidget(L_State);
    layout->addLayout(buttons);

    connect(B_Scannen, &QPushButton::clicked, this, &SourceDialog::Scannen);
    connect(B_Schliessen, &QPushButton::clicked, this, &QDialog::close);
    connect(service, &ScannerService::optionsRead, this,
        [this](const QString &name, const Options &o) {
            // The service is shared, so option answers meant for other devices are ignored.
            if (name != m_device.name)
                return;
            CB_Mode->clear();
            CB_Mode->addItems(o.modes);
            // setCurrentText selects only a text that is among the items; otherwise the combo box
            // keeps its first entry.
            CB_Mode->setCurrentText(o.mode);
            CB_Mode->setEnabled(!o.modes.isEmpty());
            CB_Resolution->clear();
            for (int dpi : o.resolutions)
                CB_Resolution->addItem(QString::number(dpi), dpi);
            CB_Resolution->setCurrentText(QString::number(o.resolution));
            CB_Resolution->setEnabled(!o.resolutions.isEmpty());
            L_State->clear();
            B_Scannen->setEnabled(true);
        });
    connect(service, &ScannerService::scanned, this,
        [this](const QString &name, const QImage &picture) {
            // A picture is only taken while this dialog is waiting for one, so a scan of the same
            // device started elsewhere does not reach this handler.
            if (name != m_device.name || !m_busy)
                return;
            m_busy = false;
            B_Scannen->setEnabled(true);
            L_State->clear();
            if (m_onPicture)
                m_onPicture(picture);
        });
    // failed() carries no device name, so every open dialog shows the message in its state line;
    // only the dialog that was scanning also shows a warning box.
    connect(service, &ScannerService::failed, this, [this](const QString &message) {
        const bool wasBusy = m_busy;
        m_busy = false;
        B_Scannen->setEnabled(true);
        L_State->setText(message);
        if (wasBusy)
            dialogs::MessageDlg(message, dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
    });
    // The answer fills the combo boxes and enables the scan button.
    service->readOptions(device.name);
}

void SourceDialog::Scannen()
{
    // Ignores a second press while a scan is running; the canScan hook can veto a scan without
    // giving a message.
    if (m_busy || (m_canScan && !m_canScan()))
        return;
    m_busy = true;
    B_Scannen->setEnabled(false);
    L_State->setText(QStringLiteral("scannt.."));
    // currentData().toInt() is 0 when the resolution list is empty, and an empty mode text is also
    // possible; both mean the device keeps its own setting.
    m_service->scan(m_device.name, CB_Mode->currentText(), CB_Resolution->currentData().toInt());
}

} // namespace scanner
