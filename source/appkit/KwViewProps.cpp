/*
 * Keeps a view's exact frame, scale, alpha, background, tint and tag as dynamic properties and
 * works out from them the geometry, palette and graphics effect that Qt shows. An animatable
 * setter reads the present value and hands it, with the target and the matching Apply function, to
 * AnimateOrApply, which either applies the target at once or adds a track to the current
 * animation. Frame, scale and passing effect meet in Place, which stores the frame and moves the
 * widget. Frame trusts the stored rectangle only while it still explains the widget's geometry, so
 * code that changes scale or effect must read Frame first.
 */
#include "KwViewProps.h"

#include "KwTexter.h"
#include "KwViewAnimation.h"

#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace {

// An unset property reads as an invalid QVariant, and storing an invalid QVariant removes it; the
// getters rely on this to fall back to their defaults.
constexpr char kAlpha[] = "kwAlpha";
constexpr char kFrame[] = "kwFrame";
constexpr char kScale[] = "kwScale";
constexpr char kBackground[] = "kwBackgroundColor";
constexpr char kTint[] = "kwTintColor";
constexpr char kTag[] = "kwTag";
constexpr char kEffect[] = "kwEffect";

// The passing offset and per-axis scale of an effect (a shake, a spin): left, top = offset, width,
// height = scales.
QRectF Effect(const QWidget* view)
{
    const QVariant effect = view->property(kEffect);
    return effect.isValid() ? effect.toRectF() : QRectF(0, 0, 1, 1);
}

double Lerp(double from, double to, double t)
{
    return from + (to - from) * t;
}

// Fading from no colour to opaque red gives red at half alpha when t is 0.5, so the hue stays put
// instead of passing through black.
QColor LerpColor(const QColor& from, const QColor& to, double t)
{
    // An invalid end counts as the other end made transparent.
    const QColor a = from.isValid() ? from.toRgb() : QColor::fromRgbF(to.redF(), to.greenF(), to.blueF(), 0);
    const QColor b = to.isValid() ? to.toRgb() : QColor::fromRgbF(a.redF(), a.greenF(), a.blueF(), 0);
    return QColor::fromRgbF(float(Lerp(a.redF(), b.redF(), t)), float(Lerp(a.greenF(), b.greenF(), t)),
                            float(Lerp(a.blueF(), b.blueF(), t)), float(Lerp(a.alphaF(), b.alphaF(), t)));
}

// The displayed geometry: the frame scaled about its centre, then the effect's scale and offset.
QRect Displayed(const QRectF& frame, float scale, const QRectF& effect)
{
    // Example: frame (10, 10, 100, 40) at scale 0.5 keeps its centre (60, 30) and becomes (35, 20,
    // 50, 20); an effect offset of (4, 0) then gives (39, 20, 50, 20). The offset itself is not
    // scaled.
    QRectF shown = frame.normalized();
    if (!std::isfinite(scale)) scale = 1;
    // A widget cannot be mirrored, so a negative scale shows at its absolute size.
    const double sx = std::fabs(scale * effect.width());
    const double sy = std::fabs(scale * effect.height());
    if (sx != 1 || sy != 1) {
        const QPointF centre = shown.center();
        const double w = shown.width() * sx;
        const double h = shown.height() * sy;
        shown = QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
    }
    shown.translate(effect.x(), effect.y());
    // Position and size are rounded separately, so a view moving by fractions keeps a constant
    // pixel size.
    return QRect(qRound(shown.x()), qRound(shown.y()), qRound(shown.width()), qRound(shown.height()));
}

void Place(QWidget* view, const QRectF& frame, float scale)
{
    // The frame is stored before the widget moves because setGeometry can deliver move and resize
    // events at once, and a handler that calls Frame must find the new rectangle.
    view->setProperty(kFrame, frame.normalized());
    const QRect shown = Displayed(frame, scale, Effect(view));
    if (view->geometry() != shown) view->setGeometry(shown);
}

// Reading and writing the text colour both pass through here, so they use the same palette role.
QPalette::ColorRole TextRole(const QWidget* view)
{
    if (KwTexter::IsUITexter(view)) return QPalette::Text;
    if (qobject_cast<const QAbstractButton*>(view)) return QPalette::ButtonText;
    return QPalette::WindowText;
}

