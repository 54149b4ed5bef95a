#include "CanvasPhotoDisplay.h"

#include <algorithm>
#include <cmath>

namespace CanvasPhotoDisplay {

void EnsureFrameOffsets(float offsets[4])
{
    if (offsets[1] != 0) return;
    offsets[0] = 20;
    offsets[1] = 30;
    offsets[2] = 20;
    offsets[3] = 50;
}

QRectF CanvasRect(const float offsets[4], QSizeF screen, double statusBarHeight)
{
    const double top = offsets[1] + statusBarHeight;
    return QRectF(offsets[0], top, screen.width() - offsets[0] - offsets[2],
                  screen.height() - top - offsets[3]);
}

QRectF ImageViewFrame(QSizeF photoSize, QSizeF canvasSize, bool hasPicture, double pictureAspect)
{
    QRectF rect(QPointF(0, 0), photoSize);
    if (photoSize.width() > 0 && photoSize.height() > 0) {
        const double factor =
            std::min({1.0, canvasSize.width() / photoSize.width(), canvasSize.height() / photoSize.height()});
        rect.setSize(photoSize * factor);
    }
    if (hasPicture)
        rect.moveTopLeft(
            QPointF((canvasSize.width() - rect.width()) / 2, (canvasSize.height() - rect.height()) / 2));
    const double fitted = rect.height() > 0 ? rect.width() / rect.height() : 0;
    if (hasPicture && pictureAspect > 0.01 && fitted > 0.01 && std::fabs(pictureAspect - fitted) > 0.02) {
        if (pictureAspect < fitted) {
            const double width = pictureAspect * rect.height();
            rect.translate((rect.width() - width) / 2, 0);
            rect.setWidth(width);
        } else {
            const double height = rect.width() / pictureAspect;
            rect.translate(0, (rect.height() - height) / 2);
            rect.setHeight(height);
        }
    }
    return rect;
}

QColor OutlineColor(bool outOfMemory, bool cropActive)
{
    if (outOfMemory) return QColor(255, 32, 5, 179);
    if (cropActive) return QColor(17, 130, 2, 179);
    return QColor(112, 170, 255, 179);
}

} // namespace CanvasPhotoDisplay

bool CanvasRenderRequests::Request()
{
    if (count_.load() > 1) return false;
    ++count_;
    return true;
}

bool CanvasRenderRequests::BeginTask()
{
    if (count_.load() > 1) {
        --count_;
        return false;
    }
    return true;
}

void CanvasRenderRequests::EndTask()
{
    if (count_.load() > 0) --count_;
}
