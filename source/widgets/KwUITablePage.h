#pragma once

#include "KwCellPath.h"
#include "KwTableView.h"
#include "OriginalTable.h"

#include "appkit/KwPage.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QColor>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KwTableCell;
class QLineEdit;

// A block offered each row path of a walk; answers whether the row matches.
using KwCellPathTest = std::function<bool(KwCellPath path)>;
using KwCellPathJob = std::function<void(KwCellPath path)>;
// The condition of a reload that waits: called every 0.15 s with a stop flag and the seconds since the
// wait began; answers true when the table should reload now, or sets the flag to give up.
using KwReloadCondition = std::function<bool(bool* stop, double seconds)>;

// The page most pages of the application derive from: a table (KwTableView) that fills the page, whose
// questions the page turns into a few hooks that subclasses override. Its rows are either static (cells
// the page declares once with AddStaticSection/AddStaticCell, which it may then hide and show row by row
// with animated insertions and deletions) or dynamic (cells made in code by GetNewCellAtPath). It adds
// section headers in the skin's style, measured two-label rows, a highlight for its rows, selection,
// filtering by a page search bar, scrolling with a job to run afterwards, and a scroll position kept
// across visits. Main thread only.
//
// Paths: in static mode each row has its original path (its place among the declared rows, which never
// changes) and, while shown, its current path (its place among the rows shown). The table, GetCellAt,
// OnUpdateCell and the selection use current paths; GetCellHeight and the walks of static rows
// (FindMatchingCell, ForEachCell) use original paths.
class KwUITablePage : public KwPage, public KwTableViewSource
{
    Q_OBJECT

public:
    // Mode bits.
    static constexpr int32_t kDynamicCells = 1;      // content mode: cells made in code
    static constexpr int32_t kKeepEmptySections = 4; // section mode: sections without rows keep titles
    static constexpr int32_t kKeepSearchBar = 8;     // search bar mode: the search bar stays shown
    // Time of no scheduled reload, and the unset scroll offset.
    static constexpr double kNoReloadTime = 3.4028234663852886e38;
    static constexpr float kUnsetScrollY = 234487808.0f;

    explicit KwUITablePage(QWidget* parent = nullptr);
    ~KwUITablePage() override;

    KwTableView* GetTableView() const { return tableView_; }

    // Static content, declared once by the page (usually in its constructor): sections in order, each
    // with optional header and footer titles, and rows added to the last section. A row's height is the
    // table's row height unless given. The page owns the cells.
    int AddStaticSection(const QString& headerTitle = QString(), const QString& footerTitle = QString());
    KwTableCell* AddStaticCell(KwTableCell* cell, float height = -1);

    // Modes and options.
    void SetTableContentMode(int32_t mode) { contentMode = mode; }
    void SetTableSectionMode(int32_t mode) { sectionMode = mode; }
    void SetTableSelectionMode(int32_t mode);
    void SetTableSearchBarMode(int32_t mode);
    void SetAutoMeasureTableCells(bool on);
    static void SetClassCellHighlightColor(const QColor& color);
    static void SetClassCellHighlightOpacity(float opacity);
    static void SetClassCellHighlightBlur(bool on);
    static QColor GetClassCellHighlightColor();
    static float GetClassCellHighlightOpacity();
    void SetCellHighlightColor(const QColor& color) { cellHighlightColor = color; }
    void SetCellHighlightOpacity(float opacity) { cellHighlightOpacity = opacity; }
    void SetCellHighlightBlur(bool on) { cellHighlightBlur = on; }

    // Queries.
    bool IsAboutToReload() const { return isAboutToReload; }
    bool AreCellsDynamic() const { return (contentMode & kDynamicCells) != 0; }
    bool AreCellsStatic() const { return !AreCellsDynamic(); }
    bool ShallHideEmptySections() const { return (sectionMode & kKeepEmptySections) == 0; }
    bool IsEmpty();
    bool AintEmpty() { return !IsEmpty(); }
    bool DidReloadOnce() const { return didReloadOnce; }
    int32_t GetSelectionMode() const { return selectionMode; }
    int32_t GetSearchBarMode() const { return searchBarMode; }

