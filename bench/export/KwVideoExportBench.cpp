// The video export beside its floor, in one run on one clip.
//
// The clip: 10 s of 1080p at 30 frames per second with moving, grainy content and AAC audio (made by the
// ffmpeg program; FFmpeg 5.1 ignores its rotate tag, so the clip is not turned: a turned clip costs the
// same, its overlay is turned once). The export: KwVideoTranscoder with a watermark
// overlay (a text block and a logo over about 10 % of the frame, drawn once) blended into every frame the
// way the canvas's renderer does. The floor: the same clip decoded and re-encoded by FFmpeg's libraries
// with the same libx264 settings (High profile, default quality and preset, threads on), audio copied,
// and no watermark. The two alternate; the best of each is reported with the ratio.
//
//   tessaro_video_bench [rounds] [clip]
#include "canvas/VideoFrameRenderer.h"
#include "media/KwVideoTranscoder.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool MakeClip(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  "testsrc2=size=1920x1080:rate=30:duration=10,noise=alls=12:allf=t",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=frequency=440:sample_rate=48000:duration=10",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "veryfast",
                  "-crf",
                  "20",
                  "-pix_fmt",
                  "yuv420p",
                  "-c:a",
                  "aac",
                  "-b:a",
                  "128k",
                  "-metadata:s:v:0",
                  "rotate=90",
                  path});
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}

// The floor: decode, encode with the export's x264 settings, copy the audio.
bool Floor(const QString& source, const QString& output)
{
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(source).constData(), nullptr, nullptr) < 0) return false;
    avformat_find_stream_info(in, nullptr);
    const int v = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, v, nullptr, 0);
    AVStream* vin = in->streams[v];
    const AVCodec* dc = avcodec_find_decoder(vin->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(dc);
    avcodec_parameters_to_context(dec, vin->codecpar);
    dec->thread_count = 0;
    dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    dec->pkt_timebase = vin->time_base;
    avcodec_open2(dec, dc, nullptr);

    AVFormatContext* out = nullptr;
    avformat_alloc_output_context2(&out, nullptr, nullptr, QFile::encodeName(output).constData());
    AVCodecContext* enc = nullptr;
    AVStream* vout = nullptr;
    AVStream* aout = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVPacket* opkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&]() {
        while (avcodec_receive_packet(enc, opkt) == 0) {
            av_packet_rescale_ts(opkt, enc->time_base, vout->time_base);
            opkt->stream_index = vout->index;
            av_interleaved_write_frame(out, opkt);
        }
    };
    auto take = [&]() {
        while (avcodec_receive_frame(dec, frame) == 0) {
            if (!enc) {
                const AVCodec* ec = avcodec_find_encoder_by_name("libx264");
                enc = avcodec_alloc_context3(ec);
                enc->width = frame->width;
                enc->height = frame->height;
                enc->pix_fmt = AV_PIX_FMT_YUV420P;
                enc->time_base = vin->time_base;
                enc->framerate = av_guess_frame_rate(in, vin, nullptr);
                enc->thread_count = 0;
                if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
                AVDictionary* o = nullptr;
                av_dict_set(&o, "profile", "high", 0);
                avcodec_open2(enc, ec, &o);
                av_dict_free(&o);
                vout = avformat_new_stream(out, nullptr);
                avcodec_parameters_from_context(vout->codecpar, enc);
                vout->time_base = enc->time_base;
                size_t size = 0;
                if (const uint8_t* m = av_stream_get_side_data(vin, AV_PKT_DATA_DISPLAYMATRIX, &size))
                    std::memcpy(av_stream_new_side_data(vout, AV_PKT_DATA_DISPLAYMATRIX, size), m, size);
                if (a >= 0) {
                    aout = avformat_new_stream(out, nullptr);
                    avcodec_parameters_copy(aout->codecpar, in->streams[a]->codecpar);
                    aout->codecpar->codec_tag = 0;
                    aout->time_base = in->streams[a]->time_base;
                }
                avio_open(&out->pb, QFile::encodeName(output).constData(), AVIO_FLAG_WRITE);
                if (avformat_write_header(out, nullptr) < 0) return false;
            }
            frame->pts = frame->best_effort_timestamp;
            frame->pict_type = AV_PICTURE_TYPE_NONE;
            avcodec_send_frame(enc, frame);
            av_frame_unref(frame);
            drain();
        }
        return true;
    };
    std::vector<AVPacket*> held;
    while (av_read_frame(in, pkt) >= 0) {
        if (pkt->stream_index == v) {
            avcodec_send_packet(dec, pkt);
            if (!take()) return false;
        } else if (pkt->stream_index == a) {
            if (!aout) {
                held.push_back(av_packet_clone(pkt));
            } else {
                for (AVPacket* p : held) {
                    av_packet_rescale_ts(p, in->streams[a]->time_base, aout->time_base);
                    p->stream_index = aout->index;
                    av_interleaved_write_frame(out, p);
                    av_packet_free(&p);
                }
                held.clear();
                av_packet_rescale_ts(pkt, in->streams[a]->time_base, aout->time_base);
                pkt->stream_index = aout->index;
                av_interleaved_write_frame(out, pkt);
            }
        }
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    take();
    avcodec_send_frame(enc, nullptr);
    drain();
    av_write_trailer(out);
    avio_closep(&out->pb);
    avformat_free_context(out);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    av_packet_free(&opkt);
    avcodec_free_context(&enc);
    avcodec_free_context(&dec);
    avformat_close_input(&in);
    return true;
}

