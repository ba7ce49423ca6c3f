// The scanner module (pixelhorst-scanner): every SANE call, loaded with the first request of the
// scanner service so that starting the program does not load SANE and the libraries it brings.
#include "platform/scanner/scannerbackend.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cstring>

namespace scanner {

namespace {

using detail::ScanError;

// Prefixes SANE's own text for the status, read in the local 8-bit encoding, so that every failure
// reads "Scanner: <reason>".
QString saneText(SANE_Status status)
{
    return QStringLiteral("Scanner: ") + QString::fromLocal8Bit(sane_strstatus(status));
}

// Turns every status other than SANE_STATUS_GOOD into ScanError, SANE_STATUS_EOF included; the end
// of sane_read must therefore be tested before calling this.
void check(SANE_Status status)
{
    if (status != SANE_STATUS_GOOD)
        throw ScanError { saneText(status) };
}

// One frame of a page as the device delivered it.
struct Frame
{
    SANE_Parameters params {};
    QByteArray data;
};

// Devices that report lines as unknown (0 or less) get the count from the bytes received: 30000
// bytes at 1000 bytes_per_line give 30 rows, and a partial row is dropped. A bytes_per_line of 0
// yields 0.
int frameLines(const Frame &f)
{
    if (f.params.lines > 0)
        return f.params.lines;
    return f.params.bytes_per_line > 0 ? int(f.data.size() / f.params.bytes_per_line) : 0;
}

// One sample of a row: 1, 8 or 16 bits (16-bit samples in the machine's order), as 0..255.
int sample(const uchar *row, int index, int depth)
{
    // For depth 1 the bits are read most significant first, so index 10 tests mask 0x20 of byte 1.
    // For depth 16 only the high byte is kept, so 0xABCD becomes 0xAB = 171. Any other depth is
    // read as one byte per sample.
    switch (depth) {
    case 1:
        return (row[index / 8] & (0x80 >> (index % 8))) ? 255 : 0;
    case 16: {
        quint16 v;
        std::memcpy(&v, row + 2 * index, 2);
        return v >> 8;
    }
    default:
        return row[index];
    }
}

// Width, height, depth and format all come from the first frame. An empty list, or a first frame
// with no width or rows, raises ScanError.
QImage toImage(const QList<Frame> &frames)
{
    if (frames.isEmpty())
        throw ScanError { QStringLiteral("Scanner: keine Bilddaten") };
    const SANE_Parameters &p = frames.first().params;
    const int width = p.pixels_per_line;
    const int lines = frameLines(frames.first());
    if (width <= 0 || lines <= 0)
        throw ScanError { QStringLiteral("Scanner: keine Bilddaten") };
    const int depth = p.depth;
    if (p.format == SANE_FRAME_GRAY) {
        QImage image(width, lines, QImage::Format_Grayscale8);
        for (int y = 0; y < lines; ++y) {
            const auto *row = reinterpret_cast<const uchar *>(frames.first().data.constData())
                + qsizetype(y) * p.bytes_per_line;
            uchar *out = image.scanLine(y);
            // A 1-bit gray frame marks black pixels.
            for (int x = 0; x < width; ++x)
                out[x] = uchar(depth == 1 ? 255 - sample(row, x, 1) : sample(row, x, depth));
        }
        return image;
    }
    QImage image(width, lines, QImage::Format_RGB888);
    // In single-pass RGB the samples already come interleaved as R,G,B, so copying 3*width samples
    // per row matches the RGB888 layout.
    if (p.format == SANE_FRAME_RGB) {
        for (int y = 0; y < lines; ++y) {
            const auto *row = reinterpret_cast<const uchar *>(frames.first().data.constData())
                + qsizetype(y) * p.bytes_per_line;
            uchar *out = image.scanLine(y);
            for (int x = 0; x < 3 * width; ++x)
                out[x] = uchar(sample(row, x, depth));
        }
        return image;
    }
    // Three passes, one per colour.
    image.fill(Qt::black);
    for (const Frame &f : frames) {
        // Every format other than RED or GREEN is written into the blue channel.
        const int channel = f.params.format == SANE_FRAME_RED ? 0
            : f.params.format == SANE_FRAME_GREEN             ? 1
                                                              : 2;
        // A pass shorter than the first frame fills only its own rows; a longer one is cut to the
        // first frame's height.
        const int rows = std::min(lines, frameLines(f));
        for (int y = 0; y < rows; ++y) {
            const auto *row = reinterpret_cast<const uchar *>(f.data.constData())
                + qsizetype(y) * f.params.bytes_per_line;
            uchar *out = image.scanLine(y);
            for (int x = 0; x < width; ++x)
                out[3 * x + channel] = uchar(sample(row, x, f.params.depth));
        }
    }
    return image;
}

// Used only on the service's worker thread.
class SaneBackend final : public detail::Backend
{
public:
    // Closes an open device before sane_exit, through shutdown().
    ~SaneBackend() override { shutdown(); }

