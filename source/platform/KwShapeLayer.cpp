#include "KwShapeLayer.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPathStroker>

void KwShapeLayer::SetPath(const QPainterPath& path)
{
    path_ = path;
    Changed();
}

void KwShapeLayer::SetFillColor(const QColor& color)
{
    if (fillColor_ == color) return;
    fillColor_ = color;
    Changed();
}

void KwShapeLayer::SetFillRule(Qt::FillRule rule)
{
    if (fillRule_ == rule) return;
    fillRule_ = rule;
    Changed();
}

void KwShapeLayer::SetStrokeColor(const QColor& color)
{
    if (strokeColor_ == color) return;
    strokeColor_ = color;
    Changed();
}

void KwShapeLayer::SetLineWidth(qreal width)
{
    if (lineWidth_ == width || width < 0) return;
    lineWidth_ = width;
    Changed();
}

void KwShapeLayer::SetLineDashPattern(const QList<qreal>& pattern)
{
    dashPattern_ = pattern;
    Changed();
}

void KwShapeLayer::SetLineDashPhase(qreal phase)
{
    if (dashPhase_ == phase) return;
    dashPhase_ = phase;
    Changed();
}

void KwShapeLayer::SetLineCap(Qt::PenCapStyle cap)
{
    if (lineCap_ == cap) return;
    lineCap_ = cap;
    Changed();
}

void KwShapeLayer::SetLineJoin(Qt::PenJoinStyle join)
{
    if (lineJoin_ == join) return;
    lineJoin_ = join;
    Changed();
}

void KwShapeLayer::SetMiterLimit(qreal limit)
{
    if (miterLimit_ == limit) return;
    miterLimit_ = limit;
    Changed();
}

namespace {

// Qt measures dashes in pen widths; the layer in points. A pattern of nothing but zeros is solid.
QPen StrokePen(const QColor& color, qreal width, const QList<qreal>& pattern, qreal phase,
               Qt::PenCapStyle cap, Qt::PenJoinStyle join, qreal miterLimit)
{
    QPen pen(color, width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(miterLimit);
    qreal total = 0;
    for (qreal length : pattern) total += std::max<qreal>(0, length);
    if (total > 0 && width > 0) {
        QList<qreal> scaled;
        for (qreal length : pattern) scaled.append(std::max<qreal>(0, length) / width);
        if (scaled.size() % 2) scaled += scaled; // Qt wants pairs of dash and gap
        pen.setDashPattern(scaled);
        pen.setDashOffset(phase / width);
    }
    return pen;
}

} // namespace

void KwShapeLayer::Draw(QPainter& painter) const
{
    if (path_.isEmpty()) return;
    if (fillColor_.isValid() && fillColor_.alpha() > 0) {
        QPainterPath filled = path_;
        filled.setFillRule(fillRule_);
        painter.fillPath(filled, fillColor_);
    }
    if (strokeColor_.isValid() && strokeColor_.alpha() > 0 && lineWidth_ > 0)
        painter.strokePath(path_, StrokePen(strokeColor_, lineWidth_, dashPattern_, dashPhase_, lineCap_,
                                            lineJoin_, miterLimit_));
}

QRectF KwShapeLayer::GetDrawingExtent() const
{
    if (path_.isEmpty()) return GetBounds();
    // Mitred corners may reach out by half the width times the mitre limit.
    const qreal reach = lineWidth_ / 2 * std::max<qreal>(1, miterLimit_) + 1;
    return GetBounds().united(path_.boundingRect().adjusted(-reach, -reach, reach, reach));
}
