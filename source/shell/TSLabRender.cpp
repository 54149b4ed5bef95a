/*
 * Draws one line of text into an image so that it looks raised from the surface or sunk into it.
 * The text is fitted and placed, then drawn as a mask; distances inside the mask become a height
 * field, and the slope of that field against a light direction brightens or darkens each letter
 * pixel. Pixels outside the letters are copied, and the background's alpha is kept throughout. The
 * functions share no state and work on their arguments alone.
 */
#include "TSLabRender.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

double Clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

double Mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace

QFont TSLabFont(const QFont& font, int64_t fontStyle, double pixelSize)
{
    QFont made;
    switch (fontStyle) {
    case 0: made = font; break;
    case 1:
        made = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        made.setWeight(QFont::Light);
        break;
    case 3:
        made = QFont(QStringLiteral("Georgia"));
        made.setStyleHint(QFont::Serif);
        made.setWeight(QFont::Bold);
        break;
    default:
        made = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        made.setWeight(QFont::Bold);
        break;
    }
    // Set last, so it replaces whatever size the chosen font came with. Qt refuses pixel sizes of
    // zero or less, hence the minimum of 1.
    made.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return made;
}

QImage TSLabRender(const QImage& background0, const QString& text, const QFont& font, const QColor& faceColor,
                   const TSReliefRecipe& recipe)
{
    if (background0.isNull()) return QImage();
    // This early return keeps the background's own pixel format; the full path returns ARGB32.
    if (recipe.surface == 0 || text.isEmpty()) return background0;
    // ARGB32 is not premultiplied, so the colour channels can be read and mixed without regard to
    // alpha.
    const QImage background = background0.convertToFormat(QImage::Format_ARGB32);
    const int W = background.width(), H = background.height();

    // The font at the text size, shrunk to fit 88 % of the width and 75 % of the height, never enlarged.
    double size = recipe.textSize / 100.0 * std::min(W, H);
    QFont drawn = TSLabFont(font, recipe.fontStyle, size);
    QFontMetricsF metrics(drawn);
    double tw = metrics.horizontalAdvance(text), th = metrics.height();
    // The inner maxima prevent division by zero. Text 1100 wide in a 1000 wide image gives 880 /
    // 1100 = 0.8, so a size of 100 becomes 80 if the height allows it.
    const double fit = std::min({0.88 * W / std::max(tw, 1.0), 0.75 * H / std::max(th, 1.0), 1.0});
    if (fit < 1) {
        size = std::max(1.0, size * fit);
        // Rounded down, since rounding up could pass the limit again; the text is then measured
        // anew because the old metrics belong to the larger font.
        drawn.setPixelSize(std::max(1, int(std::floor(size))));
        metrics = QFontMetricsF(drawn);
        tw = metrics.horizontalAdvance(text);
        th = metrics.height();
    }
    // The percentage places the text's centre. With W 1000 and tw 200, 50 gives x 400, while 95
    // gives 850 and is held to 800. The outer maximum comes last, so text wider than the image
    // starts at 0.
    const double x = std::max(std::min(recipe.horizontal / 100.0 * W - tw / 2, W - tw), 0.0);
    const double y = std::max(std::min(recipe.vertical / 100.0 * H - th / 2, H - th), 0.0);

    // The mask: white letters on black.
    QImage mask(W, H, QImage::Format_Grayscale8);
    mask.fill(0);
    {
        // The inner block ends the painter before the mask's bits are read.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(drawn);
        painter.setPen(Qt::white);
        // drawText takes the baseline, so the ascent is added to the top edge.
        painter.drawText(QPointF(x, y + metrics.ascent()), text);
    }

    // The height field: the distance inside the letters, capped at the bevel width and eased, then
    // softened.
    const double s = std::max(drawn.pixelSize() * 0.01, 0.5);
    // The factor s ties bevel, blur and depth to the drawn text size: at 200 pixels s is 2, and a
    // bevelWidth of 4 gives a radius of 8. The minimum keeps the division below valid.
    const double radius = std::max(recipe.bevelWidth * s, 0.5);
    // Wraps the mask's own memory without a copy, so the mask must outlive it; the row stride is
    // passed because QImage may pad rows.
    const cv::Mat maskMat(H, W, CV_8UC1, mask.bits(), size_t(mask.bytesPerLine()));
    cv::Mat inside, distance;
    cv::threshold(maskMat, inside, 127, 255, cv::THRESH_BINARY);
    cv::distanceTransform(inside, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    cv::Mat height(H, W, CV_32FC1);
    for (int r = 0; r < H; ++r) {
        const float* d = distance.ptr<float>(r);
        float* h = height.ptr<float>(r);
        for (int c = 0; c < W; ++c) {
            const double t = std::min(double(d[c]) / radius, 1.0);
            // The easing is level at both ends, so the bevel meets the flat top without a crease.
            // A distance of 2 with radius 8 gives t 0.25 and height 0.15625.
            h[c] = float(t * t * (3 - 2 * t));
        }
    }
    if (recipe.softness > 0) {
        const double sigma = recipe.softness * s;
        // The zero kernel size makes OpenCV derive it from sigma, which must then be positive;
        // hence the test above.
        cv::GaussianBlur(height, height, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    }

    // The relief rule.
    const QColor face = faceColor.isValid() ? faceColor.toRgb() : QColor::fromRgbF(0.5, 0.5, 0.5, 1);
    const double inkR = face.redF(), inkG = face.greenF(), inkB = face.blueF();
    const double inkA = recipe.coloredFace * face.alphaF();
    const double d = recipe.lightDirection * kPi / 180, e = recipe.lightElevation * kPi / 180;
    // A vector of length 1; at an elevation of 90 degrees it points straight out of the image.
    const double lightX = std::cos(d) * std::cos(e), lightY = std::cos(e) * std::sin(d), lightZ = std::sin(e);
    // Surface 1 turns the slopes over, so the letters look sunk instead of raised.
    const double depth = recipe.depth * s * (recipe.surface == 1 ? -1 : 1);
    const double strength = recipe.strength * 2;

    QImage out(W, H, QImage::Format_ARGB32);
    // Clamped, so neighbours of border pixels stay inside the field.
    const auto h = [&](int c, int r) {
        return double(height.at<float>(std::clamp(r, 0, H - 1), std::clamp(c, 0, W - 1)));
    };
    for (int r = 0; r < H; ++r) {
        const QRgb* src = reinterpret_cast<const QRgb*>(background.constScanLine(r));
        const uchar* m = mask.constScanLine(r);
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(r));
        for (int c = 0; c < W; ++c) {
            // Taken from the antialiased mask, not the thresholded one, so letter edges blend
            // smoothly.
            const double coverage = m[c] / 255.0;
            if (coverage <= 0) {
                dst[c] = src[c];
                continue;
            }
            // The height's slope, with y pointing up as the light's direction does.
            const double dx = h(c + 1, r) - h(c - 1, r);
            const double dy = h(c, r - 1) - h(c, r + 1);
            // With z at 1 the length is at least 1, so the divisions below are valid.
            double nx = -dx * depth, ny = -dy * depth, nz = 1;
            const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= length;
            ny /= length;
            nz /= length;
            // Subtracting lightZ gives level ground a shade of exactly 0, so the flat tops of
            // letters keep their plain face colour.
            const double shade = (nx * lightX + ny * lightY + nz * lightZ - lightZ) * strength;
            const double sr = qRed(src[c]) / 255.0, sg = qGreen(src[c]) / 255.0, sb = qBlue(src[c]) / 255.0;
            const double k = coverage * inkA;
            const double br = Mix(sr, inkR, k), bg = Mix(sg, inkG, k), bb = Mix(sb, inkB, k);
            const double up = Clamp01(shade * recipe.highlight);
            const double down = 1 - Clamp01(-shade * recipe.shadow);
            const double lr = Mix(br, 1, up) * down, lg = Mix(bg, 1, up) * down, lb = Mix(bb, 1, up) * down;
            // The face colour is already weighted by coverage in br, bg and bb; this mix weights
            // the light and shadow likewise.
            dst[c] = qRgba(int(std::lround(Clamp01(Mix(br, lr, coverage)) * 255)),
                           int(std::lround(Clamp01(Mix(bg, lg, coverage)) * 255)),
                           int(std::lround(Clamp01(Mix(bb, lb, coverage)) * 255)), qAlpha(src[c]));
        }
    }
    return out;
}
