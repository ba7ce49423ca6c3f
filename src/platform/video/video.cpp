#include "platform/video/video.h"

#include "platform/modules/modules.h"
#include "platform/video/framegrab.h"
#include "platform/video/videoplayer.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace video {

std::unique_ptr<Player> createPlayer(const PlayerEvents &events)
{
    const auto create = modules::entry<detail::CreatePlayer>(QStringLiteral("video"),
        detail::kCreatePlayerEntry, QStringLiteral("das Abspielen von Videos"));
    return std::unique_ptr<Player>(create(events));
}

bool isVideoContainer(const QString &formatName)
{
    return detail::isAcceptedContainer(formatName.toStdString());
}

QStringList fileNamePatterns()
{
    // The names these files usually carry, container by container as isVideoContainer lists
    // them; the type itself is judged from the content when the file is imported.
    return { QStringLiteral("*.mp4"), QStringLiteral("*.m4v"), QStringLiteral("*.mov"),
        QStringLiteral("*.3gp"), QStringLiteral("*.3g2"), QStringLiteral("*.avi"),
        QStringLiteral("*.mkv"), QStringLiteral("*.webm"), QStringLiteral("*.mpg"),
        QStringLiteral("*.mpeg"), QStringLiteral("*.vob"), QStringLiteral("*.ts"),
        QStringLiteral("*.mts"), QStringLiteral("*.m2ts"), QStringLiteral("*.wmv"),
        QStringLiteral("*.asf"), QStringLiteral("*.flv") };
}

imaging::Image grabFrame(const QString &path, int timeoutMs)
{
    // Not blocking: a pipe in the file's place would hold the open forever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw VideoError(QStringLiteral("cannot open %1: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw VideoError(QStringLiteral("%1 is no regular file").arg(path));
    }
    try {
        imaging::Image frame = grabFrame(fd, path, timeoutMs);
        ::close(fd);
        return frame;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

imaging::Image grabFrame(int fd, const QString &name, int timeoutMs)
{
    // FFmpeg lives in a module of its own, loaded with the first video.
    const auto grab = modules::entry<detail::GrabFunction>(
        QStringLiteral("video"), detail::kGrabEntry, QStringLiteral("das Lesen von Videos"));
    detail::Frame frame;
    if (!grab(fd, name.toUtf8().constData(), timeoutMs, frame))
        throw VideoError(QString::fromStdString(frame.error));
    if (frame.width < 1 || frame.height < 1
        || frame.rgb.size() < size_t(frame.width) * size_t(frame.height) * 3)
        throw VideoError(QStringLiteral("cannot take over the frame"));
    return imaging::Image::fromPixels(frame.rgb.data(), frame.width, frame.height, 3);
}

} // namespace video
