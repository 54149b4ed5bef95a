#pragma once

#include "appkit/KwPage.h"
#include "core/KwStr.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

class KwMediaAssetCell;
class KwMediaThumbnailCache;
class QAbstractScrollArea;
class QAction;
class QImage;
class QTimer;

// One album of the photo library as a grid of thumbnails: each row is a KwMediaAssetCell, as many
// thumbnails wide as fit the page. The user picks photos or videos from it (one, or several), or picks
// items to delete, which go to the desktop's trash after the page's own confirmation. The page owns the
// album's ordered items, the selection, the caption and order mode and the saved scroll position. Rows
// are made only for the part of the grid on screen; thumbnails come from KwMediaThumbnailCache as they
// are ready. Main thread.
class KwMediaAssetPicker : public KwPage
{
    Q_OBJECT

public:
    // The facts of one item that the captions and the order use.
    struct Asset
    {
        KwStr id;            // the library id
        QString path;        // the file
        QString name;        // the file name
        double created = 0;  // creation date (seconds since 1970), 0 when unknown
        double modified = 0; // modification date, 0 when unknown
        qint64 byteSize = 0;
        int width = -1, height = -1; // pixels, -1 until read
        QString type;                // the content's type identifier, empty until read
    };

    // The colour of a caption: the pen colour, or the amber or red tint of a file whose name says JPEG
    // while it holds another format.
    enum class CaptionTint
    {
        Pen,
        Amber,
        Red
    };

    explicit KwMediaAssetPicker(QWidget* parent = nullptr);
    ~KwMediaAssetPicker() override;

    // The page that last ran Init, or null.
    static KwMediaAssetPicker* GetShared();

    // Resets the page: empty album and selection, the modes read from their settings.
    void Init();
    // Init, then the album's items (an album id; empty: all items of the picked kind) in the page's order,
    // titled with the name (empty: "All Photos" or "All Videos").
    void InitAlbum(const KwStr& album, const QString& name = QString());
    const KwStr& GetAlbum() const { return album_; }
    const QString& GetAlbumName() const { return albumName_; }

    // Grid.
    QAbstractScrollArea* GetTableView() const { return table_; }
    int GetNumberOfColumns() const;
    int GetNumberOfRows() const;
    int GetNumberOfAssets() const { return int(assets_.size()); }
    // The visible cell of a row, else null; the cells on screen, top first.
    KwMediaAssetCell* GetCell(int row) const;
    std::vector<KwMediaAssetCell*> GetVisibleCells() const;
    // The item at an index or at a row and column; null outside the album.
    const Asset* GetAsset(int index) const;
    const Asset* GetAsset(int row, int column) const;
    int GetAssetIndex(int row, int column) const;
    // The cell and column under a point of the grid's viewport (column -1 in a gap; null cell outside).
    KwMediaAssetCell* GetCellAt(QPoint viewportPoint, int* column) const;
    // Scrolls so that the row is on screen: at the top (1), the bottom (3) or only as far as needed (0).
    void ScrollToRow(int row, int position, bool animated);
    void SetScrollY(int y);
    int GetScrollY() const;

    // Selection (by item index; the order of selecting is kept).
    bool IsAssetSelected(int index) const;
    void SelectAsset(bool select, int index);
    void SelectAssetsInRange(bool select, int fromRow, int fromColumn, int toRow, int toColumn);
    void ShiftSelectAsset(bool select, int index);
    const std::vector<int>& GetSelection() const { return selected_; }
    std::vector<KwStr> GetSelectedIds() const;
    void SetDragSelectActive(bool active);
    int GetDragSelectCount() const { return dragSelectCount_; }
    bool IsScrolling() const;

    // Caption and order mode (0 none, 1 created, 2 modified, 3 file type, 4 dimensions) and order.
    static int GetExtraInfoMode();
    int GetMode() const { return extraInfoMode_; }
    bool IsOrderInverted() const { return invertOrder_; }
    // Saves the mode (or the order) and loads the album again; the selection empties.
    void SetExtraInfoMode(int mode);
    void SetInvertOrder(bool invert);
    // The order of two items: negative when a goes first. Items without a date count as the oldest, so
    // that the order is a strict weak one in every mode.
    static int CompareAssets(const Asset& a, const Asset& b, int mode, bool invert);
    // Sorts the items (stable) by the mode; reads the pixel sizes that modes 3 and 4 need.
    static void SortAssets(std::vector<Asset>& assets, int mode, bool invert);
    // The caption of an item in a mode ("" for none) and its colour. In the file-type mode a name
    // ending in JPG or JPEG over another format shows "PNG" or "HEIC" in amber for those two, else its
    // extension in red; the type comes from the file's first bytes (ReadAssetType), never from its name.
    static QString GetCaption(const Asset& asset, int mode, CaptionTint* tint = nullptr);
    // Reads the content type of the item once (its first bytes; a file that is not a regular file, or
    // cannot be read, is "public.unknown") and keeps it with the item.
    void ReadAssetType(int index);
    // The type identifier of the first bytes of the file: JPEG, PNG, HEIC or HEIF, else "public.data";
    // "public.unknown" when it is no regular file or cannot be read. Never waits on a pipe or device.
    static QString ReadContentType(const QString& path);

