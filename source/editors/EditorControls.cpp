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

PickColorButton::PickColorButton(QWidget* parent) : QToolButton(parent)
{
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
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

void PickColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(
        QColor::fromRgbF(std::clamp(r_, 0.f, 1.f), std::clamp(g_, 0.f, 1.f), std::clamp(b_, 0.f, 1.f)));
    painter.drawRoundedRect(box, 5, 5);
}
