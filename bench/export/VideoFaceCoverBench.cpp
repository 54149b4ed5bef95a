// The video export with an automatic cover on faces beside the same export without it.
//
// The clip: a group photo of dlib's documentation ("bald_guys.jpg", 24 faces) cut to 16:9, zoomed and
// panned slowly by ffmpeg's zoompan into 1080p at 30 frames per second (the length is an argument, 10 s
// unless told; the clip is made by the ffmpeg program). Both exports run KwVideoTranscoder over it as the
// main page does: without the cover only the re-encode; with it, every frame goes through the renderer,
// whose covers follow the faces (VideoFaceTracker) and draw them as the photo export does. The two
// alternate; each round's ratio is taken, and the medians are reported with the frames per second.
//
//   tessaro_video_cover_bench [rounds] [seconds] [clip]
#include "support/FaceClips.h"

#include "canvas/VideoFrameCovers.h"
#include "canvas/VideoFrameRenderer.h"
#include "media/KwVideoTranscoder.h"
#include "model/Watermark.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

extern "C" {
#include <libavutil/log.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double CpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run
{
    double ms = 0, cpu = 0;
    int frames = 0;
    VideoFaceTracker::Counts counts;
    int64_t faces = -1;
};

// The export of the clip, with the automatic whole-face cover or without any watermark.
bool Export(const QString& clip, const QString& output, bool cover, Run* run)
{
    std::unique_ptr<VideoFrameRenderer> renderer;
    VideoFrameCovers* covers = nullptr;
    if (cover) {
        Watermark record;
        record.type = Watermark::TYPE_COVER;
        record.selected = true;
        record.coverPlacement = 2;
        record.coverFillMode = 0;
        auto made = std::make_unique<VideoFrameCovers>(
            std::vector<PhotoRedaction>{PhotoRedaction::FromRecord(record)});
        covers = made.get();
        renderer =
            std::make_unique<VideoFrameRenderer>(std::vector<VideoFrameLayer>(), true, std::move(made));
    }
    KwVideoTranscoder::Options options;
    options.sourcePath = clip;
    options.outputPath = output;
    options.region = [&](QSize, int) -> std::optional<QRect> {
        if (!renderer) return QRect(); // nothing to draw
        return std::nullopt;
    };
    options.frame = [&](QImage& pixels, QPoint, int, QString*) {
        if (renderer) renderer->WatermarkFrame(pixels);
        return !renderer || !renderer->CoversFailed();
    };
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuSeconds();
    const KwVideoTranscoder::Result result = KwVideoTranscoder::Run(options);
    run->ms = double(timer.nsecsElapsed()) / 1e6;
    run->cpu = CpuSeconds() - cpu;
    run->frames = result.frames;
    if (covers) {
        run->counts = covers->GetTracker().GetCounts();
        run->faces = covers->GetFaceScanCount();
    }
    if (result.outcome != KwVideoTranscoder::Outcome::Success)
        std::fprintf(stderr, "export failed: %s\n", qPrintable(result.error));
    return result.outcome == KwVideoTranscoder::Outcome::Success;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    QTemporaryDir folder;
    QString clip = argc > 3 ? QString::fromLocal8Bit(argv[3]) : folder.filePath("zoom and pan.mp4");
    if (argc <= 3) {
        QString error;
        const QString picture = folder.filePath("group.png");
        ZoomPan pan;
        pan.frames = seconds * 30;
        pan.fps = 30;
        pan.zoomEnd = 1.4;
        if (!RunFfmpeg({"-i", DlibFacePhoto("bald_guys.jpg"), "-vf", "scale=1920:-2,crop=1920:1080,setsar=1",
                        "-frames:v", "1", picture},
                       &error) ||
            !MakeZoomPanClip(picture, QSize(1920, 1080), pan, clip, &error)) {
            std::fprintf(stderr, "could not make the clip with ffmpeg: %s\n", qPrintable(error));
            return 1;
        }
    }
    std::vector<double> plainMs, coverMs, ratios, plainCpu, coverCpu;
    Run plain, covered;
    for (int round = 0; round < rounds; ++round) {
        if (!Export(clip, folder.filePath("plain.mp4"), false, &plain)) return 1;
        if (!Export(clip, folder.filePath("covered.mp4"), true, &covered)) return 1;
        plainMs.push_back(plain.ms), coverMs.push_back(covered.ms), ratios.push_back(covered.ms / plain.ms);
        plainCpu.push_back(plain.cpu), coverCpu.push_back(covered.cpu);
        std::printf("round %d: without cover %.0f ms (cpu %.1f s), with cover %.0f ms (cpu %.1f s): %.2fx; "
                    "%lld faces, %d whole scans, %d quick scans, %d cuts\n",
                    round + 1, plain.ms, plain.cpu, covered.ms, covered.cpu, covered.ms / plain.ms,
                    (long long)covered.faces, covered.counts.wholeScans, covered.counts.quickScans,
                    covered.counts.cuts);
        std::fflush(stdout);
    }
    const int frames = std::max(covered.frames, 1);
    std::printf(
        "%d s 1080p30 zoom-and-pan clip, %d frames, median of %d rounds: without cover %.0f ms "
        "(%.1f fps, cpu %.1f s), with the automatic cover %.0f ms (%.1f fps, cpu %.1f s); ratio %.2fx "
        "(goal at most 3x)\n",
        seconds, frames, rounds, Median(plainMs), 1000.0 * frames / Median(plainMs), Median(plainCpu),
        Median(coverMs), 1000.0 * frames / Median(coverMs), Median(coverCpu), Median(ratios));
    return 0;
}
