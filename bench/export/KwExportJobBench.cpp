// The photo export as a whole process, beside the floor on the same files.
//
// The job, as the export runs it: the file read once for its metadata and its pixels, the photo decoded
// into the export's pixel buffer, a text with a shadow and a logo at 50 % drawn into it, the buffer's
// picture taken and saved as JPEG at quality 0.95 with the source's metadata. The floor is a program of its
// own linked only to libjpeg-turbo (tessaro_jpeg_floor: the same file decoded and encoded at quality 95
// with the source's subsampling, its APP1 segments copied, one thread), run as a process per photo; the
// batch floor is that program over the folder's photos by xargs -P$(nproc). Each run is a fresh process;
// the two alternate, and the ratios are taken pair by pair (medians of the per-round ratios). The machine's
// load is printed beside each figure: on a shared machine an all-core rate is disturbed by the others'
// work, the processor time per photo much less.
//
//   tessaro_export_bench [rounds]   makes the photos (one of 24 megapixels, 50 of 12) in a temporary
//                                   folder and reports: one photo on one thread (time, ratio, peak
//                                   memory), and the batch on all cores (photos per second, ratio, CPU
//                                   per photo).
//   tessaro_export_bench job IN OUT               one photo
//   tessaro_export_bench batch-job DIR            all photos of DIR on all cores
//   tessaro_export_bench make OUT WIDTH HEIGHT     a test photo
//   tessaro_export_bench render IN OUT             one photo through the canvas's still-photo render
//                                                  (the same text with shadow and 50 % logo as layers)
//   tessaro_export_bench preview IN                the canvas preview of a photo becoming current:
//                                                  milliseconds to the first picture (the EXIF
//                                                  thumbnail) and to the full preview, 7 runs
//   tessaro_export_bench export IN OUT             one photo through the application's photo export job
//                                                  (PhotoExportJob_Run: a text with its shadow and a 50 %
//                                                  logo as watermark records, the layers built from them)
//   tessaro_export_bench batch-export DIR          all photos of DIR through that job on all cores
//   tessaro_export_bench batch-app DIR             all photos of DIR through "Batch Process All" in the
//                                                  application (the main page offscreen, the photos
//                                                  imported into its tray, the batch to a photo library
//                                                  folder of its own): the road the command runs
//   tessaro_export_bench idle                      the process with nothing to do (its memory is the
//                                                  baseline of the peak above idle)
// TESSARO_BENCH_ONLY, when set, keeps the comparisons whose title holds it.
// The driver sets the shared data root (TESSARO_TEST_APP_GROUP_PATH) to its temporary folder, where the
// logo watermark's picture lives; the children inherit it.
#include "BenchCameraPhoto.h"
#include "BenchProcess.h"
#include "BenchWatermarks.h"
#include "support/ProgramLibraryInstall.h"

#include "canvas/CanvasPhotoDisplay.h"
#include "canvas/StillPhotoRenderer.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImageDecoder.h"
#include "imaging/KwImageEncoder.h"
#include "imaging/KwImageMetadata.h"
#include "imaging/KwPixelMemory.h"
#include "imaging/KwShadow.h"
#include "model/WatermarkStore.h"
#include "platform/KwTextLayer.h"
#include "shell/PhotoExportJob.h"

#include "core/KwSettings.h"
#include "media/KwMediaAssets.h"
#include "media/KwMediaLibrary.h"
#include "shell/MainPanel.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBatchPhotos = 50;

// ---- The job

// The file read once for its metadata and its pixels, decoded into the bitmap.
bool ReadPhoto(const QString& in, KwImageMetadata* source, KwBitmap* bitmap)
{
    QByteArray bytes;
    if (!KwImageDecoder::ReadFile(in, &bytes)) return false;
    // A photo without readable metadata is still exported, as the application does.
    (void)source->LoadEncoded(bytes);
    return bitmap->LoadEncoded(bytes, {0, 0}, BITMAP_ARGB32 | BITMAP_SCALE_1, in);
}

