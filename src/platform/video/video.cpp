#include "platform/video/video.h"

#include <QElapsedTimer>
#include <QSet>

#include <vips/vips8>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace video {

namespace {

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct Deadline
{
    QElapsedTimer timer;
    qint64 limit = 0;
};

// FFmpeg asks this during every blocking read; a non-zero answer ends the read.
int interrupted(void *opaque)
{
    const auto *deadline = static_cast<const Deadline *>(opaque);
    return deadline->timer.elapsed() > deadline->limit ? 1 : 0;
}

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

imaging::Image toImage(const AVFrame *frame, AVRational sampleAspect)
{
    int width = frame->width;
    const int height = frame->height;
    if (sampleAspect.num > 0 && sampleAspect.den > 0 && sampleAspect.num != sampleAspect.den)
        width = std::max(1, int(double(width) * sampleAspect.num / sampleAspect.den + 0.5));
    std::unique_ptr<SwsContext, ScaleFree> scale(sws_getContext(frame->width, frame->height,
        AVPixelFormat(frame->format), width, height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr,
        nullptr, nullptr));
    if (!scale)
        throw VideoError(QStringLiteral("cannot convert the frame's pixel format"));
    const int stride = width * 3;
    std::vector<uint8_t> rgb(size_t(stride) * height);
    uint8_t *planes[4] = { rgb.data(), nullptr, nullptr, nullptr };
    int strides[4] = { stride, 0, 0, 0 };
    sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    VipsImage *out = vips_image_new_from_memory_copy(
        rgb.data(), rgb.size(), width, height, 3, VIPS_FORMAT_UCHAR);
    if (!out) {
        vips_error_clear();
        throw VideoError(QStringLiteral("cannot take over the frame"));
    }
    vips::VImage image(out);
    return imaging::Image(
        image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
}

} // namespace

bool isVideoContainer(const QString &formatName)
{
    static const QSet<QString> accepted {
        QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"),
        QStringLiteral("avi"),
        QStringLiteral("matroska,webm"),
        QStringLiteral("mpeg"),
        QStringLiteral("mpegts"),
        QStringLiteral("asf"),
        QStringLiteral("flv"),
    };
    return accepted.contains(formatName);
}

imaging::Image grabFrame(const QString &path, int timeoutMs)
{
    imaging::init(); // the frame becomes a libvips picture
    av_log_set_level(AV_LOG_QUIET);

    Deadline deadline;
    deadline.limit = timeoutMs;
    deadline.timer.start();

    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        throw VideoError(QStringLiteral("out of memory"));
    raw->interrupt_callback.callback = interrupted;
    raw->interrupt_callback.opaque = &deadline;
    // A playlist or reference file must not make FFmpeg open other files or addresses.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int rc = avformat_open_input(&raw, path.toUtf8().constData(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) // raw is freed by FFmpeg on failure
        throw VideoError(QStringLiteral("cannot open %1: %2").arg(path, errorText(rc)));
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);

    const QString container = QString::fromUtf8(format->iformat->name);
    if (!isVideoContainer(container))
        throw VideoError(QStringLiteral("%1 is no video container (%2)").arg(path, container));
    rc = avformat_find_stream_info(format.get(), nullptr);
    if (rc < 0)
        throw VideoError(QStringLiteral("cannot read %1: %2").arg(path, errorText(rc)));

    AVStream *stream = nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            stream = format->streams[i];
            break;
        }
    }
    if (!stream)
        throw VideoError(QStringLiteral("%1 has no video stream").arg(path));
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw VideoError(QStringLiteral("%1: no decoder for its video stream").arg(path));
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        throw VideoError(QStringLiteral("%1: cannot set up the decoder").arg(path));
    decoder->thread_count = 1;
    rc = avcodec_open2(decoder.get(), codec, nullptr);
    if (rc < 0)
        throw VideoError(QStringLiteral("%1: cannot open the decoder: %2").arg(path, errorText(rc)));

    // A tenth of the duration, in the stream's time base.
    int64_t target = AV_NOPTS_VALUE;
    if (format->duration > 0) {
        const int64_t start = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
        const int64_t at = start + format->duration / 10;
        if (av_seek_frame(format.get(), -1, at, AVSEEK_FLAG_BACKWARD) >= 0) {
            avcodec_flush_buffers(decoder.get());
            target = av_rescale_q(at, AVRational { 1, AV_TIME_BASE }, stream->time_base);
        }
    }

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameFree> kept(av_frame_alloc());
    bool haveFrame = false;
    bool draining = false;
    for (;;) {
        if (interrupted(&deadline))
            throw VideoError(QStringLiteral("%1: no frame within %2 ms").arg(path).arg(timeoutMs));
        if (!draining) {
            rc = av_read_frame(format.get(), packet.get());
            if (rc < 0) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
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
            if (rc < 0) { // end of stream or a broken stream: keep what was decoded
                done = true;
                break;
            }
            av_frame_unref(kept.get());
            av_frame_move_ref(kept.get(), frame.get());
            haveFrame = true;
            const int64_t pts = kept->best_effort_timestamp;
            if (target == AV_NOPTS_VALUE || pts == AV_NOPTS_VALUE || pts >= target) {
                done = true;
                break;
            }
        }
        if (done || (draining && rc == AVERROR(EAGAIN)))
            break;
    }
    if (!haveFrame)
        throw VideoError(QStringLiteral("%1: no video frame could be decoded").arg(path));
    const AVRational aspect = av_guess_sample_aspect_ratio(format.get(), stream, kept.get());
    return toImage(kept.get(), aspect);
}

} // namespace video
