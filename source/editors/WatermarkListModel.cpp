/*
 * Keeps the list's rows as a flat list of record ids and looks the record up in the store again
 * when a view asks for its data. The store's signals arrive through the handlers connected in
 * Follow: they patch single rows while the rows follow the store's order and rebuild the list
 * while a search filters it. Drops and moveRows both end in MoveRowTo, which changes the rows
 * first and then either the working order or the store. RowsRebuilt is sent after the set or the
 * order of rows changed, dataChanged when only their content did.
 */
#include "WatermarkListModel.h"

#include "WatermarkListRows.h"

#include "core/KwQtEdge.h"
#include "model/WatermarkStore.h"

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>
#include <QtCore/QMimeData>
#include <QtGui/QGuiApplication>

WatermarkListModel::WatermarkListModel(QObject* parent) : QAbstractListModel(parent) {}

// Besides the switch to another store, this also runs with null when the followed store is
// destroyed, through the connection made below.
void WatermarkListModel::Follow(WatermarkStore* store)
{
    // Null is not caught here: when the store is destroyed the QPointer may already read null, and
    // the rows must still be emptied by the Rebuild at the end.
    if (store_ == store && store) return;
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = store;
    // Another store may hold the same ids with the same modification times, which would bring up
    // the earlier store's pictures.
    thumbs_.clear();
    if (store) {
        connect(store, &WatermarkStore::WatermarkAdded, this,
                [this](double id) { KwRunAtQtEdge("Watermark list: added", [&] { OnAdded(id); }); });
        connect(store, &WatermarkStore::WatermarkRemoved, this,
                [this](double id) { KwRunAtQtEdge("Watermark list: removed", [&] { OnRemoved(id); }); });
        connect(store, &WatermarkStore::WatermarkChanged, this,
                [this](double id) { KwRunAtQtEdge("Watermark list: changed", [&] { OnChanged(id); }); });
        connect(store, &WatermarkStore::ActiveSetChanged, this,
                [this] { KwRunAtQtEdge("Watermark list: active set", [&] { OnActiveSetChanged(); }); });
        // A reset that the store signals during MoveRowTo's own reorder is skipped through
        // moving_; any other one rebuilds the rows.
        connect(store, &WatermarkStore::WatermarksReset, this, [this] {
            KwRunAtQtEdge("Watermark list: loaded", [&] {
                if (!moving_) Rebuild();
            });
        });
        connect(store, &QObject::destroyed, this, [this] { Follow(nullptr); });
    }
    Rebuild();
}

// Without a store the list is empty, so that a rebuild then clears the rows.
QList<double> WatermarkListModel::StoreIds() const
{
    QList<double> ids;
    if (!store_) return ids;
    ids.reserve(store_->watermarks.numberOfItems);
    for (const Watermark& record : store_->watermarks) ids.append(record.id);
    return ids;
}

// Recomputes the rows from the store, the mode and the working order inside a model reset. A reset
// makes views drop their selection and current row, which the handlers that insert or remove a
// single row avoid.
void WatermarkListModel::Rebuild()
{
    const QList<double> storeIds = StoreIds();
    QList<int> found;
    const auto mode = WatermarkListRows::ModeOf(arranging_, searchText_);
    // The names are gathered in the same walk order as storeIds, so an index found in one list is
    // valid in the other.
    if (mode == WatermarkListRows::Mode::Search && store_) {
        QStringList names;
        names.reserve(storeIds.size());
        for (const Watermark& record : store_->watermarks) names.append(record.name.GetQString());
        found = WatermarkListRows::Search(names, searchText_);
    }
    beginResetModel();
    ids_ = WatermarkListRows::RowIds(mode, storeIds, found, arranged_);
    endResetModel();
    emit RowsRebuilt();
}

void WatermarkListModel::SetSearchText(const QString& text)
{
    if (text == searchText_) return;
    searchText_ = text;
    Rebuild();
}

// Calling this again starts over from the store's order. A search text that is still set no longer
// filters the rows, but it goes on blocking moves in flags, canDropMimeData and MoveRowTo.
void WatermarkListModel::BeginArrange()
{
    arranging_ = true;
    arranged_ = StoreIds();
    Rebuild();
}

