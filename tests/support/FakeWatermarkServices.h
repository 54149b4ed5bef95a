#pragma once

#include "model/WatermarkServices.h"

// Services of the shell and canvas as the model's tests need them; installed for the
// life of the object.
class FakeWatermarkServices : public WatermarkServices
{
public:
    FakeWatermarkServices() { InstallWatermarkServices(this); }
    ~FakeWatermarkServices() override { InstallWatermarkServices(nullptr); }

    float imageWidth = 0, imageHeight = 0;
    double editedId = 0;
    int refreshCount = 0;
    bool tracking = false;
    KwStr password = KwStr(kHiddenTextDefaultPassword);

    float GetImageWidth() override { return imageWidth; }
    float GetImageHeight() override { return imageHeight; }
    double GetEditedWatermarkId() override { return editedId; }
    void SetEditedWatermarkId(double id) override { editedId = id; }
    void RefreshEditedWatermark() override { ++refreshCount; }
    bool IsCanvasTracking() override { return tracking; }
    KwStr GetHiddenTextDefaultPassword() override { return password; }
};
