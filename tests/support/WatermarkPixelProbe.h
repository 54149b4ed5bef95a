#pragma once

#include "model/Watermark.h"

#include <QtGui/QColor>
#include <QtGui/QRgb>

#include <cstdlib>

// Helpers of the tests that probe rendered watermarks: a pixel near a colour, and a record drawn plainly
// (opaque, unturned, unshadowed, untiled, unmirrored, pinned where its position says).
inline bool IsNearColour(QRgb pixel, const QColor& colour, int tolerance = 40)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

inline void MakePlain(Watermark* record)
{
    record->opacity = 1;
    record->angle = 0;
    record->shadow = false;
    record->tile = false;
    record->hFlip = record->vFlip = false;
    record->horPinAuto = record->verPinAuto = false;
}