// The flag falls before the rebuild, so that the rows come from the store or the search again.
void WatermarkListModel::EndArrange()
{
    arranging_ = false;
    arranged_.clear();
    Rebuild();
}

// Takes the id out of both the working order and the rows, and leaves the store alone. False
// outside arrange mode or for an id the working order does not hold.
bool WatermarkListModel::RemoveArrangedId(double id)
{
    if (!arranging_) return false;
    const int row = RowOfId(id);
    if (!arranged_.removeOne(id)) return false;
    if (row >= 0) {
        beginRemoveRows({}, row, row);
        ids_.removeAt(row);
        endRemoveRows();
    }
    emit RowsRebuilt();
    return true;
}

// Repaints the row that loses the mark and the one that gains it: going from row 2 to row 5
// signals those two. An id that has no row gives -1 and is skipped.
void WatermarkListModel::SetCurrentId(double id)
{
    if (id == currentId_) return;
    const int before = RowOfId(currentId_);
    currentId_ = id;
    for (int row : {before, RowOfId(id)})
        if (row >= 0) emit dataChanged(index(row), index(row));
}

void WatermarkListModel::OnAdded(double id)
{
    if (!store_ || ids_.contains(id)) return;
    // New and duplicated records enter the store at its front; the list shows them there at once.
    if (WatermarkListRows::ModeOf(arranging_, searchText_) == WatermarkListRows::Mode::All) {
        const int index = store_->FindWatermarkIndex(id);
        if (index < 0) return;
        // The store's index is capped at the number of rows: index 5 with three rows inserts at
        // row 3, the end.
        const int row = std::min(index, int(ids_.size()));
        beginInsertRows({}, row, row);
        ids_.insert(row, id);
        endInsertRows();
        emit RowsRebuilt();
    } else if (!arranging_) {
        // With a search on, the new name has to be matched first, so the rows are worked out
        // afresh.
        Rebuild();
    }
}

// The thumbnail and the working order are cleaned even when a search hides the record; the rows
// change only if it was shown.
void WatermarkListModel::OnRemoved(double id)
{
    thumbs_.remove(id);
    arranged_.removeOne(id);
    const int row = RowOfId(id);
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    ids_.removeAt(row);
    endRemoveRows();
    emit RowsRebuilt();
}

void WatermarkListModel::OnChanged(double id)
{
    // A new name may match the search text, or no longer match it.
    if (WatermarkListRows::ModeOf(arranging_, searchText_) == WatermarkListRows::Mode::Search) {
        Rebuild();
        return;
    }
    const int row = RowOfId(id);
    if (row >= 0) emit dataChanged(index(row), index(row));
}

// The signal names no ids, so one range covers all the rows.
void WatermarkListModel::OnActiveSetChanged()
{
    if (!ids_.isEmpty()) emit dataChanged(index(0), index(int(ids_.size()) - 1));
}

// A valid parent has no children: the list is flat.
int WatermarkListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(ids_.size());
}

// Answers from the cache while the record's modification time is the one the picture was made for;
// otherwise the picture is loaded and its entry replaced.
QPixmap WatermarkListModel::Thumbnail(double id) const
{
    Watermark* record = store_ ? store_->FindWatermark(id) : nullptr;
    if (!record) return {};
    auto found = thumbs_.find(id);
    if (found != thumbs_.end() && found->modified == record->timeModified) return found->pixmap;
    ++thumbnailLoads_;
    const KwImage image = store_->GetWatermarkThumbnail(id, kThumbnailSide, kThumbnailSide, false);
    QPixmap pixmap;
    if (!image.IsNull()) {
        // At a device ratio of 2 the image is fitted into 72 by 72 pixels and marked with that
        // ratio, so it still draws within 36 points.
        const qreal ratio = qApp ? qGuiApp->devicePixelRatio() : 1.0;
        const QSize side = QSize(kThumbnailSide, kThumbnailSide) * ratio;
        pixmap =
            QPixmap::fromImage(image.GetQImage().scaled(side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(ratio);
    }
    // A null picture is stored too, so a record without an image is not asked for again until it
    // is modified.
    thumbs_.insert(id, Thumb{record->timeModified, pixmap});
    return pixmap;
}

// An id whose record has gone from the store gives an empty value, as a row outside the list does.
QVariant WatermarkListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= ids_.size() || !store_) return {};
    const double id = ids_[index.row()];
    const Watermark* record = store_->FindWatermark(id);
    if (!record) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return record->name.GetQString();
    case Qt::AccessibleTextRole: {
        QString text = record->name.GetQString();
        if (record->selected) text += tr(", active");
        if (record->isSelectionLocked) text += tr(", pinned");
        return text;
    }
    case Qt::DecorationRole: return Thumbnail(id);
    case IdRole: return id;
    case ActiveRole: return record->selected;
    case PinnedRole: return record->isSelectionLocked;
    case KindRole: return int(record->type);
    case CurrentRole: return id == currentId_;
    default: return {};
    }
}