template <typename T, typename Apply>
void AnimateOrApply(QWidget* view, const char* key, T from, T to, Apply apply)
{
    // Without a current animation the target is applied directly and the start value goes unused.
    KwViewAnimation* animation = KwViewAnimation::Current();
    if (!animation) {
        apply(view, to);
        return;
    }
    // The view may be destroyed while the track still exists, so the callbacks hold a guarded
    // pointer and do nothing once it is gone.
    QPointer<QWidget> target(view);
    KwViewAnimation::Track track;
    track.view = view;
    track.key = key;
    // Applies the exact target rather than an interpolated value; an invalid colour thus ends as
    // "no colour", not as a stored transparent one.
    track.finish = [target, to, apply] {
        if (target) apply(target, to);
    };
    if constexpr (std::is_same_v<T, QColor>) {
        track.step = [target, from, to, apply](double t, double) {
            if (target) apply(target, LerpColor(from, to, t));
        };
    } else if constexpr (std::is_same_v<T, QRectF>) {
        track.step = [target, from, to, apply](double t, double) {
            if (!target) return;
            apply(target, QRectF(Lerp(from.x(), to.x(), t), Lerp(from.y(), to.y(), t),
                                 Lerp(from.width(), to.width(), t), Lerp(from.height(), to.height(), t)));
        };
    } else {
        track.step = [target, from, to, apply](double t, double) {
            if (target) apply(target, T(Lerp(from, to, t)));
        };
    }
    animation->AddTrack(std::move(track));
}

} // namespace

float KwViewProps::Alpha(const QWidget* view)
{
    if (!view) return 1;
    const QVariant alpha = view->property(kAlpha);
    if (alpha.isValid()) return alpha.toFloat();
    return view->isWindow() ? float(view->windowOpacity()) : 1.0f;
}

void KwViewProps::ApplyAlpha(QWidget* view, float alpha)
{
    if (!view) return;
    // NaN and infinities count as opaque; other values are clamped, so an overshooting animation
    // step stays in range.
    alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 1.0f;
    // Stored before the effect is looked at, because KwViewDecorationEffect reads the alpha back
    // from here when it draws.
    view->setProperty(kAlpha, alpha);
    if (view->isWindow()) {
        view->setWindowOpacity(alpha);
        return;
    }
    // A widget holds one graphics effect and setting another deletes the first, so an effect of a
    // different kind is only asked to repaint, never replaced.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect && view->graphicsEffect()) {
        view->graphicsEffect()->update(); // another effect holds the widget and draws the alpha kept
        return;
    }
    if (alpha >= 1) {
        if (effect) view->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

void KwViewProps::SetAlpha(QWidget* view, float alpha)
{
    if (view) AnimateOrApply(view, "opacity", Alpha(view), alpha, &KwViewProps::ApplyAlpha);
}

QRectF KwViewProps::Frame(const QWidget* view)
{
    if (!view) return {};
    const QVariant kept = view->property(kFrame);
    if (kept.isValid()) {
        const QRectF frame = kept.toRectF();
        // Example: a frame 10.4 wide shows as 10 pixels and still reads as 10.4. If a layout or a
        // size limit makes the widget 30 wide, the stored frame no longer matches and the geometry
        // is returned.
        if (Displayed(frame, Scale(view), Effect(view)) == view->geometry()) return frame;
    }
    return QRectF(view->geometry());
}

void KwViewProps::ApplyFrame(QWidget* view, const QRectF& frame)
{
    if (view) Place(view, frame, Scale(view));
}

void KwViewProps::SetFrame(QWidget* view, const QRectF& frame)
{
    if (view) AnimateOrApply(view, "position", Frame(view), frame.normalized(), &KwViewProps::ApplyFrame);
}

QRectF KwViewProps::Bounds(const QWidget* view)
{
    const QRectF frame = Frame(view);
    return QRectF(0, 0, frame.width(), frame.height());
}

float KwViewProps::Scale(const QWidget* view)
{
    if (!view) return 1;
    const QVariant scale = view->property(kScale);
    return scale.isValid() ? scale.toFloat() : 1.0f;
}

void KwViewProps::ApplyScale(QWidget* view, float scale)
{
    if (!view) return;
    // Must come before the new scale is stored, since Frame checks the geometry against the scale.
    // A frame 100 wide shown at 0.5 is 50 wide; read after storing 0.25, it would be taken as 50
    // and shown at 13 instead of 25.
    const QRectF frame = Frame(view);
    view->setProperty(kScale, scale);
    Place(view, frame, scale);
}

void KwViewProps::ApplyEffect(QWidget* view, float dx, float dy, float sx, float sy)
{
    if (!view) return;
    // Read before the effect property changes, for the same reason as in ApplyScale. The values
    // replace the previous effect and do not add to it, so 0, 0, 1, 1 brings the view back to its
    // frame.
    const QRectF frame = Frame(view);
    if (dx == 0 && dy == 0 && sx == 1 && sy == 1)
        view->setProperty(kEffect, QVariant());
    else
        view->setProperty(kEffect, QRectF(dx, dy, sx, sy));
    Place(view, frame, Scale(view));
}

bool KwViewProps::IsControl(const QWidget* view)
{
    // A null view gives false, as qobject_cast passes null through.
    return qobject_cast<const QAbstractButton*>(view) || qobject_cast<const QAbstractSlider*>(view) ||
           qobject_cast<const QAbstractSpinBox*>(view) || qobject_cast<const QComboBox*>(view) ||
           qobject_cast<const QLineEdit*>(view) || qobject_cast<const QTabBar*>(view);
}

void KwViewProps::SetScale(QWidget* view, float scale)
{
    if (view) AnimateOrApply(view, "transform", Scale(view), scale, &KwViewProps::ApplyScale);
}

QColor KwViewProps::BackgroundColor(const QWidget* view)
{
    if (!view) return {};
    const QVariant color = view->property(kBackground);
    return color.isValid() ? color.value<QColor>() : QColor();
}

void KwViewProps::ApplyBackgroundColor(QWidget* view, const QColor& color)
{
    if (!view) return;
    // A valid but fully clear colour is stored and can be read back, although it fills nothing.
    view->setProperty(kBackground, color.isValid() ? QVariant(color) : QVariant());
    const bool fills = color.isValid() && color.alpha() > 0;
    if (fills) {
        // Automatic filling paints with the palette's Window colour, so that role carries the
        // background; it is left as it was when nothing is filled.
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, color);
        view->setPalette(palette);
    }
    view->setAutoFillBackground(fills);
    view->update();
}

