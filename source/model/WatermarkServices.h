#pragma once

#include "WatermarkSettingsTable.h"

#include "core/KwStr.h"

#include <QtCore/QByteArray>

class Watermark;

// What the watermark model asks of the upper subsystems (application shell, canvas, list and editors).
// They install their implementation at start-up, on the main thread, before the store is made; tests
// install fakes. Every service has a safe default, so the store works on its own.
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
    // The setting WatermarkSettingsTable::kSignatureScanContrast.
    virtual float GetSignatureScanContrast();
    // The setting WatermarkSettingsTable::kHiddenTextDefaultPassword: the password of hidden text that gives
    // none; its default is kHiddenTextDefaultPassword.
    virtual KwStr GetHiddenTextDefaultPassword();
    static constexpr const char* kHiddenTextDefaultPassword =
        WatermarkSettingsTable::kHiddenTextDefaultPassword.defaultValue;

    // --- Canvas ---
    // True while the canvas tracks a drag: the store then saves nothing (the end of the drag saves).
    virtual bool IsCanvasTracking() { return false; }
};

// The installed services; a default object until Install is called with another. Install takes no
// ownership; null restores the default.
WatermarkServices& GetWatermarkServices();
void InstallWatermarkServices(WatermarkServices* services);
