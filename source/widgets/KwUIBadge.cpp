/*
 * Lays out, paints, animates and places a rounded label. Setters that affect the layout end in
 * Refresh, where UpdateLayers turns the text, font and margins into cached rectangles and
 * paintEvent later draws from them. SetText and SetValue store the text through ApplyText, then
 * pick an animation code from the visibility and the two auto flags and hand it to Animate.
 * AttachSelfToView makes the badge a child of a host and an event filter on it, so that host
 * resizes reach PinToHost.
 */
#include "KwUIBadge.h"

#include "appkit/KwAppAnimation.h"
#include "appkit/KwSkin.h"
#include "appkit/KwViewProps.h"
#include "appkit/KwViewState.h"
#include "appkit/KwViewTree.h"
#include "core/KwAsyncQueue.h"
#include "core/KwCNumber.h"
#include "core/KwStrFormat.h"
#include "core/KwStrValid.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Sets the timing levels of the next animation.
void NextTiming(int start, int finish)
{
    animStartTiming = start;
    animFinishTiming = finish;
    animTimingSet = true;
}

void AnimateScale(QWidget* view, double duration, float fromAlpha, float toAlpha, float fromScale,
                  float toScale, const KwAnimCompletion& completion)
{
    KwApp_AnimateView(view, duration, fromAlpha, toAlpha, fromScale, toScale, -1, -1, -1, -1, completion);
}

} // namespace

KwUIBadge::KwUIBadge(QWidget* parent) : QLabel(parent)
{
    QFont font = this->font();
    font.setBold(true);
    // The badge uses 85 % of the inherited size but at least 8 points: 12 becomes 10.2, while 9
    // would give 7.65 and becomes 8. A font set in pixels reports -1 here and also ends at 8.
    font.setPointSizeF(std::max(8.0, font.pointSizeF() * 0.85));
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
}

void KwUIBadge::SetSize(float side)
{
    resize(int(std::lround(side)), int(std::lround(side)));
    // The flag stays set for later layouts until Clear resets it.
    isSquare = true;
    Refresh();
}

void KwUIBadge::SetFixedHeight(float height)
{
    fixedHeight = height;
    Refresh();
}

void KwUIBadge::SetPosition(QPointF point)
{
    move(point.toPoint());
}

void KwUIBadge::SetCenter(QPointF point)
{
    // Uses the current size, so a later text change that alters the width moves the centre:
    // UpdateLayers keeps the top left corner.
    SetPosition(point - QPointF(width() / 2.0, height() / 2.0));
}

void KwUIBadge::SetTextFont(const QFont& font)
{
    setFont(font);
    Refresh();
}

void KwUIBadge::SetTextFontSize(float size)
{
    QFont font = this->font();
    font.setBold(true);
    font.setPointSizeF(size);
    setFont(font);
    Refresh();
}

void KwUIBadge::SetTextColor(const QColor& color)
{
    textColor_ = color;
    Refresh();
}

void KwUIBadge::SetBackgroundColor(const QColor& color)
{
    fill_ = color.isValid() ? color : QColor(Qt::transparent);
    // A colour does not affect the layout, so a repaint is enough.
    update();
}

void KwUIBadge::SetBackgroundThickness(QSizeF thickness)
{
    backgroundThickness = thickness;
    Refresh();
}

void KwUIBadge::SetBackgroundOutline(const QColor& color, float thickness)
{
    outline_ = color.isValid() ? color : QColor(Qt::transparent);
    outlineThickness = thickness;
    Refresh();
}

void KwUIBadge::SetBackgroundOuterOutline(const QColor& color, float thickness)
{
    outer_ = color.isValid() ? color : QColor(Qt::transparent);
    outerOutlineThickness = thickness;
    Refresh();
}

void KwUIBadge::SetBackgroundShadow(const QColor& color)
{
    shadow_ = color.isValid() ? color : QColor(Qt::transparent);
    Refresh();
}

