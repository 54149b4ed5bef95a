#include "CanvasTestFixture.h"

#include "model/ClipArtStore.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using Ids = std::vector<double>;

TEST_F(CanvasTest, AWatermarkActivatedLaterStaysAbove)
{
    const double first = AddText("first");
    canvas->SyncWatermarks();
    const double second = AddText("second");
    canvas->SyncWatermarks();
    services.editedId = 0;
    for (int i = 0; i < 3; ++i) canvas->SyncWatermarks(i == 1);
    EXPECT_EQ(Stack(), (Ids{first, second}));
    EXPECT_EQ(DrawnOrder(), (Ids{first, second}));
    EXPECT_EQ(ActiveIds(), (Ids{first, second}));

    // The store file lists them in that order.
    ASSERT_TRUE(store->FlushPendingSave());
    store->Save();
    ASSERT_TRUE(store->FlushPendingSave());
    const QByteArray text = StoreText();
    EXPECT_TRUE(text.contains("activeWatermarkId 1=" + QByteArray::number(first, 'g', 14))) << text.data();
    EXPECT_TRUE(text.contains("activeWatermarkId 2=" + QByteArray::number(second, 'g', 14)));
}

TEST_F(CanvasTest, TextIsAbovePicturesUnlessThePictureIsEdited)
{
    const double text = AddText("text");
    const double image = Add(Watermark::TYPE_GRAPHIC)->id;
    services.editedId = 0;
    canvas->SyncWatermarks();
    EXPECT_EQ(Stack(), (Ids{image, text}));

    canvas->SelectWatermark(store->FindWatermark(image)); // a tap makes it the edited watermark
    EXPECT_EQ(services.editedId, image);
    canvas->SortCanvasWatermarks();
    EXPECT_EQ(Stack(), (Ids{text, image}));
    EXPECT_EQ(DrawnOrder(), (Ids{text, image}));
    EXPECT_EQ(ActiveIds(), (Ids{text, image}));
}

TEST_F(CanvasTest, GroupsStackTiledBordersLinesPicturesTexts)
{
    const double text = AddText("text");
    const double tiled = AddText("tiled");
    store->FindWatermark(tiled)->tile = true;
    const double arc = Add(Watermark::TYPE_ARC_TEXT)->id;
    const double lines = Add(Watermark::TYPE_LINES)->id;
    const double border = Add(Watermark::TYPE_BORDER)->id;
    const double image = Add(Watermark::TYPE_GRAPHIC)->id;
    for (double id : {text, tiled, arc, lines, border, image}) store->FindWatermark(id)->selected = true;
    store->activeWatermarkIds.RemoveAll();
    for (double id : {text, tiled, arc, lines, border, image})
        store->activeWatermarkIds.NewItem(store->activeWatermarkIds.numberOfItems, &id);
    services.editedId = 0;
    canvas->SyncWatermarks();
    WaitForCanvas();
    canvas->SyncWatermarks();
    const Ids stack = Stack();
    ASSERT_EQ(stack.size(), 6u);
    EXPECT_EQ(stack[0], tiled);
    EXPECT_EQ(stack[1], border);
    EXPECT_EQ(stack[2], lines);
    EXPECT_EQ(stack[5], text);
    EXPECT_EQ(Ids(stack.begin() + 3, stack.begin() + 5), (Ids{arc, image})); // the active list's order

    // Edited, the tiled watermark still stays at the bottom; the edited picture goes on top.
    services.editedId = tiled;
    canvas->SortCanvasWatermarks();
    EXPECT_EQ(Stack().front(), tiled);
    services.editedId = image;
    canvas->SortCanvasWatermarks();
    EXPECT_EQ(Stack().back(), image);
    EXPECT_EQ(DrawnOrder(), Stack());
}

