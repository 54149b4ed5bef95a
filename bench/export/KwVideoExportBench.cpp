// The video export beside its floor, each a process of its own, on one clip.
//
// The clip: 10 s of 1080p at 30 frames per second with moving, grainy content and AAC audio (made by the
// ffmpeg program; FFmpeg 5.1 ignores its rotate tag, so the clip is not turned), or the clip given; its own
// size, length, rate and codecs are printed. The export: the application's video road without the window
// (KwVideoTranscoder with the frame watermarker over the layers the canvas builds for the export) with
// the export benchmarks' text with a shadow and logo at 50 %. The floor: the same clip decoded and
// re-encoded by FFmpeg's libraries with the same libx264 settings (High profile, default quality and
// preset, threads on), audio copied, and no watermark. The two alternate as processes; the figures are
// medians, the ratios the medians of the per-round ratios, with peak memory and the machine's load.
//
//   tessaro_video_bench [rounds] [clip]
//   tessaro_video_bench floor|export IN OUT     one run (a child)
#include "BenchProcess.h"
#include "BenchWatermarks.h"
#include "support/ProgramLibraryInstall.h"

#include "canvas/CanvasVideoExport.h"
#include "canvas/StillPhotoRenderer.h"
#include "canvas/VideoFrameRenderer.h"
#include "media/KwVideoTranscoder.h"
#include "shell/VideoFrameWatermarker.h"

#include <QtCore/QDir>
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

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Source of the benchmark's clip when none is given on the command line: 10 s at 30 frames per
// second, so 300 video frames, beside a sine tone. The temporal noise changes from frame to frame,
// which keeps the encoder from coding most of a frame as a copy of the last one.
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
    // The -1 removes QProcess's default limit of 30 s, which a slow machine could pass while
    // encoding. A missing ffmpeg program makes the wait return false, so a failed start and a
    // failed encode both end as false.
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}

