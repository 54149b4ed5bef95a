/*
 * Turns raw cover settings into a ready editing panel and works out the height such a panel needs.
 * The settings pass through CleanValues first, so the panel starts from a region inside the photo
 * and from known mode, placement and shape numbers. Nothing is kept between calls: afterwards the
 * panel alone holds the values and reports changes through the callback it was given.
 */
#include "RedactionControlsFactory.h"

#include "RedactionControls.h"

#include <QtWidgets/QLayout>

#include <algorithm>
#include <cmath>

namespace {

// std::clamp passes NaN through, so this must run before a clamp. Infinity also becomes 0, not the
// nearest limit.
double Finite(double value)
{
    return std::isfinite(value) ? value : 0;
}

double CleanSize(double value)
{
    return std::max(0.01, std::clamp(Finite(value), 0.0, 1.0));
}

} // namespace

RedactionControlsValues RedactionControlsFactory::CleanValues(const QRectF& region, int64_t mode,
                                                              int64_t placement, double strength,
                                                              const QColor& color, int64_t shape,
                                                              double rotation)
{
    RedactionControlsValues values;
    // The rectangle as its accessors read it: a negative width or height counts from the other edge.
    const double minX = std::min(region.x(), region.x() + region.width());
    const double minY = std::min(region.y(), region.y() + region.height());
    const double width = CleanSize(std::abs(region.width()));
    const double height = CleanSize(std::abs(region.height()));
    // The size is settled first and the corner then gives way to it: x 0.9 with width 0.3 moves to
    // 0.7, so the cover keeps its width and ends at the photo's edge.
    const double x = std::min(std::clamp(Finite(minX), 0.0, 1.0), 1 - width);
    const double y = std::min(std::clamp(Finite(minY), 0.0, 1.0), 1 - height);
    values.region = QRectF(x, y, width, height);

    values.placement =
        placement == RedactionControlsValues::PLACEMENT_EYES   ? RedactionControlsValues::PLACEMENT_EYES
        : placement == RedactionControlsValues::PLACEMENT_FACE ? RedactionControlsValues::PLACEMENT_FACE
                                                               : RedactionControlsValues::PLACEMENT_MANUAL;
    switch (mode) {
    case RedactionControlsValues::MODE_BLUR:
    case RedactionControlsValues::MODE_PIXELATE: values.mode = mode; break;
    // Glasses need the eyes placement; with another one they become a solid cover.
    case RedactionControlsValues::MODE_GLASSES:
        values.mode = placement == RedactionControlsValues::PLACEMENT_EYES
                          ? RedactionControlsValues::MODE_GLASSES
                          : RedactionControlsValues::MODE_SOLID;
        break;
    default: values.mode = RedactionControlsValues::MODE_SOLID;
    }
    values.strength = std::clamp(Finite(strength), 0.0, 1.0);
    values.color = color;
    // An unknown shape becomes a rectangle, although the struct's own default is rounded.
    values.shape = shape == RedactionControlsValues::SHAPE_ROUNDED ? RedactionControlsValues::SHAPE_ROUNDED
                   : shape == RedactionControlsValues::SHAPE_OVAL  ? RedactionControlsValues::SHAPE_OVAL
                                                                   : RedactionControlsValues::SHAPE_RECTANGLE;
    values.rotation = std::clamp(Finite(rotation), -180.0, 180.0);
    return values;
}

QWidget* RedactionControlsFactory::makeController(const QRectF& region, int64_t mode, int64_t placement,
                                                  double strength, const QColor& color, int64_t shape,
                                                  double rotation, RedactionControlsChange onChange,
                                                  QWidget* parent)
{
    // Without a parent the caller owns the panel and must delete it.
    auto* panel = new RedactionControls(
        CleanValues(region, mode, placement, strength, color, shape, rotation), std::move(onChange), parent);
    panel->setAutoFillBackground(false);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    return panel;
}

int RedactionControlsFactory::heightForController(const QWidget* controller, int width)
{
    const auto* panel = qobject_cast<const RedactionControls*>(controller);
    // A null controller or another kind of widget fails the cast and gives 0.
    if (!panel || !panel->layout()) return 0;
    QLayout* layout = panel->layout();
    // Applies pending layout changes first, so rows just shown or hidden count in the height.
    layout->activate();
    if (layout->hasHeightForWidth()) return layout->totalHeightForWidth(width);
    return layout->totalSizeHint().height();
}