    // The table the current question is for: the given one, else the page's own, else the first table
    // among the page's views.
    KwTableView* SelectTargetTable(KwTableView* table);
    KwTableView* GetTargetTable() { return SelectTargetTable(nullptr); }

    // Cells and paths.
    KwTableCell* GetCellAt(KwCellPath path);
    KwTableCell* GetCellAtRow(int row, int section = 0) { return GetCellAt(CellPath(row, section)); }
    KwCellPath GetCellPath(const KwTableCell* cell);
    int GetCellRowIndex(const KwTableCell* cell) { return GetCellPath(cell).row; }
    int GetCellSectionIndex(const KwTableCell* cell) { return GetCellPath(cell).section; }
    bool IsCellOfPath(const KwTableCell* cell, KwCellPath path);
    KwTableCell* GetStaticCellForOriginalPath(KwCellPath path0);
    bool IsStaticCell(const KwTableCell* cell, KwCellPath path0);
    bool IsValidCellPath(int row, int section);
    bool IsValidCellPath(KwCellPath path) { return IsValidCellPath(path.row, path.section); }
    // The path when the page has such a row, else none.
    KwCellPath CellPath(int row, int section = 0);
    static KwCellPath MakeCellPath(int row, int section = 0) { return KwCellPath(row, section); }
    // The current path of a static row given by its original path: none while the row is hidden. In
    // dynamic mode the path itself.
    KwCellPath CurrentPathForOriginalPath(KwCellPath path0);

    // Static rows (nothing in dynamic mode). Answers whether anything changed.
    OriginalTable* GetTargetTable0();
    void ResetStaticCellCapture();
    bool ShowCell(KwTableCell* cell, bool show, bool animated);
    bool ShowCell(KwTableCell* cell, bool show = true) { return ShowCell(cell, show, false); }
    bool HideCell(KwTableCell* cell) { return ShowCell(cell, false, false); }
    bool ShowCellAnimated(KwTableCell* cell) { return ShowCell(cell, true, true); }
    bool HideCellAnimated(KwTableCell* cell) { return ShowCell(cell, false, true); }
    bool ShowCells(const QList<KwTableCell*>& cells, bool show = true);
    bool HideCells(const QList<KwTableCell*>& cells) { return ShowCells(cells, false); }
    // Whether the row is shown as the table shows it now (a cell that is not a static row counts as
    // hidden).
    bool IsCellShown(const KwTableCell* cell);
    bool IsCellHidden(const KwTableCell* cell) { return !IsCellShown(cell); }

    // Reloads.
    bool ReloadTableAnimated(bool animated);
    bool ReloadTable() { return ReloadTableAnimated(false); }
    void ReloadTableSoonAnimated(bool animated) { ReloadTableAfter(0.18, {}, animated); }
    void ReloadTableSoon() { ReloadTableSoonAnimated(false); }
    // After the delay in seconds (-1 or the unset value: 60 s), through the condition when given; an
    // earlier schedule that still stands wins. 0 without a condition reloads at once.
    void ReloadTableAfter(double seconds, KwReloadCondition condition = {}, bool animated = false);
    void ReloadTableAfterYield(KwReloadCondition condition, bool animated = false);
    bool IsReloadTableScheduled() const { return scheduledReloadTime != kNoReloadTime; }
    // A typed search's reload is still to come (it follows the typing after half a second).
    bool IsSearchReloadPending() const { return searchReloadsPending > 0; }
    bool CancelScheduledReloadTable();
    bool IsTimeForScheduledTableReload() const;
    void ReloadPageTable() override { ReloadTable(); }

    // Walks.
    KwCellPath FindMatchingCell(const KwCellPathTest& block);
    void ForEachCell(const KwCellPathJob& block);
    void ForEachVisibleCell(const KwCellPathJob& block);
    // Shows the rows the block accepts and hides the others (the hide forms hide the accepted rows and
    // show the others); then reloads when anything changed.
    bool ShowMatchingCells(const KwCellPathTest& block, bool show = true, bool animated = false);
    bool HideMatchingCells(const KwCellPathTest& block, bool animated = false)
    {
        return ShowMatchingCells(block, false, animated);
    }
    bool ShowAllCells(bool animated = false);
    void UpdateCellAt(KwCellPath path);
    void UpdateCell(const KwTableCell* cell);
    bool UpdateMatchingCells(const KwCellPathTest& block);