// The floor: decode, encode with the export's x264 settings, copy the audio.
bool Floor(const QString& source, const QString& output)
{
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(source).constData(), nullptr, nullptr) < 0) return false;
    avformat_find_stream_info(in, nullptr);
    const int v = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Passing v as the related stream prefers audio that belongs with the chosen video. Without
    // audio the result is negative, which matches no packet's stream index, so the read loop below
    // needs no extra test.
    const int a = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, v, nullptr, 0);
    AVStream* vin = in->streams[v];
    const AVCodec* dc = avcodec_find_decoder(vin->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(dc);
    avcodec_parameters_to_context(dec, vin->codecpar);
    // Zero lets FFmpeg choose the thread count from the machine's cores; the encoder below is set
    // the same way.
    dec->thread_count = 0;
    dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    dec->pkt_timebase = vin->time_base;
    avcodec_open2(dec, dc, nullptr);

    AVFormatContext* out = nullptr;
    avformat_alloc_output_context2(&out, nullptr, nullptr, QFile::encodeName(output).constData());
    // The encoder and both output streams stay null until take() sees the first decoded frame. The
    // code below tests enc and aout to learn whether the output has been set up.
    AVCodecContext* enc = nullptr;
    AVStream* vout = nullptr;
    AVStream* aout = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVPacket* opkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Empties the encoder after each frame and once more after the flush. Packets leave it in
    // enc->time_base, but the muxer may replace the stream's time base while writing the header,
    // so they are rescaled: from 1/30 to 1/15360, a pts of 2 becomes 1024.
    auto drain = [&]() {
        while (avcodec_receive_packet(enc, opkt) == 0) {
            av_packet_rescale_ts(opkt, enc->time_base, vout->time_base);
            opkt->stream_index = vout->index;
            av_interleaved_write_frame(out, opkt);
        }
    };
    // Moves every frame the decoder has ready into the encoder. The first one also builds the
    // whole output, in a fixed order: open the encoder, add the video stream, add the audio
    // stream, open the file, write the header. Streams cannot be added after the header. It
    // returns false only when the header cannot be written.
    auto take = [&]() {
        while (avcodec_receive_frame(dec, frame) == 0) {
            if (!enc) {
                const AVCodec* ec = avcodec_find_encoder_by_name("libx264");
                enc = avcodec_alloc_context3(ec);
                enc->width = frame->width;
                enc->height = frame->height;
                enc->pix_fmt = AV_PIX_FMT_YUV420P;
                // Sharing the input stream's time base lets frame timestamps go to the encoder
                // unchanged, so uneven frame spacing survives too.
                enc->time_base = vin->time_base;
                enc->framerate = av_guess_frame_rate(in, vin, nullptr);
                enc->thread_count = 0;
                // Containers such as MOV keep the codec's parameter sets in the file header and
                // not in the packets. The flag has to be set before avcodec_open2, which is when
                // the encoder produces them for avcodec_parameters_from_context to copy.
                if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
                AVDictionary* o = nullptr;
                av_dict_set(&o, "profile", "high", 0);
                avcodec_open2(enc, ec, &o);
                av_dict_free(&o);
                vout = avformat_new_stream(out, nullptr);
                avcodec_parameters_from_context(vout->codecpar, enc);
                vout->time_base = enc->time_base;
                size_t size = 0;
                // Frames are encoded as they are stored, without turning them, so the display
                // matrix has to travel with the stream for a rotated clip to play upright.
                if (const uint8_t* m = av_stream_get_side_data(vin, AV_PKT_DATA_DISPLAYMATRIX, &size))
                    std::memcpy(av_stream_new_side_data(vout, AV_PKT_DATA_DISPLAYMATRIX, size), m, size);
                if (a >= 0) {
                    aout = avformat_new_stream(out, nullptr);
                    avcodec_parameters_copy(aout->codecpar, in->streams[a]->codecpar);
                    // The tag read from the source belongs to its container and may be refused by
                    // the output's; zero lets the muxer pick its own.
                    aout->codecpar->codec_tag = 0;
                    aout->time_base = in->streams[a]->time_base;
                }
                avio_open(&out->pb, QFile::encodeName(output).constData(), AVIO_FLAG_WRITE);
                if (avformat_write_header(out, nullptr) < 0) return false;
            }
            frame->pts = frame->best_effort_timestamp;
            // The decoder leaves the source's picture type on each frame, and libx264 would take
            // it as a request. Clearing it leaves the choice of I, P and B frames to the encoder.
            frame->pict_type = AV_PICTURE_TYPE_NONE;
            avcodec_send_frame(enc, frame);
            av_frame_unref(frame);
            drain();
        }
        return true;
    };
    // Audio packets read before the first video frame is decoded. There is no output stream or
    // header for them yet, so clones are kept, since pkt itself is reused by the next read.
    std::vector<AVPacket*> held;
    while (av_read_frame(in, pkt) >= 0) {
        if (pkt->stream_index == v) {
            avcodec_send_packet(dec, pkt);
            if (!take()) return false;
        } else if (pkt->stream_index == a) {
            if (!aout) {
                held.push_back(av_packet_clone(pkt));
            } else {
                // The held packets go out before the current one, which keeps the audio timestamps
                // rising as the muxer requires. av_interleaved_write_frame takes over each
                // packet's data, so av_packet_free releases only the empty shell.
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
    // A null packet starts the decoder's flush: frame threads and reordering hold back the last
    // frames until then. The order matters: take() passes those frames to the encoder, the null
    // frame then flushes the encoder, and drain() writes what it held before the trailer closes
    // the stream tables.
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

// The export as the application runs it for a video without crop or filter: the layers of the two
// watermarks built for the frame size, the overlay drawn once and composed into each frame.
bool Export(const QString& source, const QString& output)
{
    if (!WriteBenchLogoPicture()) return false;
    // Both are filled by the begin callback, which captures them by reference, so they must
    // outlive the Run call. Declared in this order, the watermarker is destroyed before the
    // renderer it was built from.
    std::unique_ptr<VideoFrameRenderer> renderer;
    std::unique_ptr<VideoFrameWatermarker> watermarker;
    KwVideoTranscoder::Options options;
    options.sourcePath = source;
    options.outputPath = output;
    // The watermark layers depend on the frame size, which is known only once the transcoder has
    // opened the clip, so they are built here and not before Run. The two unnamed pointers are
    // left as the caller set them.
    options.begin = [&](QSize upright, QSize*, QString*) {
        auto snapshot = std::make_shared<StillPhotoSnapshot>();
        const Watermark text = BenchTextRecord();
        snapshot->records = {BenchLogoRecord(), text};
        snapshot->stackingIds = {kBenchLogoId, text.id};
        snapshot->finalTexts = {{text.id, QStringLiteral("© 2026 Ann Author")}};
        snapshot->isVideo = true;
        // Working, real and canvas size are all the frame's own, so for a 1920 x 1080 clip the
        // watermarks are laid out directly in 1920 x 1080 with no scaling between the three.
        snapshot->workingSize = snapshot->realSize = snapshot->canvasSize =
            KwGSize{float(upright.width()), float(upright.height())};
        renderer = CanvasVideoExport::MakeRenderer(snapshot, upright);
        watermarker = std::make_unique<VideoFrameWatermarker>(*renderer);
        return true;
    };
    // The pointer is still empty at this point. Connect is given the unique_ptr itself, not the
    // object, and begin fills it during Run.
    VideoFrameWatermarker::Connect(&options, watermarker);
    const KwVideoTranscoder::Result result = KwVideoTranscoder::Run(options);
    if (result.outcome != KwVideoTranscoder::Outcome::Success)
        std::fprintf(stderr, "export failed: %s\n", qPrintable(result.error));
    return result.outcome == KwVideoTranscoder::Outcome::Success;
}

// The clip's own facts: its size, length, frame rate, frames and codecs.
void PrintClip(const QString& clip)
{
    AVFormatContext* in = nullptr;
    // A clip that cannot be opened prints nothing and does not stop the benchmark here.
    if (avformat_open_input(&in, QFile::encodeName(clip).constData(), nullptr, nullptr) < 0) return;
    avformat_find_stream_info(in, nullptr);
    const int v = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, v, nullptr, 0);
    if (v >= 0) {
        const AVStream* video = in->streams[v];
        const AVRational rate = av_guess_frame_rate(in, in->streams[v], nullptr);
        // The container's own count, which is zero when it does not record one. The fallback reads
        // the file to its end and counts video packets without decoding them.
        int64_t frames = video->nb_frames;
        if (frames <= 0) { // counted
            frames = 0;
            AVPacket* packet = av_packet_alloc();
            while (av_read_frame(in, packet) >= 0) {
                if (packet->stream_index == v) ++frames;
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
        }
        // The duration is in units of AV_TIME_BASE, a millionth of a second: 10000000 prints as
        // 10.00 s, and an unknown length as 0.00.
        std::printf("clip: %s, %d x %d, %.2f s, %.2f frames/s, %lld frames, video %s, audio %s\n",
                    qPrintable(QFileInfo(clip).fileName()), video->codecpar->width, video->codecpar->height,
                    in->duration > 0 ? double(in->duration) / AV_TIME_BASE : 0.0, av_q2d(rate),
                    (long long)frames, avcodec_get_name(video->codecpar->codec_id),
                    a >= 0 ? avcodec_get_name(in->streams[a]->codecpar->codec_id) : "none");
    }
    avformat_close_input(&in);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before any Qt application or child process starts, so the export child needs no display;
    // a platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "floor" && argc == 4) {
        av_log_set_level(AV_LOG_ERROR);
        return Floor(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    }
    // Only the export child creates a QGuiApplication, which Qt needs for drawing text. The floor
    // child skips it, so its time and memory hold little besides FFmpeg's work.
    if (mode == "export" && argc == 4) {
        QGuiApplication app(argc, argv);
        InstallLibrariesAsTheProgramDoes();
        av_log_set_level(AV_LOG_ERROR);
        return Export(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    }

    // Without an argument there are 5 rounds. Text that is not a number reads as 0 and is raised
    // to 1, as is a negative count.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // The folder and everything in it is deleted when main returns, including both outputs.
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    // The logo's picture lives in a data root of the benchmark's own; the children inherit it.
    qputenv("TESSARO_TEST_APP_GROUP_PATH", folder.filePath("appgroup").toUtf8());
    for (const char* sub : {"appgroup", "data", "cache", "config"})
        QDir(folder.path()).mkpath(QString::fromLatin1(sub));
    qputenv("XDG_DATA_HOME", folder.filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", folder.filePath("cache").toUtf8());
    qputenv("XDG_CONFIG_HOME", folder.filePath("config").toUtf8());
    const QString clip = argc > 2 ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath()
                                  : folder.filePath("clip.mov");
    if (argc <= 2 && !MakeClip(clip)) {
        std::fprintf(stderr, "could not make the clip with ffmpeg\n");
        return 1;
    }
    PrintClip(clip);
    // The link names the running program whatever argv[0] or the current directory is, so the
    // children are this same binary.
    const std::string self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
    // Each round writes to the same two paths, so the sizes printed below, and any copies kept,
    // are those of the last runs.
    const std::string exported = folder.filePath("export.mov").toStdString(),
                      floor = folder.filePath("floor.mov").toStdString();
    // The export is the measured side and the floor the reference. Both command lines have four
    // entries, matching the argc == 4 that the child modes test for.
    const BenchComparison result = BenchCompare({self, "export", clip.toStdString(), exported},
                                                {self, "floor", clip.toStdString(), floor}, rounds);
    BenchPrintComparison("The clip watermarked with a text and a logo, beside an x264 re-encode",
                         "export:", "floor:", result, 1, "clip");
    std::printf("  peak memory: export %.0f MiB, floor %.0f MiB (goal: at most the floor's + 100 MiB)\n",
                result.peakMiB, result.floorPeakMiB);
    std::printf("  output sizes: export %lld bytes, floor %lld bytes\n",
                (long long)QFileInfo(QString::fromStdString(exported)).size(),
                (long long)QFileInfo(QString::fromStdString(floor)).size());
    // The value is a path prefix, not a folder: /tmp/a gives /tmp/a-floor.mov and
    // /tmp/a-export.mov. QFile::copy does not overwrite, so files from an earlier run under the
    // same prefix stay as they are.
    if (const QByteArray keep = qgetenv("TESSARO_BENCH_KEEP"); !keep.isEmpty()) {
        QFile::copy(QString::fromStdString(floor), QString::fromLocal8Bit(keep) + "-floor.mov");
        QFile::copy(QString::fromStdString(exported), QString::fromLocal8Bit(keep) + "-export.mov");
    }
    return result.ok ? 0 : 1;
}
