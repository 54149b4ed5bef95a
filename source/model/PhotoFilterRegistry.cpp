/*
 * Holds the catalogue of picture filters and the pixel code behind each entry. BuildTable ties a
 * filter name to its input keys, their ranges and defaults, and a kernel; PhotoFilterFind looks a
 * name up in that table, which is built once and then only read. A kernel gets a premultiplied
 * 32-bit image and the arguments by key, already in its own units, and returns a new image of the
 * same size, or a null one when memory runs out. Colour filters go through MapColors on
 * unpremultiplied colour, while blurs and other neighbourhood filters work on the premultiplied
 * bytes. Kernels keep no state between calls.
 */
#include "PhotoFilterRegistry.h"

#include "core/KwLocalize.h"

#include <QtGui/QPainter>
#include <numbers>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Category rows of knownCategories.
constexpr uint32_t kBlur = 1u << 0;
// Bits for the category mask of a table entry; BuildTable joins one of them with kStill for each
// filter.
constexpr uint32_t kSharpen = 1u << 1;
constexpr uint32_t kStylize = 1u << 2;
constexpr uint32_t kColorEffect = 1u << 8;
constexpr uint32_t kColorAdjustment = 1u << 9;
constexpr uint32_t kStill = kPhotoFilterStillImage;

// ---- Pixel helpers

// An OpenCV view of the image's pixels (4 bytes per pixel); the image must outlive it.
cv::Mat Wrap(QImage& image)
{
    // The non-const bits() first detaches an image that shares its pixels, so writing through the
    // view does not change other copies. The row stride is passed because rows need not be packed.
    return cv::Mat(image.height(), image.width(), CV_8UC4, image.bits(), size_t(image.bytesPerLine()));
}

// A view for reading only. cv::Mat takes no const pixels, hence the cast; since constBits() does
// not detach, a write through this view would reach every QImage that shares the pixels.
cv::Mat WrapConst(const QImage& image)
{
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                   size_t(image.bytesPerLine()));
}

inline float Clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

