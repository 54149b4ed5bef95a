// The wrapping row of segments: the fewest lines on which every item keeps its minimum width, even lines,
// and a height that follows the lines.
#include "widgets/KwSegmentRowLayout.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Items of fixed minimum widths (as titled buttons are), 20 high, side by side with no spacing.
struct Row
{
    explicit Row(const std::vector<int>& widths)
    {
        layout = new KwSegmentRowLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->SetRowSpacing(4);
        for (int width : widths) {
            auto* item = new QWidget(&host);
            item->setMinimumSize(width, 20);
            item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            layout->addWidget(item);
            items.push_back(item);
        }
        host.show();
    }
    void LayOut(int width)
    {
        host.resize(width, layout->heightForWidth(width));
        layout->setGeometry(QRect(0, 0, width, layout->heightForWidth(width)));
    }
    QWidget host;
    KwSegmentRowLayout* layout = nullptr;
    std::vector<QWidget*> items;
};

TEST(KwSegmentRowLayout, WrapsOntoTheFewestEvenLinesThatKeepEveryItemWhole)
{
    // Five titles as the relief row has them: 160 across side by side.
    const std::vector<int> widths{20, 35, 30, 40, 35};
    struct Case
    {
        int width, columns, height;
    } const cases[] = {
        {400, 5, 20}, {160, 5, 20}, // side by side
        {159, 3, 44}, {85, 3, 44},  // three and two
        {84, 2, 68},  {70, 2, 68},  // two, two and one
        {69, 1, 116}, {10, 1, 116}, // one a line, even where the widest is cut
    };
    Row row(widths);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(row.layout->ColumnsFor(c.width), c.columns);
        EXPECT_EQ(row.layout->heightForWidth(c.width), c.height);
        row.LayOut(c.width);
        for (size_t i = 0; i < row.items.size(); ++i) {
            const QRect cell = row.items[i]->geometry();
            if (c.width >= 40) EXPECT_GE(cell.width(), widths[i]) << i;
            EXPECT_EQ(cell.top(), int(i) / c.columns * 24) << i;
            // Items of a line side by side, inside the row.
            if (i % size_t(c.columns) != 0) EXPECT_EQ(cell.left(), row.items[i - 1]->geometry().right() + 1);
            if (c.width >= 40) EXPECT_LE(cell.right(), c.width - 1) << i;
        }
    }
}

TEST(KwSegmentRowLayout, HiddenItemsTakeNoRoom)
{
    Row row({50, 50, 50});
    row.items[1]->hide();
    EXPECT_EQ(row.layout->ColumnsFor(100), 2);
    EXPECT_EQ(row.layout->heightForWidth(100), 20);
    EXPECT_EQ(row.layout->minimumSize(), QSize(50, 20));
}

} // namespace