    QList<Device> listDevices() override
    {
        init();
        const SANE_Device **list = nullptr;
        // SANE_FALSE for local_only also lists network devices. The list belongs to SANE, so its
        // strings are copied into Device at once.
        check(sane_get_devices(&list, SANE_FALSE));
        QList<Device> devices;
        // The device list ends with a null entry; the check on list also handles the case where
        // the list was never set.
        for (int i = 0; list && list[i]; ++i)
            devices.append({ QString::fromLocal8Bit(list[i]->name),
                QString::fromLocal8Bit(list[i]->vendor), QString::fromLocal8Bit(list[i]->model),
                QString::fromLocal8Bit(list[i]->type) });
        return devices;
    }

    Options readOptions(const QString &device) override
    {
        open(device);
        Options o;
        // findOption gives -1 when the option is missing or inactive, and option 0 is the option
        // count, so only indices above 0 are real options.
        if (const int mode = findOption(SANE_NAME_SCAN_MODE); mode > 0) {
            const SANE_Option_Descriptor *d = sane_get_option_descriptor(m_handle, mode);
            // Modes are listed only when the option has a string-list constraint; the current mode
            // is still read when there is none.
            if (d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
                for (const SANE_String_Const *s = d->constraint.string_list; s && *s; ++s)
                    o.modes << QString::fromLocal8Bit(*s);
            // The buffer is sized to the option's size and is at least 1 byte, so data() is valid;
            // it is zero-filled so the string is terminated. A failed read leaves mode empty.
            QByteArray value(std::max<int>(d->size, 1), '\0');
            if (sane_control_option(m_handle, mode, SANE_ACTION_GET_VALUE, value.data(), nullptr)
                == SANE_STATUS_GOOD)
                o.mode = QString::fromLocal8Bit(value.constData());
        }
        if (const int res = findOption(SANE_NAME_SCAN_RESOLUTION); res > 0) {
            const SANE_Option_Descriptor *d = sane_get_option_descriptor(m_handle, res);
            // SANE_TYPE_FIXED values are 16.16 fixed point; SANE_UNFIX turns them into a double
            // and int() truncates it, so 300.0 becomes 300.
            const bool fixed = d->type == SANE_TYPE_FIXED;
            const auto dpi = [fixed](SANE_Word w) { return fixed ? int(SANE_UNFIX(w)) : int(w); };
            if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
                // word_list[0] holds the number of values, and the values follow from index 1.
                for (int i = 1; i <= d->constraint.word_list[0]; ++i)
                    o.resolutions << dpi(d->constraint.word_list[i]);
            } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
                const int lo = dpi(d->constraint.range->min);
                const int hi = dpi(d->constraint.range->max);
                // For a range the list gets the minimum, the common steps strictly between the
                // ends, and the maximum: 50..600 gives 50, 75, 100, 150, 200, 300, 600. When the
                // maximum equals the minimum, only the minimum is listed.
                o.resolutions << lo;
                for (int v : { 75, 100, 150, 200, 300, 600, 1200 })
                    if (v > lo && v < hi)
                        o.resolutions << v;
                if (hi > lo)
                    o.resolutions << hi;
            }
            SANE_Word value = 0;
            if (sane_control_option(m_handle, res, SANE_ACTION_GET_VALUE, &value, nullptr)
                == SANE_STATUS_GOOD)
                o.resolution = dpi(value);
            // The current value is added when the list lacks it, and the list is then sorted, so
            // the dialog can select that value.
            if (o.resolution > 0 && !o.resolutions.contains(o.resolution))
                o.resolutions << o.resolution;
            std::sort(o.resolutions.begin(), o.resolutions.end());
        }
        return o;
    }

