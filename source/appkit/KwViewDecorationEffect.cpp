#include "KwViewDecorationEffect.h"

#include "KwViewProps.h"

#include "platform/KwLayerRenderer.h"

#include <QtCore/QPointer>

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>
#include <algorithm>

KwViewDecorationEffect::KwViewDecorationEffect(QWidget* view, const KwLayerRef& layer)
    : QGraphicsEffect(view), view(view), layer(layer)
{
    setObjectName(QStringLiteral("KwViewDecorationEffect"));
}

bool KwViewDecorationEffect::ShowsAnything(const KwLayer& layer)
{
    if (layer.GetBorderWidth() > 0 && layer.GetBorderColor().alpha() > 0) return true;
    if (layer.HasShadow() || layer.GetMask() || !layer.GetContents().isNull()) return true;
    if (layer.GetMasksToBounds() && layer.GetCornerRadius() > 0) return true;
    for (const KwLayerRef& sub : layer.GetSublayers())
        if (!sub->IsHidden()) return true;
    return false;
}

std::function<void()> KwViewDecorationEffect::ChangeHandler(QWidget* view, const KwLayerRef& layer)
{
    QPointer<QWidget> target(view);
    std::weak_ptr<KwLayer> weak = layer;
    return [target, weak] {
        if (target) Sync(target, weak.lock());
    };
}

void KwViewDecorationEffect::Sync(QWidget* view, const KwLayerRef& layer)
{
    if (!view || !layer) return;
    auto* effect = qobject_cast<KwViewDecorationEffect*>(view->graphicsEffect());
    if (!ShowsAnything(*layer)) {
        if (effect) {
            view->setGraphicsEffect(nullptr);
            KwViewProps::ApplyAlpha(view, KwViewProps::Alpha(view)); // the opacity effect again
        }
        return;
    }
    if (!effect) {
        effect = new KwViewDecorationEffect(view, layer);
        view->setGraphicsEffect(effect); // takes the place of an opacity effect: the alpha is drawn here
    }
    effect->Refresh();
}

void KwViewDecorationEffect::Refresh()
{
    const KwLayerRef root = layer.lock();
    const QRectF newExtent = root ? KwLayerRenderer::GetRenderExtent(*root) : QRectF();
    if (newExtent != extent) {
        extent = newExtent;
        updateBoundingRect();
    }
    update();
}

QRectF KwViewDecorationEffect::boundingRectFor(const QRectF& rect) const
{
    // The rectangle comes in whatever space the caller uses: the extent is added as margins around the
    // bounds. Strokes and soft edges may reach a little beyond what the layers state.
    const KwLayerRef root = layer.lock();
    if (!root || extent.isNull()) return rect;
    const QRectF bounds = root->GetBounds();
    const qreal left = std::min<qreal>(0, extent.left() - bounds.left());
    const qreal top = std::min<qreal>(0, extent.top() - bounds.top());
    const qreal right = std::max<qreal>(0, extent.right() - bounds.right());
    const qreal bottom = std::max<qreal>(0, extent.bottom() - bounds.bottom());
    return rect.adjusted(left - 2, top - 2, right + 2, bottom + 2);
}

void KwViewDecorationEffect::draw(QPainter* painter)
{
    const KwLayerRef root = layer.lock();
    if (!root) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    QImage contents = pixmap.toImage();
    contents.setDevicePixelRatio(pixmap.devicePixelRatio());
    // A picture the layer holds itself (KwApp_SetViewImage) lies over the view's painting.
    const QImage own = root->GetContents();
    if (!own.isNull()) {
        QPainter over(&contents);
        over.setRenderHint(QPainter::SmoothPixmapTransform);
        over.translate(root->GetBounds().topLeft() * -1);
        over.drawImage(root->GetContentsRect(), own);
    }

    // The view's painting is the layer's contents while it is drawn; the change this makes to the
    // layer is no change of the view.
    const KwContentsGravity gravity = root->GetContentsGravity();
    root->SetChangeHandler({});
    root->SetContents(contents);
    root->SetContentsGravity(KwContentsGravity::Resize);
    painter->save();
    if (!view->isWindow()) painter->setOpacity(painter->opacity() * KwViewProps::Alpha(view));
    painter->translate(QPointF(offset) - root->GetBounds().topLeft());
    KwLayerRenderer::RenderInContext(*painter, *root);
    painter->restore();
    root->SetContents(own);
    root->SetContentsGravity(gravity);
    root->SetChangeHandler(ChangeHandler(view, root));
}
