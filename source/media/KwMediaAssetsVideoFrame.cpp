// Still frames of video files, decoded with FFmpeg: the media library's only use of it.
#include "KwMediaAssets.h"

#include "core/KwPrint.h"

#include <QtGui/QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace {

// Side of the frames of lists when high quality is not asked for.
constexpr int kThumbnailSide = 196;
// Frames decoded after the seek point before giving up: bounds the work on a file whose time stamps
// never reach the time asked for.
constexpr int kMaxDecodedFrames = 3000;

struct Decoder
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* kept = nullptr;
    AVPacket* packet = nullptr;

    ~Decoder()
    {
        av_packet_free(&packet);
        av_frame_free(&kept);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// The frame as an RGB image of at most maxSide pixels on its longer side (0: its own size).
QImage ToImage(const AVFrame* frame, int maxSide)
{
    int width = frame->width, height = frame->height;
    if (width <= 0 || height <= 0) return QImage();
    if (maxSide > 0 && std::max(width, height) > maxSide) {
        const double factor = double(maxSide) / std::max(width, height);
        width = std::max(1, int(std::lround(width * factor)));
        height = std::max(1, int(std::lround(height * factor)));
    }
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return QImage();
    SwsContext* scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), width,
                                        height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler) return QImage();
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scaler);
    return image;
}

// The frame turned as the track's display matrix says.
QImage Upright(const QImage& image, const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t)) return image;
    int32_t matrix[9];
    std::memcpy(matrix, data, sizeof(matrix));
    const double rotation = av_display_rotation_get(matrix); // degrees, counter-clockwise
    if (std::isnan(rotation)) return image;
    const int quarter = int(std::lround(-rotation / 90.0)) & 3;
    if (quarter == 0) return image;
    return image.transformed(QTransform().rotate(90.0 * quarter));
}

} // namespace

KwImage KwMediaAssets::ExtractVideoFrame(const KwFilePath& path, double frameTime, bool highQuality)
{
    if (!IsRegularFile(path)) return KwImage();
    Decoder d;
    const QByteArray native = path.GetQString().toLocal8Bit();
    if (avformat_open_input(&d.format, native.constData(), nullptr, nullptr) < 0) return KwImage();
    if (avformat_find_stream_info(d.format, nullptr) < 0) return KwImage();
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) return KwImage();
    AVStream* stream = d.format->streams[index];
    d.codec = avcodec_alloc_context3(codec);
    if (!d.codec || avcodec_parameters_to_context(d.codec, stream->codecpar) < 0) return KwImage();
    if (avcodec_open2(d.codec, codec, nullptr) < 0) return KwImage();
    d.frame = av_frame_alloc();
    d.kept = av_frame_alloc();
    d.packet = av_packet_alloc();
    if (!d.frame || !d.kept || !d.packet) return KwImage();

    double duration = 0;
    if (stream->duration > 0 && stream->time_base.den > 0)
        duration = double(stream->duration) * av_q2d(stream->time_base);
    else if (d.format->duration > 0)
        duration = double(d.format->duration) / AV_TIME_BASE;
    if (frameTime == -1.0 || frameTime == KW_UNSET || !std::isfinite(frameTime)) frameTime = duration / 2;
    frameTime = std::max(0.0, duration > 0 ? std::min(frameTime, duration) : frameTime);

    // Seek to the key frame at or before the time, then decode up to the time: the last frame that
    // starts at or before it is the answer (the last frame of all when the time is the end).
    const double base = av_q2d(stream->time_base);
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const int64_t target = start + int64_t(std::llround(frameTime / base));
    if (frameTime > 0) av_seek_frame(d.format, index, target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(d.codec);

    bool haveFrame = false, done = false, draining = false;
    int decoded = 0;
    while (!done) {
        if (!draining) {
            const int read = av_read_frame(d.format, d.packet);
            if (read < 0) {
                draining = true;
                avcodec_send_packet(d.codec, nullptr);
            } else {
                if (d.packet->stream_index == index) avcodec_send_packet(d.codec, d.packet);
                av_packet_unref(d.packet);
            }
        }
        while (true) {
            const int result = avcodec_receive_frame(d.codec, d.frame);
            if (result == AVERROR(EAGAIN)) break;
            if (result < 0) {
                done = true;
                break;
            }
            int64_t pts = d.frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) pts = d.frame->pts;
            const bool past = pts != AV_NOPTS_VALUE && pts > target;
            if (past && haveFrame) {
                done = true;
                av_frame_unref(d.frame);
                break;
            }
            av_frame_unref(d.kept);
            av_frame_move_ref(d.kept, d.frame);
            haveFrame = true;
            // Fast mode takes the first frame after the seek point.
            if (past || !highQuality || (pts != AV_NOPTS_VALUE && pts == target) ||
                ++decoded > kMaxDecodedFrames) {
                done = true;
                break;
            }
        }
    }
    if (!haveFrame) {
        KwPrint("ExtractVideoFrame: no frame at %.3f s in %@", frameTime, path);
        return KwImage();
    }
    const QImage image = ToImage(d.kept, highQuality ? 0 : kThumbnailSide);
    if (image.isNull()) return KwImage();
    return KwImage(Upright(image, stream), 1.0f);
}