// A watermark as the canvas draws it once: a text block and a half-transparent logo.
QImage Overlay(QSize size)
{
    QImage overlay(size, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    QPainter painter(&overlay);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(size.height() / 12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 200));
    painter.drawText(QRect(size.width() / 20, size.height() * 3 / 4, size.width() * 3 / 4, size.height() / 6),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("© Tessaro+ 2026"));
    painter.setOpacity(0.5);
    painter.setBrush(QColor(40, 120, 220));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(size.width() * 8 / 10, size.height() / 20, size.width() / 7, size.width() / 7));
    return overlay;
}

bool Export(const QString& source, const QString& output, int* frames)
{
    QImage overlay;
    KwVideoTranscoder::Options options;
    options.sourcePath = source;
    options.outputPath = output;
    // As the export's frame watermarker does: the overlay made once, only the part it covers drawn into.
    QImage part;
    options.region = [&](QSize stored, int rotation) -> std::optional<QRect> {
        QTransform back;
        back.rotate(-rotation);
        overlay = Overlay(rotation % 180 ? stored.transposed() : stored).transformed(back);
        int left = overlay.width(), top = overlay.height(), right = -1, bottom = -1;
        for (int y = 0; y < overlay.height(); ++y)
            for (int x = 0; x < overlay.width(); ++x)
                if (qAlpha(overlay.pixel(x, y))) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    };
    options.frame = [&](QImage& pixels, QPoint origin, int, QString*) {
        if (part.size() != pixels.size()) part = overlay.copy(QRect(origin, pixels.size()));
        return VideoFrameRenderer::BlendOverlay(pixels, part);
    };
    const KwVideoTranscoder::Result result = KwVideoTranscoder::Run(options);
    *frames = result.frames;
    if (result.outcome != KwVideoTranscoder::Outcome::Success)
        std::fprintf(stderr, "export failed: %s\n", qPrintable(result.error));
    return result.outcome == KwVideoTranscoder::Outcome::Success;
}

// Seconds of processor time the process has used, all threads (steadier than wall time on a busy
// machine).
double CpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 2;
    QTemporaryDir folder;
    QString clip = argc > 2 ? QString::fromLocal8Bit(argv[2]) : folder.filePath("clip.mov");
    if (argc <= 2 && !MakeClip(clip)) {
        std::fprintf(stderr, "could not make the clip with ffmpeg\n");
        return 1;
    }
    double bestFloor = 1e9, bestExport = 1e9, floorCpu = 1e9, exportCpu = 1e9;
    int frames = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        double cpu = CpuSeconds();
        if (!Floor(clip, folder.filePath("floor.mov"))) return 1;
        const double floorMs = double(timer.nsecsElapsed()) / 1e6;
        const double floorCpuS = CpuSeconds() - cpu;
        timer.restart();
        cpu = CpuSeconds();
        if (!Export(clip, folder.filePath("export.mov"), &frames)) return 1;
        const double exportMs = double(timer.nsecsElapsed()) / 1e6;
        const double exportCpuS = CpuSeconds() - cpu;
        std::printf(
            "round %d: floor %.0f ms (cpu %.1f s), export %.0f ms (cpu %.1f s): %.3fx wall, %.3fx cpu\n",
            round + 1, floorMs, floorCpuS, exportMs, exportCpuS, exportMs / floorMs, exportCpuS / floorCpuS);
        std::printf("         output sizes: floor %lld bytes, export %lld bytes\n",
                    (long long)QFileInfo(folder.filePath("floor.mov")).size(),
                    (long long)QFileInfo(folder.filePath("export.mov")).size());
        if (const QByteArray keep = qgetenv("TESSARO_BENCH_KEEP"); !keep.isEmpty()) {
            QFile::copy(folder.filePath("floor.mov"), QString::fromLocal8Bit(keep) + "-floor.mov");
            QFile::copy(folder.filePath("export.mov"), QString::fromLocal8Bit(keep) + "-export.mov");
        }
        std::fflush(stdout);
        bestFloor = std::min(bestFloor, floorMs);
        bestExport = std::min(bestExport, exportMs);
        floorCpu = std::min(floorCpu, floorCpuS);
        exportCpu = std::min(exportCpu, exportCpuS);
    }
    std::printf("10 s 1080p clip, %d frames: floor %.0f ms (%.1f ms/frame), export %.0f ms (%.1f ms/frame), "
                "ratio %.3fx wall, %.3fx processor time (goal 1.05x)\n",
                frames, bestFloor, bestFloor / std::max(frames, 1), bestExport,
                bestExport / std::max(frames, 1), bestExport / bestFloor, exportCpu / floorCpu);
    return 0;
}