// The picture saved as JPEG at quality 0.95 with the source's metadata.
bool SavePhoto(const KwImage& picture, KwImageMetadata* source, const QString& out)
{
    KwImageMetadata metadata;
    if (!metadata.Clone(source)) return false;
    metadata.SetOrientation(KwImageMetadata::ORIENT_UP);
    metadata.SetWidth(float(picture.GetPixelWidth()));
    metadata.SetHeight(float(picture.GetPixelHeight()));
    metadata.SetApplication(QStringLiteral("Tessaro+"));
    return KwImageEncoder::SaveImage(picture, KwFilePath(out), 1 - 0.95f, KwStr(kUTTypeJPEG),
                                     metadata.GetProperties(), nullptr);
}

bool ExportJob(const QString& in, const QString& out, const QImage& logo)
{
    KwImageMetadata source;
    KwBitmap bitmap;
    if (!ReadPhoto(in, &source, &bitmap)) return false;

    QPainter* painter = bitmap.BecomeRenderTarget(true);
    {
        // The text at the bottom, its shadow layer over the text's own bounds.
        QFont font = painter->font();
        font.setPixelSize(int(bitmap.height * 0.08));
        const QString caption = QStringLiteral("© 2026 Ann Author");
        QRectF textArea = QFontMetricsF(font).boundingRect(caption);
        textArea.moveCenter(QPointF(bitmap.width * 0.5, bitmap.height * 0.88));
        KwShadowLayer shadow(painter, QPointF(6, 6), 12, QColor(0, 0, 0, 200), textArea);
        QPainter* text = shadow.GetPainter();
        text->setFont(font);
        text->setPen(Qt::white);
        text->drawText(textArea, Qt::AlignCenter, caption);
        shadow.End();
    }
    painter->save();
    painter->setOpacity(0.5);
    painter->drawImage(QPointF(bitmap.width * 0.05, bitmap.height * 0.05), logo);
    painter->restore();
    const KwImage picture = bitmap.ResignRenderTarget();

    return SavePhoto(picture, &source, out);
}

// ---- The same job through the canvas's still-photo render: the watermarks are layers of a snapshot

bool RenderJob(const QString& in, const QString& out, const QImage& logo)
{
    KwImageMetadata source;
    KwBitmap bitmap;
    if (!ReadPhoto(in, &source, &bitmap)) return false;

    StillPhotoSnapshot snapshot;
    Watermark text, picture;
    text.type = Watermark::TYPE_TEXT;
    text.id = 1;
    text.selected = true;
    picture.type = Watermark::TYPE_GRAPHIC;
    picture.id = 2;
    picture.selected = true;
    snapshot.records = {text, picture};
    snapshot.stackingIds = {2, 1};
    const auto build = [&logo](const StillPhotoSnapshot& shot, QSizeF size) {
        std::vector<StillPhotoLayer> layers;
        auto logoLayer = KwLayer::Create();
        logoLayer->SetFrame(QRectF(QPointF(size.width() * 0.05, size.height() * 0.05), QSizeF(logo.size())));
        logoLayer->SetContents(logo);
        logoLayer->SetOpacity(0.5);
        layers.push_back({shot.Find(2), logoLayer, nullptr});
        auto caption = KwLayer::Make<KwTextLayer>();
        QFont font;
        font.setPixelSize(int(size.height() * 0.08));
        caption->SetFont(font);
        caption->SetText(QStringLiteral("© 2026 Ann Author"));
        caption->SetForegroundColor(Qt::white);
        caption->SetAlignment(Qt::AlignCenter);
        QRectF area = QFontMetricsF(font).boundingRect(QStringLiteral("© 2026 Ann Author"));
        area.moveCenter(QPointF(size.width() * 0.5, size.height() * 0.88));
        caption->SetFrame(area);
        caption->SetShadowColor(QColor(0, 0, 0));
        caption->SetShadowOpacity(200 / 255.0);
        caption->SetShadowOffset(QSizeF(6, 6));
        caption->SetShadowRadius(12);
        layers.push_back({shot.Find(1), caption, nullptr});
        return layers;
    };
    const StillPhotoResult result = StillPhotoRenderer::RenderPhoto(snapshot, bitmap, true, build);
    if (result.picture.IsNull()) return false;

    return SavePhoto(result.picture, &source, out);
}

