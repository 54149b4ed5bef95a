#include "MainPanel.h"

#include "AppSettingsPanel.h"
#include "ExportActivityProvider.h"
#include "VideoFrameWatermarker.h"

#include "canvas/CanvasVideoExport.h"
#include "canvas/CanvasView.h"
#include "canvas/StillPhotoLayerBuilder.h"
#include "canvas/VideoFramePreparer.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFileAttr.h"
#include "core/KwFilePath.h"
#include "core/KwFileType.h"
#include "core/KwLocalize.h"
#include "core/KwStr.h"
#include "imaging/KwAVMetadata.h"
#include "imaging/KwMetadataKeys.h"
#include "media/KwMediaAssets.h"
#include "media/KwVideoTranscoder.h"
#include "model/Watermark.h"
#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

// The second line of the application tag written into exported files.
#ifndef TESSARO_MAKER_DOMAIN
#define TESSARO_MAKER_DOMAIN "tessaro.app"
#endif

namespace {

// The progress page's look for a video export: cancel button, time labels and the bar.
constexpr uint32_t kVideoProgressFlags = 0xFC20;
// An Instagram copy ends at the first frame at or after this time.
constexpr double kInstagramVideoSeconds = 54;

// What the export reads from the store and the settings, taken on the main thread.
struct VideoExportSnapshot
{
    QString sourcePath;
    bool toInstagram = false;
    bool toLibrary = false;
    QString album;
    bool stripGps = false;
    bool stripAll = false;
    bool keepCreated = false;
    bool keepModified = false;
    bool hasMetadataWatermark = false;
    KwStr author, copyright, keywords, comments;
};

VideoExportSnapshot TakeSnapshot(const QUrl& movie)
{
    VideoExportSnapshot snapshot;
    snapshot.sourcePath = movie.isLocalFile() ? movie.toLocalFile() : QString();
    snapshot.toInstagram = ExportActivityProvider::DoesPostToInstagram();
    snapshot.toLibrary =
        ExportActivityProvider::DoesSaveToLibrary(ExportActivityProvider::GetLastActivityId()) ||
        snapshot.toInstagram;
    if (snapshot.toLibrary) snapshot.album = AppSettingsPanel::GetExportFolderName();
    snapshot.stripGps = AppSettingsPanel::IsStripGPSMode();
    snapshot.keepCreated = AppSettingsPanel::GetKeepOriginalCreatedDate();
    snapshot.keepModified = AppSettingsPanel::GetKeepOriginalModifiedDate();
    if (!gWatermarkStore) return snapshot;
    if (const Watermark* options =
            gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::ExportOptions)) {
        snapshot.stripAll = options->exportStripAllMetadata;
        snapshot.stripGps = snapshot.stripGps || options->exportStripGPSMetadata;
    }
    if (const Watermark* tags = gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::Metadata)) {
        snapshot.hasMetadataWatermark = true;
        snapshot.author = tags->authorTag;
        snapshot.copyright = tags->copyrightTag;
        if (!tags->keywordsTag.IsEmpty())
            snapshot.keywords = KwStr(gWatermarkStore->FinalizeWatermarkText(tags->keywordsTag));
        if (!tags->commentsTag.IsEmpty())
            snapshot.comments = KwStr(gWatermarkStore->FinalizeWatermarkText(tags->commentsTag));
    }
    return snapshot;
}

