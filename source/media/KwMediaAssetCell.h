#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <vector>

class KwMediaAssetPicker;
class KwUIBadge;
class QTimer;

// One row of the library grid (KwMediaAssetPicker): the row's items as square thumbnails side by side,
// each with a selection mark and a caption badge. A row holds as many items as the grid gives it. A click
// toggles an item (or picks it at once when one item is picked), a double click sets the range from the
// item clicked before to the state of that earlier item, and a long press starts a drag selection that
// sweeps across rows and scrolls the grid one row every 0.65 s while the pointer is near its top or
// bottom edge. The thumbnail size is shared by all rows. Main thread.
class KwMediaAssetCell : public QWidget
{
    Q_OBJECT

public:
    explicit KwMediaAssetCell(QWidget* parent = nullptr);
    ~KwMediaAssetCell() override;

    // The grid and the row's items (indices into the grid's album), and the row.
    void Init(KwMediaAssetPicker* picker, int row, std::vector<int> assets);
    int GetRow() const { return row_; }
    int GetNumberOfAssets() const { return int(assets_.size()); }
    int GetAssetIndex(int column) const;
    // Asks for the thumbnails (and lays out the marks and badges).
    void Update();
    // Sets the marks from the grid's selection.
    void Refresh();
    // Drops the row's items and its pending thumbnail requests.
    void Reset();
    void CancelAsyncImageRequests();
    int GetPendingRequestCount() const;
    // A thumbnail arrived (null: it failed).
    void OnThumbnail(const QString& path, int side, const QImage& image);
    // The image shown for a column (null while loading or after a failure) and whether it failed.
    QImage GetThumbnail(int column) const;
    bool HasThumbnailFailed(int column) const;
    KwUIBadge* GetBadge(int column) const;

    // The column whose thumbnail holds the point (cell coordinates), else -1; recomputes the thumbnail
    // size from the width first.
    int HitTest(QPointF point);
    QRectF GetThumbnailFrame(int column) const;

    void SelectAsset(bool selected, int column);
    void ToggleAssetSelected(int column);
    void AnimateAssetSelection(int column);

    // Clears the click history (the grid calls it when it is initialised).
    static void ResetClickState();
    // The thumbnail side (points) for a row width: as many 101-point columns as fit (at least one), the
    // width shared among them less one point between each; 100 for no width.
    static float ThumbSizeForWidth(float width);
    static float GetThumbSize();
    static void SetThumbSize(float size);
    // The row pitch: the thumbnail side and one point.
    static float GetThumbnailWidth();
    // The drag selection's state, for the grid's auto-scroll.
    static bool IsDragSelecting();
    // A click came less than 0.5 s ago: the next one is the second of a double click.
    static bool IsExpectingDoubleTap();
    static int GetScrollDirection();

    // The pointer handlers (also reached from the grid's drag).
    void OnTap(QPointF point);
    void OnDoubleTap(QPointF point);
    void OnLongPressBegan(QPointF point);
    static void OnLongPressEnded();
    // The drag moved to a point of the grid's viewport.
    static void OnPan(KwMediaAssetPicker* picker, QPoint viewportPoint);
    static void OnPanEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void LayoutMarks();
    static void PanScroll();

    QPointer<KwMediaAssetPicker> picker_;
    int row_ = -1;
    std::vector<int> assets_;
    std::vector<int> requests_; // one per item, 0 = none
    std::vector<QImage> images_;
    std::vector<char> failed_;
    std::vector<float> animation_; // selection animation phase per item (1 = at rest)
    std::vector<KwUIBadge*> badges_;
    bool imagesRequested_ = false;
    QPointF pressPoint_;
    bool pressed_ = false;
    bool doubleClicked_ = false;
    QTimer* longPress_ = nullptr;
};
