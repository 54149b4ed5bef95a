#pragma once

#include "model/ExportRun.h"
#include "model/WatermarkItemServices.h"
#include "model/WatermarkStore.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>

// The shell and canvas as the picture and token tests need them; installed for the life of
// the object.
class FakeWatermarkItemServices : public WatermarkItemServices
{
public:
    FakeWatermarkItemServices() { InstallWatermarkItemServices(this); }
    ~FakeWatermarkItemServices() override
    {
        SetExporting(false);
        InstallWatermarkItemServices(nullptr);
    }

    // Holds the program's export run (ExportRun) as an export would, or ends it.
    void SetExporting(bool on)
    {
        if (on && exportRun == 0) exportRun = ExportRun::TryBegin();
        if (!on) ExportRun::End(std::exchange(exportRun, 0));
    }

    std::shared_ptr<WatermarkItemSnapshot> current = std::make_shared<WatermarkItemSnapshot>();
    uint64_t exportRun = 0;
    bool retina = true;
    int errorSounds = 0;
    int reloads = 0;
    KwGSize canvasSize{0, 0};

    std::shared_ptr<WatermarkItemSnapshot> TakeCurrentItemSnapshot() override { return current; }
    bool IsRetinaMode() override { return retina; }
    void PlayErrorSound() override { ++errorSounds; }
    KwGSize GetCanvasImageSize() override { return canvasSize; }
    void ReloadCanvasWatermarks() override { ++reloads; }
};
