/*
 * Strokes a dashed outline round the photo on a see-through widget. The owner places it with
 * Layout and reveals it with SetAlpha, and both schedule a repaint. The colour is looked up while
 * painting and nothing here watches the crop or memory state, so a change of either shows at the
 * next repaint.
 */
#include "CanvasOutlineView.h"

#include "CanvasPhotoDisplay.h"
#include "CanvasView.h"

#include "model/WatermarkKind.h"
#include "model/WatermarkStore.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

CanvasOutlineView::CanvasOutlineView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void CanvasOutlineView::SetAlpha(float value)
{
    alpha = std::clamp(value, 0.0f, 1.0f);
    update();
}

QColor CanvasOutlineView::GetColor() const
{
    const bool cropActive =
        gWatermarkStore && gWatermarkStore->FindLastActiveWatermark(WatermarkDrawing::Crop) != nullptr;
    return CanvasPhotoDisplay::OutlineColor(gCanvasView && gCanvasView->IsOutOfMemory(), cropActive);
}

void CanvasOutlineView::Layout(QWidget* canvas, const QRectF& imageFrame, bool canvasHidden)
{
    setVisible(!canvasHidden);
    QRectF frame = imageFrame;
    // The frame arrives in canvas coordinates and needs no shift when the canvas is the parent.
    // Otherwise mapTo requires the parent to be an ancestor of the canvas.
    if (canvas && parentWidget() && parentWidget() != canvas)
        frame.translate(QPointF(canvas->mapTo(parentWidget(), QPoint(0, 0))));
    frame.adjust(-4, -4, 4, 4);
    setGeometry(frame.toAlignedRect());
    raise();
    update();
}

void CanvasOutlineView::paintEvent(QPaintEvent*)
{
    if (!(alpha > 0)) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha);
    QPen pen(GetColor(), 6);
    // Dashes of 12 on and 8 off, in points (Qt counts dashes in pen widths).
    pen.setDashPattern({12.0 / 6, 8.0 / 6});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    // The path follows the widget's edge, which clips the outer half of the pen: about 3 points
    // show, within the 4 that Layout adds.
    path.addRoundedRect(QRectF(rect()), 2.5, 2.5);
    painter.drawPath(path);
}
