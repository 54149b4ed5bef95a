/*
 * Builds a table from the answers of its source and handles its selection, scrolling and taps.
 * ReloadData and the row changes all end in Rebuild, which asks the source for everything again,
 * fills sections_ and calls Layout to give each part its vertical position. Lookups by path, cell
 * or point then read sections_ and do not ask the source. Selection is kept as paths in selected_
 * and mirrored in the cells' flags. Offsets live in the vertical scroll bar, whose value changes
 * are what the source hears as DidScroll.
 */
#include "KwTableView.h"

#include "KwTableCell.h"

#include <QtCore/QVariantAnimation>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

// The default heights come from the table's public fields and are read during a rebuild, so a
// changed rowHeight shows only after the next one.
float KwTableViewSource::HeightForRow(KwTableView* table, KwCellPath)
{
    return table->rowHeight;
}
QWidget* KwTableViewSource::ViewForHeader(KwTableView*, int)
{
    return nullptr;
}
// With the defaults a section has no header view but still keeps 28 points of empty room above its
// rows.
float KwTableViewSource::HeightForHeader(KwTableView* table, int)
{
    return table->sectionHeaderHeight;
}
QString KwTableViewSource::TitleForFooter(KwTableView*, int)
{
    return QString();
}
// The default of 0 also suppresses the footer label, so a source that gives titles must give a
// height as well.
float KwTableViewSource::HeightForFooter(KwTableView* table, int)
{
    return table->sectionFooterHeight;
}
void KwTableViewSource::WillDisplayCell(KwTableView*, KwTableCell*, KwCellPath) {}
bool KwTableViewSource::ShouldHighlightRow(KwTableView*, KwCellPath)
{
    return true;
}
void KwTableViewSource::DidHighlightRow(KwTableView*, KwCellPath) {}
void KwTableViewSource::DidSelectRow(KwTableView*, KwCellPath) {}

void KwTableViewSource::DidDeselectRow(KwTableView*, KwCellPath) {}
void KwTableViewSource::DidScroll(KwTableView*) {}
void KwTableViewSource::DidEndScrollingAnimation(KwTableView*) {}

KwTableView::KwTableView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("tableView"));
    // Layout sizes the content widget itself; a resizable one would be stretched by the scroll
    // area.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("tableContent"));
    setWidget(content);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (source_) source_->DidScroll(this);
    });
}

KwTableView::~KwTableView()
{
    StopScrollAnimation();
}

int KwTableView::NumberOfRows(int section) const
{
    return section >= 0 && section < NumberOfSections() ? int(sections_[size_t(section)].rows.size()) : 0;
}

void KwTableView::ReloadData()
{
    // Queued changes refer to the rows before this reload, so they are dropped. The empty lists
    // passed on mean that no row stays selected and none fades in.
    pendingReload_.clear();
    pendingInsert_.clear();
    pendingDelete_.clear();
    Rebuild({}, {});
}

