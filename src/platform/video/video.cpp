#include "platform/video/video.h"

#include "platform/modules/modules.h"
#include "platform/video/framegrab.h"

#include <vips/vips8>

namespace video {

bool isVideoContainer(const QString &formatName)
{
    return detail::isAcceptedContainer(formatName.toStdString());
}

imaging::Image grabFrame(const QString &path, int timeoutMs)
{
    // FFmpeg lives in a module of its own, loaded with the first video.
    const auto grab = reinterpret_cast<detail::GrabFunction>(modules::resolve(
        QStringLiteral("video"), detail::kGrabEntry, QStringLiteral("das Lesen von Videos")));
    imaging::init(); // the frame becomes a libvips picture
    detail::Frame frame;
    if (!grab(path.toUtf8().constData(), timeoutMs, frame))
        throw VideoError(QString::fromStdString(frame.error));
    VipsImage *out = vips_image_new_from_memory_copy(
        frame.rgb.data(), frame.rgb.size(), frame.width, frame.height, 3, VIPS_FORMAT_UCHAR);
    if (!out) {
        vips_error_clear();
        throw VideoError(QStringLiteral("cannot take over the frame"));
    }
    vips::VImage image(out);
    return imaging::Image(
        image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
}

} // namespace video