TEST_F(CanvasTest, ASolidFrameStaysBelowABorderOfAnotherScheme)
{
    const double classic = Add(Watermark::TYPE_BORDER)->id;
    store->FindWatermark(classic)->clipArtId = ClipArtStore::GetNameId("Classic Frame");
    services.editedId = 0;
    canvas->SyncWatermarks();
    const double solid = Add(Watermark::TYPE_BORDER)->id;
    store->FindWatermark(solid)->clipArtId = ClipArtStore::GetNameId("Solid Frame");
    store->FindWatermark(classic)->selected = true;
    services.editedId = 0;
    for (int i = 0; i < 3; ++i) canvas->SyncWatermarks();
    EXPECT_EQ(Stack(), (Ids{solid, classic}));

    // Two frames of the same kind keep the order they were activated in.
    store->FindWatermark(solid)->clipArtId = ClipArtStore::GetNameId("Wood Frame");
    for (int i = 0; i < 3; ++i) canvas->SyncWatermarks();
    EXPECT_EQ(Stack(), (Ids{solid, classic}));
}

TEST_F(CanvasTest, SyncDropsInactiveIdsAndDuplicates)
{
    const double a = AddText("a"), b = AddText("b"), c = AddText("c");
    services.editedId = 0;
    canvas->SyncWatermarks();
    ASSERT_EQ(Stack().size(), 3u);

    // b goes inactive while its id stays listed; a is listed twice.
    store->FindWatermark(b)->selected = false;
    store->activeWatermarkIds.RemoveAll();
    for (double id : {a, b, c, a})
        store->activeWatermarkIds.NewItem(store->activeWatermarkIds.numberOfItems, &id);
    canvas->SyncWatermarks();
    EXPECT_EQ(Stack(), (Ids{c, a}));
    EXPECT_EQ(ActiveIds(), (Ids{c, a}));
    EXPECT_EQ(DrawnOrder(), (Ids{c, a}));
}

// Covers on faces are drawn into the picture on photos and video frames alike (so that a face gets the
// same cover in both): no entry. A manual cover is a layer on video.
TEST_F(CanvasTest, CoversWithAutomaticPlacementHaveNoEntry)
{
    Watermark* cover = Add(Watermark::TYPE_COVER);
    cover->coverPlacement = 1;
    const double id = cover->id;
    canvas->SyncWatermarks();
    EXPECT_EQ(canvas->GetCanvasWatermark(id), nullptr);
    EXPECT_TRUE(store->FindWatermark(id)->selected); // still active

    mainPage.video = true;
    canvas->SyncWatermarks();
    EXPECT_EQ(canvas->GetCanvasWatermark(id), nullptr);
    store->FindWatermark(id)->coverPlacement = 0;
    canvas->SyncWatermarks();
    EXPECT_NE(canvas->GetCanvasWatermark(id), nullptr);
    mainPage.video = false;
    store->FindWatermark(id)->coverPlacement = 1;
    canvas->SyncWatermarks();
    EXPECT_EQ(canvas->GetCanvasWatermark(id), nullptr);

    // A manual rectangle: barely turned is still burned in, turned a little more is not.
    Watermark* rectangle = store->FindWatermark(id);
    rectangle->coverPlacement = 0;
    rectangle->coverShape = 1;
    rectangle->angle = 0.0005f;
    rectangle->imageScale = 1.0005f;
    canvas->SyncWatermarks();
    EXPECT_EQ(canvas->GetCanvasWatermark(id), nullptr);
    store->FindWatermark(id)->angle = 0.002f;
    canvas->SyncWatermarks();
    EXPECT_NE(canvas->GetCanvasWatermark(id), nullptr);
}

