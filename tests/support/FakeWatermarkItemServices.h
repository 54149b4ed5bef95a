#pragma once

#include "model/WatermarkItemServices.h"
#include "model/WatermarkStore.h"

#include <functional>
#include <map>
#include <memory>

// The shell, canvas and catalogue as the picture and token tests need them; installed for the life of
// the object.
class FakeWatermarkItemServices : public WatermarkItemServices
{
public:
    FakeWatermarkItemServices() { InstallWatermarkItemServices(this); }
    ~FakeWatermarkItemServices() override { InstallWatermarkItemServices(nullptr); }

    std::shared_ptr<WatermarkItemSnapshot> current = std::make_shared<WatermarkItemSnapshot>();
    bool watermarking = false;
    bool retina = true;
    int errorSounds = 0;
    int reloads = 0;
    KwGSize canvasSize{0, 0};
    std::map<double, KwGSize> clipArtSizes;
    std::function<KwImage(double, KwGSize, char)> clipArtThumbnail;

    std::shared_ptr<WatermarkItemSnapshot> TakeCurrentItemSnapshot() override { return current; }
    bool IsWatermarking() override { return watermarking; }
    bool IsRetinaMode() override { return retina; }
    void PlayErrorSound() override { ++errorSounds; }
    KwGSize GetCanvasImageSize() override { return canvasSize; }
    void ReloadCanvasWatermarks() override { ++reloads; }
    bool GetClipArtSize(double id, KwGSize* size) override
    {
        auto it = clipArtSizes.find(id);
        if (it == clipArtSizes.end()) return false;
        *size = it->second;
        return true;
    }
    KwImage GetClipArtThumbnail(double id, KwGSize size, char letter) override
    {
        return clipArtThumbnail ? clipArtThumbnail(id, size, letter) : KwImage();
    }
};