// The canvas preview of a photo that became current, as the canvas's render task makes it for a canvas
// of 1600 x 1000 pixels: the file read once, its EXIF thumbnail shown first when it has one, then the
// photo decoded at the smallest DCT scale that covers the canvas, both through the photo pass. Prints,
// for each of 7 runs, the milliseconds until the first picture and until the full preview.
bool Preview(const QString& in)
{
    const QSize box(1600, 1000);
    StillPhotoSnapshot snapshot;
    snapshot.canvasSize = KwGSize{float(box.width()), float(box.height())};
    std::printf("first picture ms, full preview ms, preview size\n");
    for (int run = 0; run < 7; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const auto since = [&start] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        };
        QByteArray bytes;
        if (!KwImageDecoder::ReadFile(in, &bytes)) return false;
        double first = -1;
        const QImage thumbnail = CanvasPhotoDisplay::DecodeExifThumbnail(bytes);
        if (!thumbnail.isNull()) {
            KwBitmap small;
            StillPhotoResult result;
            if (!small.Load(KwImage(thumbnail), KwGSize{float(thumbnail.width()), float(thumbnail.height())},
                            BITMAP_ARGB32 | BITMAP_SCALE_1) ||
                !StillPhotoRenderer::PreparePhoto(snapshot, small, true, false, 1, &result))
                return false;
            first = since();
        }
        KwBitmap photo;
        StillPhotoResult result;
        if (!CanvasPhotoDisplay::DecodePreview(bytes, box, 1, photo) ||
            !StillPhotoRenderer::PreparePhoto(snapshot, photo, true, false, 1, &result))
            return false;
        const double full = since();
        std::printf("%.1f, %.1f, %dx%d\n", first < 0 ? full : first, full, photo.width, photo.height);
    }
    return true;
}

// ---- The application's photo export job

PhotoExportRequest ExportRequest(const QString& in)
{
    PhotoExportRequest request;
    request.sourcePath = KwFilePath(in);
    request.itemType = kUTTypeJPEG;
    request.quality = 0.95f;
    request.keepCreated = request.keepModified = true;
    request.versionText = QStringLiteral("bench");
    const Watermark text = BenchTextRecord();
    request.snapshot.records = {BenchLogoRecord(), text};
    request.snapshot.stackingIds = {kBenchLogoId, text.id};
    request.snapshot.finalTexts = {{text.id, QStringLiteral("© 2026 Ann Author")}};
    return request;
}

bool AppExportJob(const QString& in, const QString& out)
{
    return PhotoExportJob_Run(ExportRequest(in), KwFilePath(out), nullptr, {}, nullptr);
}

enum class BatchKind
{
    Job,
    Export,
};

bool Batch(const QString& folder, BatchKind kind)
{
    const QStringList names = QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    const QString outFolder = folder + "/out-" + (kind == BatchKind::Job ? "job" : "export");
    QDir().mkpath(outFolder);
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    const QImage logo = BenchLogo();
    auto work = [&] {
        for (int i = next++; i < names.size(); i = next++) {
            const QString in = folder + "/" + names[i], out = outFolder + "/" + names[i];
            const bool done = kind == BatchKind::Job ? ExportJob(in, out, logo) : AppExportJob(in, out);
            if (!done) ok = false;
        }
        KwPixelMemoryTrim();
    };
    std::vector<std::thread> workers;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    return ok;
}

// ---- The application's batch road

