// The crop editor: its size rules, then the page docked in the running window, worked with its real
// switches and boxes over a photo.
#include "EditorTestFixture.h"
#include "ShellItemServicesScope.h"

#include "editors/PhotoCropWatermarkPanel.h"

#include "canvas/CanvasView.h"
#include "canvas/StillPhotoRenderer.h"
#include "model/WatermarkStore.h"
#include "shell/ShellCanvasMainPage.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>

namespace {

using Crop = PhotoCropWatermarkPanel;

TEST(CropSizeRules, SquaresAndSides)
{
    EXPECT_FLOAT_EQ(Crop::SquareSideOf(800, 600), 600);
    EXPECT_FLOAT_EQ(Crop::SquareSideOf(8000, 7000), 6400);
    struct Case
    {
        bool square;
        float photoW, photoH;
        bool widthFocused;
        float width, height; // typed
        float keptW, keptH;  // kept
    };
    const Case cases[] = {
        {false, 1200, 900, true, 1000, 30, 1000, 64},
        // Typed sizes keep to the slider's maximum: the photo's side or 6400, whichever is larger.
        {false, 1200, 900, true, 100000, 100000, 6400, 6400},
        {false, 9000, 700, true, 100000, 7000, 9000, 6400},
        {false, 4000, 2000, true, -5, 2000, 64, 2000},
        {false, 4000, 2000, true, std::numeric_limits<float>::quiet_NaN(), 500, 64, 500},
        // A square: at most 6400, the focused side wins.
        {true, 9000, 9000, true, 8000, 7000, 6400, 6400},
        {true, 4000, 2000, true, 1000, 600, 1000, 1000},
        {true, 4000, 2000, false, 1000, 600, 600, 600},
    };
    for (const Case& c : cases) {
        float w = c.width, h = c.height;
        Crop::ClampSize(c.square, c.photoW, c.photoH, c.widthFocused, &w, &h);
        EXPECT_FLOAT_EQ(w, c.keptW) << c.width << " x " << c.height << (c.square ? " square" : "");
        EXPECT_FLOAT_EQ(h, c.keptH) << c.width << " x " << c.height << (c.square ? " square" : "");
    }
}

class CropEditorTest : public EditorTest
{
protected:
    // The canvas renders the photo the main page names, as in the program (the shell's install): without
    // it the canvas has no photo path, renders nothing and never learns that a crop is too large.
    void SetUp() override
    {
        EditorTest::SetUp();
        CanvasMainPage_Install(&canvasMainPage);
    }
    void TearDown() override
    {
        CanvasMainPage_Install(nullptr);
        EditorTest::TearDown();
    }

    ShellItemServicesScope shellItems;
    ShellCanvasMainPage canvasMainPage;

    Crop* OpenCrop(QSize photoSize, int32_t sizeMode, float width, float height)
    {
        const QString path = folder.filePath(QStringLiteral("crop me (1).jpg"));
        QImage image(photoSize, QImage::Format_RGB32);
        image.fill(QColor(200, 120, 40));
        EXPECT_TRUE(image.save(path, "JPEG", 85));
        page->CatalystOpenUrls({QUrl::fromLocalFile(path)});
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return page->HasPhotoToWatermark() && !page->IsLoadingPhoto(); }, 30000));
        Watermark* record = store->NewWatermark(Watermark::TYPE_CROP);
        record->name = KwStr("Print size");
        record->sizeMode = sizeMode;
        record->imageWidth = width;
        record->imageHeight = height;
        id = record->id;
        return ShownEditor<Crop>(id);
    }
    Watermark* Record() { return store->FindWatermark(id); }

    QTemporaryDir folder;
    double id = 0;
};

TEST_F(CropEditorTest, TypedSizesKeepToTheSlidersAndTheRecordStaysActive)
{
    Crop* editor = OpenCrop(QSize(1200, 900), 2, 1000, 800);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetHelpTopic(), 16);
    EXPECT_FALSE(editor->squareSwitch->isChecked());
    // The ranges come from the photo's own size, not from the crop's output.
    EXPECT_FLOAT_EQ(editor->widthSlider->Maximum(), 6400);
    EXPECT_EQ(editor->widthTextBox->text(), "1000");

    // The crop stays active all along: nothing clears it to learn the photo's size.
    bool everInactive = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (Record() && !Record()->selected) everInactive = true;
    });
    watch.start(1);

    TypeInto(editor->widthTextBox, QStringLiteral("100000"));
    PressReturn(editor->widthTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageWidth != 1000; }, 20000));
    EXPECT_FLOAT_EQ(Record()->imageWidth, 6400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->widthTextBox->text() == "6400"; }, 20000));
    EXPECT_FLOAT_EQ(page->GetImageWidth(), 6400);

    TypeInto(editor->heightTextBox, QStringLiteral("30"));
    PressReturn(editor->heightTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->imageHeight == 64; }, 20000));
    // Not a number: the height stays.
    TypeInto(editor->heightTextBox, QStringLiteral("tall"));
    PressReturn(editor->heightTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsTextApplyPending() && editor->IsSettled(); }, 20000));
    EXPECT_FLOAT_EQ(Record()->imageHeight, 64);

    // The square switch: both sides the smaller one.
    QTest::mouseClick(editor->squareSwitch, Qt::LeftButton);
    EXPECT_EQ(Record()->sizeMode, 0);
    EXPECT_FLOAT_EQ(Record()->imageWidth, 64);
    EXPECT_FLOAT_EQ(Record()->imageHeight, 64);
    watch.stop();
    EXPECT_FALSE(everInactive);
    EXPECT_TRUE(Record()->selected);
}

