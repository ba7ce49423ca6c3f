#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

// Playing a video with its sound, frame by frame into the program's own picture view. Qt
// Multimedia and its sound libraries are in the program's video module, loaded with the first
// player.
namespace video {

class Player
{
public:
    virtual ~Player() = default;
    // An empty name releases the file.
    virtual void setSource(const QString &file) = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

struct PlayerEvents
{
    std::function<void(const QImage &frame)> frame;
    std::function<void()> endOfMedia;
    std::function<void(const QString &reason)> error;
};

// A player that reports to `events` (on the calling thread). Raises modules::ModuleError (German
// text, for the user) when the video module is missing.
std::unique_ptr<Player> createPlayer(const PlayerEvents &events);

namespace detail {
using CreatePlayer = Player *(*)(const PlayerEvents &events);
inline constexpr const char *kCreatePlayerEntry = "pixelhorst_video_create_player";
} // namespace detail

} // namespace video
