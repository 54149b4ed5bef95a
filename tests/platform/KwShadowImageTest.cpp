// Shadow pictures: the blur, worked in place and several rows at a time, gives the values of a plain box
// blur (one line at a time, on a plane of its own), to the bit.
#include "platform/KwShadowImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The blur written plainly: the same radius, the same sums in the same order, one line at a time.
QImage PlainShadow(const QImage& source, qreal blur, const QColor& color)
{
    const int margin = KwShadow_Margin(blur);
    const int radius = margin ? (margin - 1) / 3 : 0;
    const int width = source.width() + 2 * margin, height = source.height() + 2 * margin;
    std::vector<float> plane(size_t(width) * size_t(height), 0.0f);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            plane[size_t(y + margin) * width + size_t(x + margin)] =
                float(qAlpha(source.pixel(x, y))) / 255.0f;
    const auto pass = [&](int lines, int length, int lineStep, int step) {
        const float norm = 1.0f / float(2 * radius + 1);
        std::vector<float> line(static_cast<size_t>(length));
        for (int l = 0; l < lines; ++l) {
            float* base = plane.data() + ptrdiff_t(l) * lineStep;
            float sum = 0;
            for (int i = 0; i < std::min(radius, length); ++i) sum += base[ptrdiff_t(i) * step];
            for (int i = 0; i < length; ++i) {
                if (i + radius < length) sum += base[ptrdiff_t(i + radius) * step];
                if (i - radius - 1 >= 0) sum -= base[ptrdiff_t(i - radius - 1) * step];
                line[size_t(i)] = std::max(0.0f, sum) * norm;
            }
            for (int i = 0; i < length; ++i) base[ptrdiff_t(i) * step] = line[size_t(i)];
        }
    };
    if (radius > 0) {
        for (int i = 0; i < 3; ++i) {
            pass(height, width, width, 1);
            pass(width, height, 1, width);
        }
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    const QColor rgb = color.toRgb();
    const float tint = float(rgb.alphaF());
    const float red = float(rgb.redF()), green = float(rgb.greenF()), blue = float(rgb.blueF());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float a = std::clamp(plane[size_t(y) * width + size_t(x)], 0.0f, 1.0f) * tint;
            shadow.setPixel(x, y,
                            qRgba(int(red * a * 255 + 0.5f), int(green * a * 255 + 0.5f),
                                  int(blue * a * 255 + 0.5f), int(a * 255 + 0.5f)));
        }
    }
    return shadow;
}

} // namespace

TEST(KwShadowImage, BlurMatchesAPlainBoxBlurToTheBit)
{
    struct Case
    {
        int width, height;
        qreal blur;
    };
    // Heights that are and are not multiples of the rows taken together, pictures narrower than the
    // blur, no blur, a blur far wider than the picture.
    const Case cases[] = {{1, 1, 4},  {3, 7, 1},   {13, 5, 4}, {37, 22, 12},
                          {64, 9, 0}, {6, 41, 40}, {50, 50, 7}};
    for (const Case& c : cases) {
        QImage source(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int alpha = ((x * 37 + y * 91) ^ (x * y)) % 256;
                source.setPixel(x, y, qRgba(alpha, 0, 0, alpha));
            }
        const QColor color(20, 90, 200, 180);
        const QImage shadow = KwShadow_MakeShadowImage(source, c.blur, color);
        const QImage expected = PlainShadow(source, c.blur, color);
        ASSERT_EQ(shadow.size(), expected.size()) << c.width << "x" << c.height << " blur " << c.blur;
        EXPECT_EQ(shadow, expected) << c.width << "x" << c.height << " blur " << c.blur;
    }
}