// The invalid index stands for the space around the rows. Rows themselves are not drop targets, so
// a view offers the places between them.
Qt::ItemFlags WatermarkListModel::flags(const QModelIndex& index) const
{
    const bool canMove = searchText_.isEmpty();
    if (!index.isValid()) return canMove ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (canMove) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList WatermarkListModel::mimeTypes() const
{
    return {QString::fromLatin1(kMimeType)};
}

// Carries the first index alone, as its id in the private format, with the name as plain text for
// other drop targets. A null result means there is nothing to drag.
QMimeData* WatermarkListModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty()) return nullptr;
    const double id = IdAt(indexes.first().row());
    if (id == 0) return nullptr;
    auto* data = new QMimeData;
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << id;
    data->setData(QString::fromLatin1(kMimeType), bytes);
    const Watermark* record = store_ ? store_->FindWatermark(id) : nullptr;
    const QString name = record ? record->name.GetQString() : QString();
    data->setText(name.isEmpty() ? QStringLiteral("Watermark") : name);
    return data;
}

bool WatermarkListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                         const QModelIndex&) const
{
    return data && action == Qt::MoveAction && searchText_.isEmpty() &&
           data->hasFormat(QString::fromLatin1(kMimeType));
}

bool WatermarkListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                      const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, 0, parent)) return false;
    // An id of 0 belongs to no row, so a payload that cannot be read is refused below.
    double id = 0;
    QDataStream(data->data(QString::fromLatin1(kMimeType))) >> id;
    const int from = RowOfId(id);
    if (from < 0) return false;
    // Dropped on a row: in its place; below the last row: at the end.
    int to = row >= 0 ? row : (parent.isValid() ? parent.row() : int(ids_.size()));
    // Dropping row 1 on row 3 gives 4 here; MoveRowTo takes off the one again and the row ends at
    // 3, in the place of the row it was dropped on.
    if (parent.isValid() && row < 0 && to > from) ++to;
    // The row is moved here, never copied: the model removes no rows afterwards (it has no removeRows).
    return MoveRowTo(from, to);
}

// Takes one top-level row at a time; a request for several rows is refused as a whole.
bool WatermarkListModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                  const QModelIndex& destinationParent, int destinationChild)
{
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1) return false;
    return MoveRowTo(sourceRow, destinationChild);
}

bool WatermarkListModel::MoveRowTo(int from, int to)
{
    if (!searchText_.isEmpty() || from < 0 || from >= ids_.size()) return false;
    // Qt counts the destination before the move; the final row is one less below the source.
    int final = to > from ? to - 1 : to;
    // The move is made on a copy, because ids_ must keep the old order until beginMoveRows has
    // been called.
    QList<double> moved = ids_;
    if (!WatermarkListRows::MoveRow(moved, from, final)) return false;
    // MoveRow may have clamped the target, so the row really reached is read back.
    final = int(moved.indexOf(ids_[from]));
    // Moving row 1 to before row 4 gives a final row of 3, and beginMoveRows gets 4 again. Moving
    // a row to before its own successor changes nothing and has already returned false above.
    if (!beginMoveRows({}, from, from, {}, final > from ? final + 1 : final)) return false;
    ids_ = moved;
    endMoveRows();
    if (arranging_) {
        arranged_ = ids_;
    } else if (store_) {
        // The store takes the new order at once and saves it.
        moving_ = true;
        // The rows show the new order by now, so moving_ keeps a reset signal sent from this call
        // from rebuilding them.
        store_->ReorderWatermarks(ids_);
        moving_ = false;
    }
    emit RowsRebuilt();
    return true;
}
