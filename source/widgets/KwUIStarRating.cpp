/*
 * Draws a row of stars and turns presses and drags along it into a rating. A mouse position goes
 * through OnTouch and RatingAtX to SetRating, which stores the value, asks for a repaint and
 * refreshes the label. The rating is held twice, as the selected segment and as a float that may
 * carry a fraction, and GetRating brings the two into line. A press also lifts the control out of
 * its parent through SetTracking; the release puts it back from a timer and then emits the
 * signals. releaseGeneration_ lets a new press or a cancel void a release that is still waiting.
 */
#include "KwUIStarRating.h"
#include "appkit/KwViewProps.h"
#include "core/KwAppIcon.h"
#include "core/KwClock.h"
#include "core/KwLocalize.h"
#include "core/KwStatus.h"
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <algorithm>
#include <cmath>

namespace {

float gDefaultMaxRating = 5;
// A local static is built at the first call, so no image is constructed during the program's
// static initialisation.
QImage& DefaultStarIcon()
{
    static QImage icon;
    return icon;
}

// The whole part of a value, 0 for anything below 1 (and for NaN).
int WholePart(double value)
{
    // Values from 1e6 up also give 0, which keeps the conversion to int in range. 3.9 gives 3.
    return value >= 1 && value < 1e6 ? int(value) : 0;
}

} // namespace

