#pragma once

#include "KwCellPath.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QScrollArea>

#include <functional>
#include <vector>

class QLabel;
class QVariantAnimation;
class KwTableCell;
class KwTableView;

// Header and footer heights the table measures from the view or title itself.
inline constexpr float kKwTableAutomaticDimension = -1.0f;

// What a table asks of its owner: the content (data source) and what it tells about taps and scrolling
// (delegate). Main thread.
class KwTableViewSource
{
public:
    virtual ~KwTableViewSource() = default;

    virtual int NumberOfSections(KwTableView* table) = 0;
    virtual int NumberOfRows(KwTableView* table, int section) = 0;
    // The cell of the row; a null answer shows an empty row.
    virtual KwTableCell* CellForRow(KwTableView* table, KwCellPath path) = 0;
    virtual float HeightForRow(KwTableView* table, KwCellPath path);
    // The header view of a section (the table takes it and deletes it at the next reload), or null.
    virtual QWidget* ViewForHeader(KwTableView* table, int section);
    virtual float HeightForHeader(KwTableView* table, int section);
    virtual QString TitleForFooter(KwTableView* table, int section);
    virtual float HeightForFooter(KwTableView* table, int section);
    virtual void WillDisplayCell(KwTableView* table, KwTableCell* cell, KwCellPath path);
    virtual bool ShouldHighlightRow(KwTableView* table, KwCellPath path);
    virtual void DidHighlightRow(KwTableView* table, KwCellPath path);
    virtual void DidSelectRow(KwTableView* table, KwCellPath path);
    // A click took the row out of a multiple selection.
    virtual void DidDeselectRow(KwTableView* table, KwCellPath path);
    virtual void DidScroll(KwTableView* table);
    virtual void DidEndScrollingAnimation(KwTableView* table);
};

// A vertical table of rows grouped in sections, each with an optional header view and footer title,
// over a scroll area. Rows are cell widgets laid out one under the other across the whole width; the
// table asks its source for every row at a reload (no virtualisation: tables here are short). Positions
// ("table coordinates") are those of the scrolled content: the visible span starts at the scroll
// offset. Cells with a reuse identifier go to a reuse pool when a reload no longer shows them; static
// cells are hidden; other cells are deleted.
class KwTableView : public QScrollArea
{
    Q_OBJECT

public:
    // Where a row lands when scrolled to.
    enum class ScrollPosition
    {
        None = 0,
        Top = 1,
        Middle = 2,
        Bottom = 3
    };
    // How long an animated scroll takes by default (seconds).
    static constexpr double kScrollDuration = 0.3;

    explicit KwTableView(QWidget* parent = nullptr);
    ~KwTableView() override;

    KwTableViewSource* GetSource() const { return source_; }
    void SetSource(KwTableViewSource* source) { source_ = source; }

    float rowHeight = 44;
    float sectionHeaderHeight = 28;
    float sectionFooterHeight = 0;
    // 0: dragging leaves text input alone; 1: dragging ends it (the source decides in DidScroll).
    int keyboardDismissMode = 0;

    // Content.
    void ReloadData();
    int NumberOfSections() const { return int(sections_.size()); }
    int NumberOfRows(int section) const;
    bool HasRow(KwCellPath path) const;
    // Batch changes: rows to reload and delete are current paths before the batch, rows to insert
    // current paths after it. The table asks its source again when the outermost EndUpdates closes the
    // batch (at once outside a batch); rows that stay keep their selection, inserted rows fade in.
    void BeginUpdates();
    void EndUpdates();
    bool HasUncommittedUpdates() const { return updateDepth_ > 0; }
    void ReloadRows(const KwCellPaths& paths, bool animated);
    void InsertRows(const KwCellPaths& paths, bool animated);
    void DeleteRows(const KwCellPaths& paths, bool animated);
    // A cell of that reuse identifier from the pool, or null.
    KwTableCell* DequeueReusableCell(const QString& identifier);
    // Takes a cell made outside a reload (for a measurement or a walk) that nothing holds: it waits
    // hidden in the reuse pool, or is deleted later when it has no reuse identifier.
    void AdoptCell(KwTableCell* cell);

    // Rows and cells.
    KwTableCell* CellForRow(KwCellPath path) const;
    KwCellPath IndexPathForCell(const KwTableCell* cell) const;
    KwCellPath IndexPathForRowAtPoint(QPointF point) const;
    QRectF RectForRow(KwCellPath path) const;
    QWidget* HeaderViewForSection(int section) const;
    QLabel* FooterLabelForSection(int section) const;
    // The rows that lie at least partly in the visible span, in order.
    KwCellPaths IndexPathsForVisibleRows() const;
    QList<KwTableCell*> VisibleCells() const;
    // The widget holding the rows; table coordinates are its coordinates.
    QWidget* GetContentView() const { return widget(); }

    // Selection.
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    KwCellPaths IndexPathsForSelectedRows() const;
    void SelectRow(KwCellPath path, bool animated, ScrollPosition position);
    void DeselectRow(KwCellPath path, bool animated);

    // Scrolling.
    float GetContentOffsetY() const;
    float GetContentHeight() const { return contentHeight_; }
    float GetBoundsHeight() const;
    // The largest offset: the content height less the visible height, at least 0.
    float GetMaxOffsetY() const;
    // Scrolls to the offset (kept within 0 and the largest); an animated scroll ends with the source's
    // DidEndScrollingAnimation, unless the table is already there.
    void SetContentOffsetY(float y, bool animated, double duration = kScrollDuration);
    void ScrollRectToVisible(const QRectF& rect, bool animated, double duration = kScrollDuration);
    void ScrollToRow(KwCellPath path, ScrollPosition position, bool animated);
    bool IsScrollAnimating() const;
    // The user holds the scroll bar (the desktop's drag); the table never decelerates by itself.
    bool IsDragging() const;
    bool IsDecelerating() const { return false; }
    void FlashScrollIndicators();
    int GetScrollIndicatorFlashes() const { return flashes_; }

    // Taps, from the cells.
    void CellPressed(KwTableCell* cell);
    void CellReleased(KwTableCell* cell, bool inside);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row
    {
        QPointer<KwTableCell> cell;
        float y = 0, height = 0;
    };
    struct Section
    {
        QPointer<QWidget> header;
        float headerY = 0, headerHeight = 0;
        std::vector<Row> rows;
        QPointer<QLabel> footer;
        float footerY = 0, footerHeight = 0;
    };

    void Rebuild(const KwCellPaths& keepSelected, const KwCellPaths& fadeIn);
    void Layout();
    void ApplyUpdates();
    void StopScrollAnimation();

    KwTableViewSource* source_ = nullptr;
    std::vector<Section> sections_;
    QHash<QString, QList<QPointer<KwTableCell>>> pool_;
    KwCellPaths selected_;
    float contentHeight_ = 0;
    int updateDepth_ = 0;
    KwCellPaths pendingReload_, pendingInsert_, pendingDelete_;
    bool pendingAnimated_ = false;
    QPointer<QVariantAnimation> scrollAnimation_;
    QPointer<KwTableCell> pressed_;
    int flashes_ = 0;
};
