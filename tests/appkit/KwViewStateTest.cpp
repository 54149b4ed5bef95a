/*
 * Checks the helpers that change a view's frame, colour, visibility and enabled look, and the one
 * that takes snapshots of views. A typical test starts a change, moves the fixture's clock forward
 * by hand and reads the view midway and after the end, so no real time passes for the animation.
 * Whether a change animates also depends on facts about the page, which tests replace with fakes.
 * Those fakes and the skin are shared state, so each test's end puts the defaults back.
 */
#include "AnimationTestFixture.h"
#include "support/InterfaceGlobals.h"

#include "appkit/KwAppPageFacts.h"
#include "appkit/KwSkin.h"
#include "appkit/KwViewProps.h"
#include "appkit/KwViewState.h"
#include "core/KwAppColor.h"
#include "core/KwDefs.h"
#include "support/FakePageFacts.h"

#include <QtGui/QAction>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

namespace {

constexpr float kUnsetAlpha = float(KW_UNSET);

class ViewStateTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        // The animated cases need a view in a shown window; ShowViewAtOnceOrFaded covers the other
        // case, where the change happens at once.
        window->show();
    }
    void TearDown() override
    {
        // Installed fakes can hold lambdas that refer to a test's local variables, so they are
        // taken out before the fixture's own objects go.
        KwAppPageFacts::InstallDefaults();
        KwSkin::ResetForTesting();
        AnimationTest::TearDown();
    }
};

} // namespace

TEST_F(ViewStateTest, Visibility)
{
    QWidget* parent = Child({0, 0, 100, 100});
    QWidget* view = Child({0, 0, 10, 10}, parent);
    EXPECT_TRUE(KwApp_IsViewVisible(view));
    // An ancestor's alpha counts for the child. The limit lies between these two values: 0.005
    // hides the child, while 0.01 still counts as visible.
    KwViewProps::ApplyAlpha(parent, 0.005f);
    EXPECT_FALSE(KwApp_IsViewVisible(view));
    KwViewProps::ApplyAlpha(parent, 0.01f);
    EXPECT_TRUE(KwApp_IsViewVisible(view));
    // One empty side is enough to make a view invisible, even with a height of 10.
    view->resize(0, 10);
    EXPECT_FALSE(KwApp_IsViewVisible(view));
    view->resize(10, 10);
    parent->hide();
    EXPECT_FALSE(KwApp_IsViewVisible(view));
    QWidget loose;
    loose.resize(10, 10);
    EXPECT_FALSE(KwApp_IsViewVisible(&loose)); // never shown
    EXPECT_FALSE(KwApp_IsViewVisible(nullptr));
}

TEST_F(ViewStateTest, SetViewFrame)
{
    QWidget* view = Child({10, 10, 100, 100});
    // Setting the frame the view already has reports false and starts no animation, so callers can
    // tell whether anything changed.
    EXPECT_FALSE(KwApp_SetViewFrame(view, {10, 10, 100, 100}, -1, false));
    EXPECT_FALSE(KwApp_DoesViewAnimate(view, nullptr));
    EXPECT_FALSE(KwApp_SetViewFrame(nullptr, {0, 0, 1, 1}, -1, false));

    // Shrinking: start level 5, finish level 2 (the ease-out row): more than half way at half time.
    EXPECT_TRUE(KwApp_SetViewFrame(view, {10, 10, 0, 100}, -1, false));
    clock.Advance(0.155);
    EXPECT_LT(view->width(), 40);
    clock.Advance(0.2);
    EXPECT_EQ(view->width(), 0);
    // Growing: 2 then 5 (ease-in): less than half way at half time.
    EXPECT_TRUE(KwApp_SetViewFrame(view, {10, 10, 100, 100}, -1, false));
    clock.Advance(0.155);
    EXPECT_LT(view->width(), 40);
    clock.Advance(0.2);
    EXPECT_EQ(view->width(), 100);

    // A page that is not up changes at once.
    FakePageFacts facts;
    // This fact overrides the duration of 1.0 and the animation asked for below: the new frame is
    // in place when the call returns.
    facts.isPageUp = [](const QWidget*) { return false; };
    FakePageFacts::Install(facts);
    {
        InterfaceGlobals globals;
        globals.SetScreenScale(2);
        // With scale 2 the grid step is 0.5. The left edge 0.4 goes down to 0 and the right edge,
        // 0.4 plus 50.2 or 50.6, goes up to 51, so the edges are aligned and not the width by
        // itself.
        EXPECT_TRUE(KwApp_SetViewFrame(view, {0.4f, 0, 50.2f, 50}, 1.0, true));
    }
    EXPECT_EQ(KwViewProps::Frame(view), QRectF(0, 0, 51, 50)); // aligned to the half-point grid
    EXPECT_FALSE(KwApp_DoesViewAnimate(view, nullptr));
}