KwUIStarRating::KwUIStarRating(QWidget* parent) : QWidget(parent)
{
    // A control defined without segments gets the default maximum at once, so that it can be set up in code
    // before it is first drawn.
    SetMaxRating(gDefaultMaxRating);
    floatRating_ = float(selected_ + 1);
    alignment_ = 0;
    // The stars leave gaps between them, so Qt has to paint what lies behind the control first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

KwUIStarRating::~KwUIStarRating() = default;

void KwUIStarRating::SetDefaultMaxRating(float maximum)
{
    gDefaultMaxRating = maximum;
}

float KwUIStarRating::GetDefaultMaxRating()
{
    return gDefaultMaxRating;
}

void KwUIStarRating::SetMaxRating(float maximum)
{
    const int count = maximum > 0 && maximum < 1e6 ? int(std::ceil(maximum)) : 0;
    // An unchanged count leaves the rating and the segments' own icons alone; any other count
    // drops those icons, and the default icon applies again.
    if (count == segments_.size()) return;
    // Read before the segments go, because SetRating limits the value by their number. Going from
    // 5 stars to 3 turns 4.5 into 3, while going to 10 keeps 4.5.
    const float rating = segments_.isEmpty() ? 0 : GetRating();
    segments_.clear();
    segmentIcons_.clear();
    selected_ = -1;
    for (int i = 1; i <= count; ++i) {
        segments_.append(QString::number(i));
        segmentIcons_.append(QImage());
    }
    floatRating_ = 0;
    SetRating(std::min(rating, float(count)));
}

float KwUIStarRating::GetRating()
{
    // The fraction holds only while it belongs to the selected segment: 3.5 stays with segment 2,
    // but with segment 3 it is replaced by 4. The correction is stored, which is why this getter
    // is not const.
    if (floatRating_ == 0 || WholePart(floatRating_) != selected_ + 1) floatRating_ = float(selected_ + 1);
    return floatRating_;
}

void KwUIStarRating::SetRating(float rating)
{
    // The negated comparison also catches NaN, which would pass a plain test for less than 0.
    if (rating == -1 || !(rating >= 0)) rating = 0;
    rating = std::min(rating, GetMaxRating());
    if (rating != floatRating_) {
        floatRating_ = rating;
        // 3.5 selects segment 2. A rating of 0.5 selects none (-1), although floatRating_ keeps
        // the 0.5. No signal is emitted here, so setting the rating in code does not reach
        // listeners of valueChanged.
        selected_ = WholePart(rating) - 1;
        update();
    }
    UpdateRatingLabel();
}

float KwUIStarRating::GetRatingPercents()
{
    ratingLabelShowsPercents_ = true;
    const float maximum = GetMaxRating();
    return maximum > 0 ? GetRating() * 100 / maximum : 0;
}

void KwUIStarRating::SetRatingPercents(float percents)
{
    // Set first, so that the label update inside SetRating already writes a percentage. With 5
    // stars, 50 percent gives 2.5, drawn as two filled stars.
    ratingLabelShowsPercents_ = true;
    SetRating(GetMaxRating() * percents * 0.01f);
}

void KwUIStarRating::SetRatingLabel(QLabel* label)
{
    ratingLabel_ = label;
    UpdateRatingLabel();
}

void KwUIStarRating::UpdateRatingLabel()
{
    if (!ratingLabel_) return;
    // The fraction shows only in the percent form: 3.5 of 5 reads "70%", but "3/5" otherwise.
    if (allowPickingZeroRating_ && selected_ < 0)
        ratingLabel_->setText(KwLocalize(QStringLiteral("STAR-RATING > ANY")));
    else if (ratingLabelShowsPercents_)
        ratingLabel_->setText(QStringLiteral("%1%").arg(WholePart(GetRatingPercents())));
    else
        ratingLabel_->setText(QStringLiteral("%1/%2").arg(selected_ + 1).arg(segments_.size()));
}

void KwUIStarRating::SetAlignment(int alignment)
{
    if (alignment == alignment_) return;
    alignment_ = alignment;
    update();
}

void KwUIStarRating::SetDrawAllStars(bool all)
{
    drawAllStars_ = all;
    update();
}

void KwUIStarRating::AllowPickingZeroRating(bool allow)
{
    allowPickingZeroRating_ = allow;
    UpdateRatingLabel();
}

void KwUIStarRating::EnableUserIteraction(bool enable)
{
    // When disabled, mouse events pass to the widget behind instead of being swallowed here.
    setAttribute(Qt::WA_TransparentForMouseEvents, !enable);
}

void KwUIStarRating::SetStarSize(float size)
{
    QRect frame = geometry();
    frame.setHeight(int(std::lround(size * 2)));
    setGeometry(frame);
    update();
}

float KwUIStarRating::StarSizeFor(double width, double height, float maximum)
{
    const int whole = WholePart(maximum);
    if (whole < 1) return 0; // no star to share the width
    return float(std::max(0.0, std::min(width / whole, height)));
}

float KwUIStarRating::GetStarSize() const
{
    return StarSizeFor(width(), height(), GetMaxRating());
}

QRectF KwUIStarRating::CalcRealFrame() const
{
    return QRectF(0, 0, GetStarSize() * WholePart(GetMaxRating()), height());
}

int KwUIStarRating::RatingAtX(double x, double width, double starSize, int alignment, float maximum)
{
    if (!(starSize > 0)) return 0;
    if (alignment == 1) x = width - x;
    // With cells of 30, x = 65 gives floor(3.17) = 3. With alignment 1 and a width of 200, x = 170
    // is measured as 30 from the right edge and gives 2. Positions before the first star or past
    // the last give 0.
    const double n = std::floor(x / starSize + 1);
    if (n >= 1 && n <= maximum) return int(n);
    return 0;
}

void KwUIStarRating::LoadStarIcon(const QString& name)
{
    SetDefaultStarIcon(KwApp_GetIcon(KwStr(name), KwGSize{-1, -1}));
}

void KwUIStarRating::SetDefaultStarIcon(const QImage& icon)
{
    // No repaint is requested: controls already on screen show the new icon at their next drawing.
    DefaultStarIcon() = icon;
}

QImage KwUIStarRating::GetDefaultStarIcon()
{
    return DefaultStarIcon();
}

void KwUIStarRating::SetStarIcon(const QImage& icon)
{
    for (QImage& image : segmentIcons_) image = icon;
    update();
}

QImage KwUIStarRating::GetStarIcon(int segment) const
{
    if (segment >= 0 && segment < segmentIcons_.size() && !segmentIcons_[segment].isNull())
        return segmentIcons_[segment];
    return DefaultStarIcon();
}

QPainterPath KwUIStarRating::StarPath(int points, QPointF centre, double innerRadius, double outerRadius)
{
    QPainterPath path;
    if (points < 1) return path;
    const double cx = centre.x(), cy = centre.y();
    path.moveTo(cx, cy - outerRadius);
    double a = M_PI / 2;
    // Half the angle between two tips, so each pass adds one inner corner and one tip. For 5
    // points the step is 36 degrees and ten steps return to the top. Adding 2 pi only keeps the
    // angle positive.
    const double h = M_PI / points;
    for (int i = 0; i < points; ++i) {
        a -= h;
        if (a < 0) a += 2 * M_PI;
        path.lineTo(cx - std::cos(a) * innerRadius, cy - std::sin(a) * innerRadius);
        a -= h;
        if (a < 0) a += 2 * M_PI;
        path.lineTo(cx - std::cos(a) * outerRadius, cy - std::sin(a) * outerRadius);
    }
    path.closeSubpath();
    return path;
}

void KwUIStarRating::DrawStar(QPainter* painter, int points, QPointF centre, double innerRadius,
                              double outerRadius, const QColor& fill, const QColor& stroke,
                              double strokeWidth)
{
    if (!painter) return;
    painter->save();
    const QPainterPath path = StarPath(points, centre, innerRadius, outerRadius);
    QBrush brush = painter->brush();
    if (fill.isValid()) brush = QBrush(fill);
    painter->fillPath(path, brush);
    // A negative width leaves the outline out, and 0 strokes with the width the painter's pen
    // already has.
    if (strokeWidth >= 0) {
        QPen pen = painter->pen();
        if (stroke.isValid()) pen.setColor(stroke);
        if (strokeWidth > 0) pen.setWidthF(strokeWidth);
        painter->strokePath(path, pen);
    }
    painter->restore();
}

void KwUIStarRating::DrawStar(QPainter* painter, QPointF centre, double size)
{
    DrawStar(painter, 5, centre, size * 0.25, size * 0.47, QColor(), QColor(), 1);
}

void KwUIStarRating::LazyPreDrawInit()
{
    lazyPreDrawInit_ = false;
    const QColor background = KwViewProps::BackgroundColor(this);
    if (!DefaultStarIcon().isNull() && !segmentIcons_.value(0).isNull())
        starColor_ = background;
    else
        starColor_ = KwViewProps::TintColor(this);
    if (background.isValid() && background.alphaF() > 1.0 / (1 << 23)) {
        // Rounded ends: the background is drawn as a capsule of radius 0.4 x height.
        roundedBackground_ = true;
    }
}

void KwUIStarRating::changeEvent(QEvent* event)
{
    // A new palette or skin: the star colour is taken again before the next drawing.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        lazyPreDrawInit_ = true;
    QWidget::changeEvent(event);
}

void KwUIStarRating::paintEvent(QPaintEvent*)
{
    // The colour is taken again at each drawing, so that a new skin or tint shows at once.
    LazyPreDrawInit();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (roundedBackground_) {
        const QColor background = KwViewProps::BackgroundColor(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        const double radius = 0.4 * height();
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    // The first segment's icon stands for the whole row; icons set on single segments are not
    // looked at here.
    const QImage icon = GetStarIcon(0);
    const double s = GetStarSize();
    const double S = 0.99 * s;
    double R = 0.47 * S;
    double r = 0.25 * S;
    const bool right = alignment_ == 1;
    // For a drawn star the point is its centre, for an icon the top left corner of its square.
    // With alignment 1 the row starts at the right edge and steps left, so the filled stars are
    // the rightmost.
    QPointF point = icon.isNull() ? QPointF(right ? width() - R : R, R) : QPointF(right ? width() - S : 0, 0);
    const double step = right ? -s : s;
    const int rating = WholePart(GetRating());
    const int count = drawAllStars_ ? WholePart(GetMaxRating()) : rating;
    if (count < 1 || s <= 0) return;
    QColor solid = starColor_;
    solid.setAlphaF(1);
    for (int i = 0; i < count; ++i) {
        const bool rated = i < rating;
        // True for one star at most, the first unrated one. The smaller radii and the shift then
        // stay in force for the stars after it; repeating the step would shrink each further star.
        if (!rated && i == rating && icon.isNull()) {
            // Unrated outlines: a half-point line on the pixel grid.
            R -= 0.5;
            r -= 0.5;
            point += QPointF(0.25, 0.25);
        }
        if (icon.isNull()) {
            if (rated)
                DrawStar(&painter, 5, point, r, R, solid, Qt::transparent, 0.5);
            else
                DrawStar(&painter, 5, point, r, R, Qt::transparent, solid, 0.5);
        } else {
            // Icons cannot be outlined, so unrated ones are drawn at 12 percent of the opacity of
            // the rated ones.
            painter.setOpacity(starColor_.alphaF() * (rated ? 1.0 : 0.12));
            painter.drawImage(QRectF(point.x(), point.y(), S, S), icon);
        }
        point.rx() += step;
    }
}

void KwUIStarRating::OnTouch(QPointF point)
{
    const int n = RatingAtX(point.x(), width(), GetStarSize(), alignment_, GetMaxRating());
    // A position outside the stars leaves the rating alone, so a drag off the row keeps the last
    // star reached.
    if (n >= 1) SetRating(float(n));
}

void KwUIStarRating::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    ++releaseGeneration_;
    // Set before SetTracking, which grabs the mouse only for a running press. OnTouch also comes
    // before it, as the event's position refers to the size the control has before the lift.
    pressed_ = true;
    const float rating0 = GetRating();
    OnTouch(event->position());
    SetTracking(true);
    // Pressing the star that is already the rating clears it: with 3 or 3.5, a press on the third
    // star gives 0.
    if (allowPickingZeroRating_ && GetRating() == float(WholePart(rating0)) && WholePart(rating0) >= 1)
        SetRating(-1);
}

void KwUIStarRating::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_) OnTouch(event->position());
}