void KwUIBadge::Clear()
{
    KwApp_CancelViewAnimation(this, nullptr);
    isSquare = false;
    // The base setter is used because SetText would go on to choose an animation.
    QLabel::setText(QString());
    Update();
    KwApp_ShowView(this, 0, KwApp_IsViewVisible(this) ? -1 : 0);
}

void KwUIBadge::ApplyText(const QString& text)
{
    QLabel::setText(text);
    Refresh();
}

// A hidden badge with autoHide appears for a non-empty text even without autoAnimate. With neither
// flag the code is 0, so Animate does nothing and the visibility stays as it was.
void KwUIBadge::SetText(const QString& text)
{
    ApplyText(text);
    const bool shown = KwApp_IsViewVisible(this);
    int code;
    if (!shown)
        code = autoHide ? (text.isEmpty() ? 0 : 1) : (autoAnimate ? 1 : 0);
    else
        code = (autoHide && text.isEmpty()) ? 2 : (autoAnimate ? 5 : 0);
    Animate(code);
}

// The value is read back from the displayed text, so it carries the display's rounding. A text
// such as "new" gives 255, which auto-hiding treats as non-zero.
float KwUIBadge::GetValue() const
{
    const QString content = text();
    if (content.isEmpty()) return 0;
    const QByteArray utf8 = content.toUtf8();
    if (KwStrContainsValidFloat(utf8.constData(), true))
        return float(KwCStrToDouble(utf8.constData(), nullptr));
    return 255;
}

void KwUIBadge::SetValue(float value)
{
    const double whole = std::trunc(double(value));
    QString content;
    // Less than 0.01 away from a whole number counts as whole: 3.004 takes the other branch as 3.
    // The buffer is large enough because a float of 8388608 or more has no fraction, and infinity
    // and NaN fail this comparison.
    if (std::abs(double(value) - whole) >= 0.01) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%0.1f",
                      double(value)); // the C library's rounding: 3.25 is "3.2"
        content = QString::fromLatin1(buffer);
    } else {
        content = KwStrFormatNumber(whole).GetQString();
    }
    // Compares what is displayed, not the number: going from 3.21 to 3.24 keeps "3.2" and plays
    // nothing.
    if (content == text()) return;
    // Must be read before ApplyText, since GetValue parses the text that ApplyText replaces.
    const float previous = GetValue();
    ApplyText(content);
    const bool shown = KwApp_IsViewVisible(this);
    int code;
    if (shown)
        code = (autoHide && value == 0) ? 2 : (autoAnimate ? (value > previous ? 3 : 4) : 0);
    else
        code = autoHide ? (value == 0 ? 0 : 1) : (autoAnimate ? 1 : 0);
    Animate(code);
}

void KwUIBadge::SetDataSizeValue(int64_t bytes)
{
    // SetValue runs first for its choice of animation; the readable size then replaces the plain
    // number. The rounding of large counts to float does not reach the display, which is formatted
    // from the integer.
    SetValue(float(bytes));
    ApplyText(KwStrFormatDataSize(bytes).GetQString());
}

void KwUIBadge::EnableAutoHide()
{
    autoHide = true;
    // Applies at once and without animation, and also shows a hidden badge whose value is not 0.
    setHidden(GetValue() == 0);
}

