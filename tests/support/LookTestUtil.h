#pragma once

// Helpers of the tests that look at rendered pages.

#include <QtCore/QHash>
#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <algorithm>
#include <cmath>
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
    // The colours sorted, so that each distinct one is a run: the longest run is the background.
    std::vector<QRgb> pixels;
    pixels.reserve(size_t(area.width()) * size_t(area.height()));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) pixels.push_back(line[x] | 0xff000000u);
    }
    std::sort(pixels.begin(), pixels.end());
    QRgb back = pixels.front();
    size_t most = 0;
    for (size_t at = 0; at < pixels.size();) {
        size_t end = at;
        while (end < pixels.size() && pixels[end] == pixels[at]) ++end;
        if (end - at > most) most = end - at, back = pixels[at];
        at = end;
    }
    result.back = QColor::fromRgb(back);
    for (size_t at = 0; at < pixels.size(); ++at) {
        if (at > 0 && pixels[at] == pixels[at - 1]) continue;
        const double ratio = ContrastRatio(QColor::fromRgb(pixels[at]), result.back);
        if (ratio > result.ratio) result.ratio = ratio, result.text = QColor::fromRgb(pixels[at]);
    }
    return result;
}
