#pragma once

#include <QtCore/QRectF>
#include <QtGui/QColor>

class QWidget;

// The properties of a view that the framework reads, sets and animates. A QWidget has an integer
// geometry and no alpha, scale or tint of its own, so those live on the widget as dynamic properties:
// - frame: the view's rectangle in its parent, in points, before its scale; kept exactly (fractions
//   too) while the widget's geometry is the one this class gave it, else the widget's geometry;
// - scale: shown by placing the widget at its frame scaled about the frame's centre (1 = none);
// - alpha: 0..1, a window's opacity for a window, an opacity effect for a child (none at 1);
// - background colour: filled behind the widget's contents (an invalid or clear colour fills nothing);
// - text colour: the palette's text role of labels, text entries and buttons;
// - tint colour: the view's own, else its parent's, else the palette's highlight;
// - tag: an integer mark of the view (0 when never set).
//
// Setters called inside the body of an animation (KwViewAnimation::Animate) animate the change from
// the present value; elsewhere they apply it at once. Null views read as alpha 1, scale 1, empty rectangle
// and no colours, and are ignored by the setters. Main thread only.
class KwViewProps
{
public:
    static float Alpha(const QWidget* view);
    static void SetAlpha(QWidget* view, float alpha);

    static QRectF Frame(const QWidget* view);
    static void SetFrame(QWidget* view, const QRectF& frame);
    // The frame's size at the origin.
    static QRectF Bounds(const QWidget* view);

    static float Scale(const QWidget* view);
    static void SetScale(QWidget* view, float scale);

    static QColor BackgroundColor(const QWidget* view);
    static void SetBackgroundColor(QWidget* view, const QColor& color);

    static QColor TextColor(const QWidget* view);
    static void SetTextColor(QWidget* view, const QColor& color);

    static QColor TintColor(const QWidget* view);
    static void SetTintColor(QWidget* view, const QColor& color);

    static int Tag(const QWidget* view);
    static void SetTag(QWidget* view, int tag);

    // The passing change of an effect, on top of the frame and scale: an offset and a scale per axis
    // about the centre (0, 0, 1, 1 = none). Never animated by itself; effects drive it.
    static void ApplyEffect(QWidget* view, float dx, float dy, float sx, float sy);

    // Whether the view is a control: buttons, sliders, spin boxes, combo boxes, text fields, tab bars.
    static bool IsControl(const QWidget* view);

    // The setters without animation (what an animation applies at each step).
    static void ApplyAlpha(QWidget* view, float alpha);
    static void ApplyFrame(QWidget* view, const QRectF& frame);
    static void ApplyScale(QWidget* view, float scale);
    static void ApplyBackgroundColor(QWidget* view, const QColor& color);
    static void ApplyTextColor(QWidget* view, const QColor& color);
};
