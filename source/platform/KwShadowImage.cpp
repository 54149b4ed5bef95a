#include "KwShadowImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The radius of each of the three box passes that together stand for a Gaussian of standard deviation
// blur / 2: three boxes of width w have the variance of a Gaussian of sigma when w = sqrt(4 sigma^2 + 1).
int BoxRadius(qreal blur)
{
    if (!(blur > 0)) return 0;
    const qreal sigma = std::min<qreal>(blur, 4096) / 2;
    const qreal width = std::sqrt(4 * sigma * sigma + 1);
    return std::max(1, int(std::lround((width - 1) / 2)));
}

// One box pass along the rows first to last - 1 of a plane (step 1) or along columns (step = row
// length), zero beyond its edges. A line of zeros stays zeros, so lines known to hold only zeros are
// left out.
void BoxPass(float* plane, std::vector<float>& scratch, int first, int last, int length, int lineStep,
             int step, int radius)
{
    const float norm = 1.0f / float(2 * radius + 1);
    for (int line = first; line < last; ++line) {
        float* base = plane + ptrdiff_t(line) * lineStep;
        float sum = 0;
        for (int i = 0; i < std::min(radius, length); ++i) sum += base[ptrdiff_t(i) * step];
        for (int i = 0; i < length; ++i) {
            const int add = i + radius;
            const int drop = i - radius - 1;
            if (add < length) sum += base[ptrdiff_t(add) * step];
            if (drop >= 0) sum -= base[ptrdiff_t(drop) * step];
            scratch[size_t(i)] = std::max(0.0f, sum) * norm;
        }
        for (int i = 0; i < length; ++i) base[ptrdiff_t(i) * step] = scratch[size_t(i)];
    }
}

// The same box pass along the columns of a plane of width x height, all columns at once, row by row
// (a column at a time would read the plane with a stride of a whole row). The sums and their order are
// those of BoxPass; ring keeps the last radius + 1 rows as they were before the pass.
void ColumnBoxPass(float* plane, int width, int height, int radius)
{
    const float norm = 1.0f / float(2 * radius + 1);
    const int ringRows = radius + 1;
    std::vector<float> sums(size_t(width), 0.0f);
    std::vector<float> ring(size_t(width) * size_t(ringRows));
    for (int i = 0; i < std::min(radius, height); ++i) {
        const float* row = plane + ptrdiff_t(i) * width;
        for (int x = 0; x < width; ++x) sums[size_t(x)] += row[x];
    }
    for (int i = 0; i < height; ++i) {
        float* row = plane + ptrdiff_t(i) * width;
        float* saved = ring.data() + ptrdiff_t(i % ringRows) * width;
        const int add = i + radius;
        if (add < height) {
            const float* added = plane + ptrdiff_t(add) * width;
            for (int x = 0; x < width; ++x) sums[size_t(x)] += added[x];
        }
        if (i - radius - 1 >= 0) {
            for (int x = 0; x < width; ++x) sums[size_t(x)] -= saved[x]; // row i - radius - 1, as it was
        }
        std::copy(row, row + width, saved);
        for (int x = 0; x < width; ++x) row[x] = std::max(0.0f, sums[size_t(x)]) * norm;
    }
}

} // namespace

int KwShadow_Margin(qreal blur)
{
    const int radius = BoxRadius(blur);
    return radius ? 3 * radius + 1 : 0;
}

QImage KwShadow_MakeShadowImage(const QImage& source, qreal blur, const QColor& color)
{
    if (source.isNull()) return QImage();
    const QImage alpha = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int margin = KwShadow_Margin(blur);
    const int radius = BoxRadius(blur);
    const int width = alpha.width() + 2 * margin;
    const int height = alpha.height() + 2 * margin;
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    if (shadow.isNull()) return QImage();

    // The coverage is blurred as floats in the shadow's own memory (4 bytes a pixel either way, rows
    // without padding), and each value then becomes its pixel in place: no second plane.
    uchar* const bits = shadow.bits();
    const qsizetype stride = shadow.bytesPerLine();
    if (stride != qsizetype(width) * 4) return QImage();
    float* const plane = reinterpret_cast<float*>(bits);
    std::fill(plane, plane + ptrdiff_t(width) * height, 0.0f);
    for (int y = 0; y < alpha.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
        float* out = plane + ptrdiff_t(y + margin) * width + margin;
        for (int x = 0; x < alpha.width(); ++x) out[x] = float(qAlpha(row[x])) / 255.0f;
    }
    if (radius > 0) {
        std::vector<float> scratch(size_t(std::max(width, height)));
        for (int pass = 0; pass < 3; ++pass) {
            // Each column pass spreads the rows that hold coverage by the radius up and down.
            const int first = std::max(0, margin - pass * radius);
            const int last = std::min(height, margin + alpha.height() + pass * radius);
            BoxPass(plane, scratch, first, last, width, width, 1, radius);
            ColumnBoxPass(plane, width, height, radius);
        }
    }

    const QColor rgb = color.toRgb();
    const float tint = float(rgb.alphaF());
    const float red = float(rgb.redF()), green = float(rgb.greenF()), blue = float(rgb.blueF());
    std::vector<float> values(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        uchar* row = bits + ptrdiff_t(y) * stride;
        std::memcpy(values.data(), row, size_t(width) * 4); // the row's floats, before they are replaced
        QRgb* out = reinterpret_cast<QRgb*>(row);
        for (int x = 0; x < width; ++x) {
            const float a = std::clamp(values[size_t(x)], 0.0f, 1.0f) * tint;
            out[x] = qRgba(int(red * a * 255 + 0.5f), int(green * a * 255 + 0.5f), int(blue * a * 255 + 0.5f),
                           int(a * 255 + 0.5f));
        }
    }
    return shadow;
}