void KwViewProps::SetBackgroundColor(QWidget* view, const QColor& color)
{
    if (view)
        AnimateOrApply(view, "backgroundColor", BackgroundColor(view), color,
                       &KwViewProps::ApplyBackgroundColor);
}

QColor KwViewProps::TextColor(const QWidget* view)
{
    return view ? view->palette().color(TextRole(view)) : QColor();
}

void KwViewProps::ApplyTextColor(QWidget* view, const QColor& color)
{
    // An invalid colour is ignored here, whereas for the background it clears the colour.
    if (!view || !color.isValid()) return;
    QPalette palette = view->palette();
    palette.setColor(TextRole(view), color);
    view->setPalette(palette);
}

void KwViewProps::SetTextColor(QWidget* view, const QColor& color)
{
    if (view && color.isValid())
        AnimateOrApply(view, "textColor", TextColor(view), color, &KwViewProps::ApplyTextColor);
}

QColor KwViewProps::TintColor(const QWidget* view)
{
    // The nearest view with its own tint wins, starting with the view itself.
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        const QVariant tint = w->property(kTint);
        if (tint.isValid()) return tint.value<QColor>();
    }
    return view ? view->palette().color(QPalette::Highlight)
                : QApplication::palette().color(QPalette::Highlight);
}

void KwViewProps::SetTintColor(QWidget* view, const QColor& color)
{
    if (!view) return;
    // An invalid colour removes the view's own tint, so it inherits again. The change is applied
    // at once, even inside an animation body.
    view->setProperty(kTint, color.isValid() ? QVariant(color) : QVariant());
    view->update();
}

int KwViewProps::Tag(const QWidget* view)
{
    // A missing property converts to 0, so a tag set to 0 and one never set read alike.
    return view ? view->property(kTag).toInt() : 0;
}

void KwViewProps::SetTag(QWidget* view, int tag)
{
    if (view) view->setProperty(kTag, tag);
}
