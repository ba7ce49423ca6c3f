// The video module: FFmpeg decodes one frame of a video file. Loaded by the program the first
// time a video is imported, so that its start does not load FFmpeg and its codec libraries.
#include "platform/video/framegrab.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace video {

namespace {

// Carries the reason of a failed grab to the entry point.
struct GrabError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The buffer is zeroed, so the text ends within it even when nothing is written into it.
std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Time since the grab began, compared against limit, which is in milliseconds.
struct Deadline
{
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    long long limit = 0;
    long long elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start)
            .count();
    }
};

// FFmpeg asks this during every blocking read; a non-zero answer ends the read.
int interrupted(void *opaque)
{
    const auto *deadline = static_cast<const Deadline *>(opaque);
    // Once the limit has passed, every later call answers 1, so each blocking read still to come
    // ends at once.
    return deadline->elapsed() > deadline->limit ? 1 : 0;
}

// Deleters for unique_ptr: the FFmpeg free functions take a pointer to the pointer, so each is
// given its own copy.
struct FormatCloser
{
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};
struct CodecCloser
{
    void operator()(AVCodecContext *ctx) const { avcodec_free_context(&ctx); }
};
struct FrameFree
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFree
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScaleFree
{
    void operator()(SwsContext *ctx) const { sws_freeContext(ctx); }
};

void toFrame(const AVFrame *frame, AVRational sampleAspect, detail::Frame &out)
{
    int width = frame->width;
    const int height = frame->height;
    // A non-square sample aspect stretches the width; e.g. 720 wide with 16:15 gives 720 × 16 / 15
    // = 768, rounded to the nearest integer and at least 1. The height stays.
    if (sampleAspect.num > 0 && sampleAspect.den > 0 && sampleAspect.num != sampleAspect.den)
        width = std::max(1, int(double(width) * sampleAspect.num / sampleAspect.den + 0.5));
    // One conversion scales to the corrected width and turns the pixels into packed RGB24 at once.
    std::unique_ptr<SwsContext, ScaleFree> scale(sws_getContext(frame->width, frame->height,
        AVPixelFormat(frame->format), width, height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr,
        nullptr, nullptr));
    if (!scale)
        throw GrabError("cannot convert the frame's pixel format");
    // Rows are packed with no padding, three bytes per pixel.
    const int stride = width * 3;
    // The scaler writes whole vector blocks: its last row may reach past the picture's last byte,
    // so the buffer has room behind it, given up once the rows are in.
    constexpr size_t Slack = 256;
    out.rgb.assign(size_t(stride) * height + Slack, 0);
    uint8_t *planes[4] = { out.rgb.data(), nullptr, nullptr, nullptr };
    int strides[4] = { stride, 0, 0, 0 };
    sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    // The result is exactly width × 3 × height bytes.
    out.rgb.resize(size_t(stride) * height);
    out.width = width;
    out.height = height;
}

