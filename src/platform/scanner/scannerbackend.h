#pragma once

// What the scanner layer and the program's scanner module (pixelhorst-scanner, the only part
// that links SANE) exchange: a backend object made by the module that makes every SANE call.
// Both sides are built together, so C++ types cross the boundary, and a ScanError the module
// raises is caught by the program as that type (one class with external linkage, its type
// information emitted on both sides under one name).
#include "platform/scanner/scanner.h"

#include <memory>

namespace scanner::detail {

// A SANE call that failed, or a page without picture data. The message is German ("Scanner:
// ..." with SANE's own reason).
struct ScanError
{
    QString message;
};

// Lives on the service's worker thread and is used only there. Every call may raise ScanError.
class Backend
{
public:
    virtual ~Backend() = default; // closes the open device and ends SANE
    virtual QList<Device> listDevices() = 0;
    virtual Options readOptions(const QString &device) = 0;
    // One page with the given mode and resolution (an empty mode or 0 keeps the device's).
    virtual QImage scan(const QString &device, const QString &mode, int resolution) = 0;
};

// Never throws; the backend is the caller's.
using CreateBackend = Backend *(*)();
inline constexpr const char *kCreateBackendEntry = "pixelhorst_scanner_create_backend";

// A new backend of the scanner module, the module loaded with the first one. A missing module
// raises ScanError with the module's German text, as a failed SANE call would.
std::unique_ptr<Backend> createBackend();

} // namespace scanner::detail