void KwUIBadge::Animate(int code)
{
    // Rejected codes return before lastAnimation_ is written, so it keeps the last code that was
    // played.
    if (code < 1 || code > 5) return;
    lastAnimation_ = code;
    // The completions run later, when the badge may be gone, so each tests this guard before
    // touching it.
    const QPointer<KwUIBadge> guard(this);
    switch (code) {
    case 1: {
        const float alpha = KwViewProps::Alpha(this);
        // Read before show(), which would make it false. A hidden badge fades from 0 to 1; one
        // visible at alpha 0.3 goes from 0.3 to 0.5, so an interrupted fade does not restart from
        // nothing.
        const bool wasHidden = isHidden();
        show();
        NextTiming(4, 2);
        const float from = (wasHidden || alpha == 0) ? 0 : alpha;
        const float to = from == 0 ? 1 : std::max(alpha, 0.5f);
        AnimateScale(this, 0.25, from, to, 0.5f, 1.3f, [guard](QWidget*, bool) {
            if (guard) AnimateScale(guard, 0.25, -1, -1, -1, 1, nullptr);
        });
        break;
    }
    // Swells to 1.26, shrinks to 0.25, then hides. The scale goes back to 1 only after hide(), so
    // the jump is not seen and the next appearance does not start from a quarter size.
    case 2:
        NextTiming(2, 2);
        AnimateScale(this, 0.1, -1, -1, -1, 1.26f, [guard](QWidget*, bool) {
            if (!guard) return;
            NextTiming(2, 2);
            AnimateScale(guard, 0.15, -1, -1, -1, 0.25f, [guard](QWidget*, bool) {
                if (!guard) return;
                guard->hide();
                KwViewProps::SetScale(guard, 1);
            });
        });
        break;
    case 3:
    case 5:
    case 4: {
        show();
        NextTiming(2, 2);
        // A rise and a text change go 0.73, 1.26, 1; a fall goes 1, 0.73, 1.
        const bool rise = code != 4;
        AnimateScale(this, 0.15, -1, -1, rise ? 0.73f : 1, rise ? 1.26f : 0.73f, [guard](QWidget*, bool) {
            if (!guard) return;
            NextTiming(2, 2);
            AnimateScale(guard, 0.1, -1, -1, -1, 1, nullptr);
        });
        break;
    }
    default: break;
    }
}

void KwUIBadge::Update()
{
    UpdateLayers();
}

void KwUIBadge::Refresh()
{
    UpdateLayers();
    update();
}

// Computes the cached rectangles and resizes the widget to its text, keeping its position. The
// height is fixedHeight, or the present height if that is 0. With a text 20 wide and 14 high,
// margins 5 and 2 and height 20, bh is 18, the widget becomes 28 wide and the background 28 by 18.
void KwUIBadge::UpdateLayers()
{
    const float w0 = float(width());
    const float h0 = float(height());
    const float h = fixedHeight != 0 ? fixedHeight : h0;
    // An empty text is measured as one space, so the layout still gets a line height and a width.
    const QString content = text().isEmpty() ? QStringLiteral(" ") : text();
    QFont font = this->font();
    const auto measure = [&content](const QFont& f) {
        const QFontMetricsF metrics(f);
        return QSizeF(metrics.horizontalAdvance(content), metrics.height());
    };
    QSizeF size = measure(font);
    float tw = float(size.width()), th = float(size.height());
    const float hm = float(backgroundThickness.width()), vm = float(backgroundThickness.height());
    float bh = std::min(th + 2 * vm, h);
    float bw = std::min(tw + 2 * hm, w0);
    if (isSquare) bh = bw = std::max(bh, bw);
    // A square badge whose text is wider than its side (a two-digit count) widens into a pill: it never
    // grows taller than its frame, which would cut off the lower half of its text.
    bh = std::min(bh, h);
    // Shrinks the font by 2.5 % steps until the text fits, down to a legible floor.
    if (maxWidth > 0 && maxWidth < tw) {
        // Stops when the text fits, when the next step would fall below 4 points, or after 400
        // steps.
        for (int step = 0; step < 400 && tw > maxWidth && font.pointSizeF() * 0.975 >= 4; ++step) {
            font.setPointSizeF(font.pointSizeF() * 0.975);
            size = measure(font);
            tw = float(size.width());
            th = float(size.height());
        }
        // The reduced font becomes the label's own, because paintEvent draws with font(); later
        // layouts start from it.
        setFont(font);
    }
    fontSize_ = float(font.pointSizeF());
    // Leaves 8 beyond the text, but never makes the widget narrower than its background is high.
    const float width = std::max(tw + 8, bh);
    bw = std::min(tw + 2 * hm, width);
    const QRect frame(pos(), QSize(int(std::ceil(width)), int(std::ceil(h))));
    if (geometry() != frame) setGeometry(frame);
    QPointF origin(0, 0);
    // Needs exactly AlignCenter; with other alignments the background starts at the top left.
    if (alignment() == Qt::AlignCenter) origin = QPointF((width - bw) / 2, (h - bh) / 2);
    backRect_ = QRectF(origin, QSizeF(bw, bh));
    // Half the shorter side gives round ends; 0.7 of the line spacing caps it on tall badges.
    radius_ = std::min(std::min(bw, bh) / 2, 0.7f * float(QFontMetricsF(font).lineSpacing()));
    const QSizeF textSize(std::min(tw, bw), std::min(th, bh));
    textRect_ = QRectF(backRect_.center() - QPointF(textSize.width() / 2, textSize.height() / 2), textSize);
    const double grow = outerOutlineThickness;
    outerRect_ = backRect_.adjusted(-grow, -grow, grow, grow);
    laidOut_ = true;
}

