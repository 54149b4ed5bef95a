#pragma once

#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <cstdint>
#include <functional>

class QWidget;

// The values of a cover's editing panel, in the numberings that cross its interface:
// mode 0 solid, 1 blur, 2 pixelate, 3 glasses; placement 0 manual, 1 eyes, 2 face;
// shape 0 rounded, 1 rectangle, 2 oval. The region is in fractions of the photo, top-left origin.
struct RedactionControlsValues
{
    enum Mode : int64_t
    {
        MODE_SOLID = 0,
        MODE_BLUR = 1,
        MODE_PIXELATE = 2,
        MODE_GLASSES = 3,
    };
    enum Placement : int64_t
    {
        PLACEMENT_MANUAL = 0,
        PLACEMENT_EYES = 1,
        PLACEMENT_FACE = 2,
    };
    enum Shape : int64_t
    {
        SHAPE_ROUNDED = 0,
        SHAPE_RECTANGLE = 1,
        SHAPE_OVAL = 2,
    };

    QRectF region{0, 0, 0.01, 0.01};
    int64_t mode = MODE_SOLID;
    int64_t placement = PLACEMENT_MANUAL;
    double strength = 0;
    QColor color;
    int64_t shape = SHAPE_ROUNDED;
    double rotation = 0;

    bool operator==(const RedactionControlsValues&) const = default;
};

// Called once for every change the user makes, with all values as they are after it.
using RedactionControlsChange =
    std::function<void(const QRectF& region, int64_t mode, int64_t placement, double strength,
                       const QColor& color, int64_t shape, double rotation)>;

// Makes the editing panel of a cover (RedactionControls). Keeps nothing.
class RedactionControlsFactory
{
public:
    RedactionControlsFactory() = delete;

    // A new panel showing the values, cleaned (CleanValues); onChange is told of every change.
    static QWidget* makeController(const QRectF& region, int64_t mode, int64_t placement, double strength,
                                   const QColor& color, int64_t shape, double rotation,
                                   RedactionControlsChange onChange, QWidget* parent = nullptr);
    // The height the panel needs at the width, rounded up to a whole point; 0 for any other widget.
    static int heightForController(const QWidget* controller, int width);

    // The values as the panel shows them: sizes 0.01 to 1, the region inside the photo, strength 0 to 1,
    // rotation -180 to 180 (anything not finite becomes 0), unknown numbers replaced, and glasses only
    // with the eyes placement.
    static RedactionControlsValues CleanValues(const QRectF& region, int64_t mode, int64_t placement,
                                               double strength, const QColor& color, int64_t shape,
                                               double rotation);
};