TEST_F(CropEditorTest, ZoomNamesOffsetsAndTheFillColourSwitches)
{
    Crop* editor = OpenCrop(QSize(800, 600), 0, 600, 600);
    ASSERT_NE(editor, nullptr);
    for (const auto& zoom : {std::pair{"100", "Aspect Fill"}, {"0", "Aspect Fit"}, {"50", ""}}) {
        const char* typed = zoom.first;
        const char* name = zoom.second;
        TypeInto(editor->zoomTextBox, QString::fromLatin1(typed));
        PressReturn(editor->zoomTextBox);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::fabs(Record()->sizeZoom - QString::fromLatin1(typed).toFloat() / 100) < 1e-6; },
            20000))
            << typed;
        if (*name)
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return editor->zoomNameLabel->isVisible() && editor->zoomNameLabel->text() == name; },
                20000))
                << typed;
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return editor->zoomNameLabel->isHidden(); }, 20000)) << typed;
    }
    TypeInto(editor->hOffsetTextBox, QStringLiteral("150"));
    PressReturn(editor->hOffsetTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->sizeDx == 1; }, 20000));
    TypeInto(editor->hOffsetTextBox, QString());
    QTest::keyClick(editor->hOffsetTextBox, Qt::Key_Backspace);
    PressReturn(editor->hOffsetTextBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->sizeDx == 0; }, 20000));

    // The visible colour switch tells whether the fill colour is used.
    Record()->opacity = 1;
    editor->UpdateControls();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->colorOnSwitch->isVisible(); }, 20000));
    QTest::mouseClick(editor->colorOnSwitch, Qt::LeftButton);
    EXPECT_EQ(Record()->opacity, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->colorOffSwitch->isVisible(); }, 20000));
    EXPECT_FALSE(editor->colorOffSwitch->isChecked());
    EXPECT_TRUE(editor->colorOnSwitch->isHidden());

    // The zoom reset clears the mirroring too.
    Record()->sizeZoom = 0.5f;
    Record()->hFlip = true;
    editor->UpdateControls();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->zoomClearButton->isVisible(); }, 20000));
    QTest::mouseClick(editor->zoomClearButton, Qt::LeftButton);
    EXPECT_EQ(Record()->sizeZoom, 0);
    EXPECT_FALSE(Record()->hFlip);
}

// A crop too large for memory, as a damaged store may hold it, is refused by the canvas with the memory
// warning instead of being allocated; its editor brings it back within the sliders and the budget.
TEST_F(CropEditorTest, AnOversizedCropIsRefusedThenKeptToTheSliders)
{
    const QString path = folder.filePath(QStringLiteral("huge crop.jpg"));
    QImage image(1200, 900, QImage::Format_RGB32);
    image.fill(QColor(90, 90, 30));
    ASSERT_TRUE(image.save(path, "JPEG", 85));
    page->CatalystOpenUrls({QUrl::fromLocalFile(path)});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->HasPhotoToWatermark() && !page->IsLoadingPhoto(); }, 30000));
    Watermark* record = store->NewWatermark(Watermark::TYPE_CROP);
    record->name = KwStr("Poster");
    record->sizeMode = 2;
    record->imageWidth = 100000;
    record->imageHeight = 100000;
    id = record->id;
    store->SetWatermarkActive(id, true);
    page->OnWatermarkActivated(store->FindWatermark(id));
    CanvasView* canvas = page->GetCanvasView();
    canvas->UpdateImage();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return canvas->IsOutOfMemory() && !canvas->IsUpdatingImage(); }, 30000));

    Crop* editor = ShownEditor<Crop>(id);
    ASSERT_NE(editor, nullptr);
    EXPECT_FLOAT_EQ(Record()->imageWidth, 6400);
    EXPECT_FLOAT_EQ(Record()->imageHeight, 6400);
    EXPECT_TRUE(StillPhotoRenderer::IsCropWithinPixelBudget(*Record()));
    // The page showed the memory warning for the size it was opened with, and clears it once the canvas
    // has rendered the kept size.
    EXPECT_TRUE(editor->memoryWarningLabel->text().startsWith(
        QStringLiteral("Not enough memory to make a photo of ")))
        << editor->memoryWarningLabel->text().toStdString();
    EXPECT_FALSE(editor->memoryWarningLabel->text().contains(QStringLiteral("%1")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !canvas->IsOutOfMemory() && !canvas->IsUpdatingImage() &&
                   editor->IsCellHidden(editor->memoryWarningCell);
        },
        30000));
}

// Held, a mirror switch shows the photo mirrored until released; a click mirrors it.
TEST_F(CropEditorTest, HoldingAMirrorSwitchPreviewsIt)
{
    Crop* editor = OpenCrop(QSize(800, 600), 1, 600, 400);
    ASSERT_NE(editor, nullptr);
    auto* mirror = qobject_cast<FlipImageSwitch2*>(editor->vFlipSwitch);
    ASSERT_NE(mirror, nullptr);
    editor->ScrollToView(mirror, false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return mirror->isVisible() && !mirror->visibleRegion().isEmpty(); }, 20000));
    ASSERT_FALSE(Record()->vFlip);
    const QPoint at = mirror->rect().center();
    QTest::mousePress(mirror, Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Record()->vFlip && mirror->isChecked(); }, 20000))
        << "mirrored while held";
    QTest::mouseRelease(mirror, Qt::LeftButton, {}, at);
    EXPECT_FALSE(Record()->vFlip) << "and back when released";
    EXPECT_FALSE(mirror->isChecked());
    QTest::mouseClick(mirror, Qt::LeftButton, {}, at);
    EXPECT_TRUE(Record()->vFlip) << "a click mirrors";
}

} // namespace