TEST_F(CanvasTest, SelectionIgnoresKindsWithoutPlacementAndCovers)
{
    const double text = AddText("text");
    canvas->SyncWatermarks();
    canvas->SelectWatermark(store->FindWatermark(text));
    EXPECT_EQ(canvas->selectedWatermarkId, text);
    EXPECT_EQ(services.editedId, text);

    for (int32_t type : {Watermark::TYPE_FILTER, Watermark::TYPE_CROP, Watermark::TYPE_COVER}) {
        SCOPED_TRACE(type);
        canvas->selectedWatermarkId = text;
        Watermark* record = Add(type);
        canvas->SelectWatermark(record);
        EXPECT_EQ(canvas->selectedWatermarkId, 0);
        EXPECT_EQ(services.editedId, text);
    }
    canvas->SelectWatermark(nullptr);
    EXPECT_EQ(canvas->selectedWatermarkId, 0);
}

TEST_F(CanvasTest, SelectedWatermarkIsRepairedOnAnEmptyList)
{
    const double id = AddText("inactive");
    store->FindWatermark(id)->selected = false;
    canvas->selectedWatermarkId = id;
    EXPECT_EQ(canvas->GetSelectedWatermark(), nullptr);
    EXPECT_EQ(canvas->selectedWatermarkId, id); // kept: its record exists and is inactive

    canvas->selectedWatermarkId = 12345;
    EXPECT_EQ(canvas->GetSelectedWatermark(), nullptr);
    EXPECT_EQ(canvas->selectedWatermarkId, 0);

    // With entries the lowest one is chosen and made the edited watermark.
    const double a = AddText("a");
    const double b = AddText("b");
    services.editedId = 0;
    canvas->SyncWatermarks();
    canvas->selectedWatermarkId = 12345;
    const Watermark* selected = canvas->GetSelectedWatermark();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->id, Stack().front());
    EXPECT_EQ(services.editedId, Stack().front());
    EXPECT_TRUE(selected->id == a || selected->id == b);
}

// The inspector edits a watermark that has no layer (the export options): asking the canvas for its
// selection picks a drawn watermark for the canvas but leaves the edited one to the open editor.
TEST_F(CanvasTest, TheSelectionNeverTakesTheEditedWatermarkFromAnEditorWithoutALayer)
{
    const double text = AddText("drawn");
    Watermark* options = Add(Watermark::TYPE_EXPORT_OPS);
    const double optionsId = options->id;
    canvas->SyncWatermarks();
    ASSERT_EQ(Stack(), std::vector<double>{text});
    mainPage.liveId = optionsId;
    services.editedId = optionsId;
    canvas->selectedWatermarkId = 0;
    const Watermark* selected = canvas->GetSelectedWatermark();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->id, text);
    EXPECT_EQ(services.editedId, optionsId);
    // The editor is still binding (no live watermark yet) while the new record is already the edited one.
    mainPage.liveId = 0;
    canvas->selectedWatermarkId = 0;
    ASSERT_NE(canvas->GetSelectedWatermark(), nullptr);
    EXPECT_EQ(services.editedId, optionsId);
    // Nothing edited: the canvas's choice becomes the edited watermark, as before.
    services.editedId = 0;
    canvas->selectedWatermarkId = 0;
    ASSERT_NE(canvas->GetSelectedWatermark(), nullptr);
    EXPECT_EQ(services.editedId, text);
}

TEST_F(CanvasTest, TheInspectorsLiveWatermarkIsAlwaysDisplayed)
{
    const double id = AddText("live");
    store->FindWatermark(id)->selected = false;
    mainPage.liveId = id;
    services.editedId = id;
    canvas->SyncWatermarks();
    EXPECT_NE(canvas->GetCanvasWatermark(id), nullptr);
    EXPECT_TRUE(store->FindWatermark(id)->selected);
}

TEST_F(CanvasTest, ShowHideChangesOnlyWhatDiffers)
{
    canvas->ShowHide(false); // after Init the canvas waits hidden for its first photo
    canvas->ShowHide(true);
    EXPECT_TRUE(canvas->IsVisible());
    const int updates = mainPage.pinIconUpdates;
    canvas->ShowHide(true);
    EXPECT_EQ(mainPage.pinIconUpdates, updates + 1);
    EXPECT_TRUE(canvas->IsVisible());

    const double id = AddText("text");
    canvas->SyncWatermarks();
    canvas->ShowHide(false);
    EXPECT_FALSE(canvas->IsVisible());
    EXPECT_TRUE(canvas->GetCanvasWatermark(id)->layer->IsHidden());
    canvas->ShowHide(true);
    EXPECT_FALSE(canvas->GetCanvasWatermark(id)->layer->IsHidden());
}