    // The setting name of a key for this page and album: "KwMediaAssetPicker2_<crc>_<album>_<P|L>_<key>".
    // The album's title is made file-name safe (no "/", control characters, "." or ".."); the title
    // shown is not changed.
    QString GetSettingName(const char* key) const;
    void SaveTableScrollPosition();
    void RestoreTableScrollPosition();

    // What is picked: the open picker's type and whether it takes several items; without an open picker,
    // the type and flag set here (photos and videos, several; for the shell and tests). Read at Init.
    void SetPicking(int32_t type, bool multiple);
    int32_t GetPickerType() const { return pickerType_; }
    bool IsPickingToDelete() const;
    bool IsMultiPickingAllowed() const { return multiple_; }
    bool IsPickingVideos() const;

    // Buttons.
    void UpdateNavBar();
    QAction* GetActionItem() const { return actionItem_; }
    QAction* GetInfoItem() const { return infoItem_; }
    // Done or Trash: finishes picking with the selection, or deletes it (after confirming).
    void OnActionButton();
    void OnDeleteButton();
    // Closes the browser: back to the page under the album list, or the grid alone when it stands alone.
    void CloseBrowser();
    bool DidDelete() const { return didDelete_; }
    // Delete mode puts its Trash button in the stack's bottom toolbar (on by default; the toolbar needs
    // a navigation stack, without one the Trash stays in the navigation bar).
    void SetUseBottomDeleteToolbar(bool use) { useBottomDeleteToolbar_ = use; }
    void InstallDeleteModeBottomToolBar(bool install);
    QAction* GetBottomTrashItem() const { return bottomTrashItem_; }

    // The album's byte size, summed off the main thread in delete mode (the report after a deletion
    // tells what went); -1 until it is known.
    void CalculateAlbumSize();
    qint64 GetAlbumSize() const;
    bool IsAlbumSizeCalculating() const;

    // The thumbnail side in pixels for the current thumbnail size.
    int GetThumbnailPixels() const;
    KwMediaThumbnailCache* GetThumbnailCache() const { return cache_; }
    // Where a finished pick goes when no picker is up (null: nowhere); for the shell and tests.
    std::function<void(const std::vector<KwStr>&)> onPicked;

    void OnPresentPage() override;
    void OnShowPage() override;
    void OnHidePage() override;
    void OnFreePage() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutCells();
    void UpdateScrollRange();
    void ReloadTable();
    void OnThumbnailReady(const QString& path, int side, const QImage& image);
    void ReloadAfterModeChange();
    void DeleteConfirmed(const std::vector<KwStr>& ids);
    void PresentDeleteReport(int removed, qint64 freed);
    bool UsesBottomDeleteToolbar();

    // One calculation of the album's size, shared with the thread that sums it.
    struct AlbumSize
    {
        std::atomic<bool> calculating{false};
        std::atomic<bool> complete{false};
        std::atomic<qint64> size{0};
    };

    QAbstractScrollArea* table_ = nullptr;
    KwMediaThumbnailCache* cache_ = nullptr;
    KwStr album_;
    QString albumName_;
    std::vector<Asset> assets_;
    std::vector<int> selected_;
    std::unordered_set<int> selectedSet_;
    std::map<int, KwMediaAssetCell*> cells_; // visible rows
    std::vector<KwMediaAssetCell*> freeCells_;
    int32_t pickerType_ = 1;
    bool multiple_ = true;
    int32_t browseType_ = 1;
    bool browseMultiple_ = true;
    double scrollEnd_ = 0; // when the last scroll counts as ended (ms since the epoch)
    int extraInfoMode_ = 1;
    bool invertOrder_ = false;
    bool didDelete_ = false;
    bool didRestore_ = false;
    int dragSelectCount_ = 0;
    bool scrollAnimating_ = false;
    QAction* actionItem_ = nullptr;
    QAction* infoItem_ = nullptr;
    QAction* bottomTrashItem_ = nullptr;
    QList<QAction*> bottomItems_;
    bool useBottomDeleteToolbar_ = true;
    bool toolbarInstalled_ = false;
    bool quietSelection_ = false; // a range is being selected: it clicks once
    std::shared_ptr<AlbumSize> albumSize_;
};
