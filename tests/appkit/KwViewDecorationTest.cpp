// View decorations: borders, edge lines, corners, shadows, the shadow wrapper, blur and fade mask, and
// how the view shows them.
#include "appkit/KwViewDecoration.h"
#include "appkit/KwAppAnimation.h"
#include "appkit/KwAppLayers.h"
#include "appkit/KwViewDecorationEffect.h"
#include "appkit/KwViewProps.h"
#include "appkit/KwViewTree.h"

#include "core/KwDefs.h"
#include "platform/KwGradientLayer.h"
#include "platform/KwShapeLayer.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <memory>

namespace {

// Each test gets a fresh white 300 by 400 window and puts its views into it, then reads back
// either the layer's values or the pixels of a grab. Layer checks show what a call stored; pixel
// checks show that the stored value reaches the screen.
class KwViewDecorationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(300, 400);
        // The pixel tests compare clipped corners, faded edges and untouched ground with this
        // white, so another colour here would break them.
        KwViewProps::ApplyBackgroundColor(window.get(), Qt::white);
    }
    void TearDown() override
    {
        window.reset();
        // No event loop runs between tests, so objects handed to deleteLater would live on into
        // the next test unless their deletion events are delivered here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The parent owns the new view, so callers keep a plain pointer that ends with the window. The
    // explicit show() matters for views added after the window is already visible, since Qt leaves
    // such children hidden.
    QWidget* Child(const QRect& frame, QWidget* parent = nullptr)
    {
        auto* child = new QWidget(parent ? parent : window.get());
        child->setGeometry(frame);
        child->show();
        return child;
    }
    // Grabbing paints the window with its children and their graphics effects. The tests read
    // pixels at widget coordinates, which match only at a device pixel ratio of 1.
    QImage Grab()
    {
        window->show();
        return window->grab().toImage();
    }
    // Counts duplicates, which a lookup by name would not reveal. Only the view's immediate
    // sublayers are looked at, and each comparison adds 0 or 1.
    int DirectSublayersNamed(QWidget* view, const QString& name)
    {
        int count = 0;
        for (const KwLayerRef& sub : KwApp_GetViewLayer(view)->GetSublayers())
            count += sub->GetName() == name;
        return count;
    }

    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(KwViewDecorationTest, DefaultCornerRadiusFollowsHeightAndOpacity)
{
    struct Case
    {
        int height;
        bool opaque;
        float radius;
    };
    // The default radius does not simply grow with the height: 40 gives 4, but 300 gives 18 and
    // not 30. An opaque view without a radius gets 0.
    for (const Case& c : {Case{40, false, 4}, Case{300, false, 18}, Case{40, true, 0}}) {
        QWidget* view = Child(QRect(0, 0, 100, c.height));
        KwApp_SetViewOpaque(view, c.opaque);
        // The invalid colour and the two -1 values ask for defaults, so the radius read below is
        // the one the call worked out itself.
        KwApp_SetViewBorder(view, QColor(), -1, -1);
        const KwLayerRef layer = KwApp_GetViewLayer(view);
        EXPECT_FLOAT_EQ(layer->GetCornerRadius(), c.radius) << c.height << " " << c.opaque;
        EXPECT_TRUE(layer->GetMasksToBounds());
    }
    // An opaque view whose layer already has a radius keeps it.
    QWidget* opaque = Child(QRect(0, 0, 100, 40));
    KwApp_SetViewOpaque(opaque, true);
    // The radius has to be set before the border call. The -1 passed there then finds 7 on the
    // layer and leaves it, where the opaque case above had none and ended at 0.
    KwApp_GetViewLayer(opaque)->SetCornerRadius(7);
    KwApp_SetViewBorder(opaque, Qt::red, 2, -1);
    EXPECT_FLOAT_EQ(KwApp_GetViewLayer(opaque)->GetCornerRadius(), 7);
}

TEST_F(KwViewDecorationTest, BorderWidthDefaultsAndRemoval)
{
    QWidget* view = Child(QRect(10, 10, 100, 40));
    // With no border present, width -1 becomes 1, while the radius of 5 is given outright.
    KwApp_SetViewBorder(view, Qt::red, -1, 5);
    const KwLayerRef layer = KwApp_GetViewLayer(view);
    EXPECT_FLOAT_EQ(layer->GetBorderWidth(), 1);
    KwApp_SetViewBorder(view, Qt::red, 3, 5);
    // Only the colour changes here: -1 for width and radius means keep what the layer has, 3 and
    // 5.
    KwApp_SetViewBorder(view, Qt::blue, -1, -1);
    EXPECT_FLOAT_EQ(layer->GetBorderWidth(), 3); // the present width above 1 stays
    EXPECT_FLOAT_EQ(layer->GetCornerRadius(), 5);
    EXPECT_EQ(layer->GetBorderColor(), QColor(Qt::blue));

    // A negative width: one dashed outline however often, the solid border left alone.
    KwApp_SetViewBorder(view, Qt::green, -2, -1);
    KwApp_SetViewBorder(view, Qt::green, -2, -1);
    EXPECT_EQ(DirectSublayersNamed(view, "DASHED-BORDER"), 1);
    auto* dashed = dynamic_cast<KwShapeLayer*>(KwApp_GetTaggedViewCALayer(view, "DASHED-BORDER", false));
    ASSERT_NE(dashed, nullptr);
    EXPECT_EQ(dashed->GetLineDashPattern(), QList<qreal>({2, 4}));
    // The outline is 1 wide although the call passed -2, so the number given is not taken as the
    // line width.
    EXPECT_EQ(dashed->GetLineWidth(), 1);
    EXPECT_EQ(dashed->GetStrokeColor(), QColor(Qt::green));
    EXPECT_FLOAT_EQ(layer->GetBorderWidth(), 3);

    // Width 0 clears the border and the dashed outline; corners and clipping stay.
    KwApp_SetViewBorder(view, QColor(), 0, -1);
    EXPECT_EQ(layer->GetBorderWidth(), 0);
    EXPECT_EQ(layer->GetBorderColor().alpha(), 0);
    EXPECT_EQ(DirectSublayersNamed(view, "DASHED-BORDER"), 0);
    EXPECT_FLOAT_EQ(layer->GetCornerRadius(), 5);
    EXPECT_TRUE(layer->GetMasksToBounds());

    QWidget* copy = Child(QRect(0, 0, 50, 50));
    KwApp_SetViewBorder(view, Qt::red, 2, 6);
    // The copy is 50 high and had no decoration, so a radius of 6 can only come from the other
    // view and not from the default for its height.
    KwApp_SetViewSameBorder(copy, view);
    EXPECT_EQ(KwApp_GetViewLayer(copy)->GetBorderColor(), QColor(Qt::red));
    EXPECT_FLOAT_EQ(KwApp_GetViewLayer(copy)->GetCornerRadius(), 6);
    EXPECT_TRUE(KwApp_GetViewLayer(copy)->GetMasksToBounds());
}

TEST_F(KwViewDecorationTest, ShadowDefaultsAndRemoval)
{
    QWidget* view = Child(QRect(50, 50, 60, 60));
    const KwLayerRef layer = KwApp_GetViewLayer(view);
    // Radius, colour and opacity are all left to their defaults here, which gives 6, black and
    // 0.7. The offset has no default value in this call and is stored as passed.
    KwApp_SetViewShadow(view, -1, QColor(), -1, {0, 2});
    EXPECT_FLOAT_EQ(layer->GetShadowRadius(), 6);
    EXPECT_FLOAT_EQ(layer->GetShadowOpacity(), 0.7);
    EXPECT_EQ(layer->GetShadowColor(), QColor(Qt::black));
    EXPECT_EQ(layer->GetShadowOffset(), QSizeF(0, 2));
    // A shadow falls outside the bounds, where clipping would cut it off, so setting one has to
    // switch clipping off.
    EXPECT_FALSE(layer->GetMasksToBounds());
    // A given colour, here with alpha 128, gets the default opacity 1.0, where the call without a
    // colour got 0.7.
    KwApp_SetViewShadow(view, 4, QColor(0, 0, 0, 128), -1, {0, 0});
    EXPECT_FLOAT_EQ(layer->GetShadowOpacity(), 1.0);
    // Radius 0 takes the shadow away, and clipping comes back on. Code that removes a shadow must
    // therefore expect a clipping layer afterwards.
    KwApp_SetViewShadow(view, 0, QColor(), -1, {0, 0});
    EXPECT_EQ(layer->GetShadowOpacity(), 0);
    EXPECT_EQ(layer->GetShadowRadius(), 0);
    EXPECT_TRUE(layer->GetMasksToBounds());
}

TEST_F(KwViewDecorationTest, EdgeLinesLieOutsideTheEdgesAndFollowTheMask)
{
    QWidget* view = Child(QRect(100, 100, 80, 40));
    // The mask 15 selects all four edges; the next arguments are the colour, a width of 3 and a
    // radius left at its default.
    KwApp_SetViewBorderLayers(view, 15, Qt::red, 3, -1);
    // An absent line yields a null rectangle, so a failed lookup shows up as a failed comparison
    // and not as a crash.
    const auto frameOf = [view](const char* name) {
        KwLayer* layer = KwApp_GetTaggedViewCALayer(view, name, false);
        return layer ? layer->GetFrame() : QRectF();
    };
    // Frames are in the view's own coordinates. With a size of 80 by 40 and a width of 3, the top
    // line starts at y -3 and ends at 0, and the right line starts at x 80.
    EXPECT_EQ(frameOf("TOP-BORDER"), QRectF(0, -3, 80, 3));
    EXPECT_EQ(frameOf("BOTTOM-BORDER"), QRectF(0, 40, 80, 3));
    EXPECT_EQ(frameOf("LEFT-BORDER"), QRectF(-3, 0, 3, 40));
    EXPECT_EQ(frameOf("RIGHT-BORDER"), QRectF(80, 0, 3, 40));
    EXPECT_FALSE(KwApp_GetViewLayer(view)->GetMasksToBounds());

    // The lines show outside the view, on its parent.
    const QImage shot = Grab();
    // In window coordinates the view covers 100 to 179 across and 100 to 139 down. The top line
    // therefore fills rows 97 to 99 and the bottom one rows 140 to 142, so 98 and 141 are the
    // middle rows.
    EXPECT_EQ(shot.pixelColor(140, 98), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(140, 141), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(98, 120), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(181, 120), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(140, 120), QColor(Qt::white));

    // The mask states the whole wanted set and adds nothing to the earlier one: the three edges it
    // leaves out must lose their lines.
    KwApp_SetViewBorderLayers(view, KW_EDGE_TOP, Qt::red, 3, -1);
    EXPECT_FALSE(frameOf("TOP-BORDER").isNull());
    for (const char* gone : {"LEFT-BORDER", "RIGHT-BORDER", "BOTTOM-BORDER"})
        EXPECT_EQ(KwApp_GetTaggedViewCALayer(view, gone, true), nullptr) << gone;
}

TEST_F(KwViewDecorationTest, ViewShowsItsBorderCornersAndShadow)
{
    QWidget* view = Child(QRect(100, 100, 100, 100));
    KwViewProps::ApplyBackgroundColor(view, Qt::blue);
    // Row 101 lies inside the 4 wide border. Pixel (101, 101) is about 26 away from the corner's
    // centre at (120, 120), beyond the radius of 20, so the window's white shows there.
    KwApp_SetViewBorder(view, Qt::red, 4, 20);
    QImage shot = Grab();
    EXPECT_EQ(shot.pixelColor(150, 101), QColor(Qt::red));   // the border, inside the bounds
    EXPECT_EQ(shot.pixelColor(150, 150), QColor(Qt::blue));  // the view's own painting
    EXPECT_EQ(shot.pixelColor(101, 101), QColor(Qt::white)); // the clipped corner
    // The decoration is drawn by a graphics effect set on the view, and callers can recognise a
    // decorated view by that effect's type.
    EXPECT_NE(qobject_cast<KwViewDecorationEffect*>(view->graphicsEffect()), nullptr);

    // A shadow darkens the parent beside the view.
    KwApp_SetViewBorder(view, QColor(), 0, -1);
    KwApp_SetViewRounded(view, 0);
    KwApp_SetViewShadow(view, 6, Qt::black, 1, {0, 0});
    shot = Grab();
    // The view ends at row 199. Row 203 is close enough for a shadow of radius 6 to darken it,
    // while row 230 lies well out of reach and must stay pure white.
    EXPECT_LT(shot.pixelColor(150, 203).lightness(), 240);
    EXPECT_EQ(shot.pixelColor(150, 230), QColor(Qt::white));

    // With nothing left to show, the view draws itself again and its alpha goes back to an opacity effect.
    KwApp_SetViewShadow(view, 0, QColor(), -1, {0, 0});
    // Taking the shadow away turns clipping on again, as ShadowDefaultsAndRemoval expects, so it
    // is switched off here before the effect can be expected to go.
    KwApp_GetViewLayer(view)->SetMasksToBounds(false);
    EXPECT_EQ(view->graphicsEffect(), nullptr);
}

TEST_F(KwViewDecorationTest, DecoratedViewKeepsItsAlpha)
{
    QWidget* view = Child(QRect(10, 10, 50, 50));
    KwViewProps::ApplyBackgroundColor(view, Qt::black);
    // A widget can hold only one graphics effect. Once the view is rounded, the decoration effect
    // has the place an opacity effect would need, so it must apply the alpha as well.
    KwViewProps::ApplyAlpha(view, 0.5);
    KwApp_SetViewRounded(view, 5);
    QImage shot = Grab();
    // Black at half alpha over white gives about 128; the tolerance of 3 allows for rounding in
    // the blending.
    EXPECT_NEAR(shot.pixelColor(35, 35).red(), 128, 3);
    KwViewProps::ApplyAlpha(view, 1);
    shot = Grab();
    EXPECT_EQ(shot.pixelColor(35, 35), QColor(Qt::black));
    KwApp_SetViewRounded(view, 0);
    // Radius 0 alone is not relied on to remove the decoration; clipping goes too, so that the
    // alpha set next meets an undecorated view.
    KwApp_GetViewLayer(view)->SetMasksToBounds(false);
    KwViewProps::ApplyAlpha(view, 0.5);
    EXPECT_NE(view->graphicsEffect(), nullptr); // the opacity effect
    EXPECT_EQ(qobject_cast<KwViewDecorationEffect*>(view->graphicsEffect()), nullptr);
}

TEST_F(KwViewDecorationTest, RoundedShadowWrapsOnce)
{
    QWidget* content = Child(QRect(20, 30, 100, 50));
    // The arguments after the view are corner radius, shadow radius, colour, opacity and offset.
    // The call returns the view that now stands in the parent, which callers must use for layout
    // from then on.
    QWidget* wrapper = KwApp_SetViewRoundedShadow(content, -1, -1, QColor(), -1, {0, 3});
    ASSERT_NE(wrapper, content);
    EXPECT_EQ(KwViewProps::Tag(wrapper), KW_SHADOW_WRAPPER_TAG);
    EXPECT_EQ(wrapper->parentWidget(), window.get());
    EXPECT_EQ(content->parentWidget(), wrapper);
    EXPECT_EQ(wrapper->geometry(), QRect(20, 30, 100, 50));
    // The wrapper takes over the old frame, so the content moves to the origin of its new parent
    // and keeps its size.
    EXPECT_EQ(content->geometry(), QRect(0, 0, 100, 50));
    EXPECT_TRUE(KwApp_IsViewOpaque(content));
    EXPECT_FLOAT_EQ(KwApp_GetViewLayer(content)->GetCornerRadius(), 0); // opaque content: square
    EXPECT_FLOAT_EQ(KwApp_GetViewLayer(wrapper)->GetShadowOpacity(), 0.7);

    // Again on the content, or on the wrapper: the same pair.
    EXPECT_EQ(KwApp_SetViewRoundedShadow(content, 8, 4, Qt::black, 1, {0, 0}), wrapper);
    EXPECT_EQ(KwApp_SetViewRoundedShadow(wrapper, 8, 4, Qt::black, 1, {0, 0}), wrapper);
    // A wrapper around the wrapper would leave this count at 1 too, which is why the returned
    // pointers are compared as well.
    EXPECT_EQ(KwApp_GetSubViews(window.get()).size(), 1);
    EXPECT_FLOAT_EQ(KwApp_GetViewLayer(content)->GetCornerRadius(), 8);

    // The wrapper gives its size to the content.
    window->show();
    // Qt delivers a resize event at once only to a visible widget and otherwise holds it until the
    // widget is shown, so the window is shown before this resize.
    wrapper->resize(120, 60);
    EXPECT_EQ(content->size(), QSize(120, 60));

    // Taking the shadow away puts the content back with the wrapper's frame.
    EXPECT_EQ(KwApp_SetViewRoundedShadow(content, -1, 0, QColor(), -1, {0, 0}), content);
    EXPECT_EQ(content->parentWidget(), window.get());
    // The position comes from the wrapper and so does the size, which is the 120 by 60 set above
    // and not the content's first 100 by 50.
    EXPECT_EQ(content->geometry(), QRect(20, 30, 120, 60));
    // An object passed to deleteLater stays among its parent's children until this event is
    // delivered, so the flush comes before the list of subviews is compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(KwApp_GetSubViews(window.get()), QList<QWidget*>({content}));
}

TEST_F(KwViewDecorationTest, BlurMovesLabelsAndOtherViews)
{
    QWidget* banner = Child(QRect(0, 0, 200, 60));
    KwViewProps::ApplyBackgroundColor(banner, QColor(255, 0, 0));
    auto* label = new QLabel("Saved", banner);
    label->setGeometry(10, 10, 80, 20);
    auto* button = new QPushButton("OK", banner);
    button->setGeometry(120, 10, 60, 30);
    KwApp_SetViewBlur(banner, 0, QColor());

    QWidget* blur = KwApp_FindSubViewWithTag(banner, KW_BLUR_VIEW_TAG);
    QWidget* vibrancy = KwApp_FindSubViewWithTag(banner, KW_VIBRANCY_VIEW_TAG);
    QWidget* back = KwApp_FindSubViewWithTag(banner, KW_BACKDROP_VIEW_TAG);
    // Stops the test before the checks below follow a null pointer. The expected nesting is
    // banner, blur, vibrancy, with labels in the vibrancy view and the button in the backdrop.
    ASSERT_TRUE(blur && vibrancy && back);
    EXPECT_EQ(vibrancy->parentWidget(), blur);
    EXPECT_EQ(label->parentWidget(), vibrancy);
    EXPECT_EQ(button->parentWidget(), back);
    // The label keeps its coordinates although its parent changed.
    EXPECT_EQ(label->geometry(), QRect(10, 10, 80, 20));
    EXPECT_EQ(back->geometry(), QRect(0, 0, 200, 60));
    // The backdrop is the view's colour with its alpha lowered by 0.8; the view itself turns clear.
    EXPECT_NEAR(KwViewProps::BackgroundColor(back).alphaF(), 0.2, 0.01);
    EXPECT_EQ(KwViewProps::BackgroundColor(banner).alpha(), 0);

    // A second blur replaces the first.
    KwApp_SetViewBlur(banner, 0, QColor(0, 255, 0));
    // Views replaced by the second call may still wait for deletion, and without the flush they
    // could be counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int blurs = 0;
    KwApp_EachSubView(banner, [&blurs](QWidget* view) {
        blurs += KwViewProps::Tag(view) == KW_BLUR_VIEW_TAG;
        return true;
    });
    EXPECT_EQ(blurs, 1);
    EXPECT_FALSE(Grab().isNull());
}

TEST_F(KwViewDecorationTest, FadeMaskLocations)
{
    QWidget* view = Child(QRect(0, 0, 100, 100));
    KwViewProps::ApplyBackgroundColor(view, Qt::black);
    KwApp_SetUIViewFadeMask(view, 'T');
    auto* mask = dynamic_cast<KwGradientLayer*>(KwApp_GetViewLayer(view)->GetMask().get());
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetName(), "FADE-MASK");
    // On a view 100 high these stops give a fade over the first and the last 10 rows, with full
    // opacity between them.
    EXPECT_EQ(mask->GetLocations(), QList<qreal>({0, 0.1, 0.9, 1}));
    const QImage both = Grab();
    // Row 1 is about 15 percent into the fade, so black over white comes out near 217, above the
    // limit of 200.
    EXPECT_GT(both.pixelColor(50, 1).lightness(), 200); // both edges fade to the white behind
    EXPECT_GT(both.pixelColor(50, 98).lightness(), 200);
    EXPECT_EQ(both.pixelColor(50, 50), QColor(Qt::black));

    KwApp_SetUIViewFadeMask(view, 'B');
    // Changing the mode updates the existing mask layer, so the pointer taken above still holds
    // and is read again below.
    EXPECT_EQ(mask, KwApp_GetViewLayer(view)->GetMask().get());
    // The two stops at 0 leave the top edge without a fade. The view is solid down to row 60 and
    // fades from there to row 100.
    EXPECT_EQ(mask->GetLocations(), QList<qreal>({0, 0, 0.6, 1}));
    const QImage bottom = Grab();
    EXPECT_LT(bottom.pixelColor(50, 1).lightness(), 30);
    EXPECT_GT(bottom.pixelColor(50, 98).lightness(), 200);
}

