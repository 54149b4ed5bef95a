/*
 * Hosts a layer tree in a widget and paints it through KwLayerRenderer, on screen in paintEvent
 * and into an image in RenderArea. The root's change handler calls update(), so a change to the
 * tree leads to a later paintEvent. FitRoot ties the root's geometry to the widget's; the
 * constructor and resizeEvent call it.
 */
#include "KwLayerView.h"

#include "platform/KwLayerRenderer.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

KwLayerView::KwLayerView(QWidget* parent) : QWidget(parent), root_(KwLayer::Create())
{
    root_->SetName(QStringLiteral("ROOT"));
    root_->SetChangeHandler([this] { update(); });
    FitRoot();
}

KwLayerView::~KwLayerView()
{
    // Owners elsewhere may keep the tree: it must not call back into a destroyed widget.
    root_->SetChangeHandler({});
}

KwLayer* KwLayerView::LayerAt(const QPointF& point) const
{
    return root_->HitTest(point);
}

QImage KwLayerView::RenderArea(const QRectF& area, qreal scale) const
{
    if (!area.isValid() || !std::isfinite(scale) || scale <= 0) return QImage();
    // Rounded up to keep a partly covered pixel at the edge: 10.2 by 5 points at scale 1.5 gives
    // 16 by 8 pixels.
    const QSize size(std::max(1, int(std::ceil(area.width() * scale))),
                     std::max(1, int(std::ceil(area.height() * scale))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // With the ratio set the painter works in points, so the shift below is in widget coordinates.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    painter.translate(-area.topLeft());
    KwLayerRenderer::Render(painter, *root_);
    painter.end();
    return image;
}

void KwLayerView::paintEvent(QPaintEvent*)
{
    // A window moved to another screen changes the ratio without a resize: asks for one more paint.
    root_->SetContentsScale(devicePixelRatioF());
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    KwLayerRenderer::Render(painter, *root_);
}

void KwLayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitRoot();
}

void KwLayerView::FitRoot()
{
    root_->SetAnchorPoint(QPointF(0.5, 0.5));
    root_->SetBounds(QRectF(0, 0, width(), height()));
    // The anchor is the middle, so a 200 by 100 widget needs position (100, 50).
    root_->SetPosition(QPointF(width() / 2.0, height() / 2.0));
    root_->SetContentsScale(devicePixelRatioF());
}
