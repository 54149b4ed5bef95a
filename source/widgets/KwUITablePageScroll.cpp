// Scrolling of the table page and its kept scroll position.
#include "KwUITablePage.h"

#include "KwPageSearchBar.h"
#include "KwTableCell.h"

#include "appkit/KwAppSettingsTable.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// NaN needs its own test because it differs from every number, so the two comparisons would let it
// pass.
bool HoldsOffset(float y)
{
    return !std::isnan(y) && y != KwUITablePage::kUnsetScrollY && y != -1;
}

// The view's bounds in table coordinates; a zero rectangle for a view that is not on the table.
QRectF BoundsInTable(const KwTableView* table, const QWidget* view)
{
    // mapTo needs the content view among the view's parents, so that is checked first.
    if (!table || !view || !table->GetContentView()->isAncestorOf(view)) return QRectF();
    return QRectF(QRect(view->mapTo(table->GetContentView(), QPoint(0, 0)), view->size()));
}

// A vertical span in table coordinates.
struct Span
{
    double top = 0, bottom = 0;
};

// What the table shows: from its scroll offset down by its height (nothing without a table).
Span VisibleSpan(KwTableView* table)
{
    const float offset = table ? table->GetContentOffsetY() : 0,
                height = table ? table->GetBoundsHeight() : 0;
    return {offset, offset + height};
}

// The rectangle's vertical span, whichever way its height points.
Span SpanOf(const QRectF& rect)
{
    // A rectangle with y 50 and height -20 spans 30 to 50.
    return {std::min(rect.y(), rect.y() + rect.height()), std::max(rect.y(), rect.y() + rect.height())};
}

} // namespace

bool KwUITablePage::IsTopInView()
{
    KwTableView* table = GetTargetTable();
    return !table || table->GetContentOffsetY() <= 0;
}

bool KwUITablePage::IsBottomInView()
{
    KwTableView* table = GetTargetTable();
    return !table || table->GetContentOffsetY() >= table->GetMaxOffsetY();
}

bool KwUITablePage::IsYInView(float y)
{
    const Span shown = VisibleSpan(GetTargetTable());
    return shown.top <= y && y <= shown.bottom;
}

// Touching is enough here: with the table showing 100 to 500, a rectangle from 480 to 520 is in
// view, though IsRectInViewFully refuses it.
bool KwUITablePage::IsRectInView(const QRectF& rect)
{
    const Span shown = VisibleSpan(GetTargetTable()), span = SpanOf(rect);
    return span.bottom >= shown.top && span.top <= shown.bottom;
}

bool KwUITablePage::IsRectInViewFully(const QRectF& rect)
{
    const Span shown = VisibleSpan(GetTargetTable()), span = SpanOf(rect);
    return span.top >= shown.top && span.bottom <= shown.bottom;
}

bool KwUITablePage::IsViewInView(const QWidget* view)
{
    KwTableView* table = GetTargetTable();
    return IsRectInViewFully(BoundsInTable(table, view));
}

// Goes by the row's rectangle and needs no cell widget, unlike IsRowInView, which answers false
// without one.
bool KwUITablePage::IsCellInView(KwCellPath path)
{
    KwTableView* table = GetTargetTable();
    return IsRectInViewFully(table ? table->RectForRow(path) : QRectF());
}

bool KwUITablePage::IsRowInView(int row, int section)
{
    KwTableCell* cell = GetCellAtRow(row, section);
    return cell && IsViewInView(cell);
}

void KwUITablePage::ScrollToY(float y, bool animated)
{
    if (KwTableView* table = GetTargetTable())
        table->SetContentOffsetY(y, animated, animated ? KwTableView::kScrollDuration : 0);
}

void KwUITablePage::ScrollToBottom(bool animated)
{
    KwTableView* table = GetTargetTable();
    ScrollToY(table ? table->GetMaxOffsetY() : 0, animated);
}

void KwUITablePage::ScrollToRect(const QRectF& rect, bool animated)
{
    if (KwTableView* table = GetTargetTable())
        table->ScrollRectToVisible(rect, animated, animated ? KwTableView::kScrollDuration : 0);
}

// Returns whether the view was at least partly out of sight before the scroll. The margin of 32
// above and below counts too: a view from 100 to 120 must have 68 to 152 showing.
bool KwUITablePage::ScrollToView(const QWidget* view, bool animated)
{
    KwTableView* table = GetTargetTable();
    const QRectF rect = BoundsInTable(table, view).adjusted(0, -32, 0, 32);
    // A view inside a row brings the whole row into sight.
    for (QWidget* parent = view ? view->parentWidget() : nullptr; parent; parent = parent->parentWidget()) {
        // The nearest enclosing cell decides. With a path it is scrolled to in place of the view;
        // without one the search upwards ends and the view's own rectangle is used.
        if (auto* cell = qobject_cast<KwTableCell*>(parent)) {
            if (GetCellPath(cell)) return ScrollToView(cell, animated);
            break;
        }
    }
    const bool notInView = !IsRectInViewFully(rect);
    ScrollToRect(rect, animated);
    return notInView;
}