TEST_F(ViewStateTest, SetViewColor)
{
    QWidget* view = Child({0, 0, 10, 10});
    EXPECT_TRUE(KwApp_SetViewColor(view, Qt::red, 0));
    EXPECT_EQ(KwViewProps::BackgroundColor(view), QColor(Qt::red));
    // The same red built another way is no change. Duration 0 above sets the colour at once, while
    // -1 below takes the default duration, which is over within 0.4 s.
    EXPECT_FALSE(KwApp_SetViewColor(view, QColor(255, 0, 0), -1));
    EXPECT_TRUE(KwApp_SetViewColor(view, Qt::blue, -1));
    clock.Advance(0.2);
    EXPECT_NE(KwViewProps::BackgroundColor(view), QColor(Qt::blue));
    clock.Advance(0.2);
    EXPECT_EQ(KwViewProps::BackgroundColor(view), QColor(Qt::blue));
}

TEST_F(ViewStateTest, ShowBarItems)
{
    KwApp_DefaultSkinColor("SKIN_COLOR_TINT", KwApp_GetBlueTintColor());
    QAction item;
    // A bar item is a QAction and has no alpha, so hiding it means disabling it and giving it a
    // clear tint. Showing it, also with -1, brings back the skin's tint set above.
    KwApp_ShowView(&item, 0, -1);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(item.property("kwTintColor").value<QColor>(), KwApp_GetClearColor());
    KwApp_ShowView(&item, -1, -1);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.property("kwTintColor").value<QColor>(), KwApp_GetBlueTintColor());
}

TEST_F(ViewStateTest, ShowViewAtOnceOrFaded)
{
    QWidget loose;
    KwApp_ShowView(&loose, 0.5f, 1.0); // not in a shown window
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(&loose), 0.5f);

    QWidget* view = Child({50, 50, 40, 40});
    FakePageFacts facts;
    facts.isPresentingPage = [](const QWidget*) { return true; };
    FakePageFacts::Install(facts);
    // While the page is being presented, the default duration does not fade: the view is hidden as
    // soon as the call returns.
    KwApp_ShowView(view, 0, -1);
    EXPECT_TRUE(view->isHidden());
    KwAppPageFacts::InstallDefaults();

    // Shown with a fade from alpha 0.
    KwApp_ShowView(view, 1, -1);
    EXPECT_FALSE(view->isHidden());
    // The view is unhidden first with alpha 0 and then fades in, so it does not flash at full
    // strength.
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(view), 0);
    clock.Advance(0.35);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(view), 1);

    // Hiding ends hidden even when the fade is cut short.
    KwApp_ShowView(view, 0, 1.0);
    clock.Advance(0.3);
    // The view stays unhidden during the fade, or nothing of it would be seen; it becomes hidden
    // only when the animation ends or is cancelled.
    EXPECT_FALSE(view->isHidden());
    KwApp_CancelViewAnimation(view, nullptr);
    EXPECT_TRUE(view->isHidden());
}

TEST_F(ViewStateTest, SmallSquareButtonAtTheLeftEdgeSlides)
{
    auto* button = new QPushButton(window.get());
    button->setGeometry(2, 10, 22, 22);
    KwApp_ShowView(button, 0, 0);
    EXPECT_TRUE(button->isHidden());
    KwApp_ShowView(button, 1, -1);
    EXPECT_FALSE(button->isHidden());
    // The slide from the left starts outside the edge.
    EXPECT_LT(button->x(), 0);
    EXPECT_TRUE(KwApp_DoesViewAnimate(button, "position"));
    clock.Advance(0.4);
    // The button comes to rest at -4 and not at the 2 it was placed at.
    EXPECT_EQ(button->x(), -4);
}

