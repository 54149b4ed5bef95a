#pragma once

#include "appkit/KwPage.h"
#include "editors/PickClipArtPanelPage.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtGui/QImage>

#include <cstdint>
#include <vector>

class ClipArtGridModel;
class QAction;
class QListView;
class Watermark;

// The grid of clip-art thumbnails of one catalogue folder (page id "PickClipArtPanel"; folder -1 lists
// the border frames), opened from the folder list and by the border and vector editors
// (editors/PickClipArtPanelPage.h). Choosing a thumbnail writes the item into the edited watermark
// (clipArtId, the picture's width and height, its initial scale), redraws the canvas, saves the store and
// goes back to the editor page; Cancel goes back without a change.
//
// The grid is a QListView in icon mode, one square slot per item, centred in the page's width. Thumbnails
// that the catalogue has cached are shown at once; the others are made one at a time on the serial queue
// "Load ClipArt Thumbnails" and handed to the main thread by a queued call carrying the item id and the
// grid's generation number; a result for an older generation (the grid was filled again) or for a page
// that has gone is dropped. The page keeps the edited record's id and finds the record again before each
// use. Main thread only.
class PickClipArtPanel : public KwPage, public PickClipArtPanelPage::GridPage
{
    Q_OBJECT

public:
    // The slot side before the folder's thumbnail scale.
    static constexpr float kThumbnailSide = 103;

    // The grid's geometry, in points, at the thumbnail scale s.
    struct Geometry
    {
        float scale = 1;
        // Slot pitch and row height: 103 x s + 2.
        float Pitch() const { return kThumbnailSide * scale + 2; }
        // (table width + 1) / pitch, truncated, at least 1.
        int Columns(float tableWidth) const;
        // Items / columns, rounded up.
        static int Rows(int items, int columns);
        // The first slot's x in a view of width W: (W - columns x pitch) / 2 + 2.
        float FirstSlotX(float viewWidth, int columns) const;
        // Frames of slot i in its row: the button (and wheel) and the image view, aligned to whole points.
        QRect ButtonFrame(float viewWidth, int columns, int slot) const;
        QRect ImageFrame(float viewWidth, int columns, int slot) const;
    };

    explicit PickClipArtPanel(QWidget* parent = nullptr);
    ~PickClipArtPanel() override;

    // Sets the folder shown (-1: the border frames) and remembers it as the selected folder.
    void Init(double folderId) override;

    void OnShowPage() override;
    void OnHidePage() override;
    void OnFreePage() override;

    void SetTitle();
    int GetNumberOfColumns() const;
    void ScrollToRow(int row);
    // Writes the item into the edited record, redraws the canvas, saves the store, goes back to the editor.
    void PickClipArt(double clipArtId);
    void OnCancelButton();

    // The loading counter.
    void StartLoadingImages();
    void MoreLoadingImages();
    void LessLoadingImages();
    void UpdateLoadingImagesStatus(bool loading);

    // A thumbnail made on the queue, back on the main thread.
    void OnThumbnailLoaded(double id, uint64_t generation, const QImage& image);

    // ---- State, for the page's callers and tests
    double GetFolderId() const { return folderId; }
    const std::vector<double>& GetItemIds() const { return itemIds; }
    double GetWatermarkId() const { return watermarkId; }
    bool IsBorderPicker() const;
    char GetThumbnailKind() const { return IsBorderPicker() ? 'L' : 's'; }
    float GetThumbnailScale() const { return thumbnailScale; }
    int GetNumberOfLoadingImages() const { return numberOfLoadingImages; }
    bool IsThumbnailLoaded(double id) const { return thumbnails.contains(id); }
    double GetSelectedItemId() const { return selectedItemId; }
    double GetHighlightedItemId() const { return highlightedItemId; }
    uint64_t GetGeneration() const { return generation; }
    // The label of an item's slot: its name, or "Solid Frame" for the frame without a picture of its own.
    static QString ItemLabel(double id);
    // The slot's rectangle in the grid's viewport; empty when it is not laid out.
    QRect GetSlotRect(double id) const;

    QListView* tableView = nullptr;
    QAction* cancelAction = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ClipArtGridModel;
    friend class ClipArtGridDelegate;

    Watermark* LiveWatermark() const;
    void LayoutGrid();
    void StyleViews();
    void Reload();
    // The thumbnail of the item when ready; else asks the queue for it (once per generation).
    const QImage* Thumbnail(double id);
    void HighlightItem(double id);
    void UnhighlightItem(double id);
    double ItemAt(const QPoint& viewportPoint) const;
    void ReturnToEditor();

    double folderId = 0;
    std::vector<double> itemIds;
    double watermarkId = 0;
    float thumbnailScale = 1;
    int numberOfLoadingImages = 0;
    uint64_t generation = 0;
    QHash<double, QImage> thumbnails;
    QHash<double, bool> requested;
    double selectedItemId = 0;
    double highlightedItemId = 0;
    // The press under way began on a loaded slot.
    bool touchOnSlot = false;
    bool styling = false;
    ClipArtGridModel* model = nullptr;
};

// The grid page while it is shown, else null.
extern QPointer<PickClipArtPanel> gPickClipArtPanel;