// The items the watermarked copy carries: the source's, with the application, the export's dates, the
// metadata watermark's rights and the location rule.
void EditMetadata(KwAVMetadata& metadata, const VideoExportSnapshot& snapshot)
{
    metadata.SetApplication(KwStr("Tessaro+\n" TESSARO_MAKER_DOMAIN));
    const QDateTime now = QDateTime::currentDateTime();
    const bool hadCreated = metadata.GetCreatedDate().isValid();
    metadata.SetModifiedDate(now);
    metadata.SetCreatedDate(hadCreated ? now.addMSecs(500) : now);
    if (snapshot.hasMetadataWatermark) {
        if (!snapshot.author.IsEmpty()) metadata.SetAuthor(snapshot.author);
        if (!snapshot.copyright.IsEmpty()) metadata.SetCopyright(snapshot.copyright);
        if (!snapshot.keywords.IsEmpty())
            metadata.SetTag(KwStr(AVMetadataKeySpaceQuickTimeMetadata),
                            KwStr(AVMetadataQuickTimeMetadataKeyKeywords), snapshot.keywords);
        if (!snapshot.comments.IsEmpty()) metadata.SetComments(snapshot.comments);
    }
    // Without a whole location nothing of one stays; the device's own position is never added.
    if (snapshot.stripGps || !metadata.HasLocation()) metadata.RemoveLocation();
}

void NoFrameHook(int) {}

// A writing failure that is the output folder's: no room, no quota left, a file too large, read-only.
bool IsWriteSpaceError(int code)
{
    return code == ENOSPC || code == EDQUOT || code == EFBIG || code == EROFS;
}

} // namespace

KwService<VideoExportFrameHook> gVideoExportFrameHook("video export frame hold", "tests (no hold serves)",
                                                      &NoFrameHook);

