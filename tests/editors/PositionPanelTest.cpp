// The position editor and its nudge bar: the geometry of pins, offsets and nudge steps, then the page in
// the running window, reached from an editor's position row, worked with its segments, typed offsets,
// lock switch, nudge keys and held arrow buttons.
#include "EditorTestFixture.h"
#include "ShellItemServicesScope.h"
#include "appkit/KwViewProps.h"

#include "editors/PositionPanel.h"

#include "canvas/CanvasView.h"
#include "model/WatermarkStore.h"
#include "shell/ShellWatermarkServices.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

TEST(PositionGeometry, PinsAndSegments)
{
    for (const auto& [pin, segment] : {std::pair{3, 0}, {2, 1}, {1, 2}, {0, 0}, {7, 0}, {-1, 0}})
        EXPECT_EQ(PositionPanel::SegmentOfPin(pin), segment) << pin;
    for (const auto& [segment, pin] : {std::pair{0, 3}, {1, 2}, {2, 1}, {-4, 3}, {9, 1}})
        EXPECT_EQ(PositionPanel::PinOfSegment(segment), pin) << segment;
}

// One pixel of a step is a pixel of its own axis: x counts in widths, y in heights.
TEST(PositionGeometry, NudgeStepsOnWideAndTallPhotos)
{
    struct Case
    {
        float width, height;
        int32_t horPin, verPin;
        float dx, dy;
        float x, y; // expected, from x 0.1, y 0.2
    };
    const Case cases[] = {
        {4000, 2000, 3, 3, 1, 0, 0.1f + 1.0f / 4000, 0.2f},
        {4000, 2000, 3, 3, 0, 1, 0.1f, 0.2f + 1.0f / 2000},
        {2000, 4000, 3, 3, 1, 1, 0.1f + 1.0f / 2000, 0.2f + 1.0f / 4000},
        // A far-pinned axis moves its offset the other way.
        {4000, 2000, 1, 1, 1, 1, 0.1f - 1.0f / 4000, 0.2f - 1.0f / 2000},
        {2000, 4000, 1, 3, -5, -5, 0.1f + 5.0f / 2000, 0.2f - 5.0f / 4000},
        // No photo: a step of 1 is a whole unit.
        {0, 0, 3, 3, 1, 0, 1.1f, 0.2f},
    };
    for (const Case& c : cases) {
        Watermark record;
        record.x = 0.1f, record.y = 0.2f;
        record.horPosPin = c.horPin, record.verPosPin = c.verPin;
        PositionPanel::NudgeRecord(record, c.dx, c.dy, c.width, c.height, 0.4f, 0.45f);
        EXPECT_FLOAT_EQ(record.x, c.x) << c.width << "x" << c.height << " step " << c.dx << "," << c.dy;
        EXPECT_FLOAT_EQ(record.y, c.y) << c.width << "x" << c.height << " step " << c.dx << "," << c.dy;
    }
    // A centred axis starts from where it is, on its start edge, and moves one step; the other stays.
    Watermark centred;
    centred.horPosPin = 2, centred.verPosPin = 2;
    centred.x = 0.3f, centred.y = 0.3f;
    PositionPanel::NudgeRecord(centred, 1, 0, 4000, 2000, 0.4f, 0.45f);
    EXPECT_EQ(centred.horPosPin, 3);
    EXPECT_FLOAT_EQ(centred.x, 0.4f + 1.0f / 4000);
    EXPECT_EQ(centred.verPosPin, 2);
    EXPECT_FLOAT_EQ(centred.y, 0.3f);
    // In pixels, the step is added as it is.
    Watermark pixels;
    pixels.sizeInPixels = 1;
    pixels.horPosPin = 3, pixels.verPosPin = 2;
    pixels.x = 100, pixels.y = 0;
    PositionPanel::NudgeRecord(pixels, 2, 3, 4000, 2000, 0.4f, 0.45f);
    EXPECT_FLOAT_EQ(pixels.x, 102);
    EXPECT_EQ(pixels.verPosPin, 3);
    EXPECT_FLOAT_EQ(pixels.y, 0.45f * 2000 + 3);
}

