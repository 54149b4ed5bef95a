/*
 * Draws a capsule with a left arrow, a title and a right arrow, and steps a selected index through
 * a list that wraps at both ends. Selection changes pass through SelectMenuItem, which also
 * reports and sounds them while a press is running. A press puts its candidate in tracked_: the
 * arrows apply it at once, the middle on release or when KwUILiveControls fires after a hold.
 * Applying resets tracked_ to -1, so one press selects once.
 */
#include "KwUIMenuSwitch.h"

#include "KwUILiveControls.h"

#include "appkit/KwAppAnimation.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwSkin.h"
#include "core/KwAsyncQueue.h"
#include "core/KwCommonWords.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Treated like -1, as no index, both for a selection by title and in tracked_.
constexpr int32_t kUnsetIndex = 234487808;
const QString kLeftArrow = QStringLiteral("\u25C0\uFE0E");
const QString kRightArrow = QStringLiteral("\u25B6\uFE0E");

} // namespace

KwUIMenuSwitch::KwUIMenuSwitch(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    middleTitle_ = COMMON_STR_NA;
}

KwUIMenuSwitch* KwUIMenuSwitch::NewWithItems(const QStringList& titles, QWidget* parent)
{
    auto* menu = new KwUIMenuSwitch(parent);
    menu->InitMenuItems(titles);
    return menu;
}

QSize KwUIMenuSwitch::sizeHint() const
{
    // Two square arrows of the widget's height enclose the widest title plus 16, at least 60. With
    // a font height of 16 and a widest title of 80 this is 2 * 28 + 96 = 152 by 28.
    const int height = std::max(28, fontMetrics().height() + 10);
    int middle = 60;
    for (const QString& title : titles_)
        middle = std::max(middle, fontMetrics().horizontalAdvance(title) + 16);
    return QSize(2 * height + middle, height);
}

bool KwUIMenuSwitch::InitMenuItems(const QStringList& titles)
{
    if (titles == titles_) return false;
    titles_ = titles;
    int32_t index = std::max(selected_, 0);
    // Keeps the selection within the new list: index 5 with three titles becomes 2.
    index = std::min<int32_t>(index, titles_.size() - 1);
    selected_ = index; // -1 for an empty list
    // Shown anew even when the index stays: the titles changed.
    middleTitle_.clear();
    SelectMenuItem(index);
    updateGeometry();
    return true;
}

QString KwUIMenuSwitch::GetMenuItemTitle(int32_t index) const
{
    if (!titles_.isEmpty()) return (index >= 0 && index < titles_.size()) ? titles_[index] : QString();
    // Without a list only the selected index has a title, the one last shown.
    return index == selected_ ? middleTitle_ : QString();
}

// Meant for single steps, not a modulo. With three items 3 gives 0 and -1 gives 2; with none, a
// negative index gives -1 and others 0.
int32_t KwUIMenuSwitch::Wrap(int32_t index) const
{
    const int32_t count = titles_.size();
    if (index >= count) return 0;
    if (index < 0) return count - 1;
    return index;
}

// A null title means the list's own title for the index, or the placeholder when the index is out
// of range. A title that is given is shown as it is, even if the list does not contain it.
bool KwUIMenuSwitch::SelectMenuItem(int32_t index, const QString& title)
{
    struct Guard
    {
        explicit Guard(int& depth) : depth(depth) { ++depth; }
        ~Guard() { --depth; }
        int& depth;
    } guard(selecting_);
    // The fire event below reaches the delegate and signal receivers; a selection they make in
    // turn is refused here.
    if (selecting_ > 1) return false;

    const int32_t count = titles_.size();
    QString shown;
    if (title.isNull()) {
        shown = (count == 0 || index < 0 || index >= count) ? COMMON_STR_NA : titles_[index];
    } else if (count > 0) {
        // Without an index the title is looked up, which gives -1 when it is absent. Otherwise the
        // index is clamped: 7 with three items becomes 2.
        if (index == -1 || index == kUnsetIndex)
            index = titles_.indexOf(title);
        else
            index = std::clamp<int32_t>(index, 0, count - 1);
        shown = title;
    } else {
        shown = title;
    }

    if (index == selected_ && shown == middleTitle_) {
        // An unchanged item still counts for the middle segment, so a middle press on a list of
        // one item fires too.
        if (selectedSegment_ != 1) return false;
    } else {
        selected_ = index;
        middleTitle_ = shown;
        update();
        if (IsTracking()) Wink();
    }
    // Selections made by code outside a press stay silent.
    if (IsTracking()) {
        KwUILiveControls::KeepTracking(KwUILiveControls::EventFire);
        KwApp_PlaySound(KwSoundCode("HAir"), false);
    }
    return true;
}

// Syncs with the caller's index in the direction that fits: normally it is taken over, but during
// a press the user's choice is written back to it instead.
bool KwUIMenuSwitch::Update(int32_t* index)
{
    if (!index) return false;
    if (!IsTracking()) return SelectMenuItem(*index);
    if (*index == selected_) return false;
    *index = selected_;
    return true;
}

bool KwUIMenuSwitch::IsTracking() const
{
    // pressed_ keeps this true after tracked_ has been used up, until the button is released or
    // the press is given up.
    return pressed_ || (tracked_ != -1 && tracked_ != kUnsetIndex);
}

void KwUIMenuSwitch::Wink()
{
    KwApp_AnimateView(this, 0.14, -1, -1, 1.12f, 1, -1, -1, -1, -1, nullptr);
}

void KwUIMenuSwitch::Flash()
{
    selectedSegment_ = 1;
    update();
    const QPointer<KwUIMenuSwitch> guard(this);
    _KwAsyncCreateTask("", __FILE__, __LINE__, "MAIN-QUEUE", 0.16, false, true, [guard] {
        if (!guard) return;
        guard->selectedSegment_ = -1;
        guard->update();
    });
}

