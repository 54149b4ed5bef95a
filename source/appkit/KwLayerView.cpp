#include "KwLayerView.h"

#include "platform/KwLayerRenderer.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>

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
    root_->SetPosition(QPointF(width() / 2.0, height() / 2.0));
    root_->SetContentsScale(devicePixelRatioF());
}
