// Scrolling helpers: positions, animated scrolls, kept positions and scroll-bar flashes.
#include "AnimationTestFixture.h"

#include "appkit/KwAppScroll.h"

#include "core/KwDefs.h"
#include "core/KwSettings.h"

#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <cfloat>

namespace {

// A 200 x 100 scroll area over content 200 x 1000 high: positions 0 to 900.
class KwAppScrollTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        area = new QScrollArea(window.get());
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* content = new QWidget;
        content->resize(180, 1000);
        area->setWidget(content);
        area->setGeometry(0, 0, 200 + area->verticalScrollBar()->sizeHint().width(), 100);
        window->show();
    }
    QScrollArea* area = nullptr;
};

} // namespace

TEST_F(KwAppScrollTest, PositionAndArea)
{
    EXPECT_EQ(KwApp_GetScrollableArea(area).h, 900);
    EXPECT_EQ(KwApp_GetScrollY(area), 0);
    QWidget plain;
    EXPECT_EQ(KwApp_GetScrollableArea(&plain).h, 0);
    EXPECT_EQ(KwApp_GetScrollY(nullptr), 0);
    int called = 0;
    EXPECT_FALSE(KwApp_ScrollToY(&plain, 10, 0, [&called](QAbstractScrollArea*) { called++; }));
    EXPECT_EQ(called, 0);
}

TEST_F(KwAppScrollTest, ScrollToYAtOnceOrAnimated)
{
    int called = 0;
    const auto count = [&called](QAbstractScrollArea*) { called++; };
    EXPECT_TRUE(KwApp_ScrollToY(area, 300, 0, count));
    EXPECT_EQ(KwApp_GetScrollY(area), 300);
    EXPECT_EQ(called, 1);

    // To where it is: false, and the completion still runs, once.
    EXPECT_FALSE(KwApp_ScrollToY(area, 300, KW_UNSET, count));
    EXPECT_EQ(called, 2);

    // The unset duration animates over 0.35 s.
    EXPECT_TRUE(KwApp_ScrollToY(area, 600, KW_UNSET, count));
    clock.Advance(0.2);
    EXPECT_GT(KwApp_GetScrollY(area), 300);
    EXPECT_LT(KwApp_GetScrollY(area), 600);
    EXPECT_EQ(called, 2);
    clock.Advance(0.2);
    EXPECT_EQ(KwApp_GetScrollY(area), 600);
    EXPECT_EQ(called, 3);
    clock.Advance(1);
    EXPECT_EQ(called, 3);
}

TEST_F(KwAppScrollTest, ScrollIntoView)
{
    int called = 0;
    const auto count = [&called](QAbstractScrollArea*) { called++; };
    EXPECT_FALSE(KwApp_ScrollIntoView(area, {0, 10, 50, 50}, 0, count)); // visible already
    EXPECT_EQ(called, 1);

    // Duration -0.5 lasts 0.7 s; the rectangle's bottom comes to the view's bottom.
    EXPECT_TRUE(KwApp_ScrollIntoView(area, {0, 400, 0, 50}, -0.5, count));
    clock.Advance(0.6);
    EXPECT_LT(KwApp_GetScrollY(area), 350);
    EXPECT_EQ(called, 1);
    clock.Advance(0.15);
    EXPECT_EQ(KwApp_GetScrollY(area), 350);
    EXPECT_EQ(called, 2);

    // Back up: the rectangle's top at the view's top.
    EXPECT_TRUE(KwApp_ScrollIntoView(area, {0, 100, 10, 10}, 0, count));
    EXPECT_EQ(KwApp_GetScrollY(area), 100);
}

TEST_F(KwAppScrollTest, KeptPositions)
{
    EXPECT_EQ(GetScrollYSettingId(nullptr, "Page", 0), "NA");
    EXPECT_EQ(GetScrollYSettingId(area, "TablePage", 0), "TablePage.");
    EXPECT_EQ(GetScrollYSettingId(area, "TablePage", 'x'), "TablePage.x");

    KwApp_ScrollToY(area, 250, 0, nullptr);
    KwApp_PreserveScrollY(area, "ScrollTestPage", 0);
    EXPECT_EQ(KwFileLoadNumSetting("ScrollTestPage.", -1), 250);

    // Within 8 points of the end: the largest float, so a restore lands at the end.
    KwApp_ScrollToY(area, 895, 0, nullptr);
    KwApp_PreserveScrollY(area, "ScrollTestPage", 0);
    const float stored = KwFileLoadNumSetting("ScrollTestPage.", -1);
    EXPECT_EQ(stored, FLT_MAX);
    KwApp_ScrollToY(area, 0, 0, nullptr);
    KwApp_ScrollToY(area, std::min(stored, KwApp_GetScrollableArea(area).h), 0, nullptr);
    EXPECT_EQ(KwApp_GetScrollY(area), 900);

    // A name that would leave the settings folder is not stored.
    KwApp_PreserveScrollY(area, "../outside", 0);
    EXPECT_EQ(KwFileLoadNumSetting("../outside.", -1), -1);
}

TEST_F(KwAppScrollTest, FlashTwice)
{
    const auto flashes = [this] { return area->property("kwScrollBarFlashes").toInt(); };
    KwApp_FlashScrollBars(area, 0, 0);
    EXPECT_EQ(flashes(), 1);
    clock.Advance(0.19);
    EXPECT_EQ(flashes(), 1);
    clock.Advance(0.02); // t = 0 counts as 0.2 s
    EXPECT_EQ(flashes(), 2);

    KwApp_FlashScrollBars(area, KW_UNSET, 0.05);
    EXPECT_EQ(flashes(), 2);
    clock.Advance(0.04);
    EXPECT_EQ(flashes(), 2);
    clock.Advance(0.02);
    EXPECT_EQ(flashes(), 3);
    clock.Advance(0.21);
    EXPECT_EQ(flashes(), 4);

    // Neither bar shown: nothing.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    KwApp_FlashScrollBars(area, 0, 0);
    clock.Advance(0.3);
    EXPECT_EQ(flashes(), 4);
}
