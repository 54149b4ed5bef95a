// Static rows, reloads and walks of the table page.
#include "KwUITablePage.h"

#include "KwPageSearchBar.h"
#include "KwTableCell.h"

#include "appkit/KwKeyboard.h"
#include "appkit/KwViewTree.h"
#include "core/KwDefs.h"
#include "core/KwStatus.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

namespace {

// Re-entry guard of reloads, process-wide: a reload asked for from inside another one is refused.
int gReloadDepth = 0;

} // namespace

// Captures the declared rows of a static page once per table and keeps them in targetTable0s, so
// later calls find the same rows with the hidden marks ShowCell put on them. Dynamic pages, pages
// without a table and content without sections give null.
OriginalTable* KwUITablePage::GetTargetTable0()
{
    KwTableView* table = GetTargetTable();
    if (AreCellsDynamic() || !table) return nullptr;
    auto found = targetTable0s.find(table);
    if (found != targetTable0s.end()) {
        targetTable0 = found->get();
        return targetTable0;
    }
    const bool wasAboutToReload = isAboutToReload;
    isAboutToReload = true; // the page's answers come from the declared content
    auto capture = std::make_shared<OriginalTable>(table);
    const int sections = NumberOfSections(table);
    for (int s = 0; s < sections; ++s) {
        capture->AddSection();
        const int rows = NumberOfRows(table, s);
        for (int r = 0; r < rows; ++r) {
            OriginalRow& row = capture->AddRow(nullptr);
            row.cell = CellForRow(table, KwCellPath(r, s));
            table->AdoptCell(row.cell);
            row.cellPath0 = KwCellPath(r, s);
        }
    }
    // ReloadTableAnimated calls in here with the flag already raised and needs it up until
    // OnWillLoadTable is done, so the earlier value is put back instead of false.
    isAboutToReload = wasAboutToReload;
    SelectTargetTable(table);
    if (capture->SectionCount() == 0) return nullptr;
    targetTable0s.insert(table, capture);
    targetTable0 = capture.get();
    return targetTable0;
}

// Drops the captures of all tables, hidden marks included; the next GetTargetTable0 call asks the
// page for its rows again. The plain pointer is cleared along with the map that owns the rows, or
// it would point at freed memory.
void KwUITablePage::ResetStaticCellCapture()
{
    if (AreCellsDynamic()) return;
    targetTable0 = nullptr;
    targetTable0s.clear();
}

bool KwUITablePage::ShowCell(KwTableCell* cell, bool show, bool animated)
{
    if (!cell) return false;
    OriginalTable* capture = GetTargetTable0();
    OriginalRow* row = capture ? capture->OriginalRowWithTableViewCell(cell) : nullptr;
    if (!row) return false;
    if (isReloadingNow) {
        // Taken up once the table's update is over.
        const QPointer<KwTableCell> guard(cell);
        QTimer::singleShot(0, this, [this, guard, show, animated] {
            if (guard) ShowCell(guard, show, animated);
        });
        return false;
    }
    const bool presenting = KwApp_IsPresentingPage(this);
    // The hidden flags are the inverse of show, so "differs from show" means "already as wanted".
    // With show true, hiddenReal false and hiddenWill true, a hide is still pending and the call
    // must go on to revoke it.
    if (row->hiddenReal != show && row->hiddenWill != show && !presenting) return false;
    row->SetHidden(!show);
    // A reload being prepared takes the change with it.
    if (isAboutToReload) return true;
    if (!didReloadOnce || presenting) {
        // A reload that cannot run now (one is ending) follows shortly instead.
        if (!ReloadTableAnimated(false)) ReloadTableSoonAnimated(false);
    } else {
        ReloadTableSoonAnimated(animated);
    }
    return true;
}

bool KwUITablePage::ShowCells(const QList<KwTableCell*>& cells, bool show)
{
    bool changed = false;
    for (KwTableCell* cell : cells)
        if (ShowCell(cell, show, false)) changed = true;
    return changed;
}

bool KwUITablePage::IsCellShown(const KwTableCell* cell)
{
    if (!cell) return false;
    OriginalTable* capture = GetTargetTable0();
    const OriginalRow* row = capture ? capture->OriginalRowWithTableViewCell(cell) : nullptr;
    return row && !row->hiddenReal;
}