    // Selection and highlight.
    bool HasSelectedCell() { return GetNumberOfSelectedCells() > 0; }
    int GetNumberOfSelectedCells();
    KwCellPath GetSelectedCellPath();
    bool IsCellSelected(KwCellPath path);
    bool SelectCellAt(KwCellPath path, bool animated);
    bool SelectCell(const KwTableCell* cell, bool animated);
    bool DeselectCellAt(KwCellPath path);
    int DeselectAllCells();
    void HighlightCellAt(KwCellPath path, bool on = true);
    void UnhighlightCellAt(KwCellPath path) { HighlightCellAt(path, false); }
    void HighlightCell(const KwTableCell* cell, bool on = true);
    void FlashCell(KwTableCell* cell);
    void FlashCellAt(KwCellPath path);
    KwCellPath FlashMatchingCell(const KwCellPathTest& block);

    // Search.
    void UpdateSearchBar();
    void UpdateDefaultSearchNavBar(bool forceCancel = false);
    void OnDefaultSearchNavButton();
    void OnDefaultSearchCancelNavButton();
    void OnDefaultSearchDoneNavButton();

    // Scrolling. Offsets and rectangles are in table coordinates.
    bool IsTopInView();
    bool IsBottomInView();
    bool IsYInView(float y);
    bool IsRectInView(const QRectF& rect);
    bool IsRectInViewFully(const QRectF& rect);
    bool IsViewInView(const QWidget* view);
    bool IsCellInView(KwCellPath path);
    bool IsRowInView(int row, int section = 0);
    void ScrollToY(float y, bool animated);
    void ScrollToTop(bool animated) { ScrollToY(0, animated); }
    void ScrollToBottom(bool animated);
    void ScrollToRect(const QRectF& rect, bool animated);
    bool ScrollToView(const QWidget* view, bool animated);
    // Scrolls the row to the middle (an animated scroll leaves a row fully in view where it is) and
    // runs the job 0.5 s after the scroll has ended; answers whether the row was not fully in view.
    bool ScrollToCellAt(KwCellPath path, bool animated, KwCellPathJob job = {});
    bool ScrollToRow(int row, int section, bool animated)
    {
        return ScrollToCellAt(CellPath(row, section), animated);
    }
    bool ScrollToCell(const KwTableCell* cell, bool animated, KwCellPathJob job = {});
    KwCellPath ScrollToMatchingCell(const KwCellPathTest& block, bool animated, KwCellPathJob job = {});
    bool IsScrolling();
    bool IsScrollingFast();
    void OnTableScrolled();
    void FlashScrollBar();
    int CountScrollablePages();
    // The name under which the scroll position is kept (empty: none); setting one restores it at once.
    void SetAutoScrollPositionPreservation(const QString& name);
    const QString& GetScrollPositionPreservation() const { return preservationId; }
    void PinScrollPosition(bool) {}

    // Hooks.
    virtual int GetNumberOfSections();
    virtual float GetSectionHeaderHeight(int section);
    virtual QString GetSectionFooterTitle(int section);
    virtual float GetSectionFooterHeight(int section);
    virtual QString GetSectionHeaderTitle(int section);
    virtual int GetNumberOfCells(int section);
    virtual float GetCellHeight(KwCellPath path);
    virtual float AutoMeasureCell(KwCellPath path);
    virtual KwTableCell* GetNewCellAtPath(KwCellPath path);
    virtual KwTableCell* NewDynamicCell(const QString& reuseIdentifier, KwCellPath path);
    virtual void InitNewCell(KwTableCell* cell);
    virtual void OnUpdateCell(KwTableCell* cell, KwCellPath path);
    virtual void OnCellHighlighted(KwCellPath path);
    virtual bool OnIsCellHighlightable(KwCellPath path);
    virtual void OnCellSelected(KwCellPath path);
    // A click took the row out of the table's multiple selection.
    virtual void OnCellDeselected(KwCellPath path);
    virtual bool OnWantReloadTable();
    virtual void OnWillLoadTable();
    virtual void OnDidLoadTable();
    virtual bool IsCellFound(KwTableCell* cell);