// Replaces all sections with fresh answers from the source. Old cells are pooled first, so that
// CellForRow can dequeue them; the ones not shown again are put away at the end. keepSelected and
// fadeIn are paths in the new arrangement, and a kept path without a cell drops out of the
// selection.
void KwTableView::Rebuild(const KwCellPaths& keepSelected, const KwCellPaths& fadeIn)
{
    QWidget* content = widget();
    // Every cell shown now may be asked for again; reusable ones wait in the pool meanwhile.
    QList<QPointer<KwTableCell>> previous;
    for (Section& section : sections_) {
        delete section.header;
        delete section.footer;
        for (Row& row : section.rows) {
            if (!row.cell) continue;
            previous.append(row.cell);
            if (!row.cell->GetReuseIdentifier().isEmpty() && !row.cell->IsStatic())
                pool_[row.cell->GetReuseIdentifier()].append(row.cell);
        }
    }
    sections_.clear();
    selected_.clear();

    QList<KwTableCell*> shown;
    const int sectionCount = source_ ? std::max(0, source_->NumberOfSections(this)) : 0;
    // The loop holds references into sections_ and its rows while it calls the source, so these
    // vectors must keep their size until it ends.
    sections_.resize(size_t(sectionCount));
    for (int s = 0; s < sectionCount; ++s) {
        Section& section = sections_[size_t(s)];
        float headerHeight = source_->HeightForHeader(this, s);
        // A height of 0 means no header at all, and the source is then not asked for a view.
        QWidget* header = headerHeight > 0 || headerHeight == kKwTableAutomaticDimension
                              ? source_->ViewForHeader(this, s)
                              : nullptr;
        if (header) {
            header->setParent(content);
            header->show();
            if (headerHeight == kKwTableAutomaticDimension) headerHeight = float(header->sizeHint().height());
        }
        // Automatic height without a view has nothing to measure. It falls back to
        // sectionHeaderHeight, or to 28 when that field is itself 0 or automatic.
        if (headerHeight == kKwTableAutomaticDimension)
            headerHeight = sectionHeaderHeight > 0 ? sectionHeaderHeight : 28;
        section.header = header;
        section.headerHeight = std::max(0.0f, headerHeight);

        const int rowCount = std::max(0, source_->NumberOfRows(this, s));
        section.rows.resize(size_t(rowCount));
        for (int r = 0; r < rowCount; ++r) {
            const KwCellPath path(r, s);
            Row& row = section.rows[size_t(r)];
            // Rows are not measured: a negative answer, the automatic value included, becomes 0.
            row.height = std::max(0.0f, source_->HeightForRow(this, path));
            KwTableCell* cell = source_->CellForRow(this, path);
            if (!cell) continue;
            // The source may return a cell without dequeuing it. Taking it out of the pool here
            // keeps a later row from being given the same cell.
            for (auto& list : pool_) list.removeAll(cell);
            row.cell = cell;
            cell->table_ = this;
            if (cell->parentWidget() != content) cell->setParent(content);
            const bool selected = keepSelected.contains(path);
            if (selected) selected_.append(path);
            // A reused cell still carries the flags of its former row. They are reset without
            // animation, so no lingering background shows on the new row.
            cell->SetHighlighted(false, false);
            cell->SetSelected(selected, false);
            cell->show();
            shown.append(cell);
            // This comes before Layout, so the cell may not have its final geometry yet.
            source_->WillDisplayCell(this, cell, path);
        }

        const QString footerTitle = source_->TitleForFooter(this, s);
        float footerHeight = source_->HeightForFooter(this, s);
        // Without a title no label is made, but a positive height still takes its room; an
        // automatic one then becomes 0 below.
        if (!footerTitle.isEmpty() && (footerHeight >= 1 || footerHeight == kKwTableAutomaticDimension)) {
            auto* footer = new QLabel(footerTitle, content);
            footer->setObjectName(QStringLiteral("sectionFooter"));
            footer->setWordWrap(true);
            footer->setContentsMargins(16, 4, 16, 4);
            footer->setForegroundRole(QPalette::PlaceholderText);
            footer->show();
            if (footerHeight == kKwTableAutomaticDimension) footerHeight = float(footer->sizeHint().height());
            section.footer = footer;
        }
        section.footerHeight = std::max(0.0f, footerHeight);
    }

    for (const QPointer<KwTableCell>& cell : previous) {
        if (!cell || shown.contains(cell.data())) continue;
        cell->SetSelected(false, false);
        cell->SetHighlighted(false, false);
        cell->hide();
        cell->table_ = nullptr;
        // A cell the source dequeued but did not return for a row is no longer in the pool, so it
        // is deleted like one without an identifier. The deletion is deferred because a reload can
        // start inside the cell's own mouse handler, by way of CellReleased and DidSelectRow.
        const bool pooled = pool_.value(cell->GetReuseIdentifier()).contains(cell);
        if (!cell->IsStatic() && !pooled) cell->deleteLater();
    }
    Layout();

    for (const KwCellPath& path : fadeIn) {
        KwTableCell* cell = CellForRow(path);
        if (!cell) continue;
        auto* effect = new QGraphicsOpacityEffect(cell);
        effect->setOpacity(0);
        cell->setGraphicsEffect(effect);
        auto* fade = new QVariantAnimation(cell);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(250);
        // With the effect as context, the connection ends when the effect is destroyed, for
        // instance when the cell is given another one.
        connect(fade, &QVariantAnimation::valueChanged, effect,
                [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
        const QPointer<KwTableCell> guard(cell);
        connect(fade, &QVariantAnimation::finished, this, [guard] {
            if (guard) guard->setGraphicsEffect(nullptr);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Walks the sections from top to bottom with a running y, using the heights stored by the last
// rebuild. A row without a cell still takes its height.
void KwTableView::Layout()
{
    QWidget* content = widget();
    const int width = viewport()->width();
    float y = 0;
    const auto place = [width](QWidget* view, float top, float height) {
        if (!view) return;
        // Both edges are rounded, not the height, so neighbours meet without gap or overlap. Two
        // rows of 44.5 get 0 to 45 and 45 to 89, that is heights of 45 and 44.
        const int y0 = int(std::lround(top));
        view->setGeometry(0, y0, width, int(std::lround(top + height)) - y0);
    };
    for (Section& section : sections_) {
        section.headerY = y;
        place(section.header, y, section.headerHeight);
        y += section.headerHeight;
        for (Row& row : section.rows) {
            row.y = y;
            place(row.cell, y, row.height);
            y += row.height;
        }
        section.footerY = y;
        place(section.footer, y, section.footerHeight);
        y += section.footerHeight;
    }
    // Whole points, as the scroll bar counts.
    contentHeight_ = float(std::lround(y));
    content->resize(width, int(contentHeight_));
}

void KwTableView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    Layout();
}

void KwTableView::BeginUpdates()
{
    ++updateDepth_;
}

void KwTableView::EndUpdates()
{
    // Only the step from 1 to 0 applies the batch, even an empty one; a call without a matching
    // BeginUpdates does nothing.
    if (updateDepth_ > 0 && --updateDepth_ == 0) ApplyUpdates();
}

void KwTableView::ReloadRows(const KwCellPaths& paths, bool animated)
{
    pendingReload_ += paths;
    // One animated change is enough to make all rows inserted in the same batch fade in.
    pendingAnimated_ = pendingAnimated_ || animated;
    if (updateDepth_ == 0) ApplyUpdates();
}

void KwTableView::InsertRows(const KwCellPaths& paths, bool animated)
{
    pendingInsert_ += paths;
    pendingAnimated_ = pendingAnimated_ || animated;
    if (updateDepth_ == 0) ApplyUpdates();
}

void KwTableView::DeleteRows(const KwCellPaths& paths, bool animated)
{
    pendingDelete_ += paths;
    pendingAnimated_ = pendingAnimated_ || animated;
    if (updateDepth_ == 0) ApplyUpdates();
}

// Turns the queued changes into one rebuild. The paths do not add or remove rows themselves: the
// counts come from the source, which must already hold the new data. Here they only serve to move
// the selection and to choose the rows that fade in.
void KwTableView::ApplyUpdates()
{
    // The queues are emptied before the source is called, so that nothing in this batch is applied
    // twice.
    const KwCellPaths reloads = std::exchange(pendingReload_, {});
    KwCellPaths inserts = std::exchange(pendingInsert_, {});
    const KwCellPaths deletes = std::exchange(pendingDelete_, {});
    const bool animated = std::exchange(pendingAnimated_, false);
    // The shift below needs ascending inserts, because each one is compared with the row as moved
    // by those before it. For a row now at 3, inserts 0 and 4 give 4 and then 5; taken as 4 and 0
    // they would stop at 4.
    std::sort(inserts.begin(), inserts.end());
    // Rows that stay keep their selection at their new places.
    KwCellPaths keep;
    for (const KwCellPath& path : selected_) {
        if (deletes.contains(path) || reloads.contains(path)) continue;
        int row = path.row;
        // Deleted paths count from before the batch, so they are compared with the old path.row
        // and not with the shifted row. With 1 and 3 deleted, row 5 becomes 3.
        for (const KwCellPath& gone : deletes)
            if (gone.section == path.section && gone.row < path.row) --row;
        for (const KwCellPath& added : inserts)
            if (added.section == path.section && added.row <= row) ++row;
        keep.append(KwCellPath(row, path.section));
    }
    Rebuild(keep, animated ? inserts : KwCellPaths());
}

KwTableCell* KwTableView::DequeueReusableCell(const QString& identifier)
{
    auto found = pool_.find(identifier);
    if (found == pool_.end()) return nullptr;
    // The pool holds guarded pointers, so cells destroyed in the meantime are skipped. The cell
    // handed out keeps its old content, which the caller has to replace.
    while (!found->isEmpty()) {
        QPointer<KwTableCell> cell = found->takeFirst();
        if (cell) return cell;
    }
    return nullptr;
}

void KwTableView::AdoptCell(KwTableCell* cell)
{
    // A cell with a parent already belongs somewhere and is left untouched.
    if (!cell || cell->parentWidget()) return;
    cell->hide();
    cell->setParent(widget());
    if (!cell->GetReuseIdentifier().isEmpty() && !cell->IsStatic())
        pool_[cell->GetReuseIdentifier()].append(cell);
    else if (!cell->IsStatic())
        cell->deleteLater();
}

bool KwTableView::HasRow(KwCellPath path) const
{
    return path && path.row < NumberOfRows(path.section);
}

KwTableCell* KwTableView::CellForRow(KwCellPath path) const
{
    // Null can mean a missing row or a row for which the source gave no cell; HasRow tells the two
    // apart.
    if (!path || path.section >= NumberOfSections()) return nullptr;
    const std::vector<Row>& rows = sections_[size_t(path.section)].rows;
    return path.row < int(rows.size()) ? rows[size_t(path.row)].cell.data() : nullptr;
}

KwCellPath KwTableView::IndexPathForCell(const KwTableCell* cell) const
{
    if (!cell) return {};
    for (int s = 0; s < NumberOfSections(); ++s) {
        const std::vector<Row>& rows = sections_[size_t(s)].rows;
        for (int r = 0; r < int(rows.size()); ++r)
            if (rows[size_t(r)].cell == cell) return KwCellPath(r, s);
    }
    return {};
}

KwCellPath KwTableView::IndexPathForRowAtPoint(QPointF point) const
{
    for (int s = 0; s < NumberOfSections(); ++s) {
        const std::vector<Row>& rows = sections_[size_t(s)].rows;
        for (int r = 0; r < int(rows.size()); ++r) {
            const Row& row = rows[size_t(r)];
            // The lower edge belongs to the next row: with rows of 44 from 0, a point at 44 hits
            // the second. Headers and footers give an empty path, and x plays no part.
            if (point.y() >= row.y && point.y() < row.y + row.height) return KwCellPath(r, s);
        }
    }
    return {};
}

QRectF KwTableView::RectForRow(KwCellPath path) const
{
    if (!path || path.section >= NumberOfSections()) return {};
    const std::vector<Row>& rows = sections_[size_t(path.section)].rows;
    if (path.row >= int(rows.size())) return {};
    const Row& row = rows[size_t(path.row)];
    // This is the exact position; the cell widget itself sits on rounded edges.
    return QRectF(0, row.y, viewport()->width(), row.height);
}

QWidget* KwTableView::HeaderViewForSection(int section) const
{
    return section >= 0 && section < NumberOfSections() ? sections_[size_t(section)].header.data() : nullptr;
}

QLabel* KwTableView::FooterLabelForSection(int section) const
{
    return section >= 0 && section < NumberOfSections() ? sections_[size_t(section)].footer.data() : nullptr;
}

KwCellPaths KwTableView::IndexPathsForVisibleRows() const
{
    KwCellPaths paths;
    const float top = GetContentOffsetY(), bottom = top + GetBoundsHeight();
    for (int s = 0; s < NumberOfSections(); ++s) {
        const std::vector<Row>& rows = sections_[size_t(s)].rows;
        for (int r = 0; r < int(rows.size()); ++r) {
            const Row& row = rows[size_t(r)];
            // Rows that only touch an edge do not count. With rows of 44 from 0, an offset of 44
            // and a visible height of 100, the rows 1 to 3 are listed.
            if (row.y < bottom && row.y + row.height > top) paths.append(KwCellPath(r, s));
        }
    }
    return paths;
}

QList<KwTableCell*> KwTableView::VisibleCells() const
{
    QList<KwTableCell*> cells;
    for (const KwCellPath& path : IndexPathsForVisibleRows())
        if (KwTableCell* cell = CellForRow(path)) cells.append(cell);
    return cells;
}

KwCellPaths KwTableView::IndexPathsForSelectedRows() const
{
    // selected_ is in order of selection, so a copy is sorted and the original stays as it is.
    KwCellPaths paths = selected_;
    std::sort(paths.begin(), paths.end());
    return paths;
}

void KwTableView::SelectRow(KwCellPath path, bool animated, ScrollPosition position)
{
    if (!HasRow(path)) return;
    if (!allowsMultipleSelection)
        for (const KwCellPath& other : KwCellPaths(selected_))
            if (other != path) DeselectRow(other, animated);
    if (!selected_.contains(path)) selected_.append(path);
    if (KwTableCell* cell = CellForRow(path)) cell->SetSelected(true, animated);
    if (position != ScrollPosition::None) ScrollToRow(path, position, animated);
}

void KwTableView::DeselectRow(KwCellPath path, bool animated)
{
    selected_.removeAll(path);
    if (KwTableCell* cell = CellForRow(path)) cell->SetSelected(false, animated);
}

float KwTableView::GetContentOffsetY() const
{
    return float(verticalScrollBar()->value());
}

float KwTableView::GetBoundsHeight() const
{
    return float(viewport()->height());
}

float KwTableView::GetMaxOffsetY() const
{
    return std::max(0.0f, contentHeight_ - GetBoundsHeight());
}

void KwTableView::StopScrollAnimation()
{
    if (scrollAnimation_) {
        // Disconnecting first means that a scroll cut short or replaced by another does not report
        // DidEndScrollingAnimation.
        scrollAnimation_->disconnect(this);
        scrollAnimation_->stop();
        delete scrollAnimation_;
    }
}

void KwTableView::SetContentOffsetY(float y, bool animated, double duration)
{
    StopScrollAnimation();
    // The clamp lets callers pass any computed offset: with a content of 500 and a visible height
    // of 300, a request for 450 goes to 200.
    const int target = int(std::lround(std::clamp(y, 0.0f, GetMaxOffsetY())));
    QScrollBar* bar = verticalScrollBar();
    if (!animated || duration <= 0 || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setDuration(int(duration * 1000));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [bar](const QVariant& value) { bar->setValue(value.toInt()); });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        if (source_) source_->DidEndScrollingAnimation(this);
    });
    // The pointer is guarded, so it becomes null by itself when the finished animation is deleted.
    scrollAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void KwTableView::ScrollRectToVisible(const QRectF& rect, bool animated, double duration)
{
    const float top = GetContentOffsetY(), height = GetBoundsHeight();
    float y = top;
    // A rectangle above the span, or too tall for it, is aligned at its top; one below is moved up
    // just far enough. At offset 100 with a height of 300, a rectangle from 380 to 424 gives 124.
    // Otherwise the offset stays, though a running animation is still stopped.
    if (rect.height() >= height || rect.top() < top)
        y = float(rect.top());
    else if (rect.bottom() > top + height)
        y = float(rect.bottom()) - height;
    SetContentOffsetY(y, animated, duration);
}

void KwTableView::ScrollToRow(KwCellPath path, ScrollPosition position, bool animated)
{
    if (!HasRow(path)) return;
    const QRectF rect = RectForRow(path);
    const float height = GetBoundsHeight();
    switch (position) {
    case ScrollPosition::Top: SetContentOffsetY(float(rect.top()), animated); break;
    case ScrollPosition::Middle: SetContentOffsetY(float(rect.center().y()) - height / 2, animated); break;
    case ScrollPosition::Bottom: SetContentOffsetY(float(rect.bottom()) - height, animated); break;
    case ScrollPosition::None: ScrollRectToVisible(rect, animated); break;
    }
}

bool KwTableView::IsScrollAnimating() const
{
    return scrollAnimation_ && scrollAnimation_->state() == QAbstractAnimation::Running;
}

bool KwTableView::IsDragging() const
{
    return verticalScrollBar()->isSliderDown();
}

void KwTableView::FlashScrollIndicators()
{
    ++flashes_;
    verticalScrollBar()->update();
}

void KwTableView::CellPressed(KwTableCell* cell)
{
    if (!allowsSelection || !source_) return;
    const KwCellPath path = IndexPathForCell(cell);
    if (!path || !source_->ShouldHighlightRow(this, path)) return;
    // This is set only for an accepted press, so when the source refuses the highlight the release
    // does nothing either.
    pressed_ = cell;
    cell->SetHighlighted(true, false);
    source_->DidHighlightRow(this, path);
}

void KwTableView::CellReleased(KwTableCell* cell, bool inside)
{
    if (!cell || pressed_ != cell) return;
    pressed_ = nullptr;
    // The highlight ends before the tap is judged, so it also goes when the pointer was released
    // outside the cell.
    cell->SetHighlighted(false, false);
    // The path is looked up again because a reload during the press may have moved the cell or
    // taken it out of the table.
    const KwCellPath path = IndexPathForCell(cell);
    if (!inside || !path || !allowsSelection) return;
    if (allowsMultipleSelection && selected_.contains(path)) {
        DeselectRow(path, false);
        if (source_) source_->DidDeselectRow(this, path);
        return;
    }
    // In single selection a tap on the selected row comes here too, so the source hears
    // DidSelectRow again. It is told last, when the table's own state is complete, because it may
    // reload the table in reply.
    SelectRow(path, false, ScrollPosition::None);
    if (source_) source_->DidSelectRow(this, path);
}
