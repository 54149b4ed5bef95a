/*
 * Lays out items in a row that wraps into as few lines as the width allows. Qt asks heightForWidth
 * for the height and later passes the final rectangle to setGeometry; both give ColumnsFor the
 * full width and use the same shown items and line height, so the measured and the placed lines
 * agree. All lines are as tall as the tallest shown item.
 */
#include "KwSegmentRowLayout.h"

#include <QtWidgets/QWidget>

#include <algorithm>

KwSegmentRowLayout::KwSegmentRowLayout(QWidget* parent) : QLayout(parent) {}

// A layout owns its items, so they are deleted here; deleting an item leaves its widget alone.
KwSegmentRowLayout::~KwSegmentRowLayout()
{
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void KwSegmentRowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
    invalidate();
}

int KwSegmentRowLayout::count() const
{
    return int(items_.size());
}

QLayoutItem* KwSegmentRowLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index past the end must be
    // answered, not asserted.
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* KwSegmentRowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations KwSegmentRowLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool KwSegmentRowLayout::hasHeightForWidth() const
{
    return true;
}

QList<QLayoutItem*> KwSegmentRowLayout::ShownItems() const
{
    QList<QLayoutItem*> shown;
    // Items count unless hidden on purpose: a row measured before it is first shown has them all.
    for (QLayoutItem* item : items_) {
        const QWidget* widget = item->widget();
        // Items without a widget are nested layouts or spacers; a QSpacerItem reports itself empty
        // and so takes no cell.
        const bool hidden = widget
                                ? widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)
                                : item->isEmpty();
        if (!hidden) shown.append(item);
    }
    return shown;
}

int KwSegmentRowLayout::HorizontalSpacing() const
{
    // QLayout gives a negative spacing when the style has no single value, which would make items
    // overlap.
    return std::max(0, spacing());
}

int KwSegmentRowLayout::LineHeight(const QList<QLayoutItem*>& items) const
{
    int height = 0;
    for (QLayoutItem* item : items)
        height = std::max(height, std::max(item->sizeHint().height(), item->minimumSize().height()));
    return height;
}

int KwSegmentRowLayout::ColumnsFor(int width) const
{
    const QList<QLayoutItem*> items = ShownItems();
    const int n = int(items.size());
    // Zero is returned only here, so callers that divide by the result check for an empty list
    // first.
    if (n == 0) return 0;
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    for (int lines = 1; lines < n; ++lines) {
        // Rounded up: five items are tried as 5, 3, 2 and 2 columns, and then fall to 1. That last
        // result is returned even if an item is wider than the row.
        const int columns = (n + lines - 1) / lines;
        bool fits = true;
        for (int first = 0; first < n && fits; first += columns) {
            int needed = 0;
            const int last = std::min(n, first + columns);
            for (int i = first; i < last; ++i) needed += items[i]->minimumSize().width();
            needed += (last - first - 1) * HorizontalSpacing();
            fits = needed <= inner;
        }
        if (fits) return columns;
    }
    return 1;
}

int KwSegmentRowLayout::heightForWidth(int width) const
{
    const QList<QLayoutItem*> items = ShownItems();
    const QMargins margins = contentsMargins();
    if (items.isEmpty()) return margins.top() + margins.bottom();
    const int columns = ColumnsFor(width);
    // Rounded up: five items in three columns make two lines, with one row gap between them.
    const int lines = (int(items.size()) + columns - 1) / columns;
    return margins.top() + margins.bottom() + lines * LineHeight(items) + (lines - 1) * rowSpacing_;
}

QSize KwSegmentRowLayout::sizeHint() const
{
    const QList<QLayoutItem*> items = ShownItems();
    const QMargins margins = contentsMargins();
    int width = 0;
    // The preferred size puts everything on one line.
    for (QLayoutItem* item : items) width += item->sizeHint().width();
    width += std::max(0, int(items.size()) - 1) * HorizontalSpacing();
    return QSize(width + margins.left() + margins.right(),
                 LineHeight(items) + margins.top() + margins.bottom());
}

QSize KwSegmentRowLayout::minimumSize() const
{
    const QList<QLayoutItem*> items = ShownItems();
    const QMargins margins = contentsMargins();
    int width = 0;
    // A single column is the narrowest form, so the widest item sets the minimum. The height
    // covers one line only; further lines come from heightForWidth.
    for (QLayoutItem* item : items) width = std::max(width, item->minimumSize().width());
    return QSize(width + margins.left() + margins.right(),
                 LineHeight(items) + margins.top() + margins.bottom());
}

void KwSegmentRowLayout::setGeometry(const QRect& rect)
{
    // The base class stores the rectangle that geometry() returns.
    QLayout::setGeometry(rect);
    const QList<QLayoutItem*> items = ShownItems();
    if (items.isEmpty()) return;
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const int columns = ColumnsFor(rect.width());
    const int height = LineHeight(items);
    const int n = int(items.size());
    // Equal cells when every item fits one (a shorter last line keeps the cells of the lines above).
    const int spacing = HorizontalSpacing();
    // With an inner width of 102, three columns and a spacing of 5, a cell is 30 and 2 units
    // remain, so a full line gets 31, 31 and 30.
    const int cell = (inner.width() - (columns - 1) * spacing) / columns;
    bool equal = true;
    // A single item wider than the cell turns equal cells off for all lines.
    for (QLayoutItem* item : items) equal = equal && item->minimumSize().width() <= cell;
    int y = inner.top();
    for (int first = 0; first < n; first += columns, y += height + rowSpacing_) {
        const int last = std::min(n, first + columns), count = last - first;
        // Otherwise each item's minimum, and the room left shared evenly (the first items take the odd
        // points).
        int needed = (count - 1) * spacing;
        for (int i = first; i < last; ++i) needed += items[i]->minimumSize().width();
        // Kept at zero or more: in a line that is too narrow, items keep their minimum width and
        // run past the edge.
        const int spare = std::max(0, inner.width() - needed);
        int x = inner.left();
        for (int i = first; i < last; ++i) {
            const int k = i - first;
            // A spare of 11 among three items adds 4, 4 and 3.
            int width = items[i]->minimumSize().width() + spare / count + (k < spare % count ? 1 : 0);
            if (equal)
                width = cell +
                        (count == columns && k < (inner.width() - (columns - 1) * spacing) % columns ? 1 : 0);
            items[i]->setGeometry(QRect(x, y, width, height));
            x += width + spacing;
        }
    }
}