// Paints from back to front: shadow and outer ring, background, inner outline, text. The painter
// has no brush, so drawPath only strokes.
void KwUIBadge::paintEvent(QPaintEvent*)
{
    if (!laidOut_) UpdateLayers();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (outerOutlineThickness > 0 || shadow_.alpha() > 0) {
        QPainterPath ring;
        ring.addRoundedRect(outerRect_, radius_ + outerOutlineThickness, radius_ + outerOutlineThickness);
        if (shadow_.alpha() > 0) painter.fillPath(ring, shadow_);
        if (outerOutlineThickness > 0) {
            painter.setPen(QPen(outer_, outerOutlineThickness));
            painter.drawPath(ring);
        }
    }
    QPainterPath back;
    back.addRoundedRect(backRect_, radius_, radius_);
    painter.fillPath(back, fill_);
    if (outlineThickness > 0) {
        painter.setPen(QPen(outline_, outlineThickness));
        painter.drawPath(back);
    }
    painter.setPen(textColor_);
    painter.setFont(font());
    painter.drawText(textRect_.adjusted(-2, 0, 2, 0), Qt::AlignCenter, text());
}

// An existing tagged badge is returned where it is and the pin is ignored. A new one becomes the
// view's child, which then owns it. Of the initial 100 by 32 only the height lasts, since Clear
// lays the badge out and fits the width to the text.
KwUIBadge* KwUIBadge::AttachToView(QWidget* view, QPointF* pin)
{
    if (!view) return nullptr;
    if (auto* badge = qobject_cast<KwUIBadge*>(KwApp_FindSubViewWithTag(view, kBadgeTag))) {
        badge->Update();
        return badge;
    }
    auto* badge = new KwUIBadge;
    badge->setGeometry(0, 0, 100, 32);
    badge->Clear();
    badge->AttachSelfToView(view, pin);
    KwViewProps::SetTag(badge, kBadgeTag);
    return badge;
}

