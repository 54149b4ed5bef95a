#include "EditorControls.h"

#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>

#include <algorithm>
#include <cmath>

EditorSlider::EditorSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    QSlider::setRange(0, kSteps);
    setSingleStep(kSteps / 100);
    setPageStep(kSteps / 10);
}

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
    if (!std::isfinite(value)) return;
    const float clamped = std::clamp(value, minimum_, maximum_);
    const int step = int(std::lround((clamped - minimum_) / (maximum_ - minimum_) * kSteps));
    if (step == QSlider::value()) return;
    const QSignalBlocker blocker(this);
    setValue(step);
    // The blocked value change still has to move the handle on screen.
    update();
}

EditorSegments::EditorSegments(const QStringList& titles, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new QToolButton(this);
        segment->setText(titles[i]);
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group_->addButton(segment, i);
        layout->addWidget(segment);
    }
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        tracked_ = true;
        emit SegmentTapped(index);
        tracked_ = false;
    });
}

int EditorSegments::Count() const
{
    return int(group_->buttons().size());
}

int EditorSegments::SelectedIndex() const
{
    return group_->checkedId();
}

void EditorSegments::SetSelectedIndex(int index)
{
    if (index == SelectedIndex()) return;
    if (QAbstractButton* segment = group_->button(index)) {
        segment->setChecked(true);
        return;
    }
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
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        tracked_ = true;
        emit SwitchToggled(on);
        tracked_ = false;
    });
}

PickColorButton::PickColorButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void PickColorButton::SetRGB(float r, float g, float b)
{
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
    const auto unit = [](float c) { return std::isfinite(c) ? std::clamp(c, 0.f, 1.f) : 0.f; };
    return QColor::fromRgbF(unit(r_), unit(g_), unit(b_));
}

void PickColorButton::SelectIfEqualTo(const PickColorButton* other)
{
    if (!other || other->isHidden() || (other->parentWidget() && other->parentWidget()->isHidden())) {
        SetSelected(false);
        return;
    }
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
    const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    const double radius = std::min(6.0, std::min(box.width(), box.height()) / 4);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(GetColor());
    painter.drawRoundedRect(box, radius, radius);
    if (isDown()) painter.fillRect(box, QColor(0, 0, 0, 40));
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
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25), radius + 1, radius + 1);
    }
}
