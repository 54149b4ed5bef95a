/*
 * Paints covers over a canvas as flat colour, as a coarse mosaic taken from the source picture, or
 * as a pair of glasses. Render checks its input and builds one Drawing, which holds the painter,
 * the canvas size and the source for the whole call. The manual region and the detected faces both
 * go through DrawCoverAt, which moves and turns the painter, so the style methods draw around the
 * origin and depend on that step. Painter changes are wrapped in save and restore, so one cover's
 * clip, pen or transform does not reach the next.
 */
#include "RedactionRenderer.h"

#include "RedactionWatermark.h"

#include "core/KwPrint.h"
#include "imaging/KwShadow.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Beyond any cover a record can describe: sides of more than 16 canvas lengths are cut to that (they
// cover the canvas all the same), centres are kept within 16 canvas lengths of it, and a Pixelate grid
// never has more cells than this, so no stored value can ask for unbounded drawing.
constexpr double kMaxCanvasLengths = 16;
constexpr double kMaxPixelateCells = 65536;

// Cover numbers are stored without limits, so an opacity of 1.4 or a colour of -0.2 can arrive
// here; they become 1 and 0 before QColor sees them.
double Clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

QColor Rgba(double r, double g, double b, double a)
{
    return QColor::fromRgbF(float(Clamp01(r)), float(Clamp01(g)), float(Clamp01(b)), float(Clamp01(a)));
}

QColor Grey(double level, double a)
{
    return Rgba(level, level, level, a);
}

// The corner radius of an outline, within half the rectangle's shorter side.
double ClampRadius(double r, double w, double h)
{
    // std::clamp needs an upper bound of at least 0, so w and h must not be negative. A 350 x 120
    // rectangle asked for a radius of 200 gets 60.
    return std::clamp(r, 0.0, std::min(w, h) / 2);
}

QPainterPath RoundedRect(const QRectF& rect, double r)
{
    QPainterPath path;
    path.addRoundedRect(rect, ClampRadius(r, rect.width(), rect.height()),
                        ClampRadius(r, rect.width(), rect.height()));
    return path;
}

// A reduced copy of the source picture for colour look-ups: at most 2048 pixels on its longer side,
// bytes red, green, blue, alpha, premultiplied, rows from the top.
class PixelSampler
{
public:
    // Answers nothing for a null source or when the reduced image cannot be allocated; in the
    // second case DrawPixelate reads single pixels through SampleColor instead.
    static std::optional<PixelSampler> Make(const QImage& image)
    {
        if (image.isNull()) return std::nullopt;
        // The copy is never enlarged: 4096 x 3072 gives scale 0.5 and 2048 x 1536, while 800 x 600
        // keeps its size.
        const double scale = std::min(1.0, 2048.0 / std::max(image.width(), image.height()));
        // A very thin picture would lose its short side to the rounding: 10000 x 3 scales to 0.6
        // rows, so one row is kept.
        const int width = std::max(1, int(std::floor(image.width() * scale)));
        const int height = std::max(1, int(std::floor(image.height() * scale)));
        QImage pixels(width, height, QImage::Format_RGBA8888_Premultiplied);
        if (pixels.isNull()) return std::nullopt;
        // A new QImage holds undefined bytes, and a source with transparency is blended over them,
        // so they are cleared first.
        pixels.fill(Qt::transparent);
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(0, 0, width, height), image);
        // The painter must let go of the image before the image is moved into the sampler.
        painter.end();
        return PixelSampler(std::move(pixels));
    }

    QColor Color(double u, double v, double opacity) const
    {
        // A u of exactly 1 would give a column one past the end, so the index is held to the last
        // one; the same goes for rows.
        const int x = std::clamp(int(std::floor(pixels_.width() * u)), 0, pixels_.width() - 1);
        const int y = std::clamp(int(std::floor(pixels_.height() * v)), 0, pixels_.height() - 1);
        const uchar* px = pixels_.constScanLine(y) + 4 * x;
        // Dividing by alpha undoes the premultiplication: red 64 at alpha 128 gives 0.5. The
        // pixel's own transparency is dropped in favour of the cover's opacity. Alpha 0 counts as
        // 1, so an empty pixel gives black and not a division by zero.
        const double a = std::max<int>(1, px[3]);
        return Rgba(px[0] / a, px[1] / a, px[2] / a, opacity);
    }

private:
    explicit PixelSampler(QImage pixels) : pixels_(std::move(pixels)) {}
    QImage pixels_;
};