// The pin is read and written: on return it holds the resolved point in the view's coordinates.
// With a view 200 wide, 0.9 and -0.1 both resolve to 180.
void KwUIBadge::AttachSelfToView(QWidget* view, QPointF* pinPos)
{
    if (!view) return;
    QPointF pin = pinPos ? *pinPos : QPointF();
    pin.setX(std::clamp(pin.x(), -2.0, 2.0));
    pin.setY(std::clamp(pin.y(), -2.0, 2.0));
    KwApp_MarkViewSkinable(this, false);
    setAttribute(Qt::WA_TransparentForMouseEvents);

    QRectF reference = geometry();
    while (auto* old = KwApp_FindSubViewOfClass<KwUIBadge>(view, [this](QWidget* candidate) {
               return candidate != this && candidate->parent() != nullptr;
           })) {
        if (old == view) break;
        QLabel::setText(old->text());
        reference = old->geometry();
        // Detaching takes the old badge out of the next search, so the loop can end; deleteLater
        // only destroys it later. With several old badges the last one found supplies text and
        // place.
        old->setParent(nullptr);
        old->deleteLater();
    }
    const QSizeF host = view->size();
    const QPointF p((pin.x() < 0 ? pin.x() + 1 : pin.x()) * host.width(),
                    (pin.y() < 0 ? pin.y() + 1 : pin.y()) * host.height());
    if (pinPos) *pinPos = p;
    // A pin of 0 or more puts the origin at the point and keeps the reference size. A negative one
    // spans from the reference origin to the point: origin 0 and point 180 give origin 0 and size
    // 180.
    const auto axis = [](double pinValue, double point, double refOrigin, double refSize, double* origin,
                         double* size) {
        if (pinValue >= 0) {
            *origin = point;
            *size = refSize;
        } else {
            *origin = std::min(refOrigin, point);
            *size = std::abs(point - refOrigin);
        }
    };
    double x, y, w, h;
    axis(pin.x(), p.x(), reference.x(), reference.width(), &x, &w);
    axis(pin.y(), p.y(), reference.y(), reference.height(), &y, &h);
    pin_ = pin;
    pinReference_ = QRectF(QPointF(), host);
    pinned_ = true;
    // Reparenting hides a widget and resets its position, so the geometry and show() must follow
    // it.
    setParent(view);
    setGeometry(QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(w)), int(std::lround(h))));
    view->installEventFilter(this);
    show();
    Refresh();
    const QPointer<KwUIBadge> guard(this);
    // Hiding an empty badge waits briefly and reads the text then, so a text set right after
    // attaching keeps it visible.
    _KwAsyncCreateTask("", __FILE__, __LINE__, "MAIN-QUEUE", 0.01, false, true, [guard] {
        if (guard) guard->setHidden(guard->text().isEmpty());
    });
}

bool KwUIBadge::eventFilter(QObject* watched, QEvent* event)
{
    // The parent test ignores resizes of a former host. The event is passed on, so the host still
    // handles it.
    if (pinned_ && watched == parentWidget() && event->type() == QEvent::Resize) PinToHost();
    return QLabel::eventFilter(watched, event);
}

void KwUIBadge::PinToHost()
{
    // A badge pinned from the near side keeps its distance to the far side, and the other way round.
    const QSizeF host = parentWidget()->size();
    QPoint origin = pos();
    if (pin_.x() >= 0) origin.rx() += int(std::lround(host.width() - pinReference_.width()));
    if (pin_.y() >= 0) origin.ry() += int(std::lround(host.height() - pinReference_.height()));
    // Stored after use, so each resize adds only its own change: from 200 to 260 wide, a badge at
    // 180 moves to 240.
    pinReference_ = QRectF(QPointF(), host);
    move(origin);
}

void KwUIBadge::AttachToButton(QAbstractButton* button)
{
    if (!button) return;
    const double fit = 29.128;
    QSizeF icon = button->iconSize();
    if (icon.isEmpty()) icon = QSizeF(fit, fit);
    // Scales the icon size into the square with its proportions kept: 64 by 32 becomes 29.128 by
    // 14.564.
    icon.scale(QSizeF(fit, fit), Qt::KeepAspectRatio);
    setParent(button);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const bool landscape = button->window() && button->window()->width() > button->window()->height();
    const double x = icon.width() - 0.9 * width();
    // Nine tenths of the badge overlap the icon in each direction, and its bottom edge is kept at
    // or above 31 in a landscape window, 43 otherwise.
    const double y = std::min(icon.height() - 0.9 * height(), (landscape ? 31.0 : 43.0) - height());
    move(int(std::lround(x)), int(std::lround(y)));
    show();
    Refresh();
}