TEST_F(CanvasTest, ASyncWhileTilesBuildWaitsASecond)
{
    const double id = AddText("text");
    CanvasPendingIds::Add(CanvasPendingIds::Tiles, 99);
    canvas->SyncWatermarks();
    canvas->SyncWatermarks(true);
    EXPECT_TRUE(Stack().empty());
    _KwAsyncYield(0.5);
    EXPECT_TRUE(Stack().empty());
    CanvasPendingIds::RemoveOne(CanvasPendingIds::Tiles, 99);
    const int uiUpdates = mainPage.uiUpdates;
    _KwAsyncYieldWhile([&] { return Stack().empty(); });
    EXPECT_EQ(Stack(), (Ids{id}));
    EXPECT_GT(mainPage.uiUpdates, uiUpdates);
}

TEST_F(CanvasTest, RemovingAnEntryTakesItsLayersAway)
{
    const double id = AddText("text");
    canvas->SyncWatermarks();
    const KwLayerRef layer = canvas->GetCanvasWatermark(id)->layer;
    ASSERT_EQ(layer->GetSuperlayer(), canvas->GetRootLayer().get());
    canvas->RemoveWatermark(id);
    EXPECT_EQ(layer->GetSuperlayer(), nullptr);
    EXPECT_EQ(canvas->GetCanvasWatermark(id), nullptr);
    canvas->RemoveWatermark(id); // nothing left to remove
    canvas->RestoreAfterMemoryWarning();
    EXPECT_NE(canvas->GetCanvasWatermark(id), nullptr);
}

// Hundreds of watermarks activated one by one, as the list's switches do, each change followed by the
// canvas through the store's signals: each stacks on top in the order it came; a new order of the active
// list is followed as a whole; switching every third off takes exactly those away and keeps the rest.
TEST_F(CanvasTest, HundredsActivatedOneByOneStackInTheirOrder)
{
    constexpr int kMarks = 240;
    canvas->SyncWatermarks();
    Ids ids;
    for (int i = 0; i < kMarks; ++i) {
        Watermark* record = Add(Watermark::TYPE_TEXT);
        record->text = KwStr("mark %d", i);
        record->textFontSize = 0.05f;
        record->tile = false;
        record->selected = false;
        ids.push_back(record->id);
    }
    services.editedId = 0;
    for (const double id : ids) {
        ASSERT_TRUE(store->SetWatermarkActive(id, true));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Stack().size() == ids.size(); }, 20000));
    services.editedId = 0;
    canvas->SyncWatermarks();
    EXPECT_EQ(Stack(), ids);
    EXPECT_EQ(DrawnOrder(), ids);
    EXPECT_EQ(ActiveIds(), ids);

    const Ids reversed(ids.rbegin(), ids.rend());
    KwArray<double> order;
    for (const double id : reversed) order.NewItem(order.numberOfItems, &id);
    store->SetActiveWatermarkIds(order);
    canvas->SyncWatermarks();
    EXPECT_EQ(Stack(), reversed);
    EXPECT_EQ(DrawnOrder(), reversed);

    Ids kept;
    for (size_t i = 0; i < reversed.size(); ++i) {
        if (i % 3 == 0)
            store->FindWatermark(reversed[i])->selected = false;
        else
            kept.push_back(reversed[i]);
    }
    canvas->SyncWatermarks();
    EXPECT_EQ(Stack(), kept);
    EXPECT_EQ(DrawnOrder(), kept);
    EXPECT_EQ(ActiveIds(), kept);
}