    QImage scan(const QString &device, const QString &mode, int resolution) override
    {
        open(device);
        if (!mode.isEmpty()) {
            if (const int opt = findOption(SANE_NAME_SCAN_MODE); opt > 0) {
                const SANE_Option_Descriptor *d = sane_get_option_descriptor(m_handle, opt);
                QByteArray value = mode.toLocal8Bit();
                // The buffer is padded to the option's size, or at least to the string plus its
                // NUL, because SANE reads the option's full size for a string value.
                value.resize(std::max<int>(d->size, int(value.size()) + 1), '\0');
                check(sane_control_option(m_handle, opt, SANE_ACTION_SET_VALUE, value.data(), nullptr));
            }
        }
        if (resolution > 0) {
            if (const int opt = findOption(SANE_NAME_SCAN_RESOLUTION); opt > 0) {
                const SANE_Option_Descriptor *d = sane_get_option_descriptor(m_handle, opt);
                // Fixed-point options need SANE_FIX, so 300 is sent as 300 << 16.
                SANE_Word value = d->type == SANE_TYPE_FIXED ? SANE_FIX(resolution) : resolution;
                check(sane_control_option(m_handle, opt, SANE_ACTION_SET_VALUE, &value, nullptr));
            }
        }
        QList<Frame> frames;
        try {
            // Each sane_start begins one frame. Three-pass devices deliver red, green and blue one
            // after another, so the loop stops at last_frame or after three frames.
            for (;;) {
                check(sane_start(m_handle));
                Frame f;
                check(sane_get_parameters(m_handle, &f.params));
                // One 64 KiB buffer is reused for every read, and only the length bytes actually
                // returned are appended.
                QByteArray buffer(64 * 1024, '\0');
                for (;;) {
                    SANE_Int length = 0;
                    const SANE_Status status = sane_read(m_handle,
                        reinterpret_cast<SANE_Byte *>(buffer.data()), SANE_Int(buffer.size()), &length);
                    // EOF ends the frame; it has to be tested before check(), which would throw on
                    // it.
                    if (status == SANE_STATUS_EOF)
                        break;
                    check(status);
                    f.data.append(buffer.constData(), length);
                }
                const bool last = f.params.last_frame;
                frames.append(std::move(f));
                if (last || frames.size() >= 3)
                    break;
            }
        } catch (...) {
            sane_cancel(m_handle);
            throw;
        }
        // Cancelling after a complete page puts the device back to idle before the next scan.
        sane_cancel(m_handle);
        return toImage(frames);
    }

private:
    void shutdown()
    {
        closeDevice();
        if (m_inited) {
            sane_exit();
            m_inited = false;
        }
    }

    void init()
    {
        if (m_inited)
            return;
        SANE_Int version = 0;
        check(sane_init(&version, nullptr));
        m_inited = true;
    }

    // Reuses the open handle when the same device is asked for; a different device closes the old
    // one first. If sane_open fails, m_device stays empty.
    void open(const QString &device)
    {
        init();
        if (m_handle && m_device == device)
            return;
        closeDevice();
        check(sane_open(device.toLocal8Bit().constData(), &m_handle));
        m_device = device;
    }

    void closeDevice()
    {
        if (m_handle) {
            sane_close(m_handle);
            m_handle = nullptr;
            m_device.clear();
        }
    }

    // Option 0 holds the option count, itself included, so options 1 to count-1 are searched. The
    // first active option with exactly this name wins; -1 means none was found or the count could
    // not be read.
    int findOption(const char *name)
    {
        SANE_Int count = 0;
        if (sane_control_option(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr)
            != SANE_STATUS_GOOD)
            return -1;
        for (int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor *d = sane_get_option_descriptor(m_handle, i);
            if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap))
                return i;
        }
        return -1;
    }

    bool m_inited = false;
    SANE_Handle m_handle = nullptr;
    QString m_device;
};

} // namespace
} // namespace scanner

// The C entry point the program looks up by kCreateBackendEntry; the caller owns the returned
// object.
extern "C" __attribute__((visibility("default"))) scanner::detail::Backend *
pixelhorst_scanner_create_backend()
{
    return new scanner::SaneBackend;
}
