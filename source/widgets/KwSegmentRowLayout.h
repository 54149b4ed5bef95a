#pragma once

#include <QtCore/QList>
#include <QtWidgets/QLayout>

// The layout of a row of segments (the buttons of a segmented control, or a row of choices) that wraps
// when its width cannot hold them side by side: the fewest lines on which every item gets at least its
// minimum width, the same number of items on each line but the last, and the room left on a line shared
// out evenly among its items. It has a height for each width, so a scroll area or a row measured by it
// grows as it wraps; items hidden on purpose take no room. Horizontal spacing is the layout's spacing; lines
// are RowSpacing apart. Main thread.
class KwSegmentRowLayout : public QLayout
{
public:
    explicit KwSegmentRowLayout(QWidget* parent = nullptr);
    ~KwSegmentRowLayout() override;

    void SetRowSpacing(int spacing) { rowSpacing_ = spacing; }
    int RowSpacing() const { return rowSpacing_; }
    // How many items stand on each line at this width (the whole layout's, margins included).
    int ColumnsFor(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> ShownItems() const;
    int LineHeight(const QList<QLayoutItem*>& items) const;
    int HorizontalSpacing() const;

    QList<QLayoutItem*> items_;
    int rowSpacing_ = 4;
};
