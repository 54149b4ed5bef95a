/*
 * Provides the input controls the editor pages are built from, together with the delay helper they
 * share. Changes made by code stay silent, while those made by the user are sent as signals, with
 * tracked_ set on segments and switches for just as long as the signal runs. The controls that
 * react to a held press start their delays with EditorControls_After, may reveal the canvas
 * through the main panel, and undo this when the press ends or is cut short. Later stages check
 * that the control still exists and is still pressed.
 */
#include "EditorControls.h"

#include "WatermarkPropsPanel.h"

#include "appkit/KwAppAnimation.h"
#include "appkit/KwViewProps.h"
#include "shell/MainPanel.h"
#include "shell/WatermarkEditorPage.h"
#include "widgets/KwSegmentRowLayout.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

EditorSlider::EditorSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // QSlider counts in whole numbers, so the float range is spread over kSteps positions. An
    // arrow key moves by a hundredth of the range and a page key by a tenth.
    QSlider::setRange(0, kSteps);
    setSingleStep(kSteps / 100);
    setPageStep(kSteps / 10);
}

// The handle stays where it is, so Value() changes its meaning: halfway reads 0.5 in 0 to 1 and
// 100 in 0 to 200. Callers should follow with SetValue. A maximum that is not above the minimum is
// replaced, because SetValue divides by the span.
void EditorSlider::SetRange(float minimum, float maximum)
{
    minimum_ = minimum;
    maximum_ = maximum > minimum ? maximum : minimum + 1;
}

float EditorSlider::Value() const
{
    return minimum_ + (maximum_ - minimum_) * float(value()) / float(kSteps);
}

void EditorSlider::SetValue(float value)
{
    // A NaN would pass through the clamp and has no defined step, so non-finite values leave the
    // handle alone.
    if (!std::isfinite(value)) return;
    const float clamped = std::clamp(value, minimum_, maximum_);
    const int step = int(std::lround((clamped - minimum_) / (maximum_ - minimum_) * kSteps));
    if (step == QSlider::value()) return;
    // Signals are blocked so that showing a record's value is not taken for an edit by the user.
    const QSignalBlocker blocker(this);
    setValue(step);
    // The blocked value change still has to move the handle on screen.
    update();
}

namespace {

// A segment gives up the room beyond its title first: where the row is short of room for every
// segment's full width, the short titles shrink and the long ones keep what they need.
class EditorSegment : public QToolButton
{
public:
    using QToolButton::QToolButton;
    QSize minimumSizeHint() const override
    {
        const QSize full = QToolButton::minimumSizeHint();
        // Example: a title 30 pixels wide may shrink to 40, but a button whose own minimum is
        // smaller keeps that one.
        const int title = fontMetrics().horizontalAdvance(text()) + 2 * kTitleMargin;
        return {std::min(full.width(), title), full.height()};
    }

private:
    static constexpr int kTitleMargin = 5;
};

} // namespace

EditorSegments::EditorSegments(const QStringList& titles, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new EditorSegment(this);
        segment->setText(titles[i]);
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group_->addButton(segment, i);
        layout->addWidget(segment);
    }
    // Left mouse presses are consumed by eventFilter, so this path serves clicks that come by
    // other means, such as the keyboard.
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        tracked_ = true;
        emit SegmentTapped(index);
        tracked_ = false;
    });
    // Presses are watched on every segment: the segment is chosen as the press begins.
    for (QAbstractButton* segment : group_->buttons()) segment->installEventFilter(this);
}

void EditorSegments::WrapSegments()
{
    // A second call finds the wrapping layout in place and does nothing.
    if (dynamic_cast<KwSegmentRowLayout*>(layout())) return;
    // The segments stay; only their layout is replaced.
    delete layout();
    // A widget accepts a new layout only once the old one is gone. The buttons are children of
    // this widget rather than of the layout, so they survive the exchange.
    auto* rows = new KwSegmentRowLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (QAbstractButton* segment : group_->buttons()) rows->addWidget(segment);
}

