#include "CatalystWatermarkToggleList.h"

#include "model/WatermarkStore.h"

#include <QtCore/QVariant>

CatalystWatermarkToggleList::CatalystWatermarkToggleList(std::function<void(double, bool)> setActive,
                                                         QWidget* parent)
    : QListWidget(parent), setActive_(std::move(setActive))
{
    setObjectName(QStringLiteral("catalystWatermarkToggleList"));
    setAccessibleName(tr("Watermarks"));
    setToolTip(tr("Tick a watermark to put it on the photo"));
    setFrameShape(QFrame::NoFrame);
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_ || !setActive_) return;
        setActive_(item->data(Qt::UserRole).toDouble(), item->checkState() == Qt::Checked);
    });
}

void CatalystWatermarkToggleList::Refresh(WatermarkStore* store)
{
    QString signature;
    if (store)
        for (const Watermark& record : store->watermarks)
            signature += QStringLiteral("%1|%2|%3\n")
                             .arg(record.id, 0, 'g', 17)
                             .arg(record.selected ? 1 : 0)
                             .arg(record.name.GetQString());
    if (signature == shown_ && count() > 0) return;
    shown_ = signature;
    filling_ = true;
    clear();
    if (store) {
        for (const Watermark& record : store->watermarks) {
            auto* item = new QListWidgetItem(record.name.GetQString(), this);
            item->setData(Qt::UserRole, record.id);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(record.selected ? Qt::Checked : Qt::Unchecked);
            item->setToolTip(record.selected ? tr("Active: untick to take it off the photo")
                                             : tr("Tick to put it on the photo"));
        }
    }
    filling_ = false;
}

int CatalystWatermarkToggleList::RowOfId(double id) const
{
    for (int row = 0; row < count(); ++row)
        if (item(row)->data(Qt::UserRole).toDouble() == id) return row;
    return -1;
}
