/*
 * Answers the watermark model by reading gMainPanel, gCanvasView and AppSettingsPanel at the
 * moment of the call, with no cached state. Either global may be null, and the methods then give
 * zero, false or an empty snapshot, or do nothing.
 */
#include "ShellWatermarkServices.h"

#include "AppSettingsPanel.h"
#include "MainPanel.h"

#include "appkit/KwAppSound.h"
#include "canvas/CanvasView.h"
#include "core/KwMainThread.h"
#include "media/ImageInfoPanel.h"

float ShellWatermarkServices::GetImageWidth()
{
    // Zero stands both for no main page and for a page without media, so a caller must not divide
    // by it unchecked.
    return gMainPanel && gMainPanel->HasMediaToWatermark() ? gMainPanel->GetImageWidth() : 0;
}

float ShellWatermarkServices::GetImageHeight()
{
    return gMainPanel && gMainPanel->HasMediaToWatermark() ? gMainPanel->GetImageHeight() : 0;
}

double ShellWatermarkServices::GetEditedWatermarkId()
{
    return gMainPanel ? gMainPanel->editedWatermarkId : 0;
}

void ShellWatermarkServices::SetEditedWatermarkId(double id)
{
    if (!gMainPanel) return;
    gMainPanel->editedWatermarkId = id;
    // A watermark chosen on the canvas: the docked editor follows it.
    gMainPanel->ScheduleInspectorFollow();
}

float ShellWatermarkServices::GetSignatureScanContrast()
{
    return AppSettingsPanel::GetSignatureScanContrast();
}

bool ShellWatermarkServices::IsCanvasTracking()
{
    return gCanvasView && gCanvasView->IsTracking();
}

std::shared_ptr<WatermarkItemSnapshot> ShellWatermarkItemServices::TakeCurrentItemSnapshot()
{
    KW_ASSERT_MAIN_THREAD();
    // Made before the page is tested, so the caller gets an object even without a page;
    // hasMainPage is set only past that test.
    auto item = std::make_shared<WatermarkItemSnapshot>();
    MainPanel* page = gMainPanel;
    if (!page) return item;
    item->hasMainPage = true;
    item->isVideo = page->DidPickVideo();
    item->createdTime = page->GetImageFileCreatedDate();
    const KwGSize size = page->GetImageSize();
    item->width = size.width;
    item->height = size.height;
    item->fileName = page->GetImageFileName();
    item->fileSize = page->GetImageFileSize();
    item->videoDuration = page->GetVideoDuration();
    // A negative index is reported as 0.
    item->index = std::max(0, int(page->currPhotoIndex));
    // The same texts as the information pages show.
    item->orientationName =
        MediaInfoPanel::GetOrientationNameOf(page->GetImageOrientation(), page->GetRealImageSize());
    item->fileCreatedDateStr = MediaInfoPanel::GetDateStr(page->GetImageFileCreatedDate(), false);
    item->dpiStr = ImageInfoPanel::GetDPIStrOf(page->GetImageMetadata());
    // The results are dropped: the calls stand for their effect on the page, so they stay ahead of
    // the two field reads below.
    page->GetImageMetadata();
    page->GetVideoMetadata();
    item->imageMetadata = page->currPhotoMetadata;
    item->videoMetadata = page->currVideoMetadata;
    return item;
}

bool ShellWatermarkItemServices::IsRetinaMode()
{
    return AppSettingsPanel::IsRetinaMode();
}

void ShellWatermarkItemServices::PlayErrorSound()
{
    KwApp_PlaySound(KwSoundCode("UIer"), true);
}

KwGSize ShellWatermarkItemServices::GetCanvasImageSize()
{
    if (!gCanvasView) return KwGSize{0, 0};
    // Without an image layer the default QSizeF counts as empty, as does a frame with one side at
    // zero, such as 0 x 300; the canvas's own size is then used.
    QSizeF size = gCanvasView->GetImageLayer() ? gCanvasView->GetImageLayer()->GetFrame().size() : QSizeF();
    if (size.isEmpty()) size = gCanvasView->size();
    return KwGSize{float(size.width()), float(size.height())};
}

void ShellWatermarkItemServices::ReloadCanvasWatermarks()
{
    if (gCanvasView) gCanvasView->ReloadWatermarks();
}
