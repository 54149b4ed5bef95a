#pragma once

#include "KwMediaAssetPicker.h"
#include "appkit/KwPage.h"

#include "core/KwStr.h"
#include "widgets/KwTableView.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>

#include <vector>

class KwTableCell;
class QAction;
class QLabel;

// The first page of the in-app library browser: a table with one row for all photos (or all videos),
// one per album of the photo library (its sub-folders) and the library's smart albums (its photos and
// its videos); each row shows a square thumbnail of the album's newest item and the album's item count.
// Choosing a row opens the grid (KwMediaAssetPicker) on that album. The page keeps its scroll position
// and the last chosen row in numeric settings, so that it reopens where the user left it. Main thread.
class KwMediaAlbumPicker : public KwPage, public KwTableViewSource
{
    Q_OBJECT

public:
    // The page's id for KwApp_LoadPage.
    static constexpr const char* kPageId = "KwMediaAlbumPicker";
    static constexpr float kRowHeight = 78;
    static constexpr int kThumbnailSide = 76;

    struct Album
    {
        KwStr id;      // the album's id (empty for the whole library)
        QString title; // the title shown
        int kind = 0;  // 0 all items, 1 a user album, 2 all photos, 3 all videos
        int count = 0;
        QString newestPath; // the newest item's file, empty when none
    };

    explicit KwMediaAlbumPicker(QWidget* parent = nullptr);
    ~KwMediaAlbumPicker() override;

    // What the grid picks when no picker is up (KwMediaAssetPicker::SetPicking).
    void SetPicking(int32_t type, bool multiple);
    // Lists the albums again (done when the page is presented) and reloads the table.
    void BuildAlbumLists();
    const Album& GetAllItemsAlbum() const { return all_; }
    const std::vector<Album>& GetUserAlbums() const { return userAlbums_; }
    const std::vector<Album>& GetAutoAlbums() const { return autoAlbums_; }
    KwTableView* GetTableView() const { return table_; }
    // The grid page once a row was chosen, else null.
    KwMediaAssetPicker* GetAssetPicker() const { return assetPicker_; }
    // The album of a row (null outside the table).
    const Album* GetAlbum(KwCellPath path) const;
    // The thumbnail a row shows (null while none has come) and its count text.
    QImage GetRowThumbnail(KwCellPath path) const;
    QString GetRowCountText(KwCellPath path) const;

    // The setting name of a key for this page: "KwMediaAlbumPicker_<crc>_<key>", crc being the signed
    // CRC-32 of the UTF-8 title (0 without a title).
    QString GetSettingName(const QString& key) const;
    static QString GetSettingName(const QString& title, const QString& key);
    void PreserveTableScrollPosition(KwCellPath path);
    void RestoreTableScrollPosition();
    // Opens the grid on the row's album (the table's selection).
    void OpenAlbum(KwCellPath path);
    // The Cancel item, on the right of the navigation bar while the page is the browser's first page (a
    // stack of at most two pages); it closes the whole browser.
    QAction* GetCancelItem() const { return cancelItem_; }
    void OnCancelButton();

    // KwTableViewSource
    int NumberOfSections(KwTableView* table) override;
    int NumberOfRows(KwTableView* table, int section) override;
    KwTableCell* CellForRow(KwTableView* table, KwCellPath path) override;
    float HeightForRow(KwTableView* table, KwCellPath path) override;
    QWidget* ViewForHeader(KwTableView* table, int section) override;
    float HeightForHeader(KwTableView* table, int section) override;
    void DidSelectRow(KwTableView* table, KwCellPath path) override;

    void OnPresentPage() override;
    void OnShowPage() override;
    void OnHidePage() override;
    void OnDismissPage() override;
    void OnFreePage() override;

private:
    void OnThumbnailReady(const QString& path, int side, const QImage& image);
    void ShowRowThumbnail(KwTableCell* cell, const QImage& image);
    int ThumbnailPixels() const;
    void UpdateNavBar();

    KwTableView* table_ = nullptr;
    Album all_;
    std::vector<Album> userAlbums_;
    std::vector<Album> autoAlbums_;
    QPointer<KwMediaAssetPicker> assetPicker_;
    int32_t pickerType_ = 1;
    bool multiple_ = true;
    bool listed_ = false;
    QAction* cancelItem_ = nullptr;
};