// One pixel of the full source, its components as stored premultiplied.
QColor SampleColor(const QImage& source, double u, double v, double opacity)
{
    if (source.isNull()) return Grey(0.3, opacity);
    const int x = std::clamp(int(std::floor(source.width() * u)), 0, source.width() - 1);
    const int y = std::clamp(int(std::floor(source.height() * v)), 0, source.height() - 1);
    // Just the one pixel is copied and converted, whatever the source's format, so a look-up does
    // not convert the whole picture.
    const QImage pixel = source.copy(x, y, 1, 1).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pixel.isNull()) return Grey(0.3, opacity);
    const QRgb argb = reinterpret_cast<const QRgb*>(pixel.constScanLine(0))[0];
    return Rgba(qRed(argb) / 255.0, qGreen(argb) / 255.0, qBlue(argb) / 255.0, opacity);
}

// One Render call: the painter, the canvas and the source with its sampler, made on first need.
struct Drawing
{
    QPainter* p;
    double W, H;
    // Both references point at Render's arguments, so a Drawing must not outlive that call.
    const QImage& source;
    const RedactionWatermark& wm;
    bool samplerTried = false;
    std::optional<PixelSampler> sampler;

    Drawing(QPainter* painter, double width, double height, const QImage& picture,
            const RedactionWatermark& cover)
        : p(painter), W(width), H(height), source(picture), wm(cover)
    {}

    // The flag remembers a failed attempt too, so a copy that cannot be made is not tried again
    // for each face. The pointer leads into this Drawing and is valid as long as it lives.
    const PixelSampler* Sampler()
    {
        if (!samplerTried) {
            samplerTried = true;
            sampler = PixelSampler::Make(source);
        }
        return sampler ? &*sampler : nullptr;
    }

