// Bars of a navigation stack and bar button items.
#include "appkit/KwBarHelpers.h"
#include "appkit/KwApp.h"
#include "appkit/KwNavPage.h"
#include "appkit/KwPage.h"
#include "appkit/KwViewProps.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <memory>

namespace {

// A square of the colour, with a clear margin when asked.
QIcon Swatch(const QColor& color, int margin = 0)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(margin, margin, 16 - 2 * margin, 16 - 2 * margin), color);
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

class KwBarHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nav = std::make_unique<KwNavPage>();
        nav->resize(400, 300);
        page = new KwPage;
        page->SetPageTitle("Top");
        nav->PushPage(page, false);
        nav->show();
        gRootPage = nav.get();
        gIsLandscape = false;
    }
    void TearDown() override
    {
        gRootPage = nullptr;
        gIsLandscape = false;
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<KwNavPage> nav;
    KwPage* page = nullptr;
};

} // namespace

TEST_F(KwBarHelpersTest, FindsTheStackAndItsBars)
{
    EXPECT_EQ(GetParentNavPage(page), nav.get());
    EXPECT_EQ(GetParentNavPage(nav.get()), nav.get());
    EXPECT_EQ(GetParentNavPage(nullptr), nav.get()); // the top page's
    auto* inner = new QWidget(page);
    auto* child = new KwPage(inner);
    EXPECT_EQ(GetParentNavPage(child), nav.get());
    KwPage loose;
    EXPECT_EQ(GetParentNavPage(&loose), nullptr);
    EXPECT_EQ(KwApp_GetNavBar(page), nav->GetBar());

    EXPECT_EQ(KwApp_ShowNavBar(page, false, true), nav->GetBar());
    EXPECT_TRUE(nav->GetBar()->isHidden());
    EXPECT_TRUE(KwApp_HideNavBar(page, true, false)); // hidden before and after
    EXPECT_FALSE(KwApp_HideNavBar(page, false, false));
    EXPECT_FALSE(nav->GetBar()->isHidden());
    EXPECT_EQ(KwApp_ShowNavBar(&loose, true, false), nullptr);
}

TEST_F(KwBarHelpersTest, ToolbarShowsTheTopPagesItemsAsTemplates)
{
    QAction coloured(Swatch(Qt::red, 2), "Red");
    page->SetToolbarItems({&coloured});
    EXPECT_TRUE(nav->GetToolBar()->isHidden());
    QToolBar* toolbar = KwApp_ShowToolBar(page, true, false);
    ASSERT_EQ(toolbar, nav->GetToolBar());
    EXPECT_FALSE(toolbar->isHidden());
    EXPECT_TRUE(toolbar->actions().contains(&coloured));
    // The picture is now a template in the pen colour (white without the asset colour).
    EXPECT_TRUE(coloured.property("kwTemplateImage").toBool());
    const QImage shown = coloured.icon().pixmap(16, 16).toImage();
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0);

    EXPECT_FALSE(KwApp_HideToolBar(page, true, false)); // it was shown before
    EXPECT_TRUE(toolbar->isHidden());
    EXPECT_TRUE(KwApp_HideToolBar(page, true, false));
}