bool EditorSegments::eventFilter(QObject* watched, QEvent* event)
{
    auto* segment = qobject_cast<QAbstractButton*>(watched);
    const int index = segment ? group_->id(segment) : -1;
    if (index < 0) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a quick pair as a double click; treating it as a press keeps
    // fast taps from being lost.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        // The press is swallowed here, so a segment does not react by itself while the control is
        // off or already held.
        if (!isEnabled() || pressed_) return true;
        pressed_ = true;
        // Pressing the chosen segment again sends no tap, but it still begins a hold.
        if (index != SelectedIndex()) {
            SetSelectedIndex(index);
            tracked_ = true;
            emit SegmentTapped(index);
            tracked_ = false;
        }
        const QPointer<EditorSegments> self(this);
        if (self) OnPressBegan(index);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        // The release is consumed like the press, so the button never completes a click and the
        // tap is not reported twice.
        if (pressed_) OnPressEnded();
        return true;
    case QEvent::Hide:
    case QEvent::EnabledChange:
        // A press cut short (the control went away or off) ends too.
        if (pressed_ && (!isVisible() || !isEnabled())) OnPressEnded();
        return false;
    default: return false;
    }
}

void EditorSegments::OnPressBegan(int)
{
    if (hold_) hold_->stop();
    const QPointer<EditorSegments> self(this);
    // The delay is stopped when the press ends, and the job checks the press again, so HoldBegan
    // comes only while the control is held.
    hold_ = EditorControls_After(this, kHoldToTrack, [self] {
        if (self && self->pressed_ && self->isEnabled()) emit self->HoldBegan();
    });
}

void EditorSegments::OnPressEnded()
{
    // Cleared before the signal, so that listeners find the control ready for a new press.
    pressed_ = false;
    if (hold_) hold_->stop();
    hold_ = nullptr;
    emit PressEnded();
}

// Adds a second delay to the base class's hold: after hideAfter_ seconds the control fades out of
// the way and the canvas is revealed. It is not started while one is already set or while the
// control is being animated.
void EffectControl::OnPressBegan(int index)
{
    touchDown = true;
    EditorSegments::OnPressBegan(index);
    if (hide_ || KwApp_DoesViewAnimate(this, nullptr)) return;
    const QPointer<EffectControl> self(this);
    hide_ = EditorControls_After(this, hideAfter_, [self] {
        if (!self || !self->touchDown) return;
        // Hidden by its alpha: the control keeps the press, so that the release shows it again.
        self->hidden_ = true;
        KwViewProps::SetAlpha(self, 0);
        if (gMainPanel) gMainPanel->RevealCanvas(self);
    });
}

void EffectControl::OnPressEnded()
{
    touchDown = false;
    if (hide_) hide_->stop();
    hide_ = nullptr;
    // Only a control this press has hidden gets its alpha back. The base call comes last, so
    // listeners of PressEnded find the control visible again.
    if (hidden_) {
        hidden_ = false;
        KwViewProps::SetAlpha(this, 1);
    }
    if (gMainPanel) gMainPanel->UnRevealCanvas();
    EditorSegments::OnPressEnded();
}

// Runs the job once after the given delay, 0.3 seconds being 300 ms. Stopping the animation early
// cancels the job, because finished is sent only when the end is reached, and destroying the owner
// cancels it too. The animation deletes itself once stopped, so the returned pointer is good only
// until then.
QAbstractAnimation* EditorControls_After(QObject* owner, double seconds, std::function<void()> job)
{
    // A running value rather than a pause: Qt times pauses alone with a timer of its own, which the
    // animation clock does not move.
    auto* wait = new QVariantAnimation(owner);
    wait->setStartValue(0.0);
    wait->setEndValue(1.0);
    wait->setDuration(std::max(1, int(std::lround(seconds * 1000))));
    QObject::connect(wait, &QAbstractAnimation::finished, owner, [job = std::move(job)] {
        if (job) job();
    });
    wait->start(QAbstractAnimation::DeleteWhenStopped);
    return wait;
}

EditorFlipIcon::EditorFlipIcon(const QString& text, char axis, QWidget* parent)
    : QLabel(text, parent), axis_(axis)
{
    setAlignment(Qt::AlignCenter);
}

void EditorFlipIcon::SetTurn(double turn)
{
    if (turn_ == turn) return;
    turn_ = turn;
    update();
}

