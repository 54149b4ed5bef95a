// The layer tree: geometry, tree edits, hit testing, change notices and keyed animations.
#include "platform/KwLayer.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QVariantAnimation>

namespace {

KwLayerRef MakeLayer(const QRectF& frame)
{
    KwLayerRef layer = KwLayer::Create();
    layer->SetFrame(frame);
    return layer;
}

} // namespace

TEST(KwLayer, GeometryPlacesBoundsByPositionAnchorAndTransform)
{
    struct Case
    {
        QRectF bounds;
        QPointF position, anchor;
        QTransform transform;
        QRectF frame;
    };
    const Case cases[] = {
        {{0, 0, 40, 20}, {50, 50}, {0.5, 0.5}, {}, {30, 40, 40, 20}},
        {{0, 0, 40, 20}, {50, 50}, {0, 0}, {}, {50, 50, 40, 20}},
        {{10, 10, 40, 20}, {50, 50}, {1, 1}, {}, {10, 30, 40, 20}},
        {{0, 0, 40, 20}, {50, 50}, {0.5, 0.5}, QTransform().rotate(90), {40, 30, 20, 40}},
        {{0, 0, 40, 20}, {50, 50}, {0, 0}, QTransform::fromScale(2, 2), {50, 50, 80, 40}},
        {{0, 0, 40, 20}, {50, 50}, {0.5, 0.5}, QTransform::fromScale(-1, 1), {30, 40, 40, 20}},
    };
    for (const Case& c : cases) {
        KwLayerRef layer = KwLayer::Create();
        layer->SetBounds(c.bounds);
        layer->SetAnchorPoint(c.anchor);
        layer->SetPosition(c.position);
        layer->SetTransform(c.transform);
        const QRectF frame = layer->GetFrame();
        EXPECT_NEAR(frame.x(), c.frame.x(), 1e-9) << c.frame.x() << "," << c.frame.y();
        EXPECT_NEAR(frame.y(), c.frame.y(), 1e-9);
        EXPECT_NEAR(frame.width(), c.frame.width(), 1e-9);
        EXPECT_NEAR(frame.height(), c.frame.height(), 1e-9);
    }
    // A frame set with the anchor at a corner keeps the bounds' origin and lands where asked.
    KwLayerRef layer = KwLayer::Create();
    layer->SetBounds(QRectF(5, 5, 1, 1));
    layer->SetAnchorPoint(QPointF(1, 0));
    layer->SetFrame(QRectF(10, 20, 30, 40));
    EXPECT_EQ(layer->GetBounds(), QRectF(5, 5, 30, 40));
    EXPECT_EQ(layer->GetPosition(), QPointF(40, 20));
    EXPECT_EQ(layer->GetFrame(), QRectF(10, 20, 30, 40));
}

TEST(KwLayer, TransformToAncestorComposesEveryLevel)
{
    KwLayerRef root = MakeLayer({0, 0, 200, 200});
    KwLayerRef middle = MakeLayer({20, 30, 100, 100});
    KwLayerRef leaf = MakeLayer({10, 10, 10, 10});
    root->AddSublayer(middle);
    middle->AddSublayer(leaf);
    EXPECT_EQ(leaf->GetTransformTo(root.get()).map(QPointF(0, 0)), QPointF(30, 40));
    EXPECT_EQ(leaf->GetTransformTo(middle.get()).map(QPointF(0, 0)), QPointF(10, 10));
    // A layer that is not an ancestor counts as the space the root is placed in.
    KwLayerRef stranger = KwLayer::Create();
    EXPECT_EQ(leaf->GetTransformTo(stranger.get()), leaf->GetTransformTo(nullptr));
}