    void ClipTo(const QPainterPath& path)
    {
        // A clip the caller has already set is narrowed, not replaced. Callers save the painter
        // first, since only their restore takes this clip away.
        p->setClipPath(path, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }

    // Splits the cover into a grid and fills each cell with the one source colour found under its
    // centre, then draws a faint edge around it.
    void DrawPixelate(double w, double h, const QPainterPath& outline)
    {
        p->save();
        ClipTo(outline);
        const double c0 = std::max(6.0, W / 250 * wm.intensity);
        // The cell is the smaller of two sizes: a sixth of the shorter side, and one that follows
        // the canvas width and intensity. With W 1000, intensity 24 and a 350 x 120 cover these
        // are 20 and 96, so c is 20 and the grid 17 x 6.
        double c = std::max(1.0, std::min(std::min(w, h) / 6, c0));
        double columns = std::max(1.0, std::floor(w / c)), rows = std::max(1.0, std::floor(h / c));
        // Larger cells mean fewer of them, and both counts stop at 1, so the loop ends.
        while (columns * rows > kMaxPixelateCells) {
            c *= 1.25;
            columns = std::max(1.0, std::floor(w / c));
            rows = std::max(1.0, std::floor(h / c));
        }
        // The cells are stretched to fill the cover exactly: 350 / 17 is about 20.6 wide, leaving
        // no uncovered strip at the right or bottom.
        const double cw = w / columns, ch = h / rows;
        const QPen edge(Rgba(0, 0, 0, 0.15 * wm.opacity), 0.5);
        const bool sampling = W > 0 && H > 0 && !source.isNull();
        const PixelSampler* sampler = sampling ? Sampler() : nullptr;
        // Includes the move and the rotation, so a turned cover takes its colours from where each
        // cell really lands.
        const QTransform toDevice = p->combinedTransform();
        const QRectF canvas(0, 0, W, H);
        const bool antialiased = p->testRenderHint(QPainter::Antialiasing);
        for (int row = 0; row < int(rows); ++row) {
            for (int column = 0; column < int(columns); ++column) {
                const QRectF cell(-w / 2 + column * cw, -h / 2 + row * ch, cw, ch);
                if (!toDevice.mapRect(cell).intersects(canvas)) continue; // off the canvas
                QColor color;
                if (sampling) {
                    // The device has its origin at the top-left, like the picture.
                    const QPointF d = toDevice.map(cell.center());
                    const double u = Clamp01(d.x() / W), v = Clamp01(d.y() / H);
                    color =
                        sampler ? sampler->Color(u, v, wm.opacity) : SampleColor(source, u, v, wm.opacity);
                } else {
                    color = Grey((row + column) % 2 == 0 ? 0.35 : 0.25, wm.opacity);
                }
                // Cells are filled without smoothing, so that neighbours meet without a seam that would let
                // the picture show through.
                p->setRenderHint(QPainter::Antialiasing, false);
                p->fillRect(cell, color);
                p->setRenderHint(QPainter::Antialiasing, antialiased);
                p->setPen(edge);
                p->setBrush(Qt::NoBrush);
                p->drawRect(cell);
            }
        }
        p->restore();
    }

    void DrawBlur(double w, double h, double cx, double cy, const QPainterPath& outline)
    {
        p->save();
        ClipTo(outline);
        // Larger intensity gives fewer cells on each side: 24 gives 12, 48 gives 6 and 0 gives 18.
        const double rounded = std::round(18 - wm.intensity / 4);
        // The limits are tested on the double, because converting a huge value to int first would
        // be undefined.
        const int n = rounded < 7 ? 6 : rounded > 24 ? 24 : int(rounded);
        const double cw = w / n, ch = h / n;
        const bool sampling = W > 0 && H > 0 && !source.isNull();
        p->setRenderHint(QPainter::Antialiasing, false);
        for (int column = 0; column < n; ++column) {
            for (int row = 0; row < n; ++row) {
                QColor color;
                if (sampling) {
                    // The cell's offset from the centre, without the cover's rotation.
                    const double u = Clamp01((cx - w / 2 + column * cw + cw / 2) / W);
                    const double v = Clamp01((cy - h / 2 + row * ch + ch / 2) / H);
                    // At the cover's own opacity: an opaque cover lets nothing of the picture through.
                    color = SampleColor(source, u, v, wm.opacity);
                } else {
                    color = Grey(0.8, 0.8 * wm.opacity);
                }
                p->fillRect(QRectF(-w / 2 + column * cw, -h / 2 + row * ch, cw, ch), color);
            }
        }
        p->setRenderHint(QPainter::Antialiasing, true);
        // A pale veil over the whole grid softens the contrast between cells.
        p->fillRect(QRectF(-w / 2, -h / 2, w, h), Grey(0.95, 0.35 * wm.opacity));
        p->restore();
    }

    // Draws two lenses, a bridge and two highlights, sized from w and h alone; the cover's shape
    // affects only the shadow here.
    void DrawSunglasses(double w, double h)
    {
        p->save();
        // Each lens starts 0.08 w from the middle and is 0.42 w wide, so the pair spans exactly w,
        // with the frame's stroke reaching a little beyond.
        const double lw = 0.42 * w, lh = 0.78 * h, lensRadius = 0.28 * lh;
        const bool black = !(wm.red > 0 || wm.green > 0 || wm.blue > 0);
        const QColor lens = black ? Rgba(18 / 255.0, 18 / 255.0, 22 / 255.0, wm.opacity)
                                  : Rgba(wm.red, wm.green, wm.blue, wm.opacity);
        const QColor frame = Rgba(35 / 255.0, 35 / 255.0, 40 / 255.0, wm.opacity);
        const QColor highlight = Rgba(1, 1, 1, 0.4 * wm.opacity);
        const QRectF left(-0.08 * w - lw, -lh / 2, lw, lh), right(0.08 * w, -lh / 2, lw, lh);
        for (const QRectF& rect : {left, right}) {
            const QPainterPath path = RoundedRect(rect, lensRadius);
            p->fillPath(path, lens);
            p->strokePath(path, QPen(frame, std::max(2.5, 0.08 * h)));
        }
        const double bridgeY = -0.12 * lh;
        p->setPen(QPen(frame, std::max(3.5, 0.1 * h), Qt::SolidLine, Qt::RoundCap));
        // The bridge runs one unit into each lens so that it joins the frames.
        p->drawLine(QPointF(left.right() - 1, bridgeY), QPointF(right.left() + 1, bridgeY));
        p->setPen(QPen(highlight, std::max(1.5, 0.05 * h), Qt::SolidLine, Qt::RoundCap));
        for (const QRectF& rect : {left, right}) {
            const QPointF start(rect.left() + 0.18 * lh, rect.top() + 0.18 * lh);
            p->drawLine(start, start + QPointF(0.35 * lw, 0));
        }
        p->restore();
    }

    // The cover at the painter's origin, already moved to its centre (cx, cy) and rotated.
    void DrawRedactionShape(double w, double h, double cx, double cy)
    {
        // A shape or style outside the enumerations draws as the rounded bar and the solid bar.
        double r = std::min(w, h) * wm.cornerRadiusPercent;
        if (wm.shape == RedactionShape::Rectangle) r = 0;
        // RoundedRect cuts this to half the shorter side: 350 x 120 gets round ends of radius 60,
        // and 100 x 200 gets 50.
        if (wm.shape == RedactionShape::Oval) r = h / 2;
        const QRectF rect(-w / 2, -h / 2, w, h);
        const QPainterPath outline = RoundedRect(rect, r);
        const double sr = wm.shadowRadiusPercent;
        if (sr > 0) {
            // The shadow is finished before the style is drawn, so the cover lies on top of it.
            // Its sizes follow the cover's height: h 120 and sr 0.5 give an offset of 4.8 each
            // way.
            KwShadowLayer shadow(p, QPointF(0.08 * h * sr, 0.08 * h * sr), 0.15 * h * sr,
                                 Rgba(0, 0, 0, 0.45 * wm.opacity), outline.boundingRect());
            shadow.GetPainter()->fillPath(outline, Rgba(0, 0, 0, 0.1));
            shadow.End();
        }
        switch (wm.style) {
        case RedactionStyle::Pixelate: DrawPixelate(w, h, outline); break;
        case RedactionStyle::Blur: DrawBlur(w, h, cx, cy, outline); break;
        case RedactionStyle::Sunglasses: DrawSunglasses(w, h); break;
        default: p->fillPath(outline, Rgba(wm.red, wm.green, wm.blue, wm.opacity)); break;
        }
    }

    // Moves to the centre, turns by the angle (radians) and draws one cover of w x h.
    void DrawCoverAt(double w, double h, double cx, double cy, double angle)
    {
        // On a 1920 x 1080 canvas this is 30720.
        const double limit = kMaxCanvasLengths * std::max({W, H, 1.0});
        w = std::min(w, limit);
        h = std::min(h, limit);
        cx = std::clamp(cx, -limit, W + limit);
        cy = std::clamp(cy, -limit, H + limit);
        p->save();
        // Moving before turning makes the cover rotate about its own centre. The painter's origin
        // is then the centre, so cx and cy are passed on for DrawBlur, which needs canvas
        // positions.
        p->translate(cx, cy);
        if (angle != 0) p->rotate(angle * 180 / kPi);
        DrawRedactionShape(w, h, cx, cy);
        p->restore();
    }

    void DrawAutoFaceRedaction()
    {
        const double s = std::clamp(wm.scale, 0.15, 4.0);
        const bool glasses = wm.style == RedactionStyle::Sunglasses;
        const double ratio = glasses ? 0.42 : 0.34;
        const double rotation = wm.rotationDegrees * kPi / 180;
        for (const DetectedFaceRegion& face : wm.detectedFaces) {
            // A full-face cover takes only the cover's own rotation, while one on the eyes also
            // follows the tilt of the eyes.
            if (wm.faceCoverTarget == FaceCoverTarget::FullFace && !glasses) {
                const double w = std::max(2.0, face.faceWidthPercent() * W * 1.08 * s);
                const double h = std::max(2.0, face.faceHeightPercent() * H * 1.08 * s);
                DrawCoverAt(w, h, face.faceCenterX() * W, face.faceCenterY() * H, rotation);
            } else {
                // The height follows the width, not the face's height: an eye distance of 0.1 on a
                // canvas 1000 wide at scale 1 gives 205 x 69.7, or 205 x 86.1 for glasses.
                const double w = std::max(2.0, face.eyeDistancePercent() * W * 2.05 * s);
                const double h = std::max(2.0, w * ratio);
                DrawCoverAt(w, h, face.eyeMidX() * W, face.eyeMidY() * H, rotation + face.eyeAngleRadians());
            }
        }
    }
};

} // namespace