// Runs in three phases: isAboutToReload while the rows are prepared, isReloadingNow while the
// table changes, isEndingReload until EndReload runs from the event loop. A call during one of
// them is refused with false and is not queued.
bool KwUITablePage::ReloadTableAnimated(bool animated)
{
    KwTableView* table = GetTargetTable();
    if (table && table->HasUncommittedUpdates()) return false;
    if (isAboutToReload || isReloadingNow || isEndingReload) return false;
    if (!OnWantReloadTable()) return false;
    // The count is taken back on a refusal too, otherwise later reloads in the whole process would
    // be refused.
    if (++gReloadDepth >= 2) {
        --gReloadDepth;
        return false;
    }
    const QPointer<QWidget> kept = KwApp_GetActiveTextEntry();
    const bool animate = animated && didReloadOnce && !KwApp_IsPresentingPage(this);
    // This reload stands in for a scheduled one. The cancel also changes the schedule number, so a
    // timer already running finds nothing to do.
    CancelScheduledReloadTable();

    isAboutToReload = true;
    // The capture is taken before OnWillLoadTable and PrepareUpdates comes after it, so rows that
    // the hook shows or hides through ShowCell become part of this reload.
    OriginalTable* capture = GetTargetTable0();
    OnWillLoadTable();
    isAboutToReload = false;
    const bool batch = capture && capture->PrepareUpdates();

    isReloadingNow = true;
    table = GetTargetTable();
    if (table) {
        // Row-by-row changes need both the wish to animate and a capture whose PrepareUpdates
        // returned true. Dynamic pages have no capture and take the full ReloadData.
        if (animate && batch) {
            table->BeginUpdates();
            table->ReloadRows(capture->updateCellPaths, true);
            table->InsertRows(capture->insertCellPaths, true);
            table->DeleteRows(capture->deleteCellPaths, true);
            table->EndUpdates();
        } else {
            table->ReloadData();
        }
    }
    // The entry that had the keyboard before the reload gets it back; the reload may have moved the focus
    // on, but an entry the keyboard went to afterwards (a click into another field) keeps it.
    const QPointer<QWidget> afterReload = QApplication::focusWidget();
    QTimer::singleShot(100, this, [kept, afterReload] {
        if (!kept || !kept->isVisible() || !KwApp_IsViewParentedByAny(kept, KwTableView::staticMetaObject))
            return;
        QWidget* now = QApplication::focusWidget();
        if (now && now != kept && now != afterReload.data() && KwApp_IsTexterLike(now)) return;
        kept->setFocus();
    });
    // The offset is used once and then unset, so later reloads do not pull the table back to it.
    if (initScrollY != kUnsetScrollY && initScrollY != -1) {
        const float y = initScrollY;
        initScrollY = kUnsetScrollY;
        if (table) table->SetContentOffsetY(y, false);
    }
    isReloadingNow = false;
    isEndingReload = true;
    // The reload ends at the page's next layout pass.
    QMetaObject::invokeMethod(
        this, [this] { EndReload(); }, Qt::QueuedConnection);
    --gReloadDepth;
    return true;
}

// The flags change before the hooks run, so OnDidLoadTable may itself start a reload, and that one
// may already animate. A call with no reload ending does nothing.
void KwUITablePage::EndReload()
{
    if (!isEndingReload) return;
    isEndingReload = false;
    didReloadOnce = true;
    OnDidLoadTable();
    OnUpdatePage();
}

void KwUITablePage::ReloadTableAfter(double seconds, KwReloadCondition condition, bool animated)
{
    if (seconds == 0 && !condition) {
        ReloadTableAnimated(animated);
        return;
    }
    if (IsReloadTableScheduled()) return; // the earlier schedule stands
    const double delay = KwIsDefaultArg(seconds) ? 60 : seconds;
    scheduledReloadTime = KwGetReferenceTime() + delay;
    // Each schedule has its own number, so a check that finds a later schedule leaves it alone.
    const uint64_t generation = ++scheduleGeneration_;
    // The timer fires 0.02 s after the due time, while IsTimeForScheduledTableReload asks for 0.01
    // s past it: a delay of 0.5 s fires at 520 ms and is accepted from 510 ms on. A timer that
    // fails the check drops its schedule.
    QTimer::singleShot(int((delay + 0.02) * 1000), this, [this, generation, condition, animated] {
        if (generation != scheduleGeneration_) return;
        if (!IsTimeForScheduledTableReload()) {
            CancelScheduledReloadTable();
            return;
        }
        if (condition) {
            ReloadTableAfterYield(condition, animated);
        } else if (!ReloadTableAnimated(animated)) {
            // Refused: the schedule must not stand in the way of later ones.
            CancelScheduledReloadTable();
            // Another try is made only when the page still wants the reload and one in progress
            // stood in its way; other refusals, such as open table updates, end it here.
            if (OnWantReloadTable() && (isEndingReload || isReloadingNow)) ReloadTableSoonAnimated(animated);
        }
    });
}

// Asks the condition at once and then every 150 ms until it agrees, sets stop, or the page no
// longer wants a reload. yielding_ keeps a second wait from starting beside the first.
void KwUITablePage::ReloadTableAfterYield(KwReloadCondition condition, bool animated)
{
    if (yielding_ || !condition) return;
    yielding_ = true;
    const double start = KwGetReferenceTime();
    // The function refers to itself through a weak pointer, as a shared one would keep it alive
    // for good. Between two asks the pending timer holds the strong reference, so the function
    // goes away once no further ask is queued.
    const auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, condition, animated, start, weakTick = std::weak_ptr(tick)] {
        bool stop = false;
        const bool now = condition(&stop, KwGetReferenceTime() - start);
        if (!OnWantReloadTable() || stop) {
            CancelScheduledReloadTable();
            yielding_ = false;
        } else if (now) {
            yielding_ = false;
            QTimer::singleShot(0, this, [this, animated] { ReloadTableAnimated(animated); });
        } else if (auto next = weakTick.lock()) {
            QTimer::singleShot(150, this, [next] { (*next)(); });
        }
    };
    (*tick)();
}

