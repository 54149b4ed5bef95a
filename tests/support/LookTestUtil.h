#pragma once

// Helpers of the tests that look at rendered pages.

#include <QtGui/QColor>

// The relative luminance of a colour (sRGB weights).
inline double Luminance(QColor c)
{
    return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}
