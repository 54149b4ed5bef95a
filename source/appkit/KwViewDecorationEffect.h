#pragma once

#include "platform/KwLayer.h"

#include <QtWidgets/QGraphicsEffect>

// Shows the layer of a view (KwApp_GetViewLayer) on the view: the view's own painting becomes the
// layer's contents, and the layer's shadow, corner clipping, visible sublayers (dashed borders, edge
// lines, patterns, rings), border and mask are drawn as the layer tree draws them, at the view's alpha.
// A widget holds one graphics effect, so this one also shows the alpha that KwViewProps keeps.
//
// The view's layer tree calls Sync on every change: the effect is installed while the layer shows
// anything (a border, a shadow, a mask, a clipped corner or a visible sublayer) and removed (the alpha
// handed back to KwViewProps) when it shows nothing. Main thread only.
class KwViewDecorationEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    KwViewDecorationEffect(QWidget* view, const KwLayerRef& layer);

    // Installs, refreshes or removes the effect of the view for its layer.
    static void Sync(QWidget* view, const KwLayerRef& layer);
    // The change handler of a view's layer: Sync.
    static std::function<void()> ChangeHandler(QWidget* view, const KwLayerRef& layer);
    // Whether the layer shows anything beyond the view's own painting.
    static bool ShowsAnything(const KwLayer& layer);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    void Refresh();

    QWidget* view;
    std::weak_ptr<KwLayer> layer;
    QRectF extent;
};