void KwUIStarRating::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    // A release within 0.31 s of the lift waits 0.15 s, so that a short tap still shows the
    // enlarged stars. Otherwise the delay is 0, and the work still runs from the event loop rather
    // than inside this handler.
    const double delay = trackTime_ > 0 && KwClock_Seconds() < trackTime_ + 0.01 ? 0.15 : 0;
    const int generation = ++releaseGeneration_;
    QPointer<KwUIStarRating> self(this);
    QTimer::singleShot(int(delay * 1000), this, [self, generation] {
        if (!self || self->releaseGeneration_ != generation) return;
        // Lowered before the signals, so that listeners find the control back in its own parent
        // and place.
        self->SetTracking(false);
        emit self->valueChanged();
        emit self->touchUpInside();
    });
}

void KwUIStarRating::CancelTouch()
{
    ++releaseGeneration_;
    pressed_ = false;
    SetTracking(false);
}

void KwUIStarRating::hideEvent(QHideEvent* event)
{
    // Hidden while lifted by the control itself does not count; hidden by its page ends the press.
    if (pressed_ && !liftMoving_) CancelTouch();
    QWidget::hideEvent(event);
}

void KwUIStarRating::SetTracking(bool on)
{
    if (on == tracking_) return;
    tracking_ = on;
    liftMoving_ = true;
    if (on) {
        parent0_ = parentWidget();
        frame0_ = geometry();
        QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
        // Enlarged by 1.3 about the centre, then 22 points up, over everything else in the window.
        const QSizeF size = QSizeF(frame0_.size()) * 1.3;
        QPointF centre = QRectF(frame0_).center();
        // The lifted control becomes a child of the window, so its centre must be in window
        // coordinates. A frame of 150 x 30 grows to 195 x 39 around it.
        if (window && window != parentWidget()) centre = parentWidget()->mapTo(window, centre.toPoint());
        const QRectF lifted(centre.x() - size.width() / 2, centre.y() - size.height() / 2 - 22, size.width(),
                            size.height());
        if (window && window != parentWidget()) {
            // Changing the parent hides a widget, so show has to follow, here and on the way back.
            setParent(window);
            show();
        }
        setGeometry(
            QRect(qRound(lifted.x()), qRound(lifted.y()), qRound(lifted.width()), qRound(lifted.height())));
        raise();
        // The press goes on in the new place (the offscreen platform has no grabbing).
        if (pressed_ && isVisible() && QGuiApplication::platformName() != QLatin1String("offscreen"))
            grabMouse();
        trackTime_ = KwClock_Seconds() + 0.3;
    } else {
        if (QWidget::mouseGrabber() == this) releaseMouse();
        // parent0_ turns null if the old parent is destroyed during the lift; the control then
        // keeps its current parent.
        if (parent0_ && parent0_ != parentWidget()) {
            setParent(parent0_);
            show();
        }
        setGeometry(frame0_);
        trackTime_ = 0;
    }
    liftMoving_ = false;
    update();
}

QSize KwUIStarRating::sizeHint() const
{
    // Room for one star even without segments; 5 stars ask for 150 x 30.
    return QSize(std::max(1, WholePart(GetMaxRating())) * 30, 30);
}
