/*
 * Holds a path with its fill and stroke settings and paints them on demand. The setters store a
 * value, most through Assign, while SetPath and SetLineWidth call Changed themselves. Draw reads
 * the stored state without altering it and builds its pen anew each time through StrokePen.
 * GetDrawingExtent uses the same width and mitre limit, so a change to how strokes are drawn must
 * be matched there.
 */
#include "KwShapeLayer.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPathStroker>

void KwShapeLayer::SetPath(const QPainterPath& path)
{
    path_ = path; // paths compare only roughly: any new one is taken
    Changed();
}

void KwShapeLayer::SetFillColor(const QColor& color)
{
    Assign(fillColor_, color);
}

void KwShapeLayer::SetFillRule(Qt::FillRule rule)
{
    Assign(fillRule_, rule);
}

void KwShapeLayer::SetStrokeColor(const QColor& color)
{
    Assign(strokeColor_, color);
}

void KwShapeLayer::SetLineWidth(qreal width)
{
    // A negative width is ignored and the old one stays; 0 is accepted and turns the stroke off in
    // Draw.
    if (lineWidth_ == width || width < 0) return;
    lineWidth_ = width;
    Changed();
}

void KwShapeLayer::SetLineDashPattern(const QList<qreal>& pattern)
{
    Assign(dashPattern_, pattern);
}

void KwShapeLayer::SetLineDashPhase(qreal phase)
{
    Assign(dashPhase_, phase);
}

void KwShapeLayer::SetLineCap(Qt::PenCapStyle cap)
{
    Assign(lineCap_, cap);
}

void KwShapeLayer::SetLineJoin(Qt::PenJoinStyle join)
{
    Assign(lineJoin_, join);
}

void KwShapeLayer::SetMiterLimit(qreal limit)
{
    Assign(miterLimit_, limit);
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
    // Also keeps the divisions below away from a zero width.
    if (total > 0 && width > 0) {
        QList<qreal> scaled;
        for (qreal length : pattern) scaled.append(std::max<qreal>(0, length) / width);
        // With width 2, pattern 6, 4, 2 becomes 3, 2, 1 and is then doubled to 3, 2, 1, 3, 2, 1; a
        // phase of 3 becomes 1.5.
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
        // The layer's fill rule replaces the one the path carries, on a copy since Draw is const.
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
    // Width 4 and limit 10 give a reach of 2 * 10 + 1 = 21 on each side, added even when no stroke
    // colour is set.
    return GetBounds().united(path_.boundingRect().adjusted(-reach, -reach, reach, reach));
}
