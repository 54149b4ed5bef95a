// Finding, making and deleting tagged layers; view tags.
#include "appkit/KwAppLayers.h"

#include "platform/KwShapeLayer.h"

#include <gtest/gtest.h>

namespace {

KwLayerRef Named(const QString& name)
{
    KwLayerRef layer = KwLayer::Create();
    layer->SetName(name);
    return layer;
}

} // namespace

TEST(KwAppLayers, WalkTestsEachLevelBeforeGoingDeeper)
{
    // Both a and b hold a layer tagged "x", so the pointer returned tells which branch was
    // searched first.
    KwLayerRef root = Named("root"), a = Named("a"), b = Named("b"), deepX = Named("x"), x = Named("x");
    root->AddSublayer(a);
    root->AddSublayer(b);
    a->AddSublayer(deepX);
    b->AddSublayer(x);
    // Without the deep search only a and b are looked at, and neither is tagged "x".
    EXPECT_EQ(KwApp_GetTaggedCALayer(root.get(), "x", false), nullptr);
    EXPECT_EQ(KwApp_GetTaggedCALayer(root.get(), "x", true), deepX.get()); // depth first, in order
    EXPECT_EQ(KwApp_GetTaggedCALayer(root.get(), "b", true), b.get());

    // Deleting by tag removes every such layer, not only the first.
    EXPECT_TRUE(KwApp_DeleteTaggedCALayer(root.get(), "x", true));
    EXPECT_TRUE(a->GetSublayers().empty());
    EXPECT_TRUE(b->GetSublayers().empty());
    // The result tells whether anything was removed, so repeating the call gives false.
    EXPECT_FALSE(KwApp_DeleteTaggedCALayer(root.get(), "x", true));
    EXPECT_TRUE(KwApp_DeleteSubCALayers(root.get()));
    EXPECT_FALSE(KwApp_DeleteSubCALayers(root.get()));
}

TEST(KwAppLayers, NewTaggedLayerReusesOneOfItsKindAndReplacesOthers)
{
    KwLayerRef root = KwLayer::Create();
    root->SetFrame(QRectF(0, 0, 50, 40));
    auto shape = KwApp_NewTaggedCALayer<KwShapeLayer>(root.get(), "DASHED-BORDER");
    ASSERT_TRUE(shape);
    // The test never sets this frame: a new layer is given one that covers its parent.
    EXPECT_EQ(shape->GetFrame(), QRectF(0, 0, 50, 40));
    EXPECT_EQ(KwApp_NewTaggedCALayer<KwShapeLayer>(root.get(), "DASHED-BORDER"), shape);
    // Asked as a plain layer, the shape layer is a layer too; asked as another kind it is replaced.
    auto plain = KwApp_NewTaggedCALayer<KwLayer>(root.get(), "DASHED-BORDER");
    EXPECT_EQ(plain.get(), shape.get());

    KwLayerRef decorated = KwLayer::Create();
    root->AddSublayer(decorated);
    // A plain layer is not a KwShapeLayer, so the second request cannot reuse it, although the tag
    // matches.
    auto other = KwApp_NewTaggedCALayer<KwLayer>(decorated.get(), "MARK");
    auto replaced = KwApp_NewTaggedCALayer<KwShapeLayer>(decorated.get(), "MARK");
    // Holding other keeps the old layer alive, so the new one cannot be given the same address and
    // the old one's superlayer can still be read.
    EXPECT_NE(static_cast<KwLayer*>(replaced.get()), other.get());
    EXPECT_EQ(other->GetSuperlayer(), nullptr);
    EXPECT_EQ(decorated->GetSublayers().size(), 1u);

    // The call clears the reference it is given as well as detaching the layer. Dropping replaced
    // first leaves gone as the test's only reference to it.
    KwLayerRef gone = replaced;
    replaced.reset();
    KwApp_DeleteCALayer(gone);
    EXPECT_EQ(gone, nullptr);
    EXPECT_TRUE(decorated->GetSublayers().empty());
}

TEST(KwAppLayers, ViewTagsHoldNamedNumbers)
{
    QWidget view;
    EXPECT_FALSE(KwApp_IsViewTagged(&view, "SEAR", -1));
    // A missing tag reads as 0, the same number a tag of 0 would give.
    EXPECT_EQ(KwApp_GetViewTag(&view, "SEAR"), 0);
    EXPECT_TRUE(KwApp_TagView(&view, "SEAR", -1));
    EXPECT_FALSE(KwApp_TagView(&view, "SEAR", -1)); // unchanged
    // Tagging with -1 stores 1, and asking with -1 compares with that same default; hence the
    // second identical call reports no change.
    EXPECT_EQ(KwApp_GetViewTag(&view, "SEAR"), 1);
    EXPECT_TRUE(KwApp_TagView(&view, "SEAR", 7.5));
    EXPECT_TRUE(KwApp_IsViewTagged(&view, "SEAR", 7.5));
    EXPECT_FALSE(KwApp_IsViewTagged(&view, "SEAR", 1));
    // This number matches although 7.5 is stored, so it is not compared as an ordinary value.
    EXPECT_TRUE(KwApp_IsViewTagged(&view, "SEAR", 234487808.0));
    EXPECT_FALSE(KwApp_IsViewTagged(&view, "sear", -1)); // names compare exactly
    EXPECT_TRUE(KwApp_DeTagView(&view, "SEAR"));
    EXPECT_FALSE(KwApp_DeTagView(&view, "SEAR"));

    // The view's layer follows its size and is no subview.
    view.resize(30, 20);
    // The view is resized before its layer is first asked for here, and the layer must have the
    // current size.
    EXPECT_EQ(KwApp_GetViewLayer(&view)->GetBounds(), QRectF(0, 0, 30, 20));
    EXPECT_TRUE(view.findChildren<QWidget*>().isEmpty());
}