TEST_F(KwBarHelpersTest, LiveButtonIsMadeOnceAndRunsItsActions)
{
    QAction item(Swatch(Qt::blue), "Blue");
    int triggered = 0, downs = 0, ups = 0;
    QObject::connect(&item, &QAction::triggered, [&triggered] { triggered++; });
    QToolButton* button = KwApp_MakeBarButtonLive(
        &item, [&downs] { downs++; }, [&ups] { ups++; }, true);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(KwApp_MakeBarButtonLive(
                  &item, [&downs] { downs++; }, {}, false),
              button);
    EXPECT_EQ(KwApp_GetBarButtonCustomView(&item), button);
    EXPECT_EQ(KwViewProps::Tag(button), KW_LIVE_BAR_BUTTON_TAG);
    EXPECT_EQ(button->size(), QSize(26, 26)); // portrait, item width 0

    page->SetToolbarItems({&item});
    KwApp_ShowToolBar(page, true, false);
    EXPECT_EQ(button->window(), nav.get());
    QTest::qWait(10);

    // Release inside: down, up and the item's action.
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(triggered, 1);
    // Release outside: down and up only.
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(ups, 2);
    EXPECT_EQ(triggered, 1);

    // The bar is filled again: the item keeps its button.
    page->SetToolbarItems({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(KwApp_GetBarButtonCustomView(&item), button);
    page->SetToolbarItems({&item});
    EXPECT_EQ(button->window(), nav.get());

    // Landscape: width 30 gives 30 x 18.
    gIsLandscape = true;
    QAction wide("Wide");
    wide.setProperty("kwItemWidth", 30);
    EXPECT_EQ(KwApp_MakeBarButtonLive(&wide, {}, {}, false)->size(), QSize(30, 18));

    QToolButton* selectable = KwApp_MakeBarButtonSelectable(&item, QString(), false, true);
    EXPECT_EQ(selectable, button);
    EXPECT_TRUE(button->isChecked());
}

TEST_F(KwBarHelpersTest, ComparingItems)
{
    QAction red1(Swatch(Qt::red), "A"), red2(Swatch(Qt::red), "A"), blue(Swatch(Qt::blue), "A");
    QAction renamed(Swatch(Qt::red), "B"), untitled(Swatch(Qt::red), "");
    EXPECT_TRUE(KwApp_AreBarButtonsEqual(&red1, &red1));
    EXPECT_TRUE(KwApp_AreBarButtonsEqual(&red1, &red2));
    EXPECT_FALSE(KwApp_AreBarButtonsEqual(&red1, &blue));
    EXPECT_FALSE(KwApp_AreBarButtonsEqual(&red1, &renamed));
    EXPECT_TRUE(KwApp_AreBarButtonsEqual(&red1, &untitled)); // one title only: the pictures decide
    EXPECT_FALSE(KwApp_AreBarButtonsEqual(&red1, nullptr));
    red2.setProperty("kwItemStyle", 2);
    EXPECT_FALSE(KwApp_AreBarButtonsEqual(&red1, &red2));

    // Items without a picture are compared by how a bar draws them.
    QAction text1("Edit"), text2("Edit");
    EXPECT_FALSE(GetBarButtonImage(&text1).isNull());
    EXPECT_TRUE(KwApp_AreBarButtonsEqual(&text1, &text2));

    const QList<QAction*> empty, one{&red1}, same{&untitled}, two{&red1, &blue};
    EXPECT_TRUE(KwApp_AreBarButtonSetsEqual(&empty, nullptr));
    EXPECT_FALSE(KwApp_AreBarButtonSetsEqual(&one, nullptr));
    EXPECT_TRUE(KwApp_AreBarButtonSetsEqual(&one, &same));
    EXPECT_FALSE(KwApp_AreBarButtonSetsEqual(&one, &two));
}

// Live and selectable buttons on a page's toolbar survive the stack's refreshes: another page pushed
// and popped, the bar filled again, the same item on two pages, the items of a page that went away.
TEST_F(KwBarHelpersTest, LiveButtonsOnTheToolbarSurviveNavigationRefreshes)
{
    auto* live = new QAction(Swatch(Qt::blue), "Live", page);
    auto* chosen = new QAction(Swatch(Qt::red), "Chosen", page);
    QToolButton* liveButton = KwApp_MakeBarButtonLive(live, {}, {}, true);
    QToolButton* chosenButton = KwApp_MakeBarButtonSelectable(chosen, QString(), false, true);
    page->SetToolbarItems({live, chosen});
    KwApp_ShowToolBar(page, true, false);
    page->SetBarItems({}, {live});

    for (int round = 0; round < 3; ++round) {
        auto* second = new KwPage; // freed when popped
        second->SetToolbarItems({chosen});
        nav->PushPage(second, false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(chosenButton->window(), nav.get());
        nav->PopPage(false);
        nav->RefreshBar();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(KwApp_MakeBarButtonSelectable(chosen, QString(), false, round % 2 == 0), chosenButton);
        EXPECT_EQ(KwApp_GetBarButtonCustomView(live), liveButton);
        EXPECT_EQ(liveButton->window(), nav.get());
    }
    // The page goes with its items and their buttons; the stack refreshes after.
    auto* other = new KwPage;
    nav->SetPages({other}, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    nav->RefreshBar();
    EXPECT_EQ(nav->GetTopPage(), other);
}
