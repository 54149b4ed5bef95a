#pragma once

#include "model/WatermarkItemServices.h"
#include "model/WatermarkServices.h"

// What the watermark model asks of the application: the main page's current item and editing state,
// the settings record, and the canvas's drag state, image view size and reload (gCanvasView). Installed by
// KwShell_Install.
class ShellWatermarkServices final : public WatermarkServices
{
public:
    float GetImageWidth() override;
    float GetImageHeight() override;
    double GetEditedWatermarkId() override;
    void SetEditedWatermarkId(double id) override;
    float GetSignatureScanContrast() override;
    bool IsCanvasTracking() override;
};

class ShellWatermarkItemServices final : public WatermarkItemServices
{
public:
    // The main page's current item; metadata objects are the page's own. Main thread.
    std::shared_ptr<WatermarkItemSnapshot> TakeCurrentItemSnapshot() override;
    bool IsRetinaMode() override;
    void PlayErrorSound() override;
    // The canvas's image layer (else the canvas itself) in the canvas's coordinates.
    KwGSize GetCanvasImageSize() override;
    void ReloadCanvasWatermarks() override;
};
