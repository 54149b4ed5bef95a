#pragma once

#include <QtCore/QCache>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <vector>

class KwMediaAssets;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

// The strip along the bottom of the main page that shows every item of the picked-media set as a square
// card: its thumbnail (its 1-based number until the thumbnail arrives), the current item larger with a
// tinted border. A click makes an item current, the arrow keys move through the cards, a card's menu
// removes its item; the buttons add items, remove them all, choose the card size and the sort order.
// Thumbnails are decoded on worker threads and kept in a cache of 120. A status line beside the title
// reports imports.
class CatalystPhotoTray : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 176;
    static constexpr int kCardTagBase = 8100;
    static constexpr int kThumbnailCacheCount = 120;

    // What the tray asks of its page.
    struct Host
    {
        std::function<KwMediaAssets*()> assets;
        std::function<int()> currentIndex;
        std::function<void(int item)> select; // makes the item current
        std::function<void(int item)> remove; // removes one item
        std::function<void()> removeAll;      // clears the set
        std::function<void()> add;            // chooses files to add
    };

    explicit CatalystPhotoTray(Host host, QWidget* parent = nullptr);
    ~CatalystPhotoTray() override;

    // Rebuilds the cards from the set, the current item, the sort order and the card size.
    void Refresh();
    // Shows the status text (hidden when empty); active marks work that is still running.
    void SetStatus(const QString& text, bool active);
    QString GetStatus() const;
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
    void SetSortMode(int mode);
    int GetSortMode() const { return sortMode; }
    // The stored sort mode ("TsCatalystPhotoTraySort"; outside 0..4: 0).
    static int ReadStoredSortMode();
    int SlotForAsset(int item) const;
    int AssetForSlot(int slot) const;
    const std::vector<int>& GetOrder() const { return order; }

    // ---- Card size: 0 "S" 46, 1 "M" 60, 2 "L" 76, 3 "XL" 98 points (anything else: "M")
    static int CardSideOf(int sizeIndex);
    void SetCardSize(int sizeIndex);
    int GetCardSize() const { return cardSize; }

    // ---- Cards (for the page and tests)
    int GetCardCount() const { return int(cards.size()); }
    // The card of an item (tag 8100 + item), or null.
    QToolButton* GetCard(int item) const;
    // The cards' thumbnails that arrived so far.
    int GetThumbnailCount() const { return thumbnailCache.count(); }
    QString GetTitle() const;
    // Moves the current item one card to the left (-1) or right (+1).
    void OnArrow(int step);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateOrder();
    void LoadThumbnails();
    void ApplyThumbnail(const QString& path, const QImage& image);
    void ShowCardMenu(QToolButton* card, const QPoint& at);

    Host host;
    QLabel* title = nullptr;
    QLabel* status = nullptr;
    bool statusActive = false;
    QPushButton* addButton = nullptr;
    QPushButton* removeAllButton = nullptr;
    QPushButton* sortButton = nullptr;
    QButtonGroup* sizeGroup = nullptr;
    QWidget* emptyState = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* strip = nullptr;
    QHBoxLayout* stripLayout = nullptr;
    std::vector<QToolButton*> cards;
    std::vector<int> order;
    int sortMode = 0;
    int cardSize = 1;
    QCache<QString, QImage> thumbnailCache{kThumbnailCacheCount};
    QSet<QString> thumbnailRequests;
    // Work handed back from the thumbnail workers finds the tray through this.
    std::shared_ptr<CatalystPhotoTray*> self;
};
