#pragma once

#include <QtCore/QSizeF>
#include <QtGui/QImage>

class QPainter;
struct RedactionWatermark;

// Draws covers. Stateless: may run on any thread, one call per painter at a time.
class RedactionRenderer
{
public:
    // Draws the cover into a painter that spans the whole canvas: its coordinates have the origin at the
    // canvas's top-left corner, y downward, one unit per canvas unit, over a device exactly canvasSize
    // large. Draws the manual region, or one cover per detected face for an automatic cover (none
    // without faces); nothing when the cover is not selected. The source picture (the photo or frame
    // being covered, may be null) feeds Pixelate and Blur; it is never changed. The painter's state is
    // the same afterwards.
    //
    // Answers false, drawing nothing, when the cover or the canvas size holds a number that is not
    // finite: the caller then knows that nothing covers what should be hidden.
    [[nodiscard]] static bool Render(QPainter* context, QSizeF canvasSize,
                                     const RedactionWatermark& watermark, const QImage& sourceImage);
};
