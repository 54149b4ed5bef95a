#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>

#include <atomic>

// The arithmetic of the canvas's photo display, apart from any view: where the photo sits on the canvas,
// the colour of the dashed outline round it, and the re-render requests of the photo.
namespace CanvasPhotoDisplay {

// The canvas margins (left, top, right, bottom): when the top one is 0, all four become 20, 30, 20, 50.
void EnsureFrameOffsets(float offsets[4]);
// The canvas's rectangle on a screen of the size below a status bar of the height, inside the margins.
QRectF CanvasRect(const float offsets[4], QSizeF screen, double statusBarHeight);
// The image view's frame for a photo of the size on a canvas of the size: fitted, shrunk but never
// enlarged; centred when there is a picture; then brought to the picture's own aspect ratio (width over
// height) when that and the fitted one are both above 0.01 and differ by more than 0.02.
QRectF ImageViewFrame(QSizeF photoSize, QSizeF canvasSize, bool hasPicture, double pictureAspect);
// The outline's colour: red after a photo that could not be prepared, green while a crop is active, light
// blue otherwise; alpha 0.7.
QColor OutlineColor(bool outOfMemory, bool cropActive);

} // namespace CanvasPhotoDisplay

// The pending re-renders of the canvas photo: one may run and one wait; a waiting request makes the task
// before it skip its work, so the newest request is the one rendered. Request on the main thread, the
// tasks on the render queue.
class CanvasRenderRequests
{
public:
    // True when the request is taken (queue its task); false when two are pending already.
    bool Request();
    // At the start of a task: true when it should render; false when a newer request waits behind it (the
    // task is then over).
    bool BeginTask();
    // At the end of a task that rendered.
    void EndTask();
    int Pending() const { return count_.load(); }
    void Reset() { count_ = 0; }

private:
    std::atomic<int> count_{0};
};
