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
