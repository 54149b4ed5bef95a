/*
 * Shows the store's records as checkable rows and passes the user's ticks on through a callback.
 * Follow connects the store's signals to handlers that find the affected row through rows_ and
 * patch it; only a newly followed store or a reset goes through Rebuild. Every edit the handlers
 * make to rows in the list runs with filling_ set, because Qt reports those edits with the same
 * itemChanged signal as a user's tick. The rows_ map and the list must change together, since the
 * map holds bare pointers to items the list owns.
 */
#include "CatalystWatermarkToggleList.h"

#include "core/KwQtEdge.h"
#include "model/WatermarkStore.h"

#include <algorithm>

#include <QtCore/QVariant>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleOptionViewItem>

namespace {

// The tick boxes of the rows. The platform style outlines a box in a shade of the window colour, which
// vanishes on a dark window: the box's outline is taken halfway between the text and the window instead.
class TickBoxStyle : public QProxyStyle
{
public:
    // Other primitives, and options that are not for an item view (the cast gives null), go to the
    // base style unchanged.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (element != PE_IndicatorItemViewItemCheck || !item) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // The option is const, so the palette is changed in a copy. With text at 1.0 and window at
        // 0.2 the midpoint is 0.6; lighter(140) raises it to 0.84, and the style's division by 1.4
        // brings it back to 0.6.
        QStyleOptionViewItem copy(*item);
        const QColor text = copy.palette.color(QPalette::Text);
        const QColor window = copy.palette.color(QPalette::Window);
        // The style darkens the window colour by 1.4 for the outline: this one ends up halfway.
        const QColor outline = QColor::fromRgbF(float((text.redF() + window.redF()) / 2),
                                                float((text.greenF() + window.greenF()) / 2),
                                                float((text.blueF() + window.blueF()) / 2))
                                   .lighter(140);
        copy.palette.setColor(QPalette::Window, outline);
        QProxyStyle::drawPrimitive(element, &copy, painter, widget);
    }
};

} // namespace

CatalystWatermarkToggleList::CatalystWatermarkToggleList(std::function<void(double, bool)> setActive,
                                                         QWidget* parent)
    : QListWidget(parent), setActive_(std::move(setActive))
{
    setObjectName(QStringLiteral("catalystWatermarkToggleList"));
    setAccessibleName(tr("Watermarks"));
    setToolTip(tr("Tick a watermark to put it on the photo"));
    setFrameShape(QFrame::NoFrame);
    // setStyle does not take ownership, so the list is made the style's parent and deletes it.
    auto* style = new TickBoxStyle;
    style->setParent(this);
    setStyle(style);
    // itemChanged also fires for new text, tool tips and check marks set by code. Without the
    // filling_ test those would reach the callback as if the user had ticked the row.
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_ || !setActive_) return;
        setActive_(item->data(Qt::UserRole).toDouble(), item->checkState() == Qt::Checked);
    });
}

void CatalystWatermarkToggleList::Follow(WatermarkStore* store)
{
    // A null store still goes on to Rebuild when rows are left: store_ clears itself when the
    // store is destroyed, so Follow(nullptr) then finds equal pointers but old rows to remove.
    if (store_ == store && (store || count() == 0)) return;
    // Cuts every connection from the former store to this list, so that its later signals cannot
    // touch rows of the new one.
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = store;
    if (store) {
        connect(store, &WatermarkStore::WatermarkAdded, this,
                [this](double id) { KwRunAtQtEdge("Watermark list: added", [&] { OnAdded(id); }); });
        connect(store, &WatermarkStore::WatermarkRemoved, this,
                [this](double id) { KwRunAtQtEdge("Watermark list: removed", [&] { OnRemoved(id); }); });
        connect(store, &WatermarkStore::WatermarkChanged, this,
                [this](double id) { KwRunAtQtEdge("Watermark list: changed", [&] { OnChanged(id); }); });
        connect(store, &WatermarkStore::ActiveSetChanged, this,
                [this] { KwRunAtQtEdge("Watermark list: active set", [&] { OnActiveSetChanged(); }); });
        connect(store, &WatermarkStore::WatermarksReset, this,
                [this] { KwRunAtQtEdge("Watermark list: loaded", [&] { Rebuild(); }); });
    }
    Rebuild();
}

