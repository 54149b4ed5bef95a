#pragma once

#include <QtCore/QCache>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;
class CatalystPhotoTrayScrollbar;

// One card of the tray: the item's thumbnail filling a rounded square (its 1-based number until the
// thumbnail arrives), the current item's card with a tinted border.
class CatalystPhotoTrayCard : public QAbstractButton
{
    Q_OBJECT

public:
    explicit CatalystPhotoTrayCard(QWidget* parent = nullptr);
    int GetItem() const { return item; }
    void SetItem(int item);
    void SetThumbnail(const QImage& image);
    bool HasThumbnail() const { return !thumbnail.isNull(); }
    void SetCurrent(bool current);
    bool IsCurrent() const { return current; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int item = -1;
    bool current = false;
    QImage thumbnail;
};

// The tray's horizontal scroller: its own scroll bars are hidden (the tray draws its own), the left and
// right arrow keys (with Command/Control: one page) go to the tray.
class CatalystPhotoTrayScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit CatalystPhotoTrayScrollView(QWidget* parent = nullptr);
    // Content offset and size in the scroller's coordinates.
    int GetOffset() const;
    int GetContentWidth() const;
    // The offset, clamped to the content.
    void SetOffset(double x);
    std::function<void(int step, bool page)> onArrow;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The bar under the cards: a track with a thumb that shows where the cards are scrolled to; dragging the
// thumb scrolls, a click beside it scrolls by most of a page. Hidden while everything fits.
class CatalystPhotoTrayScrollbar : public QWidget
{
    Q_OBJECT

public:
    explicit CatalystPhotoTrayScrollbar(QWidget* parent = nullptr);
    void SetScrollView(CatalystPhotoTrayScrollView* view) { scrollView = view; }
    QRectF ThumbRect() const;
    void SyncWithScrollView();
    void MoveToOffset(double x);
    // Page steps (0.9 of the scroller's width), also for the keyboard and assistive tools.
    void Increment();
    void Decrement();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<CatalystPhotoTrayScrollView> scrollView;
    bool dragging = false;
    double dragLastX = 0;
};

// The strip along the bottom of the main page that shows every item of the picked-media set as a square
// card. A click makes an item current, the arrow keys move through the cards, a card's menu removes its
// item; the buttons add items, remove them all, choose the card size and the sort order, and start or
// cancel the batch. Sets of more than 100 items get virtual cards: only the cards near the visible part
// of the strip exist. Thumbnails are decoded on one worker queue for visible cards only and kept in a
// cache of 120. A status line beside the title reports what the page is doing.
class CatalystPhotoTray : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 176;
    static constexpr int kCardTagBase = 8100;
    static constexpr int kThumbnailCacheCount = 120;
    // Above this many items only the cards near the visible part exist.
    static constexpr int kMaxRealCards = 100;
    // Thumbnails load for cards within this many points of the visible part.
    static constexpr int kThumbnailBand = 160;

    // What the tray asks of its page: the items (the tray never changes them itself) and the actions.
    struct Host
    {
        std::function<int()> count;
        // The set's identity: the display order is kept while it and the count stay.
        std::function<const void*()> identity;
        std::function<QString(int item)> fileName; // display file name
        std::function<QString(int item)> filePath; // local file (may not exist yet)
        std::function<bool(int item)> isVideo;
        std::function<double(int item)> date; // creation date, 0 when none
        std::function<int()> currentIndex;
        std::function<int()> pendingIndex; // a card chosen while an item loads, -1 for none
        // The photo being prepared, whose preview gives its card's thumbnail (SetPreparedThumbnail);
        // -1 (or null) for none.
        std::function<int()> preparingIndex;
        std::function<bool()> isBatchRunning;
        std::function<void(int item)> select; // makes the item current
        std::function<void(int item)> remove; // removes one item
        std::function<void()> removeAll;      // clears the set
        std::function<void()> add;            // chooses files to add
        std::function<void()> batch;          // starts or cancels the batch
    };

    explicit CatalystPhotoTray(Host host, QWidget* parent = nullptr);
    ~CatalystPhotoTray() override;

    // The footer with Add, Remove All and the card size, placed by the page (in the bottom bar's row).
    QWidget* GetControlsFooter() const { return footer; }

    // Rebuilds the cards from the set, the current item, the sort order, the card size and the batch.
    void Refresh();
    // Shows the status text (hidden when empty); active marks work that is still running.
    void SetStatus(const QString& text, bool active);
    QString GetStatus() const;
    // The tray's title for n items: "1 Photo", "%1 Videos", "%1 Items" for a mix ...; "Photos" when empty.
    QString TitleOf(int n) const;
    bool IsStatusActive() const { return statusActive; }

