#include "KwUIMagnifyingGlass.h"

#include "KwViewProps.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

// The process's loupe: the one made last that still exists.
QPointer<KwUIMagnifyingGlass> sharedGlass;

constexpr double kSide = KwUIMagnifyingGlass::kDiameter + 2 * KwUIMagnifyingGlass::kGlowWidth;
// The colour preview's ring inside the border, in points.
constexpr double kPreviewRing = 7;

} // namespace

KwUIMagnifyingGlass::KwUIMagnifyingGlass(QWidget* hovered) : QWidget(hovered), over(hovered)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    QWidget::hide();
    sharedGlass = this;
}

KwUIMagnifyingGlass::~KwUIMagnifyingGlass() = default;

void KwUIMagnifyingGlass::SetBorderThickness(double thickness)
{
    borderThickness = std::max(0.0, thickness);
    update();
}

void KwUIMagnifyingGlass::SetInnerBorderThickness(double thickness)
{
    innerBorderThickness = std::max(0.0, thickness);
    update();
}

void KwUIMagnifyingGlass::ShowGlow()
{
    glow = true;
    update();
}

void KwUIMagnifyingGlass::ShowColorPreview(bool show)
{
    colorPreview = show;
    update();
}

void KwUIMagnifyingGlass::SetRetinaQualityMode(bool on)
{
    retinaQuality = on;
}

void KwUIMagnifyingGlass::SetMagnificationFactor(float factor)
{
    magnification = std::isfinite(factor) ? std::max(1.0f, factor) : 3.0f;
    update();
}

void KwUIMagnifyingGlass::SetPictureSource(KwLayerView* view)
{
    source = view;
    snapshot = QImage();
    snapshotOrigin = QPointF();
}

QPoint KwUIMagnifyingGlass::SourceOffset() const
{
    if (!over || !source || source == over) return QPoint();
    if (over->isAncestorOf(source)) return source->mapTo(over, QPoint());
    return over->mapFromGlobal(source->mapToGlobal(QPoint()));
}

void KwUIMagnifyingGlass::RenderSourceArea()
{
    if (!over || !source) return;
    const QPoint offset = SourceOffset();
    const double ratio = retinaQuality ? source->devicePixelRatioF() : 1;
    // The loupe's window shows kDiameter / magnification points round its centre; a margin keeps the
    // pixels at its rim.
    const double side = kDiameter / magnification + 4;
    const QPointF centre = GetCentre();
    const QRectF area(centre.x() - side / 2, centre.y() - side / 2, side, side);
    snapshot = source->RenderArea(area.translated(-offset), ratio);
    snapshotOrigin = area.topLeft();
}

