#pragma once

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QListWidget>

#include <functional>

class Watermark;
class WatermarkStore;

// The store's watermarks in list order, each with a switch that makes it active or inactive. It stands
// for the watermark list page until that page exists.
//
// The list follows the store's change signals: it builds its rows once for a store (and again after a
// load), then adds, removes or refreshes only the rows of the records a signal names; a change of the
// active set only turns the switches that differ. Nothing is formatted for rows that did not change.
class CatalystWatermarkToggleList : public QListWidget
{
    Q_OBJECT

public:
    explicit CatalystWatermarkToggleList(std::function<void(double id, bool active)> setActive,
                                         QWidget* parent = nullptr);

    // Follows the store (null: none) and shows its records; nothing happens for the store it follows.
    void Follow(WatermarkStore* store);
    // The row of a record, or -1.
    int RowOfId(double id) const;
    // How many times the rows were built whole (for tests and the start-up benchmark).
    int GetRebuildCount() const { return rebuilds_; }

private:
    void Rebuild();
    QListWidgetItem* MakeRow(const Watermark& record) const;
    void ShowRecord(QListWidgetItem* item, const Watermark& record) const;
    void OnAdded(double id);
    void OnRemoved(double id);
    void OnChanged(double id);
    void OnActiveSetChanged();

    std::function<void(double, bool)> setActive_;
    QPointer<WatermarkStore> store_;
    QHash<double, QListWidgetItem*> rows_; // the row of each record's id
    bool filling_ = false;
    int rebuilds_ = 0;
};
