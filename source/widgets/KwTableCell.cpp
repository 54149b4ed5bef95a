/*
 * Shows one table row and passes its mouse events to the table that owns it. The highlighted and
 * selected flags both feed ShowSelectedBackground, which shows or hides the background view or,
 * without one, repaints the cell so that paintEvent draws a tint. Left presses and releases go to
 * the table, which answers by calling SetHighlighted and SetSelected on the cell. Labels are
 * placed by LayoutLabels, both when they are made and on each resize.
 */
#include "KwTableCell.h"

#include "KwTableView.h"

#include "appkit/KwViewProps.h"
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <QtWidgets/QLabel>

namespace {
constexpr int kLabelMargin = 16;
constexpr int kLingerMs = 200;
} // namespace

KwTableCell::KwTableCell(Style style, const QString& reuseIdentifier, QWidget* parent)
    : QWidget(parent), style_(style), reuseIdentifier_(reuseIdentifier)
{
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("contentView"));
    resize(320, 44);
}

QLabel* KwTableCell::GetTextLabel()
{
    if (!text_) {
        text_ = new QLabel(content_);
        text_->setObjectName(QStringLiteral("textLabel"));
        text_->show();
        // A label made after the cell got its size may see no further resize, so it is placed at
        // once.
        LayoutLabels();
    }
    return text_;
}

QLabel* KwTableCell::GetDetailTextLabel()
{
    if (style_ == Style::Default) return nullptr;
    if (!detail_) {
        detail_ = new QLabel(content_);
        detail_->setObjectName(QStringLiteral("detailTextLabel"));
        detail_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        detail_->setForegroundRole(QPalette::PlaceholderText);
        detail_->show();
        LayoutLabels();
    }
    return detail_;
}

void KwTableCell::SetHighlighted(bool on, bool animated)
{
    if (highlighted_ == on) return;
    highlighted_ = on;
    ShowSelectedBackground(animated);
}

void KwTableCell::SetSelected(bool on, bool animated)
{
    if (selected_ == on) return;
    selected_ = on;
    ShowSelectedBackground(animated);
}

void KwTableCell::SetSelectedBackgroundView(QWidget* view)
{
    if (view == selectedBackground_) return;
    // The check above matters here: setting the same view again would otherwise delete the view
    // about to be shown.
    delete selectedBackground_;
    selectedBackground_ = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        // A newly added child stacks above its siblings, so without this the background would
        // cover the content.
        view->lower();
    }
    ShowSelectedBackground(false);
}

void KwTableCell::ShowSelectedBackground(bool animated)
{
    // Either flag is enough, so ending the highlight of a selected row leaves its background in
    // place.
    const bool on = highlighted_ || selected_;
    if (!on && animated) {
        // An animated end of the highlight lingers a moment, so that a flash is seen.
        QTimer::singleShot(kLingerMs, this, [this] {
            // The flags are read again when the timer fires, so a row highlighted or selected
            // within the 200 ms keeps its background. The cell is the timer's context, so nothing
            // runs once it is destroyed.
            if (!highlighted_ && !selected_) ShowSelectedBackground(false);
        });
        return;
    }
    if (selectedBackground_) selectedBackground_->setVisible(on);
    update();
}

void KwTableCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    content_->setGeometry(rect());
    if (selectedBackground_) selectedBackground_->setGeometry(rect());
    // The separator line keeps to the bottom edge across the whole width.
    for (QObject* child : children()) {
        auto* line = qobject_cast<QWidget*>(child);
        if (line && KwViewProps::Tag(line) == kKwSeparatorTag)
            line->setGeometry(line->x(), height() - 1, width(), 1);
    }
    LayoutLabels();
}

void KwTableCell::LayoutLabels()
{
    if (!text_ && !detail_) return;
    const QRect area = content_->rect().adjusted(kLabelMargin, 0, -kLabelMargin, 0);
    if (detail_) {
        // In a 320 wide cell the area starts at 16 and is 288 wide; a text hint of 100 puts the
        // detail label at 124 with a width of 180. A text of 288 or more leaves the detail label
        // no width.
        const int textWidth = text_ ? std::min(text_->sizeHint().width(), area.width()) : 0;
        if (text_) text_->setGeometry(area.x(), area.y(), textWidth, area.height());
        detail_->setGeometry(area.x() + textWidth + 8, area.y(), std::max(0, area.width() - textWidth - 8),
                             area.height());
    } else if (text_) {
        text_->setGeometry(area);
    }
}

void KwTableCell::mousePressEvent(QMouseEvent* event)
{
    if (table_ && event->button() == Qt::LeftButton) {
        table_->CellPressed(this);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void KwTableCell::mouseReleaseEvent(QMouseEvent* event)
{
    if (table_ && event->button() == Qt::LeftButton) {
        // Qt sends the release to the widget that took the press even when the pointer has left
        // it, so the table is told whether it ended inside.
        table_->CellReleased(this, rect().contains(event->position().toPoint()));
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void KwTableCell::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if ((highlighted_ || selected_) && !selectedBackground_) {
        // Without a background view of its own the row shows the palette's highlight, faintly.
        QColor color = palette().color(QPalette::Highlight);
        color.setAlphaF(0.25f);
        QPainter(this).fillRect(rect(), color);
    }
}