TEST_F(ViewStateTest, EnableViewLooks)
{
    auto* field = new QLineEdit(window.get());
    KwViewProps::ApplyTextColor(field, Qt::black);
    KwApp_EnableView(field, false, false);
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(KwApp_IsViewInteractive(field));
    // The disabled look is in the text colour's alpha, 0.4, and enabling must bring it back to 1.
    EXPECT_NEAR(KwViewProps::TextColor(field).alphaF(), 0.4, 0.01);
    KwApp_EnableView(field, true, true); // visible: over 0.25 s
    clock.Advance(0.3);
    EXPECT_TRUE(field->isEnabled());
    EXPECT_NEAR(KwViewProps::TextColor(field).alphaF(), 1, 0.01);

    // A control inside a dimmed cell keeps its enabled look but takes no input.
    QWidget* cell = Child({0, 0, 100, 40});
    auto* button = new QPushButton(cell);
    KwViewProps::ApplyAlpha(cell, 0.4f);
    FakePageFacts facts;
    // Answers with the cell for the cell itself and for views inside it, and with null for others,
    // as a real table lookup would.
    facts.parentTableCell = [cell](const QWidget* v) -> QWidget* {
        return v && (v == cell || cell->isAncestorOf(v)) ? cell : nullptr;
    };
    FakePageFacts::Install(facts);
    KwApp_EnableView(button, false, false);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(KwApp_IsViewInteractive(button));

    // The cell itself dims its content.
    auto* content = new QWidget(cell);
    // Lowering moves this view to the front of the cell's child list, ahead of the button, so that
    // first() below finds it.
    content->lower();
    // The cell's own alpha goes back to 1, so that the dimming measured next comes from this call
    // alone.
    KwViewProps::ApplyAlpha(cell, 1);
    KwApp_EnableView(cell, false, false);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(cell->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).first()),
                    0.42f);

    QAction item;
    KwApp_EnableView(&item, false, true);
    EXPECT_FALSE(item.isEnabled());
}

TEST_F(ViewStateTest, SnapshotTakesTheVisibleRows)
{
    EXPECT_TRUE(KwApp_SnapshotUIView(nullptr, false, nullptr).isNull());
    QWidget* empty = Child({0, 0, 0, 10});
    // A width of 0 leaves nothing to draw, so the result is a null image, as for a null view.
    EXPECT_TRUE(KwApp_SnapshotUIView(empty, false, nullptr).isNull());

    auto* list = new QListWidget(window.get());
    list->setGeometry(0, 0, 200, 100);
    for (int i = 0; i < 50; i++) {
        auto* item = new QListWidgetItem(QStringLiteral("Row %1").arg(i), list);
        item->setBackground(i < 10 ? QColor(Qt::red) : QColor(Qt::green));
    }
    // With row 40 at the top, the rows in view are green. A snapshot that started at the top of
    // the content would show red.
    list->scrollToItem(list->item(40), QAbstractItemView::PositionAtTop);
    const QImage shot = KwApp_SnapshotUIView(list, false, nullptr);
    ASSERT_EQ(shot.size(), QSize(200, 100));
    EXPECT_EQ(shot.pixelColor(100, 50), QColor(Qt::green)); // not the red rows at the top of the content

    // At the screen scale, clipped.
    const KwGRect clip{0, 0, 50, 50};
    QImage sharp;
    {
        InterfaceGlobals globals;
        globals.SetScreenScale(2);
        sharp = KwApp_SnapshotUIView(list, true, &clip);
    }
    // The clip does not shrink the image: 200 by 100 at scale 2 gives 400 by 200. Pixel (300, 150)
    // is point (150, 75), outside the clip and so transparent, while (20, 20) is point (10, 10),
    // inside it.
    ASSERT_EQ(sharp.size(), QSize(400, 200));
    EXPECT_EQ(sharp.pixelColor(300, 150).alpha(), 0);
    EXPECT_NE(sharp.pixelColor(20, 20).alpha(), 0);
}