TEST(PositionGeometry, HeldArrowSpeedsUpToFivePixels)
{
    float speed = 1;
    const float expected[] = {1.1f, 1.21f, 1.331f, 1.4641f};
    for (float next : expected) {
        speed = PositionPanel::NextNudgeSpeed(speed);
        EXPECT_NEAR(speed, next, 1e-5);
    }
    for (int i = 0; i < 40; ++i) speed = PositionPanel::NextNudgeSpeed(speed);
    EXPECT_FLOAT_EQ(speed, 5);
}

TEST(PositionGeometry, SizeRangesByKind)
{
    float lo = 0, hi = 0;
    EXPECT_TRUE(PositionPanel::SizeRange(Watermark::TYPE_TEXT, false, 2000, &lo, &hi));
    EXPECT_FLOAT_EQ(lo, 0.01f);
    EXPECT_FLOAT_EQ(hi, 0.5f);
    EXPECT_TRUE(PositionPanel::SizeRange(Watermark::TYPE_TEXT, true, 1999, &lo, &hi));
    EXPECT_FLOAT_EQ(lo, 19);
    EXPECT_FLOAT_EQ(hi, 999);
    EXPECT_TRUE(PositionPanel::SizeRange(Watermark::TYPE_LINES, true, 2000, &lo, &hi));
    EXPECT_FLOAT_EQ(lo, 140);
    EXPECT_FLOAT_EQ(hi, 3000);
    for (int32_t type : {8, 9, 10, 11, 12, 14})
        EXPECT_FALSE(PositionPanel::SizeRange(type, false, 2000, &lo, &hi));
}

class PositionPanelTest : public EditorTest
{
protected:
    ShellItemServicesScope shellItems;

    // A wide photo with a text watermark at the left, its editor docked and the position editor opened
    // through the editor's position row.
    PositionPanel* OpenPosition(QSize photoSize = QSize(4000, 2000))
    {
        const QString path = folder.filePath(QStringLiteral("wide 50% off.jpg"));
        QImage image(photoSize, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 150));
        EXPECT_TRUE(image.save(path, "JPEG", 85));
        page->CatalystOpenUrls({QUrl::fromLocalFile(path)});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return page->HasPhotoToWatermark() && !page->IsLoadingPhoto() &&
                       !page->GetCanvasView()->GetImage().isNull() &&
                       !page->GetCanvasView()->IsUpdatingImage();
            },
            30000));
        Watermark* record = store->NewWatermark(Watermark::TYPE_TEXT);
        record->name = KwStr("Studio mark");
        record->text = KwStr("STUDIO");
        record->textFontSize = 0.08f;
        record->horPosPin = 3, record->verPosPin = 3;
        record->x = 0.1f, record->y = 0.2f;
        id = record->id;
        WatermarkPropsPanel* editor = OpenEditor(id);
        EXPECT_NE(editor, nullptr);
        if (!editor) return nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return page->GetCanvasView()->GetCanvasWatermark(id) && editor->positionLabel->isVisible();
            },
            20000));
        QTest::mouseClick(editor->positionLabel, Qt::LeftButton);
        PositionPanel* position = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                position = qobject_cast<PositionPanel*>(Inspector()->GetTopPage());
                return position && position->isVisible() && position->horPosSlider->width() > 40;
            },
            20000));
        return position;
    }
    Watermark* Record() { return store->FindWatermark(id); }
    static void Click(QWidget* control)
    {
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    }

    QTemporaryDir folder;
    double id = 0;
};

