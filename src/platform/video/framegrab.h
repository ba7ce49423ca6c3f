#pragma once

// What the program and its video module (pixelhorst-video, the only part that links FFmpeg)
// exchange: one decoded frame as 8-bit RGB, or the reason there is none. Both sides are built
// together, so plain C++ types cross the boundary.
#include <string>
#include <string_view>
#include <vector>

namespace video::detail {

struct Frame
{
    int width = 0; // square pixels: the sample aspect is already applied
    int height = 0;
    std::vector<unsigned char> rgb; // rows of width * 3 bytes
    std::string error;              // English, UTF-8; set when the grab fails
};

// Reads the video from the open descriptor fd (from its start, by position: the descriptor's
// own offset is left alone); name (UTF-8) is for messages and the container's guess by
// extension only, never opened. Fills `frame` and returns true, or sets frame.error and returns
// false. Never throws.
using GrabFunction = bool (*)(int fd, const char *nameUtf8, int timeoutMs, Frame &frame);
inline constexpr const char *kGrabEntry = "pixelhorst_video_grab";

// The containers taken for videos (FFmpeg's names): it would otherwise take text files and
// single pictures for videos.
inline bool isAcceptedContainer(std::string_view name)
{
    for (std::string_view accepted : { "mov,mp4,m4a,3gp,3g2,mj2", "avi", "matroska,webm", "mpeg",
             "mpegts", "asf", "flv" })
        if (name == accepted)
            return true;
    return false;
}

} // namespace video::detail
