/*
 * Builds a Qt gradient from the colours and unit points and fills the layer's bounds with it. The
 * stops are made afresh on each Draw, so no derived state has to follow the setters.
 */
#include "KwGradientLayer.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>

#include <cmath>

void KwGradientLayer::SetColors(const QList<QColor>& colors)
{
    Assign(colors_, colors);
}

void KwGradientLayer::SetLocations(const QList<qreal>& locations)
{
    Assign(locations_, locations);
}

void KwGradientLayer::SetStartPoint(const QPointF& point)
{
    Assign(startPoint_, point);
}

void KwGradientLayer::SetEndPoint(const QPointF& point)
{
    Assign(endPoint_, point);
}

void KwGradientLayer::SetType(Type type)
{
    Assign(type_, type);
}

void KwGradientLayer::Draw(QPainter& painter) const
{
    const QRectF bounds = GetBounds();
    if (colors_.isEmpty() || bounds.isEmpty()) return;
    // Maps a unit point into the bounds: in (0, 0, 200, 100) the point (0.5, 1) becomes (100,
    // 100).
    const auto unit = [&bounds](QPointF p) {
        return QPointF(bounds.x() + p.x() * bounds.width(), bounds.y() + p.y() * bounds.height());
    };
    const QPointF start = unit(startPoint_), end = unit(endPoint_);
    QGradientStops stops;
    // Locations count only when there is one per colour. Otherwise three colours land at 0, 0.5
    // and 1, and a single one at 0, which avoids a division by zero.
    const bool located = locations_.size() == colors_.size();
    for (qsizetype i = 0; i < colors_.size(); ++i) {
        const qreal at = located               ? locations_[i]
                         : colors_.size() == 1 ? 0
                                               : qreal(i) / qreal(colors_.size() - 1);
        stops.append({std::clamp<qreal>(at, 0, 1), colors_[i]});
    }
    // The stable sort keeps colours that share a location in list order.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
    if (type_ == Type::Radial) {
        // The radius is measured after the mapping, so the rings stay circular in oblong bounds.
        QRadialGradient gradient(start, std::hypot(end.x() - start.x(), end.y() - start.y()));
        gradient.setStops(stops);
        painter.fillRect(bounds, gradient);
    } else {
        QLinearGradient gradient(start, end);
        gradient.setStops(stops);
        painter.fillRect(bounds, gradient);
    }
}