// Leaves the path and the job for OnTableScrolled, which runs the job about half a second after
// the scroll ends. A further call before then replaces both.
bool KwUITablePage::ScrollToCellAt(KwCellPath path, bool animated, KwCellPathJob job)
{
    KwTableView* table = GetTargetTable();
    if (!path || !table) return false;
    scrollToCellPath = path;
    postScrollJob = std::move(job);
    // IsScrolling and OnTableScrolled compare against the offset from before the move, so it must
    // be read ahead of ScrollToRow.
    scrollFromY = table->GetContentOffsetY();
    const bool notInView = !IsCellInView(path);
    // An animated scroll to a row already wholly in sight asks for no particular position; the
    // other cases bring the row to the middle.
    table->ScrollToRow(path,
                       animated && !notInView ? KwTableView::ScrollPosition::None
                                              : KwTableView::ScrollPosition::Middle,
                       animated);
    // An animated scroll that moves ends in DidEndScrollingAnimation.
    if (!(animated && notInView && table->IsScrollAnimating())) OnTableScrolled();
    return notInView;
}

bool KwUITablePage::ScrollToCell(const KwTableCell* cell, bool animated, KwCellPathJob job)
{
    const KwCellPath path = GetCellPath(cell);
    return path && ScrollToCellAt(path, animated, std::move(job));
}

// On a static page the match is an original path. If it has no current path, nothing scrolls, the
// job is not run and the result is empty.
KwCellPath KwUITablePage::ScrollToMatchingCell(const KwCellPathTest& block, bool animated, KwCellPathJob job)
{
    const KwCellPath path = CurrentPathForOriginalPath(FindMatchingCell(block));
    if (path) ScrollToCellAt(path, animated, std::move(job));
    return path;
}

// Besides a drag, a scroll counts as running while scrollFromY holds an offset the table has left.
// OnTableScrolled ends that state by setting it to NaN.
bool KwUITablePage::IsScrolling()
{
    KwTableView* table = GetTargetTable();
    if (!table) return false;
    return table->IsDragging() || (HoldsOffset(scrollFromY) && scrollFromY != table->GetContentOffsetY());
}

bool KwUITablePage::IsScrollingFast()
{
    KwTableView* table = GetTargetTable();
    return IsScrolling() && table && !table->IsDecelerating();
}

void KwUITablePage::OnTableScrolled()
{
    const float from = scrollFromY;
    scrollFromY = NAN;
    KwTableView* table = GetTargetTable();
    if (!std::isnan(from) && table && from != table->GetContentOffsetY()) FlashScrollBar();
    QTimer::singleShot(500, this, [this] {
        // Both fields are emptied before the job runs, so the job may start a scroll of its own
        // that stores a new path and job.
        const KwCellPath path = std::exchange(scrollToCellPath, KwCellPath());
        const KwCellPathJob job = std::exchange(postScrollJob, nullptr);
        if (job) job(path);
    });
}

// Requests that come within 120 ms of the first share one flash.
void KwUITablePage::FlashScrollBar()
{
    if (flashPending_) return;
    flashPending_ = true;
    QTimer::singleShot(120, this, [this] {
        flashPending_ = false;
        if (KwTableView* table = GetTargetTable()) table->FlashScrollIndicators();
    });
}

int KwUITablePage::CountScrollablePages()
{
    KwTableView* table = GetTargetTable();
    if (!table || table->GetBoundsHeight() < 1) return 0;
    // Part pages are dropped: content 1000 high in a table 400 high gives 2. The height check
    // above also keeps this from dividing by zero.
    return int(table->GetContentHeight() / table->GetBoundsHeight());
}

void KwUITablePage::DidScroll(KwTableView* table)
{
    if (table) SelectTargetTable(table);
    // Once the table has moved away from a restored position, the next reload leaves it where it is.
    if (table && !isAboutToReload && !isReloadingNow && HoldsOffset(initScrollY) &&
        table->GetContentOffsetY() != initScrollY)
        initScrollY = kUnsetScrollY;
    // A drag puts the keyboard away, a scroll made by code does not. ConnectSearchBar turns this
    // on by setting the mode to 1.
    if (table && table->IsDragging() && table->keyboardDismissMode != 0) KwApp_EndActiveTextInput();
}

void KwUITablePage::DidEndScrollingAnimation(KwTableView* table)
{
    if (table) SelectTargetTable(table);
    OnTableScrolled();
}

// Kept scroll position.

QString KwUITablePage::ScrollSettingKey() const
{
    return preservationId + QLatin1Char('.');
}

void KwUITablePage::SetAutoScrollPositionPreservation(const QString& name)
{
    preservationId = name;
    if (!preservationId.isEmpty()) RestoreScrollPosition();
}

// With a largest offset of 900, a table at 900 stores FLT_MAX, and RestoreScrollPosition cuts that
// down to the largest offset of that moment, say 1200. A table that cannot scroll stores its plain
// offset.
void KwUITablePage::KeepScrollPosition()
{
    KwTableView* table = GetTargetTable();
    if (!table) return;
    const float offset = table->GetContentOffsetY();
    // A table at its end comes back at its end, however long it has grown or shrunk.
    const float value = table->GetMaxOffsetY() > 0 && offset >= table->GetMaxOffsetY() ? FLT_MAX : offset;
    (void)KwAppSettingsTable::kScrollPosition.Set(ScrollSettingKey().toStdString(), value);
}

void KwUITablePage::RestoreScrollPosition()
{
    KwTableView* table = GetTargetTable();
    if (!table) return;
    const float stored = KwAppSettingsTable::kScrollPosition.Get(ScrollSettingKey().toStdString());
    table->SetContentOffsetY(std::min(stored, table->GetMaxOffsetY()), false);
    // Read back from the table because DidScroll compares its offset with this value for equality.
    // The next reload applies it once more, when the rows may have been replaced.
    initScrollY = table->GetContentOffsetY();
}