TEST(KwLayer, TreeEditsKeepOneSuperlayerAndRefuseCycles)
{
    KwLayerRef a = KwLayer::Create(), b = KwLayer::Create(), c = KwLayer::Create(), d = KwLayer::Create();
    a->AddSublayer(b);
    a->AddSublayer(c);
    b->AddSublayer(d);
    // Cycles and self-adoption change nothing.
    d->AddSublayer(a);
    b->AddSublayer(b);
    EXPECT_EQ(a->GetSuperlayer(), nullptr);
    EXPECT_EQ(b->GetSuperlayer(), a.get());
    EXPECT_TRUE(a->IsAncestorOf(d.get()));
    EXPECT_FALSE(d->IsAncestorOf(d.get()));

    // Moving a layer takes it from its former superlayer.
    c->AddSublayer(d);
    EXPECT_TRUE(b->GetSublayers().empty());
    EXPECT_EQ(d->GetSuperlayer(), c.get());

    // Order edits.
    a->InsertSublayerBelow(d, b.get());
    ASSERT_EQ(a->GetSublayers().size(), 3u);
    EXPECT_EQ(a->GetSublayers()[0], d);
    a->AddSublayer(d); // an own sublayer goes to the top
    EXPECT_EQ(a->GetSublayers().back(), d);
    a->InsertSublayerAbove(d, b.get());
    EXPECT_EQ(a->GetSublayers()[1], d);
    KwLayerRef e = KwLayer::Create();
    EXPECT_TRUE(a->ReplaceSublayer(d.get(), e));
    EXPECT_EQ(a->GetSublayers()[1], e);
    EXPECT_EQ(d->GetSuperlayer(), nullptr);
    EXPECT_FALSE(a->ReplaceSublayer(d.get(), e));

    // A layer held only by its superlayer survives leaving it as long as the caller holds it.
    std::weak_ptr<KwLayer> weak = e;
    e.reset();
    a->GetSublayers()[1]->RemoveFromSuperlayer();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(a->GetSublayers().size(), 2u);

    // A mask is no sublayer; adding it as a sublayer takes it from its owner.
    KwLayerRef mask = KwLayer::Create();
    b->SetMask(mask);
    EXPECT_EQ(mask->GetSuperlayer(), nullptr);
    a->AddSublayer(mask);
    EXPECT_EQ(b->GetMask(), nullptr);
}

TEST(KwLayer, HitTestFindsTopmostVisibleLayer)
{
    KwLayerRef root = MakeLayer({0, 0, 100, 100});
    KwLayerRef low = MakeLayer({10, 10, 50, 50});
    KwLayerRef high = MakeLayer({30, 30, 50, 50});
    KwLayerRef turned = MakeLayer({0, 0, 20, 10});
    root->AddSublayer(high);
    root->AddSublayer(low);
    high->SetZPosition(1);
    EXPECT_EQ(root->HitTest({40, 40}), high.get()); // z over list order
    EXPECT_EQ(root->HitTest({15, 15}), low.get());
    EXPECT_EQ(root->HitTest({95, 5}), root.get());
    EXPECT_EQ(root->HitTest({150, 5}), nullptr);
    high->SetHidden(true);
    EXPECT_EQ(root->HitTest({40, 40}), low.get());

    // A clipping layer hides what its sublayers have outside it; a turned layer is hit where it shows.
    low->SetMasksToBounds(true);
    KwLayerRef outside = MakeLayer({60, 0, 20, 20});
    low->AddSublayer(outside);
    EXPECT_EQ(root->HitTest({75, 15}), root.get());
    turned->SetPosition({80, 80});
    turned->SetTransform(QTransform().rotate(90));
    root->AddSublayer(turned);
    EXPECT_EQ(root->HitTest({80, 88}), turned.get());
    EXPECT_EQ(root->HitTest({88, 80}), root.get());
}

TEST(KwLayer, ChangesReachEveryHandlerUpToTheRoot)
{
    KwLayerRef root = KwLayer::Create(), child = KwLayer::Create(), mask = KwLayer::Create();
    root->AddSublayer(child);
    child->SetMask(mask);
    int rootCalls = 0, childCalls = 0;
    root->SetChangeHandler([&] { ++rootCalls; });
    child->SetChangeHandler([&] { ++childCalls; });
    mask->SetOpacity(0.5);
    EXPECT_EQ(rootCalls, 1);
    EXPECT_EQ(childCalls, 1);
    mask->SetOpacity(0.5); // no change, no call
    EXPECT_EQ(rootCalls, 1);
    child->RemoveFromSuperlayer();
    EXPECT_EQ(rootCalls, 2);
    child->SetHidden(true);
    EXPECT_EQ(rootCalls, 2);
}

TEST(KwLayer, KeyedAnimationsReplaceAndRemoveThemselves)
{
    KwLayerRef layer = KwLayer::Create();
    auto* first = new QVariantAnimation;
    first->setStartValue(0.0);
    first->setEndValue(1.0);
    first->setDuration(10000);
    layer->AddAnimation(QStringLiteral("fade"), first);
    EXPECT_EQ(layer->GetAnimationKeys(), QStringList{QStringLiteral("fade")});
    EXPECT_EQ(first->state(), QAbstractAnimation::Running);

    auto* second = new QVariantAnimation;
    second->setStartValue(0.0);
    second->setEndValue(1.0);
    second->setDuration(0);
    layer->AddAnimation(QStringLiteral("fade"), second); // replaces and stops the first
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(layer->GetAnimationKeys().isEmpty()); // the instant one has finished and gone
    EXPECT_EQ(layer->GetAnimation(QStringLiteral("fade")), nullptr);

    auto* third = new QVariantAnimation;
    third->setDuration(10000);
    third->setStartValue(0.0);
    third->setEndValue(1.0);
    layer->AddAnimation(QStringLiteral("spin"), third);
    layer->RemoveAllAnimations();
    EXPECT_TRUE(layer->GetAnimationKeys().isEmpty());
}