TEST_F(PositionPanelTest, SegmentsAndTypedOffsetsStayOnThePhoto)
{
    PositionPanel* position = OpenPosition();
    ASSERT_NE(position, nullptr);
    EXPECT_TRUE(PositionPanel::IsUp());
    // The sliders keep the watermark's centre on the photo.
    // (The range follows the watermark's drawn size, which a late render may refine a little.)
    const QRectF range = page->GetCanvasView()->GetSelectedWatermarkSafePositionRange(true);
    EXPECT_NEAR(position->horPosSlider->Minimum(), float(range.left()), 1e-3);
    EXPECT_NEAR(position->horPosSlider->Maximum(), float(range.right()), 1e-3);
    EXPECT_EQ(position->horPosValue->text(), "10.00");

    // The centre segment centres the watermark; its slider sits in the middle.
    Click(position->horPinTypeBar->Segment(1));
    EXPECT_EQ(Record()->horPosPin, 2);
    EXPECT_FLOAT_EQ(Record()->x, 0);
    EXPECT_NEAR(position->horPosSlider->Value(),
                (position->horPosSlider->Minimum() + position->horPosSlider->Maximum()) / 2, 1e-3);
    EXPECT_TRUE(Record()->horPinAuto);
    EXPECT_TRUE(Record()->verPinAuto);

    // Typed offsets, on both axes, keep to the sliders' ranges.
    TypeInto(position->horPosValue, QStringLiteral("250"));
    // Waits for the whole typed value (a part of it may apply first).
    EXPECT_TRUE(QTest::qWaitFor([&] { return Record()->x == position->horPosSlider->Maximum(); }, 20000));
    EXPECT_FLOAT_EQ(Record()->x, position->horPosSlider->Maximum());
    EXPECT_EQ(Record()->horPosPin, 3);
    TypeInto(position->verPosValue, QStringLiteral("-300"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::fabs(Record()->y - position->verPosSlider->Minimum()) < 1e-4; }, 20000));
    EXPECT_NEAR(Record()->y, position->verPosSlider->Minimum(), 1e-4);
    TypeInto(position->horPosValue, QStringLiteral("12.5"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(Record()->x - 0.125f) < 1e-6; }, 20000));
    // Text that is not a number changes nothing.
    // Return applies what the field holds at once.
    TypeInto(position->horPosValue, QStringLiteral("abc"));
    PressReturn(position->horPosValue);
    EXPECT_FLOAT_EQ(Record()->x, 0.125f);

    // Cancel puts everything back.
    QAction* cancel = BarAction(position, "cancelButton");
    ASSERT_NE(cancel, nullptr);
    cancel->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PositionPanel::IsUp(); }, 20000));
    EXPECT_FLOAT_EQ(Record()->x, 0.1f);
    EXPECT_FLOAT_EQ(Record()->y, 0.2f);
    EXPECT_EQ(Record()->horPosPin, 3);
}

// Held, a pin bar chooses its segment at once and hides until released, so the canvas shows the watermark
// so pinned; the tile switch shows its other state while held and changes nothing; a click toggles it.
TEST_F(PositionPanelTest, HoldingThePinBarsAndTheTileSwitch)
{
    PositionPanel* position = OpenPosition();
    ASSERT_NE(position, nullptr);
    QWidget* right = position->horPinTypeBar->Segment(2);
    QTest::mousePress(right, Qt::LeftButton, {}, right->rect().center());
    EXPECT_EQ(Record()->horPosPin, 1) << "chosen as the press begins";
    ASSERT_TRUE(QTest::qWaitFor([&] { return KwViewProps::Alpha(position->horPinTypeBar) == 0.0f; }, 20000))
        << "hidden while held";
    QTest::mouseRelease(right, Qt::LeftButton, {}, right->rect().center());
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(position->horPinTypeBar), 1.0f);
    EXPECT_EQ(Record()->horPosPin, 1);
    // A quick click chooses without hiding.
    Click(position->verPinTypeBar->Segment(1));
    EXPECT_EQ(Record()->verPosPin, 2);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(position->verPinTypeBar), 1.0f);

    TileSwitch* tile = position->modeSwitch;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->isVisible() && tile->isEnabled(); }, 20000));
    ASSERT_FALSE(Record()->tile);
    const QPoint at = tile->rect().center();
    QTest::mousePress(tile, Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->isChecked(); }, 20000)) << "the other state while held";
    EXPECT_FALSE(Record()->tile) << "the hold changes nothing";
    QTest::mouseRelease(tile, Qt::LeftButton, {}, at);
    EXPECT_FALSE(tile->isChecked());
    EXPECT_FALSE(Record()->tile);
    EXPECT_EQ(KwViewProps::Tag(tile), 0);
    Click(tile);
    EXPECT_TRUE(Record()->tile) << "a click toggles";
    EXPECT_TRUE(tile->isChecked());
}

