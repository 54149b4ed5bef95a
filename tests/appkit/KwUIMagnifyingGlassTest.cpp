// The loupe: where it sits over its point, the colour it picks, what it shows magnified, that its
// snapshots leave it out, and the process-wide "is up".
#include "appkit/KwUIMagnifyingGlass.h"

#include "appkit/KwViewProps.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Left of x = 100 orange, right of it teal, with a one-point white dot at (100, 120).
class TwoColourView : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, 100, height()), QColor(240, 140, 20));
        painter.fillRect(QRect(100, 0, width() - 100, height()), QColor(20, 150, 160));
        painter.fillRect(QRect(100, 120, 1, 1), Qt::white);
    }
};

const QColor kOrange(240, 140, 20), kTeal(20, 150, 160);

class KwUIMagnifyingGlassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<TwoColourView>();
        view->resize(300, 240);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    std::unique_ptr<TwoColourView> view;
};

TEST_F(KwUIMagnifyingGlassTest, SitsAboveItsPointAndPicksTheColourUnderItsCentre)
{
    EXPECT_FALSE(KwUIMagnifyingGlass::IsAnyUp());
    auto* glass = new KwUIMagnifyingGlass(view.get());
    EXPECT_FALSE(glass->IsUp());
    EXPECT_FALSE(KwUIMagnifyingGlass::IsAnyUp());
    EXPECT_EQ(KwUIMagnifyingGlass::Shared(), glass);
    glass->SetBorderThickness(0.5);
    glass->SetInnerBorderThickness(1);
    glass->ShowGlow();
    glass->ShowColorPreview(true);
    glass->SetMagnificationFactor(3);
    glass->UpdateCanvas();

    constexpr double rise = KwUIMagnifyingGlass::kRiseAbovePoint;
    glass->SetPosition(QPointF(100.5, 120.5 + rise));
    EXPECT_TRUE(glass->IsUp());
    EXPECT_TRUE(KwUIMagnifyingGlass::IsAnyUp());
    EXPECT_EQ(glass->GetView(), glass);
    const QRectF frame = KwViewProps::Frame(glass);
    EXPECT_DOUBLE_EQ(frame.center().x(), 100.5);
    EXPECT_DOUBLE_EQ(frame.center().y(), 120.5);
    EXPECT_EQ(glass->GetCentre(), QPointF(100.5, 120.5));
    EXPECT_EQ(glass->GetPickedColor(), QColor(Qt::white)) << "the dot under the centre, not under the point";

    glass->SetPosition(QPointF(60, 200 + rise)); // the point below the view, the centre over it
    EXPECT_EQ(glass->GetPickedColor(), kOrange);
    glass->SetPosition(QPointF(299, rise));
    EXPECT_EQ(glass->GetPickedColor(), kTeal);
    glass->SetPosition(QPointF(300, 10 + rise)); // the centre outside the view
    EXPECT_FALSE(glass->GetPickedColor().isValid());

    glass->Hide();
    EXPECT_FALSE(KwUIMagnifyingGlass::IsAnyUp());
    delete glass;
    EXPECT_EQ(KwUIMagnifyingGlass::Shared(), nullptr);
}

TEST_F(KwUIMagnifyingGlassTest, ShowsTheSnapshotMagnifiedWithoutItself)
{
    auto* glass = new KwUIMagnifyingGlass(view.get());
    glass->SetBorderThickness(0.5);
    glass->SetInnerBorderThickness(1);
    glass->ShowGlow();
    glass->ShowColorPreview(true);
    glass->SetMagnificationFactor(3);
    glass->SetPosition(QPointF(100, 120 + KwUIMagnifyingGlass::kRiseAbovePoint));
    glass->UpdateCanvas(); // taken while the loupe is up over the dot
    EXPECT_EQ(glass->GetPickedColor(), QColor(Qt::white));
    const QImage& snapshot = glass->GetSnapshot();
    EXPECT_EQ(KwUIMagnifyingGlass::PixelAt(snapshot, QPointF(130, 125)), kTeal); // under the loupe
    EXPECT_EQ(KwUIMagnifyingGlass::PixelAt(snapshot, QPointF(70, 125)), kOrange);

    const QImage shot = glass->grab().toImage();
    if (const char* out = std::getenv("TESSARO_TEST_SHOT")) shot.save(QString::fromLocal8Bit(out));
    const double ratio = shot.devicePixelRatio();
    const auto probe = [&](double x, double y) { return shot.pixelColor(int(x * ratio), int(y * ratio)); };
    const double c = KwUIMagnifyingGlass::kDiameter / 2 + KwUIMagnifyingGlass::kGlowWidth;
    // Three points of the loupe per point of the view: 15 points left of the centre shows the view 5
    // points left of the dot (orange), 15 right shows teal; the colour ring near the edge is the dot's.
    EXPECT_EQ(probe(c - 15, c), kOrange);
    EXPECT_EQ(probe(c + 15, c + 10), kTeal);
    EXPECT_EQ(probe(c + 0.8, c + 0.8), QColor(Qt::white));
    EXPECT_EQ(probe(c, c + KwUIMagnifyingGlass::kDiameter / 2 - 4), QColor(Qt::white));
    EXPECT_EQ(probe(1, 1).alpha(), 0); // outside the glow
    delete glass;
}

} // namespace

