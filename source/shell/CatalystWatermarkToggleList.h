#pragma once

#include <QtWidgets/QListWidget>

#include <functional>

class WatermarkStore;

// The store's watermarks in list order, each with a switch that makes it active or inactive. It stands
// for the watermark list page until that page exists.
class CatalystWatermarkToggleList : public QListWidget
{
    Q_OBJECT

public:
    explicit CatalystWatermarkToggleList(std::function<void(double id, bool active)> setActive,
                                         QWidget* parent = nullptr);

    // Shows the store's records; nothing changes when names and switches are as shown.
    void Refresh(WatermarkStore* store);
    // The row of a record, or -1.
    int RowOfId(double id) const;

private:
    std::function<void(double, bool)> setActive_;
    QString shown_; // the names and switches shown, to skip rebuilding the same rows
    bool filling_ = false;
};
