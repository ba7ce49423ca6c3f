// Video playback for the video module: Qt Multimedia into a video sink whose frames go to the
// program as pictures.
#include "platform/video/videoplayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

class MediaPlayer final : public video::Player
{
public:
    explicit MediaPlayer(const video::PlayerEvents &events)
    {
        m_player.setVideoSink(&m_sink);
        // Without an audio device the video plays silently.
        if (!QMediaDevices::audioOutputs().isEmpty()) {
            m_audio = std::make_unique<QAudioOutput>();
            m_player.setAudioOutput(m_audio.get());
        }
        if (events.frame)
            QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_sink,
                [frame = events.frame](const QVideoFrame &f) {
                    if (f.isValid())
                        frame(f.toImage());
                });
        if (events.endOfMedia)
            QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player,
                [end = events.endOfMedia](QMediaPlayer::MediaStatus status) {
                    if (status == QMediaPlayer::EndOfMedia)
                        end();
                });
        if (events.error)
            QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player,
                [error = events.error](QMediaPlayer::Error code, const QString &text) {
                    if (code != QMediaPlayer::NoError)
                        error(text);
                });
    }

    void setSource(const QString &file) override
    {
        m_player.setSource(file.isEmpty() ? QUrl() : QUrl::fromLocalFile(file));
    }
    void setPosition(qint64 ms) override { m_player.setPosition(ms); }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void stop() override { m_player.stop(); }
    bool isPlaying() const override
    {
        return m_player.playbackState() == QMediaPlayer::PlayingState;
    }

private:
    QMediaPlayer m_player;
    QVideoSink m_sink;
    std::unique_ptr<QAudioOutput> m_audio;
};

} // namespace

extern "C" __attribute__((visibility("default"))) video::Player *pixelhorst_video_create_player(
    const video::PlayerEvents &events)
{
    // The GStreamer backend of this Qt version needs plug-ins that are no part of the program's
    // packages; FFmpeg decodes the same files without them.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return new MediaPlayer(events);
}
