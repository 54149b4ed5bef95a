/*
 * Relays questions about the current item, and orders for the window, to gMainPanel, and drives
 * the canvas through gCanvasView. Each call tests the pointer it uses, so a null one turns a query
 * into a neutral answer and an order into nothing. The two pointers are tested separately: canvas
 * orders still work without a main panel.
 */
#include "ShellMediaInfoHost.h"

#include "MainPanel.h"

#include "canvas/CanvasView.h"
#include "media/KwMediaAssets.h"

bool ShellMediaInfoHost::HasMainPage()
{
    return gMainPanel != nullptr;
}

QString ShellMediaInfoHost::GetImageFileName()
{
    return gMainPanel ? gMainPanel->GetImageFileName() : QString();
}

QString ShellMediaInfoHost::GetImageFileAltName()
{
    return gMainPanel ? gMainPanel->GetImageFileAltName() : QString();
}

QString ShellMediaInfoHost::GetImageFilePath()
{
    return gMainPanel ? gMainPanel->GetImageFilePath() : QString();
}

int64_t ShellMediaInfoHost::GetMediaAssetType(QString* description)
{
    // The base class supplies the answer without a panel, including whatever it does with
    // description.
    if (!gMainPanel) return KwMediaInfoHost::GetMediaAssetType(description);
    return gMainPanel->GetMediaAssetType(description);
}

double ShellMediaInfoHost::GetImageFileCreatedDate()
{
    return gMainPanel ? gMainPanel->GetImageFileCreatedDate() : 0;
}

double ShellMediaInfoHost::GetImageFileModifiedDate()
{
    return gMainPanel ? gMainPanel->GetImageFileModifiedDate() : 0;
}

int32_t ShellMediaInfoHost::GetImageFileSize()
{
    return gMainPanel ? gMainPanel->GetImageFileSize() : 0;
}

int32_t ShellMediaInfoHost::GetImageOrientation()
{
    // The fallback is -1, unlike the 0 used for size and dates, so it stays distinct from an
    // orientation of 0.
    return gMainPanel ? gMainPanel->GetImageOrientation() : -1;
}

KwGSize ShellMediaInfoHost::GetRealImageSize()
{
    return gMainPanel ? gMainPanel->GetRealImageSize() : KwGSize{0, 0};
}

bool ShellMediaInfoHost::DidPickVideo()
{
    return gMainPanel && gMainPanel->DidPickVideo();
}

double ShellMediaInfoHost::GetVideoDuration()
{
    return gMainPanel ? gMainPanel->GetVideoDuration() : 0;
}

KwImageMetadata* ShellMediaInfoHost::GetImageMetadata()
{
    // Null without a panel, so callers must test the pointer before using it.
    return gMainPanel ? gMainPanel->GetImageMetadata() : nullptr;
}

KwAVMetadata* ShellMediaInfoHost::GetVideoMetadata()
{
    return gMainPanel ? gMainPanel->GetVideoMetadata() : nullptr;
}

QString ShellMediaInfoHost::GetVideoFramePath()
{
    // The current item's own file, and only while that item is a video: never another item of the set.
    if (!gMainPanel || !gMainPanel->DidPickVideo()) return QString();
    KwMediaAssets* assets = gMainPanel->GetPickedMediaAssets();
    const int index = gMainPanel->GetWatermarkedPhotoIndex();
    // The order matters: the null test guards the count, and the range test guards IsVideo. With 3
    // assets, indexes 0 to 2 go on, while -1 or 3 gives an empty path, as does a photo at a valid
    // index.
    if (!assets || index < 0 || index >= assets->GetNumberOfAssets() || !assets->IsVideo(index))
        return QString();
    return assets->GetFilePath(index).GetQString();
}

void ShellMediaInfoHost::CloseAll()
{
    if (gMainPanel) gMainPanel->CloseAll();
}

void ShellMediaInfoHost::PlayFeedbackSound(int32_t type)
{
    if (gMainPanel) gMainPanel->PlayFeedbackSound(type);
}

bool ShellMediaInfoHost::DecodeTextFromJpegFile(const char* path, const char* password, char* text, int size)
{
    // Without a panel this is false and text is left unwritten, so read the buffer only after
    // true.
    return gMainPanel && gMainPanel->DecodeTextFromJpegFile(path, password, text, size);
}

void ShellMediaInfoHost::ShowVideoPreviewImage(const KwImage& image)
{
    if (gMainPanel) gMainPanel->ShowVideoPreviewImage(image);
}

void ShellMediaInfoHost::RevealCanvas(QWidget* view)
{
    if (gMainPanel) gMainPanel->RevealCanvas(view);
}

void ShellMediaInfoHost::UnRevealCanvas()
{
    if (gMainPanel) gMainPanel->UnRevealCanvas();
}

void ShellMediaInfoHost::SetCanvasTracking(bool on)
{
    if (gCanvasView) gCanvasView->SetTracking(on);
}

void ShellMediaInfoHost::ShowCanvasProgressWheel(bool show)
{
    if (gCanvasView) gCanvasView->ShowProgressWheel(show);
}

void ShellMediaInfoHost::ClearCanvasImage()
{
    // Clearing means setting a default-constructed image.
    if (gCanvasView) gCanvasView->SetImage(KwImage());
}