void KwUIMagnifyingGlass::UpdateCanvas()
{
    if (!over) return;
    if (source) {
        RenderSourceArea();
        Pick();
        update();
        return;
    }
    // The loupe must not see itself: it steps aside while the view is grabbed.
    const bool visible = isVisible();
    if (visible) setVisible(false);
    QImage image = over->grab().toImage();
    if (visible) setVisible(true);
    if (!retinaQuality && image.devicePixelRatio() != 1 && !image.isNull()) {
        image = image.scaled(over->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(1);
    }
    snapshot = std::move(image);
    snapshotOrigin = QPointF();
    Pick();
    update();
}

void KwUIMagnifyingGlass::Show()
{
    up = true;
    show();
    raise();
}

void KwUIMagnifyingGlass::Hide()
{
    up = false;
    hide();
}

void KwUIMagnifyingGlass::SetPosition(const QPointF& point)
{
    position = point;
    KwViewProps::ApplyFrame(this, FrameForPoint(point));
    if (source) RenderSourceArea();
    Pick();
    Show();
    update();
}

bool KwUIMagnifyingGlass::IsAnyUp()
{
    return sharedGlass && sharedGlass->IsUp();
}

KwUIMagnifyingGlass* KwUIMagnifyingGlass::Shared()
{
    return sharedGlass.data();
}

QPointF KwUIMagnifyingGlass::CentreForPoint(const QPointF& point)
{
    return point - QPointF(0, kRiseAbovePoint);
}

QRectF KwUIMagnifyingGlass::FrameForPoint(const QPointF& point)
{
    const QPointF centre = CentreForPoint(point);
    return QRectF(centre.x() - kSide / 2, centre.y() - kSide / 2, kSide, kSide);
}

QColor KwUIMagnifyingGlass::PixelAt(const QImage& image, const QPointF& point)
{
    if (image.isNull() || !std::isfinite(point.x()) || !std::isfinite(point.y())) return QColor();
    const double ratio = image.devicePixelRatio();
    const double x = std::floor(point.x() * ratio), y = std::floor(point.y() * ratio);
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return QColor();
    // Read back with its components divided by its alpha (the image holds them premultiplied).
    return image.pixelColor(int(x), int(y)).toRgb();
}

void KwUIMagnifyingGlass::Pick()
{
    const QPointF centre = GetCentre();
    picked = PixelAt(snapshot, centre - snapshotOrigin);
    if (source && over) {
        // Off the picture source nothing is drawn: there is no colour to take.
        const QPoint offset = SourceOffset();
        if (!QRectF(source->rect()).contains(centre - QPointF(offset))) picked = QColor();
    }
    // A pixel no layer drew has no colour of its own.
    if (picked.isValid() && picked.alpha() == 0) picked = QColor();
}

void KwUIMagnifyingGlass::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn in the loupe's own points, at whatever scale its frame is shown.
    painter.scale(width() / kSide, height() / kSide);
    const QPointF centre(kSide / 2, kSide / 2);
    const double radius = kDiameter / 2;

    if (glow) {
        QRadialGradient shade(centre, radius + kGlowWidth);
        const double inner = radius / (radius + kGlowWidth);
        shade.setColorAt(0, QColor(0, 0, 0, 90));
        shade.setColorAt(inner, QColor(0, 0, 0, 90));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawEllipse(centre, radius + kGlowWidth, radius + kGlowWidth);
    }

    QPainterPath window;
    window.addEllipse(centre, radius, radius);
    painter.save();
    painter.setClipPath(window);
    painter.fillRect(QRectF(0, 0, kSide, kSide), QColor(128, 128, 128));
    // The pixel under the loupe's centre sits at its centre, each pixel shown magnification / density
    // points wide; what lies round it shows round it, and only where nothing is drawn the grey shows.
    const double ratio = snapshot.isNull() ? 1 : snapshot.devicePixelRatio();
    const double pixel = magnification / ratio;
    if (!snapshot.isNull()) {
        const int half = int(std::ceil(radius / pixel)) + 1;
        const QPointF at = GetCentre() - snapshotOrigin;
        const int px = int(std::floor(at.x() * ratio)), py = int(std::floor(at.y() * ratio));
        QImage piece = snapshot.copy(px - half, py - half, 2 * half + 1, 2 * half + 1);
        piece.setDevicePixelRatio(1);
        const double side = (2 * half + 1) * pixel;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), piece);
    }
    if (colorPreview) {
        // A reticle round the picked pixel and a ring in its colour.
        const double box = std::max(pixel, 3.0);
        const QRectF reticle(centre.x() - box / 2, centre.y() - box / 2, box, box);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 0, 0, 200), 1.5));
        painter.drawRect(reticle.adjusted(-1, -1, 1, 1));
        painter.setPen(QPen(Qt::white, 0.75));
        painter.drawRect(reticle.adjusted(-0.25, -0.25, 0.25, 0.25));
        if (picked.isValid()) {
            QColor ring = picked;
            ring.setAlpha(255);
            painter.setPen(QPen(ring, kPreviewRing));
            painter.drawEllipse(centre, radius - kPreviewRing / 2, radius - kPreviewRing / 2);
            // A hairline sets the ring off from a view of the same colour.
            painter.setPen(QPen(QColor(0, 0, 0, 70), 0.75));
            painter.drawEllipse(centre, radius - kPreviewRing, radius - kPreviewRing);
        }
    }
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    if (innerBorderThickness > 0) {
        const double at = radius - borderThickness - innerBorderThickness / 2;
        painter.setPen(QPen(QColor(255, 255, 255, 230), innerBorderThickness));
        painter.drawEllipse(centre, at, at);
    }
    if (borderThickness > 0) {
        const double at = radius - borderThickness / 2;
        painter.setPen(QPen(QColor(40, 40, 40, 220), borderThickness));
        painter.drawEllipse(centre, at, at);
    }
}
