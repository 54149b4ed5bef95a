// The face detector on a 24-megapixel photo (6000 x 4000): one large face, no face, and a group photo of
// 24 small faces (1 % to 3 % of the long side; the "faces" counter says how many were found); and the
// first use, which reads the 68-point landmark model. Wall time, and the processor time of all the scan's
// threads (a scan runs its parts on up to 8 threads; the goal is at most 1 s of wall time on 8 cores).
#include "redaction/DlibFaceLandmarker.h"
#include "redaction/VisionFaceDetector.h"

#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace {

// A 6000 x 4000 photo; with a face, the test portrait fills a 2400-pixel square of it.
QImage Photo(bool withFace)
{
    QImage photo(6000, 4000, QImage::Format_RGB32);
    photo.fill(QColor(200, 190, 175));
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (withFace) {
        const QImage face(QStringLiteral(TESSARO_RESOURCES_DIR "/../tests/redaction/fixtures/face.jpg"));
        painter.drawImage(QRect(1800, 800, 2400, 2400), face);
    } else {
        painter.fillRect(QRect(1000, 1000, 2000, 1500), QColor(60, 110, 160));
    }
    return photo;
}

// 24 faces in 4 rows of 6, their face boxes 1 %, 1.5 %, 2 %, 2.5 % and 3 % of the long side in turn (the
// portrait's face box is 88 of its 240 pixels).
QImage GroupPhoto()
{
    QImage photo(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient wall(0, 0, 6000, 4000);
    wall.setColorAt(0, QColor(178, 170, 160));
    wall.setColorAt(1, QColor(120, 132, 140));
    painter.fillRect(photo.rect(), wall);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage face(QStringLiteral(TESSARO_RESOURCES_DIR "/../tests/redaction/fixtures/face.jpg"));
    const double fractions[] = {0.01, 0.015, 0.02, 0.025, 0.03};
    for (int i = 0; i < 24; ++i) {
        const double side = 240 * fractions[i % 5] * 6000 / 88;
        const QPointF centre(500 + (i % 6) * 1000, 500 + (i / 6) * 1000);
        painter.drawImage(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), face);
    }
    return photo;
}

void BM_DetectGroupPhoto24MP(benchmark::State& state)
{
    const QImage photo = GroupPhoto();
    (void)VisionFaceDetector::DetectFacesSync(QImage(16, 16, QImage::Format_RGB32));
    int64_t count = 0;
    for (auto _ : state) count = VisionFaceDetector::DetectFacesSync(photo).Count();
    state.counters["faces"] = double(count);
}
BENCHMARK(BM_DetectGroupPhoto24MP)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

void BM_DetectFaces24MP(benchmark::State& state)
{
    const QImage photo = Photo(state.range(0) != 0);
    // The model is read by the first scan of the process; BM_LoadFaceModel times that.
    (void)VisionFaceDetector::DetectFacesSync(QImage(16, 16, QImage::Format_RGB32));
    int64_t count = 0;
    for (auto _ : state) count = VisionFaceDetector::DetectFacesSync(photo).Count();
    state.counters["faces"] = double(count);
}
BENCHMARK(BM_DetectFaces24MP)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);

void BM_LoadFaceModel(benchmark::State& state)
{
    for (auto _ : state) {
        DlibFaceLandmarker landmarker;
        benchmark::DoNotOptimize(landmarker.LoadModel());
    }
}
BENCHMARK(BM_LoadFaceModel)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