namespace {

// A canvas as the loupe sees it: a layer tree of 200 x 200 at (50, 40) in its window, holding one layer
// of a colour; the window is shown.
struct CanvasInAWindow
{
    CanvasInAWindow(QSize windowSize, QRectF layerFrame, QColor colour)
    {
        host.resize(windowSize);
        canvas = new KwLayerView(&host);
        canvas->setGeometry(50, 40, 200, 200);
        KwLayerRef layer = KwLayer::Create();
        layer->SetFrame(layerFrame);
        layer->SetBackgroundColor(colour);
        canvas->GetRootLayer()->AddSublayer(layer);
        host.show();
    }
    QWidget host;
    KwLayerView* canvas = nullptr;
};

// A half-transparent red square on nothing.
TEST(KwUIMagnifyingGlassSource, PicksFromTheCanvasPictureUnpremultipliedAndNothingOffIt)
{
    CanvasInAWindow window(QSize(400, 300), QRectF(20, 20, 100, 100), QColor(200, 100, 50, 128));
    QWidget& host = window.host;
    KwLayerView* canvas = window.canvas;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    auto* glass = new KwUIMagnifyingGlass(&host);
    glass->SetPictureSource(canvas);
    glass->UpdateCanvas();
    // The centre in the host's coordinates: (50 + 60, 40 + 60) lies on the square.
    constexpr double rise = KwUIMagnifyingGlass::kRiseAbovePoint;
    glass->SetPosition(QPointF(110.5, 100.5 + rise));
    const QColor picked = glass->GetPickedColor();
    ASSERT_TRUE(picked.isValid());
    EXPECT_NEAR(picked.red(), 200, 2);
    EXPECT_NEAR(picked.green(), 100, 2);
    EXPECT_NEAR(picked.blue(), 50, 2);
    EXPECT_NEAR(picked.alpha(), 128, 2);
    EXPECT_LE(glass->GetSnapshot().width(), 64) << "only the area under the loupe is drawn";
    // Beside the square nothing is drawn, and off the canvas there is nothing to pick.
    glass->SetPosition(QPointF(240.5, 220.5 + rise));
    EXPECT_FALSE(glass->GetPickedColor().isValid());
    glass->SetPosition(QPointF(320.5, 100.5 + rise));
    EXPECT_FALSE(glass->GetPickedColor().isValid());
    delete glass;
}

// The pointer below the photo with the loupe's centre still over it: the loupe shows the photo and picks
// its colour; only where nothing is drawn does its grey show.
TEST(KwUIMagnifyingGlassSource, ShowsThePhotoUnderItsCentreWhenThePointerLeavesIt)
{
    CanvasInAWindow window(QSize(400, 320), QRectF(0, 0, 200, 200), QColor(30, 160, 90));
    QWidget& host = window.host;
    KwLayerView* canvas = window.canvas;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    auto* glass = new KwUIMagnifyingGlass(&host);
    glass->SetPictureSource(canvas);
    glass->SetMagnificationFactor(3);
    glass->UpdateCanvas();
    // The photo ends at y 240; the pointer rests 20 below it, the loupe's centre 28 above that end.
    glass->SetPosition(QPointF(150, 260));
    EXPECT_EQ(glass->GetPickedColor(), QColor(30, 160, 90));
    const QImage shot = glass->grab().toImage();
    const double ratio = shot.devicePixelRatio();
    const double c = KwUIMagnifyingGlass::kDiameter / 2 + KwUIMagnifyingGlass::kGlowWidth;
    const auto probe = [&](double x, double y) { return shot.pixelColor(int(x * ratio), int(y * ratio)); };
    EXPECT_EQ(probe(c - 12, c - 12), QColor(30, 160, 90)) << "the photo above the centre";
    EXPECT_EQ(probe(c + 12, c + 6), QColor(30, 160, 90)) << "the photo just below the centre";
    // 28 points of photo below the centre show 84 points down: the loupe's rim lies beyond, in grey.
    delete glass;
}

} // namespace
