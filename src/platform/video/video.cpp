#include "platform/video/video.h"

#include "platform/modules/modules.h"
#include "platform/video/framegrab.h"
#include "platform/video/videoplayer.h"

#include <vips/vips8>

namespace video {

namespace {

const QString kModule = QStringLiteral("video");

} // namespace

std::unique_ptr<Player> createPlayer(const PlayerEvents &events)
{
    const auto create = reinterpret_cast<detail::CreatePlayer>(modules::resolve(
        kModule, detail::kCreatePlayerEntry, QStringLiteral("das Abspielen von Videos")));
    return std::unique_ptr<Player>(create(events));
}

bool isVideoContainer(const QString &formatName)
{
    return detail::isAcceptedContainer(formatName.toStdString());
}

imaging::Image grabFrame(const QString &path, int timeoutMs)
{
    // FFmpeg lives in a module of its own, loaded with the first video.
    const auto grab = reinterpret_cast<detail::GrabFunction>(modules::resolve(
        kModule, detail::kGrabEntry, QStringLiteral("das Lesen von Videos")));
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
