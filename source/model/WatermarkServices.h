#pragma once

#include "PhotoFilter.h"

#include "core/KwStr.h"

#include <QtCore/QByteArray>

class Watermark;

// What the watermark model asks of other subsystems. The upper ones (application shell, canvas, list and
// editors) and the parts of the model that are not built yet (pictures, photo filters, clip-art
// catalogue) install their implementation at start-up, on the main thread, before the store is made;
// tests install fakes. Every service has a safe default, so the store works on its own.
class WatermarkServices
{
public:
    virtual ~WatermarkServices() = default;

    // --- Application shell ---
    // The working image size: an active crop's output size, else the current photo's pixel size; 0
    // without a photo.
    virtual float GetImageWidth() { return 0; }
    virtual float GetImageHeight() { return 0; }
    // The id of the watermark being edited; 0 for none.
    virtual double GetEditedWatermarkId() { return 0; }
    virtual void SetEditedWatermarkId(double id) {}
    // Asks the shell to refresh its edited watermark after the store's records changed.
    virtual void RefreshEditedWatermark() {}
    // The defaults read the application's settings file ("AppSettings" in the shared data root, else in
    // Documents; section "Settings") at each call, until the shell installs its own settings.
    // The setting "signatureScanContrast" (0.74 when missing or not a number from 0 to 1).
    virtual float GetSignatureScanContrast();
    // The setting "hiddenTextDefaultPassword": the password of hidden text that gives none; its default
    // is kHiddenTextDefaultPassword.
    virtual KwStr GetHiddenTextDefaultPassword();
    static constexpr const char* kHiddenTextDefaultPassword = "TESSARO VEIL-PRINT!";

    // --- Canvas ---
    // True while the canvas tracks a drag: the store then saves nothing (the end of the drag saves).
    virtual bool IsCanvasTracking() { return false; }

    // --- Clip-art catalogue ---
    struct ClipArtFacts
    {
        double id = 0;
        KwStr name;
        float scale0 = 0; // base scale
        float pieceWidth = 0, pieceHeight = 0;
    };
    // The catalogue item with the id; false when there is none.
    // The defaults ask the clip-art catalogue (ClipArtStore.h).
    virtual bool FindClipArtById(double id, ClipArtFacts* facts);
    // The first item whose name equals the name ignoring case; false when there is none.
    virtual bool FindClipArtByName(const KwStr& name, ClipArtFacts* facts);
    // The first border frame of the catalogue (an item outside every folder); false when there is none.
    virtual bool FindFirstBorderFrame(ClipArtFacts* facts);

    // --- Photo filters ---
    // A copy of the system filter of that name; false when the catalogue lacks it. The default asks the
    // filter catalogue (SystemPhotoFilters.h).
    virtual bool GetSystemFilter(const KwStr& name, PhotoFilter* filter);
    // The "filter" file of a filter watermark: its bytes, and the filter read back from them. Without a
    // filter codec the store writes and reads no filter files. The default is the filter record of
    // PhotoFilter (Save and Load).
    virtual bool HasFilterCodec() { return true; }
    virtual QByteArray EncodeFilter(const PhotoFilter& filter);
    virtual bool DecodeFilter(const QByteArray& bytes, PhotoFilter* filter);

    // --- Pictures ---
    // Removes the picture of a picture-bearing record before it is deleted. The default removes the
    // picture files ("image.*", "thumb.*" and the record's own picture name) from the record's folder.
    virtual void RemoveWatermarkPicture(Watermark* record);
};

// The installed services; a default object until Install is called with another. Install takes no
// ownership; null restores the default.
WatermarkServices& GetWatermarkServices();
void InstallWatermarkServices(WatermarkServices* services);