bool MainPanel::WatermarkVideo(const KwFilePath& path)
{
    const bool ownUnit = !watermarkingStatus.IsRunning();
    if (ownUnit) watermarkingStatus.BeginToWork(KwStr(KwLocalize(QStringLiteral("EXPORT > TO-WATERMARK"))));

    VideoExportSnapshot snapshot;
    float savedWidth = 0, savedHeight = 0;
    KwAsyncOnMainAndWait("video export", [&] {
        snapshot = TakeSnapshot(importedMovieUrl);
        // An Instagram copy has its working size cut while the export runs.
        exportInstagramVideo = didPickVideo && snapshot.toInstagram;
        if (canvasView) canvasView->SetCatalystExportBusy(true);
        KwUIProgressPage::Present(KwLocalize(QStringLiteral("EXPORT > VIDEO-WAIT")), kVideoProgressFlags);
        savedWidth = imageWidth;
        savedHeight = imageHeight;
    });

    std::unique_ptr<VideoFrameRenderer> renderer;
    std::unique_ptr<VideoFrameWatermarker> watermarker;
    std::unique_ptr<VideoFramePreparer> preparer;

    KwAVMetadata metadata;
    double sourceCreated = 0;
    if (!snapshot.sourcePath.isEmpty() && metadata.Load(KwFilePath(snapshot.sourcePath))) {
        sourceCreated = metadata.GetCreatedTime();
        EditMetadata(metadata, snapshot);
    }

    KwVideoTranscoder::Options options;
    options.sourcePath = snapshot.sourcePath;
    options.outputPath = path.GetQString();
    if (!snapshot.stripAll)
        options.applyMetadata = [&metadata](AVFormatContext* output, AVDictionary** muxerOptions) {
            metadata.ApplyToMuxer(output, muxerOptions);
        };
    options.begin = [&](QSize upright, QSize* preparedSize, QString*) {
        // The item's size is the frames' as they really are; the working size follows from it (a crop's
        // output size, the Instagram cut). The records are copied with that size set, and put back at
        // once: the canvas on the screen is left as it is.
        QSize working;
        std::shared_ptr<const StillPhotoSnapshot> still;
        KwAsyncOnMainAndWait("video export", [&] {
            imageWidth = float(upright.width());
            imageHeight = float(upright.height());
            working = QSize(int(std::lround(GetImageWidth())), int(std::lround(GetImageHeight())));
            still = std::make_shared<const StillPhotoSnapshot>(StillPhotoLayerBuilder_TakeSnapshot());
            imageWidth = savedWidth;
            imageHeight = savedHeight;
        });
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
    options.beforeFrame = [](int frame) { gVideoExportFrameHook.Get()(frame); };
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
    if (snapshot.toInstagram) options.stopAtSeconds = kInstagramVideoSeconds;
    options.isCancelled = [this] { return closing_ || KwUIProgressPage::DidCancel(); };
    options.progress = [](double fraction) { KwUIProgressPage::SetProgress(float(fraction)); };
    options.finalizing = [] {
        KwUIProgressPage::SetFinalizingMessage(KwLocalize(QStringLiteral("EXPORT > VIDEO-FINALIZING")));
    };

    KwVideoTranscoder::Result result =
        snapshot.sourcePath.isEmpty() ? KwVideoTranscoder::Result{} : KwVideoTranscoder::Run(options);
    // Covers on faces that found no face in the whole video answer as the photo export does, and the
    // video goes nowhere.
    if (result.outcome == KwVideoTranscoder::Outcome::Success && renderer &&
        renderer->GetFaceScanCount() == 0) {
        QFile::remove(path.GetQString());
        result.outcome = KwVideoTranscoder::Outcome::Failure;
        result.error = StillPhotoRenderer::FaceScanFailureText(0);
    }

    if (result.outcome == KwVideoTranscoder::Outcome::Success) {
        if (sourceCreated != 0) {
            if (snapshot.keepCreated)
                (void)KwFileSetDate(path, sourceCreated,
                                    'C'); // the file keeps today's dates where the file system refuses
            if (snapshot.keepModified) (void)KwFileSetDate(path, sourceCreated, 'M');
        }
    } else if (result.outcome == KwVideoTranscoder::Outcome::Cancelled) {
        watermarkingStatus.EndWorkCancel();
    } else if (snapshot.sourcePath.isEmpty() || result.sourceUnreadable) {
        watermarkingStatus.EndWorkFailure(KwStr(KwLocalize(QStringLiteral("EXPORT > VIDEO-ERROR-01"))));
    } else if (IsWriteSpaceError(result.systemError)) {
        // The output's disk is full (or read-only): the message names its folder.
        watermarkingStatus.SetRelatedFile(path);
        watermarkingStatus.EndWorkFailure(result.systemError);
    } else {
        watermarkingStatus.EndWorkFailure(
            KwStr(result.error.isEmpty() ? QStringLiteral("Failed to watermark video") : result.error));
    }

    watermarker.reset();
    renderer.reset();
    preparer.reset();
    exportInstagramVideo = false;
    // A batch goes on after its video: the batch's own completion ends batch mode.
    KwAsyncOnMainAndWait("video export", [&] {
        KwUIProgressPage::Dismiss(false);
        if (canvasView) {
            canvasView->SetCatalystExportBusy(false);
            canvasView->ShowProgressWheel(false);
        }
    });

    // The photo library keeps its own copy; an Instagram hand-off still needs the file.
    if (snapshot.toLibrary && watermarkingStatus.IsSuccess() && !watermarkingStatus.IsCancel()) {
        KwStatus saving;
        if (KwMediaAssets::SaveAssetToLibrary(path, KwStr(kUTTypeMovie), KwStr(snapshot.album), &saving)) {
            if (!snapshot.toInstagram) QFile::remove(path.GetQString());
        } else if (saving.IsFailure()) {
            // The saving's own step, code and folder: a full library disk is named, not the watermarking.
            watermarkingStatus.EndWorkFailure(saving);
        } else {
            const char* key =
                QFile::exists(path.GetQString()) ? "EXPORT > VIDEO-ERROR-05" : "EXPORT > VIDEO-ERROR-03";
            watermarkingStatus.EndWorkFailure(KwStr(KwLocalize(QString::fromLatin1(key))));
        }
    }

    const bool ok = watermarkingStatus.IsSuccess() && !watermarkingStatus.IsCancel();
    if (ownUnit && ok && watermarkingStatus.IsRunning()) watermarkingStatus.EndWorkSuccess();
    return ok;
}