// Turns the event loop until the condition holds or the seconds have passed.
bool Await(const std::function<bool()>& condition, double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// "Batch Process All" over the photos of the folder, as the command runs it in the application: the main
// page (offscreen), the text with shadow and the 50 % logo as the store's active watermarks, the photos
// imported into the tray, the batch into a photo library folder of its own. Fails unless every photo
// reached the library.
bool AppBatch(int argc, char** argv, const QString& folder)
{
    QApplication application(argc, argv);
    InstallLibrariesAsTheProgramDoes();
    if (!WriteBenchLogoPicture()) return false;
    QTemporaryDir library;
    KwMediaLibrary::SetRootPath(KwFilePath(library.path() + "/"));
    // The results say whether a value changed, not whether it was stored.
    (void)KwFileSaveNumSetting("suppress-warning-no-active-watermarks", 1);
    (void)KwFileSaveNumSetting("HadInstagramWatermark4", 1);
    auto page = std::make_unique<MainPanel>();
    page->resize(1200, 800);
    page->show();
    if (!gWatermarkStore) return false;
    // The bench's watermarks alone are active, the logo below the text.
    for (Watermark& record : gWatermarkStore->watermarks) record.selected = false;
    gWatermarkStore->activeWatermarkIds.RemoveAll();
    for (const Watermark& record : {BenchLogoRecord(), BenchTextRecord()}) {
        gWatermarkStore->watermarks.NewItem(gWatermarkStore->watermarks.numberOfItems, &record);
        gWatermarkStore->activeWatermarkIds.NewItem(gWatermarkStore->activeWatermarkIds.numberOfItems,
                                                    &record.id);
    }
    gWatermarkStore->GotModified(0);
    const QStringList names = QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    QList<QUrl> urls;
    for (const QString& name : names) urls << QUrl::fromLocalFile(QDir(folder).filePath(name));
    page->CatalystOpenUrls(urls);
    if (!Await(
            [&] {
                return page->GetPickedMediaAssets() &&
                       page->GetPickedMediaAssets()->GetNumberOfAssets() == urls.size() &&
                       page->HasPhotoToWatermark() && !page->catalystAwaitingPhotoImportCompletion;
            },
            120))
        return false;
    const auto start = std::chrono::steady_clock::now();
    page->OnCatalystBatchProcessPhotos();
    if (!Await([&] { return page->IsBatchWatermarking(); }, 60)) return false;
    if (!Await([&] { return !page->IsBatchWatermarking() && !page->IsWatermarking(); }, 600)) return false;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int saved = 0;
    for (QDirIterator it(library.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++saved;
    std::fprintf(stderr, "batch-app: %d of %d photos in %.3f s (the batch alone)\n", saved, int(names.size()),
                 seconds);
    page.reset();
    return saved == names.size();
}

// ---- The driver

// A photo-like picture: smooth gradients with fine detail, saved as a camera would (EXIF, quality 0.92).
bool MakePhoto(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int detail = ((x * 7) ^ (y * 13)) & 31;
            row[x] = qRgb((x / 24 + detail) & 255, (y / 16 + detail * 2) & 255,
                          int(128 + 100 * std::sin((x + y) * 0.01)));
        }
    }
    return SaveAsCameraPhoto(image, path);
}

// Whether a comparison was left out because one of its runs failed (the program then exits with 1).
bool gComparisonFailed = false;

// A child of this driver (see BenchProcess.h).
BenchRun RunChild(const std::vector<std::string>& arguments)
{
    return RunBenchChild(arguments[0].c_str(), arguments);
}

void Compare(const char* title, const std::vector<std::string>& job, const std::vector<std::string>& floor,
             int rounds, int photos)
{
    const QString only = qEnvironmentVariable("TESSARO_BENCH_ONLY");
    if (!only.isEmpty() && !QString::fromUtf8(title).contains(only, Qt::CaseInsensitive)) return;
    const BenchComparison result = BenchCompare(job, floor, rounds);
    if (!result.ok) gComparisonFailed = true;
    BenchPrintComparison(title, "export:", "floor:", result, photos);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "batch-app" && argc == 3) return AppBatch(argc, argv, argv[2]) ? 0 : 1;
    QGuiApplication application(argc, argv);
    if (mode == "job" && argc == 4) return ExportJob(argv[2], argv[3], BenchLogo()) ? 0 : 1;
    if (mode == "render" && argc == 4) return RenderJob(argv[2], argv[3], BenchLogo()) ? 0 : 1;
    if (mode == "preview" && argc == 3) return Preview(argv[2]) ? 0 : 1;
    if (mode == "batch-job" && argc == 3) return Batch(argv[2], BatchKind::Job) ? 0 : 1;
    if (mode == "export" && argc == 4) return AppExportJob(argv[2], argv[3]) ? 0 : 1;
    if (mode == "batch-export" && argc == 3) return Batch(argv[2], BatchKind::Export) ? 0 : 1;
    if (mode == "idle") return 0;
    if (mode == "make" && argc == 5)
        return MakePhoto(argv[2], std::atoi(argv[3]), std::atoi(argv[4])) ? 0 : 1;

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    qputenv("TESSARO_TEST_APP_GROUP_PATH", dir.filePath("appgroup").toUtf8());
    // The application's batch keeps its settings, data and caches in the temporary folder too.
    for (const char* sub : {"data", "cache", "config"}) QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    if (!WriteBenchLogoPicture()) return 1;
    const QString photo = dir.filePath("photo-24mp.jpg");
    const QString batch = dir.filePath("batch");
    QDir().mkpath(batch);
    if (!MakePhoto(photo, 6000, 4000) || !MakePhoto(batch + "/00.jpg", 4000, 3000)) return 1;
    for (int i = 1; i < kBatchPhotos; ++i)
        QFile::copy(batch + "/00.jpg", batch + QString("/%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    const std::string self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
    const std::string floorProgram = TESSARO_JPEG_FLOOR_PATH;
    const std::string in = photo.toStdString(), outJob = dir.filePath("job.jpg").toStdString(),
                      outFloor = dir.filePath("floor.jpg").toStdString(), folder = batch.toStdString();
    const std::vector<std::string> floor{floorProgram, in, outFloor};
    Compare("One 24-megapixel photo, one thread", {self, "job", in, outJob}, floor, rounds, 1);
    Compare("One 24-megapixel photo through the canvas render, one thread", {self, "render", in, outJob},
            floor, rounds, 1);
    Compare("One 24-megapixel photo through the application's export job, one thread",
            {self, "export", in, outJob}, floor, rounds, 1);
    const BenchRun idle = RunChild({self, "idle"});
    const BenchRun one = RunChild({self, "export", in, outJob});
    std::printf("  peak above idle: %.0f MiB (idle %.0f MiB)\n", one.peakMiB - idle.peakMiB, idle.peakMiB);
    // The same photo turned by its EXIF orientation (a camera held upright): the export writes it
    // upright, 4000 x 6000. The floor decodes and encodes the stored pixels as they are.
    for (const int orientation : {6, 8}) {
        const QString turned = dir.filePath(QStringLiteral("photo-24mp-%1.jpg").arg(orientation));
        if (!QFile::copy(photo, turned) ||
            QProcess::execute(QStringLiteral("exiftool"),
                              {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                               QStringLiteral("-n"), QStringLiteral("-Orientation=%1").arg(orientation),
                               turned}) != 0) {
            std::printf("(no photo turned by orientation %d: exiftool is missing)\n", orientation);
            continue;
        }
        const std::string title = "One 24-megapixel photo turned by EXIF orientation " +
                                  std::to_string(orientation) +
                                  " through the application's export job, one thread";
        Compare(title.c_str(), {self, "export", turned.toStdString(), outJob},
                {floorProgram, turned.toStdString(), outFloor}, rounds, 1);
    }
    const std::vector<std::string> folderFloor =
        BenchFolderFloor(floorProgram, folder, dir.filePath("out-floor").toStdString());
    Compare("50 photos of 12 megapixels, all cores", {self, "batch-job", folder}, folderFloor, rounds,
            kBatchPhotos);
    Compare("50 photos of 12 megapixels through the application's export job, all cores",
            {self, "batch-export", folder}, folderFloor, rounds, kBatchPhotos);
    Compare("50 photos of 12 megapixels through \"Batch Process All\" in the application, all cores",
            {self, "batch-app", folder}, folderFloor, rounds, kBatchPhotos);
    return gComparisonFailed ? 1 : 0;
}
