#pragma once

// Helpers of the tests that look at rendered pages.

#include <QtCore/QHash>
#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

// The relative luminance of a colour (sRGB weights).
inline double Luminance(QColor c)
{
    return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}

// The relative luminance of a colour as the contrast ratio measures it (linear sRGB).
inline double RelativeLuminance(QColor c)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
inline double ContrastRatio(QColor a, QColor b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct TextContrast
{
    double ratio = 0;
    QColor text, back;
};

// The contrast of the text in a rectangle of a picture: the commonest colour is the background, the
// pixel that stands out most from it is the text.
inline TextContrast MeasureTextContrast(const QImage& shot, const QRect& rect)
{
    TextContrast result;
    const QRect area = rect.intersected(shot.rect());
    if (area.isEmpty()) return result;
    // How often each colour stands in the rectangle (counted by runs along the lines, as text and
    // background come in runs): the commonest is the background.
    std::unordered_map<QRgb, size_t> counts;
    counts.reserve(256);
    QRgb run = 0;
    size_t length = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = line[x] | 0xff000000u;
            if (length > 0 && pixel == run) {
                ++length;
                continue;
            }
            if (length > 0) counts[run] += length;
            run = pixel;
            length = 1;
        }
    }
    counts[run] += length;
    // Of colours as common, the lowest value: the answer does not hang on the map's order.
    QRgb back = 0;
    size_t most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most || (count == most && colour < back)) most = count, back = colour;
    result.back = QColor::fromRgb(back);
    for (const auto& [colour, count] : counts) {
        const double ratio = ContrastRatio(QColor::fromRgb(colour), result.back);
        if (ratio > result.ratio ||
            (ratio == result.ratio && result.text.isValid() && colour < result.text.rgb()))
            result.ratio = ratio, result.text = QColor::fromRgb(colour);
    }
    return result;
}