// At 152 by 28 the arrows cover 0 to 28 and 124 to 152, the middle what lies between. In a widget
// narrower than two squares the middle has no width.
QRectF KwUIMenuSwitch::SegmentRect(int segment) const
{
    const double h = height(), w = width();
    switch (segment) {
    case 0: return QRectF(0, 0, h, h);
    case 2: return QRectF(w - h, 0, h, h);
    default: return QRectF(h, 0, std::max(0.0, w - 2 * h), h);
    }
}

int KwUIMenuSwitch::SegmentAt(double x) const
{
    // The borders belong to the arrows, and the left one wins where they overlap.
    if (x <= SegmentRect(0).width()) return 0;
    if (x >= width() - SegmentRect(2).width()) return 2;
    return 1;
}

void KwUIMenuSwitch::BeginTracking(QPointF point)
{
    const int segment = SegmentAt(point.x());
    const int step = segment == 0 ? -1 : segment == 2 ? 1 : 0;
    // With item 2 of three selected, the right arrow gives Wrap(3) = 0. The middle stores the
    // current item, which is what a hold reports again; a short press moves on by one in
    // ApplyTracking.
    tracked_ = Wrap(selected_ + step);
    const QPointer<KwUIMenuSwitch> guard(this);
    // Has to come before ApplyTracking, because KeepTracking ignores events while no control is
    // tracked.
    KwUILiveControls::BeginTracking(this, [guard] {
        if (!guard || !guard->IsTracking()) return;
        KwUILiveControls::SetHighlighted(guard, true);
        guard->ApplyTracking(true);
    });
    // Set before ApplyTracking, which uses the segment to choose between tracked_ and the next
    // item.
    selectedSegment_ = segment;
    update();
    if (segment != 1) ApplyTracking(false);
}

void KwUIMenuSwitch::ApplyTracking(bool fired)
{
    // An arrow press or a completed hold has already used up the candidate, so the release then
    // selects nothing.
    if (tracked_ == -1 || tracked_ == kUnsetIndex) return;
    const int32_t item = (fired || selectedSegment_ != 1) ? tracked_ : Wrap(selected_ + 1);
    SelectMenuItem(item);
    tracked_ = -1;
}

bool KwUIMenuSwitch::EndTracking()
{
    KwUILiveControls::EndTracking();
    // Needed when the live press was already dropped, since EndTracking above then returns without
    // removing the highlight.
    KwUILiveControls::SetHighlighted(this, false);
    selectedSegment_ = -1;
    tracked_ = -1;
    update();
    return true;
}

void KwUIMenuSwitch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(event);
    pressed_ = true;
    pressCancelled_ = false;
    moved_ = false;
    trackPt0_ = QPointF();
    BeginTracking(event->position());
    event->accept();
}

void KwUIMenuSwitch::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_ || pressCancelled_) return QWidget::mouseMoveEvent(event);
    const QPointF point = event->position();
    // The drag is measured from the first move event, not from the press.
    if (!moved_) {
        moved_ = true;
        trackPt0_ = point;
        return;
    }
    const double dx = point.x() - trackPt0_.x(), dy = point.y() - trackPt0_.y();
    if (std::abs(dx) >= 5 || std::abs(dy) >= 5) {
        const double angle = std::abs(std::atan2(dy, dx)) * 180 / M_PI;
        // Folds the angle to 0 to 90 degrees so that left and right count alike. A drag of (-10,
        // 3) is about 17 degrees off horizontal and keeps the press; (4, 8) is about 63 and gives
        // it up. A step already made by an arrow is not undone.
        const double fromHorizontal = angle > 90 ? 180 - angle : angle;
        if (fromHorizontal > 30) {
            // A drag up or down: the press is given up.
            tracked_ = -1;
            KwUILiveControls::SetHighlighted(this, false);
            pressCancelled_ = true;
            pressed_ = false;
            EndTracking();
        }
    }
}

void KwUIMenuSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_) return QWidget::mouseReleaseEvent(event);
    // Must precede EndTracking, which clears the candidate, the segment and the tracked control
    // that the selection relies on.
    ApplyTracking(false);
    pressed_ = false;
    EndTracking();
    event->accept();
}

void KwUIMenuSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on whole pixels.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    const QColor tint = KwApp_MakeColor("#UI-TINT-COLOR", -1);
    if (KwUILiveControls::IsHighlighted(this))
        painter.fillPath(capsule, QColor(tint.red(), tint.green(), tint.blue(), 40));
    if (selectedSegment_ >= 0) {
        painter.save();
        // Segments are rectangles; the clip keeps their fill inside the rounded ends.
        painter.setClipPath(capsule);
        painter.fillRect(SegmentRect(selectedSegment_), QColor(tint.red(), tint.green(), tint.blue(), 60));
        painter.restore();
    }
    painter.setPen(QPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1), 1));
    painter.drawPath(capsule);
    painter.drawLine(SegmentRect(0).topRight() + QPointF(0, 4), SegmentRect(0).bottomRight() - QPointF(0, 4));
    painter.drawLine(SegmentRect(2).topLeft() + QPointF(0, 4), SegmentRect(2).bottomLeft() - QPointF(0, 4));
    painter.setPen(isEnabled() ? tint : palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(SegmentRect(0), Qt::AlignCenter, kLeftArrow);
    painter.drawText(SegmentRect(2), Qt::AlignCenter, kRightArrow);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QRectF middle = SegmentRect(1).adjusted(4, 0, -4, 0);
    painter.drawText(middle, Qt::AlignCenter,
                     fontMetrics().elidedText(middleTitle_, Qt::ElideRight, int(middle.width())));
}
