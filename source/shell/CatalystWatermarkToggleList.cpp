#include "CatalystWatermarkToggleList.h"

#include "model/WatermarkStore.h"

#include <QtCore/QVariant>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleOptionViewItem>

namespace {

// The tick boxes of the rows. The platform style outlines a box in a shade of the window colour, which
// vanishes on a dark window: the box's outline is taken halfway between the text and the window instead.
class TickBoxStyle : public QProxyStyle
{
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (element != PE_IndicatorItemViewItemCheck || !item) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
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
    auto* style = new TickBoxStyle;
    style->setParent(this);
    setStyle(style);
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