// clear() deletes the items, so rows_ is emptied right after it, before a pointer can be looked
// up. Painting is held back during the fill and then put back to its former setting, which may
// have been off.
void CatalystWatermarkToggleList::Rebuild()
{
    ++rebuilds_;
    filling_ = true;
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    clear();
    rows_.clear();
    if (store_) {
        rows_.reserve(store_->watermarks.numberOfItems);
        for (const Watermark& record : store_->watermarks) {
            QListWidgetItem* item = MakeRow(record);
            addItem(item);
            rows_.insert(record.id, item);
        }
    }
    setUpdatesEnabled(updates);
    filling_ = false;
}

// The id kept under Qt::UserRole is what the itemChanged handler reads back to tell the callback
// which record was ticked.
QListWidgetItem* CatalystWatermarkToggleList::MakeRow(const Watermark& record) const
{
    auto* item = new QListWidgetItem;
    item->setData(Qt::UserRole, record.id);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    ShowRecord(item, record);
    return item;
}

// The row's name and switch; only what differs is set, so an unchanged row changes nothing.
void CatalystWatermarkToggleList::ShowRecord(QListWidgetItem* item, const Watermark& record) const
{
    const QString name = record.name.GetQString();
    if (item->text() != name) item->setText(name);
    const Qt::CheckState check = record.selected ? Qt::Checked : Qt::Unchecked;
    // A new item has no check state, yet checkState() reads as Unchecked. Without the isNull test
    // a new inactive row would get neither its box nor its tool tip.
    if (item->data(Qt::CheckStateRole).isNull() || item->checkState() != check) {
        item->setCheckState(check);
        item->setToolTip(record.selected ? tr("Active: untick to take it off the photo")
                                         : tr("Tick to put it on the photo"));
    }
}

// An id that already has a row, or that the store no longer finds, is ignored. The position is
// capped at the row count: index 5 in a list of 3 rows inserts at 3.
void CatalystWatermarkToggleList::OnAdded(double id)
{
    if (!store_ || rows_.contains(id)) return;
    const int index = store_->FindWatermarkIndex(id);
    if (index < 0) return;
    filling_ = true;
    QListWidgetItem* item = MakeRow(store_->watermarks.items[index]);
    insertItem(std::min(index, count()), item);
    rows_.insert(id, item);
    filling_ = false;
}

// takeItem only detaches the item from the list, so it is deleted here. A second signal for the
// same id finds nothing in rows_ and returns.
void CatalystWatermarkToggleList::OnRemoved(double id)
{
    QListWidgetItem* item = rows_.take(id);
    if (!item) return;
    filling_ = true;
    delete takeItem(row(item));
    filling_ = false;
}

void CatalystWatermarkToggleList::OnChanged(double id)
{
    QListWidgetItem* item = rows_.value(id);
    const Watermark* record = store_ ? store_->FindWatermark(id) : nullptr;
    if (!item || !record) return;
    filling_ = true;
    ShowRecord(item, *record);
    filling_ = false;
}

// Compares each record with its row and skips records without one, so a switch from one active
// record to another touches two rows.
void CatalystWatermarkToggleList::OnActiveSetChanged()
{
    if (!store_) return;
    filling_ = true;
    for (const Watermark& record : store_->watermarks) {
        QListWidgetItem* item = rows_.value(record.id);
        if (item && (item->checkState() == Qt::Checked) != record.selected) ShowRecord(item, record);
    }
    filling_ = false;
}

// The row number is asked of the list on each call, because insertions and removals shift it while
// the item pointer stays the same.
int CatalystWatermarkToggleList::RowOfId(double id) const
{
    QListWidgetItem* item = rows_.value(id);
    return item ? row(item) : -1;
}
