// The widget that shows a layer tree.
#include "appkit/KwLayerView.h"

#include <gtest/gtest.h>

TEST(KwLayerView, RootFollowsTheWidgetAndRepaintsOnChanges)
{
    KwLayerView view;
    view.resize(80, 60);
    view.show();
    EXPECT_EQ(view.GetRootLayer()->GetFrame(), QRectF(0, 0, 80, 60));

    KwLayerRef box = KwLayer::Create();
    box->SetFrame(QRectF(10, 10, 20, 20));
    box->SetBackgroundColor(Qt::red);
    view.GetRootLayer()->AddSublayer(box);
    QImage picture = view.grab().toImage();
    EXPECT_EQ(picture.pixelColor(15, 15), QColor(Qt::red));
    EXPECT_EQ(view.LayerAt(QPointF(15, 15)), box.get());

    box->SetPosition(QPointF(60, 40));
    picture = view.grab().toImage();
    EXPECT_EQ(picture.pixelColor(60, 40), QColor(Qt::red));
    EXPECT_NE(picture.pixelColor(15, 15), QColor(Qt::red));
}

TEST(KwLayerView, TreeOutlivingTheViewStopsCallingIt)
{
    KwLayerRef kept;
    {
        KwLayerView view;
        kept = view.GetRootLayer();
    }
    kept->SetOpacity(0.5); // must not reach the destroyed widget
    SUCCEED();
}

// A view away from its window's corner: layers drawn through a picture of their own (opacity, shadow)
// land where plain ones do, across the whole view.
TEST(KwLayerView, GroupedLayersShowInAViewPlacedInItsWindow)
{
    QWidget window;
    window.resize(300, 120);
    QWidget plain(&window);
    plain.setGeometry(0, 0, 200, 120);
    KwLayerView view(&window);
    view.setGeometry(200, 20, 100, 100);
    window.show();

    KwLayerRef shadowed = KwLayer::Create();
    shadowed->SetFrame(QRectF(70, 60, 20, 20)); // past the window's 100 x 100 corner in window pixels
    shadowed->SetBackgroundColor(Qt::red);
    shadowed->SetShadowOpacity(0.5);
    shadowed->SetShadowOffset(QSizeF(2, 2));
    KwLayerRef faded = KwLayer::Create();
    faded->SetFrame(QRectF(10, 10, 20, 20));
    faded->SetBackgroundColor(Qt::blue);
    faded->SetOpacity(0.99);
    view.GetRootLayer()->AddSublayer(shadowed);
    view.GetRootLayer()->AddSublayer(faded);

    const QImage picture = window.grab().toImage();
    EXPECT_EQ(picture.pixelColor(200 + 75, 20 + 65).red(), 255);
    EXPECT_GT(picture.pixelColor(200 + 15, 20 + 15).blue(), 240);
    EXPECT_LT(picture.pixelColor(200 + 15, 20 + 15).red(), 16);
    // Nothing lands beyond the view's own place.
    EXPECT_NE(picture.pixelColor(15, 15), picture.pixelColor(200 + 15, 20 + 15));
}
