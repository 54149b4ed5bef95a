#pragma once

// Helpers of the tests that look at rendered pages.

#include <QtCore/QHash>
#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <algorithm>
#include <cmath>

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
    QHash<QRgb, int> counts;
    const QRect area = rect.intersected(shot.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) counts[shot.pixel(x, y) | 0xff000000u]++;
    TextContrast result;
    if (counts.isEmpty()) return result;
    QRgb back = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), back = it.key();
    result.back = QColor::fromRgb(back);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = ContrastRatio(QColor::fromRgb(it.key()), result.back);
        if (ratio > result.ratio) result.ratio = ratio, result.text = QColor::fromRgb(it.key());
    }
    return result;
}
