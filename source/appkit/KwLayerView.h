#pragma once

#include "platform/KwLayer.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

// A widget that shows a layer tree: its root layer always fills the widget (bounds at the origin with
// the widget's size, placed at its centre) and is drawn by KwLayerRenderer whenever a layer of the tree
// changes. Its contents scale follows the widget's device pixel ratio. Layers added under the root are
// placed in widget coordinates.
class KwLayerView : public QWidget
{
    Q_OBJECT

public:
    explicit KwLayerView(QWidget* parent = nullptr);
    ~KwLayerView() override;

    const KwLayerRef& GetRootLayer() const { return root_; }
    // The deepest visible layer at a point of the widget, or null.
    KwLayer* LayerAt(const QPointF& point) const;
    // The layer tree's picture of an area of the widget (points) at the scale (device pixels per point):
    // premultiplied, transparent where no layer draws; only the area is drawn.
    QImage RenderArea(const QRectF& area, qreal scale) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitRoot();

    KwLayerRef root_;
};