inline float Luma(float r, float g, float b)
{
    // The weights add up to 1, so a grey keeps its value: 0.5 in all three components gives 0.5.
    return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

// Runs f(r, g, b) on every pixel's colour (0..1, alpha not premultiplied); the alpha stays.
template <class F>
QImage MapColors(const QImage& input, F f)
{
    // Tone formulas need the real colour: premultiplied, a half transparent white would look like
    // a mid grey to them.
    QImage image = input.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return QImage();
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            // A fully transparent pixel shows no colour, so it is left alone.
            if (qAlpha(p) == 0) continue;
            float r = qRed(p) / 255.0f, g = qGreen(p) / 255.0f, b = qBlue(p) / 255.0f;
            // The callback changes the components in place and also gets the column and row, which
            // the vignettes need to measure distances.
            f(r, g, b, x, y);
            // The callback may leave 0..1, so the clamp comes here, once, after all of its steps.
            // Adding 0.5 rounds to the nearest byte: 0.5 becomes 127.5, then 128.
            row[x] = qRgba(int(Clamp01(r) * 255.0f + 0.5f), int(Clamp01(g) * 255.0f + 0.5f),
                           int(Clamp01(b) * 255.0f + 0.5f), qAlpha(p));
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Combines every pixel of the image with the pixel of other at the same place (both premultiplied,
// components 0..1): f(value, otherValue) per colour component; the alpha stays.
template <class F>
QImage Combine(const QImage& input, const QImage& other, F f)
{
    // The other image must be 32-bit and at least as large as the input, since its rows are read
    // without a bounds check; Blur returns one of the input's size.
    QImage image = input.copy();
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const QRgb* orow = reinterpret_cast<const QRgb*>(other.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x], o = orow[x];
            const int a = qAlpha(p);
            auto mix = [&](int v, int ov) {
                const float r = f(v / 255.0f, ov / 255.0f);
                // A premultiplied component may not exceed its alpha. With alpha 100, a result of
                // 0.6 would be 153 and is cut to 100.
                return std::min(a, int(Clamp01(r) * 255.0f + 0.5f));
            };
            row[x] = qRgba(mix(qRed(p), qRed(o)), mix(qGreen(p), qGreen(o)), mix(qBlue(p), qBlue(o)), a);
        }
    }
    return image;
}

// The image smoothly scaled to the size, premultiplied: how wide kernels work on a reduced copy and give
// their result back at the full size.
QImage ScaledCopy(const QImage& image, int width, int height)
{
    // Wrap counts on four bytes per pixel, so the format is fixed again after scaling, whatever
    // the scaler returned.
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A gaussian blur of sigma pixels with the edge pixels repeated. Wide blurs run on a reduced copy, so
// the work stays bounded whatever the radius.
QImage Blur(const QImage& input, float sigma)
{
    QImage out = input.copy();
    // Written as a negation so that a NaN leaves here too, along with zero and negative sigmas.
    // OpenCV derives the kernel size from sigma below and needs a positive one.
    if (!(sigma >= 0.3f)) return out;
    // Above a sigma of 12 the picture shrinks instead of the kernel growing: sigma 30 gives step
    // 2.5, so a side of 1000 pixels becomes 400 and is blurred with sigma 12, which is 30 again
    // after enlarging.
    const float step = sigma > 12 ? sigma / 12 : 1;
    if (step > 1) {
        // A narrow picture could shrink to zero pixels on one side, so each side keeps at least
        // one.
        const int w = std::max(1, int(input.width() / step)), h = std::max(1, int(input.height() / step));
        QImage small = ScaledCopy(input, w, h);
        cv::Mat m = Wrap(small);
        cv::GaussianBlur(m, m, cv::Size(0, 0), sigma / step, sigma / step, cv::BORDER_REPLICATE);
        return ScaledCopy(small, input.width(), input.height());
    }
    cv::Mat m = Wrap(out);
    cv::GaussianBlur(m, m, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    return out;
}

// Convolves with the kernel (normalised by the caller), on a reduced copy when the kernel is wide.
QImage Convolve(const QImage& input, const cv::Mat& kernel, float reduce)
{
    QImage src = input;
    if (reduce > 1) {
        src = ScaledCopy(input, std::max(1, int(input.width() / reduce)),
                         std::max(1, int(input.height() / reduce)));
    }
    // The output takes the size of the possibly reduced copy and is brought back to the input's
    // size at the end.
    QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return QImage();
    cv::Mat o = Wrap(out);
    // The view already has the right size and type, so OpenCV writes straight into the pixels of
    // out rather than into a matrix of its own. Depth -1 keeps 8 bits per channel, and the anchor
    // (-1, -1) is the kernel's middle.
    cv::filter2D(WrapConst(src), o, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    if (reduce > 1) out = ScaledCopy(out, input.width(), input.height());
    return out;
}

// The reduction that keeps a kernel of that radius at most 25 pixels wide.
float ReduceFor(float radius)
{
    // Radius 100 gives a reduction of 4 and so a reduced radius of 25, a kernel 51 pixels across;
    // radii up to 25 are not reduced.
    return radius > 25 ? radius / 25 : 1;
}

// The kernel's radius in pixels of the copy reduced by the reduction.
int ReducedRadius(float radius, float reduce)
{
    // Rounding can give 0, for example for a radius of 0.4; the kernel is then a single pixel.
    return std::max(0, int(std::lround(radius / reduce)));
}

// ---- Blur

QImage GaussianBlur(const QImage& in, const PhotoFilterArgs& a)
{
    // The radius is used directly as the sigma, in pixels, so the blur reaches visibly further
    // than the radius.
    return Blur(in, a.Number("inputRadius"));
}

QImage BoxBlur(const QImage& in, const PhotoFilterArgs& a)
{
    const float radius = a.Number("inputRadius");
    const float reduce = ReduceFor(radius);
    const int r = ReducedRadius(radius, reduce);
    // The side 2r + 1 is odd, so the kernel has a middle pixel. Radius 10 gives 21 by 21 weights
    // of 1/441 each, which add up to 1 and keep the brightness.
    cv::Mat kernel = cv::Mat::ones(2 * r + 1, 2 * r + 1, CV_32F) / float((2 * r + 1) * (2 * r + 1));
    return Convolve(in, kernel, reduce);
}

QImage DiscBlur(const QImage& in, const PhotoFilterArgs& a)
{
    const float radius = a.Number("inputRadius");
    const float reduce = ReduceFor(radius);
    const int r = ReducedRadius(radius, reduce);
    cv::Mat kernel = cv::Mat::zeros(2 * r + 1, 2 * r + 1, CV_32F);
    cv::circle(kernel, cv::Point(r, r), r, cv::Scalar(1), cv::FILLED);
    // Divided by the sum of the weights that were set, not by the area, because the corners
    // outside the disc stay 0.
    kernel /= cv::sum(kernel)[0];
    return Convolve(in, kernel, reduce);
}

QImage MotionBlur(const QImage& in, const PhotoFilterArgs& a)
{
    const float radius = a.Number("inputRadius");
    const float angle = a.Number("inputAngle");
    const float reduce = ReduceFor(radius);
    const int r = ReducedRadius(radius, reduce);
    cv::Mat kernel = cv::Mat::zeros(2 * r + 1, 2 * r + 1, CV_32F);
    // y grows downwards in the picture, so the angle (counter-clockwise) turns the other way.
    const float dx = std::cos(angle) * r, dy = -std::sin(angle) * r;
    // The line runs through the kernel's middle by the radius both ways: radius 20 at angle 0 goes
    // from (0, 20) to (40, 20), so the picture smears evenly to both sides and does not shift.
    cv::line(kernel, cv::Point(int(std::lround(r - dx)), int(std::lround(r - dy))),
             cv::Point(int(std::lround(r + dx)), int(std::lround(r + dy))), cv::Scalar(1), 1, cv::LINE_AA);
    const double sum = cv::sum(kernel)[0];
    // Without a drawn weight the division below would be by zero; the picture then passes
    // unchanged.
    if (sum <= 0) return in.copy();
    kernel /= sum;
    return Convolve(in, kernel, reduce);
}

QImage ZoomBlur(const QImage& in, const PhotoFilterArgs& a)
{
    const float amount = a.Number("inputAmount");
    const QPointF centre(a.X("inputCenter"), a.Y("inputCenter"));
    QImage out = in.copy();
    const float diagonal = std::hypot(float(in.width()), float(in.height()));
    // The negated test also catches a NaN; the diagonal is a divisor below.
    if (!(amount > 0) || diagonal <= 0) return out;
    // A running mean of copies enlarged about the centre, up to the amount in pixels at the corners.
    constexpr int kCopies = 16;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int k = 1; k < kCopies; ++k) {
        // The last copy (k 15) moves a point half a diagonal from the centre outwards by the whole
        // amount. On an 800 by 600 picture the diagonal is 1000, so amount 100 gives a scale of
        // 1.2 and takes 500 pixels to 600.
        const double s = 1 + amount * k / (kCopies - 1) / (diagonal / 2);
        // Falling opacities give equal shares on opaque pictures: the second layer gets 1/2, the
        // third 1/3, and after the sixteenth each one counts 1/16. One constant opacity would
        // favour the last copies.
        painter.setOpacity(1.0 / (k + 1));
        // Scales about the centre, which stays in place. The final false replaces the previous
        // transform; combining them would multiply the scales.
        painter.setTransform(
            QTransform::fromTranslate(centre.x(), centre.y()).scale(s, s).translate(-centre.x(), -centre.y()),
            false);
        // Each pass draws the untouched input, not the mean so far.
        painter.drawImage(0, 0, in);
    }
    return out;
}

QImage MedianFilter(const QImage& in, const PhotoFilterArgs&)
{
    QImage out = in.copy();
    cv::Mat m = Wrap(out);
    // Takes the median of 3 by 3 pixels for each channel on its own. Colour never exceeds alpha in
    // the premultiplied input, and the medians keep that order.
    cv::medianBlur(WrapConst(in), m, 3);
    return out;
}

// ---- Sharpen and stylize

QImage Unsharp(const QImage& in, float sigma, float amount)
{
    const QImage blurred = Blur(in, sigma);
    // Adds the difference from the blurred picture: value 0.6 over a blurred 0.5 with amount 0.5
    // gives 0.65. In flat areas the two are equal and nothing changes.
    return Combine(in, blurred, [amount](float v, float b) { return v + amount * (v - b); });
}

QImage SharpenLuminance(const QImage& in, const PhotoFilterArgs& a)
{
    // The sharpness is the amount, and it is applied to red, green and blue alike.
    return Unsharp(in, a.Number("inputRadius"), a.Number("inputSharpness"));
}

QImage UnsharpMask(const QImage& in, const PhotoFilterArgs& a)
{
    return Unsharp(in, a.Number("inputRadius"), a.Number("inputIntensity"));
}

QImage Bloom(const QImage& in, const PhotoFilterArgs& a)
{
    const float k = a.Number("inputIntensity");
    const QImage glow = Blur(in, a.Number("inputRadius"));
    // Screens the blurred picture over the sharp one: 0.5 with a glow of 0.5 and intensity 0.5
    // gives 1 - 0.5 * 0.75 = 0.625. With intensities in 0..1 no component gets darker.
    return Combine(in, glow, [k](float v, float g) { return 1 - (1 - v) * (1 - k * g); });
}

QImage Gloom(const QImage& in, const PhotoFilterArgs& a)
{
    const float k = a.Number("inputIntensity");
    const QImage dull = Blur(in, a.Number("inputRadius"));
    // Mixes the value with its product with the blurred one: 0.5 with 0.5 at intensity 0.5 gives
    // 0.25 + 0.125 = 0.375. With intensities in 0..1 no component gets brighter, and white areas
    // far from darker ones stay white.
    return Combine(in, dull, [k](float v, float g) { return v * (1 - k) + k * v * g; });
}

QImage Pixellate(const QImage& in, const PhotoFilterArgs& a)
{
    // At least 1, since the loops below step by the block and would not end with 0.
    const int block = std::max(1, int(std::lround(a.Number("inputScale"))));
    const int cx = int(std::lround(a.X("inputCenter"))), cy = int(std::lround(a.Y("inputCenter")));
    QImage out = in.copy();
    const int w = in.width(), h = in.height();
    // Cells are aligned on the centre; each takes the colour at its middle.
    const int x0 = ((cx % block) + block) % block - block, y0 = ((cy % block) + block) % block - block;
    // The first cell starts between -block and -1, so cells cut by the left and top edges are
    // covered. Centre 50 with block 8 gives 50 % 8 - 8 = -6; the borders then fall on -6, 2, 10
    // and so on up to 50.
    for (int by = y0; by < h; by += block) {
        for (int bx = x0; bx < w; bx += block) {
            // The middle of a cell cut by an edge can lie outside the picture, so the sample is
            // moved to the nearest pixel inside.
            const int sx = std::clamp(bx + block / 2, 0, w - 1), sy = std::clamp(by + block / 2, 0, h - 1);
            const QRgb c = in.pixel(sx, sy);
            for (int y = std::max(by, 0); y < std::min(by + block, h); ++y) {
                QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
                for (int x = std::max(bx, 0); x < std::min(bx + block, w); ++x) row[x] = c;
            }
        }
    }
    return out;
}

QImage Edges(const QImage& in, const PhotoFilterArgs& a)
{
    const float k = a.Number("inputIntensity");
    cv::Mat src;
    // Sobel differences are signed and can pass 1, so the work is done in floats; 8-bit results
    // would lose both.
    WrapConst(in).convertTo(src, CV_32FC4, 1.0 / 255);
    cv::Mat gx, gy, mag;
    // The 3 by 3 weights 1, 2, 1 add up to 4, so a straight step from 0.2 to 0.3 gives a gradient
    // of 0.4.
    cv::Sobel(src, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(src, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    // The four channels are viewed as plain floats here and folded back to four per pixel below,
    // so each channel gets its own magnitude.
    cv::magnitude(gx.reshape(1), gy.reshape(1), mag);
    mag = mag.reshape(4) * k;
    QImage out(in.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return QImage();
    for (int y = 0; y < in.height(); ++y) {
        const cv::Vec4f* m = mag.ptr<cv::Vec4f>(y);
        const QRgb* irow = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < in.width(); ++x) {
            // The alpha comes from the input, and the gradient of the alpha channel is dropped.
            // Colours are capped by this alpha to stay valid premultiplied values; flat areas come
            // out black.
            const int alpha = qAlpha(irow[x]);
            // Bytes are blue, green, red, alpha.
            auto c = [&](float v) { return std::min(alpha, int(Clamp01(v) * 255.0f + 0.5f)); };
            row[x] = qRgba(c(m[x][2]), c(m[x][1]), c(m[x][0]), alpha);
        }
    }
    return out;
}

// ---- Colour adjustment

void Saturate(float& r, float& g, float& b, float s)
{
    // The luma is taken before the components change. A factor of 0 leaves that grey, 1 changes
    // nothing, and more moves away from it: 0.8 at luma 0.5 with factor 2 gives 1.1, which is not
    // clamped here.
    const float l = Luma(r, g, b);
    r = l + (r - l) * s;
    g = l + (g - l) * s;
    b = l + (b - l) * s;
}

QImage ColorControls(const QImage& in, const PhotoFilterArgs& a)
{
    const float s = a.Number("inputSaturation"), br = a.Number("inputBrightness"),
                c = a.Number("inputContrast");
    return MapColors(in, [=](float& r, float& g, float& b, int, int) {
        // Saturation comes first, then brightness, then contrast about 0.5. A component of 0.6
        // with brightness 0.1 and contrast 2 gives (0.7 - 0.5) * 2 + 0.5 = 0.9. Another order
        // would scale the brightness differently.
        Saturate(r, g, b, s);
        r = (r + br - 0.5f) * c + 0.5f;
        g = (g + br - 0.5f) * c + 0.5f;
        b = (b + br - 0.5f) * c + 0.5f;
    });
}

QImage Exposure(const QImage& in, const PhotoFilterArgs& a)
{
    // One step of the value doubles the light: 1 gives factor 2, -1 gives 0.5, 0 leaves the
    // picture as it is.
    const float k = std::pow(2.0f, a.Number("inputEV"));
    return MapColors(in, [=](float& r, float& g, float& b, int, int) {
        r *= k;
        g *= k;
        b *= k;
    });
}

QImage Gamma(const QImage& in, const PhotoFilterArgs& a)
{
    const float p = a.Number("inputPower");
    return MapColors(in, [=](float& r, float& g, float& b, int, int) {
        // Components arrive in 0..1, so the base is not negative. Black and white stay fixed; a
        // power of 0.5 lifts 0.25 to 0.5, and powers above 1 darken.
        r = std::pow(r, p);
        g = std::pow(g, p);
        b = std::pow(b, p);
    });
}

QImage HueAdjust(const QImage& in, const PhotoFilterArgs& a)
{
    const float angle = a.Number("inputAngle");
    const float cs = std::cos(angle), sn = std::sin(angle);
    return MapColors(in, [=](float& r, float& g, float& b, int, int) {
        // A turn of the chroma plane of YIQ.
        const float y = 0.299f * r + 0.587f * g + 0.114f * b;
        // The factors of this row and of the next add up to 0, so a grey has no chroma and keeps
        // its colour at any angle.
        const float i = 0.596f * r - 0.274f * g - 0.322f * b;
        const float q = 0.211f * r - 0.523f * g + 0.312f * b;
        // Both new values need the old pair, hence separate names; the brightness part is not
        // turned.
        const float i2 = i * cs - q * sn, q2 = i * sn + q * cs;
        r = y + 0.956f * i2 + 0.621f * q2;
        g = y - 0.272f * i2 - 0.647f * q2;
        b = y - 1.106f * i2 + 1.703f * q2;
    });
}

QImage Vibrance(const QImage& in, const PhotoFilterArgs& a)
{
    const float amount = a.Number("inputAmount");
    return MapColors(in, [=](float& r, float& g, float& b, int, int) {
        const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
        const float saturation = mx - mn;
        // The less saturated a pixel is, the more it changes: with amount 0.5 a spread of 0.2
        // gives factor 1.4, while 0.8 gives only 1.1. Negative amounts take colour away in the
        // same proportion.
        Saturate(r, g, b, 1 + amount * (1 - saturation));
    });
}

QImage WhitePoint(const QImage& in, const PhotoFilterArgs& a)
{
    const auto c = a.Color("inputColor");
    return MapColors(in, [=](float& r, float& g, float& b, int, int) {
        // White turns into the chosen colour and black stays black; a white point of 1, 1, 1
        // changes nothing.
        r *= c[0];
        g *= c[1];
        b *= c[2];
    });
}

// ---- Colour effects

QImage Sepia(const QImage& in, const PhotoFilterArgs& a)
{
    const float k = a.Number("inputIntensity");
    return MapColors(in, [=](float& r, float& g, float& b, int, int) {
        // All three targets are computed before a component is changed, as each one needs the
        // original colour. The first two rows add up to more than 1, so bright areas are clipped:
        // at full intensity white ends at 1, 1 and 0.937.
        const float sr = 0.393f * r + 0.769f * g + 0.189f * b;
        const float sg = 0.349f * r + 0.686f * g + 0.168f * b;
        const float sb = 0.272f * r + 0.534f * g + 0.131f * b;
        r += (sr - r) * k;
        g += (sg - g) * k;
        b += (sb - b) * k;
    });
}

QImage Invert(const QImage& in, const PhotoFilterArgs&)
{
    return MapColors(in, [](float& r, float& g, float& b, int, int) {
        // This runs on unpremultiplied colour, so translucent pixels invert their real colour
        // while their alpha stays.
        r = 1 - r;
        g = 1 - g;
        b = 1 - b;
    });
}

QImage Monochrome(const QImage& in, const PhotoFilterArgs& a)
{
    const auto c = a.Color("inputColor");
    const float k = a.Number("inputIntensity");
    return MapColors(in, [=](float& r, float& g, float& b, int, int) {
        // Taken once before the assignments, otherwise green and blue would be built from an
        // already tinted red.
        const float l = Luma(r, g, b);
        r += (l * c[0] - r) * k;
        g += (l * c[1] - g) * k;
        b += (l * c[2] - b) * k;
    });
}

QImage Posterize(const QImage& in, const PhotoFilterArgs& a)
{
    // At least two levels, because levels - 1 is the divisor below.
    const float levels = std::max(2.0f, a.Number("inputLevels"));
    return MapColors(in, [=](float& r, float& g, float& b, int, int) {
        // Six levels make five steps: 0.5 * 5 = 2.5 rounds to 3, which gives 0.6.
        r = std::round(r * (levels - 1)) / (levels - 1);
        g = std::round(g * (levels - 1)) / (levels - 1);
        b = std::round(b * (levels - 1)) / (levels - 1);
    });
}

QImage Vignette(const QImage& in, const PhotoFilterArgs& a)
{
    const float radius = a.Number("inputRadius"), k = a.Number("inputIntensity");
    const float cx = in.width() / 2.0f, cy = in.height() / 2.0f;
    // Half the diagonal, so the distance below is 1 at a corner; the lower bound keeps the divisor
    // from getting tiny.
    const float half = std::max(1.0f, std::hypot(cx, cy));
    return MapColors(in, [=](float& r, float& g, float& b, int x, int y) {
        // The half pixel measures from the pixel's middle, which keeps the shading symmetric about
        // the picture's centre.
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / half;
        const float t = Clamp01(d * radius / 1.4f);
        // At a corner with radius 1, t is 1 / 1.4, about 0.71, and intensity 1 leaves roughly 0.49
        // of the light. A negative intensity brightens the edge instead.
        const float m = 1 - k * t * t;
        r *= m;
        g *= m;
        b *= m;
    });
}

QImage VignetteEffect(const QImage& in, const PhotoFilterArgs& a)
{
    // Radius and centre arrive in pixels, because FilterUIImage has already scaled the size and
    // position values to the picture.
    const float radius = std::max(1.0f, a.Number("inputRadius")), k = a.Number("inputIntensity"),
                falloff = a.Number("inputFalloff");
    const float cx = a.X("inputCenter"), cy = a.Y("inputCenter");
    // Full brightness ends here and full shading starts at the radius: radius 200 with falloff 0.5
    // fades from 100 to 200 pixels.
    const float inner = radius * (1 - falloff);
    return MapColors(in, [=](float& r, float& g, float& b, int x, int y) {
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
        // With falloff 0 both limits are equal and one of the first two cases applies, which makes
        // a hard edge without reaching the division.
        float t = d <= inner ? 0 : (d >= radius ? 1 : (d - inner) / std::max(1e-3f, radius - inner));
        // Smooths the ramp so that it starts and ends without a visible ring; 0, 0.5 and 1 keep
        // their values.
        t = t * t * (3 - 2 * t);
        const float m = 1 - k * t;
        r *= m;
        g *= m;
        b *= m;
    });
}

QImage MaximumComponent(const QImage& in, const PhotoFilterArgs&)
{
    // The maximum is worked out from all three components before the first assignment.
    return MapColors(in, [](float& r, float& g, float& b, int, int) { r = g = b = std::max({r, g, b}); });
}

QImage MinimumComponent(const QImage& in, const PhotoFilterArgs&)
{
    return MapColors(in, [](float& r, float& g, float& b, int, int) { r = g = b = std::min({r, g, b}); });
}

QImage FalseColor(const QImage& in, const PhotoFilterArgs& a)
{
    const auto c0 = a.Color("inputColor0"), c1 = a.Color("inputColor1");
    return MapColors(in, [=](float& r, float& g, float& b, int, int) {
        const float l = Luma(r, g, b);
        // A straight ramp by luma: black takes the first colour, white the second, and a luma of
        // 0.25 lies a quarter of the way between them.
        r = c0[0] + (c1[0] - c0[0]) * l;
        g = c0[1] + (c1[1] - c0[1]) * l;
        b = c0[2] + (c1[2] - c0[2]) * l;
    });
}

// An S-shaped tone curve around the middle grey; k 0 is the identity.
inline float Contrast(float v, float k)
{
    // Keeps 0, 0.5 and 1 in place and pulls 0.25 down to 0.156. Above 1 the curve turns back down,
    // to 0 at 1.5, so values well outside 0..1 have to be clamped before they come here.
    const float s = v * v * (3 - 2 * v);
    return v + (s - v) * k;
}

QImage PhotoMono(const QImage& in, const PhotoFilterArgs&)
{
    // The curve is applied weakly: a luma of 0.25 becomes about 0.231.
    return MapColors(
        in, [](float& r, float& g, float& b, int, int) { r = g = b = Contrast(Luma(r, g, b), 0.2f); });
}

QImage PhotoNoir(const QImage& in, const PhotoFilterArgs&)
{
    return MapColors(in, [](float& r, float& g, float& b, int, int) {
        // Two passes of the curve, the first at full strength, push greys hard towards black or
        // white; the factor below then holds white at 0.95.
        const float l = Contrast(Contrast(Luma(r, g, b), 1), 0.6f);
        r = g = b = l * 0.95f;
    });
}

QImage PhotoTonal(const QImage& in, const PhotoFilterArgs&)
{
    // Compresses the range a little: black becomes 0.04 and white 0.96.
    return MapColors(
        in, [](float& r, float& g, float& b, int, int) { r = g = b = 0.04f + 0.92f * Luma(r, g, b); });
}

QImage PhotoChrome(const QImage& in, const PhotoFilterArgs&)
{
    return MapColors(in, [](float& r, float& g, float& b, int, int) {
        Saturate(r, g, b, 1.35f);
        // The stronger saturation can leave 0..1, where the curve would bend back, so each
        // component is clamped first.
        r = Contrast(Clamp01(r), 0.35f);
        g = Contrast(Clamp01(g), 0.35f);
        b = Contrast(Clamp01(b), 0.35f);
    });
}

QImage PhotoFade(const QImage& in, const PhotoFilterArgs&)
{
    return MapColors(in, [](float& r, float& g, float& b, int, int) {
        Saturate(r, g, b, 0.65f);
        // Lifts black to 0.14 and lowers white to 0.92, the same for each component, so the fade
        // adds no tint.
        r = 0.14f + 0.78f * r;
        g = 0.14f + 0.78f * g;
        b = 0.14f + 0.78f * b;
    });
}

QImage PhotoInstant(const QImage& in, const PhotoFilterArgs&)
{
    return MapColors(in, [](float& r, float& g, float& b, int, int) {
        Saturate(r, g, b, 0.8f);
        // Different ranges per component make the warm tint: black becomes 0.08, 0.05, 0.03 and
        // white 1, 0.93, 0.81.
        r = 0.08f + 0.92f * r;
        g = 0.05f + 0.88f * g;
        b = 0.03f + 0.78f * b;
    });
}

QImage PhotoProcess(const QImage& in, const PhotoFilterArgs&)
{
    return MapColors(in, [](float& r, float& g, float& b, int, int) {
        // Blue starts at 0.12 while red starts at 0.02 and ends at 0.88, so shadows turn blue and
        // highlights lose red before the curve is applied.
        r = Contrast(0.02f + 0.86f * r, 0.2f);
        g = Contrast(0.04f + 0.94f * g, 0.2f);
        b = Contrast(0.12f + 0.85f * b, 0.2f);
    });
}

QImage PhotoTransfer(const QImage& in, const PhotoFilterArgs&)
{
    return MapColors(in, [](float& r, float& g, float& b, int, int) {
        Saturate(r, g, b, 1.1f);
        // White goes to 1, 0.92 and 0.8 before the curve, so highlights turn yellowish, while
        // shadows gain a trace of red.
        r = Contrast(0.05f + 0.95f * r, 0.25f);
        g = Contrast(0.02f + 0.9f * g, 0.25f);
        b = Contrast(0.0f + 0.8f * b, 0.25f);
    });
}

// ---- The table

const PhotoFilterKey kImage{"inputImage", "CIImage", "", "Image", 0, 0, {0, 0, 0, 0}};

// Builds a number input; the default is in the slider's unit. The range also decides the meaning:
// when IsSize accepts it, FilterUIImage reads the default as percent of a quarter of the longer
// side, otherwise the number reaches the kernel in its own unit.
PhotoFilterKey Num(const char* key, const char* name, float lo, float hi, float def, const char* type = "")
{
    return PhotoFilterKey{key, "NSNumber", type, name, lo, hi, {def, 0, 0, 0}};
}

// Builds an angle input, with default and limits in radians; PhotoFilter::GetParamRange reports it
// as -180..180 degrees.
PhotoFilterKey Angle(const char* key, const char* name, float def)
{
    return PhotoFilterKey{key,
                          "NSNumber",
                          "CIAttributeTypeAngle",
                          name,
                          -std::numbers::pi_v<float>,
                          std::numbers::pi_v<float>,
                          {def, 0, 0, 0}};
}

// Builds a position input in percent of the picture's width and height, so 50, 50 is the middle.
// It has no slider range.
PhotoFilterKey Position(const char* key, const char* name, float x, float y)
{
    return PhotoFilterKey{key, "CIVector", "CIAttributeTypePosition", name, 0, 0, {x, y, 0, 0}};
}

// Builds a colour input with components in 0..1 and an alpha fixed at 1.
PhotoFilterKey Color(const char* key, const char* name, float r, float g, float b)
{
    return PhotoFilterKey{key, "CIColor", "CIAttributeTypeOpaqueColor", name, 0, 0, {r, g, b, 1}};
}

// Builds a colour effect that has no settings, only the input image.
PhotoFilterDef Effect(const char* name, const char* title, const char* description, PhotoFilterKernel kernel)
{
    return PhotoFilterDef{name, title, description, kColorEffect | kStill, {kImage}, kernel};
}

// Each key must be spelled exactly as its kernel asks for it: a kernel that asks for an undeclared
// number silently gets 0. Raising the upper limit of a number that starts at 0 or more from 100 to
// 110 makes it a size, which changes what already stored values mean.
std::vector<PhotoFilterDef> BuildTable()
{
    std::vector<PhotoFilterDef> t;
    // Blur
    t.push_back({"CIGaussianBlur",
                 "Gaussian Blur",
                 "Spreads source pixels by an amount specified by a Gaussian distribution.",
                 kBlur | kStill,
                 {kImage, Num("inputRadius", "Radius", 0, 100, 10, "CIAttributeTypeScalar")},
                 GaussianBlur});
    t.push_back({"CIBoxBlur",
                 "Box Blur",
                 "Blurs an image using a box-shaped convolution kernel.",
                 kBlur | kStill,
                 {kImage, Num("inputRadius", "Radius", 1, 100, 10, "CIAttributeTypeDistance")},
                 BoxBlur});
    t.push_back({"CIDiscBlur",
                 "Disc Blur",
                 "Blurs an image using a disc-shaped convolution kernel.",
                 kBlur | kStill,
                 {kImage, Num("inputRadius", "Radius", 0, 100, 8, "CIAttributeTypeDistance")},
                 DiscBlur});
    t.push_back(
        {"CIMotionBlur",
         "Motion Blur",
         "Blurs an image to simulate the effect of using a camera that moves while capturing the image.",
         kBlur | kStill,
         {kImage, Num("inputRadius", "Radius", 0, 100, 20, "CIAttributeTypeDistance"),
          Angle("inputAngle", "Angle", 0)},
         MotionBlur});
    // The range 0..200 makes the amount a size: the default 20 is 200 pixels on a picture 4000
    // pixels long.
    t.push_back({"CIZoomBlur",
                 "Zoom Blur",
                 "Simulates the effect of zooming the camera while capturing the image.",
                 kBlur | kStill,
                 {kImage, Position("inputCenter", "Center", 50, 50),
                  Num("inputAmount", "Amount", 0, 200, 20, "CIAttributeTypeDistance")},
                 ZoomBlur});
    t.push_back({"CIMedianFilter",
                 "Median",
                 "Computes the median value for a group of neighboring pixels and replaces each pixel value "
                 "with the median.",
                 kBlur | kStill,
                 {kImage},
                 MedianFilter});
    // Sharpen
    t.push_back({"CISharpenLuminance",
                 "Sharpen Luminance",
                 "Increases image detail by sharpening.",
                 kSharpen | kStill,
                 {kImage, Num("inputSharpness", "Sharpness", 0, 2, 0.4f, "CIAttributeTypeScalar"),
                  Num("inputRadius", "Radius", 0, 20, 1.69f, "CIAttributeTypeDistance")},
                 SharpenLuminance});
    t.push_back({"CIUnsharpMask",
                 "Unsharp Mask",
                 "Increases the contrast of the edges between pixels of different colors in an image.",
                 kSharpen | kStill,
                 {kImage, Num("inputRadius", "Radius", 0, 100, 2.5f, "CIAttributeTypeDistance"),
                  Num("inputIntensity", "Intensity", 0, 1, 0.5f, "CIAttributeTypeScalar")},
                 UnsharpMask});
    // Stylize
    t.push_back({"CIBloom",
                 "Bloom",
                 "Softens edges and applies a pleasant glow to an image.",
                 kStylize | kStill,
                 {kImage, Num("inputRadius", "Radius", 0, 100, 10, "CIAttributeTypeDistance"),
                  Num("inputIntensity", "Intensity", 0, 1, 0.5f, "CIAttributeTypeScalar")},
                 Bloom});
    t.push_back({"CIGloom",
                 "Gloom",
                 "Dulls the highlights of an image.",
                 kStylize | kStill,
                 {kImage, Num("inputRadius", "Radius", 0, 100, 10, "CIAttributeTypeDistance"),
                  Num("inputIntensity", "Intensity", 0, 1, 0.5f, "CIAttributeTypeScalar")},
                 Gloom});
    // The scale ends at 100 and so is no size: the default is 8 pixels per block whatever the
    // picture's dimensions.
    t.push_back({"CIPixellate",
                 "Pixellate",
                 "Makes an image blocky by mapping the image to colored squares.",
                 kStylize | kStill,
                 {kImage, Position("inputCenter", "Center", 50, 50),
                  Num("inputScale", "Scale", 1, 100, 8, "CIAttributeTypeDistance")},
                 Pixellate});
    t.push_back({"CIEdges",
                 "Edges",
                 "Finds all edges in an image and displays them in color.",
                 kStylize | kStill,
                 {kImage, Num("inputIntensity", "Intensity", 0, 10, 1, "CIAttributeTypeScalar")},
                 Edges});
    // Colour adjustment
    t.push_back({"CIColorControls",
                 "Color Controls",
                 "Adjusts saturation, brightness, and contrast values.",
                 kColorAdjustment | kStill,
                 {kImage, Num("inputSaturation", "Saturation", 0, 2, 1, "CIAttributeTypeScalar"),
                  Num("inputBrightness", "Brightness", -1, 1, 0, "CIAttributeTypeScalar"),
                  Num("inputContrast", "Contrast", 0.25f, 4, 1, "CIAttributeTypeScalar")},
                 ColorControls});
    t.push_back({"CIExposureAdjust",
                 "Exposure Adjust",
                 "Adjusts the exposure setting for an image similar to the way you control exposure for a "
                 "camera when you change the F-stop.",
                 kColorAdjustment | kStill,
                 {kImage, Num("inputEV", "EV", -10, 10, 0.5f, "CIAttributeTypeScalar")},
                 Exposure});
    t.push_back({"CIGammaAdjust",
                 "Gamma Adjust",
                 "Adjusts midtone brightness.",
                 kColorAdjustment | kStill,
                 {kImage, Num("inputPower", "Power", 0.25f, 4, 0.75f, "CIAttributeTypeScalar")},
                 Gamma});
    t.push_back({"CIHueAdjust",
                 "Hue Adjust",
                 "Changes the overall hue, or tint, of the source pixels.",
                 kColorAdjustment | kStill,
                 {kImage, Angle("inputAngle", "Angle", 0)},
                 HueAdjust});
    // The default amount 0 leaves the picture unchanged until a value is stored.
    t.push_back({"CIVibrance",
                 "Vibrance",
                 "Adjusts the saturation of an image while keeping pleasing skin tones.",
                 kColorAdjustment | kStill,
                 {kImage, Num("inputAmount", "Amount", -1, 1, 0, "CIAttributeTypeScalar")},
                 Vibrance});
    t.push_back({"CIWhitePointAdjust",
                 "White Point Adjust",
                 "Adjusts the reference white point for an image and maps all colors in the source using the "
                 "new reference.",
                 kColorAdjustment | kStill,
                 {kImage, Color("inputColor", "Color", 1, 1, 1)},
                 WhitePoint});
    // Colour effects
    t.push_back({"CISepiaTone",
                 "Sepia Tone",
                 "Maps the colors of an image to various shades of brown.",
                 kColorEffect | kStill,
                 {kImage, Num("inputIntensity", "Intensity", 0, 1, 1, "CIAttributeTypeScalar")},
                 Sepia});
    t.push_back(Effect("CIColorInvert", "Color Invert", "Inverts the colors in an image.", Invert));
    t.push_back({"CIColorMonochrome",
                 "Color Monochrome",
                 "Remaps colors so they fall within shades of a single color.",
                 kColorEffect | kStill,
                 {kImage, Color("inputColor", "Color", 0.6f, 0.45f, 0.3f),
                  Num("inputIntensity", "Intensity", 0, 1, 1, "CIAttributeTypeScalar")},
                 Monochrome});
    t.push_back({"CIColorPosterize",
                 "Color Posterize",
                 "Remaps red, green, and blue color components to the number of brightness values you "
                 "specify for each color component.",
                 kColorEffect | kStill,
                 {kImage, Num("inputLevels", "Levels", 2, 30, 6, "CIAttributeTypeScalar")},
                 Posterize});
    // The titles count from 1 while the keys count from 0; stored parameters are matched by key.
    t.push_back({"CIFalseColor",
                 "False Color",
                 "Maps luminance to a color ramp of two colors.",
                 kColorEffect | kStill,
                 {kImage, Color("inputColor0", "Color 1", 0.3f, 0, 0),
                  Color("inputColor1", "Color 2", 1, 0.9f, 0.8f)},
                 FalseColor});
    t.push_back(Effect("CIMaximumComponent", "Maximum Component",
                       "Returns a grayscale image from max(r,g,b).", MaximumComponent));
    t.push_back(Effect("CIMinimumComponent", "Minimum Component",
                       "Returns a grayscale image from min(r,g,b).", MinimumComponent));
    t.push_back(Effect("CIPhotoEffectChrome", "Photo Effect Chrome", "Exaggerated colors with high contrast.",
                       PhotoChrome));
    t.push_back(Effect("CIPhotoEffectFade", "Photo Effect Fade", "Diminished colors with lifted shadows.",
                       PhotoFade));
    t.push_back(Effect("CIPhotoEffectInstant", "Photo Effect Instant",
                       "Distorted, warm colors of an instant photo.", PhotoInstant));
    t.push_back(
        Effect("CIPhotoEffectMono", "Photo Effect Mono", "Black and white with low contrast.", PhotoMono));
    t.push_back(Effect("CIPhotoEffectNoir", "Photo Effect Noir", "Black and white with exaggerated contrast.",
                       PhotoNoir));
    t.push_back(Effect("CIPhotoEffectProcess", "Photo Effect Process", "Cool tones with emphasized blues.",
                       PhotoProcess));
    t.push_back(Effect("CIPhotoEffectTonal", "Photo Effect Tonal",
                       "Black and white with little change in contrast.", PhotoTonal));
    t.push_back(
        Effect("CIPhotoEffectTransfer", "Photo Effect Transfer", "Warm, vintage colors.", PhotoTransfer));
    // The radius here is a plain factor in 0..2, not a length, and the default intensity 0 has no
    // effect.
    t.push_back({"CIVignette",
                 "Vignette",
                 "Reduces the brightness of an image at the periphery.",
                 kColorEffect | kStill,
                 {kImage, Num("inputIntensity", "Intensity", -1, 1, 0, "CIAttributeTypeScalar"),
                  Num("inputRadius", "Radius", 0, 2, 1, "CIAttributeTypeScalar")},
                 Vignette});
    // The range up to 1000 makes the radius a size: the default 150 is 1.5 quarters of the longer
    // side, 1500 pixels on a picture 4000 pixels long.
    t.push_back({"CIVignetteEffect",
                 "Vignette Effect",
                 "Modifies the brightness of an image around the periphery of a specified region.",
                 kColorEffect | kStill,
                 {kImage, Position("inputCenter", "Center", 50, 50),
                  Num("inputRadius", "Radius", 0, 1000, 150, "CIAttributeTypeDistance"),
                  Num("inputIntensity", "Intensity", -1, 1, 1, "CIAttributeTypeScalar"),
                  Num("inputFalloff", "Falloff", 0, 1, 0.5f, "CIAttributeTypeScalar")},
                 VignetteEffect});
    return t;
}

} // namespace

float PhotoFilterArgs::Number(const char* key) const
{
    // A missing key gives 0 and is not reported.
    const auto it = values.find(key);
    return it == values.end() ? 0 : it->second[0];
}

float PhotoFilterArgs::X(const char* key) const
{
    // The horizontal part is the first component, the same one that holds a plain number.
    return Number(key);
}

float PhotoFilterArgs::Y(const char* key) const
{
    const auto it = values.find(key);
    return it == values.end() ? 0 : it->second[1];
}

std::array<float, 4> PhotoFilterArgs::Color(const char* key) const
{
    const auto it = values.find(key);
    // A missing colour reads as opaque black.
    return it == values.end() ? std::array<float, 4>{0, 0, 0, 1} : it->second;
}

bool PhotoFilterKey::IsAngle() const
{
    // A key counts as an angle by its declared type or by limits within 0.001 of -pi and pi, so a
    // rounded 3.1416 is recognised too.
    return std::strcmp(type, "CIAttributeTypeAngle") == 0 ||
           (std::fabs(sliderMin + std::numbers::pi_v<float>) <= 0.001f &&
            std::fabs(sliderMax - std::numbers::pi_v<float>) <= 0.001f);
}

bool PhotoFilterKey::IsSize() const
{
    // The range alone tells a length that follows the picture from a plain number: 0..200 is a
    // size, 0..100 and -10..10 are not. Both the defaults and the stored values are converted by
    // this answer.
    return !IsAngle() && sliderMin >= 0 && sliderMax >= 110 && sliderMax <= 1100;
}

const PhotoFilterKey* PhotoFilterDef::FindKey(const char* key) const
{
    if (!key) return nullptr;
    // The key must match with its case. The returned pointer leads into this definition and is
    // valid as long as the definition is.
    for (const PhotoFilterKey& k : keys)
        if (std::strcmp(k.key, key) == 0) return &k;
    return nullptr;
}

const std::vector<PhotoFilterDef>& PhotoFilterRegistry()
{
    // Built on the first call; the language makes this initialisation happen once even when
    // several threads arrive together. The table is const, so pointers to its entries stay valid.
    static const std::vector<PhotoFilterDef> table = BuildTable();
    return table;
}

const PhotoFilterDef* PhotoFilterFind(const char* name)
{
    // The index keeps pointers into the registry's table and builds that table first if needed.
    // Should a name occur twice, emplace keeps the first entry.
    static const std::unordered_map<std::string, const PhotoFilterDef*> index = [] {
        std::unordered_map<std::string, const PhotoFilterDef*> map;
        for (const PhotoFilterDef& def : PhotoFilterRegistry()) map.emplace(def.name, &def);
        return map;
    }();
    // Checked before the lookup, because making a std::string from a null pointer is undefined.
    if (!name) return nullptr;
    const auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

namespace {

KwStr LocalizedOr(const QString& key, const char* english)
{
    const QString text = KwLocalize(key);
    // A text equal to the key or an empty one counts as untranslated, and the English text from
    // the table is used.
    return text == key || text.isEmpty() ? KwStr(english) : KwStr(text);
}

} // namespace

KwStr PhotoFilterDisplayName(const PhotoFilterDef& def)
{
    // For CIBloom the key is "PHOTO-FILTER > CIBloom > NAME", so renaming a filter in the table
    // also cuts it off from its translations.
    return LocalizedOr(QStringLiteral("PHOTO-FILTER > %1 > NAME").arg(QLatin1String(def.name)),
                       def.displayName);
}

KwStr PhotoFilterDescription(const PhotoFilterDef& def)
{
    return LocalizedOr(QStringLiteral("PHOTO-FILTER > %1 > DESCRIPTION").arg(QLatin1String(def.name)),
                       def.description);
}

KwStr PhotoFilterCategoryTitle(const char* key, const char* englishTitle)
{
    // The caller supplies the English title, since the table holds categories only as bits.
    return LocalizedOr(QStringLiteral("PHOTO-FILTER-CATEGORY > %1").arg(QLatin1String(key)), englishTitle);
}
