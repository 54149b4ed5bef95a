/*
 * Lets code that knows only the abstract KwMediaInfoHost query the current item and drive the
 * canvas. The class declares no fields of its own, so it keeps no copy of the item that could fall
 * behind the page. Each method overrides one of the interface and the class is final, so a
 * signature changed on one side alone stops the build.
 */
#pragma once

#include "media/KwMediaInfoHost.h"

// What the information pages ask of the main page (gMainPanel) and its canvas. Installed by
// KwShell_Install.
class ShellMediaInfoHost final : public KwMediaInfoHost
{
public:
    bool HasMainPage() override;
    QString GetImageFileName() override;
    QString GetImageFileAltName() override;
    QString GetImageFilePath() override;
    int64_t GetMediaAssetType(QString* description) override;
    double GetImageFileCreatedDate() override;
    double GetImageFileModifiedDate() override;
    int32_t GetImageFileSize() override;
    int32_t GetImageOrientation() override;
    KwGSize GetRealImageSize() override;
    bool DidPickVideo() override;
    double GetVideoDuration() override;
    KwImageMetadata* GetImageMetadata() override;
    KwAVMetadata* GetVideoMetadata() override;
    QString GetVideoFramePath() override;
    void CloseAll() override;
    void PlayFeedbackSound(int32_t type) override;
    bool DecodeTextFromJpegFile(const char* path, const char* password, char* text, int size) override;
    void ShowVideoPreviewImage(const KwImage& image) override;
    void RevealCanvas(QWidget* view) override;
    void UnRevealCanvas() override;
    void SetCanvasTracking(bool on) override;
    void ShowCanvasProgressWheel(bool show) override;
    void ClearCanvasImage() override;
};
