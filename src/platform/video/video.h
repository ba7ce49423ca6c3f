#pragma once

#include "platform/imaging/imaging.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

// One frame of a video file through FFmpeg, as the preview of an imported video.
namespace video {

// Raised when a file is no video of a known container, has no decodable video stream, or does
// not deliver a frame in time. English text with FFmpeg's reason (callers log it).
class VideoError : public std::runtime_error
{
public:
    explicit VideoError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
};

// The frame at a tenth of the video's duration (the first frame when the duration is unknown),
// full size, square pixels. Only video containers are accepted (MP4/MOV/3GP, AVI, Matroska/WebM,
// MPEG program and transport streams, ASF/WMV, FLV): FFmpeg would otherwise take text files and
// single pictures for videos. Reading is given up after timeoutMs milliseconds. FFmpeg is in the
// program's video module, loaded with the first call: when it is missing, modules::ModuleError
// (German text, for the user) is raised instead.
imaging::Image grabFrame(const QString &path, int timeoutMs = 10000);
// The same from a file already open: only what the descriptor reads is looked at (a file put
// in its name's place after it was opened is not). name is used for messages only.
imaging::Image grabFrame(int fd, const QString &name, int timeoutMs = 10000);

// Whether FFmpeg's name of a container format is one grabFrame accepts.
bool isVideoContainer(const QString &formatName);
// The file name patterns of those containers ("*.mp4", "*.mov", ...), lower case, for the
// filters of file choosers.
QStringList fileNamePatterns();

} // namespace video