// Locking alone is a change: Done keeps it and the store saves it.
TEST_F(PositionPanelTest, LockingAloneIsSaved)
{
    PositionPanel* position = OpenPosition();
    ASSERT_NE(position, nullptr);
    WaitForSave();
    const double modified0 = Record()->timeModified;
    ASSERT_TRUE(position->isLockedSwitch2->isVisible());
    Click(position->isLockedSwitch2);
    EXPECT_TRUE(Record()->isPositionLocked);
    EXPECT_TRUE(QTest::qWaitFor([&] { return position->isLockedSwitch1->isVisible(); }, 20000));
    EXPECT_FALSE(position->horPosSlider->isEnabled());
    EXPECT_TRUE(position->UpdateDoneButton());
    BarAction(position, "doneButton")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PositionPanel::IsUp(); }, 20000));
    EXPECT_GT(Record()->timeModified, modified0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return StoreText().contains("isPositionLocked=true"); }, 20000))
        << StoreText().toStdString();
}

// The nudge bar: arrow keys move one pixel of each axis (Shift ten), held buttons repeat faster, and its
// Cancel puts the watermark back; a locked watermark does not nudge.
TEST_F(PositionPanelTest, NudgingByKeysAndHeldButtons)
{
    PositionPanel* position = OpenPosition(QSize(4000, 2000));
    ASSERT_NE(position, nullptr);
    ASSERT_FLOAT_EQ(page->GetImageWidth(), 4000);
    ASSERT_FLOAT_EQ(page->GetImageHeight(), 2000);
    position->toolbarNugdeButton->trigger();
    ASSERT_TRUE(PositionPanel::IsNudging());
    ASSERT_TRUE(QTest::qWaitFor([&] { return position->nudgeToolbar && position->nudgeToolbar->isVisible(); },
                                20000));

    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_FLOAT_EQ(Record()->x, 0.1f + 1.0f / 4000);
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_FLOAT_EQ(Record()->y, 0.2f + 1.0f / 2000);
    QTest::keyClick(window.get(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(Record()->x, 0.1f + 1.0f / 4000 - 10.0f / 4000);

    // A held arrow repeats, each step larger, and stops when released.
    const float x0 = Record()->x;
    QTest::mousePress(position->nudgeToolbarRightButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return position->NudgeSpeed() > 1.5f; }, 20000));
    QTest::mouseRelease(position->nudgeToolbarRightButton, Qt::LeftButton);
    EXPECT_EQ(position->NudgeSpeed(), 0);
    const float held = Record()->x;
    EXPECT_GT(held, x0 + 3.0f / 4000);
    // No step comes after the release: a few of the repeat's intervals go by without one.
    QTest::qWait(4 * PositionPanel::kNudgeRepeatMs);
    EXPECT_FLOAT_EQ(Record()->x, held);

    // Cancel of the nudges: back where nudging began.
    position->nudgeCancelButton->trigger();
    EXPECT_FALSE(PositionPanel::IsNudging());
    EXPECT_FLOAT_EQ(Record()->x, 0.1f);
    EXPECT_FLOAT_EQ(Record()->y, 0.2f);
    // The keys are the page's own again.
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_FLOAT_EQ(Record()->x, 0.1f);

    // Locked: the bar does not come up.
    Click(position->isLockedSwitch2);
    ASSERT_TRUE(Record()->isPositionLocked);
    position->toolbarNugdeButton->trigger();
    EXPECT_FALSE(PositionPanel::IsNudging());
}

