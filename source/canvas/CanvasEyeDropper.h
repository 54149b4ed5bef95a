#pragma once

// The colour picker's eyedropper as the canvas gestures see it. While it is on, touches on the canvas pick
// colours through the magnifying glass instead of moving watermarks: the picker reads the colour from the
// process's loupe (KwUIMagnifyingGlass::Shared()->GetPickedColor()) on each tick. The colour picker page
// installs itself while it exists (CanvasEyeDropper_Install); tests install fakes. The default is never
// on and does nothing.
class CanvasEyeDropper
{
public:
    virtual ~CanvasEyeDropper() = default;

    // True while the colour picker page exists and its eyedropper is on.
    virtual bool IsInEyeDropperMode() { return false; }
    // Takes the loupe's picked colour and writes it live into the edited watermark.
    virtual void TickEyeDropperMode() {}
    // Leaves the eyedropper; commit applies the picked colour (when the point lies over the canvas) and
    // saves the store.
    virtual void ExitEyeDropperMode(bool commit) {}
};

// The installed eyedropper, else the default. Install takes no ownership (main thread); null restores
// the default.
CanvasEyeDropper& GetCanvasEyeDropper();
void CanvasEyeDropper_Install(CanvasEyeDropper* eyeDropper);
