#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <atomic>

class KwBitmap;
class KwImage;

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
// The canvas's frame inside a widget of the size: 21 points from the sides and the bottom, 29 from the top
// (at least one point wide and high).
QRectF CanvasFrame(QSizeF widget);

// The pixel size a photo of the size takes in the box: shrunk to fit, never enlarged, at least 1 x 1.
QSize FittedPixelSize(QSize photo, QSize box);
// The photo of an image file's bytes, upright, for a canvas of box pixels: decoded at the smallest
// reduced size that still covers the photo fitted into the box (JPEG's DCT scaling), into photo at the
// scale (pixels per point). False when the bytes decode to nothing.
[[nodiscard]] bool DecodePreview(const QByteArray& bytes, QSize box, float scale, KwBitmap& photo);
// The same from a picture of the photo decoded already (upright, reduced, of a photo of photoPixels):
// false when it is smaller than the photo fitted into the box, so that it would show less sharp than a
// decode of the file.
[[nodiscard]] bool LoadDecodedPreview(const KwImage& decoded, QSize photoPixels, QSize box, float scale,
                                      KwBitmap& photo);
// The JPEG file's EXIF thumbnail, upright, when it has the photo's proportions (within 2 %); null when
// there is none or it was made for another shape (black bars).
QImage DecodeExifThumbnail(const QByteArray& bytes);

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
