#pragma once

#include "KwLayer.h"

#include <QtCore/QList>

// A layer that draws a path: filled with the fill colour by its fill rule, then stroked with the
// stroke colour, line width, dash pattern (lengths in points, starting the dash phase into the
// pattern), caps, joins and mitre limit. A path in the layer's coordinates; an invalid colour draws no
// fill or stroke. The fill is opaque black and the stroke none by default.
class KwShapeLayer : public KwLayer
{
    Q_OBJECT
    Q_PROPERTY(qreal lineDashPhase READ GetLineDashPhase WRITE SetLineDashPhase)
    Q_PROPERTY(QColor fillColor READ GetFillColor WRITE SetFillColor)
    Q_PROPERTY(QColor strokeColor READ GetStrokeColor WRITE SetStrokeColor)
    Q_PROPERTY(qreal lineWidth READ GetLineWidth WRITE SetLineWidth)

public:
    const QPainterPath& GetPath() const { return path_; }
    void SetPath(const QPainterPath& path);
    QColor GetFillColor() const { return fillColor_; }
    void SetFillColor(const QColor& color);
    // Qt::OddEvenFill is the even-odd rule, Qt::WindingFill the non-zero rule (the default).
    Qt::FillRule GetFillRule() const { return fillRule_; }
    void SetFillRule(Qt::FillRule rule);
    QColor GetStrokeColor() const { return strokeColor_; }
    void SetStrokeColor(const QColor& color);
    qreal GetLineWidth() const { return lineWidth_; }
    void SetLineWidth(qreal width);
    const QList<qreal>& GetLineDashPattern() const { return dashPattern_; } // empty: solid
    void SetLineDashPattern(const QList<qreal>& pattern);
    qreal GetLineDashPhase() const { return dashPhase_; }
    void SetLineDashPhase(qreal phase);
    Qt::PenCapStyle GetLineCap() const { return lineCap_; }
    void SetLineCap(Qt::PenCapStyle cap);
    Qt::PenJoinStyle GetLineJoin() const { return lineJoin_; }
    void SetLineJoin(Qt::PenJoinStyle join);
    qreal GetMiterLimit() const { return miterLimit_; }
    void SetMiterLimit(qreal limit);

    void Draw(QPainter& painter) const override;
    QRectF GetDrawingExtent() const override;

private:
    QPainterPath path_;
    QColor fillColor_{0, 0, 0};
    Qt::FillRule fillRule_ = Qt::WindingFill;
    QColor strokeColor_;
    qreal lineWidth_ = 1;
    QList<qreal> dashPattern_;
    qreal dashPhase_ = 0;
    Qt::PenCapStyle lineCap_ = Qt::FlatCap;
    Qt::PenJoinStyle lineJoin_ = Qt::MiterJoin;
    qreal miterLimit_ = 10;
};
