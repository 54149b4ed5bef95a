#include "VideoExportJob.h"

#include "AppSettingsPanel.h"
#include "VideoFrameWatermarker.h"

#include "canvas/CanvasVideoExport.h"
#include "canvas/VideoFramePreparer.h"
#include "core/KwFileAttr.h"
#include "core/KwFilePath.h"
#include "core/KwMainThread.h"
#include "imaging/KwAVMetadata.h"
#include "imaging/KwMetadataKeys.h"
#include "model/Watermark.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>

#include <algorithm>

// The second line of the application tag written into exported files.
#ifndef TESSARO_MAKER_DOMAIN
#define TESSARO_MAKER_DOMAIN "tessaro.app"
#endif

namespace {

// The items the watermarked copy carries: the source's, with the application, the export's dates, the
// metadata watermark's rights and the location rule.
void EditMetadata(KwAVMetadata& metadata, const VideoExportSettings& settings)
{
    metadata.SetApplication(KwStr("Tessaro+\n" TESSARO_MAKER_DOMAIN));
    const QDateTime now = QDateTime::currentDateTime();
    const bool hadCreated = metadata.GetCreatedDate().isValid();
    metadata.SetModifiedDate(now);
    metadata.SetCreatedDate(hadCreated ? now.addMSecs(500) : now);
    if (settings.hasMetadataWatermark) {
        if (!settings.author.IsEmpty()) metadata.SetAuthor(settings.author);
        if (!settings.copyright.IsEmpty()) metadata.SetCopyright(settings.copyright);
        if (!settings.keywords.IsEmpty())
            metadata.SetTag(KwStr(AVMetadataKeySpaceQuickTimeMetadata),
                            KwStr(AVMetadataQuickTimeMetadataKeyKeywords), settings.keywords);
        if (!settings.comments.IsEmpty()) metadata.SetComments(settings.comments);
    }
    // Without a whole location nothing of one stays; the device's own position is never added.
    if (settings.stripGps || !metadata.HasLocation()) metadata.RemoveLocation();
}

} // namespace

VideoExportSettings VideoExportJob_TakeSettings()
{
    KW_ASSERT_MAIN_THREAD();
    VideoExportSettings settings;
    settings.stripGps = AppSettingsPanel::IsStripGPSMode();
    settings.keepCreated = AppSettingsPanel::GetKeepOriginalCreatedDate();
    settings.keepModified = AppSettingsPanel::GetKeepOriginalModifiedDate();
    if (!gWatermarkStore) return settings;
    if (const Watermark* options =
            gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::ExportOptions)) {
        settings.stripAll = options->exportStripAllMetadata;
        settings.stripGps = settings.stripGps || options->exportStripGPSMetadata;
    }
    if (const Watermark* tags = gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::Metadata)) {
        settings.hasMetadataWatermark = true;
        settings.author = tags->authorTag;
        settings.copyright = tags->copyrightTag;
        if (!tags->keywordsTag.IsEmpty())
            settings.keywords = KwStr(gWatermarkStore->FinalizeWatermarkText(tags->keywordsTag));
        if (!tags->commentsTag.IsEmpty())
            settings.comments = KwStr(gWatermarkStore->FinalizeWatermarkText(tags->commentsTag));
    }
    return settings;
}

KwVideoTranscoder::Result VideoExportJob_Run(const VideoExportRequest& request, const QString& outputPath)
{
    std::unique_ptr<VideoFrameRenderer> renderer;
    std::unique_ptr<VideoFrameWatermarker> watermarker;
    std::unique_ptr<VideoFramePreparer> preparer;

    KwAVMetadata metadata;
    double sourceCreated = 0;
    if (metadata.Load(KwFilePath(request.sourcePath))) {
        sourceCreated = metadata.GetCreatedTime();
        EditMetadata(metadata, request.settings);
    }

    KwVideoTranscoder::Options options;
    options.sourcePath = request.sourcePath;
    options.outputPath = outputPath;
    if (!request.settings.stripAll)
        options.applyMetadata = [&metadata](AVFormatContext* output, AVDictionary** muxerOptions) {
            metadata.ApplyToMuxer(output, muxerOptions);
        };
    options.begin = [&](QSize upright, QSize* preparedSize, QString*) {
        QSize working;
        const std::shared_ptr<const StillPhotoSnapshot> still =
            request.snapshotFor ? request.snapshotFor(upright, &working) : nullptr;
        if (!still || working.isEmpty()) return false;
        const bool cropOrFilter =
            still->ActiveCrop() ||
            std::any_of(still->records.begin(), still->records.end(), [](const Watermark& r) {
                return r.selected && WatermarkKinds::Draws(r.type, WatermarkDrawing::Filter);
            });
        // Otherwise the watermarks are drawn straight into the decoded frames.
        if (cropOrFilter || working != upright) {
            *preparedSize = working;
            preparer = std::make_unique<VideoFramePreparer>(*still);
        }
        // The layers are built here, on the export's thread, for the frames they are drawn over.
        renderer = CanvasVideoExport::MakeRenderer(still, working);
        watermarker = std::make_unique<VideoFrameWatermarker>(*renderer);
        return true;
    };
    // A frame whose faces could not be covered stops the export: nothing goes out uncovered.
    const auto covered = [&](QString* error) {
        if (!renderer->CoversFailed()) return true;
        if (error) *error = StillPhotoRenderer::FaceScanFailureText(renderer->GetFaceScanCount());
        return false;
    };
    options.beforeFrame = request.frameHook;
    options.prepare = [&](const QImage& upright, QImage& output, QString* error) {
        if (!preparer || !preparer->Prepare(upright, output)) return false;
        renderer->WatermarkFrame(output);
        return covered(error);
    };
    VideoFrameWatermarker::Connect(&options, watermarker);
    options.frame = [&covered, draw = options.frame](QImage& pixels, QPoint origin, int rotation,
                                                     QString* error) {
        return draw(pixels, origin, rotation, error) && covered(error);
    };
    options.stopAtSeconds = request.stopAtSeconds;
    options.isCancelled = request.isCancelled;
    options.progress = request.progress;
    options.finalizing = request.finalizing;

    KwVideoTranscoder::Result result = KwVideoTranscoder::Run(options);
    // Covers on faces that found no face in the whole video answer as the photo export does, and the
    // video goes nowhere.
    if (result.outcome == KwVideoTranscoder::Outcome::Success && renderer &&
        renderer->GetFaceScanCount() == 0) {
        QFile::remove(outputPath);
        result.outcome = KwVideoTranscoder::Outcome::Failure;
        result.error = StillPhotoRenderer::FaceScanFailureText(0);
    }
    if (result.outcome == KwVideoTranscoder::Outcome::Success && sourceCreated != 0) {
        // The file keeps today's dates where the file system refuses them.
        if (request.settings.keepCreated) (void)KwFileSetDate(KwFilePath(outputPath), sourceCreated, 'C');
        if (request.settings.keepModified) (void)KwFileSetDate(KwFilePath(outputPath), sourceCreated, 'M');
    }
    return result;
}