// Pending timers are not stopped; the raised number makes them return without effect when they
// fire.
bool KwUITablePage::CancelScheduledReloadTable()
{
    const bool scheduled = IsReloadTableScheduled();
    scheduledReloadTime = kNoReloadTime;
    ++scheduleGeneration_;
    return scheduled;
}

bool KwUITablePage::IsTimeForScheduledTableReload() const
{
    if (!IsReloadTableScheduled()) return false;
    if (scheduledReloadTime == 0) return true;
    return KwGetReferenceTime() >= scheduledReloadTime + 0.01;
}

// Walks.

KwCellPath KwUITablePage::FindMatchingCell(const KwCellPathTest& block)
{
    if (!block) return {};
    // Dynamic pages, and static ones while a reload is being prepared, are walked by the page's
    // present answers. Otherwise the walk goes over the capture and yields original paths, which
    // callers turn into current ones with CurrentPathForOriginalPath.
    if (AreCellsDynamic() || isAboutToReload) {
        for (int s = 0; s < GetNumberOfSections(); ++s)
            for (int r = 0; r < GetNumberOfCells(s); ++r)
                if (const KwCellPath path = CellPath(r, s); path && block(path)) return path;
        return {};
    }
    OriginalTable* capture = GetTargetTable0();
    if (!capture) return {};
    for (int s = 0; s < capture->SectionCount(); ++s)
        for (size_t r = 0; r < capture->sections0[size_t(s)].rows.size(); ++r)
            if (block(KwCellPath(int(r), s))) return KwCellPath(int(r), s);
    return {};
}

void KwUITablePage::ForEachCell(const KwCellPathJob& block)
{
    FindMatchingCell([&block](KwCellPath path) {
        if (block) block(path);
        return false;
    });
}

void KwUITablePage::ForEachVisibleCell(const KwCellPathJob& block)
{
    KwTableView* table = GetTargetTable();
    if (!table) return;
    for (int i = 0; i < table->IndexPathsForVisibleRows().size(); ++i)
        if (block) block(table->IndexPathsForVisibleRows().value(i));
}

// Splits the rows in two: those the test accepts get show, the rest get the opposite. With show
// false, an accepted row gives true == false and is hidden, while a refused one gives false ==
// false and is shown.
bool KwUITablePage::ShowMatchingCells(const KwCellPathTest& block, bool show, bool animated)
{
    bool changed = false;
    const bool byOriginalPath = AreCellsStatic() && !isAboutToReload;
    ForEachCell([&](KwCellPath path) {
        KwTableCell* cell = byOriginalPath ? GetStaticCellForOriginalPath(path) : GetCellAt(path);
        const bool accepted = block && block(path);
        if (ShowCell(cell, accepted == show, false)) changed = true;
    });
    if (changed) ReloadTableAnimated(animated);
    return changed;
}

bool KwUITablePage::ShowAllCells(bool animated)
{
    return ShowMatchingCells([](KwCellPath) { return true; }, true, animated);
}

void KwUITablePage::UpdateCellAt(KwCellPath path)
{
    KwTableView* table = GetTargetTable();
    if (!path || !table) return;
    const bool selected = table->IndexPathsForSelectedRows().contains(path);
    table->ReloadRows({path}, false);
    // Inside an open batch the selection is left to the caller: UpdateMatchingCells restores it
    // after EndUpdates.
    if (selected && !table->HasUncommittedUpdates())
        table->SelectRow(path, true, KwTableView::ScrollPosition::None);
}

void KwUITablePage::UpdateCell(const KwTableCell* cell)
{
    if (const KwCellPath path = GetCellPath(cell)) UpdateCellAt(path);
}

bool KwUITablePage::UpdateMatchingCells(const KwCellPathTest& block)
{
    KwTableView* table = GetTargetTable();
    if (!table) return false;
    KwCellPaths reselect;
    bool began = false;
    ForEachCell([&](KwCellPath path) {
        if (block && !block(path)) return;
        const KwCellPath current = CurrentPathForOriginalPath(path);
        if (!current) return;
        // The batch opens at the first row to update, so a walk that finds none leaves the table
        // alone and returns false.
        if (!began) {
            table->BeginUpdates();
            began = true;
        }
        if (table->IndexPathsForSelectedRows().contains(current)) reselect.append(current);
        UpdateCellAt(current);
    });
    if (!began) return false;
    table->EndUpdates();
    for (const KwCellPath& path : reselect) table->SelectRow(path, true, KwTableView::ScrollPosition::None);
    return true;
}