TEST_F(KwViewDecorationTest, RoundedRectDrawingAndShadowPath)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // Other tests in the same process may have filled the cache, so only the growth is checked:
    // two equal calls must add a single path.
    const int before = KwApp_GetRoundedPathCacheCount();
    {
        // The inner scope ends the painter before the pixels are read from the image it paints on.
        QPainter painter(&image);
        painter.setPen(Qt::red);
        painter.setBrush(Qt::blue);
        // The half-pixel offset puts a one-pixel line exactly on row 5, from 5.0 to 6.0, so the
        // outline is solid red and does not blur into two rows.
        KwApp_DrawRoundedRect(&painter, QRectF(5.5, 5.5, 30, 30), 4, 0);
        KwApp_DrawRoundedRect(&painter, QRectF(5.5, 5.5, 30, 30), 4, 0);
    }
    EXPECT_EQ(KwApp_GetRoundedPathCacheCount(), before + 1);
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(20, 5), QColor(Qt::red)); // a one-pixel outline
    EXPECT_EQ(image.pixelColor(20, 7), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white)); // the rounded corner
    // A null painter must be accepted without a crash.
    KwApp_DrawRoundedRect(nullptr, QRectF(0, 0, 1, 1), 1, 1);

    // Only a band along the outline casts the shadow: default width 0.02 of the smaller side.
    const QPainterPath band = KwApp_CreateRectShadowPath({0, 0, 100, 50}, -1, -1);
    // The default width is 0.02 times 50, so 1, centred on the outline. The band reaches 0.5
    // outward on both sides, which makes its bounding width 101.
    EXPECT_TRUE(band.contains(QPointF(50, 0.2)));
    EXPECT_FALSE(band.contains(QPointF(50, 25)));
    EXPECT_NEAR(band.boundingRect().width(), 101, 0.1);
    EXPECT_TRUE(KwApp_CreateRectShadowPath({0, 0, 10, 10}, -5, 0).contains(QPointF(0.1, 0.1))); // square
}
