#pragma once

#include "core/KwGeometry.h"
#include "core/KwStr.h"
#include "imaging/KwImage.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

class KwAVMetadata;
class KwImageMetadata;

// The facts of one media item that text tokens show, taken for that item. The shell takes one for
// its current item whenever a text is expanded on the main thread, and the export takes one for the
// item it exports before its background work begins, so an export never reads the main page while
// the user moves on to another item.
//
// The metadata objects belong to the snapshot (the export hands in clones); expansion may store a
// place text in the image metadata. Texts that the information panels make (orientation name, file
// date, resolution) are taken as they are; a null text shows as the not-available word.
struct WatermarkItemSnapshot
{
    bool hasMainPage = false;    // false: no item at all (empty metadata, no facts)
    bool isVideo = false;        // the item is a video
    double createdTime = 0;      // creation date, seconds since 2001; 0: none (tokens use now)
    float width = 0, height = 0; // working size in pixels (an active crop's output size)
    QString fileName;            // null: none
    int32_t fileSize = 0;        // bytes
    double videoDuration = 0;    // seconds
    int32_t index = 0;           // the item's index in the media set
    QString orientationName;     // "%ORNT"
    QString fileCreatedDateStr;  // "%FDAT", without the time-ago addition
    QString dpiStr;              // "%RESO"
    std::shared_ptr<KwImageMetadata> imageMetadata; // null: an empty one is used
    std::shared_ptr<KwAVMetadata> videoMetadata;    // null: an empty one is used

    // The fields of the active metadata watermark, taken on the main thread with the item
    // (WatermarkStore::TakeMetadataWatermarkTags). Unset: expansion reads the store itself, which it
    // may only do on the main thread.
    struct RightsTags
    {
        KwStr author, copyright, comments, keywords;
    };
    std::optional<RightsTags> metadataWatermarkTags;
};

// What the watermark pictures and text tokens ask of the application shell and the canvas, beside
// WatermarkServices. The upper layers install their implementation at
// start-up, on the main thread; tests install fakes. Every service has a safe default.
class WatermarkItemServices
{
public:
    virtual ~WatermarkItemServices() = default;

    // --- Application shell ---
    // A snapshot of the main page's current item; the default has no main page.
    virtual std::shared_ptr<WatermarkItemSnapshot> TakeCurrentItemSnapshot()
    {
        return std::make_shared<WatermarkItemSnapshot>();
    }
    // The setting ShellSettingsTable::kRetinaPreview (default on): pictures at the screen scale.
    virtual bool IsRetinaMode() { return true; }
    // Plays the interface error sound 'UIer', even when interface sounds are turned off.
    virtual void PlayErrorSound() {}

    // --- Canvas ---
    // The size of the canvas's image view in the canvas's coordinates; 0 by 0 without one.
    virtual KwGSize GetCanvasImageSize() { return KwGSize{0, 0}; }
    // Asks the canvas to reload its watermarks (a place name arrived); called on the main queue.
    virtual void ReloadCanvasWatermarks() {}
};

// The installed services; a default object until Install is called with another. Install takes no
// ownership; null restores the default.
WatermarkItemServices& GetWatermarkItemServices();
void InstallWatermarkItemServices(WatermarkItemServices* services);
