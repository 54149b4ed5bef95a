#pragma once

#include <QtWidgets/QStyledItemDelegate>

class WatermarkListModel;

// Paints a row of the watermark list: the thumbnail in its border (the tint colour when active, green for
// an active crop, the border colour when inactive), the name (in the tint colour when active), and for an
// active watermark outside arrange mode the check mark, the pin when pinned and the settings button. In
// arrange mode a grip shows that the row can be dragged. The rectangles are public so that clicks can be
// told apart.
class WatermarkListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 48;

    explicit WatermarkListDelegate(const WatermarkListModel* model, QObject* parent = nullptr);

    static QRect IconRect(const QRect& row);
    static QRect SettingsRect(const QRect& row);
    static QRect CheckRect(const QRect& row);
    static QRect PinRect(const QRect& row);
    static QRect TitleRect(const QRect& row, bool withButtons);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const WatermarkListModel* model_;
};