    // Life cycle.
    void OnInitPage() override;
    void OnPresentPage() override;
    void OnShowPage() override;
    void OnUpdatePage() override;
    void OnShowedPage() override;
    void OnHidePage() override;
    void OnDismissPage() override;
    void OnFreePage() override;

    // The table's questions.
    int NumberOfSections(KwTableView* table) override;
    int NumberOfRows(KwTableView* table, int section) override;
    KwTableCell* CellForRow(KwTableView* table, KwCellPath path) override;
    float HeightForRow(KwTableView* table, KwCellPath path) override;
    QWidget* ViewForHeader(KwTableView* table, int section) override;
    float HeightForHeader(KwTableView* table, int section) override;
    QString TitleForFooter(KwTableView* table, int section) override;
    float HeightForFooter(KwTableView* table, int section) override;
    void WillDisplayCell(KwTableView* table, KwTableCell* cell, KwCellPath path) override;
    bool ShouldHighlightRow(KwTableView* table, KwCellPath path) override;
    void DidHighlightRow(KwTableView* table, KwCellPath path) override;
    void DidSelectRow(KwTableView* table, KwCellPath path) override;
    void DidDeselectRow(KwTableView* table, KwCellPath path) override;
    void DidScroll(KwTableView* table) override;
    void DidEndScrollingAnimation(KwTableView* table) override;

    // The search bar's events, from the page's search bar.
    void OnSearchTextChanged(const QString& text);
    bool OnSearchBarShouldBeginEditing();
    void OnSearchBarEditingChanged();
    void OnSearchBarSearchButton();

protected:
    // What the declared static content holds (by original path); the hooks fall back to these.
    int BaseNumberOfSections() const { return int(staticSections_.size()); }
    int BaseNumberOfRows(int section) const;
    QString BaseHeaderTitle(int section) const;
    QString BaseFooterTitle(int section) const;
    float BaseRowHeight(KwCellPath path0) const;
    KwTableCell* BaseCellAt(KwCellPath path0) const;

    int32_t contentMode = 0;
    int32_t sectionMode = 0;
    int32_t selectionMode = 0;
    int32_t searchBarMode = 0;
    bool autoMeasureCells = false;
    QColor cellHighlightColor; // invalid: the class-wide colour
    float cellHighlightOpacity = 0;
    bool cellHighlightBlur = false;
    int32_t navBarTapScrollDir = -1;
    QString preservationId;
    bool searchClearPressed = false;
    int searchReloadsPending = 0;
    double scheduledReloadTime = kNoReloadTime;
    bool isAboutToReload = false;
    bool isReloadingNow = false;
    bool isEndingReload = false;
    bool didReloadOnce = false;
    float initScrollY = kUnsetScrollY;
    KwCellPath scrollToCellPath;
    KwCellPathJob postScrollJob;
    float scrollFromY = kUnsetScrollY;

private:
    struct StaticRow
    {
        QPointer<KwTableCell> cell;
        float height = -1;
    };
    struct StaticSection
    {
        QString header, footer;
        std::vector<StaticRow> rows;
    };

    void ConnectSearchBar(QLineEdit* bar);
    // Shows the page search bar, ready for the page's events and with a placeholder.
    QLineEdit* ShowSearchBar();
    void EndReload();
    void DropCaptures();
    void KeepScrollPosition();
    void RestoreScrollPosition();
    QString ScrollSettingKey() const;

    KwTableView* tableView_ = nullptr;
    QPointer<KwTableView> targetTable;
    OriginalTable* targetTable0 = nullptr;
    QHash<const KwTableView*, std::shared_ptr<OriginalTable>> targetTable0s;
    std::vector<StaticSection> staticSections_;
    uint64_t scheduleGeneration_ = 0;
    bool yielding_ = false;
    bool flashPending_ = false;
};
