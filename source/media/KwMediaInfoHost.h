#pragma once

#include "core/KwGeometry.h"
#include "core/KwService.h"
#include "imaging/KwImage.h"

#include <QtCore/QString>

#include <cstdint>

class KwAVMetadata;
class KwImageMetadata;
class QWidget;

// What the information pages (MediaInfoPanel, ImageInfoPanel, VideoInfoPanel) ask of the main page and
// its canvas: the facts of the current item and a few commands. The shell installs its main page's
// answers (gMediaInfoHost); the default answers as a process without a main page: no item, N/A facts,
// commands that do nothing. Main thread only.
class KwMediaInfoHost
{
public:
    virtual ~KwMediaInfoHost() = default;

    // Whether there is a main page at all.
    virtual bool HasMainPage() { return false; }
    virtual QString GetImageFileName() { return {}; }
    virtual QString GetImageFileAltName() { return {}; }
    virtual QString GetImageFilePath() { return {}; }
    // Type code in the low 32 bits, the item's flag word in the high 32 bits; the short type
    // description through the argument. -1 without a main page.
    virtual int64_t GetMediaAssetType(QString* description)
    {
        if (description) description->clear();
        return -1;
    }
    // Seconds since 2001; 0: none.
    virtual double GetImageFileCreatedDate() { return 0; }
    virtual double GetImageFileModifiedDate() { return 0; }
    virtual int32_t GetImageFileSize() { return 0; }
    // Image orientation code (0..7), -1 unknown.
    virtual int32_t GetImageOrientation() { return -1; }
    virtual KwGSize GetRealImageSize() { return {0, 0}; }
    virtual bool DidPickVideo() { return false; }
    virtual double GetVideoDuration() { return 0; }
    // The current item's metadata; null without a main page. Owned by the main page.
    virtual KwImageMetadata* GetImageMetadata() { return nullptr; }
    virtual KwAVMetadata* GetVideoMetadata() { return nullptr; }
    // The file of the picked set's first item when the set holds a video; empty otherwise.
    virtual QString GetVideoFramePath() { return {}; }

    // Closes every page over the main page.
    virtual void CloseAll() {}
    // 8 success, 9 failure.
    virtual void PlayFeedbackSound(int32_t type) { (void)type; }
    // The hidden text of a JPEG file, NUL-terminated into the buffer; false when none was found.
    virtual bool DecodeTextFromJpegFile(const char* path, const char* password, char* text, int size)
    {
        (void)path, (void)password, (void)text, (void)size;
        return false;
    }
    // The video's frame as the picture watermarks are previewed on.
    virtual void ShowVideoPreviewImage(const KwImage& image) { (void)image; }
    virtual void RevealCanvas(QWidget* view) { (void)view; }
    virtual void UnRevealCanvas() {}
    // The canvas: tracking mode, its progress wheel, and clearing its picture.
    virtual void SetCanvasTracking(bool on) { (void)on; }
    virtual void ShowCanvasProgressWheel(bool show) { (void)show; }
    virtual void ClearCanvasImage() {}
};

extern KwService<KwMediaInfoHost*> gMediaInfoHost;
