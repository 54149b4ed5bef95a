#pragma once

#include "MediaInfoPanel.h"

#include <atomic>
#include <cstdint>
#include <memory>

class QSlider;

// The information page of the current video, opened by its page name "VideoInfoPanel". Three tabs: 0
// file, 1 video (sizes, compression, duration, dimensions, megapixels, orientation, camera, codec, the
// preview-time slider, frame rate, frames) and 2 rights. Moving the slider grabs the video's frame at
// that time on a worker, debounced: every move pushes the grab 0.13 s out and each move's task waits
// 0.14 s, so only a slider that rests grabs a frame.
class VideoInfoPanel : public MediaInfoPanel
{
    Q_OBJECT

public:
    // The largest 32-bit float: no grab is due.
    static constexpr double kNoFrameChange = 3.4028234663852886e38;

    explicit VideoInfoPanel(QWidget* parent = nullptr);
    ~VideoInfoPanel() override;

    // The integer part of frame rate x duration (0 for values that are not finite or not positive).
    static long long GetFrameCount(double frameRate, double duration);
    // 4 bytes a pixel for every frame.
    static long long GetUncompressedSize(float width, float height, long long frames);
    // The chosen preview time; the main page resets it when it clears its item.
    static double GetPreviewFrameTime();
    static void ResetPreviewFrame();
    // How many frames the slider grabbed in this run (the debounce lets one through per rest).
    static int GetGrabCount();

    void OnShowPage() override;
    void OnShowedPage() override;
    void OnHidePage() override;
    void OnTabSelected() override;

    void InitPreviewTimeControls();
    void UpdatePreviewTimeControls();
    void OnPreviewTimeSliderDown();
    void OnPreviewTimeSliderUp();
    void OnPreviewTimeSlider();

    QSlider* GetPreviewTimeSlider() const { return previewTimeSlider; }
    QLabel* GetPreviewTimeLabel() const { return previewTimeField; }

protected:
    void BuildRows() override;

private:
    KwUILabel* durationField = nullptr;
    KwUILabel* frameRateField = nullptr;
    KwUILabel* numFramesField = nullptr;
    KwUILabel* codecField = nullptr;
    QSlider* previewTimeSlider = nullptr;
    QLabel* previewTimeField = nullptr;
    std::shared_ptr<std::atomic<double>> previewFrameChangeTime;
    std::shared_ptr<std::atomic<uint64_t>> previewFrameMove;
};
