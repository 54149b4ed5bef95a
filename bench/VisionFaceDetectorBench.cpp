// The face detector on a 24-megapixel photo (6000 x 4000): one pass when a face is found, both passes
// when none is; and the first use, which reads the 68-point landmark model.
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

void BM_DetectFaces24MP(benchmark::State& state)
{
    const QImage photo = Photo(state.range(0) != 0);
    // The model is read by the first scan of the process; BM_LoadFaceModel times that.
    (void)VisionFaceDetector::DetectFacesSync(QImage(16, 16, QImage::Format_RGB32));
    int64_t count = 0;
    for (auto _ : state) count = VisionFaceDetector::DetectFacesSync(photo).Count();
    state.counters["faces"] = double(count);
}
BENCHMARK(BM_DetectFaces24MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadFaceModel(benchmark::State& state)
{
    for (auto _ : state) {
        DlibFaceLandmarker landmarker;
        benchmark::DoNotOptimize(landmarker.LoadModel());
    }
}
BENCHMARK(BM_LoadFaceModel)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
