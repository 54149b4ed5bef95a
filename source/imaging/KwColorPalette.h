#pragma once

#include "KwImage.h"

#include <QtGui/QColor>

class KwBitmap;

// The main colours of an image as a palette: the most frequent colours that lie far enough apart, topped
// up with lighter and darker variants when the image has too few of them, ordered as a palette
// (saturated colours by hue, then greys from light to dark). The colour picker fills its palette row
// with them.
class KwColorPalette
{
public:
    // Fills up to count entries of colours with opaque colours and answers how many it filled (0 to
    // count). When count is at least 1, colours is given and the bitmap is valid, the first count entries
    // are first made invalid (no colour). Transparent pixels (alpha below 32) take no part; others count
    // with their stored, premultiplied values. A bitmap larger than 120 pixels on a side is analysed from
    // a copy shrunk to fit 120 x 120 pixels.
    static int GetColorPalette(KwBitmap& bitmap, int count, QColor* colours);
    // The same for an image, loaded at its own size. Answers 0 and leaves colours alone when the image
    // or colours are missing or count is below 1.
    static int GetImageColorPalette(const KwImage& image, int count, QColor* colours);
};