void EditorFlipIcon::paintEvent(QPaintEvent* event)
{
    // The turn is in radians: 0 gives 1 and plain drawing, a half turn gives -1 and a mirrored
    // icon.
    const double squash = std::cos(turn_);
    if (squash == 1.0) {
        QLabel::paintEvent(event);
        return;
    }
    // The turn about the axis, seen from the front: the icon squashed (mirrored past a quarter turn).
    QPixmap picture(size() * devicePixelRatioF());
    picture.setDevicePixelRatio(devicePixelRatioF());
    picture.fill(Qt::transparent);
    {
        QPainter into(&picture);
        style()->drawItemText(&into, rect(), int(alignment()), palette(), isEnabled(), text(),
                              foregroundRole());
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2.0, height() / 2.0);
    // Near a quarter turn the cosine is almost 0, which would leave a transform that cannot be
    // inverted; the icon keeps at least 2 percent of its size, with the sign preserved.
    const double k = std::abs(squash) < 0.02 ? (squash < 0 ? -0.02 : 0.02) : squash;
    if (axis_ == 'V')
        painter.scale(1, k);
    else
        painter.scale(k, 1);
    painter.translate(-width() / 2.0, -height() / 2.0);
    painter.drawPixmap(0, 0, picture);
}

int EditorSegments::Count() const
{
    return int(group_->buttons().size());
}

int EditorSegments::SelectedIndex() const
{
    // The ids are the positions given in the constructor; with nothing chosen this is -1.
    return group_->checkedId();
}

// Sends no SegmentTapped, since checking a button from code is not a click. An index without a
// segment, such as -1, clears the choice.
void EditorSegments::SetSelectedIndex(int index)
{
    if (index == SelectedIndex()) return;
    if (QAbstractButton* segment = group_->button(index)) {
        segment->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted while
    // all of them are cleared.
    group_->setExclusive(false);
    for (QAbstractButton* segment : group_->buttons()) segment->setChecked(false);
    group_->setExclusive(true);
}

QAbstractButton* EditorSegments::Segment(int index) const
{
    return group_->button(index);
}

EditorSwitch::EditorSwitch(QWidget* parent) : QCheckBox(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Listens to clicked rather than toggled, so that setChecked from code is not reported as a
    // user's change.
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        tracked_ = true;
        emit SwitchToggled(on);
        tracked_ = false;
    });
}

// ---- Switches that preview while held

void EditorPreviewSwitch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || pressed_) {
        EditorSwitch::mousePressEvent(event);
        return;
    }
    // A hold has two stages: after kHoldToReveal the canvas is revealed, and after a further
    // kHoldToFlip the switch flips as a preview. Tag 1 marks a press still waiting for these;
    // EndPress sets it to 0, which turns a late stage away.
    pressed_ = true;
    revealed_ = previewed_ = false;
    KwViewProps::SetTag(this, 1);
    const QPointer<EditorPreviewSwitch> self(this);
    wait_ = EditorControls_After(this, kHoldToReveal, [self] {
        if (!self || KwViewProps::Tag(self) != 1) return;
        self->revealed_ = true;
        if (gMainPanel) gMainPanel->RevealCanvas(self);
        self->wait_ = EditorControls_After(self, kHoldToFlip, [self] {
            if (!self || KwViewProps::Tag(self) != 1) return;
            {
                // The flip sends no signals, so ApplyPreview alone carries the previewed state to
                // the page.
                const QSignalBlocker blocker(self);
                self->setChecked(!self->isChecked());
            }
            self->previewed_ = true;
            self->ApplyPreview();
            // ApplyPreview runs page code, so the switch is checked for existence once more before
            // it is touched.
            if (self) KwViewProps::SetTag(self, 0);
        });
    });
    EditorSwitch::mousePressEvent(event);
}

void EditorPreviewSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) {
        EditorSwitch::mouseReleaseEvent(event);
        return;
    }
    EndPress(event);
}

void EditorPreviewSwitch::hideEvent(QHideEvent* event)
{
    // A hidden switch gets no release, so the press is ended here without one and nothing is
    // toggled by it.
    if (pressed_) EndPress(nullptr);
    EditorSwitch::hideEvent(event);
}

// Ends a press in one of three ways: a preview is taken back, a plain release becomes a normal
// click, and an interrupted press only pops the button up. A switch that was off and previewed as
// on is off again afterwards.
void EditorPreviewSwitch::EndPress(QMouseEvent* release)
{
    pressed_ = false;
    if (wait_) wait_->stop();
    wait_ = nullptr;
    const QPointer<EditorPreviewSwitch> self(this);
    if (previewed_) {
        // The preview ends: the state it showed goes back, and the release toggles nothing.
        setDown(false);
        {
            const QSignalBlocker blocker(this);
            setChecked(!isChecked());
        }
        ApplyPreview();
    } else if (release) {
        // A click: the switch toggles as any switch does.
        EditorSwitch::mouseReleaseEvent(release);
    } else {
        setDown(false);
    }
    // The handlers called above may destroy the switch, so its members are used only after this
    // check, repeated after OnPressFinished.
    if (!self) return;
    OnPressFinished();
    if (!self) return;
    if (revealed_ && gMainPanel) gMainPanel->UnRevealCanvas();
    revealed_ = previewed_ = false;
    KwViewProps::SetTag(this, 0);
    update();
}

