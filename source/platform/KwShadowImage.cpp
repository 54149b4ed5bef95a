#include "KwShadowImage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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

// One box pass along the rows first to last - 1 of a plane of the given width, zero beyond its edges.
// A row of zeros stays zeros, so rows known to hold only zeros are left out. Each row's sum is a chain
// of dependent additions: Rows rows are taken side by side so that their chains overlap (the sums and
// their order stay those of one row at a time).
template <int Rows>
void RowBoxPass(float* plane, std::vector<float>& scratch, int first, int last, int width, int radius)
{
    const float norm = 1.0f / float(2 * radius + 1);
    scratch.resize(size_t(width) * Rows);
    const int start = std::min(radius, width);
    for (int line = first; line + Rows <= last; line += Rows) {
        float* base[Rows];
        float* out[Rows];
        float sum[Rows];
        for (int r = 0; r < Rows; ++r) {
            base[r] = plane + ptrdiff_t(line + r) * width;
            out[r] = scratch.data() + ptrdiff_t(r) * width;
            sum[r] = 0;
            for (int i = 0; i < start; ++i) sum[r] += base[r][i];
        }
        for (int i = 0; i < width; ++i) {
            const int add = i + radius;
            const int drop = i - radius - 1;
            for (int r = 0; r < Rows; ++r) {
                if (add < width) sum[r] += base[r][add];
                if (drop >= 0) sum[r] -= base[r][drop];
                out[r][i] = std::max(0.0f, sum[r]) * norm;
            }
        }
        for (int r = 0; r < Rows; ++r) std::copy(out[r], out[r] + width, base[r]);
    }
}

void RowBoxPass(float* plane, std::vector<float>& scratch, int first, int last, int width, int radius)
{
    constexpr int kSideBySide = 4;
    const int grouped = first + (last - first) / kSideBySide * kSideBySide;
    RowBoxPass<kSideBySide>(plane, scratch, first, grouped, width, radius);
    RowBoxPass<1>(plane, scratch, grouped, last, width, radius);
}

// The same box pass along the columns of a plane of width x height, all columns at once, row by row
// (a column at a time would read the plane with a stride of a whole row). The sums and their order are
// those of a row pass run down each column; ring keeps the last radius + 1 rows as they were before the pass.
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

constexpr std::int32_t kOneBits = std::bit_cast<std::int32_t>(1.0f);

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
    const int alphaWidth = alpha.width();
    for (int y = 0; y < alpha.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
        float* out = plane + ptrdiff_t(y + margin) * width + margin;
        for (int x = 0; x < alphaWidth; ++x) out[x] = float(qAlpha(row[x])) / 255.0f;
    }
    if (radius > 0) {
        std::vector<float> scratch;
        for (int pass = 0; pass < 3; ++pass) {
            // Each column pass spreads the rows that hold coverage by the radius up and down.
            const int first = std::max(0, margin - pass * radius);
            const int last = std::min(height, margin + alpha.height() + pass * radius);
            RowBoxPass(plane, scratch, first, last, width, radius);
            ColumnBoxPass(plane, width, height, radius);
        }
    }

    const QColor rgb = color.toRgb();
    const float tint = float(rgb.alphaF());
    const float red = float(rgb.redF()), green = float(rgb.greenF()), blue = float(rgb.blueF());
    // The values are clamped to 0..1 on their bit patterns: for floats that are not NaN the order of the
    // patterns taken as signed integers is that of the values (negatives below 0), and integer selects
    // vectorise where float compares do not.
    std::vector<std::int32_t> values(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        uchar* row = bits + ptrdiff_t(y) * stride;
        std::memcpy(values.data(), row, size_t(width) * 4); // the row's floats, before they are replaced
        QRgb* out = reinterpret_cast<QRgb*>(row);
        for (int x = 0; x < width; ++x) {
            const std::int32_t value = values[size_t(x)];
            const std::int32_t bits = value < 0 ? 0 : value > kOneBits ? kOneBits : value;
            const float a = std::bit_cast<float>(bits) * tint;
            out[x] = qRgba(int(red * a * 255 + 0.5f), int(green * a * 255 + 0.5f), int(blue * a * 255 + 0.5f),
                           int(a * 255 + 0.5f));
        }
    }
    return shadow;
}