// The editors of the geometry together, as a user works them: a text watermark placed with the position
// editor and nudged by keys, a crop of the photo and a lines watermark, then the photo exported.
TEST_F(PositionPanelTest, PlacedNudgedCroppedAndLinedPhotoExports)
{
    // The working size as the program has it: the crop's output.
    ShellWatermarkServices shellServices;
    InstallWatermarkServices(&shellServices);
    struct Restore
    {
        ~Restore() { InstallWatermarkServices(nullptr); }
    } restore;
    PositionPanel* position = OpenPosition(QSize(1200, 800));
    ASSERT_NE(position, nullptr);
    // Bottom right, then a little up and left by keys.
    Click(position->horPinTypeBar->Segment(2));
    Click(position->verPinTypeBar->Segment(2));
    TypeInto(position->horPosValue, QStringLiteral("5"));
    PressReturn(position->horPosValue);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(Record()->x - 0.05f) < 1e-6; }, 20000));
    position->toolbarNugdeButton->trigger();
    ASSERT_TRUE(PositionPanel::IsNudging());
    for (int i = 0; i < 3; ++i) QTest::keyClick(window.get(), Qt::Key_Up, Qt::ShiftModifier);
    position->nudgeDoneButton->trigger();
    EXPECT_EQ(Record()->horPosPin, 1);
    EXPECT_EQ(Record()->verPosPin, 1);
    EXPECT_NEAR(Record()->y, 30.0f / 800, 1e-6);
    BarAction(position, "doneButton")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PositionPanel::IsUp(); }, 20000));

    // A crop to 1000 x 600 that fills the output, and grid lines in red.
    Watermark* crop = store->NewWatermark(Watermark::TYPE_CROP);
    crop->name = KwStr("Banner");
    crop->sizeMode = 2;
    crop->imageWidth = 1000;
    crop->imageHeight = 600;
    crop->sizeZoom = 1;
    const double cropId = crop->id;
    WatermarkPropsPanel* cropEditor = ShownEditor<WatermarkPropsPanel>(cropId);
    ASSERT_NE(cropEditor, nullptr);
    BarAction(cropEditor, "inspectorDone")->trigger();
    Watermark* lines = store->NewWatermark(Watermark::TYPE_LINES);
    lines->name = KwStr("Thirds");
    lines->colorR = 1, lines->colorG = 0, lines->colorB = 0;
    lines->linesWidth = 0.5f;
    const double linesId = lines->id;
    WatermarkPropsPanel* linesEditor = ShownEditor<WatermarkPropsPanel>(linesId);
    ASSERT_NE(linesEditor, nullptr);
    BarAction(linesEditor, "inspectorDone")->trigger();
    ASSERT_TRUE(store->FindWatermark(cropId)->selected);
    ASSERT_TRUE(store->FindWatermark(linesId)->selected);
    ASSERT_TRUE(store->FindWatermark(id)->selected);
    EXPECT_FLOAT_EQ(page->GetImageWidth(), 1000);
    CanvasView* canvas = page->GetCanvasView();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !canvas->IsUpdatingImage() && !CanvasView::DoWatermarksLoadStill(); }, 30000));

    const QString out = folder.filePath(QStringLiteral("placed & cropped.jpg"));
    std::atomic<bool> done{false};
    bool written = false;
    std::thread worker([&] {
        written = page->WatermarkPhoto(KwFilePath(out));
        done = true;
    });
    _KwAsyncYieldWhile([&] { return !done; });
    worker.join();
    ASSERT_TRUE(written);
    const QImage exported(out);
    ASSERT_EQ(exported.size(), QSize(1000, 600));
    // The grid's red (half transparent over the blue) crosses the middle row.
    int red = 0;
    for (int x = 0; x < exported.width(); ++x) {
        const QColor c = exported.pixelColor(x, 300);
        if (c.red() > c.blue() + 10) ++red;
    }
    EXPECT_GT(red, 20);
    // The text sits in the bottom right corner: something other than the photo's blue there.
    int marked = 0;
    for (int y = 400; y < 600; y += 2)
        for (int x = 600; x < 1000; x += 2) {
            const QColor c = exported.pixelColor(x, y);
            if (std::abs(c.red() - 40) > 40 || std::abs(c.blue() - 150) > 40) ++marked;
        }
    EXPECT_GT(marked, 50);
    if (const QByteArray dir = qgetenv("TESSARO_EDITORS_PNG_DIR"); !dir.isEmpty()) {
        QFile::copy(out, QString::fromLocal8Bit(dir) + QStringLiteral("/geometry-export.jpg"));
        window->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/geometry-window.png"));
    }
}

} // namespace