void FlipImageSwitch::ApplyPreview()
{
    // Only a switch belonging to the current editor page is passed on; one left from another page
    // does nothing.
    if (auto* editor = qobject_cast<WatermarkPropsPanel*>(gWatermarkPropsPanel.data()))
        if (editor->hFlipSwitch == this || editor->vFlipSwitch == this) editor->OnFlipSwitch(this);
}

void FlipImageSwitch::OnPressFinished()
{
    // The page follows the switch's final state (a click's toggle reached it already: no change then).
    ApplyPreview();
}

PickColorButton::PickColorButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    // Without focus of its own, a click on a swatch does not take the focus from a text box being
    // edited.
    setFocusPolicy(Qt::NoFocus);
}

void PickColorButton::SetRGB(float r, float g, float b)
{
    // Stored as given, without clamping, so GetRGB returns exactly what was set.
    r_ = r;
    g_ = g;
    b_ = b;
    update();
}

void PickColorButton::GetRGB(float* r, float* g, float* b) const
{
    *r = r_;
    *g = g_;
    *b = b_;
}

QColor PickColorButton::GetColor() const
{
    // Clamped only for drawing: 1.4 becomes 1 and a NaN becomes 0, as QColor expects parts from 0
    // to 1.
    const auto unit = [](float c) { return std::isfinite(c) ? std::clamp(c, 0.f, 1.f) : 0.f; };
    return QColor::fromRgbF(unit(r_), unit(g_), unit(b_));
}

void PickColorButton::SelectIfEqualTo(const PickColorButton* other)
{
    // A child of a hidden widget does not itself count as hidden in Qt, so the direct parent is
    // asked as well. A swatch the user cannot see this way never gives a match.
    if (!other || other->isHidden() || (other->parentWidget() && other->parentWidget()->isHidden())) {
        SetSelected(false);
        return;
    }
    // An exact comparison on the stored floats; it suits colours copied from one swatch to
    // another, not ones that were computed separately.
    SetSelected(r_ == other->r_ && g_ == other->g_ && b_ == other->b_);
}

void PickColorButton::SetSelected(bool selected)
{
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void PickColorButton::SetLightEmptyMark(bool light)
{
    if (lightMark_ == light) return;
    lightMark_ = light;
    update();
}

bool PickColorButton::hitButton(const QPoint&) const
{
    // A press that began on the swatch counts wherever it ends.
    return true;
}

void PickColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin leaves room for the selection ring. At 28 pixels the box is 23 wide and the
    // corner radius 23 / 4 = 5.75.
    const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    const double radius = std::min(6.0, std::min(box.width(), box.height()) / 4);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(GetColor());
    painter.drawRoundedRect(box, radius, radius);
    if (isDown()) painter.fillRect(box, QColor(0, 0, 0, 40));
    // The mark for no colour is tied to the disabled state; lightMark_ only picks its shade.
    if (!isEnabled()) {
        const int level = lightMark_ ? 230 : 128;
        painter.setPen(QColor(level, level, level));
        QFont font = painter.font();
        font.setPixelSize(std::max(8, int(std::min(box.width(), box.height()) * 0.7)));
        painter.setFont(font);
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("\u2327"));
    }
    if (selected_) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2.5));
        // Half the pen's width, 1.25, is the inset here, so the outer edge of the ring meets the
        // edge of the widget without being cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25), radius + 1, radius + 1);
    }
}

EditorSwitch* EditorControls_NewSwitch(const char* name)
{
    // Made without a parent, so the caller has to place it in a row or delete it.
    auto* check = new EditorSwitch;
    check->setObjectName(QString::fromLatin1(name));
    check->setProperty("kwEditorWired", true);
    return check;
}

QToolButton* EditorControls_NewResetButton(const char* name, bool hidden)
{
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("\u21BA"));
    button->setAutoRaise(true);
    // An explicit hide lasts when the button's row is shown later, so the button stays out of
    // sight until code shows it.
    if (hidden) button->hide();
    return button;
}