// Replaces each "%1" with a and each "%2" with b; any other "%" is kept as it is.
std::string message(const char *pattern, const std::string &a, const std::string &b = {})
{
    std::string out;
    for (const char *p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == '1') {
            out += a;
            ++p;
        } else if (p[0] == '%' && p[1] == '2') {
            out += b;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The video as FFmpeg reads it: from the descriptor that was opened (and checked) by the
// caller, by position, never by its name again.
struct DescriptorInput
{
    // Descriptor opened by the caller; it is not closed here.
    int fd = -1;
    // The read offset is kept here because pread() does not move the descriptor's own offset.
    int64_t position = 0;
    // Stays -1 when the descriptor is not a regular file, so seeking from the end and asking for
    // the size both fail.
    int64_t size = -1;
};

int readDescriptor(void *opaque, uint8_t *buffer, int size)
{
    auto *in = static_cast<DescriptorInput *>(opaque);
    for (;;) {
        // Interrupted reads are retried; other errors become FFmpeg error codes.
        const ssize_t n = ::pread(in->fd, buffer, size_t(size), off_t(in->position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        // A read at or past the end returns 0 bytes, which becomes end of file.
        if (n == 0)
            return AVERROR_EOF;
        in->position += n;
        return int(n);
    }
}

int64_t seekDescriptor(void *opaque, int64_t offset, int whence)
{
    auto *in = static_cast<DescriptorInput *>(opaque);
    // FFmpeg asks for the total size with this flag instead of seeking.
    if (whence & AVSEEK_SIZE)
        return in->size >= 0 ? in->size : AVERROR(ENOSYS);
    // The force flag only asks FFmpeg to seek even when costly, so it is masked out here.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        in->position = offset;
        break;
    case SEEK_CUR:
        in->position += offset;
        break;
    // Example: with a size of 1000, offset -100 from the end gives position 900.
    case SEEK_END:
        if (in->size < 0)
            return AVERROR(ENOSYS);
        in->position = in->size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    return in->position;
}

struct InputCloser
{
    // The context's buffer is freed first because freeing the context leaves its buffer alone.
    void operator()(AVIOContext *io) const
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

void grab(int fd, const std::string &path, int timeoutMs, detail::Frame &out)
{
    // Logging is silenced; failures reach the caller as GrabError messages.
    av_log_set_level(AV_LOG_QUIET);

    Deadline deadline;
    deadline.limit = timeoutMs;
    DescriptorInput input;
    input.fd = fd;
    struct stat st {};
    // The size is known only for a regular file.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        input.size = int64_t(st.st_size);
    constexpr int BufferSize = 1 << 16;
    auto *buffer = static_cast<unsigned char *>(av_malloc(BufferSize));
    if (!buffer)
        throw GrabError("out of memory");
    // Read-only custom input (write flag 0) that reads through the descriptor by position and
    // seeks on its own.
    AVIOContext *io = avio_alloc_context(
        buffer, BufferSize, 0, &input, readDescriptor, nullptr, seekDescriptor);
    // The buffer was not handed over to any context, so it is freed here.
    if (!io) {
        av_free(buffer);
        throw GrabError("out of memory");
    }
    // Declared before the format context, so that it goes after it.
    std::unique_ptr<AVIOContext, InputCloser> inputContext(io);
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        throw GrabError("out of memory");
    // FFmpeg reads through the custom input; the custom I/O flag keeps closing the format context
    // from closing that input.
    raw->pb = io;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The deadline lives on this stack frame and outlives every read that calls back into it.
    raw->interrupt_callback.callback = interrupted;
    raw->interrupt_callback.opaque = &deadline;
    // A playlist or reference file must not make FFmpeg open other files or addresses.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // With an input already set, path serves as the file's name, which FFmpeg may use as a hint
    // for the format.
    int rc = avformat_open_input(&raw, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) // raw is freed by FFmpeg on failure
        throw GrabError(message("cannot open %1: %2", path, errorText(rc)));
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);

    // The container is checked before stream info is read, which reads and decodes part of the
    // file.
    const std::string container = format->iformat->name;
    if (!detail::isAcceptedContainer(container))
        throw GrabError(message("%1 is no video container (%2)", path, container));
    rc = avformat_find_stream_info(format.get(), nullptr);
    if (rc < 0)
        throw GrabError(message("cannot read %1: %2", path, errorText(rc)));

    AVStream *stream = nullptr;
    // The first video stream is used; others are skipped.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            stream = format->streams[i];
            break;
        }
    }
    if (!stream)
        throw GrabError(message("%1 has no video stream", path));
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw GrabError(message("%1: no decoder for its video stream", path));
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        throw GrabError(message("%1: cannot set up the decoder", path));
    // One thread keeps the decoder from starting worker threads.
    decoder->thread_count = 1;
    rc = avcodec_open2(decoder.get(), codec, nullptr);
    if (rc < 0)
        throw GrabError(message("%1: cannot open the decoder: %2", path, errorText(rc)));

    // A tenth of the duration, in the stream's time base.
    int64_t target = AV_NOPTS_VALUE;
    // Example: a duration of 60 s is 60,000,000 in AV_TIME_BASE units; with no start time, at is
    // 6,000,000, and with a stream time base of 1/90000 the target is 540,000.
    if (format->duration > 0) {
        const int64_t start = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
        const int64_t at = start + format->duration / 10;
        // The seek lands on a key frame at or before the point; decoding then runs forward to it.
        // When the seek fails, the target stays unset and the first decoded frame is taken.
        if (av_seek_frame(format.get(), -1, at, AVSEEK_FLAG_BACKWARD) >= 0) {
            // Frames held from before the seek are discarded.
            avcodec_flush_buffers(decoder.get());
            target = av_rescale_q(at, AVRational { 1, AV_TIME_BASE }, stream->time_base);
        }
    }

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameFree> kept(av_frame_alloc());
    bool haveFrame = false;
    bool draining = false;
    // Each round feeds at most one packet and takes every frame the decoder has ready.
    for (;;) {
        // Checked every round, since decoding without blocking reads never calls interrupted from
        // FFmpeg.
        if (interrupted(&deadline))
            throw GrabError(message("%1: no frame within %2 ms", path, std::to_string(timeoutMs)));
        if (!draining) {
            rc = av_read_frame(format.get(), packet.get());
            if (rc < 0) {
                // A read error or the end of the file starts draining: a null packet tells the
                // decoder no more input comes.
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                // Packets of other streams are dropped unread.
                if (packet->stream_index == stream->index)
                    avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
            }
        }
        bool done = false;
        for (;;) {
            rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN))
                break;
            // End of stream or a broken stream: the last kept frame is used.
            if (rc < 0) { // end of stream or a broken stream: keep what was decoded
                done = true;
                break;
            }
            // kept always holds the latest decoded frame, so a stream that ends before the target
            // gives its last frame.
            av_frame_unref(kept.get());
            av_frame_move_ref(kept.get(), frame.get());
            haveFrame = true;
            const int64_t pts = kept->best_effort_timestamp;
            // A frame without timestamps, or any frame when no target is set, is taken at once.
            if (target == AV_NOPTS_VALUE || pts == AV_NOPTS_VALUE || pts >= target) {
                done = true;
                break;
            }
        }
        // While draining, EAGAIN means the decoder will give no more frames.
        if (done || (draining && rc == AVERROR(EAGAIN)))
            break;
    }
    // All packets can fail to decode, leaving no frame at all.
    if (!haveFrame)
        throw GrabError(message("%1: no video frame could be decoded", path));
    // The aspect comes from the stream or the frame, whichever FFmpeg finds valid.
    const AVRational aspect = av_guess_sample_aspect_ratio(format.get(), stream, kept.get());
    toFrame(kept.get(), aspect, out);
}

} // namespace

} // namespace video

// Exported with C linkage so the module can be looked up by name; exceptions never cross this
// boundary.
extern "C" __attribute__((visibility("default"))) bool pixelhorst_video_grab(
    int fd, const char *nameUtf8, int timeoutMs, video::detail::Frame &frame)
{
    // On failure the reason is left in frame.error and false is returned.
    try {
        video::grab(fd, nameUtf8, timeoutMs, frame);
        return true;
    } catch (const std::exception &e) {
        frame.error = e.what();
    } catch (...) {
        frame.error = "unknown failure";
    }
    return false;
}
