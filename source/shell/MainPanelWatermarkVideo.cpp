#include "MainPanel.h"

#include "AppSettingsPanel.h"
#include "ExportActivityProvider.h"
#include "VideoExportJob.h"

#include "canvas/CanvasView.h"
#include "canvas/StillPhotoLayerBuilder.h"
#include "core/KwAsyncQueue.h"
#include "core/KwFilePath.h"
#include "core/KwFileType.h"
#include "core/KwLocalize.h"
#include "core/KwStr.h"
#include "media/KwMediaAssets.h"
#include "media/KwVideoTranscoder.h"
#include "widgets/KwUIProgressPage.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cmath>
#include <memory>

namespace {

// The progress page's look for a video export: cancel button, time labels and the bar.
constexpr uint32_t kVideoProgressFlags = 0xFC20;
// An Instagram copy ends at the first frame at or after this time.
constexpr double kInstagramVideoSeconds = 54;

// Where the export goes, taken on the main thread.
struct VideoExportRoute
{
    QString sourcePath;
    bool toInstagram = false;
    bool toLibrary = false;
    QString album;
};

VideoExportRoute TakeRoute(const QUrl& movie)
{
    VideoExportRoute route;
    route.sourcePath = movie.isLocalFile() ? movie.toLocalFile() : QString();
    route.toInstagram = ExportActivityProvider::DoesPostToInstagram();
    route.toLibrary =
        ExportActivityProvider::DoesSaveToLibrary(ExportActivityProvider::GetLastActivityId()) ||
        route.toInstagram;
    if (route.toLibrary) route.album = AppSettingsPanel::GetExportFolderName();
    return route;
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

    VideoExportRoute route;
    VideoExportRequest request;
    float savedWidth = 0, savedHeight = 0;
    KwAsyncOnMainAndWait("video export", [&] {
        route = TakeRoute(importedMovieUrl);
        request.settings = VideoExportJob_TakeSettings();
        // An Instagram copy has its working size cut while the export runs.
        exportInstagramVideo = didPickVideo && route.toInstagram;
        if (canvasView) canvasView->SetCatalystExportBusy(true);
        KwUIProgressPage::Present(KwLocalize(QStringLiteral("EXPORT > VIDEO-WAIT")), kVideoProgressFlags);
        savedWidth = imageWidth;
        savedHeight = imageHeight;
    });

    request.sourcePath = route.sourcePath;
    request.snapshotFor = [&](QSize upright, QSize* working) {
        // The item's size is the frames' as they really are; the working size follows from it (a crop's
        // output size, the Instagram cut). The records are copied with that size set, and put back at
        // once: the canvas on the screen is left as it is.
        std::shared_ptr<const StillPhotoSnapshot> still;
        KwAsyncOnMainAndWait("video export", [&] {
            imageWidth = float(upright.width());
            imageHeight = float(upright.height());
            *working = QSize(int(std::lround(GetImageWidth())), int(std::lround(GetImageHeight())));
            still = std::make_shared<const StillPhotoSnapshot>(StillPhotoLayerBuilder_TakeSnapshot());
            imageWidth = savedWidth;
            imageHeight = savedHeight;
        });
        return still;
    };
    if (route.toInstagram) request.stopAtSeconds = kInstagramVideoSeconds;
    request.isCancelled = [this] { return closing_ || KwUIProgressPage::DidCancel(); };
    request.progress = [](double fraction) { KwUIProgressPage::SetProgress(float(fraction)); };
    request.finalizing = [] {
        KwUIProgressPage::SetFinalizingMessage(KwLocalize(QStringLiteral("EXPORT > VIDEO-FINALIZING")));
    };
    request.frameHook = [](int frame) { gVideoExportFrameHook.Get()(frame); };

    const KwVideoTranscoder::Result result = route.sourcePath.isEmpty()
                                                 ? KwVideoTranscoder::Result{}
                                                 : VideoExportJob_Run(request, path.GetQString());

    if (result.outcome == KwVideoTranscoder::Outcome::Cancelled) {
        watermarkingStatus.EndWorkCancel();
    } else if (result.outcome == KwVideoTranscoder::Outcome::Success) {
    } else if (route.sourcePath.isEmpty() || result.sourceUnreadable) {
        watermarkingStatus.EndWorkFailure(KwStr(KwLocalize(QStringLiteral("EXPORT > VIDEO-ERROR-01"))));
    } else if (IsWriteSpaceError(result.systemError)) {
        // The output's disk is full (or read-only): the message names its folder.
        watermarkingStatus.SetRelatedFile(path);
        watermarkingStatus.EndWorkFailure(result.systemError);
    } else {
        watermarkingStatus.EndWorkFailure(
            KwStr(result.error.isEmpty() ? QStringLiteral("Failed to watermark video") : result.error));
    }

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
    if (route.toLibrary && watermarkingStatus.IsSuccess() && !watermarkingStatus.IsCancel()) {
        KwStatus saving;
        if (KwMediaAssets::SaveAssetToLibrary(path, KwStr(kUTTypeMovie), KwStr(route.album), &saving)) {
            if (!route.toInstagram) QFile::remove(path.GetQString());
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