    // ---- Display order
    enum SortMode
    {
        SortImport = 0,
        SortName = 1,
        SortCreatedOldest = 2,
        SortCreatedNewest = 3,
        SortRecent = 4
    };
    static QStringList SortModeTitles();
    // Sets, stores and applies a mode; modes outside 0..4 and calls during a batch are ignored.
    void SetSortMode(int mode);
    int GetSortMode() const { return sortMode; }
    // The stored sort mode (ShellSettingsTable::kPhotoTraySort; outside 0..4: 0).
    static int ReadStoredSortMode();
    int SlotForAsset(int item) const;
    int AssetForSlot(int slot) const;
    const std::vector<int>& GetOrder() const { return order; }

    // ---- Card size: 0 "S" 46, 1 "M" 60, 2 "L" 76, 3 "XL" 98 points (anything else: "M")
    static int CardSideOf(int sizeIndex);
    void SetCardSize(int sizeIndex);
    int GetCardSize() const { return cardSize; }

    // ---- Cards (for the page and tests)
    // The cards that exist (all of them up to 100 items, else those near the visible part).
    int GetCardCount() const { return int(cards.size()); }
    // The card of an item (tag 8100 + item), or null.
    CatalystPhotoTrayCard* GetCard(int item) const;
    // The cards' thumbnails that arrived so far (in the cache).
    int GetThumbnailCount() const { return thumbnailCache.count(); }
    // Decodes waiting or running.
    int GetPendingThumbnailCount() const { return int(thumbnailRequests.size()); }
    QString GetTitle() const;
    QPushButton* GetBatchButton() const { return batchButton; }
    CatalystPhotoTrayScrollView* GetScrollView() const { return scroll; }
    CatalystPhotoTrayScrollbar* GetScrollbar() const { return scrollbar; }
    // The picture of an item decoded already (its preview) becomes its card's thumbnail, reduced on a
    // worker, unless the card has one.
    void SetPreparedThumbnail(int item, const QImage& picture);
    // Moves the current item by step cards (page: by the cards that fit the scroller).
    void OnArrow(int step, bool page = false);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LayOut();
    void UpdateOrder();
    void UpdateVirtualCards();
    void LoadThumbnails();
    void ApplyThumbnail(const QString& path, int item, const QImage& image);
    CatalystPhotoTrayCard* MakeCard(int item);
    void StyleCard(CatalystPhotoTrayCard* card, int item, bool isCurrent);
    void DropCard(CatalystPhotoTrayCard* card);
    void ShowCardMenu(CatalystPhotoTrayCard* card, const QPoint& at);
    void OnScrolled();
    int ItemCount() const { return host.count ? host.count() : 0; }
    bool IsBatchRunning() const { return host.isBatchRunning && host.isBatchRunning(); }

    Host host;
    QLabel* title = nullptr;
    QLabel* status = nullptr;
    QWidget* activity = nullptr;
    bool statusActive = false;
    QWidget* footer = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeAllButton = nullptr;
    QPushButton* sortButton = nullptr;
    QPushButton* batchButton = nullptr;
    QButtonGroup* sizeGroup = nullptr;
    QPushButton* emptyState = nullptr;
    CatalystPhotoTrayScrollView* scroll = nullptr;
    CatalystPhotoTrayScrollbar* scrollbar = nullptr;
    QWidget* strip = nullptr;
    // The cards that exist, by item.
    std::unordered_map<int, CatalystPhotoTrayCard*> cards;
    std::vector<int> order;
    std::vector<int> slotOfItem; // inverse of order
    const void* orderIdentity = nullptr;
    int renderedCount = -1;
    bool updating = false;
    int sortMode = 0;
    int cardSize = 1;
    QSize lastScrollSize;
    QCache<QString, QImage> thumbnailCache{kThumbnailCacheCount};
    QSet<QString> thumbnailRequests; // waiting or being decoded
    // The decodes the worker has still to do, nearest the view first, and the one it does.
    struct ThumbnailJobs
    {
        struct Request
        {
            QString path;
            int item = -1;
            bool video = false;
        };
        struct Result
        {
            Request request;
            QImage image;
        };
        std::mutex lock;
        std::deque<Request> waiting;
        QString running;
        bool draining = false;
        // Decoded, not yet handed to the tray.
        std::vector<Result> done;
        bool handOverScheduled = false;
    };
    std::shared_ptr<ThumbnailJobs> thumbnailJobs;
    static void HandOverThumbnails(const std::weak_ptr<CatalystPhotoTray*>& weak,
                                   const std::shared_ptr<ThumbnailJobs>& jobs);
    // Work handed back from the thumbnail worker finds the tray through this.
    std::shared_ptr<CatalystPhotoTray*> self;
};
