#pragma once

#include "core/KwGeometry.h"

#include <QtCore/QString>

class QWidget;

// What the canvas asks of the main page beside the watermark model's services (the working image size
// and the edited watermark id are WatermarkServices', the export state and the retina setting
// WatermarkItemServices'). The shell installs its main page at start-up (CanvasMainPage_Install); tests
// install fakes. The default stands for a main page that shows a photo, loads nothing, has no inspector
// and no view of its own (the canvas's window stands in for it), with the loupe at its usual zoom.
class CanvasMainPage
{
public:
    virtual ~CanvasMainPage() = default;

    // True when the current media item is a video.
    virtual bool DidPickVideo() { return false; }
    // True while the current item's picture is being prepared for the canvas.
    virtual bool IsLoadingPhoto() { return false; }
    // The current photo's pixel size (each side falling back to the canvas's size when not positive).
    virtual KwGSize GetRealImageSize() { return KwGSize{0, 0}; }
    // The file the canvas shows for the current item; empty without one.
    virtual QString GetPreviewImageFilePath() { return QString(); }
    // The id of the watermark the inspector shows live; 0 when it shows none.
    virtual double GetInspectorLiveWatermarkId() { return 0; }
    // Places the pin icon at the edited watermark's pinned corner; pop adds the pop animation.
    virtual void UpdatePinIcon(bool pop) {}
    // Refreshes the main page's controls.
    virtual void UpdateUI() {}
    // The main page's view: the space of finger positions and of the magnifying glass; null for none.
    virtual QWidget* GetView() { return nullptr; }
    // The magnifying glass's zoom setting.
    virtual float GetMagnifyingGlassZoomLevel() { return 3; }
};

// The installed main page, else the default. Install takes no ownership (main thread); null restores the
// default.
CanvasMainPage& GetCanvasMainPage();
void CanvasMainPage_Install(CanvasMainPage* page);
