#pragma once

#include "KwLayer.h"

#include <QtCore/QList>

// A layer that fills its bounds with a colour gradient: along the line from the start to the end point
// (axial), or in circles around the start point reaching the end point (radial). Points are unit
// coordinates of the bounds (top centre to bottom centre by default); the colours are spread evenly
// unless locations (0..1, one per colour) are given.
class KwGradientLayer : public KwLayer
{
    Q_OBJECT

public:
    enum class Type
    {
        Axial,
        Radial
    };

    const QList<QColor>& GetColors() const { return colors_; }
    void SetColors(const QList<QColor>& colors);
    const QList<qreal>& GetLocations() const { return locations_; }
    void SetLocations(const QList<qreal>& locations);
    QPointF GetStartPoint() const { return startPoint_; }
    void SetStartPoint(const QPointF& point);
    QPointF GetEndPoint() const { return endPoint_; }
    void SetEndPoint(const QPointF& point);
    Type GetType() const { return type_; }
    void SetType(Type type);

    void Draw(QPainter& painter) const override;

private:
    QList<QColor> colors_;
    QList<qreal> locations_;
    QPointF startPoint_{0.5, 0};
    QPointF endPoint_{0.5, 1};
    Type type_ = Type::Axial;
};