bool RedactionRenderer::Render(QPainter* context, QSizeF canvasSize, const RedactionWatermark& watermark,
                               const QImage& sourceImage)
{
    if (!context || !context->isActive()) return false;
    const double W = canvasSize.width(), H = canvasSize.height();
    if (!std::isfinite(W) || !std::isfinite(H) || !watermark.IsFinite()) {
        KwPrint("RedactionRenderer: the cover \"%@\" holds a value that is not a number; it is not drawn",
                watermark.name);
        return false;
    }
    // Tested after the finite check, so an unselected cover with a bad number still answers false.
    if (!watermark.isSelected) return true;
    context->save();
    context->setRenderHint(QPainter::Antialiasing, true);
    Drawing drawing(context, W, H, sourceImage, watermark);
    if (watermark.autoCoverFaces) {
        drawing.DrawAutoFaceRedaction();
    } else {
        const double s = std::clamp(watermark.scale, 0.15, 4.0);
        // A zero or negative size still draws a cover two units wide.
        const double w = std::max(2.0, watermark.widthPercent * W * s);
        const double h = std::max(2.0, watermark.heightPercent * H * s);
        drawing.DrawCoverAt(w, h, watermark.xPercent * W, watermark.yPercent * H,
                            watermark.rotationDegrees * kPi / 180);
    }
    context->restore();
    return true;
}
