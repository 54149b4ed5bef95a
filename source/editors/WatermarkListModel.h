#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QPixmap>

#include "model/WatermarkStore.h"

// The rows of the watermark list over the store: every record in store order, the records whose name
// matches the search text, or the working order of arrange mode (WatermarkListRows holds the rules). The
// model follows the store's change signals; a row's thumbnail is made only when a view asks for it (a
// list view asks for the visible rows) and kept by the record's id and modification time.
//
// Rows move by internal drag and drop (the id travels as "application/x-tessaro-watermark-id"): in arrange
// mode the working order changes, otherwise the store's order, which is saved. Nothing moves while a search
// text is set.
class WatermarkListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        IdRole = Qt::UserRole + 1,
        ActiveRole,  // bool: drawn on the photo
        PinnedRole,  // bool: the pin
        KindRole,    // int: the record's kind
        CurrentRole, // bool: the watermark being edited
    };
    static constexpr const char* kMimeType = "application/x-tessaro-watermark-id";
    // The thumbnail's side in points.
    static constexpr int kThumbnailSide = 36;

    explicit WatermarkListModel(QObject* parent = nullptr);

    // Follows the store (null: none) and shows its records.
    void Follow(WatermarkStore* store);
    WatermarkStore* GetStore() const { return store_; }

    void SetSearchText(const QString& text);
    const QString& GetSearchText() const { return searchText_; }
    // Arrange mode: the working order starts as the store's order; removing an id only marks the record
    // for deletion. Ending it drops the working order (the page commits it to the store first).
    void BeginArrange();
    void EndArrange();
    bool IsArranging() const { return arranging_; }
    const QList<double>& GetArrangedIds() const { return arranged_; }
    bool RemoveArrangedId(double id);

    // The id a row shows (0 for none) and the row of an id (-1 for none).
    double IdAt(int row) const { return row >= 0 && row < ids_.size() ? ids_[row] : 0; }
    int RowOfId(double id) const { return int(ids_.indexOf(id)); }
    const QList<double>& GetRowIds() const { return ids_; }
    // The id of the watermark being edited (its row is marked current).
    void SetCurrentId(double id);

    // How many thumbnails were made since the model was created (for tests and the benchmark).
    int GetThumbnailLoads() const { return thumbnailLoads_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                  const QModelIndex& destinationParent, int destinationChild) override;

signals:
    // The rows were rebuilt or moved (the page updates its footer and buttons).
    void RowsRebuilt();

private:
    void Rebuild();
    void OnAdded(double id);
    void OnRemoved(double id);
    void OnChanged(double id);
    void OnActiveSetChanged();
    QList<double> StoreIds() const;
    QPixmap Thumbnail(double id) const;
    // Moves the row from to the place before row to (Qt's moving convention); true when it moved.
    bool MoveRowTo(int from, int to);

    QPointer<WatermarkStore> store_;
    QList<double> ids_;
    QList<double> arranged_;
    bool arranging_ = false;
    QString searchText_;
    double currentId_ = 0;
    struct Thumb
    {
        double modified = 0;
        QPixmap pixmap;
    };
    mutable QHash<double, Thumb> thumbs_;
    mutable int thumbnailLoads_ = 0;
    bool moving_ = false;
};
